/*
 * Lets the user enter, change or extend one absence, stores it and then points out plans that
 * collide with it. editAbsence opens the dialog and waits; the setters and pickers change the
 * state held in the dialog, and _refresh copies that state to the widgets. save() checks the
 * input, writes through staff::saveAbsence, keeps what it wrote in _saved and accepts. editAbsence
 * takes that result before the dialog deletes itself and shows either a toast or the list of
 * conflicts.
 */
#include "screens/staff/absence_editor.h"

#include "core/settings.h"
#include "core/ui/crud_screen.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/staff/staff_ui.h"
#include "staff/absence_view.h"
#include "staff/absences.h"
#include "core/lang_forms.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

QString editorDay(QDate day) { return showDay(day); }

// Gives an invalid QDate when the key is missing or its value is no readable day, so callers need
// just isValid() to go on to their next fallback.
QDate readDay(const Doc& record, std::string_view key) {
    const Doc* v = field(record, key);
    if (!v) return {};
    const std::string day = staff::parseDay(*v);
    return day.empty() ? QDate() : QDate::fromString(QString::fromStdString(day), Qt::ISODate);
}

QPushButton* editorDayButton(QWidget* parent, const char* name) {
    auto* b = styledButton(QString(), kOutlined, parent);
    b->setObjectName(QLatin1String(name));
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
    return b;
}

// The plans and tasks inside a saved absence, each on its line; "OK" closes.
QCoro::Task<> showAbsenceConflicts(QWidget* context, std::vector<staff::ExistingPlan> plans) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("absenceConflicts"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(QStringLiteral("⚠️ ") + zelvori::trCount("av.conflict_n", static_cast<long long>(plans.size()), "{n} Konflikt(e)"));
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* head = new QLabel(zelvori::tr("av.conflicts_head", "Bestehende Planungen im Zeitraum – bitte umplanen:"), box);
    head->setObjectName(QStringLiteral("conflictHead"));
    head->setWordWrap(true);
    col->addWidget(head);
    for (const auto& p : plans) {
        auto* line = new QLabel(staff::existingPlanLine(p), box);
        line->setObjectName(QStringLiteral("conflictLine"));
        line->setWordWrap(true);
        col->addWidget(line);
    }
    d->setContent(box);
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(ok);
    co_await ZelvDialog::openAndWait(d);
}

}  // namespace

// Settles each starting value in a fixed order: stored record, then preset, then default. The
// widgets are built afterwards and filled by _refresh.
AbsenceEditor::AbsenceEditor(DogRepository& repo, std::string name, std::string uid, bool extend,
                             std::optional<std::string> id, std::optional<std::string> presetFrom,
                             std::optional<std::string> presetKind, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo), _name(std::move(name)), _uid(std::move(uid)), _extend(extend), _id(std::move(id)) {
    setObjectName(QStringLiteral("absenceEditor"));
    setMinimumWidth(380);
    setMaximumWidth(440);
    if (_id) {
        const DocMap& all = repo.collection("absences");
        // An id that is not found leaves _record empty. The presets then apply, and save() passes
        // no id on.
        if (const auto it = all.find(*_id); it != all.end()) _record = it->second;
    }
    const Doc* storedKind = _record ? field(*_record, "kind") : nullptr;
    const std::string kind = storedKind ? asText(*storedKind) : std::string();
    // A stored "kur" beats a preset "vacation"; with no record or an empty kind the preset counts,
    // and without one "sick".
    _kind = !kind.empty() ? kind : presetKind && !presetKind->empty() ? *presetKind : std::string("sick");
    if (_record) _start = readDay(*_record, "from");
    // The preset is wrapped in a document so that it goes through the same parsing as a stored
    // day. A bad preset thus ends up as today.
    if (!_start.isValid() && presetFrom) _start = readDay(Doc{{"from", *presetFrom}}, "from");
    if (!_start.isValid()) _start = zelvori::now().date();
    // There is no preset for the end. A missing, empty or unreadable "to" leaves _end unset, which
    // means open end.
    if (_record) {
        const QDate end = readDay(*_record, "to");
        if (end.isValid()) _end = end;
    }

    setTitle(!_id ? zelvori::tr("av.add", "Abwesenheit erfassen")
             : _extend ? zelvori::tr("av.extend", "Verlängern")
                       : zelvori::tr("av.edit", "Abwesenheit bearbeiten"));

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* who = new QLabel(qs(_name), content);
    who->setObjectName(QStringLiteral("absenceName"));
    QFont wf = who->font();
    wf.setWeight(QFont::Bold);
    who->setFont(wf);
    col->addWidget(who);

    col->addWidget(mutedLine(zelvori::tr("av.type", "Art"), 12, content));
    _kindBox = new QComboBox(content);
    _kindBox->setObjectName(QStringLiteral("absenceKind"));
    _kindBox->setFocusPolicy(Qt::StrongFocus);
    for (std::string_view k : staff::kAbsenceKinds)
        _kindBox->addItem(staff::absenceKindSign(k) + QStringLiteral(" ") + staff::absenceKindLabel(k),
                          QString::fromUtf8(k.data(), static_cast<int>(k.size())));
    // activated fires for a choice by the user, not for setCurrentIndex. With currentIndexChanged,
    // _refresh would call back into setKind and turn an unknown stored kind into "other".
    connect(_kindBox, &QComboBox::activated, this, [this](int i) { setKind(_kindBox->itemData(i).toString().toStdString()); });
    _kindBox->setEnabled(!_extend);
    col->addWidget(_kindBox);

    _startButton = editorDayButton(content, "absenceFrom");
    _startButton->setEnabled(!_extend);
    // The task object is dropped at once; the coroutine has already started and runs on until the
    // picker closes.
    connect(_startButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickStart(); });
    col->addWidget(_startButton);
    _endButton = editorDayButton(content, "absenceTo");
    connect(_endButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickEnd(); });
    col->addWidget(_endButton);
    _openEnd = styledButton(zelvori::tr("av.open_end", "Ende offen"), kTextButton, content);
    _openEnd->setObjectName(QStringLiteral("absenceOpenEnd"));
    // Passing nullopt is a choice in its own right: it sets _endChosen, unlike an end that was
    // empty from the start.
    connect(_openEnd, &QPushButton::clicked, this, [this] { setEnd(std::nullopt); });
    col->addWidget(_openEnd, 0, Qt::AlignLeft);

    col->addWidget(mutedLine(zelvori::tr("av.reason", "Grund / Notiz (nur für Manager sichtbar)"), 12, content));
    _reason = shortTextField(1, 3, 0, content);
    _reason->setObjectName(QStringLiteral("absenceReason"));
    if (_record) {
        const Doc* reason = field(*_record, "reason");
        if (reason) _reason->setPlainText(qs(asText(*reason)));
    }
    col->addWidget(_reason);
    setContent(content);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("absenceCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("absenceSave"));
    connect(_save, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = save(); });
    addAction(_save);
    // Has to come after all the widgets exist, since it writes to the box, both day buttons and
    // the open-end button.
    _refresh();
}

// The check repeats the disabled box for callers that use the setter directly.
void AbsenceEditor::setKind(const std::string& kind) {
    if (_extend) return;
    _kind = kind;
    _refresh();
}

// The end is not moved along, so the start may pass it for a while; save() refuses that state.
void AbsenceEditor::setStart(QDate day) {
    if (_extend || !day.isValid()) return;
    _start = day;
    _refresh();
}

// An invalid day is ignored, but nullopt is accepted as open end. _endChosen is set even if the
// day equals the old one, and it is not reset here.
void AbsenceEditor::setEnd(std::optional<QDate> day) {
    if (day && !day->isValid()) return;
    _end = day;
    _endChosen = true;
    _refresh();
}

void AbsenceEditor::_refresh() {
    // A stored kind the editor does not offer shows as "other", as everywhere.
    int index = _kindBox->findData(QString::fromStdString(_kind));
    // Only the display falls back. _kind keeps the stored value, so saving a "kur" record without
    // touching the box writes "kur" again.
    if (index < 0) index = _kindBox->findData(QStringLiteral("other"));
    _kindBox->setCurrentIndex(index);
    _startButton->setText(zelvori::tr("av.from", "Von") + QStringLiteral(": ") + editorDay(_start));
    _endButton->setText(zelvori::tr("av.to", "Bis (geplantes Ende)") + QStringLiteral(": ") +
                        (_end ? editorDay(*_end) : zelvori::tr("av.open_end", "Ende offen")));
    _openEnd->setVisible(_end.has_value());
}

QCoro::Task<> AbsenceEditor::pickStart() {
    // The dialog may be deleted while the calendar is open; the pointer then reads null and the
    // pick is dropped. A dismissed calendar gives no day and changes nothing.
    QPointer<AbsenceEditor> self = this;
    const auto picked = co_await crud::pickDate(this, _start, kAbsenceFirstDay, kAbsenceLastDay);
    if (self && picked) self->setStart(*picked);
}

QCoro::Task<> AbsenceEditor::pickEnd() {
    QPointer<AbsenceEditor> self = this;
    // With an open end the calendar starts at the first day of the absence.
    const auto picked = co_await crud::pickDate(this, _end.value_or(_start), kAbsenceFirstDay, kAbsenceLastDay);
    if (self && picked) self->setEnd(*picked);
}

// Either shows one refusal and leaves the dialog open, or writes the record and accepts.
QCoro::Task<> AbsenceEditor::save() {
    if (_busy || !_repo) co_return;
    QPointer<AbsenceEditor> self = this;
    QString refusal;
    // An end on the start day passes and makes a one-day absence: 20 March to 20 March is fine, 19
    // March is refused.
    if (_end && *_end < _start)
        refusal = zelvori::tr("av.end_invalid", "Das Ende darf nicht vor dem Beginn liegen.");
    else if (!staff::staffManager(*_repo))  // the full records are the managers' alone
        refusal = zelvori::tr("sync.rej_denied", "Keine Berechtigung");
    if (!refusal.isEmpty()) {
        // Blocks further saves while the notice is open. The flag is cleared through self, as the
        // dialog may be gone after the wait.
        _busy = true;
        co_await noticeOver(this, refusal);
        if (self) self->_busy = false;
        co_return;
    }
    Saved s;
    s.from = _start.toString(Qt::ISODate).toStdString();
    s.to = _end ? _end->toString(Qt::ISODate).toStdString() : std::string();
    // An edit that leaves the end alone keeps an early end; only a new end re-opens the absence.
    s.endedOn = staff::keptEndedOn(_record, _endChosen);
    const Doc* oldName = _record ? field(*_record, "name") : nullptr;
    // The name given by the caller wins over the stored one, which is used only when the caller's
    // is empty.
    const std::string name = !_name.empty() ? _name : oldName ? asText(*oldName) : std::string();
    s.id = staff::saveAbsence(*_repo, _uid, name, _kind, s.from, s.to, _reason->toPlainText().trimmed().toStdString(),
                              s.endedOn, _record ? _id : std::nullopt);
    // Must be set before accept(), because the accepted handler in editAbsence reads it at once.
    _saved = s;
    accept();
}

QCoro::Task<> editAbsence(QWidget* context, DogRepository& repo, std::string name, std::string uid, bool extend,
                          std::optional<std::string> id, std::optional<std::string> presetFrom,
                          std::optional<std::string> presetKind) {
    // Both can vanish while the dialog is open, so they are checked again after the wait.
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> r = &repo;
    // uid is copied and not moved, since the search for conflicts below needs it again.
    auto* d = new AbsenceEditor(repo, std::move(name), uid, extend, std::move(id), std::move(presetFrom),
                                std::move(presetKind), context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<AbsenceEditor::Saved> saved;
    // The dialog deletes itself on close, so the result is copied out during accepted and d is not
    // touched after the wait.
    QObject::connect(d, &QDialog::accepted, d, [&saved, d] { saved = d->saved(); });
    const int result = co_await ZelvDialog::openAndWait(d);
    if (result != QDialog::Accepted || !saved || !r) co_return;
    // The absence is already stored here; without a visible context just the feedback is skipped.
    if (!ctx || !ctx->isVisible()) co_return;
    // Uses the days as saved, including a kept early end, together with the current trainings and
    // tasks.
    auto plans = staff::absenceFollowUp(uid, saved->from, saved->to, saved->endedOn, r->collection("trainings"),
                                        r->collection("tasks"));
    if (plans.empty()) {
        showToast(ctx, zelvori::tr("av.saved", "Abwesenheit gespeichert."));
        co_return;
    }
    co_await showAbsenceConflicts(ctx, std::move(plans));
}

}  // namespace zelvori::screens
