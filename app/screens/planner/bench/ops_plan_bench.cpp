// How long the operations planner takes to rebuild its 7-day page over five
// years of plans: about 10,000 trainings and tours, 60 of them in the shown
// week with guides, dogs, overlaps and multi-day tours. Prints the model alone
// and whole page rebuilds (with layout and painting) beside one 16 ms frame.
// Usage: QT_QPA_PLATFORM=offscreen ops_plan_bench [rounds]

#include "core/ids.h"
#include "core/roles.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "planner/ops_plan.h"
#include "policies/repository_rules.h"
#include "screens/planner/ops_plan_screen.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace zelvori;

namespace {

DocMap opsBenchPlans(const QDate& today, size_t* inWeek) {
    // A fixed seed gives the same guides, dogs and times in each run, so timings of two runs
    // compare the same work.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto day = [](const QDate& d) { return d.toString(Qt::ISODate).toStdString(); };
    auto dogs = [&](int n) {
        Doc ids = Doc::array();
        for (int i = 0; i < n; ++i) ids.push_back("d" + std::to_string(pick(120)));
        return ids;
    };
    const char* guides[] = {"u1", "u2", "u3", "u4", "u5", "u6", "u7"};
    const char* names[] = {"Ida", "Ole", "Mia", "Jon", "Eva", "Tom", "Liv"};
    DocMap plans;
    int n = 0;
    const QDate first = today.addYears(-5);
    for (QDate d = first; d < today; d = d.addDays(1)) {
        const int count = 5 + (n % 2);
        for (int k = 0; k < count; ++k) {
            const int g = pick(7);
            plans["t" + std::to_string(n++)] = {{"status", "durchgeführt"}, {"date", day(d)}, {"time", "09:00"},
                                                {"dogIds", dogs(8)}, {"teamName", "Team " + std::to_string(k)},
                                                {"assignedTo", {guides[g]}}, {"assignedNames", {names[g]}}};
        }
    }
    size_t week = 0;
    for (int i = 0; i < 60; ++i, ++week) {
        // Spreads the 60 plans over seven days: the first four days get 9 each, the last three get
        // 8.
        const QDate d = today.addDays(i % 7);
        const int g = pick(7);
        // Starts fall between 6 and 17 o'clock. The end is one to three hours later on the full
        // hour, so the shortest plan lasts 30 minutes and the latest ends at 20:00.
        const int start = 6 + pick(12);
        Doc plan = {{"date", day(d)}, {"time", std::to_string(start) + ":" + (i % 2 ? "30" : "00")},
                    {"timeEnd", std::to_string(start + 1 + pick(3)) + ":00"}, {"dogIds", dogs(10)},
                    {"teamName", "Team " + std::to_string(i)}, {"assignedTo", {guides[g]}}, {"assignedNames", {names[g]}}};
        // Five of the 60 become tours (i = 0, 12, 24, 36, 48) that end two days later. The last
        // one starts on the seventh day and so runs past the shown week.
        if (i % 12 == 0) {
            plan["kind"] = "Tour";
            plan["tourName"] = "Fjälltour";
            plan["dateEnd"] = day(d.addDays(2));
            plan["tripEndTime"] = "11:00";
            plan.erase("timeEnd");
        }
        // Seven plans have no start time. Two of them, i = 0 and i = 36, are tours as well.
        if (i % 9 == 0) plan.erase("time");
        plans["w" + std::to_string(i)] = plan;
    }
    *inWeek = week;
    return plans;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 9);
    const QDateTime at(QDate(2026, 1, 12), QTime(7, 0));
    // Pinned before the store and the screen are made, so the plans, the model's fixed range from
    // 12 to 18 January and the screen's first day agree.
    pinNow(at);
    QTemporaryDir dir;
    size_t week = 0;
    auto store = tests::benchStore(dir.path(), {{"trainings", opsBenchPlans(at.date(), &week)}});
    DogRepository repo(nullptr, store.get(), tests::benchMember(), "u1");
    repo.start();
    repo.stop();
    const DocMap& trainings = repo.collection("trainings");
    std::printf("%zu plans, %zu in the shown week\n", trainings.size(), week);

    std::vector<double> model;
    size_t blocks = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        blocks = planner::opsBlocks(trainings, "2026-01-12", "2026-01-18", now()).size();
        model.push_back(tests::benchMs(t));
    }

    std::vector<double> build, page;
    {
        // The inner scope destroys the screen before the clock is released at the end.
        screens::OpsPlanScreen screen(repo);
        screen.resize(1280, 900);
        screen.show();
        app.processEvents();
        // Goes through the same click handler as a user. The object name must match the one the
        // screen gives its day chips; without a match the page keeps its own day count.
        if (auto* seven = screen.findChild<QPushButton*>(QStringLiteral("opsDays_7"))) seven->click();
        app.processEvents();
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            screen.rebuild();
            // The timer runs on after this reading, so the page figure below includes the build
            // time.
            build.push_back(tests::benchMs(t));
            screen.repaint();
            // Runs the layout work and the zero-delay timers that rebuild() has queued.
            app.processEvents();
            page.push_back(tests::benchMs(t));
        }
        std::printf("%zu tiles on the page\n", screen.tiles().size());
    }
    // A median keeps one slow round from shifting the result.
    const double modelMs = tests::benchMedian(model), buildMs = tests::benchMedian(build), pageMs = tests::benchMedian(page);
    std::printf("model, %zu blocks:               %8.2f ms%s\n", blocks, modelMs, tests::benchFrameNote(modelMs));
    std::printf("page rebuild (widgets):          %8.2f ms%s\n", buildMs, tests::benchFrameNote(buildMs));
    std::printf("page rebuild, laid out and drawn %8.2f ms%s\n", pageMs, tests::benchFrameNote(pageMs));
    pinNow(std::nullopt);
    return 0;
}
