/*
 * Checks which plans are offered for a run, and in what order. The tests vary the plans' days, the
 * hour of the reference moment and the member's rights, and compare only the ids that come back,
 * in order.
 */
#include "training/plan_match.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

std::vector<std::string> ids(const DocList& list) {
    std::vector<std::string> out;
    for (const auto& [id, plan] : list) out.push_back(id);
    return out;
}

// Without an offset the text means local time, the same clock `planCandidates` takes its reference
// day from.
QDateTime matchAt(const char* local) { return QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate); }

// A null `time` leaves the field out. All plans belong to u1, so permission does not affect the
// day tests.
Doc plan(const char* date, const char* time = nullptr) {
    Doc p = {{"date", date}, {"createdBy", "u1"}};
    if (time) p["time"] = time;
    return p;
}

}  // namespace

TEST(PlanCandidates, DaysAndRanking) {
    const DocMap trainings = {
        {"d14", plan("2025-06-14")},
        {"d15", plan("2025-06-15")},
        {"d16", plan("2025-06-16T10:00:00")},
        {"d17", plan("2025-06-17")},
        {"d18late", plan("2025-06-18", "14:30")},
        {"d18early", plan("2025-06-18", "08:00")},
        {"d18none", plan("2025-06-18")},
        {"d19", plan("2025-06-19")},
        {"d20", plan("2025-06-20")},
        {"done", [] { Doc p = plan("2025-06-18"); p["status"] = "durchgeführt"; return p; }()},
        {"closed", [] { Doc p = plan("2025-06-18"); p["closed"] = true; return p; }()},
        {"bad", plan("18.06.2025")},
        {"badTime", plan("2025-06-18Tnoon")},
    };
    // The first six of: same day (no time first), day before, day after, two and three days before.
    EXPECT_EQ(ids(planCandidates(trainings, matchAt("2025-06-18T21:00:00"), "u1", false)),
              (std::vector<std::string>{"d18none", "d18early", "d18late", "d17", "d19", "d16"}));
    // With two plans of the same day gone, fewer than six qualify and d15 moves in. d14, four days
    // back, stays out although a place is free.
    DocMap few = trainings;
    few.erase("d18late");
    few.erase("d18early");
    // Half an hour past midnight still belongs to the 18th, so the ranking matches that of the
    // evening.
    EXPECT_EQ(ids(planCandidates(few, matchAt("2025-06-18T00:30:00"), "u1", false)),
              (std::vector<std::string>{"d18none", "d17", "d19", "d16", "d15"}));
    EXPECT_TRUE(planCandidates({}, matchAt("2025-06-18T12:00:00"), "u1", true).empty());
}

TEST(PlanCandidates, CalendarDaysAcrossTheClockChange) {
    // Europe/Berlin moves to summer time on 30 March 2025: a day of 23 hours.
    const DocMap trainings = {{"p27", plan("2025-03-27")}, {"p28", plan("2025-03-28")}, {"p30", plan("2025-03-30")},
                              {"p31", plan("2025-03-31")}};
    // From the 28th to the 31st only 71 hours pass in that zone, yet it counts as three days and
    // p28 stays. p27 is four days back.
    EXPECT_EQ(ids(planCandidates(trainings, matchAt("2025-03-31T08:00:00"), "u1", false)),
              (std::vector<std::string>{"p31", "p30", "p28"}));
}

TEST(PlanCandidates, OnlyPlansTheMemberMayChange) {
    DocMap trainings;
    // Times run from 07:00 to 07:05, all ahead of the member's own plan at 12:00, which makes that
    // plan seventh in line.
    for (int i = 0; i < 6; ++i) trainings["other" + std::to_string(i)] = Doc{{"date", "2025-06-18"}, {"createdBy", "u9"}, {"time", "07:0" + std::to_string(i)}};
    trainings["mine"] = Doc{{"date", "2025-06-18"}, {"createdBy", "u9"}, {"assignedTo", {"u1"}}, {"time", "12:00"}};
    // A guide is offered her own plan although six others come first.
    EXPECT_EQ(ids(planCandidates(trainings, matchAt("2025-06-18T12:00:00"), "u1", false)), std::vector<std::string>{"mine"});
    // A manager may change all of them; the six earliest win.
    const auto all = ids(planCandidates(trainings, matchAt("2025-06-18T12:00:00"), "u1", true));
    EXPECT_EQ(all.size(), 6u);
    // The member's plan is the one cut off, as the latest of the day.
    EXPECT_EQ(std::count(all.begin(), all.end(), "mine"), 0);
}
