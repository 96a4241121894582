/*
 * Checks the load windows and the warning rule, the role-dependent coverage of the training
 * window, and the step from ratings to observations. The load tests build their trainings with run
 * and pattern, dated backwards from the fixed kNow, so the results do not depend on the day the
 * tests run. Most runs list only the dog "d1", which is the dog the load is asked for.
 */
#include "load/coverage.h"
#include "load/load.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::load;

namespace {

// Local noon of the day n days back from 2025-06-15.
const QDateTime kNow(QDate(2025, 6, 15), QTime(12, 0));

std::string back(int n) { return kNow.date().addDays(-n).toString(Qt::ISODate).toStdString(); }

// A finished run of "d1". Keys in extra replace the defaults at the top level, so passing dogIds
// swaps the whole list instead of adding to it.
Doc run(int daysBack, double km, Doc extra = Doc::object()) {
    Doc d = {{"status", "durchgeführt"}, {"date", back(daysBack)}, {"distKm", km}, {"dogIds", {"d1"}}};
    d.update(extra);
    return d;
}

// One run today plus 14 runs of 2 km on consecutive days, the oldest earliestBack days ago. With
// 27 they fall on days 27 to 14 back, outside the 7-day window but inside the 28-day one, and add
// 28 km.
std::vector<Doc> pattern(double todayKm, int earliestBack) {
    std::vector<Doc> runs{run(0, todayKm)};
    for (int i = 0; i < 14; ++i) runs.push_back(run(earliestBack - i, 2));
    return runs;
}

}  // namespace

TEST(DogLoad, IncreaseAndWarning) {
    {
        SCOPED_TRACE("12 km today over a 10 km mean: increase 0.2, no warning");
        auto l = dogLoad(pattern(12, 27), "d1", kNow);
        // (12 + 28) / 4 = 10, and 12 / 10 - 1 = 0.2.
        EXPECT_DOUBLE_EQ(l.weekMean28, 10);
        ASSERT_TRUE(l.increase);
        EXPECT_NEAR(*l.increase, 0.2, 1e-9);
        EXPECT_FALSE(l.warn);
        EXPECT_EQ(l.runs7, 1);
        EXPECT_EQ(l.restDays7, 6);
    }
    {
        SCOPED_TRACE("20 km today: warning");
        auto l = dogLoad(pattern(20, 27), "d1", kNow);
        // Today's run is part of the mean as well: (20 + 28) / 4 = 12. The ratio 20 / 12 is about
        // 1.67, above the default 1.5.
        EXPECT_DOUBLE_EQ(l.weekMean28, 12);
        ASSERT_TRUE(l.increase);
        EXPECT_NEAR(*l.increase, 20.0 / 12 - 1, 1e-9);
        EXPECT_TRUE(l.warn);
    }
    {
        SCOPED_TRACE("earliest run only 13 days back: no increase");
        auto l = dogLoad(pattern(20, 13), "d1", kNow);
        EXPECT_FALSE(l.increase);
        EXPECT_FALSE(l.warn);
    }
    {
        SCOPED_TRACE("9.9 km never warns");
        // The total is 9.9 + 0.1 + 14 × 0.01 = 10.14 km, a mean of 2.535. The ratio is near 3.9,
        // so it is the 10 km minimum alone that holds the warning back.
        std::vector<Doc> runs{run(0, 9.9), run(20, 0.1)};
        for (int i = 0; i < 14; ++i) runs.push_back(run(27 - i, 0.01));
        auto l = dogLoad(runs, "d1", kNow);
        ASSERT_TRUE(l.increase);
        EXPECT_GT(l.km7 / l.weekMean28, 1.5);
        EXPECT_FALSE(l.warn);
    }
    {
        SCOPED_TRACE("a lower factor warns earlier");
        // The ratio of 1.2 from the first case now exceeds 110 / 100.
        EXPECT_TRUE(dogLoad(pattern(12, 27), "d1", kNow, 110).warn);
    }
}

TEST(DogLoad, WhichRunsCount) {
    EXPECT_EQ(dogLoad(std::vector<Doc>{}, "d1", kNow).restDays7, 7);
    std::vector<Doc> runs{
        run(0, 5, {{"dogKm", {{"d1", 0}}}}),          // taken out: nothing
        run(1, 5, {{"dogKm", {{"d1", 3}}}}),          // override
        run(1, 4),                                    // same day: one more run, same run day
        run(2, 4, {{"status", "geplant"}}),           // not done
        run(2, 4, {{"dogIds", {"d2"}}}),              // other dog
        run(-1, 2),                                   // tomorrow counts in every window
        run(29, 1),                                   // inside 30, outside 28
        run(30, 50),                                  // outside every window
        run(3, 9, {{"date", ""}}),                    // no day
    };
    auto l = dogLoad(runs, "d1", kNow);
    // 3 km from the override, 4 km from the second run that day and 2 km from tomorrow. Those
    // three runs fall on two days, which leaves 5 rest days.
    EXPECT_DOUBLE_EQ(l.km7, 9);
    EXPECT_EQ(l.runs7, 3);
    EXPECT_EQ(l.restDays7, 5);
    EXPECT_DOUBLE_EQ(l.km30, 10);
    EXPECT_EQ(l.runs30, 4);
    // The run 29 days back adds 1 km to km30 but nothing to the 28-day sum, which stays at 9.
    EXPECT_DOUBLE_EQ(l.weekMean28, 9.0 / 4);
}

TEST(DogLoad, SevenDayWindowAcrossSpringClockChange) {
    // On 2025-04-02 the 7-day window starts 2025-03-27, although a 24-hour
    // span back from midnight would land on 03-26 23:00.
    const QDateTime now(QDate(2025, 4, 2), QTime(0, 30));
    Doc in = {{"status", "durchgeführt"}, {"date", "2025-03-27"}, {"distKm", 5}, {"dogIds", {"d1"}}};
    Doc out = {{"status", "durchgeführt"}, {"date", "2025-03-26"}, {"distKm", 7}, {"dogIds", {"d1"}}};
    EXPECT_DOUBLE_EQ(dogLoad(std::vector<Doc>{in, out}, "d1", now).km7, 5);
}

TEST(Coverage, TrainingsComplete) {
    const QDateTime now(QDate(2025, 6, 15), QTime(9, 0));
    EXPECT_EQ(trainingWindowFrom(now), "2025-05-16");
    // For "guide" the data must reach back at least 29 days, to 2025-05-17, the first day
    // loadFirstDay gives for this date. A start 28 days back misses that day.
    EXPECT_TRUE(trainingsComplete(back(30), now, "guide"));
    EXPECT_TRUE(trainingsComplete(back(29), now, "guide"));
    EXPECT_FALSE(trainingsComplete(back(28), now, "guide"));
    EXPECT_TRUE(trainingsComplete(std::nullopt, now, "vet"));
    EXPECT_TRUE(trainingsComplete(std::nullopt, now, "other"));
    EXPECT_FALSE(trainingsComplete(std::nullopt, now, "admin"));
    EXPECT_FALSE(trainingsComplete(std::string(), now, "guide"));
    // For this role a start of yesterday is enough, unlike for "guide".
    EXPECT_TRUE(trainingsComplete(back(1), now, "kennelmanager"));
}

TEST(Assessments, BecomeObservations) {
    std::map<std::string, Assessment> a;
    // Without details or a note the text comes out empty, so the fallback sentence is expected.
    a["d1"] = Assessment{"watch", {}, ""};
    a["d2"] = Assessment{"problem", {"Pfoten", "Gangbild"}, "  lahm "};
    a["d3"] = Assessment{};
    auto docs = observationsFromAssessments(a, "2025-06-15", "u1");
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]["text"], "Auffälligkeit nach Tour");
    EXPECT_EQ(docs[0]["severity"], "note");
    EXPECT_EQ(docs[1]["text"], "Pfoten, Gangbild – lahm");
    EXPECT_EQ(docs[1]["severity"], "problem");
    // Comparing the dump also pins the order of the keys, not just their values.
    EXPECT_EQ(docs[1].dump(),
              R"({"dogId":"d2","text":"Pfoten, Gangbild – lahm","severity":"problem","reportedBy":"u1","resolved":false,"source":"tour","date":"2025-06-15"})");
}
