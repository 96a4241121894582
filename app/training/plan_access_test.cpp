/*
 * Pins down the plan readers with tables of cases: tour names and their fallbacks, whole-text
 * number reading, and the right to change a plan. The table loops name the running case through
 * SCOPED_TRACE, so a failure shows which row broke.
 */
#include "training/plan_access.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace zelvori;
using namespace zelvori::training;

TEST(PlanAccess, TourTextAndLabels) {
    struct Case { const char* what; Doc plan; const char* text; };
    const Case cases[] = {
        {"tour name trimmed", {{"kind", "Tour"}, {"tourName", "  Nordkapp "}, {"tourType", "Tagestour"}}, "Nordkapp"},
        {"tour without name", {{"kind", "Tour"}, {"tourName", "  "}, {"tourType", "Mehrtagestour"}}, "Mehrtagestour"},
        {"old activity with name", {{"kind", "Sonstiges"}, {"tourName", "Fotoshooting"}}, "Fotoshooting"},
        {"old activity bare", {{"kind", "Sonstiges"}}, ""},
        {"training ignores name", {{"kind", "Training"}, {"tourName", "Runde"}}, ""},
        {"unknown type", {{"kind", "Tour"}, {"tourType", "Nachttour"}}, "Sonstige"},
        {"old coffee tour", {{"kind", "Tour"}, {"tourType", "Kaffeetour"}}, "Kaffeetour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tourText(c.plan), QString::fromUtf8(c.text));
    }
    // An empty type passed straight to tourTypeLabel gives "Sonstige", whereas tourText returns ""
    // for a plan without a type, as the "old activity bare" row shows.
    EXPECT_EQ(tourTypeLabel(""), "Sonstige");
    EXPECT_EQ(tourTypeLabel("Tagestour"), "Tagestour");
}

TEST(PlanAccess, WholeTextNumbers) {
    struct Case { const char* what; Doc value; std::optional<double> n; };
    const Case cases[] = {
        {"comma with blanks", " 7,25 ", 7.25},
        {"point", "12.5", 12.5},
        {"integer number", 7, 7.0},
        {"fraction number", 2.5, 2.5},
        {"negative", "-3", -3.0},
        {"unit after number", "12 km", std::nullopt},
        {"empty", "", std::nullopt},
        {"two points", "1.2.3", std::nullopt},
        {"word", "abc", std::nullopt},
        {"exponent", "1e3", std::nullopt},
        {"null", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing optionals checks both whether a number was found and its value; 7.25, 12.5 and
        // 2.5 are exact in binary, so plain equality holds.
        EXPECT_EQ(_num(c.value), c.n);
    }
    EXPECT_EQ(_num(QStringLiteral(" 12,5 ")), 12.5);

    // A German process locale must not change how a point is read.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null where this locale is not installed, and the two checks are then
    // skipped rather than failed.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(_num("7.25"), 7.25);
        EXPECT_EQ(_num("7,25"), 7.25);
    }
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(PlanAccess, MayChangePlan) {
    // The assignee 3 is stored as a number on purpose, to show that the match is made on text.
    const Doc plan = {{"createdBy", "u1"}, {"assignedTo", {"u2", 3}}};
    EXPECT_TRUE(mayChangePlan(plan, "u1", false));
    EXPECT_TRUE(mayChangePlan(plan, "u2", false));
    EXPECT_TRUE(mayChangePlan(plan, "3", false));
    EXPECT_FALSE(mayChangePlan(plan, "u9", false));
    EXPECT_TRUE(mayChangePlan(plan, "u9", true));
    // A bare string where a list belongs grants nothing, even if it equals the uid.
    EXPECT_FALSE(mayChangePlan({{"assignedTo", "u9"}}, "u9", false));
}
