/*
 * Runs the form for a heat and writes its outcome to the "care" collection, pairing each write
 * with an audit record. The dialog keeps one input struct that the fields update through callbacks
 * while the user edits; save() adds the note and accepts only if the check passes. The coroutine
 * around it waits for the dialog, looks up the entry again and then either stores a new one or
 * patches the old one. Deleting asks first and follows the same pattern. Widgets and repository
 * can vanish during a wait, so guarded pointers are tested after it.
 */
#include "screens/breeding/heat_dialog.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/layout_util.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "health/heat.h"
#include "screens/breeding/br_controls.h"
#include "screens/common/patch_guard.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// Returns a pointer into the repository's own collection, or null without an id or when the id is
// unknown. It must not be kept across a wait or a write, which is why callers fetch it anew.
const Doc* careEntry(DogRepository& repo, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    const auto& care = repo.collection("care");
    const auto it = care.find(*id);
    return it == care.end() ? nullptr : &it->second;
}

QLabel* caption(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size: 11px;"));
    return l;
}

}  // namespace

HeatDialog::HeatDialog(DogRepository& repo, const std::optional<std::string>& dogId,
                       const std::optional<std::string>& id, bool endOnly, QWidget* parent)
    : ZelvDialog(parent), _repo(repo) {
    setObjectName(QStringLiteral("heatDialog"));
    setTitle(endOnly ? zelvori::tr("ux.laeufigkeit_beenden_128", "Läufigkeit beenden") : zelvori::tr("care.laeufigkeit", "Läufigkeit"));
    setScrollable(true);
    const std::string today = brTodayIso();
    const Doc* stored = careEntry(repo, id);
    // A stored entry takes precedence over the dogId passed in, which serves only as the
    // preselection for a new heat. A new heat starts today with no end.
    _in.dogId = stored ? textOf(*stored, "dogId") : dogId.value_or(std::string());
    _in.start = stored ? textOf(*stored, "date") : today;
    _in.end = stored ? textOf(*stored, "heatEnd") : std::string();
    _in.endKind = breeding::brHeatPresetKind(id.value_or(std::string()), stored, today);
    _in.note = stored ? textOf(*stored, "note") : std::string();
    // Ending a heat uses the same form; apart from the title, only this prefilled end differs. An
    // end already stored is kept, not moved to today.
    if (endOnly && _in.end.empty()) _in.end = today;

    auto* body = new QWidget;
    body->setMinimumWidth(440);
    auto* col = new QVBoxLayout(body);
    col->setSpacing(10);
    col->addSpacing(10);

    std::vector<PickItem> items;
    for (const auto& c : breeding::brDogChoices(repo.dogs(), breeding::brLiveDogs(repo.dogs(), "Hündin"), _in.dogId))
        items.push_back({c.id, QString::fromStdString(c.label), {}});
    _dog = new SearchPickerField(
        zelvori::tr("opt.female", "Hündin"), items,
        _in.dogId.empty() ? std::nullopt : std::optional<std::string>(_in.dogId),
        [this](std::optional<std::string> v) { _in.dogId = v.value_or(std::string()); }, true);
    col->addWidget(_dog);
    _start = new BrDateField(zelvori::tr("br.heat_start", "Beginn"), _in.start, [this](const std::string& v) { _in.start = v; }, false);
    _start->setObjectName(QStringLiteral("heatStart"));
    col->addWidget(_start);
    _end = new BrDateField(zelvori::tr("br.heat_end", "Ende"), _in.end, [this](const std::string& v) { _in.end = v; }, true);
    _end->setObjectName(QStringLiteral("heatEnd"));
    col->addWidget(_end);
    col->addWidget(caption(zelvori::tr("ux.art_des_endes_191", "Art des Endes")));
    _kind = new QComboBox;
    _kind->setObjectName(QStringLiteral("heatKind"));
    _kind->addItem(zelvori::tr("heat.end_confirmed", "Ende bestätigt"), QStringLiteral("confirmed"));
    _kind->addItem(zelvori::tr("heat.end_expected", "Voraussichtliches Ende"), QStringLiteral("expected"));
    _kind->setCurrentIndex(_in.endKind == "expected" ? 1 : 0);
    // Connected after the preselection above, so filling the box does not write to the input. The
    // item data, not the translated text, is what gets stored.
    connect(_kind, &QComboBox::currentIndexChanged, this,
            [this](int) { _in.endKind = _kind->currentData().toString().toStdString(); });
    col->addWidget(_kind);
    col->addWidget(caption(zelvori::tr("ux.beobachtungen_192", "Beobachtungen")));
    _note = new QPlainTextEdit(QString::fromStdString(_in.note));
    _note->setObjectName(QStringLiteral("heatNote"));
    fitTextLines(_note, 2);
    col->addWidget(_note);
    auto* hint = new QLabel(zelvori::tr("ui.hinweis_eine_laufigkei_4",
                                        "Hinweis: Eine Läufigkeit ist kein Tierarztbesuch und wird nicht als Krankheit gewertet."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size: 11px;"));
    col->addWidget(hint);
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("heatError"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ZelvColors::of(this).danger.name()));
    _error->hide();
    col->addWidget(_error);
    setContent(body);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    save->setObjectName(QStringLiteral("saveButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &HeatDialog::save);
    addAction(cancel);
    addAction(save);
}

// isVisible() also depends on the dialog itself being on screen, so a message can be read here
// only while the dialog is open.
QString HeatDialog::error() const { return _error->isVisible() ? _error->text() : QString(); }

void HeatDialog::save() {
    // The note has no change callback, unlike the other fields, so it is fetched here. input()
    // therefore holds the edited note only after save() has run.
    _in.note = _note->toPlainText().trimmed().toStdString();
    const auto msg =
        breeding::brHeatCheck(_repo.dogs(), _in.dogId, _in.end, _in.endKind, _in.start, brTodayIso());
    // A message means the check failed: it is shown and the dialog stays open with the input
    // untouched. A later failure replaces the text.
    if (msg) {
        _error->setText(*msg);
        _error->show();
        return;
    }
    accept();
}

// Without an id a heat is added, with one it is edited. Ids are taken by value because the
// coroutine still needs them after it was suspended.
QCoro::Task<> brHeatDialog(QWidget* context, DogRepository* repo, std::optional<std::string> dogId,
                           std::optional<std::string> id, bool endOnly) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> r = repo;
    if (!r) co_return;
    if (!breeding::brCanEdit(r->membership())) {
        brToast(context, zelvori::tr("ux.s112", "Läufigkeit eintragen dürfen nur Admin, Kennelmanager oder Personen mit Zuchtrecht."));
        co_return;
    }
    // Not deleted on close: its input is read after the wait.
    QPointer<HeatDialog> d = new HeatDialog(*r, dogId, id, endOnly, context);
    const int result = co_await ZelvDialog::openAndWait(d);
    // The context is the dialog's parent and may have destroyed it during the wait.
    if (!d) co_return;
    // A copy, since the dialog is released on the next line. That happens before the result is
    // examined, so a cancelled dialog is freed too.
    const breeding::HeatInput in = d->input();
    d->deleteLater();
    if (result != QDialog::Accepted || !ctx || !r) co_return;
    const std::string uid = r->uid();
    const auto nowMs = static_cast<std::int64_t>(zelvori::now().toMSecsSinceEpoch());
    // An entry deleted on another machine while the dialog was open is not
    // made again as a new heat with its own audit record.
    if (id && !stillStored(ctx, *r, "care", *id)) co_return;
    const Doc* stored = careEntry(*r, id);
    if (!stored) {
        // A second heat of the same female with the same start is allowed, but only after a
        // question. Edits do not pass through here.
        if (breeding::brHeatStartTaken(r->collection("care"), in.dogId, in.start)) {
            const bool yes = co_await brConfirm(
                ctx, zelvori::tr("ux.fuer_diesen_beginn_gibt_es_s_193",
                                 "Für diesen Beginn gibt es schon eine Läufigkeit. Trotzdem eintragen?"));
            // The question is another wait, so both pointers are tested again before anything is
            // written.
            if (!yes || !ctx || !r) co_return;
        }
        const Doc entry = breeding::brHeatNewDoc(in, uid, nowMs);
        const std::string newId = zelvori::newId("c");
        r->put("care", newId, entry);
        r->haLog("heat_start", in.dogId, newId, Doc(), health::heatDesc(entry), in.note);
        co_return;
    }
    // The old description is taken before the patch, because stored points at the live entry.
    const Doc old = health::heatDesc(*stored);
    const Doc change = breeding::brHeatChange(*stored, in, uid, nowMs);
    // The state after the edit is worked out on a copy for the audit record: changed keys are
    // overlaid, and a key missing from the change keeps its stored value. Only the change itself
    // is sent to the repository.
    Doc after = *stored;
    for (const auto& [k, v] : change.items()) after[k] = v;
    const std::string entryId = *id;
    r->patch("care", entryId, change);
    r->haLog("heat_edit", in.dogId, entryId, old, health::heatDesc(after), in.note);
}

QCoro::Task<> brHeatDelete(QWidget* context, DogRepository* repo, std::string id) {
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    if (!r->collection("care").count(id)) co_return;
    const bool yes = co_await brConfirm(context, zelvori::tr("ux.wirklich_loeschen_194", "Wirklich löschen?"),
                                        zelvori::tr("ux.loeschen_195", "Löschen"));
    if (!yes || !r) co_return;
    // The entry may have gone while the question was open. Then nothing is logged or removed.
    const auto& care = r->collection("care");
    const auto it = care.find(id);
    if (it == care.end()) co_return;
    // Copied so that the audit record does not depend on the collection, and logged before the
    // removal while the entry still exists.
    const Doc entry = it->second;
    r->haLog("heat_delete", textOf(entry, "dogId"), id, health::heatDesc(entry), Doc(), "");
    r->removeDoc("care", id, false);
}

}  // namespace zelvori::screens
