/*
 * Pins the day functions at their edges: month ends, leap years, clock changes, reversed spans and
 * texts that are no day. The recurrence cases run through one table, from a care document and a
 * range to the exact list of days. The cases with instants expect the local zone to be that of
 * Berlin and fail in a zone where the day turns at another hour.
 */
#include "calendar/calendar.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::calendar;
using Days = std::vector<std::string>;

namespace {
// Without endDate the key is left out altogether, which is not the same input as a text that does
// not parse.
Doc care(const char* date, const char* rec, const char* endDate = nullptr) {
    Doc d = {{"date", date}, {"recurrence", rec}};
    if (endDate) d["endDate"] = endDate;
    return d;
}
}  // namespace

TEST(CareOccurrences, Recurrences) {
    struct Case { const char* what; Doc care; const char* from; const char* to; Days days; };
    // Weekly from March 3 with the end day March 19 stops at March 17, because March 24 is past
    // it; with the end day March 24 that day still counts. Biweekly keeps the rhythm of its start,
    // so a range from March 10 begins with March 17. The daily entry from 2000 uses up its 5000
    // steps before the range begins and gives nothing.
    const Case cases[] = {
        {"monthly from the 31st clamps to month end", care("2025-01-31", "monthly"), "2025-01-01", "2025-04-30",
         {"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30"}},
        {"monthly from the 30th in a leap year", care("2024-01-30", "monthly"), "2024-01-01", "2024-03-31",
         {"2024-01-30", "2024-02-29", "2024-03-30"}},
        {"weekly ends before a Wednesday end day", care("2025-03-03", "weekly", "2025-03-19"), "2025-01-01",
         "2025-12-31", {"2025-03-03", "2025-03-10", "2025-03-17"}},
        {"weekly includes the end day itself", care("2025-03-03", "weekly", "2025-03-24"), "2025-01-01",
         "2025-12-31", {"2025-03-03", "2025-03-10", "2025-03-17", "2025-03-24"}},
        {"biweekly only from the range on", care("2025-03-03", "biweekly"), "2025-03-10", "2025-04-01",
         {"2025-03-17", "2025-03-31"}},
        {"daily across the clock change", care("2025-03-29", "daily"), "2025-03-29", "2025-03-31",
         {"2025-03-29", "2025-03-30", "2025-03-31"}},
        {"daily start more than 5000 days before the range", care("2000-01-01", "daily"), "2025-01-01",
         "2025-01-31", {}},
        {"single before the range", care("2025-02-01", "none"), "2025-03-01", "2025-03-31", {}},
        {"single inside the range", care("2025-03-05", "none"), "2025-03-01", "2025-03-31", {"2025-03-05"}},
        {"unknown recurrence is single", care("2025-03-05", "yearly"), "2025-03-01", "2025-03-31", {"2025-03-05"}},
        {"unparsable start", care("05.03.2025", "daily"), "2025-03-01", "2025-03-31", {}},
        {"end date that does not parse is ignored", care("2025-03-30", "daily", "bald"), "2025-03-01",
         "2025-04-01", {"2025-03-30", "2025-03-31", "2025-04-01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Order and number of days are compared as well, not just which days occur.
        EXPECT_EQ(careOccurrences(c.care, c.from, c.to), c.days);
    }
}

TEST(CareOccurrences, EntryWithoutDateStartsOnLocalDayOfAt) {
    // 23:30 UTC is already the next day in Berlin.
    Doc entry = {{"at", "2025-03-04T23:30:00.000Z"}, {"recurrence", "none"}};
    // Berlin is one hour ahead of UTC in early March, so the entry starts at 00:30 on March 5.
    EXPECT_EQ(careOccurrences(entry, "2025-03-01", "2025-03-31"), Days{"2025-03-05"});
}

TEST(DayFunctions, DayDiffAndLocalDay) {
    // The clocks change on March 30 and on October 26, inside these two spans. Counting full 24
    // hours would make the first span one day short.
    EXPECT_EQ(_dayDiff("2025-03-29", "2025-03-31"), 2);
    EXPECT_EQ(_dayDiff("2025-10-27", "2025-10-25"), -2);
    EXPECT_EQ(_dayDiff("", "2025-10-25"), 0);
    // February 30 has the shape of a day but does not exist, so it counts as none.
    EXPECT_EQ(_dayDiff("2025-02-30", "2025-10-25"), 0);
    // Berlin is two hours ahead in summer: 22:15 UTC is 00:15 on the next day.
    EXPECT_EQ(_dayOf("2025-06-30T22:15:00Z"), "2025-07-01");
    EXPECT_EQ(_dayOf(""), "");
    EXPECT_EQ(_dayOf("gestern"), "");
}

TEST(DayFunctions, EventCovers) {
    const Doc single = {{"date", "2025-03-05"}};
    const Doc span = {{"date", "2025-03-05"}, {"dateEnd", "2025-03-07"}};
    const Doc backwards = {{"date", "2025-03-05"}, {"dateEnd", "2025-03-01"}};
    const Doc emptyEnd = {{"date", "2025-03-05"}, {"dateEnd", ""}};
    EXPECT_TRUE(eventCovers(single, "2025-03-05"));
    EXPECT_FALSE(eventCovers(single, "2025-03-06"));
    EXPECT_TRUE(eventCovers(span, "2025-03-07"));
    EXPECT_FALSE(eventCovers(span, "2025-03-08"));
    // With an end before the date, not even the record's own day is covered; an empty end counts
    // as the date itself.
    EXPECT_FALSE(eventCovers(backwards, "2025-03-05"));
    EXPECT_TRUE(eventCovers(emptyEnd, "2025-03-05"));
    // Both texts are empty here and would compare as equal, so this needs the check for a missing
    // date.
    EXPECT_FALSE(eventCovers(Doc::object(), ""));
}

TEST(DayFunctions, TourDays) {
    EXPECT_EQ(tourDays({{"date", "2025-02-27"}, {"dateEnd", "2025-03-02"}}),
              (Days{"2025-02-27", "2025-02-28", "2025-03-01", "2025-03-02"}));
    EXPECT_EQ(tourDays({{"date", "2025-02-27"}, {"dateEnd", "2025-02-27"}}), Days{"2025-02-27"});
    // A reversed span still gives its first day, unlike in eventCovers.
    EXPECT_EQ(tourDays({{"date", "2025-02-27"}, {"dateEnd", "2025-02-20"}}), Days{"2025-02-27"});
    // 2024 has 366 days, so January 2 is 367 days away and the span shrinks to its start. One day
    // less, below, is the longest span listed in full.
    EXPECT_EQ(tourDays({{"date", "2024-01-01"}, {"dateEnd", "2025-01-02"}}), Days{"2024-01-01"});
    EXPECT_EQ(tourDays({{"date", "2024-01-01"}, {"dateEnd", "2025-01-01"}}).size(), 367u);
    EXPECT_EQ(tourDays({{"date", "morgen"}}), Days{"morgen"});
    // Without a date the list holds one empty text; it is not empty.
    EXPECT_EQ(tourDays(Doc::object()), Days{""});
}

TEST(DayFunctions, DayDisplay) {
    EXPECT_EQ(dayDisplay("2025-03-07"), "07.03.2025");
    EXPECT_EQ(dayDisplay(""), "");
    EXPECT_EQ(dayDisplay("2025-03"), "2025-03");
    // Only the first ten characters count, so a time after the day is dropped.
    EXPECT_EQ(dayDisplay("2025-03-07T10:00"), "07.03.2025");
}
