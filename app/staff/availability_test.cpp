#include "staff/availability.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::staff;

TEST(StaffDays, ParseAndShowDays) {
    struct Case { const char* what; Doc value; const char* day; };
    const Case cases[] = {
        {"iso with blanks", "  2024-03-07 ", "2024-03-07"},
        {"day.month.year padded", "7.3.2024", "2024-03-07"},
        {"two-digit parts", "17.11.2024", "2024-11-17"},
        {"unpadded iso", "2024-3-7", ""},
        {"slashes", "07/03/2024", ""},
        {"instant", "2024-03-07T10:00:00Z", ""},
        {"three-digit day", "107.3.2024", ""},
        {"missing", nullptr, ""},
        {"number", 20240307, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseDay(c.value), c.day);
    }
    EXPECT_EQ(fmtDay("2024-03-07"), "07.03.2024");
    EXPECT_EQ(fmtDay(""), "");
    EXPECT_EQ(fmtDay("07.03.2024"), "07.03.2024");
}

TEST(StaffDays, PlanRangeAndActive) {
    EXPECT_EQ(planRange({{"date", "2024-03-07"}}), (DayRange{"2024-03-07", "2024-03-07"}));
    EXPECT_EQ(planRange({{"date", "2024-03-07"}, {"dateEnd", "2024-03-05"}}), (DayRange{"2024-03-07", "2024-03-07"}));
    EXPECT_EQ(planRange({{"date", "7.3.2024"}, {"dateEnd", "2024-03-09"}}), (DayRange{"2024-03-07", "2024-03-09"}));
    EXPECT_EQ(planRange({{"date", "2024-03-07"}, {"dateEnd", "bald"}}), (DayRange{"2024-03-07", "2024-03-07"}));
    EXPECT_FALSE(planRange({{"date", "morgen"}, {"dateEnd", "2024-03-09"}}));
    EXPECT_FALSE(planRange(Doc::object()));

    EXPECT_TRUE(planActive({{"status", "unterwegs"}}));
    EXPECT_TRUE(planActive(Doc::object()));
    EXPECT_FALSE(planActive({{"status", "durchgeführt"}}));
    EXPECT_FALSE(planActive({{"status", "geplant"}, {"closed", true}}));
}
