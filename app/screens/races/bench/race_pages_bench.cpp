// The race detail tabs over the benchmark kennel (200 dogs, five years) with
// ten past races, a race being prepared with 60 dogs in its pool and a race
// under way with checkpoints, stays, drops and notes; run by hand, not a test.
// Per tab the time from one changed document until the tab has updated, laid
// out and painted, the time to build and paint it from nothing, and the bare
// read of the kennel beside them.
// Usage: QT_QPA_PLATFORM=offscreen race_pages_bench [rounds]

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "policies/repository_rules.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QTemporaryDir>
#include <string>

using namespace zelvori;

namespace {

// The pool takes each third dog, d0, d3 and so on up to d177, which stays within the 200 dogs. The
// start team, the readiness entries, the drops and the timed changes below also use multiples of
// three, so they always meet dogs of the pool.
constexpr int kPool = 60;

std::string raceBenchId(const char* prefix, int n) { return prefix + std::to_string(n); }

// Past races with their start records, "prep" with the pool and a start team,
// "live" under way with checkpoints and the day's events.
void addRaces(std::map<std::string, DocMap>& colls, const QDate& today) {
    // The start dates run from 1500 days ago for r = 0 to 150 days ago for r = 9, so even the
    // latest race is over.
    for (int r = 0; r < 10; ++r) {
        const std::string race = raceBenchId("past", r);
        colls["races"][race] = {{"name", "Rennen " + std::to_string(r)},
                                {"startDate", isoDay(today.addDays(-1500 + r * 150))},
                                {"status", "Beendet"}};
        for (int k = 0; k < 8; ++k) {
            // Spreads the starts over the kennel: race 9 with k = 7 gives 153 + 161 = 314, so
            // d114. Within one race the eight dogs differ, because k * 23 reaches 161 at most; a
            // repeated dog would overwrite its own record, as the key is made of race and dog.
            const std::string dog = raceBenchId("d", (r * 17 + k * 23) % 200);
            colls["raceDogs"][race + "__" + dog] = {{"raceId", race}, {"dogId", dog},
                                                    {"startPosition", races::kRaceSlots[k % 6]},
                                                    {"startedAt", r * 1000}, {"finished", k != 3},
                                                    {"dropped", k == 3}, {"distanceCompleted", 120 + k}};
        }
    }
    Doc pool = Doc::object();
    for (int d = 0; d < kPool; ++d) pool[raceBenchId("d", d * 3)] = Doc{{"addedAt", 1}, {"addedBy", "u1"}};
    Doc team = races::raceTeamDefault();
    // The six slots take d0 to d15 in steps of three and the two pairs go on with d18 to d27. That
    // makes ten different dogs, the same number as startedCount in the live race and as the first
    // stay.
    for (int k = 0; k < 6; ++k) team[races::kRaceSlots[k]] = raceBenchId("d", k * 3);
    team["team"] = Doc::array({Doc{{"l", "d18"}, {"r", "d21"}}, Doc{{"l", "d24"}, {"r", "d27"}}});
    Doc readiness = Doc::object();
    // A quarter of the pool gets an entry, d0, d12, d24 and so on, so the tab has to show dogs
    // with and without one.
    for (int d = 0; d < kPool; d += 4) readiness[raceBenchId("d", d * 3)] = Doc{{"status", "READY"}, {"note", "gut"}};
    colls["races"]["prep"] = {{"name", "Polar Cup"}, {"status", "Ready"}, {"startDate", isoDay(today.addDays(20))},
                              {"pool", pool}, {"team", team}, {"readiness", readiness}};

    // Eight checkpoints 40 apart, from 40 to 320. The remainders give the cards different sets of
    // services, and only cp4 has a mandatory rest, with 480 planned minutes.
    Doc cps = Doc::array();
    for (int i = 0; i < 8; ++i)
        cps.push_back(Doc{{"id", raceBenchId("cp", i)}, {"name", "Checkpoint " + std::to_string(i)},
                          {"distFromStart", 40 * (i + 1)}, {"distToNext", 40}, {"dogDropAllowed", i % 2 == 0},
                          {"hasDepot", i % 3 == 0}, {"handlerAllowed", false}, {"vetCheck", i % 2 == 1},
                          {"mandatoryRest", i == 4}, {"plannedRestMinutes", i == 4 ? 480 : 0}, {"notes", ""}});
    Doc live = {{"name", "Nordlauf"}, {"status", "Laufend"}, {"startDate", isoDay(today.addDays(-1))},
                {"pool", pool}, {"team", team}, {"checkpoints", cps},
                {"startSnapshot", Doc{{"at", 1}, {"startedCount", 10}}}};
    colls["races"]["live"] = live;
    // The race began at eight yesterday morning, and the times of the stays count from there.
    const long long start = QDateTime(today.addDays(-1), QTime(8, 0)).toMSecsSinceEpoch();
    const std::string stamp = isoDay(today) + "T08:00:00.000Z";
    for (int i = 0; i < 5; ++i) {
        // A check-in each six hours and a check-out two hours later. The fifth comes in 24 hours
        // after the start, at eight today, and leaves at ten, the moment the clock is set to in
        // main, so no stay lies in the future.
        const long long in = start + i * 6LL * 3600 * 1000;
        Doc stay = races::raceStayEvent("live", raceBenchId("cp", i), in, 10 - i / 2, "u1");
        // The check-out fields are laid over the check-in event, so each stay is closed. The dogs
        // go down as 10, 10, 9, 9, 8 by whole-number division.
        stay.update(races::raceStayOut(in + 2LL * 3600 * 1000, 10 - i / 2));
        stay["at"] = stamp;
        colls["raceEvents"][raceBenchId("stay", i)] = stay;
    }
    for (int i = 0; i < 3; ++i) {
        races::DropInput drop;
        // d30, d33 and d36 are in the pool but not among the ten dogs of the start team.
        drop.dogId = raceBenchId("d", 30 + i * 3);
        drop.checkpointId = raceBenchId("cp", i);
        drop.date = isoDay(today);
        drop.time = "09:00";
        drop.reason = "injury";
        Doc ev = races::raceDropEvent("live", drop, "u1");
        ev["at"] = stamp;
        colls["raceEvents"][raceBenchId("drop", i)] = ev;
    }
    // The minute is written as a 0 followed by the number, which gives a valid time only while
    // there are at most ten notes.
    for (int i = 0; i < 10; ++i)
        colls["raceEvents"][raceBenchId("note", i)] = {{"raceId", "live"}, {"kind", "note"}, {"text", "Notiz " + std::to_string(i)},
                                                      {"at", isoDay(today) + "T09:0" + std::to_string(i) + ":00.000Z"}};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 9);
    // One fixed moment serves both the clock and the dates in the data, so the age of each record
    // is the same on every run.
    const QDateTime at(QDate(2025, 3, 10), QTime(10, 0));
    tests::benchStartAt(at);

    // Declared before the store and the repository, so the folder is removed only after both are
    // gone.
    QTemporaryDir dir;
    auto kennel = tests::benchKennel(at.date(), tests::benchKennelSize());
    // The races must be in the collections before the store is made from them.
    addRaces(kennel.collections, at.date());
    auto store = tests::benchStore(dir.path(), kennel.collections);
    const QString storePath = store->path();
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), "u1");
    repo.start();
    repo.stop();

    // An open observation of a pool dog: its warning line changes on one card.
    const std::string observation = repo.add("observations", Doc{{"dogId", "d3"}, {"text", "hinkt"}, {"resolved", false},
                                                                {"date", isoDay(at.date())}, {"at", isoDay(at.date()) + "T08:00:00.000Z"}});
    repo.flushChanges();
    // Gives back a maker instead of a page, so that the benchmark can build the tab afresh when it
    // needs to. The maker holds a reference to the repository, which must outlive it.
    auto tab = [&repo](const char* race, const char* view, bool teamList = false) {
        return [&repo, race, view, teamList]() -> QWidget* {
            auto* s = new screens::RaceDetailScreen(repo, race);
            s->setView(view);
            if (teamList) s->setCardOpen("race_team_list", true);
            return s;
        };
    };
    const QSize size(480, 900);
    // The round number in the text makes each patch a real change.
    tests::benchPage("race-pool", repo, storePath, rounds, tab("prep", "pool"),
                     [&repo, observation](int round) { repo.patch("observations", observation, Doc{{"text", "hinkt " + std::to_string(round)}}); },
                     size);
    // The reserve dog moves from d60 to d87 and then starts over, so two rounds in a row never
    // write the same team. The stored team is read first, which keeps its slots and pairs in the
    // patch.
    tests::benchPage("race-team", repo, storePath, rounds, tab("prep", "team", true),
                     [&repo](int round) {
                         Doc team = races::raceTeamOf(repo.collection("races").at("prep"));
                         team["reserve"] = Doc::array({raceBenchId("d", 60 + (round % 10) * 3)});
                         repo.patch("races", "prep", Doc{{"team", team}});
                     },
                     size);
    // d9 has no readiness entry in the prepared data, so the first change adds one and the later
    // ones rewrite it. The status switches between CHECK in odd rounds and READY in even ones.
    tests::benchPage("race-readiness", repo, storePath, rounds, tab("prep", "readiness"),
                     [&repo](int round) {
                         Doc map = object(repo.collection("races").at("prep"), "readiness");
                         map["d9"] = Doc{{"status", round % 2 ? "CHECK" : "READY"}, {"note", "Runde " + std::to_string(round)}};
                         repo.patch("races", "prep", Doc{{"readiness", map}});
                     },
                     size);
    // Here each round adds a document instead of changing one, so the list of events grows by one
    // note per round.
    tests::benchPage("race-day", repo, storePath, rounds, tab("live", "raceday"),
                     [&repo](int round) {
                         repo.add("raceEvents", Doc{{"raceId", "live"}, {"kind", "note"}, {"text", "Runde " + std::to_string(round)},
                                                    {"at", "2025-03-10T09:30:00.000Z"}});
                     },
                     size);
    pinNow(std::nullopt);
    return 0;
}
