// The history page over the benchmark kennel (200 dogs, five years) with each
// dog's tasks and messages, contact logs and the user's quick notes, run by
// hand, not a test: for all dogs and for one dog the time from one changed
// document until the page has updated, laid out and painted, the time to
// build and paint it from nothing, and the bare read of the kennel beside
// them; then the timeline alone.
// Usage: QT_QPA_PLATFORM=offscreen history_bench [rounds] [page name, for one page only]

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "history/timeline.h"
#include "policies/repository_rules.h"
#include "screens/history/history_screen.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <random>
#include <string>

using namespace zelvori;

namespace {

std::string histBenchId(const std::string& prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// What the shared kennel lacks for the history: tasks and messages about
// single dogs, contacts whose log names dogs, and the user's own notes.
void addHistoryRecords(std::map<std::string, DocMap>& colls, const QDate& today) {
    std::mt19937 rng(17);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int span = static_cast<int>(today.addYears(-5).daysTo(today));
    auto day = [&](int ago) { return isoDay(today.addDays(-ago)); };
    auto stamp = [&](int ago) { return day(ago) + "T09:20:00.000Z"; };
    for (int d = 0; d < 200; ++d) {
        const std::string dog = histBenchId("d", d);
        for (int i = 0; i < 20; ++i) {
            const int o = pick(span);
            colls["tasks"][dog + histBenchId("_k", i)] = {{"dogId", dog}, {"title", "Kontrolle"}, {"due", day(o)},
                                                         {"done", o > 2}, {"assigneeName", "Ben"}, {"at", stamp(o)}};
            colls["messages"][dog + histBenchId("_m", i)] = {{"dogId", dog}, {"to", "all"}, {"from", "u2"}, {"fromName", "Ida"},
                                                            {"text", "Hinweis"}, {"at", stamp(pick(span))}};
        }
    }
    for (int c = 0; c < 60; ++c) {
        Doc log = Doc::array();
        for (int i = 0; i < 15; ++i)
            log.push_back({{"date", day(pick(span))}, {"type", "Anruf"}, {"note", "Rückruf"}, {"dogId", histBenchId("d", pick(200))}});
        colls["contacts"][histBenchId("c", c)] = {{"name", histBenchId("Kontakt ", c)}, {"log", log}};
    }
    for (int n = 0; n < 300; ++n)
        colls["quicknotes"][histBenchId("n", n)] = {{"text", "Futter bestellen"}, {"by", "u1"}, {"byName", "Anna"}, {"at", stamp(pick(span))}};
}

// The newest care entry of the dog (all dogs: of the kennel): its row is on the first screen.
std::string newestCare(const DogRepository& repo, const std::optional<std::string>& dog) {
    std::string best, bestDate;
    for (const auto& [id, c] : repo.collection("care")) {
        if (dog && str(c, "dogId") != *dog) continue;
        const std::string date = str(c, "date");
        if (date >= bestDate) {
            best = id;
            bestDate = date;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 9);
    const QDateTime at(QDate(2026, 1, 15), QTime(10, 0));
    tests::benchStartAt(at);

    QTemporaryDir dir;
    auto kennel = tests::benchKennel(at.date(), tests::benchKennelSize());
    addHistoryRecords(kennel.collections, at.date());
    std::size_t documents = 0;
    auto store = tests::benchStore(dir.path(), kennel.collections, &documents);
    const QString storePath = store->path();
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), "u1");
    repo.start();
    repo.stop();
    std::printf("%zu dogs, %zu documents\n", repo.dogs().size(), documents);

    const std::string dog = "d7";
    const std::string only = argc > 2 ? argv[2] : "";
    auto wanted = [&only](const char* name) { return only.empty() || only == name; };
    auto noteOf = [&repo](const std::string& careId) {
        return [&repo, careId](int round) { repo.patch("care", careId, Doc{{"note", "Eintrag " + std::to_string(round)}}); };
    };
    if (wanted("history-all"))
        tests::benchPage("history-all", repo, storePath, rounds, [&repo] { return new screens::HistoryScreen(repo); },
                     noteOf(newestCare(repo, std::nullopt)), QSize(420, 900));
    if (wanted("history-dog"))
        tests::benchPage("history-dog", repo, storePath, rounds,
                     [&repo, &dog] { return new screens::HistoryScreen(repo, nullptr, dog); },
                     noteOf(newestCare(repo, dog)), QSize(420, 900));

    // The timeline alone, as the page builds it: read, and its first page taken in.
    if (!only.empty()) return 0;
    for (const std::optional<std::string>& of : {std::optional<std::string>(), std::optional<std::string>(dog)}) {
        std::vector<double> times;
        std::size_t events = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            history::Timeline timeline(screens::timelineReader(repo), of);
            timeline.reach(100, std::nullopt);  // the first page's
            events = timeline.count(std::nullopt);
            times.push_back(tests::benchMs(t));
        }
        std::printf("timeline %s: %zu events, %s ms\n", of ? "one dog" : "all dogs", events,
                    writeNumber(tests::benchMedian(times), 1).c_str());
    }
    // A kind chosen on the all-dogs page: its first hundred taken in after the first page's.
    for (const char* kind : {"note", "contact", "Impfung"}) {
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            history::Timeline timeline(screens::timelineReader(repo), std::nullopt);
            timeline.reach(100, std::nullopt);
            QElapsedTimer t;
            t.start();
            timeline.reach(100, std::string(kind));
            times.push_back(tests::benchMs(t));
        }
        std::printf("timeline all dogs, kind %s chosen: %s ms\n", kind, writeNumber(tests::benchMedian(times), 1).c_str());
    }
    pinNow(std::nullopt);
    return 0;
}
