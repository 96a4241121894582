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
#include "screens/dashboard/dashboard_screen.h"
#include "testing/bench_kennel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zelvori;

namespace {

double dashBenchMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double dashBenchMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 0));
    pinNow(at);
    AppSettings::instance().resetForTests();
    applyZelvTheme(ThemeMode::light, 1.0);

    QTemporaryDir dir;
    const auto kennel = tests::benchKennel(at.date());
    std::size_t documents = 0;
    auto store = LocalStore::open("bench", "u1", dir.path());
    for (const auto& [coll, docs] : kennel.collections) {
        store->applyRemote(coll, docs, {});
        documents += docs.size();
    }
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    Membership member;
    member.role = Role::admin;
    member.active = true;
    member.name = "Anna";
    DogRepository repo(nullptr, store.get(), member, "u1");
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
        rebuilds.push_back(dashBenchMs(t));

        QElapsedTimer l;
        l.start();
        const auto snap = dashboard::dashSnapshot(repo.sorted(), now(), 0, Role::admin,
                                                  [&repo](const std::string& id, const QDateTime& when) {
                                                      return repo.ampelFor(id, when);
                                                  });
        lights.push_back(dashBenchMs(l));
        if (snap.lights.size() != repo.dogs().size()) std::printf("?");
    }
    const double rebuild = dashBenchMedian(rebuilds);
    const double light = dashBenchMedian(lights);
    std::printf("benchmark kennel: %zu dogs, %zu documents, median of %d rounds\n", repo.dogs().size(), documents, rounds);
    std::printf("dashboard rebuild          : %8.1f ms\n", rebuild);
    std::printf("traffic-light map          : %8.1f ms (%.0f %% of a rebuild)\n", light, rebuild > 0 ? 100.0 * light / rebuild : 0.0);
    return 0;
}
