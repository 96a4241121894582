/*
 * Shows the stock articles of the repository's "equipment" collection as a filtered column of
 * cards and edits them in dialogs. A card button starts a coroutine that checks the role, opens a
 * dialog and waits for it to close. The dialog writes to the repository itself, and the
 * repository's changes signal then leads back through _update to the cards, so no dialog hands an
 * edited item to the screen. Search text, category and critical switch are kept in the screen's
 * members, which lets rebuild replace the whole scroll content while _refresh applies the same
 * filter again. Since cards and dialogs work with copies, the dialogs look the article up again by
 * id before they write to an existing one.
 */
#include "screens/equipment/stock_screen.h"

#include "contacts/contact_log.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/links.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "equipment/stock.h"
#include "equipment/stock_view.h"
#include "screens/common/lazy_card_column.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace zelvori::screens {

namespace {

// Red marks an empty article and also colours the delete button; amber marks low stock and the
// icon of the critical chip.
const QColor kStockEmptyRed(0xE0, 0x71, 0x5A);
const QColor kStockLowAmber(0xE8, 0xA3, 0x3D);

// A missing field reads as an empty string, so callers can put the result into a line edit or test
// it with isEmpty without checking for the field first.
QString stockDocText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? qs(asText(*v)) : QString();
}

// A missing unit becomes a default Doc, so callers can pass the result on to the label functions
// without a check of their own.
Doc stockUnitOf(const Doc& item) {
    const Doc* u = field(item, "unit");
    return u ? *u : Doc();
}

// A missing quantity stays a default Doc instead of being turned into a zero here; how it reads is
// left to the equipment functions that format it.
Doc stockQtyOf(const Doc& item) {
    const Doc* q = field(item, "qty");
    return q ? *q : Doc();
}

// The colour is written into the style sheet once, when the label is made, so a label keeps it
// until its dialog is built anew.
QLabel* stockFieldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(ZelvColors::of(parent).muted.name()));
    return l;
}

QLineEdit* stockLineEdit(const QString& text, const char* name, QWidget* parent) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Any category outside these four gets the general icon. The results are string literals, so
// nobody has to free them and they stay valid.
const char* stockCategoryIcon(const std::string& category) {
    if (category == "food") return "restaurant";
    if (category == "medication") return "medication";
    if (category == "supplies") return "inventory";
    if (category == "booties") return "skate";
    return "category";
}

// The item as stored now; a dialog books against this, not its card's copy,
// so a movement that arrived meanwhile is neither lost nor counted twice.
const Doc* stockStored(const DogRepository& repo, const std::string& id) {
    const DocMap& items = repo.collection("equipment");
    auto it = items.find(id);
    // The pointer leads to the stored document itself, so use it at once and look it up again
    // after a co_await or a write. An entry that is not a stock item counts as absent, just like
    // an unknown id.
    return it != items.end() && equipment::isStockItem(it->second) ? &it->second : nullptr;
}

}  // namespace

// This is the name new articles and movements are signed with; a member without a name is recorded
// by email, so the entry does not stay anonymous.
std::string stockMemberName(const DogRepository& repo) {
    const std::string& name = repo.membership().name;
    return name.empty() ? repo.email() : name;
}

// ---------------------------------------------------------------- supplier picker

StockSupplierPicker::StockSupplierPicker(DocMap contacts, QWidget* parent) : ZelvDialog(parent), _contacts(std::move(contacts)) {
    setObjectName(QStringLiteral("stockSupplierPicker"));
    setTitle(zelvori::tr("stock.pick_supplier", "Aus Adressbuch wählen"));
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    _search = new QLineEdit(box);
    _search->setObjectName(QStringLiteral("supplierSearch"));
    _search->setPlaceholderText(zelvori::tr("stock.supplier_search", "Kontakt suchen"));
    _search->addAction(zelvIcon("search", ZelvColors::of(this).muted, 16), QLineEdit::LeadingPosition);
    col->addWidget(_search);
    // _fill and relayout reach this stack as the parent of _list, so the list has to remain a
    // direct page of it; a wrapper in between would break both the switch to the empty text and
    // the sizing.
    auto* stack = new QStackedWidget(box);
    stack->setObjectName(QStringLiteral("supplierStack"));
    _list = new QListWidget(stack);
    _list->setObjectName(QStringLiteral("supplierList"));
    _list->setFrameShape(QFrame::NoFrame);
    stack->addWidget(_list);
    _empty = new QLabel(zelvori::tr("stock.no_contacts", "Keine passenden Kontakte im Adressbuch."), stack);
    _empty->setObjectName(QStringLiteral("supplierEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
    stack->addWidget(_empty);
    col->addWidget(stack, 1);
    setContent(box);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("supplierCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);

    connect(_search, &QLineEdit::textChanged, this, [this] { _fill(); });
    // A click on a row picks the contact and closes the dialog, which is why there is a cancel
    // button but no confirm button.
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item) choose(item->data(Qt::UserRole).toString().toStdString());
    });
    _fill();
    // Called once the list exists, because relayout leaves the stack alone while _list is null.
    relayout();
    _search->setFocus();
}

// Reads the ids back from the list rows, so the result follows the current search and its order,
// not the full set of contacts.
std::vector<std::string> StockSupplierPicker::rowIds() const {
    std::vector<std::string> out;
    for (int i = 0; i < _list->count(); ++i) out.push_back(_list->item(i)->data(Qt::UserRole).toString().toStdString());
    return out;
}

// An id that is not among the contacts handed over is ignored and the dialog stays open. _chosen
// has to be set before accept, because pickStockSupplier reads it in its handler for the accepted
// signal.
void StockSupplierPicker::choose(const std::string& id) {
    auto it = _contacts.find(id);
    if (it == _contacts.end()) return;
    _chosen = StockContact{it->first, it->second};
    accept();
}

// Builds all rows anew for each change of the search text; supplierChoices decides which contacts
// match and in which order.
void StockSupplierPicker::_fill() {
    _list->clear();
    const ZelvColors& c = ZelvColors::of(this);
    const DocList rows = equipment::supplierChoices(_contacts, _search->text().toStdString());
    for (const auto& [id, contact] : rows) {
        auto* item = new QListWidgetItem(_list);
        // The id travels with the row as user data; the click handler and rowIds read it from
        // there, so row positions carry no meaning after a new search.
        item->setData(Qt::UserRole, qs(id));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("supplierRow"));
        auto* rc = new QVBoxLayout(row);
        rc->setContentsMargins(8, 6, 8, 6);
        rc->setSpacing(0);
        auto* name = new QLabel(stockDocText(contact, "name").trimmed(), row);
        name->setObjectName(QStringLiteral("supplierName"));
        rc->addWidget(name);
        auto* type = new QLabel(contacts::contactTypeLabel(contact), row);
        type->setObjectName(QStringLiteral("supplierType"));
        type->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(c.muted.name()));
        rc->addWidget(type);
        // The row widget covers its list item. Without this attribute it would take the mouse
        // events itself and the list would not emit itemClicked.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The item has no text of its own to measure, so the height of the row widget must be
        // given to it, or the two lines would be cut off.
        item->setSizeHint(row->sizeHint());
        _list->setItemWidget(item, row);
    }
    // The cast gives both branches one common pointer type; QLabel and QListWidget pointers cannot
    // be mixed in a conditional expression.
    if (auto* stack = qobject_cast<QStackedWidget*>(_list->parentWidget())) stack->setCurrentWidget(rows.empty() ? static_cast<QWidget*>(_empty) : _list);
}

void StockSupplierPicker::relayout() {
    ZelvDialog::relayout();
    if (!_list) return;  // still being built
    const int windowHeight = parentWidget() ? parentWidget()->window()->height() : 800;
    // The list takes 55 percent of the height the keyboard leaves free, within 200 and 380. A
    // window 900 high gives 495, cut to 380; 700 with a keyboard of 300 gives 220; 600 with the
    // same keyboard gives 165, raised to 200.
    const int h = std::clamp(static_cast<int>((windowHeight - keyboardInset()) * 0.55), 200, 380);
    if (auto* stack = _list->parentWidget()) stack->setFixedSize(420, h);
}

// Takes the contacts by value, so the picker works on a snapshot and changes to the address book
// do not disturb its rows while it is open.
QCoro::Task<std::optional<StockContact>> pickStockSupplier(QWidget* context, DocMap contacts) {
    QPointer<StockSupplierPicker> d = new StockSupplierPicker(std::move(contacts), context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<StockContact> chosen;
    // The dialog deletes itself on close, so the choice is copied out while the accepted signal
    // runs and the picker still exists. The reference to chosen holds because that variable lives
    // in the coroutine's frame, which stays alive during the wait.
    QObject::connect(d, &QDialog::accepted, d, [&chosen, p = d.data()] { chosen = p->chosen(); });
    const int result = co_await ZelvDialog::openAndWait(d);
    // Cancelling or closing the picker gives an empty result, which the caller treats as leaving
    // the supplier as it was.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return chosen;
}

// ---------------------------------------------------------------- item dialog

StockItemDialog::StockItemDialog(DogRepository& repo, std::optional<std::string> id, const Doc& item,
                                 std::optional<std::string> filter, QWidget* parent)
    : ZelvDialog(parent), _repo(repo), _id(std::move(id)) {
    setObjectName(QStringLiteral("stockItemDialog"));
    const Role role = _repo.membership().role;
    // Without an id the dialog creates an article: it then has a start quantity field and no
    // delete button, and save adds a document instead of patching one.
    const bool isNew = !_id;
    setTitle(isNew ? zelvori::tr("stock.new", "Artikel") : stockDocText(item, "name"));
    setScrollable(true);

    const equipment::StockSupplier supplier = equipment::stockSupplier(item, _repo.collection("contacts"));
    // _linked is the contact id behind the supplier name. It is empty when the supplier is plain
    // text, and the link mark is shown just while it is set.
    _linked = supplier.contactId;
    _cat = equipment::stockStartCategory(role, isNew, item, filter);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    col->addWidget(stockFieldLabel(zelvori::tr("stock.name", "Name"), content));
    _name = stockLineEdit(stockDocText(item, "name"), "stockName", content);
    col->addWidget(_name);

    col->addWidget(stockFieldLabel(zelvori::tr("stock.category", "Kategorie"), content));
    _category = new QComboBox(content);
    _category->setObjectName(QStringLiteral("stockCategory"));
    // This policy leaves out focus by mouse wheel, so scrolling through the form does not pull the
    // focus into the box.
    _category->setFocusPolicy(Qt::StrongFocus);
    for (const auto& cat : equipment::stockRoleCategories(role)) _category->addItem(equipment::stockCatLabel(cat), qs(cat));
    // A stored category this role is not offered stays as it is until chosen otherwise.
    if (_category->findData(qs(_cat)) < 0) _category->addItem(equipment::stockCatLabel(_cat), qs(_cat));
    // The lookup finds an entry in either case, because the line before adds the category when the
    // role's own list lacks it.
    _category->setCurrentIndex(_category->findData(qs(_cat)));
    // The activated signal comes only from a choice by the user, so setting the index in code
    // leaves _cat as it was.
    connect(_category, &QComboBox::activated, this, [this](int index) { _cat = _category->itemData(index).toString().toStdString(); });
    col->addWidget(_category);

    col->addWidget(stockFieldLabel(zelvori::tr("stock.size", "Größe (optional)"), content));
    _size = stockLineEdit(stockDocText(item, "size"), "stockSize", content);
    _size->setPlaceholderText(QStringLiteral("XS, S, M, L, XL, 42 …"));
    col->addWidget(_size);

    col->addWidget(stockFieldLabel(zelvori::tr("stock.unit", "Einheit"), content));
    _unit = stockLineEdit(equipment::stockUnitLabel(stockUnitOf(item)), "stockUnit", content);
    col->addWidget(_unit);
    auto* units = new QWidget(content);
    units->setObjectName(QStringLiteral("stockUnitChips"));
    auto* unitFlow = new FlowLayout(units, 6);
    unitFlow->setContentsMargins(0, 0, 0, 4);
    for (const auto& code : equipment::stockUnits()) {
        const QString label = equipment::stockUnitLabel(Doc(code));
        auto* chip = styledButton(label, kChip, units);
        chip->setObjectName(QStringLiteral("stockUnitChip"));
        chip->setProperty("unit", qs(code));
        // The chip writes the label, not the code, because the field shows a stored unit by its
        // label too. save therefore hands on the same kind of text whether the unit was loaded,
        // typed or picked.
        connect(chip, &QPushButton::clicked, this, [this, label] { _unit->setText(label); });
        unitFlow->addWidget(chip);
    }
    col->addWidget(units);

    // For an existing article _start stays null and save leaves the start quantity out of the
    // form; its stock is changed through the movement dialog.
    if (isNew) {
        col->addWidget(stockFieldLabel(zelvori::tr("stock.start_qty", "Anfangsbestand"), content));
        _start = stockLineEdit({}, "stockStart", content);
        _start->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        col->addWidget(_start);
    }

    col->addWidget(stockFieldLabel(zelvori::tr("eq.min_qty", "Mindestbestand"), content));
    const Doc* minQty = field(item, "minQty");
    // A minimum of zero or below is shown as a blank field, in line with the card, which leaves
    // such a minimum out of its subtitle.
    const bool hasMin = minQty && equipment::stockNum(*minQty) > 0;
    _min = stockLineEdit(hasMin ? equipment::stockFmt(*minQty) : QString(), "stockMin", content);
    _min->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(_min);

    col->addWidget(stockFieldLabel(zelvori::tr("stock.location", "Lagerort"), content));
    _location = stockLineEdit(stockDocText(item, "location"), "stockLocation", content);
    col->addWidget(_location);

    col->addWidget(stockFieldLabel(zelvori::tr("stock.supplier", "Lieferant"), content));
    auto* supplierRow = new QHBoxLayout;
    supplierRow->setSpacing(4);
    _linkMark = new QLabel(content);
    _linkMark->setObjectName(QStringLiteral("stockLinkMark"));
    _linkMark->setPixmap(zelvIconPixmap("link", ZelvColors::of(this).accent2, 18, devicePixelRatioF()));
    supplierRow->addWidget(_linkMark);
    _supplier = stockLineEdit(qs(supplier.name), "stockSupplier", content);
    supplierRow->addWidget(_supplier, 1);
    _book = new QToolButton(content);
    _book->setObjectName(QStringLiteral("stockPickSupplier"));
    _book->setAutoRaise(true);
    _book->setIcon(zelvIcon("contacts", ZelvColors::of(this).muted, 20));
    _book->setIconSize(QSize(20, 20));
    _book->setToolTip(zelvori::tr("stock.pick_supplier", "Aus Adressbuch wählen"));
    // The task object is dropped at once. A QCoro task starts running when it is called and goes
    // on by itself, so the coroutine must guard against the dialog being gone when it resumes.
    connect(_book, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto t = pickSupplier(); });
    supplierRow->addWidget(_book);
    col->addLayout(supplierRow);
    _linkMark->setVisible(!_linked.empty());
    // Connected after _linked and the field's first text are set, so only later edits are compared
    // with the linked contact.
    connect(_supplier, &QLineEdit::textChanged, this, [this] { _supplierEdited(); });

    col->addWidget(stockFieldLabel(zelvori::tr("eq.notes", "Notizen"), content));
    _notes = stockLineEdit(stockDocText(item, "notes"), "stockNotes", content);
    col->addWidget(_notes);
    col->addStretch(1);
    setContent(content);
    // The fields shrink with the dialog; the unit chips wrap instead of scrolling sideways.
    if (auto* scroll = findChild<QScrollArea*>()) scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Only managers get the button. askDelete checks the role again for itself, since it can
    // change while the dialog is open.
    if (!isNew && isManager(role)) {
        _delete = styledButton(zelvori::tr("btn.delete", "Löschen"), kTextButton);
        _delete->setObjectName(QStringLiteral("stockDelete"));
        _delete->setStyleSheet(QStringLiteral("color: %1;").arg(kStockEmptyRed.name()));
        connect(_delete, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = askDelete(); });
        addAction(_delete);
    }
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("stockCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("stockSave"));
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    addAction(_save);
    // All fields at once where the window is high enough; the dialog's maximum keeps it inside.
    resize(440, content->sizeHint().height() + 180);
}

void StockItemDialog::_supplierEdited() {
    // Without a link the text is free and there is nothing to compare it with.
    if (_linked.empty()) return;
    // The name the linked contact has now; empty when it was deleted meanwhile.
    Doc probe = Doc::object();
    // The probe holds nothing but the link, so the name that comes back can only be the one found
    // through the contact, not a name stored with the article.
    probe["supplierId"] = _linked;
    const std::string current = equipment::stockSupplier(probe, _repo.collection("contacts")).name;
    // Text that no longer matches the contact cuts the link. With a contact named "Vet Shop", a
    // trailing blank keeps the link, while "Vet Sho" drops it, and typing the last letter again
    // does not bring it back.
    if (_supplier->text().trimmed().toStdString() != current) {
        _linked.clear();
        _linkMark->hide();
    }
}

void StockItemDialog::linkContact(const std::string& id, const Doc& contact) {
    // The id is set before the text because setText runs _supplierEdited when the text changes.
    // With the new id in place the contact's own name matches and the link stays; if the contact
    // has been deleted by then, the link is dropped and the name remains as plain text.
    _linked = id;
    _linkMark->show();
    _supplier->setText(stockDocText(contact, "name").trimmed());
}

QCoro::Task<> StockItemDialog::pickSupplier() {
    QPointer<StockItemDialog> self = this;
    const auto chosen = co_await pickStockSupplier(this, _repo.collection("contacts"));
    // While the picker was open this dialog may have been deleted or closed, so nothing is written
    // to its fields unless it still exists and is visible.
    if (!self || !chosen || !self->isVisible()) co_return;
    self->linkContact(chosen->first, chosen->second);
}

void StockItemDialog::save() {
    // A name made only of blanks counts as empty; the dialog then stays open and nothing is
    // written.
    if (_name->text().trimmed().isEmpty()) return;
    const Role role = _repo.membership().role;
    // The form carries the raw field texts. Numbers and units are interpreted by the equipment
    // functions, so the same reading applies to the check of the start quantity and to the stored
    // item.
    equipment::StockItemForm form;
    form.name = _name->text();
    form.category = _cat;
    form.unit = _unit->text();
    form.minQty = _min->text();
    form.size = _size->text();
    form.location = _location->text();
    form.supplier = _supplier->text();
    // The contact id goes along with the visible name; it is empty once the name was edited away
    // from the contact.
    form.supplierId = _linked;
    form.notes = _notes->text();
    if (_start) form.startQty = _start->text();
    if (!_id) {
        // Refused as a movement is: a stock is never negative, and text that is no number is no count.
        if (!equipment::stockStartQty(form.startQty)) {
            showToast(this, zelvori::tr("man.345", "Bitte eine Zahl eingeben"));
            return;
        }
        Doc item = equipment::stockNewItem(form, stockMemberName(_repo), now());
        // The right to create stock is not enough: the finished item must also be one this role
        // may edit, which can only be judged after it has been built from the form.
        if (!equipment::canCreateStock(role) || !equipment::canEditStockItem(role, item)) return;
        _repo.add("equipment", item, false);
        accept();
        return;
    }
    const Doc* stored = stockStored(_repo, *_id);
    if (!stored) {
        // Deleted meanwhile: a patch would bring back a stub of it.
        reject();
        return;
    }
    const Doc fields = equipment::stockItemFields(form);
    // The role must be allowed to edit the article both as it is stored and as the form describes
    // it. The first check alone would let an edit turn the article into one the role may not
    // touch.
    if (!equipment::canEditStockItem(role, *stored) || !equipment::canEditStockItem(role, fields)) return;
    _repo.patch("equipment", *_id, fields, false);
    accept();
}

QCoro::Task<> StockItemDialog::askDelete() {
    // There is nothing to delete before the article has been saved once, so a dialog without an id
    // stops here.
    if (!_id || !isManager(_repo.membership().role)) co_return;
    QPointer<StockItemDialog> self = this;
    // The repository pointer and the id are copied into the coroutine's frame because this dialog
    // may be gone when the answer comes. After the co_await no member may be read without testing
    // self first.
    QPointer<DogRepository> repo = &_repo;
    const std::string id = *_id;
    const bool yes = co_await confirmDeleteAs(
        this, zelvori::tr("stock.delete_q", "Artikel löschen?"),
        zelvori::tr("stock.delete_hint", "Der Bestand und der Verlauf dieses Artikels gehen verloren."),
        QStringLiteral("stockDeleteAsk"));
    // The role is asked again, because it can change while the question is open. The dialog itself
    // is not needed here, so a confirmed deletion goes ahead even if it was closed meanwhile.
    if (!yes || !repo || !isManager(repo->membership().role)) co_return;
    // If the article has already been deleted by someone else, the removal is skipped and the
    // dialog still closes as accepted.
    if (stockStored(*repo, id)) repo->removeDoc("equipment", id, false);
    if (self && self->isVisible()) self->accept();
}

// ---------------------------------------------------------------- movement dialog

StockMoveDialog::StockMoveDialog(DogRepository& repo, std::string id, const Doc& item, std::string kind, QWidget* parent)
    : ZelvDialog(parent), _repo(repo), _id(std::move(id)), _item(item) {
    // The copy handed in by the card supplies the title, the shown stock and the unit; the booking
    // in save starts from the stored article instead.
    setObjectName(QStringLiteral("stockMoveDialog"));
    setTitle(stockDocText(item, "name"));
    setMinimumWidth(380);
    const Doc unit = stockUnitOf(item);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    _stock = new QLabel(zelvori::tr("eq.stock", "Bestand") + QStringLiteral(": ") + equipment::stockWithUnit(stockQtyOf(item), unit), content);
    _stock->setObjectName(QStringLiteral("stockNow"));
    col->addWidget(_stock);

    auto* kinds = new QWidget(content);
    kinds->setObjectName(QStringLiteral("stockKinds"));
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(6);
    std::vector<std::string> offered = {"in", "out"};
    // Setting a stock directly needs the right to edit the article, while booking in and out only
    // needs the right to move it. save applies the same split again.
    if (equipment::canEditStockItem(_repo.membership().role, item)) offered.push_back("adjust");
    for (const auto& k : offered) {
        auto* b = styledButton(equipment::stockKindLabel(k), kChip, kinds);
        b->setObjectName(QStringLiteral("stockKind"));
        b->setProperty("moveKind", qs(k));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, k] { setKind(k); });
        kindRow->addWidget(b);
        // The buttons offered here are also the list of kinds setKind accepts, so a kind without a
        // button cannot be chosen.
        _kinds.emplace_back(k, b);
    }
    kindRow->addStretch(1);
    col->addWidget(kinds);

    _amountLabel = stockFieldLabel({}, content);
    _amountLabel->setObjectName(QStringLiteral("stockAmountLabel"));
    col->addWidget(_amountLabel);
    _amount = stockLineEdit({}, "stockAmount", content);
    _amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(_amount);
    col->addWidget(stockFieldLabel(zelvori::tr("stock.note", "Notiz (optional)"), content));
    _note = stockLineEdit({}, "stockNote", content);
    col->addWidget(_note);
    setContent(content);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("stockMoveCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("stockMoveSave"));
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    addAction(_save);

    // Must come last: setKind needs the filled _kinds and the amount label. Any start kind other
    // than "out" becomes "in", so a dialog opened with "adjust" starts with "in".
    setKind(kind == "out" ? "out" : "in");
}

QPushButton* StockMoveDialog::kindButton(std::string_view kind) const {
    for (const auto& [k, b] : _kinds)
        if (k == kind) return b;
    return nullptr;
}

void StockMoveDialog::setKind(const std::string& kind) {
    // A kind that was not offered, such as "adjust" for a role without the edit right, leaves the
    // current choice untouched.
    if (!kindButton(kind)) return;
    _kind = kind;
    // A click has already toggled its own button. Setting all of them from the chosen kind keeps
    // just one checked, and a second click on the active kind leaves it checked.
    for (const auto& [k, b] : _kinds) b->setChecked(k == kind);
    // For "adjust" the field takes the new total, for the other kinds an amount. The amount label
    // names the unit, as in "Menge (kg)", and drops the brackets when the article has no unit.
    if (kind == "adjust") {
        _amountLabel->setText(zelvori::tr("stock.new_qty", "Neuer Bestand"));
    } else {
        const QString unit = equipment::stockUnitLabel(stockUnitOf(_item));
        const QString label = zelvori::tr("stock.amount", "Menge");
        _amountLabel->setText(unit.isEmpty() ? label : label + QStringLiteral(" (") + unit + QLatin1Char(')'));
    }
}

void StockMoveDialog::showEvent(QShowEvent* event) {
    ZelvDialog::showEvent(event);
    // Set after the base class has handled the event, so the amount field has the last word on the
    // focus and typing can start at once.
    _amount->setFocus();
}

void StockMoveDialog::save() {
    const Doc* stored = stockStored(_repo, _id);
    if (!stored) {
        // Deleted meanwhile: there is nothing left to book on.
        reject();
        return;
    }
    const Role role = _repo.membership().role;
    // The role is read at the moment of saving, since it may have changed after the kinds were
    // offered, and it is judged against the stored article, not the copy of the card.
    const bool allowed = _kind == "adjust" ? equipment::canEditStockItem(role, *stored) : equipment::canMoveStock(role, *stored);
    if (!allowed || (_kind != "in" && _kind != "out" && _kind != "adjust")) return;
    // The entered text is turned into one of several outcomes: stay keeps the dialog open for a
    // correction, book writes the movement, and anything else closes the dialog without writing.
    const equipment::StockMoveStep step = equipment::stockMoveStep(*stored, _kind, _amount->text());
    if (step.outcome == equipment::StockMoveStep::stay) return;
    if (step.outcome == equipment::StockMoveStep::book) {
        // The patch is computed from the stored article and written in the same run, with no wait
        // in between, so it builds on the quantity valid at this moment.
        const Doc patch = equipment::stockMovePatch(*stored, _kind, _note->text().trimmed().toStdString(), stockMemberName(_repo), now(),
                                         step.amount);
        _repo.patch("equipment", _id, patch, false);
    }
    accept();
}

// ---------------------------------------------------------------- screen

StockScreen::StockScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(repo) {
    setObjectName(QStringLiteral("stockScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The search field sits outside the scroll area, so it survives rebuild with its text, cursor
    // and focus while the content below is replaced.
    auto* head = new QWidget(this);
    auto* headCol = new QVBoxLayout(head);
    headCol->setContentsMargins(12, 12, 12, 4);
    _search = new QLineEdit(head);
    _search->setObjectName(QStringLiteral("stockSearch"));
    _search->setClearButtonEnabled(true);
    // The action starts with an empty icon; the followSettings callback below fills it in,
    // together with the placeholder, so both can follow language and theme.
    QAction* lens = _search->addAction(QIcon(), QLineEdit::LeadingPosition);
    followSettings(_search, [this, lens] {
        _search->setPlaceholderText(zelvori::tr("stock.search", "Artikel suchen"));
        lens->setIcon(zelvIcon("search", ZelvColors::of().muted, 16));
    });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });
    headCol->addWidget(_search);
    outer->addWidget(head);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("stockScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);

    if (equipment::canCreateStock(_repo.membership().role)) {
        _add = styledButton(QString(), kFilled, this);
        // The width of the label depends on the language, so the button is put back into its
        // corner whenever its text is set.
        followSettings(_add, [this] {
            _add->setText(zelvori::tr("stock.new", "Artikel"));
            _add->setIcon(zelvIcon("add", ZelvColors::of().onAccent(), 18));
            placeCornerButton(_add, this);
        });
        _add->setObjectName(QStringLiteral("stockAdd"));
        _add->setMinimumHeight(44);
        connect(_add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _edit(std::nullopt, Doc::object()); });
    }
    connect(&_repo, &DogRepository::changes, this, &StockScreen::_update);
    rebuild();
}

void StockScreen::_update(const Changes& what) {
    if (what.all) {
        rebuild();  // settings too: language
        return;
    }
    // Changes to other collections cannot alter a card or the filter result, so they end here
    // without any work on the list.
    if (!what.touchesAny({"equipment", "contacts"})) return;
    // A card names its linked supplier as the address book has it now.
    std::set<std::string> remake;
    if (what.touches("contacts")) {
        // A null result means the changed contacts are not known one by one; the test below then
        // remakes every shown card that has a linked supplier.
        const std::set<std::string>* contacts = what.idsOf("contacts");
        const DocMap& items = _repo.collection("equipment");
        // Only articles in the current list are looked at; for the others no card is on display
        // that could carry an old supplier name.
        for (const std::string& id : shownIds()) {
            auto it = items.find(id);
            if (it == items.end()) continue;
            // These articles may be unchanged themselves, so they have to be named for a remake.
            // If contact "c7" changed, a card with supplierId "c7" is made anew and one linked to
            // "c2" is kept. The type is tested first because get_ref accepts only a matching one.
            const Doc* linked = field(it->second, "supplierId");
            if (linked && linked->is_string() && !linked->get_ref<const std::string&>().empty() &&
                (!contacts || contacts->count(linked->get_ref<const std::string&>())))
                remake.insert(id);
        }
    }
    // A change in the data keeps the scroll position; only a change of the filter goes back to the
    // top.
    _refresh(false, remake);
}

void StockScreen::setSearch(const QString& text) {
    if (_search->text() != text) _search->setText(text);  // comes back here through textChanged
    // When called from code, setText has already run this method a second time through the signal
    // and done the work. The outer call then finds the text stored and stops, so the list is
    // refreshed once.
    if (_searchText == text) return;
    _searchText = text;
    _refresh(true);
}

void StockScreen::chooseCategory(const std::optional<std::string>& category) {
    // Choosing the active category again clears it, as the "all" chip does by passing no value.
    // With "food" active, "food" leads to no category and "booties" switches to "booties".
    _category = category && _category != category ? category : std::nullopt;
    _refresh(true);
}

void StockScreen::toggleCritical() {
    // The switch is separate from the category, so both can narrow the list together.
    _criticalOnly = !_criticalOnly;
    _refresh(true);
}

QWidget* StockScreen::card(const std::string& id) const { return _column ? _column->card(id) : nullptr; }

const std::vector<std::string>& StockScreen::shownIds() const {
    // A function returning a reference needs something to refer to, so a lasting empty list stands
    // in until the column exists.
    static const std::vector<std::string> none;
    return _column ? _column->ids() : none;
}

int StockScreen::cardsMade() const { return _column ? _column->cardsMade() : 0; }

std::size_t StockScreen::cardsLaid() const { return _column ? _column->madeCount() : 0; }

bool StockScreen::showMore() { return _column && _column->more(); }

// Asks isHidden and not isVisible, because isVisible is also false while the screen itself is not
// on display, whereas this answers whether _refresh has hidden the label.
QLabel* StockScreen::emptyLabel() const { return _empty && !_empty->isHidden() ? _empty : nullptr; }

// Keys are "critical", "all" or a category code. rebuild replaces the chips, so a returned pointer
// must not be kept beyond the next one.
QPushButton* StockScreen::chip(const QString& key) const {
    if (!_chipRow) return nullptr;
    for (auto* b : _chipRow->findChildren<QPushButton*>())
        if (b->property("chip").toString() == key) return b;
    return nullptr;
}

void StockScreen::rebuild() {
    ++_builds;
    // A new content widget: the old one goes later, with every card it holds.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("stockContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(12, 4, 12, 76);
    col->setSpacing(8);
    // The chips must exist before _refresh runs, because it walks through them to set the checks
    // and the critical count.
    _chipRow = _chips();
    col->addWidget(_chipRow);
    _empty = new QLabel(zelvori::tr("stock.none", "Keine Artikel."), content);
    _empty->setObjectName(QStringLiteral("stockEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setContentsMargins(0, 32, 0, 32);
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
    col->addWidget(_empty);
    // About a screen of cards is made at first, the rest as the view nears them.
    _column = new LazyCardColumn(
        _scroll, 8, 8,
        [this](const std::string& id) -> const Doc* {
            const Doc* item = stockStored(_repo, id);
            // The column asks for an article by id each time it needs one. Null tells it that the
            // article was deleted or that the member's role may not see it.
            return item && equipment::canSeeStockItem(_repo.membership().role, *item) ? item : nullptr;
        },
        [this](const std::string& id, const Doc& item) { return _tile(id, item); }, content);
    _column->setObjectName(QStringLiteral("stockCards"));
    col->addWidget(_column);
    col->addStretch(1);

    // By now _chipRow, _empty and _column point into the new content, so this fills it completely
    // before it replaces the old one in the scroll area.
    _refresh(false);
    // The old content is taken out first because setWidget would delete it on the spot, although a
    // signal from one of its buttons may still be on the call stack. takeWidget passes the
    // ownership here, and deleteLater waits for the event loop.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
    _placeAdd();
}

void StockScreen::_refresh(bool fromTop, const std::set<std::string>& remake) {
    // Before the first rebuild there is no column to fill; a filter set that early is kept in the
    // members and applied when the column is made.
    if (!_column) return;
    ++_updates;
    equipment::StockFilter filter;
    filter.search = _searchText.toStdString();
    filter.category = _category;
    filter.criticalOnly = _criticalOnly;
    // Filter, role and collections are read anew on each call, so the list depends on nothing but
    // the current state. The result holds the ids in display order and the count for the critical
    // chip.
    equipment::StockList list = equipment::stockList(_repo.collection("equipment"), _repo.membership().role, _repo.collection("contacts"), filter);
    // The chips are updated in place, not made again. Setting the checked state here also corrects
    // what a click has toggled on its own, for instance when the "all" chip is clicked while
    // already active.
    for (auto* b : _chipRow->findChildren<QPushButton*>()) {
        const QString key = b->property("chip").toString();
        if (key == QLatin1String("critical")) {
            b->setText(zelvori::tr("stock.critical", "Kritisch") + QStringLiteral(" (") + QString::number(list.critical) + QLatin1Char(')'));
            b->setChecked(_criticalOnly);
        } else {
            // The "all" chip is checked while no category is set, and a category chip only when
            // its key is the chosen one.
            b->setChecked(key == QLatin1String("all") ? !_category : _category && key == qs(*_category));
        }
    }
    // Must precede the next statement, which moves the ids out of the list and would leave nothing
    // to test.
    _empty->setVisible(list.ids.empty());
    _column->setOrder(std::move(list.ids), remake, fromTop);
}

// The row is returned without a parent; rebuild adds it to the content layout, which takes it
// over.
QWidget* StockScreen::_chips() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("stockChips"));
    auto* flow = new FlowLayout(row, 6);
    flow->setContentsMargins(0, 0, 0, 4);
    QPointer<StockScreen> self = this;
    auto chip = [&](const QString& text, const QString& key, std::function<void()> act) {
        auto* b = styledButton(text, kChip, row);
        b->setObjectName(QStringLiteral("stockChip"));
        b->setProperty("chip", key);
        b->setCheckable(true);
        // Queued: a settings change may replace the chip while it is being clicked.
        connect(b, &QPushButton::clicked, this, [self, act = std::move(act)] {
            // The queued call holds its own copy of the action and is bound to the screen, not to
            // the chip. It therefore still runs when the chip has been replaced, and is dropped
            // when the screen is destroyed first.
            if (self) QMetaObject::invokeMethod(self.data(), act, Qt::QueuedConnection);
        });
        flow->addWidget(b);
        return b;
    };
    // The text is provisional: _refresh adds the count in brackets as soon as the list has been
    // computed.
    auto* crit = chip(zelvori::tr("stock.critical", "Kritisch"), QStringLiteral("critical"), [self] { if (self) self->toggleCritical(); });
    crit->setIcon(zelvIcon("warning", kStockLowAmber, 16));
    chip(zelvori::tr("eq.all", "Alle"), QStringLiteral("all"), [self] { if (self) self->chooseCategory(std::nullopt); });
    // The categories depend on the role, which is read when the chips are built, so a different
    // set appears only with the next rebuild.
    for (const auto& cat : equipment::stockRoleCategories(_repo.membership().role))
        chip(equipment::stockCatLabel(cat), qs(cat), [self, cat] { if (self) self->chooseCategory(cat); });
    return row;
}

// Builds a card from the article as it is now. Colours, role and supplier are read once and
// nothing in the card follows them later, so a change to any of them needs a new card. The card
// has no parent until the column takes it.
QWidget* StockScreen::_tile(const std::string& id, const Doc& item) {
    const ZelvColors& c = ZelvColors::of(this);
    const Role role = _repo.membership().role;
    const bool empty = equipment::stockEmpty(item);
    // Empty takes precedence over low, so a card has at most one of the two states, and with it
    // one outline and one marker text.
    const bool low = !empty && equipment::stockLow(item);
    const Doc unit = stockUnitOf(item);
    const std::string category = equipment::stockCategory(item);
    const equipment::StockSupplier supplier = equipment::stockSupplier(item, _repo.collection("contacts"));

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("stockCard"));
    card->setProperty("itemId", qs(id));
    card->setProperty("state", empty ? QStringLiteral("empty") : low ? QStringLiteral("low") : QString());
    const QString outline = empty ? QStringLiteral("2px solid %1").arg(kStockEmptyRed.name())
                            : low ? QStringLiteral("2px solid %1").arg(kStockLowAmber.name())
                                  : QStringLiteral("1px solid %1").arg(c.border.name());
    // The rule names the object because QLabel is a QFrame too; a plain QFrame rule would draw the
    // border around every label inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#stockCard { background: %1; border: %2; border-radius: 12px; }")
                            .arg(c.surface.name(), outline));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    outer->addLayout(row);
    // Links and actions take the card's width below the icon column, so two
    // long contact chips still fit a narrow window.
    auto* below = new QVBoxLayout;
    // 38 is the icon's width of 26 plus the row spacing of 12, so links and buttons line up with
    // the texts above. Changing one of these numbers means changing this one.
    below->setContentsMargins(38, 0, 0, 0);
    below->setSpacing(4);
    outer->addLayout(below);

    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("stockIcon"));
    icon->setProperty("icon", QString::fromLatin1(stockCategoryIcon(category)));
    icon->setPixmap(zelvIconPixmap(stockCategoryIcon(category), c.accent2, 24, devicePixelRatioF()));
    icon->setFixedWidth(26);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QString titleText = stockDocText(item, "name");
    // The size follows the name after a dot, as in "Booties · M"; without a size the name stands
    // alone.
    if (const QString size = stockDocText(item, "size"); !size.isEmpty()) titleText += QStringLiteral(" · ") + size;
    auto* title = new QLabel(titleText, card);
    title->setObjectName(QStringLiteral("stockTitle"));
    title->setWordWrap(true);
    QFont tf = title->font();
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    texts->addWidget(title);

    QStringList parts{equipment::stockCatLabel(category)};
    // Same rule as in the item dialog: a minimum that is missing, zero or negative is not
    // mentioned.
    if (const Doc* minQty = field(item, "minQty"); minQty && equipment::stockNum(*minQty) > 0)
        parts << zelvori::tr("eq.min_qty", "Mindestbestand") + QStringLiteral(": ") + equipment::stockWithUnit(*minQty, unit);
    if (const QString place = stockDocText(item, "location"); !place.isEmpty()) parts << place;
    auto* sub = new QLabel(parts.join(QStringLiteral(" · ")), card);
    sub->setObjectName(QStringLiteral("stockSub"));
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    texts->addWidget(sub);

    if (!supplier.name.empty()) {
        auto* sup = new QLabel(zelvori::tr("stock.supplier", "Lieferant") + QStringLiteral(": ") + qs(supplier.name), card);
        sup->setObjectName(QStringLiteral("stockSupplierLine"));
        sup->setWordWrap(true);
        sup->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        texts->addWidget(sup);
    }
    if (empty || low) {
        auto* marker = new QLabel(empty ? QStringLiteral("⛔ ") + zelvori::tr("stock.empty", "Leer")
                                        : QStringLiteral("⚠️ ") + zelvori::tr("eq.low_stock", "Bestand niedrig"),
                                  card);
        marker->setObjectName(QStringLiteral("stockMarker"));
        marker->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg((empty ? kStockEmptyRed : kStockLowAmber).name()));
        texts->addWidget(marker);
    }
    // One of the two is enough for the links row; without phone and email the row is left out and
    // takes no space.
    if (!supplier.phone.empty() || !supplier.email.empty()) {
        auto* links = new ContactLinks(qs(supplier.phone), qs(supplier.email), card);
        links->setObjectName(QStringLiteral("stockContactLinks"));
        below->addWidget(links);
    }

    auto* actions = new QWidget(card);
    actions->setObjectName(QStringLiteral("stockActions"));
    auto* flow = new FlowLayout(actions, 6);
    flow->setContentsMargins(0, 2, 0, 0);
    QPointer<StockScreen> self = this;
    // The handlers below hold copies of the id and the item, since a click can come long after the
    // repository has changed the document this card was built from.
    auto action = [&](const QString& text, const char* name, std::function<void()> act) {
        auto* b = styledButton(text, kOutlined, actions);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, std::move(act));
        flow->addWidget(b);
    };
    if (equipment::canMoveStock(role, item)) {
        action(zelvori::tr("stock.in", "Wareneingang"), "stockIn", [self, id, item] {
            if (self) [[maybe_unused]] auto t = self->_move(id, item, "in");
        });
        action(zelvori::tr("stock.out", "Entnahme"), "stockOut", [self, id, item] {
            if (self) [[maybe_unused]] auto t = self->_move(id, item, "out");
        });
    }
    // The history is offered to every role that can see the card, because it only shows lines and
    // writes nothing.
    action(zelvori::tr("stock.history", "Verlauf"), "stockHistory", [self, item] {
        if (self) [[maybe_unused]] auto t = self->_history(item);
    });
    if (equipment::canEditStockItem(role, item)) {
        action(zelvori::tr("btn.edit", "Bearbeiten"), "stockEdit", [self, id, item] {
            if (self) [[maybe_unused]] auto t = self->_edit(id, item);
        });
    }
    below->addWidget(actions);
    row->addLayout(texts, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    auto* qty = new QLabel(equipment::stockFmt(stockQtyOf(item)), card);
    qty->setObjectName(QStringLiteral("stockQty"));
    qty->setAlignment(Qt::AlignRight);
    QFont qf = qty->font();
    qf.setPointSizeF(qf.pointSizeF() * 1.6);
    qf.setWeight(QFont::Bold);
    qty->setFont(qf);
    if (empty) qty->setStyleSheet(QStringLiteral("color: %1;").arg(kStockEmptyRed.name()));
    right->addWidget(qty);
    // The unit label is given the quantity as well as the unit, so its text can depend on the
    // number it stands under.
    auto* unitLabel = new QLabel(equipment::stockUnitAfter(stockQtyOf(item), unit), card);
    unitLabel->setObjectName(QStringLiteral("stockUnitLabel"));
    unitLabel->setAlignment(Qt::AlignRight);
    unitLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    right->addWidget(unitLabel);
    right->addStretch(1);
    row->addLayout(right);
    return card;
}

// The arguments are taken by value, so they live in the coroutine's own frame while the dialog is
// open. Nothing after the co_await touches the screen, which may be gone by then.
QCoro::Task<> StockScreen::_edit(std::optional<std::string> id, Doc item) {
    const Role role = _repo.membership().role;
    // The role is checked here once more, because the button that was clicked may have been made
    // before the role changed. An article with an id needs the edit right, a new one the right to
    // create.
    if (id ? !equipment::canEditStockItem(role, item) : !equipment::canCreateStock(role)) co_return;
    // The active category filter is passed on as a hint for the category of a new article. The
    // dialog gets the screen as parent and deletes itself on close, so it needs no further
    // clean-up.
    auto* d = new StockItemDialog(_repo, std::move(id), item, _category, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

QCoro::Task<> StockScreen::_move(std::string id, Doc item, std::string kind) {
    // The item is the copy the button was made with; StockMoveDialog repeats this check against
    // the stored article before it books.
    if (!equipment::canMoveStock(_repo.membership().role, item)) co_return;
    auto* d = new StockMoveDialog(_repo, std::move(id), item, std::move(kind), this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

QCoro::Task<> StockScreen::_history(Doc item) {
    auto* d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("stockHistoryDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(QStringLiteral("🕘 ") + stockDocText(item, "name"));
    d->setScrollable(true);
    d->setMinimumWidth(420);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // The lines come from the card's copy of the article, so the dialog shows the history as of
    // the moment the card was built.
    const QStringList lines = equipment::stockHistoryLines(item);
    if (lines.isEmpty()) {
        auto* none = new QLabel(zelvori::tr("ui.noch_keine_ereignisse_57", "Noch keine Ereignisse."), box);
        none->setObjectName(QStringLiteral("stockHistoryNone"));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
        col->addWidget(none);
    }
    for (const QString& line : lines) {
        auto* l = new QLabel(line, box);
        l->setObjectName(QStringLiteral("stockHistoryLine"));
        l->setWordWrap(true);
        // Lets the member select and copy a line; a label does not allow that by default.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(l);
    }
    col->addStretch(1);
    d->setContent(box);
    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    close->setObjectName(QStringLiteral("stockHistoryClose"));
    connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(close);
    co_await ZelvDialog::openAndWait(d);
}

QString StockScreen::_kindLabel(std::string_view type) { return equipment::stockKindLabel(type); }

QCoro::Task<std::optional<StockContact>> StockScreen::_pickSupplier(DocMap contacts) {
    return pickStockSupplier(this, std::move(contacts));
}

// The add button belongs to no layout, so nothing moves it automatically; it is put back into its
// corner after each resize, show and rebuild.
void StockScreen::_placeAdd() {
    placeCornerButton(_add, this);
}

void StockScreen::resizeEvent(QResizeEvent* event) {
    // The base class goes first, and the button is then placed according to the new size of the
    // screen.
    QWidget::resizeEvent(event);
    _placeAdd();
}

void StockScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _placeAdd();
}

}  // namespace zelvori::screens
