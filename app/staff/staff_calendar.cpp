/*
 * Turns absences, plans, tasks and leave requests into day cells, clashes and figures for the
 * staff calendar. cellFor gathers what one member has on one day and picks a single kind for it;
 * calCounts runs it for each member and day and hands the resulting set of kinds to countMember.
 * calendarConflicts does not go through cells but compares whole date ranges, so a clash lasting
 * several days is one entry. Days travel as ISO texts, whose alphabetical order is also their
 * order in time, and QDate is used only where days are added or months and weeks are worked out.
 */
#include "staff/staff_calendar.h"

#include "core/ids.h"
#include "staff/availability.h"
#include "staff/leave.h"
#include "training/gespanne.h"
#include "training/week_plan.h"

#include <algorithm>
#include <set>

namespace zelvori::staff {

namespace {

// An absence whose range cannot be read keeps empty from and to texts but is still listed.
CalItem absenceItem(const Doc& absence) {
    CalItem item;
    item.type = "absence";
    item.id = textOf(absence, "id");
    item.label = textOf(absence, "kind");
    if (const auto r = absRange(absence)) {
        item.from = r->from;
        item.to = r->to;
    }
    // Left unset when the absence carries no kind, so the reader of the item can tell that apart
    // from an empty kind; the label is empty in both cases.
    if (fieldPresent(absence, "kind")) item.kind = textOf(absence, "kind");
    return item;
}

CalItem planItem(std::string_view uid, const std::string& id, const Doc& plan) {
    CalItem item;
    item.type = "plan";
    item.id = id;
    // The first non-empty text wins, so a team name that is present but empty is passed over here,
    // unlike in calPlanLabel.
    if (!textOf(plan, "tourName").empty()) item.label = textOf(plan, "tourName");
    else if (!textOf(plan, "teamName").empty()) item.label = textOf(plan, "teamName");
    else if (!textOf(plan, "kind").empty()) item.label = textOf(plan, "kind");
    else item.label = "Training";
    item.time = textOf(plan, "time");
    if (const auto r = planRange(plan)) {
        item.from = r->from;
        item.to = r->to;
    }
    item.kind = fieldPresent(plan, "kind") ? textOf(plan, "kind") : std::string("Training");
    // Passing uid limits the summary to the units this member guides: with two dogs in their own
    // unit and one in a colleague's, it reads "1 Guide, 2 Hunde".
    if (textOf(plan, "kind") == "Tour" && !training::gespanneOf(plan).empty())
        item.summary = training::tourSummaryText(training::tourSummary(plan, std::string(uid))).toStdString();
    return item;
}

// An open task of uid due on `day`.
bool calTaskOn(const Doc& task, std::string_view uid, std::string_view day) {
    // fieldDay brings the due date into ISO form first, so a task due "7.3.2024" matches the day
    // "2024-03-07".
    return !boolean(task, "done") && textOf(task, "assignee") == uid && fieldDay(task, "due") == day;
}

// The conflicts' name of a plan: the team, else the kind, else `fallback`.
std::string calPlanLabel(const Doc& plan, std::string_view fallback) {
    // Presence decides, not content: an empty team name gives an empty label and does not fall
    // through to the kind.
    if (fieldPresent(plan, "teamName")) return textOf(plan, "teamName");
    if (fieldPresent(plan, "kind")) return textOf(plan, "kind");
    return std::string(fallback);
}

}  // namespace

// Entries are added in a fixed order: absences, plans, tasks, leave. The kind follows a ranking
// instead: absence before plan, plan before leave request, and otherwise available. An open task
// adds an entry and may cause a conflict but never changes the kind.
DayCell cellFor(std::string_view uid, std::string_view day, const std::vector<Doc>& absences, const DocMap& plans,
                const DocMap& tasks, const std::vector<Doc>& pending) {
    DayCell cell;
    cell.day = std::string(day);
    const std::vector<Doc> absent = absencesOf(uid, day, day, absences);
    for (const auto& a : absent) cell.items.push_back(absenceItem(a));

    const DocList dayPlans = plansOf(uid, day, day, plans);
    bool multi = false;
    for (const auto& [id, plan] : dayPlans) {
        cell.items.push_back(planItem(uid, id, plan));
        // One plan of several days is enough to mark the cell as multi, even beside a one-day
        // training.
        if (isMultiDay(plan)) multi = true;
    }

    int taskCount = 0;
    for (const auto& [id, task] : tasks) {
        if (!calTaskOn(task, uid, day)) continue;
        CalItem item;
        item.type = "task";
        item.id = id;
        item.label = textOf(task, "title");
        item.from = item.to = std::string(day);
        cell.items.push_back(std::move(item));
        ++taskCount;
    }

    const std::optional<Doc> leave = pendingOf(uid, day, day, pending);
    if (leave) {
        CalItem item;
        item.type = "leave";
        item.id = textOf(*leave, "id");
        item.label = textOf(*leave, "kind");
        if (const auto r = leaveRange(*leave)) {
            item.from = r->from;
            item.to = r->to;
        }
        // Set even when the request has no kind, which then reads as an empty text and not as
        // unset, as it would for an absence.
        item.kind = textOf(*leave, "kind");
        cell.items.push_back(std::move(item));
    }

    const bool isAbsent = !absent.empty();
    // Two plans on one day clash whatever their times, since times are not compared. A plan
    // together with a task is no conflict, and a leave request plays no part.
    cell.conflict = (isAbsent && (!dayPlans.empty() || taskCount > 0)) || dayPlans.size() > 1;
    if (isAbsent) {
        // With several absences on the day the first one decides the colour. A kind that is
        // missing or unknown gives `other`.
        const std::string kind = textOf(absent.front(), "kind");
        cell.kind = kind == "sick" ? CellKind::sick : kind == "vacation" ? CellKind::vacation : CellKind::other;
    } else if (!dayPlans.empty()) {
        cell.kind = multi ? CellKind::multi : CellKind::plan;
    } else if (leave) {
        cell.kind = CellKind::pending;
    }
    return cell;
}

std::vector<CalConflict> calendarConflicts(const std::vector<std::string>& uids, std::string_view from,
                                           std::string_view to, const std::vector<Doc>& absences, const DocMap& plans,
                                           const DocMap& tasks) {
    std::vector<CalConflict> out;
    for (const auto& uid : uids) {
        const DocList mine = plansOf(uid, from, to, plans);
        for (const auto& [id, plan] : mine) {
            const auto r = planRange(plan);
            // Absences are looked up over the plan's whole range, not over from..to. A tour from 1
            // to 10 March viewed on the 9th therefore still reports its clash with an absence on
            // the 2nd and 3rd.
            for (const auto& a : absencesOf(uid, r->from, r->to, absences)) {
                const auto ar = absRange(a);
                // The overlap runs from the later start to the earlier end: a plan from the 4th to
                // the 8th and an absence on the 5th and 6th give the 5th to the 6th.
                out.push_back({uid, CalConflictKind::absentPlan, std::max(r->from, ar->from), std::min(r->to, ar->to),
                               calPlanLabel(plan, "Training")});
            }
        }
        for (size_t i = 0; i < mine.size(); ++i) {
            const auto a = planRange(mine[i].second);
            // Starting after i reports each pair once and never pairs a plan with itself; three
            // plans that all overlap give three entries.
            for (size_t k = i + 1; k < mine.size(); ++k) {
                const auto b = planRange(mine[k].second);
                // Both ends belong to the range, so a plan ending on the 8th clashes with one
                // starting on the 8th.
                if (a->to < b->from || b->to < a->from) continue;
                out.push_back({uid, CalConflictKind::doubleBooked, std::max(a->from, b->from), std::min(a->to, b->to),
                               calPlanLabel(mine[i].second, "") + " / " + calPlanLabel(mine[k].second, "")});
            }
        }
        for (const auto& [id, task] : tasks) {
            if (boolean(task, "done") || textOf(task, "assignee") != uid) continue;
            const std::string due = fieldDay(task, "due");
            if (due.empty() || due < from || due > to) continue;
            // Only whether an absence exists matters here, so a task is reported once even if
            // several absences cover its day.
            if (absencesOf(uid, due, due, absences).empty()) continue;
            out.push_back({uid, CalConflictKind::absentTask, due, due, textOf(task, "title")});
        }
    }
    // Being stable, the sort keeps entries with the same first day in the order they were added:
    // by member as given, then absent plans, double bookings and absent tasks.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    return out;
}

// The set is taken by value because it is changed here. A member may count in several figures but
// only once in each, so a set with both plan and multi adds one to planned.
void countMember(CalCounts& counts, std::set<CellKind> kinds) {
    // Without its request the day would be available.
    if (kinds.erase(CellKind::pending)) kinds.insert(CellKind::available);
    if (kinds.count(CellKind::available)) ++counts.available;
    if (kinds.count(CellKind::plan) || kinds.count(CellKind::multi)) ++counts.planned;
    if (kinds.count(CellKind::sick)) ++counts.sick;
    if (kinds.count(CellKind::vacation) || kinds.count(CellKind::other)) ++counts.away;
}

CalCounts calCounts(const std::vector<std::string>& uids, const std::vector<std::string>& days,
                    const std::vector<Doc>& absences, const DocMap& plans, const DocMap& tasks) {
    CalCounts counts;
    for (const auto& uid : uids) {
        std::set<CellKind> kinds;
        // The set merges equal days, so five sick days still count as one sick member. With no
        // days it stays empty and the member adds to no figure.
        for (const auto& day : days) kinds.insert(cellFor(uid, day, absences, plans, tasks).kind);
        countMember(counts, std::move(kinds));
    }
    return counts;
}

std::pair<std::string, std::string> viewRange(std::string_view view, const QDateTime& anchor) {
    const QDate d = anchor.date();
    if (view == "day") return {isoDay(d), isoDay(d)};
    if (view == "month") {
        const QDate first(d.year(), d.month(), 1);
        // One day before the first of the next month, which gives the right end for months of any
        // length, leap years and December included.
        return {isoDay(first), isoDay(first.addMonths(1).addDays(-1))};
    }
    const QDate monday = training::weekStartOf(d);
    return {isoDay(monday), isoDay(monday.addDays(6))};
}

QDateTime shiftAnchor(std::string_view view, const QDateTime& anchor, int step) {
    // Steps are taken on the date alone, so a change to or from summer time cannot shift the
    // result by an hour. Month steps start from the first, as the 31st does not exist in every
    // month.
    const QDate d = anchor.date();
    QDate out;
    if (view == "month") out = QDate(d.year(), d.month(), 1).addMonths(step);
    else if (view == "day") out = d.addDays(step);
    else out = d.addDays(7LL * step);
    return QDateTime(out, QTime(0, 0));
}

std::vector<std::string> daysBetween(std::string_view from, std::string_view to) {
    std::vector<std::string> out;
    const QDate first = dayFromIso(from);
    const QDate last = dayFromIso(to);
    if (!first.isValid() || !last.isValid()) return out;
    // A reversed range fails the first check and stays empty. A range that is too long loses its
    // last days, not its first.
    for (QDate d = first; d <= last && static_cast<int>(out.size()) < kMaxCalendarDays; d = d.addDays(1))
        out.push_back(isoDay(d));
    return out;
}

QDateTime weekStart(const QDate& date) { return QDateTime(training::weekStartOf(date), QTime(0, 0)); }

}  // namespace zelvori::staff
