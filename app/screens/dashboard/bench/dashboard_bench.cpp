// The whole dashboard over the benchmark kennel (200 dogs, five years, about
// 50,000 documents), run by hand, not a test: the time of one rebuild and the
// share of it that goes to the traffic-light map of every dog.
// Usage: dashboard_bench [rounds]

#include "core/settings.h"
#include "core/ui/theme.h"
#include "dashboard/dashboard.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "policies/repository_rules.h"
#include "screens/dashboard/dashboard_screen.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zelvori;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 9);
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 0));
    tests::benchStartAt(at);

    QTemporaryDir dir;
    const auto kennel = tests::benchKennel(at.date());
    std::size_t documents = 0;
    auto store = tests::benchStore(dir.path(), kennel.collections, &documents);
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), "u1");
    repo.start();
    repo.stop();

    screens::DashboardScreen screen(repo, [] {}, [] {});
    screen.resize(1280, 1000);
    screen.show();
    QApplication::processEvents();

    std::vector<double> rebuilds, lights;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        screen.rebuild();
        QApplication::processEvents();  // the old page is deleted and the new one laid out
        rebuilds.push_back(tests::benchMs(t));

        QElapsedTimer l;
        l.start();
        const auto snap = dashboard::dashSnapshot(repo.sorted(), now(), 0, Role::admin,
                                                  [&repo](const std::string& id, const QDateTime& when) {
                                                      return repo.ampelFor(id, when);
                                                  });
        lights.push_back(tests::benchMs(l));
        if (snap.lights.size() != repo.dogs().size()) std::printf("?");
    }
    const double rebuild = tests::benchMedian(rebuilds);
    const double light = tests::benchMedian(lights);
    std::printf("benchmark kennel: %zu dogs, %zu documents, median of %d rounds\n", repo.dogs().size(), documents, rounds);
    std::printf("dashboard rebuild          : %8.1f ms\n", rebuild);
    std::printf("traffic-light map          : %8.1f ms (%.0f %% of a rebuild)\n", light, rebuild > 0 ? 100.0 * light / rebuild : 0.0);
    return 0;
}
