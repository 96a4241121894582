// Builds and paints the dashboard from nothing, again and again, over the
// benchmark kennel: a program to run under a profiler (not a test, not a
// benchmark line). Usage: dashboard_first_probe [rounds] [dump-file]
// With a dump file, the page built once today and once for the next day is
// written out (texts, colours, geometry) and painted beside it, to compare
// the page before and after a change to how it is built.

#include "core/numbers.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "policies/repository_rules.h"
#include "screens/dashboard/dashboard_screen.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"
#include "testing/page_dump.h"
#include "dashboard/dash_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvori;

// The processor time of this thread: a figure a busy machine disturbs less than the clock on the wall.
static double probeCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 40);
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 0));
    tests::benchStartAt(at);

    QTemporaryDir dir;
    const auto kennel = tests::benchKennel(at.date());
    auto store = tests::benchStore(dir.path(), kennel.collections, nullptr);
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), "u1");
    repo.start();
    repo.stop();
    repo.flushChanges();

    std::vector<double> first, cpu;
    for (int r = 0; r < rounds; ++r) {
        tests::benchBareRead(store->path());  // as the benchmark does before each build: the caches are cold
        QElapsedTimer t;
        t.start();
        const double cpu0 = probeCpuMs();
        std::unique_ptr<QWidget> page(new screens::DashboardScreen(repo, [] {}, [] {}));
        page->resize(1280, 900);
        page->show();
        tests::benchSettle(page.get());
        first.push_back(tests::benchMs(t));
        cpu.push_back(probeCpuMs() - cpu0);
        page.reset();
        QApplication::processEvents();
    }
    if (argc > 2) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly)) return 1;
        for (int offset : {0, 1, -2}) {
            dashboard::dashDay().set(offset);
            std::unique_ptr<QWidget> page(new screens::DashboardScreen(repo, [] {}, [] {}));
            page->resize(1280, 900);
            page->show();
            tests::benchSettle(page.get());
            std::string geometry;
            for (QWidget* w : page->findChildren<QWidget*>())
                if (w->isVisibleTo(page.get()) && !w->objectName().isEmpty())
                    geometry += w->objectName().toStdString() + " " + std::to_string(w->mapTo(page.get(), QPoint()).y()) + " " +
                                std::to_string(w->height()) + "\n";
            out.write(("== day " + std::to_string(offset) + "\n" + tests::pageDump(page.get()) + geometry).c_str());
            tests::pagePicture(page.get()).save(QString::fromLocal8Bit(argv[2]) + QString::number(offset) + QStringLiteral(".png"));
        }
        dashboard::dashDay().set(0);
    }
    std::printf("dashboard first: %s ms (median of %d, least %s; processor %s ms)\n", writeNumber(tests::benchMedian(first), 1).c_str(),
                rounds, writeNumber(*std::min_element(first.begin(), first.end()), 1).c_str(),
                writeNumber(tests::benchMedian(cpu), 1).c_str());
    pinNow(std::nullopt);
    return 0;
}
