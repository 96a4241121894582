// The planning pages over the benchmark kennel (200 dogs, five years) with 200
// open plans and 5,000 more finished runs, run by hand, not a test: per page
// the time from one changed plan until the page has updated, laid out and
// painted, the time to build and paint it from nothing, and the bare read of
// the kennel beside them.
// Usage: QT_QPA_PLATFORM=offscreen training_pages_bench [rounds]

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "policies/repository_rules.h"
#include "screens/planner/ops_plan_screen.h"
#include "screens/training/training_screen.h"
#include "screens/training/week_plan_screen.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"
#include "training/week_plan.h"

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <string>

using namespace zelvori;

namespace {

constexpr int kTeams = 12;
constexpr int kOpenPlans = 200;
constexpr int kDoneRuns = 5000;

std::string benchPlanId(const char* prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// Open plans over the coming weeks (three a day, line-ups, guides, an item of
// equipment), finished runs over the years before, line-ups with goals, one absence.
void addPlans(std::map<std::string, DocMap>& colls, const QDate& today) {
    const std::string goal = training::goalField(training::weekKey(today));
    for (int t = 0; t < kTeams; ++t)
        colls["teams"][benchPlanId("team", t)] = {{"name", "Vurizaz " + std::to_string(t)}, {goal, 40 + t}};
    colls["equipment"]["s1"] = {{"name", "Schlitten 1"}, {"type", "sled"}, {"status", "ready"}};
    for (int i = 0; i < kOpenPlans; ++i) {
        Doc dogs = Doc::array();
        for (int k = 0; k < 6; ++k) dogs.push_back(benchPlanId("d", (i * 7 + k * 13) % 200));
        colls["trainings"][benchPlanId("open", i)] = {
            {"kind", "Training"}, {"status", "geplant"}, {"date", isoDay(today.addDays(i / 3))},
            {"time", std::to_string(7 + (i % 3) * 3) + ":00"}, {"timeEnd", std::to_string(9 + (i % 3) * 3) + ":00"},
            {"teamId", benchPlanId("team", i % kTeams)}, {"teamName", "Vurizaz " + std::to_string(i % kTeams)},
            {"assignedTo", {benchPlanId("u", 1 + i % 4)}}, {"assignedNames", {"Guide " + std::to_string(1 + i % 4)}},
            {"dogIds", dogs}, {"equipIds", {"s1"}}, {"plannedKm", 12 + i % 20}};
    }
    for (int i = 0; i < kDoneRuns; ++i) {
        Doc dogs = Doc::array();
        for (int k = 0; k < 8; ++k) dogs.push_back(benchPlanId("d", (i * 11 + k * 17) % 200));
        colls["trainings"][benchPlanId("run", i)] = {
            {"kind", "Training"}, {"status", "durchgeführt"}, {"closed", true}, {"date", isoDay(today.addDays(-1 - i % 1500))},
            {"teamId", benchPlanId("team", i % kTeams)}, {"teamName", "Vurizaz " + std::to_string(i % kTeams)},
            {"distKm", 10 + i % 25}, {"durationMin", 55}, {"dogIds", dogs}, {"assignedNames", {"Anna"}}, {"equipIds", {"s1"}}};
    }
    colls["absences"]["a1"] = {{"uid", "u2"}, {"name", "Guide 2"}, {"kind", "vacation"},
                               {"from", isoDay(today.addDays(3))}, {"to", isoDay(today.addDays(9))}};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 9);
    const QDateTime at(QDate(2025, 6, 16), QTime(10, 0));  // a Monday
    tests::benchStartAt(at);

    QTemporaryDir dir;
    auto kennel = tests::benchKennel(at.date(), tests::benchKennelSize());
    addPlans(kennel.collections, at.date());
    auto store = tests::benchStore(dir.path(), kennel.collections);
    const QString storePath = store->path();
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), "u1");
    repo.start();
    repo.stop();

    // Each change patches one plan the page shows, a different value every round.
    auto patchPlan = [&repo](const std::string& id, const char* field) {
        return [&repo, id, field](int round) { repo.patch("trainings", id, Doc{{field, "Notiz " + std::to_string(round)}}); };
    };
    auto distance = [&repo](const std::string& id) {
        return [&repo, id](int round) { repo.patch("trainings", id, Doc{{"distKm", 10 + round % 20}}); };
    };

    // The plan cards as the training area shows them: in its scrolled page.
    tests::benchPage("training-planned", repo, storePath, rounds,
                     [&repo] {
                         auto* page = new QScrollArea;
                         page->setWidgetResizable(true);
                         page->setWidget(new screens::TrainingScreen(repo, "planned", true, false));
                         return page;
                     },
                     patchPlan("open1", "note"));
    tests::benchPage("training-done", repo, storePath, rounds,
                     [&repo] { return new screens::TrainingScreen(repo, "done", false, false); }, distance("run2"));
    tests::benchPage("week-grid", repo, storePath, rounds, [&repo] { return new screens::WeekPlanScreen(repo); },
                     distance("open4"));
    tests::benchPage("week-goals", repo, storePath, rounds,
                     [&repo] {
                         auto* w = new screens::WeekPlanScreen(repo);
                         w->setCalendarView(false);
                         return w;
                     },
                     distance("open4"));
    tests::benchPage("planner", repo, storePath, rounds,
                     [&repo] { return new screens::OpsPlanScreen(repo); },
                     patchPlan("open5", "teamName"));
    pinNow(std::nullopt);
    return 0;
}
