/*
 * Checks the weight log with small hand-made entry lists: when a weight adds an entry, how entries
 * are ordered, how values are written and what a deletion leaves. Most lists are deliberately
 * untidy, with equal dates, entries out of order, unreadable values or elements that are no maps.
 * Ids come from a counter, so whole entries can be compared exactly.
 */
#include "dogs/weight.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dogs;

namespace {
// The counter is shared, because std::function may be copied; all copies then go on counting
// together, giving "w1", "w2" and so on.
std::function<std::string()> ids() {
    auto n = std::make_shared<int>(0);
    return [n] { return "w" + std::to_string(++*n); };
}
Doc entry(const char* id, const char* date, const Doc& value) { return {{"id", id}, {"date", date}, {"value", value}}; }
}  // namespace

TEST(WeightLog, AddsEntryForChangedWeight) {
    auto out = weightLogIfChanged(Doc(), 24.5, "u1", ids(), "2025-03-01");
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 1u);
    EXPECT_EQ((*out)[0], (Doc{{"id", "w1"}, {"date", "2025-03-01"}, {"value", "24.5"}, {"by", "u1"}}));

    // No "by" for an empty uid; text with a comma counts.
    out = weightLogIfChanged(Doc::array(), "24,5", "", ids(), "2025-03-01");
    ASSERT_TRUE(out);
    EXPECT_FALSE((*out)[0].contains("by"));
    EXPECT_EQ((*out)[0]["value"], "24.5");
}

TEST(WeightLog, DecidesAgainstNewestEntry) {
    struct Case {
        const char* what;
        Doc log;
        Doc weight;
        bool adds;
    };
    // The newest entry is 24.5 of 1 February. The bare 17 at the end is no map and must not be
    // taken for the newest.
    const Doc log = Doc::array({entry("a", "2025-01-01", "25"), entry("b", "2025-02-01", "24.5"), 17});
    const Case cases[] = {
        {"equal to newest", log, 24.5, false},
        {"equal to an older entry only", log, 25, true},
        {"newest not a number", Doc::array({entry("a", "2025-01-01", "x")}), 24.5, true},
        {"same day: later in the log counts",
         Doc::array({entry("a", "2025-02-01", "20"), entry("b", "2025-02-01", "21")}),
         21,
         false},
        {"same day: earlier in the log does not count",
         Doc::array({entry("a", "2025-02-01", "20"), entry("b", "2025-02-01", "21")}),
         20,
         true},
        {"newest by date, not by position",
         Doc::array({entry("a", "2025-03-01", "30"), entry("b", "2025-02-01", "21")}),
         30,
         false},
        {"empty text", log, "", false},
        {"abc", log, "abc", false},
        {"zero", log, 0, false},
        {"negative", log, -2, false},
        {"null", log, nullptr, false},
        {"nan text", log, "nan", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = weightLogIfChanged(c.log, c.weight, "u", ids(), "2025-03-05");
        EXPECT_EQ(out.has_value(), c.adds);
    }
    // Non-map elements are left out of the written list.
    auto out = weightLogIfChanged(log, 26, "u", ids(), "2025-03-05");
    ASSERT_TRUE(out);
    // The two real entries plus the new one; the 17 is gone.
    EXPECT_EQ(out->size(), 3u);
    EXPECT_EQ(out->back()["date"], "2025-03-05");
}

TEST(WeightLog, NoEntryAfterDeathDay) {
    // One day after the death nothing is added, on the day itself it is, and a text that is no
    // date sets no limit.
    EXPECT_FALSE(weightLogIfChanged(Doc(), 20, "u", ids(), "2025-03-02", "2025-03-01"));
    EXPECT_TRUE(weightLogIfChanged(Doc(), 20, "u", ids(), "2025-03-01", "2025-03-01"));
    EXPECT_TRUE(weightLogIfChanged(Doc(), 20, "u", ids(), "2025-03-02", "unbekannt"));
}

TEST(WeightLog, Format) {
    const std::pair<double, const char*> cases[] = {
        {25, "25"}, {25.5, "25.5"}, {24.948, "24.948"}, {24.9504, "24.95"}, {0.0004, "0"}, {100, "100"}};
    for (auto [x, want] : cases) EXPECT_EQ(_fmt(x), want) << x;
    // 55 lb as typed on the card in US units.
    EXPECT_EQ(_fmt(weightRound3(55 * 0.45359237)), "24.948");
    // -1.0005 * 1000 is about -1000.5 and rounds away from zero to -1001.
    EXPECT_DOUBLE_EQ(weightRound3(-1.0005), -1.001);
}

TEST(WeightLog, NewestFirstDiffAndDelete) {
    // b and c share a date and have no instant, so c, written later, is the newest. The difference
    // is then 24.5 - 24 = 0.5.
    const Doc log = Doc::array({entry("a", "2025-01-01", "25"), entry("b", "2025-02-01", "24"),
                                entry("c", "2025-02-01", "24.5"), "junk"});
    auto e = weightsNewestFirst(log);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]["id"], "c");
    EXPECT_EQ(e[1]["id"], "b");
    EXPECT_EQ(e[2]["id"], "a");
    EXPECT_DOUBLE_EQ(*weightDiff(log), 0.5);
    EXPECT_FALSE(weightDiff(Doc::array({entry("a", "2025-01-01", "25")})));
    EXPECT_FALSE(weightDiff(Doc::array({entry("a", "2025-01-01", "25"), entry("b", "2025-01-02", "?")})));
    // The value may be a number as well as text, and a loss of weight comes out negative.
    EXPECT_DOUBLE_EQ(*weightDiff(Doc::array({entry("a", "2025-01-01", "25"), entry("b", "2025-01-02", 24.5)})), -0.5);

    Doc rest = weightLogWithout(log, "c");
    // The deletion also drops the element that is no map, and the rest is in ascending order.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0]["id"], "a");
    EXPECT_EQ(rest[1]["id"], "b");
}
