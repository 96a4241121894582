/*
 * Shows the equipment register as a searchable, filterable column of cards and runs the actions on
 * them: edit, damage report, check, repair, log, QR code and links. Repository changes arrive in
 * _update(), which either builds the whole content anew with rebuild() or only works out the list
 * again with _refresh(). Actions write to the repository rather than to the widgets, and the cards
 * follow through the change signal. Dialogs run as coroutines, so code after a wait looks up the
 * screen, the repository, the role and the stored item again where it still needs them. Opened
 * with an item id, the screen shows that one item, which is how links are displayed.
 */
#include "screens/equipment/equipment_screen.h"

#include "core/doc_id.h"
#include "core/firebase_rest.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/pickers.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "equipment/eq_link.h"
#include "equipment/equipment_model.h"
#include "equipment/stock.h"
#include "screens/common/page_stack.h"
#include "screens/common/lazy_card_column.h"
#include "screens/equipment/stock_screen.h"
#include "training/tour_members.h"
#include "core/lang_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qrencode.h>

namespace zelvori::screens {

namespace {

// The colours of the dot on a card: red for level 2 and above, amber for 1, green for the rest.
const QColor kEqRed(0xE0, 0x71, 0x5A);
const QColor kEqAmber(0xE8, 0xA3, 0x3D);
const QColor kEqGreen(0x4C, 0xC3, 0x8A);

// This order is the order in the dialog's type box. The strings are the stored values; the labels
// come from eqTypeLabel().
const char* const kEqTypes[] = {"sled",  "cart",   "atv",        "harness", "gangline", "neckline", "helmet", "gps",
                                "lamp",  "radio",  "safety",     "spareparts", "trailer", "vehicle", "other"};
// Used twice, for the status box of the dialog and for the filter chips, so a new value appears in
// both.
const char* const kEqStatuses[] = {"ready", "in_use", "needs_repair", "out"};

// A missing field reads as empty text, so callers need no separate check for it.
QString eqText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? qs(asText(*v)) : QString();
}

Doc eqValue(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? *v : Doc();
}

QString eqIsoUtc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// An order needs a job text, and only a boolean true in "done" closes it. A missing "done", or one
// of another type, leaves it open.
bool eqOrderOpen(const Doc& item) {
    const Doc* done = field(item, "done");
    return !eqText(item, "job").isEmpty() && !(done && done->is_boolean() && done->get<bool>());
}

bool eqAssigned(const Doc& item, const std::string& uid) {
    const Doc* list = field(item, "assignedTo");
    // An empty uid matches nobody, even if the list held an empty string.
    if (!list || !list->is_array() || uid.empty()) return false;
    for (const auto& v : *list)
        if (v.is_string() && v.get<std::string>() == uid) return true;
    return false;
}

// Tasks point to their equipment through "eqId". As with orders, anything but a boolean true in
// "done" counts as open.
bool eqTaskOpen(const Doc& task, const std::string& eqId) {
    const Doc* done = field(task, "done");
    return str(task, "eqId") == eqId && !(done && done->is_boolean() && done->get<bool>());
}

// A whole number typed as such; none for "2,5", "abc" or blank.
std::optional<qlonglong> eqWhole(const QString& text) {
    // A number too large for the type also fails here and gives none. A leading minus sign is
    // accepted, so callers get negative numbers as typed.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}

QLabel* eqFieldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(ZelvColors::of(parent).muted.name()));
    return l;
}

QLabel* eqMuted(const QString& text, const char* name, QWidget* parent, int px = 0) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    QString css = QStringLiteral("color: %1;").arg(ZelvColors::of(parent).muted.name());
    // A px of 0 keeps the inherited font size. The colour is fixed when the label is made, so a
    // new theme shows once rebuild() has made the labels again.
    if (px > 0) css += QStringLiteral(" font-size: %1px;").arg(px);
    l->setStyleSheet(css);
    return l;
}

// A distance in the user's unit with at most two decimals ("500", "7,5").
QString eqUpToTwo(double km) {
    QString n = units::unitN("dist", Doc(km), 2);
    // Zeros are cut only behind a comma: "7,50" becomes "7,5" and "500,00" becomes "500", while a
    // plain "500" must not shrink to "5".
    if (n.contains(QLatin1Char(','))) {
        while (n.endsWith(QLatin1Char('0'))) n.chop(1);
        if (n.endsWith(QLatin1Char(','))) n.chop(1);
    }
    return n;
}

// The item as stored now, when it still is an equipment item.
const Doc* eqStored(const DogRepository& repo, const std::string& id) {
    // The result points into the repository's own map and is not a copy. Code that has waited in
    // between must ask again instead of keeping the pointer.
    const DocMap& items = repo.collection("equipment");
    auto it = items.find(id);
    return it != items.end() && !equipment::isStockItem(it->second) ? &it->second : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- members

bool eqEditorRole(Role role) { return role == Role::admin || role == Role::kennelmanager; }

// Three outcomes matter to the callers. A filled list offers the members for assignment; an empty
// one, also given without a connection, with an unusable kennel id or after a RestException, opens
// the dialogs without that choice; nullopt, after any other standard exception, makes them open
// nothing.
QCoro::Task<std::optional<std::vector<EqMember>>> eqActiveMembers(DogRepository& repo) {
    std::vector<EqMember> out;
    FirebaseRest* rest = repo.rest();
    if (!rest || !isValidDocId(kennelId())) co_return out;
    try {
        const std::vector<RemoteDoc> docs = co_await rest->listDocs("kennels/" + kennelId() + "/members");
        for (const auto& d : docs) {
            const Doc* active = field(d.fields, "active");
            // Only a boolean true counts as active; members without the field are left out.
            if (!active || !active->is_boolean() || !active->get<bool>()) continue;
            EqMember m;
            m.id = d.id;
            m.email = eqText(d.fields, "email");
            const QString name = eqText(d.fields, "name");
            // The label falls back from name to e-mail to id, so it is blank only if all three
            // are.
            m.label = !name.isEmpty() ? name : !m.email.isEmpty() ? m.email : qs(d.id);
            out.push_back(std::move(m));
        }
    } catch (const RestException&) {
        // Drops members collected before the failure, so that callers never see half a list.
        out.clear();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return out;
}

// ---------------------------------------------------------------- QR code

QImage eqQrImage(const QString& text, int size, int margin) {
    // The margin is the white border a scanner needs, added on both sides. With size 200, margin
    // 10 and a code 25 modules wide, the image measures 220 pixels, a module 8, and the module in
    // column 3 starts at 10 + 3 * 8 = 34.
    QImage img(size + 2 * margin, size + 2 * margin, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QByteArray data = text.toUtf8();
    // Version 0 lets the library take the smallest code that holds the text. It returns null if it
    // cannot encode the text, and the caller then gets the plain white image.
    QRcode* code = QRcode_encodeString8bit(data.constData(), 0, QR_ECLEVEL_L);
    if (!code) return img;
    const int n = code->width;
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const double cell = double(size) / n;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                p.drawRect(QRectF(margin + x * cell, margin + y * cell, cell, cell));
    // The painter has to let go of the image before it is returned.
    p.end();
    QRcode_free(code);
    return img;
}

// ---------------------------------------------------------------- item dialog

EqItemDialog::EqItemDialog(DogRepository& repo, std::optional<std::string> id, const Doc& item, std::vector<EqMember> members,
                           QWidget* parent)
    : ZelvDialog(parent), _repo(repo), _id(std::move(id)), _item(item) {
    setObjectName(QStringLiteral("eqItemDialog"));
    setTitle(_id ? zelvori::tr("eq.edit", "Equipment bearbeiten") : zelvori::tr("eq.new", "Neues Equipment"));
    setScrollable(true);
    // The dialog works with one assignee: the first entry is read here and save() writes a list of
    // at most one. The free function needs its namespace because the member field() hides it.
    if (const Doc* a = zelvori::field(item, "assignedTo"); a && a->is_array() && !a->empty()) _assignee = asText((*a)[0]);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // Adds a label and an input and records the input under its key in _fields, where field() and
    // thereby save() find it again. The object name is the same key behind "eq_".
    auto line = [&](const char* key, const QString& label, const QString& value, Qt::InputMethodHints hints = Qt::ImhNone) {
        col->addWidget(eqFieldLabel(label, content));
        auto* e = new QLineEdit(value, content);
        e->setObjectName(QStringLiteral("eq_") + QString::fromLatin1(key));
        e->setInputMethodHints(hints);
        col->addWidget(e);
        _fields.emplace_back(key, e);
        return e;
    };
    line("name", zelvori::tr("field.name", "Name"), eqText(item, "name"));

    col->addWidget(eqFieldLabel(zelvori::tr("av.type", "Art"), content));
    _type = new QComboBox(content);
    _type->setObjectName(QStringLiteral("eqType"));
    for (const char* t : kEqTypes) {
        const Doc type = t;
        const QString icon = equipment::eqEmoji(type);
        // Icon-font glyphs do not show in a plain combo box; those entries go by their label.
        const bool glyph = !icon.isEmpty() && icon.at(0).unicode() >= 0xE000 && icon.at(0).unicode() <= 0xF8FF;
        _type->addItem(glyph ? equipment::eqTypeLabel(type) : icon + QLatin1Char(' ') + equipment::eqTypeLabel(type), QString::fromLatin1(t));
    }
    const QString storedType = eqText(item, "type");
    int ti = _type->findData(storedType.isEmpty() ? QStringLiteral("sled") : storedType);
    // A stored type outside the list gets an entry of its own, so that saving the item for another
    // reason keeps it. The fifteen known types take indexes 0 to 14, the extra one 15.
    if (ti < 0) {
        _type->addItem(equipment::eqTypeLabel(eqValue(item, "type")), storedType);
        ti = _type->count() - 1;
    }
    _type->setCurrentIndex(ti);
    col->addWidget(_type);

    col->addWidget(eqFieldLabel(zelvori::tr("repx.st", "Status"), content));
    _status = new QComboBox(content);
    _status->setObjectName(QStringLiteral("eqStatus"));
    for (const char* s : kEqStatuses) _status->addItem(equipment::eqStatusLabel(Doc(s)), QString::fromLatin1(s));
    const QString storedStatus = eqText(item, "status");
    int si = _status->findData(storedStatus.isEmpty() ? QStringLiteral("ready") : storedStatus);
    // The same for an unknown status: the four known ones take indexes 0 to 3, the extra one 4. A
    // blank status was turned into "ready" above and does not get here.
    if (si < 0) {
        _status->addItem(equipment::eqStatusLabel(eqValue(item, "status")), storedStatus);
        si = _status->count() - 1;
    }
    _status->setCurrentIndex(si);
    col->addWidget(_status);

    const Doc* qty = zelvori::field(item, "qty");
    line("qty", zelvori::tr("eq.qty", "Anzahl"), qty ? qs(asText(*qty)) : QStringLiteral("1"), Qt::ImhDigitsOnly);
    line("size", zelvori::tr("eq.size", "Größe"), eqText(item, "size"));
    line("manufacturer", zelvori::tr("eq.manufacturer", "Hersteller"), eqText(item, "manufacturer"));
    line("purchaseDate", zelvori::tr("eq.purchase_date", "Kaufdatum") + QStringLiteral(" (JJJJ-MM-TT)"), eqText(item, "purchaseDate"),
         Qt::ImhDate);
    line("location", zelvori::tr("ui.lagerort_31", "Lagerort"), eqText(item, "location"));
    line("serial", zelvori::tr("ui.seriennummer_optional_32", "Seriennummer (optional)"), eqText(item, "serial"));
    line("checkEvery", zelvori::tr("ui.prufung_alle_tage_opti_33", "Prüfung alle … Tage (optional)"), eqText(item, "checkEvery"),
         Qt::ImhDigitsOnly);
    const double km = equipment::eqServiceKm(item);
    // Shown in the user's unit and parsed from it again in save(). An interval of 0 leaves the
    // field blank, so that the placeholder shows.
    auto* service = line("serviceKm", zelvori::tr("eq.service_km", "Wartung alle (km)") , km > 0 ? eqUpToTwo(km) : QString(),
                         Qt::ImhFormattedNumbersOnly);
    service->setPlaceholderText(zelvori::tr("ph.eq_servicekm", "z. B. 500"));
    // A new item has no such box and _checked stays null, which save() has to allow for.
    if (_id) {
        _checked = new QCheckBox(zelvori::tr("ui.prufung_heute_durchgef_34", "Prüfung heute durchgeführt"), content);
        _checked->setObjectName(QStringLiteral("eqCheckedToday"));
        col->addWidget(_checked);
    }
    line("issue", zelvori::tr("ui.problem_mangel_optiona_35", "Problem / Mangel (optional)"),
         qs(equipment::eqIssueText(item).value_or(std::string())));
    line("job", zelvori::tr("ui.auftrag_z_b_bremse_pru_36", "Auftrag, z. B. „Bremse prüfen“ (optional)"), eqText(item, "job"));
    // Without members there is no picker, and _assignee keeps the value read from the item. Saving
    // while the member list is unavailable therefore does not clear the assignment.
    if (!members.empty()) {
        std::vector<PickItem> items;
        for (const auto& m : members) items.push_back(PickItem{m.id, m.label, m.email});
        _picker = new SearchPickerField(zelvori::tr("ui.auftrag_zugewiesen_an_37", "Auftrag zugewiesen an (optional)"), std::move(items),
                                        _assignee, [this](std::optional<std::string> v) { _assignee = std::move(v); }, true, content);
        _picker->setObjectName(QStringLiteral("eqAssignee"));
        col->addWidget(_picker);
    }
    col->addWidget(eqFieldLabel(zelvori::tr("ui.notizen_optional_38", "Notizen (optional)"), content));
    _notes = new QPlainTextEdit(eqText(item, "notes"), content);
    _notes->setObjectName(QStringLiteral("eq_notes"));
    fitTextLines(_notes, 2);
    col->addWidget(_notes);
    setContent(content);

    if (_id) {
        _delete = styledButton(zelvori::tr("btn.delete", "Löschen"), kTextButton);
        _delete->setObjectName(QStringLiteral("eqDelete"));
        // The task object is dropped on purpose: a QCoro task starts at once and runs on without
        // it. The other handlers that ignore their task rely on the same.
        connect(_delete, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = askDelete(); });
        addAction(_delete);
    }
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("eqCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("eqSave"));
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    addAction(_save);
    resize(440, content->sizeHint().height() + 180);
}

// Gives null for a key that the constructor did not add. save() uses the result without a check,
// so a key asked for there must have its line in the constructor.
QLineEdit* EqItemDialog::field(const char* name) const {
    for (const auto& [key, e] : _fields)
        if (key == name) return e;
    return nullptr;
}

void EqItemDialog::save() {
    const auto text = [this](const char* key) { return field(key)->text().trimmed(); };
    if (text("name").isEmpty()) {
        showToast(this, zelvori::tr("eq.name_required", "Bitte einen Namen eintragen."));
        return;
    }
    // Asked again at saving time, since the membership may have changed while the dialog was open.
    if (!eqEditorRole(_repo.membership().role)) return;
    const Doc* stored = _id ? eqStored(_repo, *_id) : nullptr;
    if (_id && !stored) {
        // Deleted meanwhile: a patch would bring back a stub of it.
        reject();
        return;
    }
    // Values carried over come from the item as stored now, not from the copy the dialog was
    // opened with, so a check booked by someone else in the meantime is not set back. For a new
    // item the passed document stands in.
    const Doc& before = stored ? *stored : _item;
    Doc d = Doc::object();
    d["name"] = text("name").toStdString();
    d["type"] = _type->currentData().toString().toStdString();
    d["status"] = _status->currentData().toString().toStdString();
    // Blank or unreadable input counts as one piece; a typed 0 is kept as 0.
    d["qty"] = eqWhole(text("qty")).value_or(1);
    // There are no inputs for these two; each save writes the same fixed values.
    d["consumable"] = false;
    d["minQty"] = 0;
    d["size"] = text("size").toStdString();
    d["manufacturer"] = text("manufacturer").toStdString();
    d["purchaseDate"] = text("purchaseDate").toStdString();
    const double km = units::unitParse("dist", text("serviceKm")).value_or(0.0);
    // Rounded to two decimals, the precision the field shows: 12.3456 becomes 1234.56, then 1235,
    // then 12.35. Input that gives no number was turned into 0, which shows as a blank field next
    // time.
    d["serviceKm"] = std::round(km * 100.0) / 100.0;
    d["location"] = text("location").toStdString();
    d["serial"] = text("serial").toStdString();
    d["checkEvery"] = eqWhole(text("checkEvery")).value_or(0);
    // The date moves to today only when the box is ticked; otherwise the stored date is written
    // back unchanged.
    d["lastCheck"] = _checked && _checked->isChecked() ? equipment::_day(now()) : eqText(before, "lastCheck").toStdString();
    d["issue"] = text("issue").toStdString();
    const QString job = text("job");
    d["job"] = job.toStdString();
    d["assignedTo"] = _assignee && !_assignee->empty() ? Doc::array({*_assignee}) : Doc::array();
    const Doc* done = zelvori::field(before, "done");
    // A job keeps its done mark only while its text stays the same. If "Bremse prüfen" is done and
    // only the location is edited, it stays done; if the text becomes "Kufe wachsen", that is a
    // new order and starts open.
    d["done"] = job == eqText(before, "job") ? (done && done->is_boolean() && done->get<bool>()) : false;
    d["notes"] = _notes->toPlainText().trimmed().toStdString();
    if (_id) {
        _repo.patch("equipment", *_id, d);
        // Set before accept(), because newEquipmentOver() reads the id in its handler for the
        // accepted signal.
        _savedId = *_id;
    } else {
        _savedId = _repo.add("equipment", d);
    }
    accept();
}

QCoro::Task<> EqItemDialog::askDelete() {
    if (!_id || !eqEditorRole(_repo.membership().role)) co_return;
    QPointer<EqItemDialog> self = this;
    QPointer<DogRepository> repo = &_repo;
    // Copied out, since the dialog and its _id may be gone when the question is answered. The
    // deletion goes ahead even then; only the repository and the editor role must still be there.
    const std::string id = *_id;
    const bool yes = co_await confirmDelete(this);
    if (!yes || !repo || !eqEditorRole(repo->membership().role)) co_return;
    // Does nothing if the item has gone meanwhile or is no longer an equipment item.
    if (eqStored(*repo, id)) repo->removeDoc("equipment", id);
    // Closes the dialog only if it is still open, as the user may have dismissed it during the
    // question.
    if (self && self->isVisible()) self->accept();
}

// ---------------------------------------------------------------- damage report

EqReportDialog::EqReportDialog(const Doc& item, std::vector<EqMember> members, QWidget* parent)
    : ZelvDialog(parent), _members(std::move(members)) {
    setObjectName(QStringLiteral("eqReportDialog"));
    setTitle(QStringLiteral("⚠️ ") + zelvori::tr("eq.report", "Schaden melden") + QStringLiteral(": ") + eqText(item, "name"));
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(eqFieldLabel(zelvori::tr("eq.what", "Was ist kaputt?"), content));
    _text = new QPlainTextEdit(content);
    _text->setObjectName(QStringLiteral("eqReportText"));
    fitTextLines(_text, 2);
    col->addWidget(_text);
    col->addWidget(eqFieldLabel(zelvori::tr("eq.sev", "Schweregrad"), content));
    _sev = new QComboBox(content);
    _sev->setObjectName(QStringLiteral("eqReportSeverity"));
    _sev->addItem(zelvori::tr("eq.sev_repair", "Reparatur nötig (weiter nutzbar)"), QStringLiteral("repair"));
    _sev->addItem(zelvori::tr("eq.sev_out", "Außer Betrieb (nicht nutzen)"), QStringLiteral("out"));
    col->addWidget(_sev);
    // With nobody to choose from, the box is left out and member() answers none.
    if (!_members.empty()) {
        col->addWidget(eqFieldLabel(zelvori::tr("eq.assign", "Aufgabe zuweisen an"), content));
        _member = new QComboBox(content);
        _member->setObjectName(QStringLiteral("eqReportMember"));
        // The dash stands for "nobody" and takes index 0, which moves the members up by one;
        // member() subtracts it again.
        _member->addItem(QStringLiteral("–"));
        for (const auto& m : _members) _member->addItem(m.label, qs(m.id));
        col->addWidget(_member);
    }
    setContent(content);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("eqReportCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    _send = styledButton(zelvori::tr("eq.send", "Melden"), kFilled);
    _send->setObjectName(QStringLiteral("eqReportSend"));
    // Send accepts an empty text as well. The dialog writes nothing itself; _report() reads its
    // fields and drops a report without text.
    connect(_send, &QPushButton::clicked, this, &QDialog::accept);
    addAction(_send);
    setMinimumWidth(420);
}

// Returns the data behind the entry, "repair" or "out", so the result does not depend on the
// language.
std::string EqReportDialog::severity() const { return _sev->currentData().toString().toStdString(); }

std::optional<EqMember> EqReportDialog::member() const {
    if (!_member || _member->currentIndex() <= 0) return std::nullopt;
    // Box index 2 means _members[1], because of the dash in front.
    const std::size_t i = std::size_t(_member->currentIndex() - 1);
    return i < _members.size() ? std::optional<EqMember>(_members[i]) : std::nullopt;
}

// ---------------------------------------------------------------- screen

EquipmentScreen::EquipmentScreen(DogRepository& repo, const QString& search, std::optional<std::string> itemId, QWidget* parent)
    : QWidget(parent), _repo(repo), _q(search), _itemId(std::move(itemId)) {
    setObjectName(QStringLiteral("equipmentScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("eqScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);

    // The search field lives outside the rebuilt content so typing keeps its focus.
    _search = new QLineEdit(_q, this);
    _search->setObjectName(QStringLiteral("eqSearch"));
    _search->setClearButtonEnabled(true);
    QAction* lens = _search->addAction(QIcon(), QLineEdit::LeadingPosition);
    followSettings(_search, [this, lens] {
        _search->setPlaceholderText(zelvori::tr("ui.name_art_seriennummer_29", "Name, Art, Seriennummer oder Ort suchen"));
        lens->setIcon(zelvIcon("search", ZelvColors::of().muted, 16));
    });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });

    // The role is read once for this button, while the actions behind it check the role anew each
    // time.
    if (_editor()) {
        _add = styledButton(QString(), kFilled, this);
        followSettings(_add, [this] {
            _add->setText(zelvori::tr("ui.equipment_28", "Equipment"));
            _add->setIcon(zelvIcon("add", ZelvColors::of().onAccent(), 18));
            placeCornerButton(_add, this);
        });
        _add->setObjectName(QStringLiteral("eqAdd"));
        _add->setMinimumHeight(44);
        connect(_add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _edit(std::nullopt, Doc::object()); });
    }
    connect(&_repo, &DogRepository::changes, this, &EquipmentScreen::_update);
    // The user's own name is known without asking the directory, so their own reports can show it
    // from the first build on.
    if (!_repo.membership().name.empty()) _names[_repo.uid()] = _repo.membership().name;
    rebuild();
    // Comes after rebuild(), so the column exists by the time names arrive and _loadNames() wants
    // cards made again.
    [[maybe_unused]] auto names = _loadNames();
}

QCoro::Task<> EquipmentScreen::_loadNames() {
    QPointer<EquipmentScreen> self = this;
    const DirectoryNames directory = co_await memberDirectory(_repo.rest(), kennelId());
    // The screen may have been closed during the request, so everything below goes through self.
    if (!self || directory.empty()) co_return;
    // Only the made cards whose reporter just got a name are made again.
    std::set<std::string> remake;
    for (const auto& [uid, name] : directory) {
        // A name already known, such as the user's own, changes no card.
        if (name.empty() || self->_names[uid] == name) continue;
        self->_names[uid] = name;
        // Collects the items this person reported; their cards were made without the name or with
        // an old one.
        for (const auto& [id, item] : self->_repo.collection("equipment"))
            if (textOf(item, "issueBy") == uid) remake.insert(id);
    }
    // The order stays as it is; the second argument names the cards to make again.
    if (!remake.empty() && self->_column) self->_column->setOrder(self->_column->ids(), remake);
}

bool EquipmentScreen::_editor() const { return eqEditorRole(_repo.membership().role); }

void EquipmentScreen::_update(const Changes& what) {
    // Settings too: units and language; and checks fall due and ages grow at midnight, when no document changes.
    if (what.all || what.newDay) {
        rebuild();
        return;
    }
    // A change to items keeps the page and updates the list in place. Changes to other collections
    // alone, such as the tasks written by _report(), need no update here.
    if (what.touches("equipment")) _refresh(false);
}

void EquipmentScreen::setSearch(const QString& text) {
    // setText() fires textChanged, which calls this method again with the same text. That inner
    // call stores the text and refreshes, and the outer one then stops at the comparison below, so
    // the list is worked out once.
    if (_search->text() != text) _search->setText(text);
    if (_q == text) return;
    _q = text;
    _refresh(true);
}

void EquipmentScreen::chooseStatus(const std::optional<std::string>& status) {
    // Choosing the active status again clears the filter, as does passing none: "out" shows the
    // items out of service, "out" once more shows them all.
    _status = status && _status != status ? status : std::nullopt;
    _refresh(true);
}

// Null also for an item that is in the list but whose card has not been made yet.
QWidget* EquipmentScreen::card(const std::string& id) const { return _column ? _column->card(id) : nullptr; }

const std::vector<std::string>& EquipmentScreen::shownIds() const {
    // The method returns a reference, so the empty case needs a list that outlives the call.
    static const std::vector<std::string> none;
    return _column ? _column->ids() : none;
}

int EquipmentScreen::cardsMade() const { return _column ? _column->cardsMade() : 0; }

std::size_t EquipmentScreen::cardsLaid() const { return _column ? _column->madeCount() : 0; }

bool EquipmentScreen::showMore() { return _column && _column->more(); }

// isHidden() asks for the label's own flag, which _refresh() sets, so the answer holds even while
// the screen itself is not on show.
QLabel* EquipmentScreen::emptyLabel() const { return _empty && !_empty->isHidden() ? _empty : nullptr; }

QLabel* EquipmentScreen::unknownLabel() const { return _unknown && !_unknown->isHidden() ? _unknown : nullptr; }

QPushButton* EquipmentScreen::chip(const QString& key) const {
    // The chips are told apart by their "chip" property, since they share one object name.
    if (!_chipRow) return nullptr;
    for (auto* b : _chipRow->findChildren<QPushButton*>())
        if (b->property("chip").toString() == key) return b;
    return nullptr;
}

void EquipmentScreen::rebuild() {
    ++_builds;
    // These pointers lead into the old content, which is about to go. They are cleared first
    // because not every one is set again: a single item has no link button, the full list no
    // "unknown" label.
    _empty = nullptr;
    _unknown = nullptr;
    _openLinkBtn = nullptr;
    _stock = nullptr;
    // Real counts are never negative, so this makes the next _stockEntry() call build its button
    // in the new content instead of taking the old one as still right.
    _stockShown = {-1, -1};
    const ZelvColors& c = ZelvColors::of(this);
    // A new content widget: the old one goes later, with every card it holds.
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("eqContent"));
    _col = new QVBoxLayout(_content);
    _col->setContentsMargins(12, 12, 12, 76);
    _col->setSpacing(8);
    QPointer<EquipmentScreen> self = this;

    // With an item id, the label for a missing item takes the place of the link button; _refresh()
    // decides whether it shows.
    if (_itemId) {
        _unknown = eqMuted(zelvori::tr("eq.link_unknown", "Dieses Equipment ist auf diesem Gerät nicht verfügbar (gelöscht, anderer Kennel "
                                                          "oder keine Berechtigung)."),
                           "eqLinkUnknown", _content);
        _col->addWidget(_unknown);
    } else {
        _openLinkBtn = styledButton(zelvori::tr("eq.open_link", "Equipment-Link öffnen"), kTextButton, _content);
        _openLinkBtn->setObjectName(QStringLiteral("eqOpenLink"));
        _openLinkBtn->setIcon(zelvIcon("qr_code_scanner", c.accent, 18));
        connect(_openLinkBtn, &QPushButton::clicked, this, [self] {
            if (self) [[maybe_unused]] auto t = self->_openLink();
        });
        _col->addWidget(_openLinkBtn, 0, Qt::AlignRight);
    }
    // Moved into the new content before the old one is deleted; left there, the field would go
    // with it.
    _search->setParent(_content);
    _col->addWidget(_search);

    _chipRow = new QWidget(_content);
    _chipRow->setObjectName(QStringLiteral("eqChips"));
    auto* flow = new FlowLayout(_chipRow, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    auto chipButton = [&](const QString& text, const QString& key, std::function<void()> act) {
        auto* b = styledButton(text, kChip, _chipRow);
        b->setObjectName(QStringLiteral("eqChip"));
        b->setProperty("chip", key);
        b->setCheckable(true);
        // Queued: a settings change may replace the chip while it is being clicked.
        connect(b, &QPushButton::clicked, this, [self, act = std::move(act)] {
            if (self) QMetaObject::invokeMethod(self.data(), act, Qt::QueuedConnection);
        });
        flow->addWidget(b);
    };
    // Carries a key of its own, "all", which _refresh() matches against an unset filter.
    chipButton(zelvori::tr("eq.all", "Alle"), QStringLiteral("all"), [self] { if (self) self->chooseStatus(std::nullopt); });
    for (const char* s : kEqStatuses) {
        const std::string status = s;
        chipButton(equipment::eqStatusLabel(Doc(s)), QString::fromLatin1(s), [self, status] {
            if (self) self->chooseStatus(status);
        });
    }
    _col->addWidget(_chipRow);

    _count = eqMuted(QString(), "eqCount", _content);
    _col->addWidget(_count);
    _empty = eqMuted(zelvori::tr("ui.kein_equipment_30", "Kein Equipment."), "eqEmpty", _content);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setContentsMargins(0, 32, 0, 32);
    _col->addWidget(_empty);

    // About a screen of cards is made at first, the rest as the view nears them.
    _column = new LazyCardColumn(
        _scroll, 8, 8,
        [this](const std::string& id) -> const Doc* {
            // Looks the item up at the moment a card is made, so a card made late while scrolling
            // shows the item as it is then. Null tells the column that the item is gone.
            const DocMap& all = _repo.collection("equipment");
            auto it = all.find(id);
            return it != all.end() ? &it->second : nullptr;
        },
        [this](const std::string& id, const Doc& item) { return _card(id, item, now()); }, _content);
    _column->setObjectName(QStringLiteral("eqCards"));
    _col->addWidget(_column);
    _col->addStretch(1);

    // Fills the new content before it replaces the old one below.
    _refresh(false);
    // setWidget() would delete the previous content on the spot. Taking it out first and deleting
    // it later matters when the rebuild was set off by a widget inside it.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(_content);
    _placeAdd();
}

void EquipmentScreen::_refresh(bool fromTop) {
    if (!_column) return;
    ++_updates;
    const QDateTime at = now();
    const DocMap& all = _repo.collection("equipment");
    std::vector<std::pair<std::string, const Doc*>> entries;
    // For a single item, the entries are that item or nothing, and an empty result brings up the
    // "unknown" label.
    if (_itemId) {
        if (auto it = all.find(*_itemId); it != all.end()) entries.emplace_back(it->first, &it->second);
    } else {
        for (const auto& [id, doc] : all) entries.emplace_back(id, &doc);
    }
    const QString term = _q.trimmed().toLower();
    const auto has = [&term](const QString& s) { return s.toLower().contains(term); };
    std::vector<std::pair<std::string, const Doc*>> shown;
    int stockMatches = 0, stockCritical = 0;
    int equipmentCount = 0;
    for (const auto& [id, doc] : entries) {
        // Stock articles get no card here; they only count towards the button that opens the stock
        // list. They follow the search by name and type, but the status filter does not touch
        // them.
        if (equipment::isStockItem(*doc)) {
            if (term.isEmpty() || has(eqText(*doc, "name")) || has(equipment::eqTypeLabel(eqValue(*doc, "type")))) {
                ++stockMatches;
                if (equipment::stockCritical(*doc)) ++stockCritical;
            }
            continue;
        }
        // Counted before the filters, so the line above the cards can say how many of all
        // equipment items are shown: with twelve items and three hits, 3 and 12.
        ++equipmentCount;
        if (_status) {
            const Doc* s = field(*doc, "status");
            // An item without a status text matches no status chip and appears only while no
            // status is chosen.
            if (!s || !s->is_string() || s->get<std::string>() != *_status) continue;
        }
        const bool match = term.isEmpty() || has(eqText(*doc, "name")) || has(equipment::eqTypeLabel(eqValue(*doc, "type"))) ||
                           has(eqText(*doc, "serial")) || has(eqText(*doc, "location"));
        if (match) shown.emplace_back(id, doc);
    }
    std::vector<std::tuple<int, QString, std::string>> ordered;
    ordered.reserve(shown.size());
    // Priority and lower-case name are worked out once per item rather than in each comparison.
    for (const auto& [id, doc] : shown) ordered.emplace_back(equipment::eqPriority(*doc, at), eqText(*doc, "name").toLower(), id);
    // The lowest priority number comes first, then the name. (1, "wagen"), (0, "zelt"), (0, "atv")
    // end up as atv, zelt, wagen. Full ties keep the order of the collection, so equal items do
    // not swap places between updates.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    std::vector<std::string> ids;
    ids.reserve(ordered.size());
    for (auto& o : ordered) ids.push_back(std::move(std::get<2>(o)));

    if (_unknown) _unknown->setVisible(entries.empty());
    for (auto* b : _chipRow->findChildren<QPushButton*>()) {
        const QString key = b->property("chip").toString();
        // A click toggles a checkable button by itself, so clicking the active "all" chip would
        // leave it unchecked. Setting each chip from _status puts that right.
        b->setChecked(key == QLatin1String("all") ? !_status : _status && key == qs(*_status));
    }
    _count->setText(zelvori::trCount("ux.von_eintraegen_32", static_cast<long long>(equipmentCount), "{p1} von {p2} Einträgen",
                                      Doc{{"p1", shown.size()}, {"p2", equipmentCount}}));
    _empty->setVisible(shown.empty());
    // No card is forced to be made again here. fromTop is true after a new search or filter and
    // false after a change in the data.
    _column->setOrder(std::move(ids), {}, fromTop);
    // A page for a single item passes 0 matches and so gets no way into the stock list.
    _stockEntry(_itemId ? 0 : stockMatches, stockCritical);
}

void EquipmentScreen::_stockEntry(int matches, int critical) {
    // Called on every refresh, so the button is left alone while its two numbers stay the same.
    if (_stockShown == std::pair{matches, critical}) return;
    _stockShown = {matches, critical};
    if (_stock) {
        _col->removeWidget(_stock);
        _stock->hide();
        _stock->deleteLater();
        _stock = nullptr;
    }
    // Checked after the old button was removed, so a search without stock matches makes it
    // disappear.
    if (matches <= 0) return;
    const ZelvColors& c = ZelvColors::of(this);
    QPointer<EquipmentScreen> self = this;
    auto* entry = new QPushButton(_content);
    entry->setObjectName(QStringLiteral("eqStockEntry"));
    entry->setCursor(Qt::PointingHandCursor);
    entry->setStyleSheet(QStringLiteral("QPushButton#eqStockEntry { background: %1; border: 1px solid %2; border-radius: 12px; text-align: left; }")
                             .arg(c.surface.name(), c.border.name()));
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(12, 10, 12, 10);
    auto* icon = new QLabel(entry);
    icon->setPixmap(zelvIconPixmap("warehouse", c.accent2, 24, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(zelvori::tr("stock.open", "Lager öffnen") + QStringLiteral(" (") + QString::number(matches) + QLatin1Char(')'), entry);
    title->setObjectName(QStringLiteral("eqStockTitle"));
    texts->addWidget(title);
    if (critical > 0) {
        texts->addWidget(eqMuted(QStringLiteral("⚠️ ") + QString::number(critical) + QLatin1Char(' ') +
                                     zelvori::tr("stock.critical", "Kritisch").toLower(),
                                 "eqStockCritical", entry));
    }
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(entry);
    chevron->setPixmap(zelvIconPixmap("chevron", c.muted, 20, devicePixelRatioF()));
    row->addWidget(chevron);
    // A push button works out its size from its own text and icon and ignores a layout inside it,
    // so the height has to come from the row.
    entry->setMinimumHeight(row->sizeHint().height());
    connect(entry, &QPushButton::clicked, this, [self] {
        if (!self) return;
        pushTitledPage(self, zelvori::tr("nav.stock", "Lager"), new StockScreen(self->_repo));
    });
    _stock = entry;
    // After the cards, before the closing stretch.
    _col->insertWidget(_col->indexOf(_column) + 1, entry);
    entry->show();
}

// Joins the parts that have something to say. The line is never blank, because the last check is
// always named, if only as "never".
QString EquipmentScreen::_detail(const Doc& item, const QDateTime& at) const {
    QStringList parts;
    if (const QString s = eqText(item, "manufacturer"); !s.isEmpty()) parts << s;
    if (const QString s = eqText(item, "size"); !s.isEmpty()) parts << s;
    if (const QString s = eqText(item, "purchaseDate"); !s.isEmpty()) parts << zelvori::tr("eq.purchase_date", "Kaufdatum") + QLatin1Char(' ') + s;
    const std::optional<int> days = equipment::daysSinceCheck(item, at);
    const QString age = !days ? zelvori::tr("eq.never", "noch nie")
                        : daysAgoText(*days);
    parts << zelvori::tr("eq.last_check", "Zuletzt geprüft") + QStringLiteral(": ") + age;
    // Only items with a service interval get this part: the distance since the last service, a
    // slash, then the interval.
    if (const double km = equipment::eqServiceKm(item); km > 0) {
        const double since = equipment::eqKm(eqValue(item, "kmSinceService"));
        parts << units::unitN("dist", Doc(since), 0) + QLatin1Char('/') + units::unitF("dist", Doc(km), 0);
    }
    if (const Doc* inUse = field(item, "inUse"); inUse && inUse->is_object())
        parts << QStringLiteral("▶️ ") + zelvori::tr("eq.in_use", "Im Einsatz") + QStringLiteral(" · ") + eqText(*inUse, "by");
    // Left out while no name is found for the reporter. That is why _loadNames() has these cards
    // made again once names arrive.
    if (const QString by = equipment::eqReporterName(item, _names); !by.isEmpty())
        parts << zelvori::tr("eq.reported_by", "gemeldet von") + QLatin1Char(' ') + by;
    return parts.join(QStringLiteral(" · "));
}

// Makes one card for the item as it is now; a change leads to a new card, not to an edit of this
// one. The handlers for edit, report, log and QR code carry a copy of the item, while those that
// write at once take only the id and read the stored item when clicked.
QWidget* EquipmentScreen::_card(const std::string& id, const Doc& item, const QDateTime& at) {
    const ZelvColors& c = ZelvColors::of(this);
    const bool editor = _editor();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("eqCard"));
    card->setProperty("itemId", qs(id));
    card->setStyleSheet(QStringLiteral("QFrame#eqCard { background: %1; border: 1px solid %2; border-radius: 12px; }").arg(c.surface.name(), c.border.name()));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    outer->addLayout(row);

    auto* icon = new GlyphText(equipment::eqEmoji(eqValue(item, "type")), card);
    icon->setObjectName(QStringLiteral("eqIcon"));
    QFont f = icon->font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    icon->setFont(f);
    icon->setFixedWidth(40);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    const int level = equipment::eqAmpel(item, at);
    const QColor dot = level >= 2 ? kEqRed : level == 1 ? kEqAmber : kEqGreen;
    // The title is rich text because of the coloured dot, so the name must be escaped or a "<" in
    // it would be read as markup. Filling both markers in one arg() call also keeps a "%1" inside
    // a name as it is.
    auto* title = new QLabel(QStringLiteral("<span style=\"color:%1\">●</span> %2").arg(dot.name(), eqText(item, "name").toHtmlEscaped()), card);
    title->setObjectName(QStringLiteral("eqTitle"));
    title->setProperty("ampel", level);
    title->setTextFormat(Qt::RichText);
    title->setWordWrap(true);
    QFont tf = title->font();
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    texts->addWidget(title);

    QStringList parts{equipment::eqTypeLabel(eqValue(item, "type"))};
    // A single piece is not worth a word, so the quantity shows only from other values on. Text
    // that is not empty proves that the field exists, which allows reading it directly in the next
    // line.
    if (const QString q = eqText(item, "qty"); !q.isEmpty() && q != QLatin1String("1"))
        parts << q + QLatin1Char(' ') + equipment::stockUnitAfter(*field(item, "qty"), Doc("pcs"));
    if (const QString s = eqText(item, "location"); !s.isEmpty()) parts << s;
    if (equipment::checkDue(item, at)) parts << zelvori::tr("eq.due", "Prüfung fällig");
    if (const auto issue = equipment::eqIssueText(item)) parts << qs(*issue);
    const bool open = eqOrderOpen(item);
    if (open) parts << zelvori::tr("eq.order_line", "Auftrag: {job}", Doc{{"job", eqText(item, "job").toStdString()}});
    auto* sub = new QLabel(equipment::eqStatusLabel(eqValue(item, "status")) + QLatin1Char('\n') + parts.join(QStringLiteral(" · ")), card);
    sub->setObjectName(QStringLiteral("eqSub"));
    sub->setWordWrap(true);
    texts->addWidget(sub);
    texts->addWidget(eqMuted(_detail(item, at), "eqDetail", card, 12));
    row->addLayout(texts, 1);

    QPointer<EquipmentScreen> self = this;
    if (editor) {
        auto* edit = styledButton(QString(), kTextButton, card);
        edit->setObjectName(QStringLiteral("eqEdit"));
        edit->setIcon(zelvIcon("edit", c.muted, 20));
        edit->setToolTip(zelvori::tr("btn.edit", "Bearbeiten"));
        connect(edit, &QPushButton::clicked, this, [self, id, item] {
            if (self) [[maybe_unused]] auto t = self->_edit(id, item);
        });
        row->addWidget(edit, 0, Qt::AlignTop);

        auto* actions = new QWidget(card);
        actions->setObjectName(QStringLiteral("eqActions"));
        auto* flowRow = new FlowLayout(actions, 4);
        // 52 is the icon's width of 40 plus the row's spacing of 12, so the buttons start below
        // the text.
        flowRow->setContentsMargins(52, 2, 0, 0);
        // Adds one button to the row; the buttons appear in the order of the calls below.
        auto action = [&](const QString& text, const char* name, std::function<void()> act) {
            auto* b = styledButton(text, kTextButton, actions);
            b->setObjectName(QString::fromLatin1(name));
            connect(b, &QPushButton::clicked, this, std::move(act));
            flowRow->addWidget(b);
        };
        action(QStringLiteral("⚠️ ") + zelvori::tr("eq.report", "Schaden melden"), "eqReport", [self, id, item] {
            if (self) [[maybe_unused]] auto t = self->_report(id, item);
        });
        action(QStringLiteral("✓ ") + zelvori::tr("eq.checked", "Geprüft"), "eqChecked", [self, id] {
            if (self) self->_checkedNow(id);
        });
        action(QStringLiteral("🕘"), "eqLog", [self, item] {
            if (self) [[maybe_unused]] auto t = self->_showLog(item);
        });
        action(QStringLiteral("▦ ") + zelvori::tr("eq.qr", "QR-Code"), "eqQr", [self, id, item] {
            if (self) [[maybe_unused]] auto t = self->_showQr(id, item);
        });
        // Last in the row, so that the buttons before it keep their places
        // when a damage report brings it; and it asks first.
        const std::string status = str(item, "status");
        if (status == "out" || status == "needs_repair") {
            action(QStringLiteral("✓ ") + zelvori::tr("eq.fix", "Repariert – wieder einsatzbereit"), "eqRepaired", [self, id] {
                if (self) [[maybe_unused]] auto t = self->_askRepaired(id);
            });
        }
        outer->addWidget(actions);
    } else if (open && eqAssigned(item, _repo.uid())) {
        // Shown to a member who is not an editor but is named in the open order. Editors get the
        // row of actions instead, even if the order is theirs.
        auto* done = styledButton(zelvori::tr("btn.plan_done", "Erledigt"), kFilled, card);
        done->setObjectName(QStringLiteral("eqDone"));
        connect(done, &QPushButton::clicked, this, [self, id] {
            // Queued, so that the click has ended before the change can lead to this card being
            // replaced. The screen is checked twice because it may go in between.
            if (self) QMetaObject::invokeMethod(self.data(), [self, id] { if (self) self->_markDone(id); }, Qt::QueuedConnection);
        });
        row->addWidget(done, 0, Qt::AlignTop);
    }
    return card;
}

void EquipmentScreen::_checkedNow(const std::string& id) {
    if (!_editor()) return;
    const Doc* stored = eqStored(_repo, id);
    if (!stored) return;
    // The patch is worked out from the item as stored, not from what the card showed.
    _repo.patch("equipment", id, equipment::eqCheckedPatch(*stored, _repo.uid(), now()));
}

void EquipmentScreen::_repaired(const std::string& id) {
    if (!_editor()) return;
    const Doc* stored = eqStored(_repo, id);
    if (!stored) return;
    // One time for the item and its tasks, so that their entries agree.
    const QDateTime at = now();
    _repo.patch("equipment", id, equipment::eqRepairedPatch(*stored, _repo.uid(), at));
    // The ids are gathered first, because patching a task changes the collection this loop walks
    // through. Unlike _report(), which adds to one open task, a repair closes all of them.
    std::vector<std::string> open;
    for (const auto& [tid, task] : _repo.collection("tasks"))
        if (eqTaskOpen(task, id)) open.push_back(tid);
    for (const auto& tid : open)
        _repo.patch("tasks", tid, Doc{{"done", true}, {"doneAt", eqIsoUtc(at).toStdString()}, {"doneBy", _repo.uid()}});
}

// Takes the id by value: the coroutine outlives the click that started it, and a reference could
// point to something already gone.
QCoro::Task<> EquipmentScreen::_askRepaired(std::string id) {
    const Doc* stored = eqStored(_repo, id);
    if (!_editor() || !stored) co_return;
    QPointer<EquipmentScreen> self = this;
    QPointer<DogRepository> repo = &_repo;
    const bool yes = co_await confirmDeleteAs(this, eqText(*stored, "name"),
                                              zelvori::tr("eq.fix", "Repariert – wieder einsatzbereit") + QLatin1Char('?'),
                                              QStringLiteral("eqRepairConfirm"), zelvori::tr("btn.yes", "Ja"),
                                              QStringLiteral("yesButton"));
    if (!yes || !self || !repo) co_return;
    // Someone else may have repaired it meanwhile.
    stored = eqStored(*repo, id);
    const std::string status = stored ? str(*stored, "status") : std::string();
    if (status == "out" || status == "needs_repair") self->_repaired(id);
}

void EquipmentScreen::_markDone(const std::string& id) {
    const Doc* stored = eqStored(_repo, id);
    // Only the member the open work order names may close it.
    if (!stored || !eqOrderOpen(*stored) || !eqAssigned(*stored, _repo.uid())) return;
    _repo.patch("equipment", id, Doc{{"done", true}, {"doneBy", _repo.uid()}, {"doneAt", eqIsoUtc(now()).toStdString()}});
}

QCoro::Task<> EquipmentScreen::_edit(std::optional<std::string> id, Doc item) {
    if (!_editor()) co_return;
    QPointer<EquipmentScreen> self = this;
    QPointer<DogRepository> repo = &_repo;
    // The members are loaded before the dialog opens. If that fails, or the user has left the page
    // meanwhile, no dialog appears.
    const auto members = co_await eqActiveMembers(_repo);
    if (!self || !repo || !members || !self->isVisible()) co_return;
    auto* d = new EqItemDialog(*repo, std::move(id), item, *members, self);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

// Gives the id of the new item, or none if the user may not edit, the members could not be loaded,
// the context has gone or the dialog was cancelled.
QCoro::Task<std::optional<std::string>> newEquipmentOver(QWidget* context, DogRepository& repo) {
    if (!eqEditorRole(repo.membership().role)) co_return std::nullopt;
    QPointer<QWidget> over = context;
    QPointer<DogRepository> r = &repo;
    const auto members = co_await eqActiveMembers(repo);
    if (!over || !r || !members || !over->isVisible()) co_return std::nullopt;
    auto* d = new EqItemDialog(*r, std::nullopt, Doc::object(), *members, over);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when saved: the dialog is gone by the time the wait resumes.
    auto saved = std::make_shared<std::string>();
    QObject::connect(d, &QDialog::accepted, d, [d, saved] { *saved = d->savedId(); });
    co_await ZelvDialog::openAndWait(d);
    if (saved->empty()) co_return std::nullopt;
    co_return *saved;
}

QCoro::Task<> EquipmentScreen::_report(std::string id, Doc item) {
    if (!_editor()) co_return;
    QPointer<EquipmentScreen> self = this;
    QPointer<DogRepository> repo = &_repo;
    const auto members = co_await eqActiveMembers(_repo);
    if (!self || !repo || !members || !self->isVisible()) co_return;
    auto* d = new EqReportDialog(item, *members, self);
    d->setAttribute(Qt::WA_DeleteOnClose);
    QString text;
    std::string severity;
    std::optional<EqMember> member;
    // Read before the dialog is deleted on close.
    connect(d, &QDialog::accepted, d, [d, &text, &severity, &member] {
        text = d->textField()->toPlainText().trimmed();
        severity = d->severity();
        member = d->member();
    });
    const int answer = co_await ZelvDialog::openAndWait(d);
    if (answer != QDialog::Accepted || !self || !repo) co_return;
    // An empty report changes nothing, and neither does one sent after the editor role was lost.
    if (text.isEmpty() || !eqEditorRole(repo->membership().role)) co_return;
    const Doc* stored = eqStored(*repo, id);
    if (!stored) co_return;
    const QDateTime at = now();
    // Copied before the patch, since stored points into the repository and the name is needed for
    // the task further down.
    const std::string name = eqText(*stored, "name").toStdString();
    repo->patch("equipment", id, equipment::eqReportPatch(*stored, repo->uid(), at, severity, text.toStdString()));

    std::optional<std::pair<std::string, Doc>> open;
    // Looks for an open task about this item, so that a second report adds to it instead of
    // starting another. Id and document are copied out before anything is written.
    for (const auto& [tid, task] : repo->collection("tasks"))
        if (eqTaskOpen(task, id)) {
            open.emplace(tid, task);
            break;
        }
    if (open) {
        Doc p = Doc::object();
        // The new text goes on a line of its own below the old one. If there was no description,
        // trimming removes the leading line break, so "" and "Kufe" give "Kufe".
        p["desc"] = (eqText(open->second, "desc") + QLatin1Char('\n') + text).trimmed().toStdString();
        // Without a chosen member the task stays with whoever has it.
        if (member) {
            p["assignee"] = member->id;
            p["assigneeName"] = member->label.toStdString();
        }
        repo->patch("tasks", open->first, p);
    } else if (member) {
        // A text of up to 60 characters stays whole; one of 61 is cut to 57 plus the ellipsis, 58
        // in all. The description keeps the full text.
        const QString cut = text.size() > 60 ? text.left(57) + QStringLiteral("…") : text;
        Doc task = Doc::object();
        task["title"] = (QStringLiteral("🔧 ") + qs(name) + QStringLiteral(": ") + cut).toStdString();
        task["desc"] = text.toStdString();
        task["assignee"] = member->id;
        task["assigneeName"] = member->label.toStdString();
        // The link that eqTaskOpen() looks for; with it, later reports and the repair find this
        // task.
        task["eqId"] = id;
        task["due"] = equipment::_day(at);
        task["done"] = false;
        task["createdBy"] = repo->uid();
        repo->add("tasks", task);
    }
}

QCoro::Task<> EquipmentScreen::_showQr(std::string id, Doc item) {
    // Names both the kennel and the item, so openEquipmentLink() can turn away codes that belong
    // to another kennel.
    const QString link = qs(equipment::eqLink(kennelId(), id));
    auto* d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("eqQrDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(eqText(item, "name"));
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* image = new QLabel(box);
    image->setObjectName(QStringLiteral("eqQrImage"));
    image->setPixmap(QPixmap::fromImage(eqQrImage(link)));
    image->setAlignment(Qt::AlignCenter);
    col->addWidget(image);
    auto* hint = eqMuted(zelvori::tr("eq.qr_hint", "Den Code am Gerät anbringen. Beim Scannen öffnet sich dieses Equipment."), "eqQrHint", box, 12);
    hint->setAlignment(Qt::AlignCenter);
    col->addWidget(hint);
    auto* text = eqMuted(link, "eqQrLink", box, 10);
    text->setAlignment(Qt::AlignCenter);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(text);
    d->setContent(box);
    auto* copy = styledButton(QStringLiteral("🔗"), kTextButton);
    copy->setObjectName(QStringLiteral("eqQrCopy"));
    // The dialog stays open after copying, so the code can still be scanned.
    connect(copy, &QPushButton::clicked, d, [d, link] {
        QGuiApplication::clipboard()->setText(link);
        showToast(d, zelvori::tr("eq.link_copied", "Link kopiert"));
    });
    d->addAction(copy);
    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    close->setObjectName(QStringLiteral("eqQrClose"));
    connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(close);
    d->setMinimumWidth(280);
    co_await ZelvDialog::openAndWait(d);
}

QCoro::Task<> EquipmentScreen::_showLog(Doc item) {
    auto* d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("eqLogDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(QStringLiteral("🕘 ") + eqText(item, "name"));
    d->setScrollable(true);
    d->setMinimumWidth(420);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    std::vector<Doc> entries;
    if (const Doc* log = field(item, "log"); log && log->is_array())
        for (auto it = log->rbegin(); it != log->rend() && entries.size() < 30; ++it) entries.push_back(*it);
    if (entries.empty()) col->addWidget(eqMuted(zelvori::tr("ui.noch_keine_ereignisse_57", "Noch keine Ereignisse."), "eqLogNone", box));
    for (const Doc& e : entries) {
        const std::string type = str(e, "type");
        // A type without a translation of its own appears under its stored name.
        QString line = eqText(e, "date") + QLatin1Char(' ') + eqText(e, "time") + QStringLiteral(" · ") + zelvori::tr("eq.log_" + type, type);
        if (const QString t = equipment::eqLogEntryText(e); !t.isEmpty()) line += QStringLiteral(": ") + t;
        auto* l = new QLabel(line, box);
        l->setObjectName(QStringLiteral("eqLogLine"));
        l->setWordWrap(true);
        col->addWidget(l);
    }
    col->addStretch(1);
    d->setContent(box);
    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    close->setObjectName(QStringLiteral("eqLogClose"));
    connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(close);
    co_await ZelvDialog::openAndWait(d);
}

QCoro::Task<> EquipmentScreen::_openLink() {
    auto* d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("eqOpenLinkDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(zelvori::tr("eq.open_link", "Equipment-Link öffnen"));
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("eqOpenLinkField"));
    edit->setPlaceholderText(zelvori::tr("ux.zelvori_equipment_33", "zelvori://equipment/…"));
    d->setContent(edit);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("eqOpenLinkCancel"));
    connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    d->addAction(cancel);
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("eqOpenLinkOk"));
    connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(ok);
    QPointer<EquipmentScreen> self = this;
    QString text;
    // Read before the dialog (and the field with it) is deleted on close.
    connect(d, &QDialog::accepted, edit, [edit, &text] { text = edit->text(); });
    const int answer = co_await ZelvDialog::openAndWait(d);
    // Cancelled, or the page was left meanwhile: nothing is opened.
    if (answer != QDialog::Accepted || !self || !self->isVisible()) co_return;
    co_await openEquipmentLink(self, self->_repo, text);
}

void EquipmentScreen::_placeAdd() {
    // The button lies over the content and belongs to no layout, so it has to be placed again
    // after a rebuild, on showing and on each change of size.
    placeCornerButton(_add, this);
}

void EquipmentScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeAdd();
}

void EquipmentScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _placeAdd();
}

// ---------------------------------------------------------------- links

QCoro::Task<> openEquipmentLink(QWidget* context, DogRepository& repo, QString text) {
    const auto target = equipment::parseEqLink(text.toStdString());
    // Links come from outside: an id that could not name a document opens nothing.
    const bool ours = target && isValidDocId(target->itemId) && (target->kennelId.empty() || target->kennelId == kennelId());
    if (!ours) {
        if (context) showToast(context, zelvori::tr("eq.link_invalid", "Das ist kein gültiger Equipment-Link dieses Kennels."));
        co_return;
    }
    // The link only chooses which item to show. If the id is well formed but not in the
    // collection, the screen opens with its "unknown" label.
    auto* screen = new EquipmentScreen(repo, QString(), target->itemId);
    QWidget* page = titledPage(zelvori::tr("nav.equipment", "Equipment"), screen, true);
    page->setObjectName(QStringLiteral("eqLinkPage"));
    // Guards against the page being gone already when pushPage() returns, in which case there
    // would be no signal left to wait for. Otherwise the coroutine ends when the page is
    // destroyed, so callers can wait until it is closed.
    QPointer<QWidget> guard = page;
    pushPage(context, page);
    if (guard) co_await qCoro(guard.data(), &QObject::destroyed);
}

}  // namespace zelvori::screens
