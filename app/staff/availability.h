#pragma once
// Day rules shared by the staff, plan and calendar screens: reading and showing
// a day, the days a plan covers and whether it still counts for planning.

#include "core/doc.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelvori::staff {

// "YYYY-MM-DD" of any value: the trimmed text when it has that form, a
// day.month.year text rewritten with two-digit month and day, else "".
std::string parseDay(const Doc& value);

// "dd.mm.yyyy" of a day that splits at "-" into three parts; any other text unchanged.
std::string fmtDay(std::string_view day);

struct DayRange {
    std::string from;  // first day
    std::string to;    // last day, never before from

    bool operator==(const DayRange&) const = default;
};

// The days a plan covers: "date" to "dateEnd" (to "date" when the end is
// missing, unreadable or earlier); none without a readable "date".
std::optional<DayRange> planRange(const Doc& plan);

// A plan still counts for planning unless it is done or closed.
bool planActive(const Doc& plan);

}  // namespace zelvori::staff
