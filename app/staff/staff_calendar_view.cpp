/*
 * Builds the texts and cell runs that a staff calendar shows from day cells, ISO dates and
 * conflicts. No function here keeps state; each result comes from the arguments plus the wording
 * that tr returns. Both the merging of neighbouring days and the lines inside a cell look items up
 * by their type string, so a plan has to carry the type "plan" to count in either. Runs are found
 * first, and a run's span then tells whether its cell is to be written in the merged form.
 */
#include "staff/staff_calendar_view.h"

#include "core/ids.h"
#include "core/settings.h"
#include "staff/availability.h"

#include <QTextBoundaryFinder>

namespace zelvori::staff {

namespace {

int calCountOf(const DayCell& cell, std::string_view type) {
    int n = 0;
    for (const auto& item : cell.items)
        if (item.type == type) ++n;
    return n;
}

// Starts or continues a run: a clash-free multi-day cell with exactly one plan.
const CalItem* calRunPlan(const DayCell& cell) {
    if (cell.kind != CellKind::multi || cell.conflict || calCountOf(cell, "plan") != 1) return nullptr;
    return calFirstOf(cell, "plan");
}

}  // namespace

// The pointer leads into cell.items, so it is valid only while that cell lives and its items stay
// unchanged.
const CalItem* calFirstOf(const DayCell& cell, std::string_view type) {
    for (const auto& item : cell.items)
        if (item.type == type) return &item;
    return nullptr;
}

QString calRangeLabel(std::string_view view, const QDateTime& anchor, std::string_view from, std::string_view to) {
    if (view == "day") return qs(fmtDay(from));
    if (view == "month")
        return QStringLiteral("%1/%2").arg(anchor.date().month(), 2, 10, QLatin1Char('0')).arg(anchor.date().year());
    const QDate first = dayFromIso(from);
    const QDate last = dayFromIso(to);
    // The first day alone is ambiguous when the week runs into another month or year.
    QString start = QString::number(first.day()) + QLatin1Char('.');
    // Equal month numbers in different years need the month as well, so the year is tested here
    // too. From 2026-12-28 to 2027-01-03 the start grows from "28." to "28.12." and then to
    // "28.12.2026".
    if (first.month() != last.month() || first.year() != last.year())
        start += QStringLiteral("%1.").arg(first.month(), 2, 10, QLatin1Char('0'));
    if (first.year() != last.year()) start += QString::number(first.year());
    return QStringLiteral("%1 – %2.%3.%4")
        .arg(start)
        .arg(last.day())
        .arg(last.month(), 2, 10, QLatin1Char('0'))
        .arg(last.year());
}

QString calKindLabel(const std::optional<std::string>& kind) {
    if (!kind) return {};
    if (*kind == "Training") return tr("kind.training", "Training");
    if (*kind == "Tour") return tr("kind.tour", "Tour");
    return qs(*kind);
}

// The runs cover each index exactly once and in order, because i moves on by the span just stored.
// Dates are not compared, so the caller must pass the cells in day order without gaps.
std::vector<CellRun> mergeRuns(const std::vector<DayCell>& cells) {
    std::vector<CellRun> runs;
    const int n = static_cast<int>(cells.size());
    for (int i = 0; i < n;) {
        int span = 1;
        if (const CalItem* plan = calRunPlan(cells[i]))
            while (i + span < n) {
                const CalItem* next = calRunPlan(cells[i + span]);
                if (!next || next->id != plan->id) break;
                ++span;
            }
        runs.push_back({i, span});
        i += span;
    }
    return runs;
}

CellLines cellLines(const DayCell& cell, bool merged) {
    CellLines out;
    switch (cell.kind) {
    case CellKind::available: {
        out.main = tr("av.available", "Verfügbar");
        if (const int tasks = calCountOf(cell, "task")) out.second = QStringLiteral("📋 ") + QString::number(tasks);
        break;
    }
    case CellKind::plan:
    case CellKind::multi: {
        const CalItem* plan = calFirstOf(cell, "plan");
        // A merged cell names the plan and its whole period, even where a clash has cut the run
        // shorter than the plan.
        if (merged && plan) {
            out.main = qs(plan->label);
            out.second = calWhen(plan->from, plan->to);
            break;
        }
        out.main = plan ? calKindLabel(plan->kind) : tr("kind.training", "Training");
        if (plan) out.second = qs(plan->summary.empty() ? plan->time : plan->summary);
        // Only the first plan is described and the others are counted: three plans add "  +2".
        if (const int plans = calCountOf(cell, "plan"); plans >= 2)
            out.second += QStringLiteral("  +") + QString::number(plans - 1);
        break;
    }
    case CellKind::sick:
    case CellKind::vacation:
    case CellKind::other: {
        // An absence item without a kind must not be shown as sick or vacation, so the neutral
        // text is used unless some absence item carries one. The wording itself follows cell.kind,
        // not the item's kind.
        bool kindKnown = false;
        for (const auto& item : cell.items)
            if (item.type == "absence" && item.kind) kindKnown = true;
        if (!kindKnown) out.main = tr("av.absent", "Nicht verfügbar");
        else out.main = absenceKindShort(cell.kind == CellKind::sick       ? "sick"
                                         : cell.kind == CellKind::vacation ? "vacation"
                                                                           : "other");
        break;
    }
    case CellKind::pending: out.main = tr("leave.pending_short", "Urlaubsantrag offen"); break;
    }
    return out;
}

// An unknown status matches everyone, as "all" does. Pending days satisfy none of the four named
// filters.
bool hasStatus(const std::set<CellKind>& kinds, std::string_view status) {
    if (status == "available") return kinds.count(CellKind::available) > 0;
    if (status == "busy") return kinds.count(CellKind::plan) > 0 || kinds.count(CellKind::multi) > 0;
    if (status == "sick") return kinds.count(CellKind::sick) > 0;
    if (status == "off") return kinds.count(CellKind::vacation) > 0 || kinds.count(CellKind::other) > 0;
    return true;
}

QString calConflictText(const CalConflict& conflict, const QString& name) {
    Doc params = Doc::object();
    params["name"] = name.toStdString();
    params["label"] = conflict.label;
    params["when"] = calWhen(conflict.from, conflict.to).toStdString();
    switch (conflict.kind) {
    case CalConflictKind::doubleBooked: return tr("cal.c_double", "{name}: Doppelbelegung {label} ({when}).", params);
    case CalConflictKind::absentTask:
        return tr("cal.c_absent_task", "{name}: Aufgabe „{label}“ liegt in einer Abwesenheit ({when}).", params);
    case CalConflictKind::absentPlan:
        return tr("cal.c_absent_plan", "{name}: „{label}“ liegt in einer Abwesenheit ({when}).", params);
    }
    return {};
}

QString nameInitials(const QString& name) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int end = 0;
    // Boundaries are offsets in UTF-16 units, which is what left() counts. A one-character name
    // reaches its end in the first pass, gets -1 in the second and keeps the first offset; an
    // empty name leaves end at 0.
    for (int i = 0; i < 2; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = static_cast<int>(next);
    }
    return name.left(end).toUpper();
}

}  // namespace zelvori::staff
