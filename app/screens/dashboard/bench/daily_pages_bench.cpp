// The daily pages over the benchmark kennel (200 dogs, five years, about
// 50,000 documents): for each, the time from one changed document of a
// collection the page shows until the page has updated, laid out and painted,
// the time to build and paint it from nothing, and the bare read of the kennel.
// Usage: daily_pages_bench [rounds]

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "policies/repository_rules.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dogs/dogs_screen.h"
#include "screens/health/care_day_items.h"
#include "screens/health/med_due_card.h"
#include "screens/work/work_find_screen.h"
#include "screens/work/work_screen.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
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
    auto kennel = tests::benchKennel(at.date(), tests::benchKennelSize());
    // Thirty dogs on a daily medication that runs through today, so the card has rows to show.
    {
        int n = 0;
        for (const auto& [id, dog] : kennel.collections["dogs"]) {
            if (n >= 30) break;
            kennel.collections["care"]["bench_med_" + std::to_string(n++)] =
                Doc{{"dogId", id}, {"type", "Medikament"}, {"medCategory", "Schmerzmittel"}, {"date", "2025-06-13"},
                    {"endDate", "2025-06-20"}, {"recurrence", "daily"}, {"time", n % 2 ? "08:00" : "18:00"}};
        }
    }
    std::size_t documents = 0;
    auto store = tests::benchStore(dir.path(), kennel.collections, &documents);
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), "u1");
    repo.start();
    repo.stop();
    repo.flushChanges();
    const QString path = store->path();
    std::printf("benchmark kennel: %zu dogs, %zu documents, median of %d rounds\n", repo.dogs().size(), documents, rounds);

    std::vector<std::string> dogIds;
    for (const auto& [id, d] : repo.dogs()) dogIds.push_back(id);
    const std::string today = at.date().toString(Qt::ISODate).toStdString();

    // A task as the office writes them all day: the day plan, the handover and the task list show it.
    tests::benchPage(
        "dashboard", repo, path, rounds, [&] { return new screens::DashboardScreen(repo, [] {}, [] {}); },
        [&](int r) { repo.add("tasks", Doc{{"title", "Futter holen " + std::to_string(r)}, {"due", today}}); });

    // A task of the signed-in member: the task card and the tiles' badges.
    tests::benchPage(
        "workplace", repo, path, rounds, [&] { return new screens::WorkScreen(repo, {}, {}); },
        [&](int r) { repo.add("tasks", Doc{{"title", "Boxen misten " + std::to_string(r)}, {"assignee", "u1"}}); },
        QSize(1000, 900));

    // One of today's medications is given: its row leaves the card.
    std::vector<std::string> due;
    for (const auto& item : screens::medsDueItems(repo, today, true))
        if (item.careId) due.push_back(*item.careId);
    std::printf("medications due today: %zu\n", due.size());
    tests::benchPage(
        "meds-card", repo, path, rounds, [&] { return new screens::MedsDueCard(&repo, repo.membership()); },
        [&](int r) {
            if (!due.empty()) repo.giveMed(true, due[static_cast<std::size_t>(r) % due.size()], today, "Anna", "u1");
        },
        QSize(480, 900));

    // A shown hit gets its chip number.
    tests::benchPage(
        "finder", repo, path, rounds,
        [&] {
            auto* f = new screens::WorkFindScreen(repo);
            f->setSearch(QStringLiteral("Hund 1"));
            return f;
        },
        [&](int r) { repo.patch("dogs", dogIds[1 + static_cast<std::size_t>(r) % 10], Doc{{"chip", "27600" + std::to_string(r)}}); },
        QSize(480, 900));

    // A dog needs the vet.
    tests::benchPage(
        "dog-list", repo, path, rounds,
        [&] { return new screens::DogsScreen(&repo, repo.membership()); },
        [&](int r) { repo.patch("dogs", dogIds[static_cast<std::size_t>(r * 7) % dogIds.size()], Doc{{"needsVet", r % 2 == 0}}); },
        QSize(420, 900));
    pinNow(std::nullopt);
    return 0;
}
