#pragma once
// What the staff calendar shows of its model: the range label, the lines of
// a cell, the runs of a multi-day plan drawn as one cell, the status filter,
// the conflict sentences and a member's initials. Periods read as calWhen
// (staff/availability.h) writes them.

#include "staff/availability.h"
#include "staff/staff_calendar.h"

#include <QDateTime>
#include <QString>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::staff {

// The navigation's label: the day, "02/2024" or "5. – 11.02.2024".
QString calRangeLabel(std::string_view view, const QDateTime& anchor, std::string_view from, std::string_view to);
// "Training", "Tour", any other kind unchanged; empty without one.
QString calKindLabel(const std::optional<std::string>& kind);

// The cell's first item of the type ("absence", "plan", "task", "leave"); null without one.
const CalItem* calFirstOf(const DayCell& cell, std::string_view type);

// Cells drawn together: `span` cells from `first`.
struct CellRun {
    int first = 0;
    int span = 1;

    bool operator==(const CellRun&) const = default;
};
// Neighbouring days of one multi-day plan without a clash become one run;
// every other cell is a run of one.
std::vector<CellRun> mergeRuns(const std::vector<DayCell>& cells);

struct CellLines {
    QString main;
    QString second;
};
// The cell's two lines in the day and week views; `merged` for a run of several days.
CellLines cellLines(const DayCell& cell, bool merged);

// The status filter ("all", "available", "busy", "sick", "off") over the kinds of a member's days.
bool hasStatus(const std::set<CellKind>& kinds, std::string_view status);

// One sentence for the conflict list; `name` is the member's shown name.
QString calConflictText(const CalConflict& conflict, const QString& name);

// The first two characters as the reader sees them, in capitals.
QString nameInitials(const QString& name);

}  // namespace zelvori::staff
