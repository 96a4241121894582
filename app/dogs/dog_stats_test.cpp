/*
 * Checks the dog statistics and the finished tab texts against a fixed current time. Most tests
 * build small training maps, run dogTrainStats or dogTrainingBlocks on them and compare sums or
 * rows, which are looked up by title and label. The fixture resets the shared app settings around
 * each test, because units and wording come from there. The expected texts are the German
 * defaults, so a changed label also breaks the lookups.
 */
#include "dogs/dog_stats.h"

#include "core/settings.h"
#include "load/load.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dogs;

namespace {

// With this day the season starts on 2024-10-01, the 30 days on 2025-02-19 and the 7 days on
// 2025-03-14.
const QDateTime kStatsNow(QDate(2025, 3, 20), QTime(10, 0));

// The training lists two dogs and sets no own kilometres or positions; tests add those fields
// where they need them.
Doc run(const char* date, double km, const char* status = "durchgeführt") {
    return {{"status", status}, {"date", date}, {"distKm", km}, {"dogIds", {"d1", "d2"}}};
}

// The pointer leads into the given vector, so the vector must outlive it; null when no block has
// the title.
const StatBlock* block(const std::vector<StatBlock>& blocks, const QString& title) {
    for (const auto& b : blocks)
        if (b.title == title) return &b;
    return nullptr;
}

// Returns a marker instead of an empty text, since a row may exist with an empty value. Of several
// rows with the same label the first one counts.
QString rowValue(const StatBlock& b, const QString& label) {
    for (const auto& r : b.rows)
        if (r.label == label) return r.value;
    return QStringLiteral("<none>");
}

// Reset before and after: the settings are one shared instance, and a test that switches to US
// units would otherwise change the texts of the tests after it.
struct StatsTest : ::testing::Test {
    StatsTest() { AppSettings::instance().resetForTests(); }
    ~StatsTest() override { AppSettings::instance().resetForTests(); }
};

}  // namespace

TEST_F(StatsTest, SeasonStartsOnFirstOctober) {
    struct Case { QDate day; const char* start; };
    const Case cases[] = {
        {QDate(2026, 9, 30), "2025-10-01"},
        {QDate(2026, 10, 1), "2026-10-01"},
        {QDate(2026, 12, 31), "2026-10-01"},
        {QDate(2026, 1, 1), "2025-10-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(seasonStartIso(QDateTime(c.day, QTime(12, 0))), c.start);
    }
}

TEST_F(StatsTest, PeriodsIncludeTheirFirstDay) {
    // The distances are powers of two, so a sum shows which runs went into it: 33 is 32 + 1, today
    // and the run 6 days ago. A wrong 40 or 35 would point at the run that slipped in.
    DocMap t{{"a", run("2025-03-14", 1)},   // 6 days ago
             {"b", run("2025-03-13", 2)},   // 7 days ago
             {"c", run("2025-02-19", 4)},   // 29 days ago
             {"d", run("2025-02-18", 8)},   // 30 days ago
             {"e", run("2024-09-30", 16)},  // before the season
             {"f", run("2025-03-20", 32)}};
    const auto s = dogTrainStats(t, "d1", kStatsNow);
    EXPECT_DOUBLE_EQ(s.kmToday, 32);
    EXPECT_DOUBLE_EQ(s.km7, 33);
    EXPECT_DOUBLE_EQ(s.km30, 39);
    // 32 + 1 + 2 + 4 + 8; the 16 km of 30 September belong to the season before and appear only in
    // the total.
    EXPECT_DOUBLE_EQ(s.kmSeason, 47);
    EXPECT_DOUBLE_EQ(s.kmTotal, 63);
    EXPECT_EQ(s.runs, 6);
    EXPECT_EQ(s.trainingDays, 5);
    EXPECT_EQ(s.restDays, 0);
}

TEST_F(StatsTest, OverridesAndRunsThatDoNotCount) {
    Doc capped = run("2025-03-18", 20);
    // More than the training's 20 km, so only 20 count. With the 3 km of the partial run the total
    // is 23.
    capped["dogKm"] = {{"d1", 25}};
    Doc part = run("2025-03-18", 20);
    part["dogKm"] = {{"d1", 3}};
    Doc out = run("2025-03-19", 20);
    // 0 km takes the dog out of the run although it is still on the list.
    out["dogKm"] = {{"d1", 0}};
    Doc other = run("2025-03-19", 50);
    other["dogIds"] = {"d2"};
    DocMap t{{"a", capped}, {"b", part}, {"c", out}, {"d", other}, {"e", run("2025-03-19", 7, "geplant")}};
    const auto s = dogTrainStats(t, "d1", kStatsNow);
    EXPECT_DOUBLE_EQ(s.kmTotal, 23);
    EXPECT_EQ(s.runs, 2);
    EXPECT_EQ(s.trainingDays, 1);  // two runs on one day
    EXPECT_EQ(s.restDays, 2);      // the 0 km run is not a run of the dog

    // With that run alone there is no latest day, so the rest days are empty, not 0.
    const auto none = dogTrainStats(DocMap{{"c", out}}, "d1", kStatsNow);
    EXPECT_EQ(none.runs, 0);
    EXPECT_FALSE(none.restDays);
}

TEST_F(StatsTest, TeamPairsAddUpAndOtherPositionsAreCountedNotShown) {
    Doc a = run("2025-03-10", 10);
    a["positions"] = {{"d1", "Team 1"}};
    Doc b = run("2025-03-11", 12.5);
    b["positions"] = {{"d1", "Team 4"}};
    Doc c = run("2025-03-12", 5);
    c["positions"] = {{"d1", "Leader"}};
    Doc d = run("2025-03-13", 2);
    // A label without a row of its own: its 2 km show up in kmByPosition and in the total of 29.5,
    // but not in the tab.
    d["positions"] = {{"d1", "Reserve"}};
    DocMap t{{"a", a}, {"b", b}, {"c", c}, {"d", d}};
    const auto s = dogTrainStats(t, "d1", kStatsNow);
    EXPECT_DOUBLE_EQ(s.kmByPosition.at("Team"), 22.5);
    EXPECT_DOUBLE_EQ(s.kmByPosition.at("Leader"), 5);
    EXPECT_DOUBLE_EQ(s.kmByPosition.at("Reserve"), 2);

    const auto blocks = dogTrainingBlocks(t, "d1", kStatsNow);
    const auto* stats = block(blocks, QStringLiteral("Trainingsstatistik"));
    ASSERT_TRUE(stats);
    EXPECT_EQ(rowValue(*stats, QStringLiteral("Team")), QStringLiteral("22,5 km"));
    EXPECT_EQ(rowValue(*stats, QStringLiteral("Leader")), QStringLiteral("5,0 km"));
    EXPECT_EQ(rowValue(*stats, QStringLiteral("Reserve")), QStringLiteral("<none>"));
    EXPECT_EQ(rowValue(*stats, QStringLiteral("km gesamt")), QStringLiteral("29,5 km · 4 Läufe"));
    // Leader before Team, whatever the map's order.
    int leader = -1, team = -1;
    for (size_t i = 0; i < stats->rows.size(); ++i) {
        if (stats->rows[i].label == QStringLiteral("Leader")) leader = static_cast<int>(i);
        if (stats->rows[i].label == QStringLiteral("Team")) team = static_cast<int>(i);
    }
    EXPECT_LT(leader, team);
}

TEST_F(StatsTest, TrendText) {
    struct Case { std::optional<double> increase; const char* text; };
    // Halves round away from zero, so 12.5 gives 13, while -12.4 gives -12. An increase of exactly
    // 0 counts as upward.
    const Case cases[] = {
        {-0.124, "▼ -12 % gegenüber dem 4-Wochen-Schnitt"},
        {0.125, "▲ +13 % gegenüber dem 4-Wochen-Schnitt"},
        {0.0, "▲ +0 % gegenüber dem 4-Wochen-Schnitt"},
        {std::nullopt, "Noch zu wenig Verlauf (mind. 2 Wochen)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        load::DogLoad l;
        l.increase = c.increase;
        EXPECT_EQ(loadTrendText(l), QString::fromUtf8(c.text));
    }
}

TEST_F(StatsTest, TabBlocksWithoutRuns) {
    // Its day has passed but it was not marked as done, so it still belongs to the planned
    // trainings. The same holds for the one under way.
    Doc plannedPast = run("2025-01-05", 30, "geplant");
    plannedPast["teamName"] = "Team Nord";
    plannedPast["time"] = "09:00";
    Doc underway = run("2025-03-21", 30, "unterwegs");
    DocMap t{{"p", plannedPast}, {"u", underway}};
    const auto blocks = dogTrainingBlocks(t, "d1", kStatsNow);
    // Four blocks, because the planned ones are present; the load, statistics and last runs blocks
    // appear even without any finished run.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].title, QStringLiteral("📈 Belastung"));
    const auto& stats = blocks[1];
    EXPECT_EQ(rowValue(stats, QStringLiteral("Tag(e) Pause")), QStringLiteral("noch kein Lauf"));
    EXPECT_EQ(rowValue(stats, QStringLiteral("Heute")), QStringLiteral("0,0 km"));
    EXPECT_EQ(rowValue(stats, QStringLiteral("Saison")), QStringLiteral("0,0 km"));
    EXPECT_EQ(rowValue(stats, QStringLiteral("Trainingstage")), QStringLiteral("0"));
    EXPECT_EQ(rowValue(stats, QStringLiteral("Team")), QStringLiteral("<none>"));
    ASSERT_EQ(blocks[2].title, QStringLiteral("Geplante Trainings"));
    ASSERT_EQ(blocks[2].rows.size(), 2u);
    EXPECT_EQ(blocks[2].rows[0].label, QStringLiteral("2025-03-21"));
    // This training has neither team name nor time, and the joining space must not remain.
    EXPECT_EQ(blocks[2].rows[0].value, QString());
    EXPECT_EQ(blocks[2].rows[1].value, QStringLiteral("Team Nord 09:00"));
    EXPECT_EQ(blocks[3].title, QStringLiteral("Letzte Läufe"));
    EXPECT_TRUE(blocks[3].rows.empty());
}

TEST_F(StatsTest, LastRunsShowTheTrainingsDistanceAndFifteenAtMost) {
    DocMap t;
    // Seventeen days in a row, two more than the tab lists. Adding 100 gives all keys three
    // digits.
    for (int i = 1; i <= 17; ++i) {
        Doc r = run(QDate(2025, 3, i).toString(Qt::ISODate).toUtf8().constData(), 10);
        r["teamName"] = "T" + std::to_string(i);
        t["r" + std::to_string(100 + i)] = r;
    }
    // The dog loses this run in its sums, leaving 16 runs of 10 km, while the last runs still list
    // it with the training's own 42.25 km.
    t["r117"]["dogKm"] = {{"d1", 0}};  // taken out on the newest run
    t["r117"]["distKm"] = 42.25;
    const auto blocks = dogTrainingBlocks(t, "d1", kStatsNow);
    const auto& last = blocks.back();
    ASSERT_EQ(last.rows.size(), 15u);
    EXPECT_EQ(last.rows[0].label, QStringLiteral("2025-03-17"));
    EXPECT_EQ(last.rows[0].value, QStringLiteral("T17 · 42,3 km"));
    // Fifteen rows down from 17 March end on the 3rd, so the two oldest days are cut.
    EXPECT_EQ(last.rows[14].label, QStringLiteral("2025-03-03"));
    EXPECT_EQ(rowValue(blocks[1], QStringLiteral("km gesamt")), QStringLiteral("160,0 km · 16 Läufe"));

    AppSettings::instance().setUnits("us");
    const auto us = dogTrainingBlocks(t, "d1", kStatsNow);
    // 10 km are about 6.21 miles. Only the unit changes; the decimal comma stays.
    EXPECT_EQ(us.back().rows[1].value, QStringLiteral("T16 · 6,2 mi"));
}
