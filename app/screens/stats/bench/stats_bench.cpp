// How long the statistics page takes to rebuild over five years of one
// kennel: 200 dogs, about 9,000 finished trainings with line-ups and the
// health records the readiness light reads. Prints the figures alone, the
// readiness reasons of the period view, and whole page rebuilds, beside the
// 16 ms of one frame. Then the page lines over the shared benchmark kennel
// with four more teams a day: per period the time from one finished run until
// the page has updated, laid out and painted, the time to build and paint it
// from nothing, and the bare read of the kennel.
// Usage: QT_QPA_PLATFORM=offscreen stats_bench [rounds]

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "policies/repository_rules.h"
#include "screens/stats/stats_screen.h"
#include "stats/stats.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace zelvori;

namespace {

// A seeded kennel, the same on every run.
std::map<std::string, DocMap> kennel(const QDate& today) {
    // The fixed seed makes the data repeatable. The picks share one sequence, so adding or moving
    // a `pick` changes everything drawn after it.
    std::mt19937 rng(22);
    // Gives 0 to n - 1; `n` has to be above zero because of the remainder.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const QDate first = today.addYears(-5);
    const int span = static_cast<int>(first.daysTo(today));
    auto day = [&](int offset) { return isoDay(first.addDays(offset)); };
    auto stamp = [&](int offset) { return day(offset) + "T08:00:00.000Z"; };

    std::map<std::string, DocMap> c;
    const char* feeds[] = {"2x 300g", "0,5 kg", "400", "1 kg", "", "350 g morgens"};
    const char* types[] = {"Trocken", "Nass", "BARF", ""};
    for (int d = 0; d < 200; ++d) {
        const std::string dog = "d" + std::to_string(d);
        // Every 25th dog is deceased, 8 of the 200. Feed and feed type run through lists of six
        // and four entries, so their pairings vary from dog to dog.
        Doc doc = {{"name", "Hund " + std::to_string(d)}, {"status", d % 25 == 0 ? "Verstorben" : "Aktiv"},
                   {"gender", d % 2 ? "Hündin" : "Rüde"}, {"feed", feeds[d % 6]}, {"feedType", types[d % 4]}};
        c["dogs"][dog] = doc;
        // 80 entries over five kinds give 16 of each per dog, or 16,000 care documents in the
        // kennel.
        for (int i = 0; i < 80; ++i) {
            // The offset ends at `span` - 1, which is yesterday. Documents dated `o` + 3 or `o` +
            // 4 can therefore lie up to three days after today.
            const int o = pick(span);
            const std::string id = dog + "_c" + std::to_string(i);
            Doc e = {{"dogId", dog}, {"date", day(o)}, {"at", stamp(o)}, {"recurrence", "none"}, {"note", "Eintrag"}};
            switch (i % 5) {
                // Each injury gets an event that resolves it three days later, linked back through
                // `careId`.
                case 0: e["type"] = "Verletzung";
                    c["careEvents"][id + "_e"] = {{"dogId", dog}, {"careId", id}, {"kind", "resolved"}, {"at", stamp(o + 3)}};
                    break;
                // A daily course over five days, from `o` to `o` + 4 inclusive, with one logged
                // give for each day. The give's key holds the care id and the day, so the five do
                // not overwrite each other.
                case 1: e["type"] = "Medikament"; e["recurrence"] = "daily"; e["endDate"] = day(o + 4);
                    for (int g = 0; g < 5; ++g)
                        c["medLog"]["mg_" + id + "_" + day(o + g)] = {{"dogId", dog}, {"careId", id}, {"date", day(o + g)}, {"at", stamp(o + g)}};
                    break;
                case 2: e["type"] = "Impfung"; break;
                case 3: e["type"] = "Tierarzt"; break;
                default: e["type"] = "Fütterung"; break;
            }
            c["care"][id] = e;
        }
        for (int i = 0; i < 40; ++i)
            c["observations"][dog + "_o" + std::to_string(i)] = {{"dogId", dog}, {"text", "hinkt"}, {"at", stamp(pick(span))}, {"resolved", true}};
    }
    // About five teams a day, twelve dogs each in line-up positions.
    const char* lineUp[] = {"Leader", "Leader", "Swing", "Swing", "Team 1", "Team 1", "Team 2", "Team 2", "Team 3", "Team 3", "Wheel", "Wheel"};
    // Runs on across all days, so every training gets its own id.
    int n = 0;
    for (int t = 0; t < span; ++t)
        for (int k = 0, teams = 4 + pick(3); k < teams; ++k) {
            // `teams` is 4, 5 or 6, drawn once per day in the loop's first part.
            Doc ids = Doc::array();
            Doc positions = Doc::object();
            Doc dogKm = Doc::object();
            // The picks are independent, so one dog can come up twice in a team. It then stands
            // twice in `ids`, while `positions` keeps the later place.
            for (int s = 0; s < 12; ++s) {
                const std::string dog = "d" + std::to_string(pick(200));
                ids.push_back(dog);
                positions[dog] = lineUp[s];
                // About one place in twenty gets its own distance of 0 km, beside the team's
                // `distKm`.
                if (pick(20) == 0) dogKm[dog] = 0;
            }
            Doc tr = {{"status", pick(10) ? "durchgeführt" : "geplant"}, {"date", day(t)}, {"distKm", 10 + pick(30)},
                      {"dogIds", ids}, {"positions", positions}, {"kind", "Training"}, {"teamName", "Team " + std::to_string(k)}};
            // Most documents would carry an empty map otherwise; the field is written just when
            // some dog has its own distance.
            if (!dogKm.empty()) tr["dogKm"] = dogKm;
            c["trainings"]["t" + std::to_string(n++)] = tr;
        }
    return c;
}

// The teams the statistics read beside the shared kennel's one run a day: four
// more a day with line-up positions, team names and now and then a dog taken
// out, and a ration for most dogs.
void addTeams(std::map<std::string, DocMap>& c, const QDate& today) {
    // A generator of its own, so the teams do not depend on how the shared kennel was drawn.
    std::mt19937 rng(23);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Ids are gathered into a vector because a random pick needs an index. The kennel must hold at
    // least one dog, or `pick` would divide by zero.
    std::vector<std::string> dogs;
    for (const auto& [id, dog] : c["dogs"]) dogs.push_back(id);
    const char* feeds[] = {"2x 300g", "0,5 kg", "400", "1 kg", "", "350 g morgens"};
    const char* types[] = {"Trocken", "Nass", "BARF", ""};
    for (std::size_t d = 0; d < dogs.size(); ++d) {
        c["dogs"][dogs[d]]["feed"] = feeds[d % 6];
        c["dogs"][dogs[d]]["feedType"] = types[d % 4];
    }
    const char* lineUp[] = {"Leader", "Leader", "Swing", "Swing", "Team 1", "Team 1", "Team 2", "Team 2", "Team 3", "Team 3", "Wheel", "Wheel"};
    const QDate first = today.addYears(-5);
    const int span = static_cast<int>(first.daysTo(today));
    int n = 0;
    // Today is included here (`t` <= `span`), so the day view has teams before any measured run is
    // added.
    for (int t = 0; t <= span; ++t)
        for (int k = 0; k < 4; ++k) {
            Doc ids = Doc::array();
            Doc positions = Doc::object();
            Doc dogKm = Doc::object();
            for (int s = 0; s < 12; ++s) {
                const std::string& dog = dogs[static_cast<std::size_t>(pick(static_cast<int>(dogs.size())))];
                ids.push_back(dog);
                positions[dog] = lineUp[s];
                if (pick(20) == 0) dogKm[dog] = 0;
            }
            Doc tr = {{"status", pick(10) ? "durchgeführt" : "geplant"}, {"date", isoDay(first.addDays(t))}, {"distKm", 10 + pick(30)},
                      {"dogIds", ids}, {"positions", positions}, {"kind", "Training"}, {"teamName", "Team " + std::to_string(k)}};
            if (!dogKm.empty()) tr["dogKm"] = dogKm;
            c["trainings"]["team" + std::to_string(n++)] = tr;
        }
}

// One line per period over the shared benchmark kennel.
void pageLines(int rounds) {
    const QDateTime at(QDate(2026, 1, 15), QTime(10, 0));
    // With the clock pinned, the kennel's dates and the page's windows agree and stay the same
    // from run to run.
    pinNow(at);
    QTemporaryDir dir;
    auto kennel = tests::benchKennel(at.date(), tests::benchKennelSize());
    addTeams(kennel.collections, at.date());
    std::size_t documents = 0;
    auto store = tests::benchStore(dir.path(), kennel.collections, &documents);
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    // The repository uses the store through a bare pointer. Declared after the store and the
    // folder, it is destroyed before both.
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), "u1");
    repo.start();
    repo.stop();
    repo.flushChanges();
    std::printf("benchmark kennel: %zu dogs, %zu trainings, %zu documents, median of %d rounds\n", repo.dogs().size(),
                repo.collection("trainings").size(), documents, rounds);
    std::vector<std::string> dogIds;
    for (const auto& [id, d] : repo.dogs()) dogIds.push_back(id);
    const std::string today = isoDay(at.date());
    // A team comes back from today's run: twelve dogs' figures and lights change.
    int runs = 0;
    auto finishRun = [&](int r) {
        Doc ids = Doc::array();
        // Steps of 13 spread a team over the kennel and each round shifts it by 37. With 200 dogs,
        // round 0 takes 0, 13, up to 143 and round 1 takes 37, 50, up to 180: twelve different
        // dogs each time.
        for (std::size_t k = 0; k < 12; ++k) ids.push_back(dogIds[(static_cast<std::size_t>(r) * 37 + k * 13) % dogIds.size()]);
        // The distance changes with the round, from 20 to 26 km, and the team name goes round five
        // names. Added runs stay in the repository, so a later period also reads those added for
        // an earlier one.
        repo.add("trainings", Doc{{"status", "durchgeführt"}, {"date", today}, {"distKm", 20 + r % 7}, {"dogIds", ids},
                                  {"teamName", "Team " + std::to_string(runs++ % 5)}});
    };
    for (const char* period : {"day", "week", "month", "season"}) {
        const std::string name = std::string("stats-") + period;
        tests::benchPage(
            name.c_str(), repo, store->path(), rounds,
            [&] {
                auto* page = new screens::StatsScreen(repo);
                // Set before the page is shown: without content `setPeriod` just stores the key,
                // so the page is built once, for the right period.
                page->setPeriod(period);
                return page;
            },
            finishRun, QSize(1280, 900));
    }
    pinNow(std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
    // Widgets need the application object, so it comes before everything else.
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 5);
    const QDateTime at(QDate(2026, 1, 15), QTime(10, 0));
    pinNow(at);
    // The folder is declared before the store and the repository, so it is removed after both are
    // gone.
    QTemporaryDir dir;
    size_t total = 0;
    auto store = tests::benchStore(dir.path(), kennel(at.date()), &total);
    DogRepository repo(nullptr, store.get(), tests::benchMember(), "u1");
    repo.start();
    repo.stop();
    const DocMap& trainings = repo.collection("trainings");
    std::printf("%zu dogs, %zu trainings, %zu documents\n", repo.dogs().size(), trainings.size(), total);

    // One time per round goes into each of these; the medians are taken at the end.
    std::vector<double> season, periods, ampel;
    size_t listed = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const int month = repo.cfg().seasonMonth;
        const auto cur = stats::periodRange("season", at, month);
        const auto prev = stats::prevSeason(at, month);
        // The two seasons and the feed are what the season view computes; no widget takes part, so
        // this is the cost of the figures alone.
        const auto a = stats::seasonSummary(trainings, cur.from, cur.to);
        const auto b = stats::seasonSummary(trainings, prev.from, prev.to);
        const auto feed = stats::feedSummary(repo.dogs());
        season.push_back(tests::benchMs(t));
        (void)a; (void)b; (void)feed;

        t.restart();
        // The lists are kept beyond the timed part because the readiness loop below reads the
        // first one, the day's.
        std::vector<std::vector<stats::DogStat>> lists;
        for (const char* p : {"day", "week", "month"}) {
            const auto w = stats::periodRange(p, at, month);
            lists.push_back(stats::dogStats(repo.dogs(), trainings, w.from, w.to));
        }
        periods.push_back(tests::benchMs(t));

        // The period view asks every listed dog's readiness reasons.
        t.restart();
        for (const auto& s : lists.front()) (void)repo.ampelFor(s.dogId, at);
        ampel.push_back(tests::benchMs(t));
        listed = lists.front().size();
    }

    // Keyed by period name, so the lines come out in alphabetical order: day, month, season, week.
    std::map<std::string, std::vector<double>> page;
    {
        // The inner block destroys the screen, which holds a reference to `repo`, before the
        // second part of the benchmark starts.
        screens::StatsScreen screen(repo);
        screen.resize(420, 900);
        screen.show();
        for (const char* p : {"day", "week", "month", "season"}) {
            // The rebuild this may trigger is outside the timer; the rounds below measure rebuilds
            // of a period already on show.
            screen.setPeriod(p);
            for (int r = 0; r < rounds; ++r) {
                QElapsedTimer t;
                t.start();
                screen.rebuild();
                // Inside the measured time, so that queued layout, painting and the look for more
                // rows count too.
                app.processEvents();
                page[p].push_back(tests::benchMs(t));
            }
        }
    }

    std::printf("season figures (two summaries + feed):  %8.2f ms\n", tests::benchMedian(season));
    std::printf("period figures (day, week, month lists): %8.2f ms\n", tests::benchMedian(periods));
    // The divisor is at least 1, so an empty day list does not divide by zero.
    std::printf("readiness of %zu listed dogs:           %8.2f ms (%.2f ms per dog)\n", listed, tests::benchMedian(ampel),
                tests::benchMedian(ampel) / std::max<size_t>(1, listed));
    for (const auto& [p, times] : page)
        std::printf("page rebuild, %-7s                   %8.2f ms%s\n", p.c_str(), tests::benchMedian(times),
                    tests::benchFrameNote(tests::benchMedian(times)));
    pinNow(std::nullopt);

    // Settings and theme go back to a known state, so the page lines do not depend on what the
    // first part left.
    AppSettings::instance().resetForTests();
    applyZelvTheme(ThemeMode::light, 1.0);
    // At least nine rounds: the default of 5 is raised to 9, while 20 stays 20.
    pageLines(std::max(rounds, 9));
    return 0;
}
