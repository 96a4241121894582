/*
 * Lets the user choose what to print and turns the choice into a PDF table. showPlanPrint() is the
 * way in: it opens PlanPrintDialog, waits for the answer, collects the matching entries and passes
 * a PDF builder to outputPdf(). The dialog keeps period and kinds as text keys, and days() turns
 * the period into a first and last day. A free period comes from DateRangeDialog, opened by
 * pickCustom(). Both dialogs delete themselves on closing, so their results are copied out while
 * the accepted signal runs, before the waiting coroutine goes on.
 */
#include "screens/training/plan_print_dialog.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "print/simple_pdf.h"
#include "screens/print/print_dialog.h"
#include "training/plan_print.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

QLabel* printLabel(const QString& text, QWidget* parent, bool strong = false) {
    auto* l = new QLabel(text, parent);
    // Wrapping keeps long translations from widening the dialog.
    l->setWordWrap(true);
    if (strong) l->setStyleSheet(QStringLiteral("font-weight:600;"));
    return l;
}

// A row of exclusive buttons without check marks.
QButtonGroup* segmented(QWidget* parent, QVBoxLayout* col, const std::vector<std::pair<std::string, QString>>& choices,
                        const std::string& current, const char* name) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // The group belongs to the same parent as the buttons and goes away with them.
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    for (const auto& [value, text] : choices) {
        auto* b = styledButton(text, kChip, parent);
        // The key is stored twice: in the object name, such as "period_week", by which
        // periodButton() and kindButton() find the button, and in the "value" property, from which
        // the click handlers read it back.
        b->setObjectName(QLatin1String(name) + QStringLiteral("_") + qs(value));
        b->setProperty("value", qs(value));
        b->setCheckable(true);
        b->setChecked(value == current);
        group->addButton(b);
        row->addWidget(b);
    }
    row->addStretch(1);
    col->addLayout(row);
    return group;
}

// Wraps the direct call in a task, the form the PDF builder needs. The arguments are taken by
// value so that the coroutine's own frame holds them.
QCoro::Task<QByteArray> planTablePdf(QString title, QStringList heads, std::vector<QStringList> rows, QString subtitle) {
    co_return print::buildSimpleTablePdf(title, heads, rows, subtitle);
}

}  // namespace

const QDate DateRangeDialog::kFirst{2020, 1, 1};
const QDate DateRangeDialog::kLast{2100, 1, 1};

DateRangeDialog::DateRangeDialog(QDate from, QDate to, QWidget* parent) : ZelvDialog(parent) {
    setObjectName(QStringLiteral("dateRangeDialog"));
    setTitle(zelvori::tr("plan.range", "Zeitraum"));
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    auto calendar = [&](const char* name, const QString& label, QDate day) {
        col->addWidget(printLabel(label, box, true));
        auto* c = new QCalendarWidget(box);
        c->setObjectName(QLatin1String(name));
        // Set before the selected day, so that a preset day is held to these limits from the
        // start.
        c->setDateRange(kFirst, kLast);
        c->setSelectedDate(day);
        c->setGridVisible(false);
        col->addWidget(c);
        return c;
    };
    _from = calendar("fromCalendar", zelvori::tr("plan.from", "Von"), from);
    // A last day before the first is replaced by the first: from 17.03. to 10.03. opens with
    // 17.03. in both calendars.
    _to = calendar("toCalendar", zelvori::tr("plan.to", "Bis"), to < from ? from : to);
    _to->setMinimumDate(_from->selectedDate());
    // Raising the minimum also moves a last day that is now too early: with 10.03. to 16.03.
    // chosen, picking 17.03. as the first day moves the last day to 17.03. too. Moving the first
    // day back leaves the last day alone.
    connect(_from, &QCalendarWidget::selectionChanged, this, [this] { _to->setMinimumDate(_from->selectedDate()); });
    setContent(box);
    setScrollable(true);
    _cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _ok = styledButton(zelvori::tr("btn.ok", "OK"), kFilled);
    _ok->setObjectName(QStringLiteral("okButton"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_ok, &QPushButton::clicked, this, &QDialog::accept);
    addAction(_cancel);
    addAction(_ok);
}

// The pair is in order whatever the calendars hold, so callers can rely on first not being after
// second.
std::pair<QDate, QDate> DateRangeDialog::range() const {
    QDate a = _from->selectedDate(), b = _to->selectedDate();
    if (b < a) std::swap(a, b);
    return {a, b};
}

PlanPrintDialog::PlanPrintDialog(QDate selected, QDate weekStart, QWidget* parent)
    : ZelvDialog(parent), _selected(selected), _weekStart(weekStart) {
    setObjectName(QStringLiteral("planPrintDialog"));
    setTitle(zelvori::tr("plan.print_title", "Geplante Trainings und Touren drucken"));
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    col->addWidget(printLabel(zelvori::tr("plan.range", "Zeitraum"), box, true));
    _periods = segmented(box, col,
                         {{"week", zelvori::tr("plan.r_week", "Woche")}, {"day", zelvori::tr("plan.r_day", "Tag")},
                          {"custom", zelvori::tr("plan.r_custom", "Frei")}},
                         _period, "period");
    // By the time this runs, the exclusive group has already checked the clicked button. For
    // "custom" that is too early, so _check() puts the mark back to the period still in force.
    connect(_periods, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        const std::string value = b->property("value").toString().toStdString();
        if (value == "custom") {
            _check();  // stays as it was until a range is picked
            // The task object is dropped on purpose: a QCoro task starts at once and keeps running
            // without it.
            [[maybe_unused]] auto t = pickCustom();
            return;
        }
        _period = value;
        _check();
    });

    col->addSpacing(6);
    col->addWidget(printLabel(zelvori::tr("plan.kinds", "Was soll gedruckt werden?"), box, true));
    _kindGroup = segmented(box, col,
                           {{"both", zelvori::tr("plan.k_both", "Beides")}, {"Training", zelvori::tr("kind.training", "Training")},
                            {"Tour", zelvori::tr("kind.tour", "Tour")}},
                           _kinds, "kinds");
    // Each kind takes effect on the click, so unlike the periods there is no mark to put back.
    connect(_kindGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        _kinds = b->property("value").toString().toStdString();
    });

    col->addSpacing(6);
    _names = new QCheckBox(zelvori::tr("plan.names", "Hundenamen anzeigen"), box);
    _names->setObjectName(QStringLiteral("namesSwitch"));
    col->addWidget(_names);
    auto* hint = printLabel(zelvori::tr("plan.names_hint", "Aus: nur die Anzahl der Hunde. An: Namen, mehr Platz nötig."), box);
    hint->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(this).muted.name()));
    col->addWidget(hint);

    setContent(box);
    setScrollable(true);
    _cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _next = styledButton(zelvori::tr("plan.next", "Weiter"), kFilled);
    _next->setObjectName(QStringLiteral("nextButton"));
    _next->setIcon(QIcon::fromTheme(QStringLiteral("printer")));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_next, &QPushButton::clicked, this, &QDialog::accept);
    addAction(_cancel);
    addAction(_next);
}

bool PlanPrintDialog::names() const { return _names->isChecked(); }

// Sets the marks from _period. An exclusive group ignores unchecking its checked button, so it is
// checking the right one that clears the other: with "day" in force and "custom" just clicked,
// checking "day" unchecks "custom", whatever the order of the buttons.
void PlanPrintDialog::_check() {
    for (auto* b : _periods->buttons()) b->setChecked(b->property("value").toString().toStdString() == _period);
}

// Returns null for a key that has no button.
QPushButton* PlanPrintDialog::periodButton(const std::string& value) const {
    return findChild<QPushButton*>(QStringLiteral("period_") + qs(value));
}

QPushButton* PlanPrintDialog::kindButton(const std::string& value) const {
    return findChild<QPushButton*>(QStringLiteral("kinds_") + qs(value));
}

// A single day gives the same date twice. The week runs six days past its start, so 10.03. gives
// 10.03. to 16.03.; it is also the fallback for "custom" without a stored range.
std::pair<QDate, QDate> PlanPrintDialog::days() const {
    if (_period == "day") return {_selected, _selected};
    if (_period == "custom" && _custom) return *_custom;
    return {_weekStart, _weekStart.addDays(6)};
}

QCoro::Task<> PlanPrintDialog::pickCustom() {
    // One picker at a time. _range is a QPointer and turns null when the picker is deleted, which
    // allows the next call.
    if (_range) co_return;
    QPointer<PlanPrintDialog> self = this;
    // Starts from the range picked last, even if another period is in force now, otherwise from
    // the week.
    const auto preset = _custom ? *_custom : std::pair<QDate, QDate>{_weekStart, _weekStart.addDays(6)};
    _range = new DateRangeDialog(preset.first, preset.second, this);
    _range->setAttribute(Qt::WA_DeleteOnClose);
    // Read before the dialog deletes itself on closing.
    auto picked = std::make_shared<std::pair<QDate, QDate>>();
    QPointer<DateRangeDialog> range = _range;
    connect(range, &QDialog::accepted, range, [range, picked] { *picked = range->range(); });
    const int answer = co_await ZelvDialog::openAndWait(range);
    // This dialog can be destroyed while the picker is open; no member may be touched after that.
    if (!self) co_return;
    // picked holds invalid dates until the accepted handler fills it. On any other outcome the
    // earlier range and period stay.
    if (answer == QDialog::Accepted && picked->first.isValid()) {
        _custom = *picked;
        _period = "custom";
    }
    _check();
}

QCoro::Task<> showPlanPrint(QWidget* context, DogRepository* repo, QDate selected, QDate weekStart) {
    // Both pointers are used again after an await, during which window or repository may be
    // deleted, so they are held in guards and tested.
    QPointer<QWidget> guard(context);
    QPointer<DogRepository> repoGuard(repo);
    QPointer<PlanPrintDialog> d = new PlanPrintDialog(selected, weekStart, context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    struct Choice {
        std::pair<QDate, QDate> days;
        std::string kinds;
        bool names = false;
    };
    auto choice = std::make_shared<Choice>();
    // The shared Choice outlives the dialog, which is gone or about to go when the coroutine
    // resumes. The raw pointer is enough here because the connection ends with the dialog.
    QObject::connect(d, &QDialog::accepted, d, [dd = d.data(), choice] {
        choice->days = dd->days();
        choice->kinds = dd->kinds();
        choice->names = dd->names();
    });
    const int answer = co_await ZelvDialog::openAndWait(d);
    // Besides cancelling, a window that was hidden or deleted in the meantime ends the task
    // without any message.
    if (answer != QDialog::Accepted || !guard || !guard->isVisible() || !repoGuard) co_return;

    const std::string first = isoDay(choice->days.first), last = isoDay(choice->days.second);
    const auto entries = training::plannedEntries(repoGuard->collection("trainings"), first, last, choice->kinds);
    // An empty period ends with a toast instead of an output dialog for an empty table.
    if (entries.empty()) {
        showToast(guard, zelvori::tr("plan.nothing", "Im gewählten Zeitraum ist nichts geplant."), kDefaultBarMs);
        co_return;
    }
    DogRepository* r = repoGuard.data();
    // The names are looked up now, so the builder below holds finished rows and does not need the
    // repository.
    auto rows = training::planPrintRows(entries, [r](const std::string& id) { return r->nameOf(id); }, choice->names);
    const QString sheet = zelvori::tr("plan.sheet_title", "Trainingsplan");
    const QStringList heads = training::planPrintHeads();
    const QString subtitle = training::planPrintSubtitle(first, last, choice->kinds);
    // Named before the await: the compiler destroys temporaries of a co_await expression twice.
    PdfBuildFn build = [sheet, heads, rows, subtitle] { return planTablePdf(sheet, heads, rows, subtitle); };
    // Names only the first day, also for longer periods: the week from 10.03.2025 gives
    // "Trainingsplan 2025-03-10".
    const QString title = sheet + QStringLiteral(" ") + qs(first);
    co_await outputPdf(guard, build, title);
}

}  // namespace zelvori::screens
