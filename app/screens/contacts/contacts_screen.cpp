/*
 * Shows the address book as a configured CrudScreen and each contact on a page of its own. Tapping
 * a list entry runs openContact(), which wraps a ContactDetailScreen in a titled page and pushes
 * it. The detail page keeps the contact's id, not the document: each rebuild looks the contact up
 * again and lays out the whole content anew. Log changes go to the repository and not to the
 * widgets; the page hears of them through the repository's changed signal and rebuilds. Controls
 * that write are built for managers only.
 */
#include "screens/contacts/contacts_screen.h"

#include "contacts/contact_log.h"
#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/eliding_combo.h"
#include "core/ui/icons.h"
#include "core/ui/links.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/common/page_stack.h"
#include "staff/availability.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// The mark is added for display only: with emergency set, "Tierklinik Nord" is shown as "🆘
// Tierklinik Nord", while the stored name and the page title stay without it.
QString shownName(const Doc& contact) {
    const QString name = qs(textOf(contact, "name"));
    return boolean(contact, "emergency") ? QStringLiteral("🆘 ") + name : name;
}

// The style rule selects by object name because QLabel is itself a QFrame: a plain "QFrame" rule
// would also draw border and background around every label inside the card. The name set on the
// card and the one in the rule must therefore be the same.
QFrame* contactCard(const QString& objectName, const ZelvColors& c) {
    auto* card = new QFrame;
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(objectName, c.surface.name(), c.border.name()));
    return card;
}

// Opens the date picker when the read-only day field is clicked.
class DayFieldClick : public QObject {
public:
    // The watched widget becomes the filter's parent, so the filter is destroyed together with it
    // and the caller keeps no pointer.
    DayFieldClick(QWidget* w, std::function<void()> fn) : QObject(w), _fn(std::move(fn)) { w->installEventFilter(this); }
    // Returning false passes the event on, so the field still handles the click itself, for
    // example to take the focus.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _fn();
        return false;
    }

private:
    std::function<void()> _fn;
};

// The dialog of a new log entry; it writes on saving.
class ContactLogDialog : public ZelvDialog {
public:
    // Takes the contact's id and not its document, since the contact can change or disappear while
    // the dialog is open; _save() looks it up again.
    ContactLogDialog(QWidget* parent, DogRepository& repo, std::string contactId)
        : ZelvDialog(parent), _repo(repo), _contactId(std::move(contactId)) {
        setObjectName(QStringLiteral("contactLogDialog"));
        // The dialog deletes itself once it is closed, which is why _addLog() and _pickDay() hold
        // it through a QPointer.
        setAttribute(Qt::WA_DeleteOnClose);
        setTitle(zelvori::tr("section.new_log", "Neuer Log-Eintrag"));
        const ZelvColors& c = ZelvColors::of(parent);
        auto* box = new QWidget;
        box->setFixedWidth(440);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto label = [&](const QString& text) {
            auto* l = new QLabel(text);
            l->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
            col->addWidget(l);
        };

        label(zelvori::tr("field.date", "Datum"));
        auto* dayRow = new QHBoxLayout;
        // The field's text is the value itself: an ISO day such as "2025-03-07", which _pickDay()
        // parses back and _save() stores unchanged.
        _day = new QLineEdit(qs(isoDay(zelvori::now().date())));
        _day->setObjectName(QStringLiteral("logDate"));
        _day->setReadOnly(true);
        auto* pick = new QToolButton;
        pick->setObjectName(QStringLiteral("logDatePick"));
        pick->setText(QStringLiteral("📅"));
        pick->setAutoRaise(true);
        dayRow->addWidget(_day, 1);
        dayRow->addWidget(pick);
        col->addLayout(dayRow);
        // A QCoro task starts at once and runs on when the returned Task is dropped, so a click
        // handler can call the coroutine without awaiting it.
        connect(pick, &QToolButton::clicked, this, [this] { _pickDay(); });
        new DayFieldClick(_day, [this] { _pickDay(); });

        label(zelvori::tr("field.type", "Art"));
        // Within the dialog's fixed width: a long entry ends in "…".
        _type = new ElidingComboBox;
        // The size hint comes from a minimum of 8 characters instead of the longest entry, so a
        // long type cannot push the form wider.
        _type->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        _type->setMinimumContentsLength(8);
        _type->setObjectName(QStringLiteral("logType"));
        // The type is both the shown text and the item's data; _save() reads the data, so what is
        // stored does not depend on how an entry is drawn.
        for (const auto& t : contacts::logTypes()) _type->addItem(qs(t), qs(t));
        _type->setCurrentIndex(0);
        col->addWidget(_type);

        std::vector<PickItem> dogs;
        // The choice is fixed when the dialog opens: a dog that is added while it is open does not
        // turn up in the picker.
        for (const auto& [id, dog] : _repo.sorted()) dogs.push_back({id, qs(textOf(dog, "name")), qs(textOf(dog, "chip"))});
        // A cleared choice arrives as nullopt and becomes "", the stored form of "no dog" that
        // _logCard() checks for.
        _dog = new SearchPickerField(zelvori::tr("field.dog", "Hund"), std::move(dogs), std::nullopt,
                                     [this](std::optional<std::string> id) { _dogId = id.value_or(""); }, true);
        _dog->setObjectName(QStringLiteral("logDog"));
        col->addWidget(_dog);

        label(zelvori::tr("field.notes", "Notizen"));
        _note = new QLineEdit;
        _note->setObjectName(QStringLiteral("logNote"));
        _note->setPlaceholderText(zelvori::tr("ph.clog_notes", "z. B. was wurde gemacht"));
        col->addWidget(_note);
        setContent(box);

        auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        addAction(cancel);
        auto* save = styledButton(zelvori::tr("btn.save_entry", "Eintrag speichern"), kFilled);
        save->setObjectName(QStringLiteral("saveButton"));
        connect(save, &QPushButton::clicked, this, [this] { _save(); });
        addAction(save);
    }

private:
    QCoro::Task<> _pickDay() {
        // The picker is awaited, and the dialog can be closed and destroyed in the meantime. The
        // pointer lives in the coroutine and turns null then, so it has to be checked before _day
        // is touched.
        QPointer<ContactLogDialog> self = this;
        QDate start = QDate::fromString(_day->text(), Qt::ISODate);
        // Text that does not parse as an ISO day makes the picker start at today.
        if (!start.isValid()) start = zelvori::now().date();
        const auto chosen = co_await crud::pickDate(this, start, QDate(2000, 1, 1), QDate(2100, 1, 1));
        // No chosen day leaves the field as it was.
        if (self && chosen) _day->setText(qs(isoDay(*chosen)));
    }

    void _save() {
        // The contact as it is now: entries added meanwhile stay.
        const Doc* contact = findDoc(_repo.collection("contacts"), _contactId);
        // Null once the contact has been deleted; a patch would then bring it back as a fragment
        // that holds little more than its log.
        if (contact) {
            const std::string type = _type->currentData().toString().toStdString();
            // logAdded() works on the log as it stands now and returns the complete new one,
            // including an entry with a fresh id that starts with "l".
            Doc log = contacts::logAdded(*contact, _day->text().toStdString(), _dogId, newId("l"), _note->text().toStdString(), type);
            // logPatch() gets the contact next to the new log because the patch also carries the
            // log the change was made from. The last argument is patch()'s audit flag.
            _repo.patch("contacts", _contactId, contacts::logPatch(*contact, std::move(log)), false);
        }
        // Comes last, as closing ends the dialog's life and completes the wait in _addLog().
        accept();
    }

    DogRepository& _repo;
    std::string _contactId;
    QLineEdit* _day = nullptr;
    QComboBox* _type = nullptr;
    SearchPickerField* _dog = nullptr;
    QLineEdit* _note = nullptr;
    // Empty while no dog is chosen; set by the picker's callback and read in _save().
    std::string _dogId;
};

}  // namespace

// Built anew on each call, so the labels come in the language that is set at that moment. Only the
// name is required. The select options pair the stored key with its label; a contact whose stored
// type is none of the four keys, such as "Tierklinik", opens in the editor with nothing selected
// and keeps its type when saved that way.
std::vector<FieldSpec> contactFields() {
    return {
        {"name", zelvori::tr("field.name", "Name"), FieldKind::text, {}, true},
        {"type", zelvori::tr("field.contact_type", "Typ"), FieldKind::select,
         {{"clinic", zelvori::tr("contact.vetclinic", "Tierklinik")},
          {"partner", zelvori::tr("contact.partner", "Kooperationspartner")},
          {"supplier", zelvori::tr("contact.supplier", "Lieferant")},
          {"other", zelvori::tr("opt.other", "Sonstige")}},
         false},
        {"phone", zelvori::tr("field.phone", "Telefon"), FieldKind::text, {}, false},
        {"email", zelvori::tr("field.email", "E-Mail"), FieldKind::text, {}, false},
        {"address", zelvori::tr("field.address", "Adresse"), FieldKind::text, {}, false},
        {"notes", zelvori::tr("field.notes", "Notizen"), FieldKind::multi, {}, false},
        {"emergency", zelvori::tr("contact.emergency", "Notfallkontakt / 24 h erreichbar"), FieldKind::bool_, {}, false},
    };
}

ContactsScreen::ContactsScreen(DogRepository& repo, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("contactsScreen"));
    // onOpen below keeps this pointer and uses it long after the constructor has returned, so the
    // repository must outlive the screen.
    DogRepository* r = &repo;
    CrudOptions o;
    o.coll = "contacts";
    o.title = zelvori::tr("nav.contacts", "Adressbuch");
    o.itemLabel = zelvori::tr("field.contact", "Kontakt");
    // Looks the label up on each call, whereas itemLabel keeps the text from the time of
    // construction.
    o.itemLabelNow = [] { return zelvori::tr("field.contact", "Kontakt"); };
    o.fields = contactFields();
    o.titleOf = [](const Doc& c) { return shownName(c); };
    o.subtitleOf = [](const Doc& c) {
        QStringList parts{contacts::contactTypeLabel(c), qs(textOf(c, "phone"))};
        // A null QString equals an empty one, so this drops missing parts before the join: type
        // and phone give "Tierklinik · 0123 456", a contact without a phone just "Sonstige" with
        // no dangling separator.
        parts.removeAll(QString());
        return parts.join(QStringLiteral(" · "));
    };
    o.icon = "contact_phone";
    // Read once, when the screen is built; the detail page asks for the role again on each
    // rebuild.
    o.canEdit = isManager(repo.membership().role);
    // Set whatever the role, so members who cannot edit still open a contact.
    o.onOpen = [r](QWidget* context, const std::string& id) { openContact(context, *r, id); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _crud = new CrudScreen(repo, std::move(o));
    layout->addWidget(_crud);
}

ContactDetailScreen::ContactDetailScreen(DogRepository& repo, std::string id, QWidget* parent)
    : QWidget(parent), _repo(repo), _id(std::move(id)) {
    setObjectName(QStringLiteral("contactDetailScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("contactScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // Without a horizontal bar the content must fit the viewport's width: setWidgetResizable()
    // makes it follow that width, and the long labels wrap.
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
    // Listens to all changes and not just this contact's, because the log cards also show dog
    // names. With `this` as context the connection ends when the page is destroyed.
    connect(&_repo, &DogRepository::changed, this, [this] { rebuild(); });
    // The first build has to happen here: openContact() reads titleText() right after
    // construction. Nobody is connected to titleChanged yet, so that first emission goes unheard.
    rebuild();
}

QString ContactDetailScreen::titleText() const { return _title; }

// Replaces the entire content. A contact that is no longer stored gives an empty widget and an
// empty title; the page itself stays open.
void ContactDetailScreen::rebuild() {
    const Doc* contact = findDoc(_repo.collection("contacts"), _id);
    const QString title = contact ? qs(textOf(*contact, "name")) : QString();
    // The old content may hold the button whose click led here: it goes later.
    if (QWidget* old = _scroll->takeWidget()) {
        // takeWidget() hands the old content over to this method, so it must be deleted here;
        // until the event loop gets to that it stays hidden.
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(contact ? _content(*contact) : new QWidget);
    // Rebuilds come with each repository change, but the signal goes out only for a new name.
    // _title is set first, so a slot that calls titleText() already gets the new value.
    if (title != _title) {
        _title = title;
        emit titleChanged(_title);
    }
}

// Uses `contact` only while building. The buttons' handlers capture the page and look the contact
// up again when clicked, since the reference may no longer be valid by then. The returned widget
// has no parent; setWidget() in rebuild() takes ownership of it.
QWidget* ContactDetailScreen::_content(const Doc& contact) {
    const ZelvColors& c = ZelvColors::of(this);
    const bool manager = isManager(_repo.membership().role);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("contactContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(12);

    // Header: avatar, name and type.
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    // Made from the bare name, so the emergency mark never ends up in the initials: "Tierklinik
    // Nord" gives "TN".
    auto* avatar = new QLabel(contacts::initials(qs(textOf(contact, "name"))));
    avatar->setObjectName(QStringLiteral("contactAvatar"));
    // The side of 64 and the radius of 32 in the style belong together: half the side makes the
    // square a circle.
    avatar->setFixedSize(64, 64);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 32px; font-weight: bold; font-size: 22px;")
                              .arg(c.accent.name(), c.onAccent().name()));
    head->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel(shownName(contact));
    name->setObjectName(QStringLiteral("contactName"));
    name->setWordWrap(true);
    QFont nf = name->font();
    nf.setBold(true);
    // Scaled from the label's own font, so the heading grows with the base size: 10 pt becomes
    // 12.5 pt.
    nf.setPointSizeF(nf.pointSizeF() * 1.25);
    name->setFont(nf);
    names->addWidget(name);
    auto* type = new QLabel(contacts::contactTypeLabel(contact));
    type->setObjectName(QStringLiteral("contactType"));
    type->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    names->addWidget(type);
    head->addLayout(names, 1);
    col->addLayout(head);

    const QString phone = qs(textOf(contact, "phone")), email = qs(textOf(contact, "email"));
    // Blanks alone count as nothing, and one of the two is enough for the row to appear.
    if (!phone.trimmed().isEmpty() || !email.trimmed().isEmpty()) col->addWidget(new ContactLinks(phone, email));

    auto* addrRow = new QHBoxLayout;
    auto* addrLabel = new QLabel(zelvori::tr("field.address", "Adresse"));
    addrLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    addrLabel->setMinimumWidth(70);
    addrLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    addrRow->addWidget(addrLabel);
    const QString address = qs(textOf(contact, "address"));
    // The row stays in place without an address and shows a dash. A stored address may span lines:
    // "Hauptstr. 1\n12345 Nordstadt" is shown as "Hauptstr. 1, 12345 Nordstadt".
    auto* addr = new QLabel(address.isEmpty() ? QStringLiteral("—") : contacts::oneLineAddress(address));
    addr->setObjectName(QStringLiteral("contactAddress"));
    addr->setWordWrap(true);
    addr->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    addrRow->addWidget(addr, 1);
    col->addLayout(addrRow);

    const QString notes = qs(textOf(contact, "notes"));
    if (!notes.isEmpty()) {
        auto* card = contactCard(QStringLiteral("contactNotes"), c);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(12, 10, 12, 10);
        auto* text = new QLabel(notes);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(text);
        col->addWidget(card);
    }

    auto* section = new QLabel(zelvori::tr("section.log", "Verlauf"));
    section->setObjectName(QStringLiteral("logSection"));
    QFont sf = section->font();
    sf.setBold(true);
    section->setFont(sf);
    col->addSpacing(6);
    col->addWidget(section);
    // Ordered for display, latest first; the stored log keeps its own order. The cards therefore
    // identify their entry by id and not by position.
    const auto log = contacts::sortedLog(contact);
    if (log.empty()) {
        auto* empty = new QLabel(zelvori::tr("empty.no_log_entries", "Noch keine Log-Einträge."));
        empty->setObjectName(QStringLiteral("logEmpty"));
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        col->addWidget(empty);
    }
    for (const auto& entry : log) col->addWidget(_logCard(entry, manager));

    if (manager) {
        col->addSpacing(6);
        auto* add = styledButton(QStringLiteral("+  ") + zelvori::tr("btn.add_log_entry", "Log-Eintrag hinzufügen"), kFilled);
        add->setObjectName(QStringLiteral("addLogButton"));
        connect(add, &QPushButton::clicked, this, [this] { _addLog(); });
        col->addWidget(add);
        auto* row = new QHBoxLayout;
        auto* edit = styledButton(zelvori::tr("btn.edit", "Bearbeiten"), kOutlined);
        edit->setObjectName(QStringLiteral("editContactButton"));
        connect(edit, &QPushButton::clicked, this, [this] { _edit(); });
        auto* remove = styledButton(zelvori::tr("btn.remove", "Entfernen"), kOutlined);
        remove->setObjectName(QStringLiteral("removeContactButton"));
        remove->setStyleSheet(QStringLiteral("color: %1; border-color: %1;").arg(c.warn.name()));
        connect(remove, &QPushButton::clicked, this, [this] { _remove(); });
        row->addWidget(edit, 1);
        row->addWidget(remove, 1);
        col->addLayout(row);
    }
    // Takes up the spare height, so that a short page stays at the top instead of spreading out.
    col->addStretch(1);
    return content;
}

// `manager` comes from _content(), so all parts of one build go by the same reading of the role.
QWidget* ContactDetailScreen::_logCard(const Doc& entry, bool manager) {
    const ZelvColors& c = ZelvColors::of(this);
    auto* card = contactCard(QStringLiteral("logCard"), c);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    const std::string type = textOf(entry, "type");
    // Only "Tierarzt" is translated here; other types, such as "Impfung", appear as they are
    // stored.
    QString title = type == "Tierarzt" ? zelvori::tr("clog.vet", "Tierarzt") : qs(type);
    const std::string dogId = textOf(entry, "dogId");
    // The entry stores the dog's id, so the name is looked up on each build and a renamed dog
    // appears under its current name.
    if (!dogId.empty()) title += QStringLiteral(" · ") + qs(_repo.nameOf(dogId));
    auto* t = new QLabel(title);
    t->setObjectName(QStringLiteral("logTitle"));
    QFont tf = t->font();
    tf.setBold(true);
    t->setFont(tf);
    text->addWidget(t);
    // "2025-03-02" becomes "02.03.2025"; a text that is no date, such as "irgendwann", is shown as
    // stored.
    QString sub = qs(staff::fmtDay(textOf(entry, "date")));
    const std::string note = textOf(entry, "note");
    if (!note.empty()) sub += QLatin1Char('\n') + qs(note);
    auto* s = new QLabel(sub);
    s->setObjectName(QStringLiteral("logSubtitle"));
    s->setWordWrap(true);
    s->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    text->addWidget(s);
    row->addLayout(text, 1);
    if (manager) {
        auto* del = new QToolButton;
        del->setObjectName(QStringLiteral("removeLogButton"));
        del->setIcon(zelvIcon("delete", c.danger, 20));
        del->setAutoRaise(true);
        del->setToolTip(zelvori::tr("btn.remove", "Entfernen"));
        // Copied for the handler, because `entry` belongs to a list that is gone once the page is
        // built.
        const std::string entryId = textOf(entry, "id");
        connect(del, &QToolButton::clicked, this, [this, entryId] {
            // Looked up at the time of the click, so entries added since the card was built stay
            // in the log and a deleted contact is not patched.
            const Doc* contact = findDoc(_repo.collection("contacts"), _id);
            if (!contact) return;
            // The resulting change rebuilds the page and discards this very card; that works
            // because rebuild() only schedules the old content for deletion.
            _repo.patch("contacts", _id, contacts::logPatch(*contact, contacts::logRemoved(*contact, entryId)), false);
        });
        row->addWidget(del, 0, Qt::AlignTop);
    }
    return card;
}

QCoro::Task<> ContactDetailScreen::_addLog() {
    // There is no result to evaluate after the wait, as the dialog writes the entry itself in
    // _save().
    QPointer<ContactLogDialog> d = new ContactLogDialog(this, _repo, _id);
    co_await ZelvDialog::openAndWait(d);
}

// The editor covers only contactFields(); the log has no field there and survives an edit.
QCoro::Task<> ContactDetailScreen::_edit() {
    const Doc* contact = findDoc(_repo.collection("contacts"), _id);
    if (!contact) co_return;
    co_await crudEdit(this, _repo, "contacts", zelvori::tr("field.contact", "Kontakt"), contactFields(), _id, *contact);
}

QCoro::Task<> ContactDetailScreen::_remove() {
    QPointer<ContactDetailScreen> self = this;
    const bool remove = co_await confirmDeleteAs(this, zelvori::tr("ui.kontakt_entfernen_15", "Kontakt entfernen?"), std::nullopt,
                                                 QStringLiteral("removeContactDialog"), zelvori::tr("btn.remove", "Entfernen"),
                                                 QStringLiteral("confirmButton"));
    // The page may have been closed while the question was open; _repo and _id are its members and
    // must not be used then.
    if (!self || !remove) co_return;
    _repo.removeDoc("contacts", _id);
    // Checked a second time, since whatever the removal sets off may already have destroyed the
    // page.
    if (self) closePage(this);
}

void openContact(QWidget* context, DogRepository& repo, const std::string& id) {
    auto* screen = new ContactDetailScreen(repo, id);
    // The page starts with the name as it is now and takes the screen in as a child, so deleting
    // the page deletes the screen too.
    QWidget* page = titledPage(screen->titleText(), screen, true);
    // The label is found by its object name; a page without one simply keeps its first title. The
    // connection ends as soon as either the screen or the label is destroyed.
    if (auto* label = page->findChild<QLabel*>(QStringLiteral("pageTitle")))
        QObject::connect(screen, &ContactDetailScreen::titleChanged, label, &QLabel::setText);
    pushPage(context, page);
}

}  // namespace zelvori::screens
