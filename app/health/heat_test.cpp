/*
 * Checks the heat rules on small hand-built care maps, with today passed in as text so that the
 * results do not depend on the clock. The first two tests cover the state of an entry and the
 * choice between entries, the others the prediction and the texts. Heat length is 21 days wherever
 * it is passed.
 */
#include "health/heat.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::health;

namespace {

// Makes a map with one heat entry under the id "c1". A null end or kind leaves the field out
// altogether, which is how the cases reach the estimated end and the kind worked out from "at".
DocMap heats(const char* dog, const char* start, const char* end = nullptr, const char* kind = nullptr,
             const char* at = "2025-03-01T08:00:00Z") {
    Doc d = {{"dogId", dog}, {"type", "Läufigkeit"}, {"date", start}, {"at", at}};
    if (end) d["heatEnd"] = end;
    if (kind) d["heatEndKind"] = kind;
    return {{"c1", d}};
}

}  // namespace

TEST(HeatState, StatusByDayAndEnd) {
    struct Case { const char* what; DocMap care; const char* today; const char* status; const char* endKind; int day; };
    // The rows sit on both sides of each limit: day 21 against 22 for the length, the end day
    // against its neighbour for given ends. The two rows without a kind differ in "at" alone, and
    // that turns the same end from confirmed to expected.
    const Case cases[] = {
        {"first day", heats("d1", "2025-03-01"), "2025-03-01", "active", "estimated", 1},
        {"last day of length", heats("d1", "2025-03-01"), "2025-03-21", "active", "estimated", 21},
        {"past the length", heats("d1", "2025-03-01"), "2025-03-22", "ended", "estimated", 22},
        {"confirmed end today", heats("d1", "2025-03-01", "2025-03-10", "confirmed"), "2025-03-10", "ended", "confirmed", 10},
        {"confirmed end ahead", heats("d1", "2025-03-01", "2025-03-10", "confirmed"), "2025-03-09", "active", "confirmed", 9},
        {"expected end today", heats("d1", "2025-03-01", "2025-03-10", "expected"), "2025-03-10", "active", "expected", 10},
        {"expected end passed", heats("d1", "2025-03-01", "2025-03-10", "expected"), "2025-03-11", "check", "expected", 11},
        {"end without kind entered afterwards", heats("d1", "2025-03-01", "2025-03-10", nullptr, "2025-03-11T09:00:00Z"),
         "2025-03-12", "ended", "confirmed", 12},
        {"end without kind entered in advance", heats("d1", "2025-03-01", "2025-03-10", nullptr, "2025-03-02T09:00:00Z"),
         "2025-03-12", "check", "expected", 12},
        {"day counts calendar days over the clock change", heats("d1", "2025-03-29"), "2025-03-31", "active", "estimated", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = heatState(c.care, "d1", c.today, 21);
        // Stops the test before an empty state is dereferenced below.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->status, c.status);
        EXPECT_EQ(s->endKind, c.endKind);
        EXPECT_EQ(s->day, c.day);
        EXPECT_EQ(s->entryId, "c1");
    }
}

TEST(HeatState, WhichEntryIsCurrent) {
    // None of these has an end, so they all run on the estimated length. c4 belongs to another dog
    // and c5 has another type; both start later than c2 and would win on 2025-03-04 if either
    // filter failed.
    DocMap care = {
        {"c1", {{"dogId", "d1"}, {"type", "Läufigkeit"}, {"date", "2025-03-01"}}},
        {"c2", {{"dogId", "d1"}, {"type", "Läufigkeit"}, {"date", "2025-03-01"}}},
        {"c3", {{"dogId", "d1"}, {"type", "Läufigkeit"}, {"date", "2025-03-05"}}},
        {"c4", {{"dogId", "d2"}, {"type", "Läufigkeit"}, {"date", "2025-03-04"}}},
        {"c5", {{"dogId", "d1"}, {"type", "Tierarzt"}, {"date", "2025-03-04"}}},
    };
    EXPECT_EQ(heatState(care, "d1", "2025-03-04", 21)->entryId, "c2");  // equal dates: greater id; c3 is in the future
    EXPECT_EQ(heatState(care, "d1", "2025-03-05", 21)->entryId, "c3");
    // The day before the first start, so no entry has begun yet.
    EXPECT_FALSE(heatState(care, "d1", "2025-02-28", 21));
    EXPECT_FALSE(heatState(care, "d3", "2025-03-05", 21));
    // Day 2 of c3.
    EXPECT_TRUE(heatEntryRunning(care, "c3", "2025-03-06", 21));
    EXPECT_FALSE(heatEntryRunning(care, "c2", "2025-03-06", 21));  // older entry of a dog with a newer heat
    EXPECT_FALSE(heatEntryRunning(care, "c9", "2025-03-06", 21));
}

TEST(HeatPrediction, GapFromHistory) {
    // One heat gives no gap to average, so the default of 182 days is added to 2025-01-10.
    auto one = heatPrediction(heats("d1", "2025-01-10"), "d1");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->next, "2025-07-11");
    // The ids run against the start days on purpose: without sorting, the last heat and the gaps
    // would come out wrong. The gaps are 182 and 184 days, on average 183.
    DocMap three = {
        {"a", {{"dogId", "d1"}, {"type", "Läufigkeit"}, {"date", "2025-01-01"}}},
        {"b", {{"dogId", "d1"}, {"type", "Läufigkeit"}, {"date", "2024-01-01"}}},
        {"c", {{"dogId", "d1"}, {"type", "Läufigkeit"}, {"date", "2024-07-01"}}},
    };
    auto p = heatPrediction(three, "d1");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->heats, (std::vector<std::string>{"2024-01-01", "2024-07-01", "2025-01-01"}));
    EXPECT_EQ(p->last, "2025-01-01");
    EXPECT_EQ(p->next, "2025-07-03");
    EXPECT_FALSE(heatPrediction(three, "d2"));
    EXPECT_EQ(heatAddDays("2025-03-29", 1), "2025-03-30");
}

TEST(HeatText, ByState) {
    // The values follow the field order of HeatState: entryId, end, endKind, status, day.
    // Reordering the struct would silently swap the strings here.
    HeatState active{"c1", "", "estimated", "active", 4};
    HeatState expected{"c1", "2025-03-10", "expected", "active", 4};
    HeatState check{"c1", "2025-03-10", "expected", "check", 12};
    HeatState confirmed{"c1", "2025-03-10", "confirmed", "active", 4};
    EXPECT_EQ(heatText(std::nullopt), "");
    EXPECT_EQ(heatText(active), "Läufigkeit (Tag 4) · Ende nicht erfasst (Standarddauer)");
    EXPECT_EQ(heatText(expected), "Läufigkeit (Tag 4) · bis voraussichtlich 10.03.2025");
    EXPECT_EQ(heatText(check), "Läufigkeitsende prüfen.");
    // A confirmed end is not mentioned in the text, even while the heat is active; heatKindLabel
    // reports it.
    EXPECT_EQ(heatText(confirmed), "Läufigkeit (Tag 4)");
    EXPECT_EQ(heatKindLabel(active), "");
    EXPECT_EQ(heatKindLabel(expected), "Voraussichtliches Ende");
    EXPECT_EQ(heatKindLabel(confirmed), "Ende bestätigt");
    // The kind is dropped because there is no heatEnd. The comparison is on dumped text, so it
    // also fixes the order of the keys.
    EXPECT_EQ(heatDesc({{"date", "2025-03-01"}, {"heatEndKind", "expected"}}).dump(),
              R"({"start":"2025-03-01","end":"","kind":""})");
}
