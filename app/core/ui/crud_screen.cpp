/*
 * Draws a searchable card list from one repository collection and runs the dialog that adds, edits
 * or deletes its entries. The list is rebuilt from the repository at construction, on the
 * repository's change signal and on search input, so a write made by the dialog comes back through
 * that signal and not through a return value. A tap looks the entry up again by id, then calls the
 * open callback or crudEdit, which first loads members when a person field needs them. The dialogs
 * are coroutines, so widgets used after a wait are guarded by QPointer or copied out beforehand.
 */
#include "core/ui/crud_screen.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/eliding_combo.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/pickers.h"
#include "core/ui/text_size.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace zelvori {

namespace {


// Runs `fn` when the watched widget is clicked.
class ClickFilter : public QObject {
public:
    // Both uses pass the watched widget as the parent, so the filter is destroyed together with
    // the widget it listens to.
    ClickFilter(QObject* parent, std::function<void()> fn) : QObject(parent), _fn(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _fn();
        // Returning false lets the widget handle the event as well, so a click on a read-only line
        // still places its cursor.
        return false;
    }

private:
    std::function<void()> _fn;
};

// The uid is what a person field stores; label and email only serve the picker, and label also
// becomes the saved name.
struct Member {
    std::string uid;
    QString label;
    QString email;
};

// Builds one editor per FieldSpec and gathers the result into a document on save. Without an id it
// creates an entry; with one it patches that entry and also offers deletion.
class CrudEditDialog : public ZelvDialog {
public:
    CrudEditDialog(QWidget* parent, DogRepository& repo, std::string coll, const QString& itemLabel,
                   std::vector<FieldSpec> fields, std::optional<std::string> id, const Doc& initial,
                   std::vector<Member> members)
        : ZelvDialog(parent), _repo(repo), _coll(std::move(coll)), _fields(std::move(fields)), _id(std::move(id)),
          _members(std::move(members)) {
        setObjectName(QStringLiteral("crudEditDialog"));
        // The dialog destroys itself on closing, so code resuming after a wait has to check a
        // QPointer before it touches a member.
        setAttribute(Qt::WA_DeleteOnClose);
        setTitle(_id ? zelvori::tr("crud.edit", "{item} bearbeiten", Doc{{"item", itemLabel.toStdString()}})
                     : zelvori::tr("crud.create", "{item} anlegen", Doc{{"item", itemLabel.toStdString()}}));
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* box = new QWidget;
        box->setFixedWidth(460);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        for (const auto& f : _fields) col->addWidget(_editor(f, initial));
        col->addStretch(1);
        scroll->setWidget(box);
        scroll->setMinimumWidth(476);
        // The form grows with its content up to 480 pixels and scrolls beyond that: a content
        // height of 200 gives a minimum of 204, a height of 900 gives 480.
        scroll->setMinimumHeight(std::min(box->sizeHint().height() + 4, 480));
        setContent(scroll);

        // The delete button exists only when there is an id, which is what lets _remove
        // dereference _id without a check.
        if (_id) {
            auto* del = styledButton(zelvori::tr("btn.delete", "Löschen"), kTextButton);
            del->setObjectName(QStringLiteral("deleteButton"));
            del->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(parent).danger.name()));
            connect(del, &QPushButton::clicked, this, [this] { _remove(); });
            addAction(del);
        }
        auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        addAction(cancel);
        auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
        save->setObjectName(QStringLiteral("saveButton"));
        connect(save, &QPushButton::clicked, this, [this] { _save(); });
        addAction(save);
    }

private:
    // Text, multi, date and time fields keep their current content in the widget, and _save reads
    // it from there through line or multi. The other kinds have both pointers null and write each
    // user change into value. An empty optional means nothing has been loaded or chosen.
    struct State {
        std::optional<Doc> value;
        QLineEdit* line = nullptr;
        QPlainTextEdit* multi = nullptr;
    };

    // Creates the State for the field, fills it from the initial document if the key is present,
    // and returns label and input in one wrapper. Callbacks capture the key and look the State up
    // again, so they don't depend on the FieldSpec reference.
    QWidget* _editor(const FieldSpec& f, const Doc& initial) {
        State& st = _state[f.key];
        if (initial.is_object() && initial.contains(f.key)) st.value = initial[f.key];
        const QString label = f.label + (f.required && f.kind != FieldKind::bool_ ? QStringLiteral(" *") : QString());
        const QString name = QStringLiteral("field_") + qs(f.key);
        auto* wrap = new QWidget;
        auto* v = new QVBoxLayout(wrap);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        auto addLabel = [&] {
            auto* l = new QLabel(label);
            l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
            v->addWidget(l);
        };
        const QString text = st.value ? qs(asText(*st.value)) : QString();
        switch (f.kind) {
        case FieldKind::text: {
            addLabel();
            st.line = new QLineEdit(text);
            st.line->setObjectName(name);
            v->addWidget(st.line);
            break;
        }
        case FieldKind::multi: {
            addLabel();
            auto* e = new QPlainTextEdit(text);
            e->setObjectName(name);
            st.multi = e;
            const int line = e->fontMetrics().lineSpacing();
            auto fit = [e, line] {
                // QPlainTextEdit reports its document height in lines, not pixels. With a line
                // spacing of 16, an empty text counts as 2 lines and gets 2 * 16 + 14 = 46 pixels,
                // while 7 lines are capped at 5 and get 94, after which the field scrolls.
                const int lines = std::clamp(static_cast<int>(e->document()->size().height()), 2, 5);
                e->setFixedHeight(lines * line + 14);
            };
            connect(e->document(), &QTextDocument::contentsChanged, e, fit);
            fit();
            v->addWidget(e);
            break;
        }
        case FieldKind::date:
        case FieldKind::time: {
            addLabel();
            const bool date = f.kind == FieldKind::date;
            auto* row = new QHBoxLayout;
            st.line = new QLineEdit(text);
            st.line->setObjectName(name);
            // Typing is blocked so that new text can come only from the picker, which writes it in
            // the format the field is later parsed with.
            st.line->setReadOnly(true);
            auto* btn = new QToolButton;
            btn->setText(date ? QStringLiteral("📅") : QStringLiteral("🕒"));
            btn->setAutoRaise(true);
            row->addWidget(st.line, 1);
            row->addWidget(btn);
            v->addLayout(row);
            QPointer<QLineEdit> line = st.line;
            auto open = [this, line, date] {
                if (!line) return;
                if (date) _pickDate(line);
                else _pickTime(line);
            };
            connect(btn, &QToolButton::clicked, this, open);
            // A click on the line opens the same picker as the button beside it.
            st.line->installEventFilter(new ClickFilter(st.line, open));
            break;
        }
        case FieldKind::select: {
            addLabel();
            // The form has a fixed width: a long entry ends in "…" rather than widening it.
            auto* combo = new ElidingComboBox;
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(8);
            combo->setObjectName(name);
            // Index -1 leaves the box blank when the stored value is missing or matches no option.
            // The State keeps such a stored value, so saving writes it back unchanged until the
            // user picks another entry.
            int current = -1;
            for (const auto& [value, shown] : f.options) {
                // The count is read before the item is added, so it is the index this item is
                // about to get: matching the third option yields 2.
                if (st.value && st.value->is_string() && st.value->get<std::string>() == value) current = combo->count();
                combo->addItem(shown, qs(value));
            }
            combo->setCurrentIndex(current);
            const std::string key = f.key;
            // The activated signal fires for user choices only, so setting the initial index above
            // does not write to the State.
            connect(combo, &QComboBox::activated, this, [this, combo, key](int i) {
                if (i >= 0) _state[key].value = Doc(combo->itemData(i).toString().toStdString());
            });
            v->addWidget(combo);
            break;
        }
        case FieldKind::bool_: {
            auto* box = new QCheckBox(f.label);
            box->setObjectName(name);
            // Checked before the signal is connected, so loading the form does not count as a
            // change. Anything other than a stored boolean true shows as unchecked.
            box->setChecked(st.value && st.value->is_boolean() && st.value->get<bool>());
            const std::string key = f.key;
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) { _state[key].value = Doc(on); });
            v->addWidget(box);
            break;
        }
        case FieldKind::dog:
        case FieldKind::person: {
            std::vector<PickItem> items;
            if (f.kind == FieldKind::dog) {
                for (const auto& [id, dog] : _repo.sorted()) items.push_back({id, qs(str(dog, "name")), qs(str(dog, "chip"))});
            } else {
                for (const auto& m : _members) items.push_back({m.uid, m.label, m.email});
            }
            std::optional<std::string> current;
            if (st.value && st.value->is_string()) current = st.value->get<std::string>();
            const std::string key = f.key;
            auto* picker = new SearchPickerField(
                label, std::move(items), current,
                [this, key](std::optional<std::string> chosen) {
                    if (chosen) _state[key].value = Doc(*chosen);
                    else _state[key].value.reset();
                },
                true);
            picker->setObjectName(name);
            v->addWidget(picker);
            break;
        }
        }
        return wrap;
    }

    QCoro::Task<> _pickDate(QPointer<QLineEdit> line) {
        QDate start = QDate::fromString(line->text(), Qt::ISODate);
        // An empty or unparsable field starts the calendar at today's date.
        if (!start.isValid()) start = zelvori::now().date();
        const auto chosen = co_await crud::pickDate(this, start);
        // The line is checked again because the form may have been destroyed while the picker was
        // open. A cancelled picker leaves the old text in place.
        if (chosen && line) line->setText(chosen->toString(Qt::ISODate));
    }

    QCoro::Task<> _pickTime(QPointer<QLineEdit> line) {
        const auto chosen = co_await crud::pickTime(this, crud::pickerStart(line->text()));
        if (chosen && line) line->setText(chosen->toString(QStringLiteral("HH:mm")));
    }

    // Checks and collects the fields in their given order and writes to the repository only after
    // the last one has passed. The first missing required field shows a notice and ends the run,
    // leaving the form open with its input.
    QCoro::Task<> _save() {
        QPointer<CrudEditDialog> self = this;
        Doc result;
        result = Doc::object();
        for (const auto& f : _fields) {
            State& st = _state[f.key];
            std::optional<Doc> value = st.value;
            // For fields with a text widget the widget's content replaces the loaded value. It is
            // trimmed and stored as a string, so a required field holding only spaces counts as
            // empty.
            if (st.line) value = Doc(st.line->text().trimmed().toStdString());
            if (st.multi) value = Doc(st.multi->toPlainText().trimmed().toStdString());
            if (f.required && (!value || asText(*value).empty())) {
                Doc params = Doc::object();
                params["p1"] = f.label.toStdString();
                const QString msg = zelvori::tr("ux.ist_erforderlich_24", "{p1} ist erforderlich.", params);
                co_await noticeOver(this, msg);
                co_return;
            }
            // An optional field without a value is still written, as false or an empty string, so
            // the saved document has an entry for every field of the form.
            if (!value) value = f.kind == FieldKind::bool_ ? Doc(false) : Doc("");
            result[f.key] = *value;
            // A person field also stores the member's label under a second key. With no members
            // loaded this is skipped, because the lookup would find nobody and put an empty name
            // into the result.
            if (f.kind == FieldKind::person && !_members.empty()) {
                std::string nameKey = f.key;
                // A trailing "Id" is replaced by "Name", and other keys just get it appended:
                // "ownerId" becomes "ownerName", "owner" becomes "ownerName" too.
                if (nameKey.size() >= 2 && nameKey.compare(nameKey.size() - 2, 2, "Id") == 0) nameKey.resize(nameKey.size() - 2);
                nameKey += "Name";
                const std::string uid = asText(*value);
                std::string shown;
                for (const auto& m : _members)
                    if (m.uid == uid) shown = m.label.toStdString();
                result[nameKey] = shown;
            }
        }
        if (!self) co_return;
        if (_id) {
            _repo.patch(_coll, *_id, result);
        } else {
            // The creator is stamped on new entries; an edit does not set this key.
            result["by"] = _repo.uid();
            _repo.add(_coll, result);
        }
        if (self) accept();
    }

    QCoro::Task<> _remove() {
        QPointer<CrudEditDialog> self = this;
        const bool yes = co_await confirmDelete(this);
        if (!yes || !self) co_return;
        _repo.removeDoc(_coll, *_id);
        if (self) accept();
    }

    DogRepository& _repo;
    std::string _coll;
    std::vector<FieldSpec> _fields;
    std::optional<std::string> _id;
    std::vector<Member> _members;
    std::map<std::string, State> _state;
};

}  // namespace

namespace crud {

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate start, QDate first, QDate last) {
    co_return co_await pickCalendarDay(context, start, first, last);
}

// Turns the field's text into the picker's start time: "09:15" gives 09:15, while empty or
// unparsable text gives the current time.
QTime pickerStart(const QString& fieldText) {
    const QTime chosen = QTime::fromString(fieldText.trimmed(), QStringLiteral("HH:mm"));
    return chosen.isValid() ? chosen : zelvori::now().time();
}

// Resolves to the time confirmed with OK, or to nullopt when the dialog is closed in another way.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime start) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("timePicker"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Seconds are dropped, so a start of 14:05:37 becomes 14:05:00.
    auto* edit = new QTimeEdit(QTime(start.hour(), start.minute()));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    d->setContent(edit);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    auto* ok = styledButton(zelvori::tr("btn.ok", "OK"), kFilled);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(cancel);
    d->addAction(ok);
    // Enter after typing the time takes it.
    ok->setDefault(true);
    QTime chosen;
    // The time is copied out while the dialog is being accepted, since the edit may already be
    // destroyed when the wait below ends. The reference to chosen stays valid because the local
    // lives in the suspended coroutine's frame.
    QObject::connect(d, &QDialog::accepted, edit, [&chosen, edit] { chosen = edit->time(); });
    const int r = co_await ZelvDialog::openAndWait(d);
    if (r != QDialog::Accepted || !chosen.isValid()) co_return std::nullopt;
    co_return chosen;
}

}  // namespace crud

// The arguments taken by value live in the coroutine frame and survive the waits. The repository
// is held by reference and must outlive the dialog.
QCoro::Task<> crudEdit(QWidget* context, DogRepository& repo, std::string coll, QString itemLabel,
                       std::vector<FieldSpec> fields, std::optional<std::string> id, Doc initial) {
    QPointer<QWidget> ctx = context;
    std::vector<Member> members;
    const bool wantsMembers =
        std::any_of(fields.begin(), fields.end(), [](const FieldSpec& f) { return f.kind == FieldKind::person; });
    if (wantsMembers && repo.rest()) {
        try {
            const auto docs = co_await repo.rest()->listDocs("kennels/" + kennelId() + "/members");
            for (const auto& d : docs) {
                const Doc& f = d.fields;
                // Only members whose active flag is a boolean true are offered; a missing flag or
                // a string "true" leaves the member out.
                if (!(f.contains("active") && f["active"].is_boolean() && f["active"].get<bool>())) continue;
                const std::string name = str(f, "name"), email = str(f, "email");
                // The label falls back from name to email to document id, so a member without a
                // name is still shown with some text.
                members.push_back({d.id, qs(!name.empty() ? name : !email.empty() ? email : d.id), qs(email)});
            }
        } catch (const RestException&) {
            // A failed request still opens the form, just with no one to pick. Any other exception
            // ends the call without a dialog.
            members.clear();
        } catch (...) {
            co_return;
        }
        // Loading can take a while; if the user has left the screen by then, no dialog should pop
        // up over another one.
        if (!ctx || !ctx->isVisible()) co_return;
    }
    if (!ctx) co_return;
    auto* d = new CrudEditDialog(ctx, repo, std::move(coll), itemLabel, std::move(fields), std::move(id), initial,
                                 std::move(members));
    co_await ZelvDialog::openAndWait(d);
}

// ---------------------------------------------------------------- list

CrudScreen::CrudScreen(DogRepository& repo, CrudOptions options, QWidget* parent)
    : QWidget(parent), _repo(repo), _o(std::move(options)) {
    setObjectName(QStringLiteral("crudScreen"));
    const ZelvColors& c = ZelvColors::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QLabel(_o.title);
    bar->setObjectName(QStringLiteral("pageTitle"));
    QFont tf = bar->font();
    tf.setWeight(QFont::DemiBold);
    bar->setFont(tf);
    setTextPixels(bar, 20);
    bar->setContentsMargins(16, 12, 16, 8);
    outer->addWidget(bar);

    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("crudSearch"));
    followSettings(_search, [s = _search] { s->setPlaceholderText(zelvori::tr("ui.suchen_16", "Suchen")); });
    _search->addAction(zelvIcon("search", c.muted, 16), QLineEdit::LeadingPosition);
    auto* searchWrap = new QWidget;
    auto* sw = new QHBoxLayout(searchWrap);
    sw->setContentsMargins(12, 0, 12, 8);
    sw->addWidget(_search);
    outer->addWidget(searchWrap);
    connect(_search, &QLineEdit::textChanged, this, [this] { rebuild(); });

    auto* scroll = _scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("crudScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _listBox = new QWidget;
    _list = new QVBoxLayout(_listBox);
    _list->setContentsMargins(12, 0, 12, kBottomSpace);
    _list->setSpacing(8);
    scroll->setWidget(_listBox);
    outer->addWidget(scroll, 1);

    if (_o.canEdit) {
        // The button is a direct child of the screen and sits in no layout, so it floats over the
        // list and has to be positioned by _placeAdd.
        _add = styledButton(QStringLiteral("+  ") + _o.itemLabel, kFilled, this);
        if (_o.itemLabelNow) followSettings(_add, [this] { _add->setText(QStringLiteral("+  ") + _o.itemLabelNow()); });
        _add->setObjectName(QStringLiteral("crudAdd"));
        _add->setMinimumHeight(44);
        connect(_add, &QPushButton::clicked, this, [this] { _edit(std::nullopt, _o.newDefaults); });
    }
    connect(&_repo, &DogRepository::changed, this, [this] { rebuild(); });
    rebuild();
}

// The per-item callback decides when it returns a value, including false; only nullopt falls back
// to the screen-wide setting. With canEdit true and a callback result of false, the entry is not
// editable.
bool CrudScreen::_editable(const Doc& doc) const {
    if (_o.canEditItem)
        if (auto v = _o.canEditItem(doc)) return *v;
    return _o.canEdit;
}

void CrudScreen::rebuild() {
    // Widgets may be the sender of the change that leads here: remove them later.
    clearLayout(_list);
    // Both lists describe the cards just cleared from the layout, so they are emptied with them;
    // otherwise card() could return a widget on its way to deletion.
    _cards.clear();
    _shown.clear();
    _empty = nullptr;

    if (_o.header)
        if (QWidget* h = _o.header()) _list->addWidget(h);

    const QString search = _search->text().toLower();
    // Rows point at the repository's documents and don't copy them, so the collection must stay
    // unchanged until the cards below are built.
    std::vector<std::pair<QString, std::pair<std::string, const Doc*>>> rows;
    for (const auto& [id, doc] : _repo.collection(_o.coll)) {
        if (_o.filter && !_o.filter(doc)) continue;
        const QString title = _o.titleOf ? _o.titleOf(doc) : QString();
        if (!search.isEmpty()) {
            const QString sub = _o.subtitleOf ? _o.subtitleOf(doc) : QString();
            // Title and subtitle are searched as one lower-case string, so a search can span both:
            // "ter rex" finds title "Futter" with subtitle "Rex".
            if (!(title + QStringLiteral(" ") + sub).toLower().contains(search)) continue;
        }
        rows.push_back({_o.sortKey ? _o.sortKey(doc) : title.toLower(), {id, &doc}});
    }
    // Only the key is compared, and entries with equal keys keep the order the collection
    // delivered them in.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const ZelvColors& c = ZelvColors::of(this);
    if (rows.empty()) {
        _empty = new QLabel(_o.emptyText.isEmpty() ? zelvori::tr("empty.no_log", "Noch keine Einträge.") : _o.emptyText);
        _empty->setObjectName(QStringLiteral("crudEmpty"));
        _empty->setAlignment(Qt::AlignCenter);
        _empty->setContentsMargins(0, 24, 0, 24);
        _empty->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        _list->addWidget(_empty);
    }
    const QPixmap icon = zelvIconPixmap(_o.icon, c.accent2, 22, devicePixelRatioF());
    for (const auto& [key, entry] : rows) {
        const std::string& id = entry.first;
        const Doc& doc = *entry.second;
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("card_") + qs(id));
        // The selector names this one card because QLabel is itself a QFrame; a plain QFrame rule
        // would draw the border around the labels inside as well.
        card->setStyleSheet(QStringLiteral("QFrame#card_%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                .arg(qs(id), c.surface.name(), c.border.name()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(12);
        auto* ic = new QLabel;
        ic->setPixmap(icon);
        ic->setFixedWidth(24);
        row->addWidget(ic, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = new QLabel(_o.titleOf ? _o.titleOf(doc) : QString());
        t->setObjectName(QStringLiteral("cardTitle"));
        t->setWordWrap(true);
        QFont bf = t->font();
        bf.setWeight(QFont::DemiBold);
        t->setFont(bf);
        texts->addWidget(t);
        const QString subText = _o.subtitleOf ? _o.subtitleOf(doc) : QString();
        auto* s = new QLabel(subText);
        s->setObjectName(QStringLiteral("cardSubtitle"));
        s->setWordWrap(true);
        s->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        s->setVisible(!subText.isEmpty());
        texts->addWidget(s);
        row->addLayout(texts, 1);
        if (_o.trailing)
            if (QWidget* tr = _o.trailing(id, doc)) row->addWidget(tr, 0, Qt::AlignVCenter);
        const bool dim = _o.dimmed && _o.dimmed(doc);
        card->setProperty("dimmed", dim);
        if (dim) {
            auto* fx = new QGraphicsOpacityEffect(card);
            fx->setOpacity(0.5);
            card->setGraphicsEffect(fx);
        }
        // The id is captured by copy, since rows is gone by the time of a click.
        card->installEventFilter(new ClickFilter(card, [this, id] { tap(id); }));
        if (_o.onOpen || _editable(doc)) card->setCursor(Qt::PointingHandCursor);
        _list->addWidget(card);
        _cards.emplace_back(id, card);
        _shown.push_back(id);
    }
    _list->addStretch(1);
    _placeAdd();
    _settleScroll();
}

// Returns null for an id that is absent or filtered out by the search. The pointer is good only
// until the next rebuild.
QWidget* CrudScreen::card(const std::string& id) const {
    for (const auto& [cid, w] : _cards)
        if (cid == id) return w;
    return nullptr;
}

void CrudScreen::tap(const std::string& id) {
    const DocMap& docs = _repo.collection(_o.coll);
    auto it = docs.find(id);
    // The entry may have been removed between drawing the card and the click.
    if (it == docs.end()) return;
    if (_o.onOpen) {
        _o.onOpen(this, id);
        return;
    }
    // An open callback takes precedence over editing, so this is reached only without one. _edit
    // takes id and document by value, so later changes to the collection don't affect the open
    // form.
    if (_editable(it->second)) _edit(id, it->second);
}

QCoro::Task<> CrudScreen::_edit(std::optional<std::string> id, Doc data) {
    co_await crudEdit(this, _repo, _o.coll, _o.itemLabel, _o.fields, std::move(id), std::move(data));
}

void CrudScreen::_openFirst() {
    if (!_o.openId || !isVisible()) return;
    const DocMap& docs = _repo.collection(_o.coll);
    auto it = docs.find(*_o.openId);
    if (it == docs.end()) return;
    if (_o.onOpen) _o.onOpen(this, it->first);
    else _edit(it->first, it->second);
}

void CrudScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _settleScroll();
    _placeAdd();
    if (!_shownOnce) {
        _shownOnce = true;
        // Deferred to the event loop so that the dialog opens after the show event has finished.
        // The flag above limits this to the first showing, so returning to the screen does not
        // open the entry again.
        if (_o.openId) QTimer::singleShot(0, this, [this] { _openFirst(); });
    }
}

void CrudScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _settleScroll();
    _placeAdd();
}

// The scroll area decides on its bar only when its posted layout request comes
// round; until then a bar left from an earlier size covers the cards' right edge
// and shows with nothing to scroll. Decide now: lay the list out, let the area
// measure it and place its bar.
void CrudScreen::_settleScroll() {
    // The constructor's rebuild runs while the screen is still hidden; showEvent repeats the call
    // once there is a real size to measure.
    if (!_scroll || !isVisible()) return;
    _list->activate();
    // The area is already resizable from the constructor; the setters are called again for the
    // recalculation they trigger, not to change a value.
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Called after each rebuild, show and resize, as no layout keeps the button in its corner.
void CrudScreen::_placeAdd() {
    placeCornerButton(_add, this);
}

}  // namespace zelvori
