#pragma once
// Day functions over ISO day texts: spans of dated records, occurrences of
// recurring care entries, and the way a day is shown.

#include "core/doc.h"

#include <QDate>

#include <string>
#include <string_view>
#include <vector>

namespace zelvori::calendar {

// True when the record's "date" is set, "date" <= day and day <= its end
// ("dateEnd" when set, else "date"), all compared as texts.
bool eventCovers(const Doc& doc, std::string_view day);

// Every day of a multi-day record ("date" to "dateEnd", at most 366 days apart);
// the single "date" otherwise, unchanged when it is not a day.
std::vector<std::string> tourDays(const Doc& plan);

// The days on which the care entry falls within from..to (both included),
// ascending. from and to are ISO days (an instant counts by its local day).
std::vector<std::string> careOccurrences(const Doc& care, std::string_view from, std::string_view to);
// The same days as dates, for callers that compare many of them.
std::vector<QDate> careOccurrenceDays(const Doc& care, std::string_view from, std::string_view to);

// "DD.MM.YYYY" of an ISO day; a text shorter than 10 characters unchanged.
std::string dayDisplay(std::string_view day);

// Local ISO day of an ISO-8601 instant, "" when missing or unparsable.
std::string _dayOf(std::string_view instant);
std::string _localDay(std::string_view instant);

// Whole calendar days from a to b (negative when b is earlier), 0 when either
// is not a day.
int _dayDiff(std::string_view a, std::string_view b);

}  // namespace zelvori::calendar
