// The readiness light over the benchmark kennel (200 dogs, five years): every
// dog, one dog, the repository's load with its per-dog index beside a bare
// read of the same rows, and the memory the index takes. The "scan" figures
// compute the same lights by scanning whole collections, as the repository
// did before it kept the index; both must give the same lights.
// Usage: ampel_bench [rounds]

#include "data/bench/ampel_scan.h"
#include "data/clock.h"
#include "data/dog_index.h"
#include "data/dog_repository.h"
#include "policies/repository_rules.h"
#include "testing/bench_kennel.h"
#include "testing/bench_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

using namespace zelvori;

namespace {

std::string ampelBenchShape(const AmpelResult& r) {
    std::string s = std::to_string(static_cast<int>(r.level)) + r.source + r.marks().toStdString();
    for (const auto& reason : r.reasons) {
        s += '|';
        s += reason.key();
        s += reason.text.toStdString();
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 5);
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 0));
    pinNow(at);

    QTemporaryDir dir;
    const auto kennel = tests::benchKennel(at.date());
    // Closed again before the rounds: each opens its own connection.
    const QString path = tests::benchStore(dir.path(), kennel.collections)->path();
    const Membership member = tests::benchMember();

    std::vector<double> bare, storeOnly, withIndex;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        tests::benchBareRead(path);
        bare.push_back(tests::benchMs(t));

        // Each on a connection of its own, taking turns at going first.
        auto loadStore = [&] {
            auto store = LocalStore::open("bench", "u1", dir.path());
            // Freed after the clock stops, as the repository keeps its maps.
            std::map<std::string, LocalStore::LoadTarget, std::less<>> held;
            std::map<std::string, DocMap> maps;
            QElapsedTimer s;
            s.start();
            held["dogs"].map = &maps["dogs"];
            for (const auto& name : DogRepository::collectionNames()) held[name].map = &maps[name];
            store->loadAll([&held](std::string_view coll) -> LocalStore::LoadTarget* {
                auto it = held.find(coll);
                return it == held.end() ? nullptr : &it->second;
            });
            storeOnly.push_back(tests::benchMs(s));
        };
        auto loadRepo = [&] {
            auto store = LocalStore::open("bench", "u1", dir.path());
            DogRepository repo(nullptr, store.get(), member, "u1");
            QElapsedTimer s;
            s.start();
            repo.start();
            withIndex.push_back(tests::benchMs(s));
            repo.stop();
        };
        if (r % 2) {
            loadRepo();
            loadStore();
        } else {
            loadStore();
            loadRepo();
        }
    }

    auto store = LocalStore::open("bench", "u1", dir.path());
    DogRepository repo(nullptr, store.get(), member, "u1");
    repo.start();
    repo.stop();

    DogIndex index;
    std::vector<double> build;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (const auto& [name, map] : repo.allData()) index.rebuild(name, *map);
        build.push_back(tests::benchMs(t));
    }

    std::vector<std::string> ids;
    for (const auto& [id, dog] : repo.dogs()) ids.push_back(id);

    std::vector<double> all, one;
    int red = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        red = 0;
        for (const auto& id : ids) {
            QElapsedTimer single;
            single.start();
            red += repo.ampelFor(id, at).level == Ampel::red;
            if (r == 0) one.push_back(tests::benchMs(single));
        }
        all.push_back(tests::benchMs(t));
    }
    // Each dog asked several times in a row, as a profile or a list row asks:
    // without the first pass's cold caches.
    std::vector<double> warm;
    for (const auto& id : ids) {
        std::vector<double> again;
        for (int r = 0; r < 7; ++r) {
            QElapsedTimer q;
            q.start();
            (void)repo.ampelFor(id, at);
            again.push_back(tests::benchMs(q));
        }
        warm.push_back(tests::benchMedian(again));
    }
    std::vector<double> scanOne;
    QElapsedTimer t;
    t.start();
    int differ = 0;
    for (const auto& id : ids) {
        QElapsedTimer single;
        single.start();
        const auto scanned = scan::ampel(repo, id, at);
        scanOne.push_back(tests::benchMs(single));
        differ += ampelBenchShape(scanned) != ampelBenchShape(repo.ampelFor(id, at));
    }
    const double scanAll = tests::benchMs(t);
    double oneMean = 0, scanMean = 0;
    for (double v : one) oneMean += v / static_cast<double>(one.size());
    for (double v : scanOne) scanMean += v / static_cast<double>(scanOne.size());

    const double bareMs = tests::benchMedian(bare);
    std::printf("benchmark kennel: %zu dogs, %zu documents, median of %d rounds\n", ids.size(), kennel.documents(), rounds);
    std::printf("bare SELECT + parse        : %8.1f ms\n", bareMs);
    std::printf("store load, no index       : %8.1f ms (%.2fx bare)\n", tests::benchMedian(storeOnly),
                tests::benchMedian(storeOnly) / bareMs);
    std::printf("repository load with index : %8.1f ms (%.2fx bare)\n", tests::benchMedian(withIndex),
                tests::benchMedian(withIndex) / bareMs);
    // Each round's own ratio: the three loads of a round ran moments apart,
    // so the machine's swings cancel out better than across medians.
    std::vector<double> storeRatio, repoRatio;
    for (std::size_t r = 0; r < bare.size(); ++r) {
        storeRatio.push_back(storeOnly[r] / bare[r]);
        repoRatio.push_back(withIndex[r] / bare[r]);
    }
    std::printf("ratio within each round    : store %.2fx, repository %.2fx bare (median)\n", tests::benchMedian(storeRatio),
                tests::benchMedian(repoRatio));
    std::printf("index build alone          : %8.1f ms\n", tests::benchMedian(build));
    std::printf("index memory               : %8.2f MB\n", static_cast<double>(index.bytes()) / (1024.0 * 1024.0));
    std::printf("light, all dogs            : %8.2f ms (scan %.1f ms, %d red)\n", tests::benchMedian(all), scanAll, red);
    std::printf("light, one dog             : %8.3f ms mean, %.3f ms max (scan %.2f ms)\n", oneMean,
                *std::max_element(one.begin(), one.end()), scanMean);
    std::printf("light, one dog asked again : %8.3f ms median, %.3f ms slowest dog\n", tests::benchMedian(warm),
                *std::max_element(warm.begin(), warm.end()));
    std::printf("lights differing from scan : %8d\n", differ);
    pinNow(std::nullopt);
    return differ == 0 ? 0 : 1;
}
