/*
 * Checks the week rows and goal handling against small JSON documents, using fixed dates so the
 * results do not depend on today. Most tests build team and plan maps, call weekOverview and look
 * at row keys, item days and kilometre figures; tables of cases carry a trace label so a failure
 * names its case. The week 2025-W11, Monday 10 to Sunday 16 March, is the shared example in many
 * of them. The last test only prints a duration and checks the row count.
 */
#include "training/week_plan.h"

#include "core/settings.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

using zelvori::tests::j;

// Keeps the order of the rows, so comparing the result tests sorting as well as which rows exist.
std::vector<std::string> rowKeys(const std::vector<TeamWeek>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.teamId);
    return out;
}

// Returns null when the key has no row, which tests use to assert absence. The pointer is into
// `rows` and lives no longer than that vector.
const TeamWeek* rowOf(const std::vector<TeamWeek>& rows, const std::string& key) {
    for (const auto& r : rows)
        if (r.teamId == key) return &r;
    return nullptr;
}

// Repeats a day when several items share it, and keeps the item order.
std::vector<std::string> itemDays(const TeamWeek& row) {
    std::vector<std::string> out;
    for (const auto& i : row.items) out.push_back(i.date);
    return out;
}

}  // namespace

// The cases sit around year ends, where the calendar year and the week's year part ways, and on
// the days the clocks change, where counting hours instead of days could slip.
TEST(WeekPlan, IsoWeeksByTheThursdayRule) {
    struct Case { QDate date; const char* key; int week; int year; };
    const Case cases[] = {
        {QDate(2021, 1, 3), "2020-W53", 53, 2020},    // Sunday of the last week of 2020
        {QDate(2024, 12, 30), "2025-W01", 1, 2025},   // Monday already in 2025's first week
        {QDate(2015, 12, 31), "2015-W53", 53, 2015},  // Thursday
        {QDate(2027, 1, 1), "2026-W53", 53, 2026},    // Friday
        {QDate(2025, 2, 10), "2025-W07", 7, 2025},
        {QDate(2025, 3, 30), "2025-W13", 13, 2025},   // the day clocks go forward in Berlin
        {QDate(2025, 10, 26), "2025-W43", 43, 2025},  // and back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(weekKey(c.date), c.key);
        EXPECT_EQ(isoWeek(c.date), c.week);
        EXPECT_EQ(isoWeekYear(c.date), c.year);
        // Qt's own ISO week agrees.
        int qtYear = 0;
        EXPECT_EQ(c.date.weekNumber(&qtYear), c.week);
        EXPECT_EQ(qtYear, c.year);
        // Every day of the week has the key of its Monday.
        EXPECT_EQ(weekKey(weekStartOf(c.date)), c.key);
    }
    EXPECT_EQ(goalField("2020-W53"), "wg2020W53");
    // The field follows the week's year: a date in January 2021 leads to a 2020 field.
    EXPECT_EQ(goalField(weekKey(QDate(2021, 1, 3))), "wg2020W53");
    // A Sunday goes back six days, here across the year end; the Saturday below goes back five
    // across a month end, and a Monday stays where it is.
    EXPECT_EQ(weekStartOf(QDate(2025, 1, 5)), QDate(2024, 12, 30));
    EXPECT_EQ(weekStartOf(QDate(2025, 3, 1)), QDate(2025, 2, 24));
    EXPECT_EQ(weekStartOf(QDate(2025, 3, 3)), QDate(2025, 3, 3));
}

// The week of 2024-12-31 runs from 2024-12-30 to 2025-01-05. Plan "b" is the Sunday just before it
// and "c" the Monday just after, so only "a" may remain.
TEST(WeekPlan, WeekAcrossTheYearEndHoldsItsSunday) {
    const DocMap plans{
        {"a", j(R"({"date":"2025-01-05","teamId":"t1"})")},
        {"b", j(R"({"date":"2024-12-29","teamId":"t1"})")},
        {"c", j(R"({"date":"2025-01-06","teamId":"t1"})")},
    };
    const auto rows = weekOverview(QDate(2024, 12, 31), {}, plans);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(itemDays(rows[0]), (std::vector<std::string>{"2025-01-05"}));
}

// Goals may be stored as numbers or as text with comma or point. Whatever does not give a number
// above 0 counts as no goal, and the same value then decides whether an empty line-up gets a row.
TEST(WeekPlan, GoalsAreReadLeniently) {
    struct Case { const char* what; Doc value; std::optional<double> goal; };
    const Case cases[] = {
        {"number", Doc(40), 40.0},
        {"text with comma", Doc("18,5"), 18.5},
        {"text with point", Doc(" 12.5 "), 12.5},
        {"zero", Doc(0), std::nullopt},
        {"negative", Doc(-3.5), std::nullopt},
        {"null", Doc(nullptr), std::nullopt},
        {"text", Doc("viel"), std::nullopt},
        {"text with a unit is no number", Doc("12 km"), std::nullopt},
        {"boolean", Doc(true), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc team = j(R"({"name":"Stamm"})");
        // The field is spelled out rather than built with goalField, so a change to the stored
        // name would show up here.
        team["wg2025W11"] = c.value;
        EXPECT_EQ(goalKm(&team, "2025-W11"), c.goal);
        // Without entries, only a line-up with a goal has a row.
        const auto rows = weekOverview(QDate(2025, 3, 12), {{"t1", team}}, {});
        EXPECT_EQ(rows.size(), c.goal ? 1u : 0u);
        if (c.goal) { EXPECT_EQ(rows[0].goalKm, c.goal); }
        // With allTeams it always has one, with or without goal.
        const auto all = weekOverview(QDate(2025, 3, 12), {{"t1", team}}, {}, true);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].goalKm, c.goal);
    }
    EXPECT_EQ(goalKm(nullptr, "2025-W11"), std::nullopt);
    const Doc other = j(R"({"wg2025W10":30})");
    // A goal for W10 must not leak into W11.
    EXPECT_EQ(goalKm(&other, "2025-W11"), std::nullopt);
    // The flags only widen what is taken from the input; with no teams and no plans there are no
    // rows.
    EXPECT_TRUE(weekOverview(QDate(2025, 3, 12), {}, {}, true, true).empty());
}

// Two done and three open plans in one week. Done km are 12.5 plus nothing for "d2"; open km are
// 8.5 from the text "8,5", nothing for "o2", and 6 for "o3", which makes 14.5.
TEST(WeekPlan, FiguresOfARow) {
    // Week 2025-W11: 10.03. to 16.03.
    const DocMap plans{
        {"d1", j(R"({"date":"2025-03-10","teamId":"t1","status":"durchgeführt","distKm":12.5,"plannedKm":10})")},
        {"d2", j(R"({"date":"2025-03-11","teamId":"t1","status":"durchgeführt"})")},
        {"o1", j(R"({"date":"2025-03-12","teamId":"t1","status":"geplant","plannedKm":"8,5"})")},
        {"o2", j(R"({"date":"2025-03-12","teamId":"t1"})")},
        {"o3", j(R"({"date":"2025-03-13","teamId":"t1","status":"unterwegs","plannedKm":6,"distKm":99})")},
    };
    // With 12.5 km done, goal 20 leaves 7.5 and goal 10 is exceeded by 2.5. Without a goal both
    // figures are none rather than 0.
    struct Case { const char* what; Doc goal; std::optional<double> remaining; std::optional<double> over; };
    const Case cases[] = {
        {"below", Doc(20), 7.5, 0.0},
        {"at", Doc(12.5), 0.0, 0.0},
        {"above", Doc(10), 0.0, 2.5},
        {"none", Doc(nullptr), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc team = j(R"({"name":"Stamm"})");
        team["wg2025W11"] = c.goal;
        const auto rows = weekOverview(QDate(2025, 3, 10), {{"t1", team}}, plans);
        ASSERT_EQ(rows.size(), 1u);
        const TeamWeek& r = rows[0];
        EXPECT_DOUBLE_EQ(r.doneKm(), 12.5);  // the done one without distKm adds 0
        EXPECT_DOUBLE_EQ(r.openKm(), 14.5);
        EXPECT_EQ(r.openCount(), 3);  // also the one without plannedKm
        EXPECT_EQ(r.remainingKm(), c.remaining);
        EXPECT_EQ(r.overKm(), c.over);
    }
    // The plans alone create the row, even though no document for "t1" is passed.
    const auto row = weekOverview(QDate(2025, 3, 10), {}, plans)[0];
    EXPECT_DOUBLE_EQ(row.dayKm("2025-03-10"), 12.5);  // driven, not planned
    EXPECT_DOUBLE_EQ(row.dayKm("2025-03-12"), 8.5);
    EXPECT_DOUBLE_EQ(row.dayKm("2025-03-13"), 6.0);  // open: planned, not distKm
    EXPECT_DOUBLE_EQ(row.dayKm("2025-03-14"), 0.0);
    // Item fields and defaults.
    const WeekItem& o2 = row.items[3];
    // "o1" and "o2" share a day and have no time, so the stable sort keeps them in plan order and
    // "o2" lands at index 3.
    EXPECT_EQ(o2.planId, "o2");
    EXPECT_EQ(o2.status, "geplant");
    EXPECT_FALSE(o2.done);
    EXPECT_EQ(o2.time, "");
    EXPECT_FALSE(o2.plannedKm);
    EXPECT_FALSE(row.items[4].distKm);  // only done plans carry driven km
    EXPECT_TRUE(row.items[0].done);
    EXPECT_EQ(row.items[0].plannedKm, 10.0);
}

// "tour1" has no line-up and spans two weeks, while "tour2" belongs to "t1"; both carry kilometres
// that must not reach any figure.
TEST(WeekPlan, ToursShowButCarryNoKilometres) {
    const DocMap teams{{"t1", j(R"({"name":"Stamm","wg2025W11":30})")}};
    const DocMap plans{
        // Friday to Tuesday: three days in W11, two in W12.
        {"tour1", j(R"({"kind":"Tour","tourName":"Seenrunde","date":"2025-03-14","dateEnd":"2025-03-18","plannedKm":50,
                        "status":"durchgeführt","distKm":55})")},
        {"tour2", j(R"({"kind":"Tour","date":"2025-03-11","teamId":"t1","plannedKm":40})")},
        {"tr", j(R"({"date":"2025-03-11","teamId":"t1","status":"durchgeführt","distKm":10})")},
    };
    // Tours are left out by default, even the one that belongs to "t1".
    const auto without = weekOverview(QDate(2025, 3, 10), teams, plans);
    EXPECT_EQ(rowKeys(without), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(without[0].items.size(), 1u);

    const auto rows = weekOverview(QDate(2025, 3, 10), teams, plans, false, true);
    // The tour with a line-up joins the row of "t1"; only the one without goes to "#tours".
    EXPECT_EQ(rowKeys(rows), (std::vector<std::string>{"t1", "#tours"}));
    const TeamWeek& t1 = rows[0];
    ASSERT_EQ(t1.items.size(), 2u);
    EXPECT_DOUBLE_EQ(t1.doneKm(), 10.0);
    EXPECT_DOUBLE_EQ(t1.openKm(), 0.0);
    // "tour2" is not done, yet it does not count as open training either.
    EXPECT_EQ(t1.openCount(), 0);
    EXPECT_DOUBLE_EQ(t1.dayKm("2025-03-11"), 10.0);
    const TeamWeek& tours = rows[1];
    EXPECT_EQ(tours.name, "");
    EXPECT_FALSE(tours.goalKm);
    EXPECT_EQ(itemDays(tours), (std::vector<std::string>{"2025-03-14", "2025-03-15", "2025-03-16"}));
    EXPECT_TRUE(tours.items[0].isTour);
    EXPECT_EQ(tours.items[0].tourName, "Seenrunde");
    // The stored 50 and 55 km are dropped when the item is built, not merely skipped in the sums.
    EXPECT_FALSE(tours.items[0].plannedKm);
    EXPECT_FALSE(tours.items[0].distKm);
    EXPECT_DOUBLE_EQ(tours.doneKm(), 0.0);

    const auto next = weekOverview(QDate(2025, 3, 17), teams, plans, false, true);
    ASSERT_TRUE(rowOf(next, "#tours"));
    // The same tour seen from the following week: now its first three days are cut off and the
    // last two remain.
    EXPECT_EQ(itemDays(*rowOf(next, "#tours")), (std::vector<std::string>{"2025-03-17", "2025-03-18"}));
}

// Covers each way a row gets its name and place: from the document, from a plan's teamName, from
// the bare id, and the special rows. Mixed upper and lower case in the names shows that sorting
// ignores case.
TEST(WeekPlan, RowsAndTheirOrder) {
    const DocMap teams{
        {"tz", j(R"({"name":"zugteam","wg2025W11":20})")},
        {"ta", j(R"({"name":"Alpha"})")},
        {"tb", j(R"({"name":"beta","wg2025W11":"abc"})")},
        {"tn", j(R"({"wg2025W11":15})")},
    };
    const DocMap plans{
        {"p1", j(R"({"date":"2025-03-12","dogIds":["d1",7]})")},
        {"p2", j(R"({"date":"2025-03-12","time":"09:00"})")},
        {"p3", j(R"({"date":"2025-03-13","teamId":"gone","teamName":"Alt"})")},
        {"p4", j(R"({"date":"2025-03-14","teamId":"gone","teamName":"Altes Team"})")},
        {"p5", j(R"({"date":"2025-03-14","teamId":"ghost"})")},
        {"p6", j(R"({"kind":"Tour","date":"2025-03-15"})")},
        {"p7", j(R"({"date":"2025-03-11","teamId":"ta","time":"18:00"})")},
        {"p8", j(R"({"date":"2025-03-11","teamId":"ta","time":"07:30"})")},
        {"p9", j(R"({"date":"2025-03-10","teamId":"tn","teamName":"Nachname"})")},
    };
    // The date is the Sunday, which must still select the week that began on 10 March.
    const auto rows = weekOverview(QDate(2025, 3, 16), teams, plans, false, true);
    // "Altes Team" (deleted line-up, last teamName), Alpha, ghost (id), Nachname (fallback), zugteam.
    EXPECT_EQ(rowKeys(rows), (std::vector<std::string>{"ta", "gone", "ghost", "tn", "tz", "#free", "#tours", ""}));
    // "p3" and "p4" give different names for the same missing line-up, and the later one wins.
    EXPECT_EQ(rowOf(rows, "gone")->name, "Altes Team");
    EXPECT_FALSE(rowOf(rows, "gone")->goalKm);
    EXPECT_EQ(rowOf(rows, "ghost")->name, "ghost");
    // The document of "tn" exists but has no name, so the plan supplies the name while the goal
    // still comes from the document.
    EXPECT_EQ(rowOf(rows, "tn")->name, "Nachname");
    EXPECT_EQ(rowOf(rows, "tn")->goalKm, 15.0);
    // The numeric dog id 7 comes out as text.
    EXPECT_EQ(rowOf(rows, "#free")->items[0].dogIds, (std::vector<std::string>{"d1", "7"}));
    EXPECT_EQ(rowOf(rows, "")->items[0].planId, "p2");
    EXPECT_EQ(rowOf(rows, "#free")->name, "");
    // Items by day and time.
    EXPECT_EQ(rowOf(rows, "ta")->items[0].planId, "p8");
    EXPECT_EQ(rowOf(rows, "ta")->items[1].planId, "p7");
    // "beta" has an unreadable goal and no entries: no row; with allTeams it has one.
    EXPECT_FALSE(rowOf(rows, "tb"));
    const auto all = weekOverview(QDate(2025, 3, 16), teams, plans, true, true);
    // Only "tb" is added, and "beta" falls between "altes team" and "ghost".
    EXPECT_EQ(rowKeys(all), (std::vector<std::string>{"ta", "gone", "tb", "ghost", "tn", "tz", "#free", "#tours", ""}));
}

// Only "e" belongs to the week. The number in "a" turns into "20250312", which sorts after
// "2025-03-16" because '0' is greater than '-'; the null date in "c" becomes empty and sorts
// before the week.
TEST(WeekPlan, MissingAndOddFieldsDoNotStopTheWeek) {
    const DocMap plans{
        {"a", j(R"({"date":20250312})")},
        {"b", j(R"({"kind":"Tour","date":"kaputt"})")},
        {"c", j(R"({"date":null,"teamId":null,"status":null,"time":7})")},
        {"d", j(R"([1,2])")},
        {"e", j(R"({"date":"2025-03-12","kind":null,"teamId":42,"time":7,"dogIds":"d1","plannedKm":"12 km"})")},
    };
    const auto rows = weekOverview(QDate(2025, 3, 12), {}, plans, true, true);
    ASSERT_EQ(rows.size(), 1u);
    // The numeric teamId becomes the text key "42", and the null kind falls back to a training.
    EXPECT_EQ(rows[0].teamId, "42");
    EXPECT_EQ(rows[0].items[0].time, "7");
    // A plain string where a list is expected gives no dogs instead of one.
    EXPECT_TRUE(rows[0].items[0].dogIds.empty());
    EXPECT_FALSE(rows[0].items[0].plannedKm);
}

// The table tells two outcomes apart: nullopt rejects the input, while a null Doc asks for the
// goal to be removed. "12,345" shows rounding to two decimals, giving 12.35.
TEST(WeekPlan, GoalInput) {
    struct Case { const char* text; std::optional<Doc> result; };
    const Case cases[] = {
        {"22,75", Doc(22.75)}, {"12.5", Doc(12.5)}, {"40", Doc(40.0)}, {"12,345", Doc(12.35)},
        {"0", std::nullopt},   {"-3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"-", Doc(nullptr)},   {" - ", Doc(nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(goalInput(QString::fromUtf8(c.text)), c.result);
    }
    // Miles typed by a US user are stored in km.
    AppSettings::instance().resetForTests();
    // Points the settings at a temporary directory before the units are changed.
    AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("week_plan_settings")));
    AppSettings::instance().setUnits("us");
    // 10 miles are 16.09344 km, stored as 16.09.
    EXPECT_EQ(goalInput(QStringLiteral("10")), Doc(16.09));
    // The settings object is shared by the process, so the US units would otherwise carry over
    // into later tests.
    AppSettings::instance().resetForTests();
}

// Not a timed test: prints how long a week takes over five years of plans.
TEST(WeekPlan, FiveYearsOfPlansBenchmark) {
    DocMap teams, plans;
    for (int t = 0; t < 30; ++t) {
        Doc team = Doc{{"name", "Team " + std::to_string(t)}};
        team["wg2025W11"] = 20 + t;
        teams["t" + std::to_string(t)] = team;
    }
    const QDate first(2021, 1, 1);
    for (int i = 0; i < 5000; ++i) {
        // Spreads 5000 plans evenly over the 1826 days from 2021 to 2025: the last, i = 4999, gets
        // offset 1825, which is 2025-12-31.
        const QDate d = first.addDays(i * 1826 / 5000);
        Doc p = Doc{{"date", d.toString(Qt::ISODate).toStdString()}, {"time", "08:00"}, {"plannedKm", 10.5},
                    {"status", i % 3 ? "geplant" : "durchgeführt"}, {"distKm", 11}};
        // Every tenth plan is a tour of three days, so the day expansion is part of what is
        // measured.
        if (i % 10 == 0) {
            p["kind"] = "Tour";
            p["dateEnd"] = d.addDays(2).toString(Qt::ISODate).toStdString();
        }
        // Every seventh plan has no line-up; having no dogs either, it goes to the unassigned row,
        // or to "#tours" if it is a tour.
        if (i % 7) p["teamId"] = "t" + std::to_string(i % 30);
        plans["p" + std::to_string(100000 + i)] = p;
    }
    QElapsedTimer timer;
    timer.start();
    std::size_t rowsSeen = 0;
    const int runs = 50;
    for (int i = 0; i < runs; ++i) rowsSeen += weekOverview(QDate(2025, 3, 12), teams, plans, true, true).size();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;
    // Each run gives 32 rows: the 30 line-ups, the unassigned row and "#tours", for which plan
    // 4200, a tour starting on 2025-03-14, has no line-up.
    EXPECT_EQ(rowsSeen, runs * 32u);
    std::printf("weekOverview over 5000 plans and 30 line-ups: %.2f ms\n", ms);
}
