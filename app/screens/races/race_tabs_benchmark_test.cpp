// Not a timed test: prints how long one build of the pool, readiness and start
// team tabs takes over 200 dogs, 60 of them in the pool, with five years of
// trainings, care and observations. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*RaceTabsBenchmark*'.
#include "core/ids.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_screens_fixture.h"

#include <QElapsedTimer>
#include <iostream>
#include <random>

using namespace zelvori;
using namespace zelvori::screens;

namespace {
// Adds nothing to the fixture: the derived type just gives the test its own suite name, which the
// filter in the run command matches.
struct RaceTabsBenchmark : tests::RaceScreensTest {};
}  // namespace

// GoogleTest skips a name starting with DISABLED_ unless asked for it, so normal runs don't pay
// for this. The test collects all documents in memory, puts them into the store, then opens a new
// repository and times the tabs over it.
TEST_F(RaceTabsBenchmark, DISABLED_Of200DogsWithFiveYears) {
    // The fixed seed makes each run draw the same data, so timings of two builds compare. pick(n)
    // gives 0 to n - 1 and needs n above zero.
    std::mt19937 rng(11);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const QDate today(2025, 3, 10);
    const QDate first = today.addYears(-5);
    auto day = [&](int offset) { return isoDay(first.addDays(offset)); };
    auto stamp = [&](int offset) { return day(offset) + "T08:00:00.000Z"; };
    // From 2020-03-10 to 2025-03-10 is 1826 days, with one leap day in between (29.02.2024).
    const int span = static_cast<int>(first.daysTo(today));

    std::map<std::string, DocMap> colls;
    for (int d = 0; d < 200; ++d) {
        const std::string dog = "d" + std::to_string(d);
        colls["dogs"][dog] = {{"name", "Hund " + std::to_string(d)}, {"gender", d % 2 ? "Hündin" : "Rüde"},
                              {"birth", "2019-04-07"}, {"weight", 22.5}};
        // i % 5 deals the 80 entries out evenly, 16 of each kind per dog, which makes 16,000 care
        // documents.
        for (int i = 0; i < 80; ++i) {
            const int o = pick(span);
            const std::string id = dog + "_c" + std::to_string(i);
            Doc c = {{"dogId", dog}, {"date", day(o)}, {"at", stamp(o)}, {"recurrence", "none"}, {"note", "Eintrag"}};
            switch (i % 5) {
                case 0: c["type"] = "Verletzung"; colls["careEvents"][id + "_e"] = {{"dogId", dog}, {"careId", id}, {"kind", "resolved"}, {"at", stamp(o + 3)}}; break;
                // The course runs five days, both ends included: endDate is o + 4 and the loop
                // logs one dose for each of the days o to o + 4.
                case 1: c["type"] = "Medikament"; c["recurrence"] = "daily"; c["endDate"] = day(o + 4); c["medCategory"] = "Schmerzmittel";
                    for (int g = 0; g < 5; ++g) colls["medLog"]["mg_" + id + "_" + day(o + g)] = {{"dogId", dog}, {"careId", id}, {"date", day(o + g)}, {"at", stamp(o + g)}};
                    break;
                case 2: c["type"] = d % 2 ? "Läufigkeit" : "Impfung"; break;
                // Case 3 sees i = 3, 8, 13, 18 and so on. Those ending in 3 are restrictions, each
                // with its lifting five days later; those ending in 8 are plain visits.
                case 3: c["type"] = "Tierarzt"; c["restriction"] = i % 10 == 3; if (i % 10 == 3) colls["careEvents"][id + "_e"] = {{"dogId", dog}, {"careId", id}, {"kind", "lifted"}, {"at", stamp(o + 5)}}; break;
                default: c["type"] = "Fütterung"; break;
            }
            colls["care"][id] = c;
        }
        for (int i = 0; i < 40; ++i) {
            const int o = pick(span);
            // Observation 0 of each dog stays open, the other 39 are resolved.
            colls["observations"][dog + "_o" + std::to_string(i)] = {{"dogId", dog}, {"text", "hinkt"}, {"at", stamp(o)}, {"resolved", i != 0}};
        }
        for (int i = 0; i < 10; ++i) {
            const int o = pick(span);
            colls["opStatus"][dog + "_s" + std::to_string(i)] = {{"dogId", dog}, {"level", i % 3 ? Doc(0) : Doc()}, {"warnings", Doc::array()}, {"at", stamp(o)}};
        }
    }
    // Both ends count, so there is one training a day up to and including today: 1827 documents.
    for (int t = 0; t <= span; ++t) {
        Doc ids = Doc::array();
        // Drawn with repeats, so a training may name a dog twice and have fewer than 12 different
        // ones.
        for (int k = 0; k < 12; ++k) ids.push_back("d" + std::to_string(pick(200)));
        colls["trainings"]["t" + std::to_string(t)] = {{"status", "durchgeführt"}, {"date", day(t)}, {"distKm", 10 + pick(30)}, {"dogIds", ids}};
    }
    // Ten past races with eight starters each.
    for (int r = 0; r < 10; ++r) {
        const std::string race = "r" + std::to_string(r);
        colls["races"][race] = {{"name", "Rennen " + std::to_string(r)}, {"startDate", day(r * 150)}, {"status", "Beendet"}};
        for (int k = 0; k < 8; ++k) {
            const std::string dog = "d" + std::to_string(pick(200));
            // The id joins race and dog, so a dog drawn twice for a race overwrites its first
            // record and the race ends with fewer than eight. Starters 6 and 7 share the places of
            // 0 and 1.
            colls["raceDogs"][race + "__" + dog] = {{"raceId", race}, {"dogId", dog}, {"startPosition", races::kRaceSlots[k % 6]},
                                                    {"startedAt", r * 1000}, {"finished", true}};
        }
    }
    Doc pool = Doc::object();
    Doc team = races::raceTeamDefault();
    // Every third dog, d0 to d177, makes 60. The team below takes d0 to d15 in the same steps, so
    // its six dogs are all in the pool.
    for (int d = 0; d < 60; ++d) pool["d" + std::to_string(d * 3)] = Doc::object();
    for (int k = 0; k < 6; ++k) team[races::kRaceSlots[k]] = "d" + std::to_string(k * 3);
    colls["races"]["now"] = {{"name", "Polar Cup"}, {"status", "Ready"}, {"pool", pool}, {"team", team}};
    size_t total = 0;
    for (auto& [coll, docs] : colls) {
        total += docs.size();
        store->applyRemote(coll, docs, {});
    }
    // The fixture's repository was started while these documents were not yet in the store, so a
    // new one is started over the filled store.
    repo = makeRepo(Role::admin);

    RaceDetailScreen s(*repo, "now", &window);
    s.resize(480, 860);
    s.show();
    for (const char* tab : {"pool", "readiness", "team"}) {
        s.setView(tab);
        // The list's card is opened so that the rows counted at the end are made, and their cost
        // is part of the timing.
        if (std::string(tab) == "team") s.setCardOpen("race_team_list", true);
        const int rounds = 3;
        QElapsedTimer timer;
        timer.start();
        // The build that setView may cause lies before the timer. The printed figure is the mean
        // of three: 100 ms elapsed gives 33.3 ms.
        for (int i = 0; i < rounds; ++i) s.rebuild();
        std::cout << "[ bench    ] " << tab << " tab over " << repo->dogs().size() << " dogs, " << total
                  << " documents: " << static_cast<double>(timer.elapsed()) / rounds << " ms per build" << std::endl;
    }
    // The team tab was the last one shown. One row per pool dog proves that the timed build
    // covered the whole list.
    EXPECT_EQ(s.content()->findChildren<QWidget*>(QStringLiteral("teamDogRow")).size(), 60);
}
