#pragma once
// The staff calendar's model: what one member has on one day, which colour
// the day shows and whether it clashes; the clashes and figures over a shown
// period; and the day arithmetic of the day, week and month views. Pure
// functions over the repository's collections; the caller passes the clock.

#include "core/doc.h"

#include <QDate>
#include <QDateTime>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::staff {

enum class CellKind { available, plan, multi, sick, vacation, other, pending };

// One entry of a cell.
struct CalItem {
    std::string type;  // "absence", "plan", "task" or "leave"
    std::string id;
    std::string label;
    std::string time;
    std::string from;  // ISO days
    std::string to;
    std::optional<std::string> kind;
    std::string summary;  // a tour's counts of the units this member guides

    bool operator==(const CalItem&) const = default;
};

struct DayCell {
    std::string day;
    CellKind kind = CellKind::available;
    std::vector<CalItem> items;  // absences, plans, tasks, then the leave request
    bool conflict = false;

    bool operator==(const DayCell&) const = default;
};

enum class CalConflictKind { absentPlan, absentTask, doubleBooked };

struct CalConflict {
    std::string uid;
    CalConflictKind kind = CalConflictKind::absentPlan;
    std::string from;
    std::string to;
    std::string label;

    bool operator==(const CalConflict&) const = default;
};

// How many members have at least one day of each sort.
struct CalCounts {
    int available = 0;
    int planned = 0;
    int sick = 0;
    int away = 0;

    bool operator==(const CalCounts&) const = default;
};

// uid's day: `absences` as the viewer sees them, each with its id under "id";
// `pending` the open leave requests, each with its id under "id".
DayCell cellFor(std::string_view uid, std::string_view day, const std::vector<Doc>& absences, const DocMap& plans,
                const DocMap& tasks, const std::vector<Doc>& pending = {});

// Plans inside absences, double bookings and open tasks due on a day of
// absence, for the given members over from..to, earliest first.
std::vector<CalConflict> calendarConflicts(const std::vector<std::string>& uids, std::string_view from,
                                           std::string_view to, const std::vector<Doc>& absences, const DocMap& plans,
                                           const DocMap& tasks);

// Adds a member whose days have `kinds` to the figures; a day only
// requested (pending) counts as available.
void countMember(CalCounts& counts, std::set<CellKind> kinds);

// Over `days`, without leave requests: a day only requested still counts as available.
CalCounts calCounts(const std::vector<std::string>& uids, const std::vector<std::string>& days,
                    const std::vector<Doc>& absences, const DocMap& plans, const DocMap& tasks);

// The first and last ISO day that the view ("day", "week", else "month")
// shows around the local `anchor`.
std::pair<std::string, std::string> viewRange(std::string_view view, const QDateTime& anchor);
// The anchor `step` periods of the view away, at local midnight.
QDateTime shiftAnchor(std::string_view view, const QDateTime& anchor, int step);
// from..to day by day, at most kMaxCalendarDays; empty when reversed or unreadable.
inline constexpr int kMaxCalendarDays = 400;
std::vector<std::string> daysBetween(std::string_view from, std::string_view to);
// The Monday of the date's week at local midnight.
QDateTime weekStart(const QDate& date);

}  // namespace zelvori::staff
