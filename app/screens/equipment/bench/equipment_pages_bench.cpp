// The equipment register and the stock list over the benchmark kennel (200
// dogs, five years) with 300 equipment items and 100 stock articles holding a
// year of movements: for each page, the time from one changed item until it
// has updated, laid out and painted, the time to build and paint it from
// nothing, and the bare read of the kennel.
// Usage: equipment_pages_bench [rounds]

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "equipment/equipment_model.h"
#include "equipment/stock.h"
#include "policies/repository_rules.h"
#include "screens/equipment/equipment_screen.h"
#include "screens/equipment/stock_screen.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"
#include "testing/equipment_kennel.h"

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
    tests::addEquipmentKennel(kennel.collections, at.date(), 300, 100);
    std::size_t documents = 0;
    auto store = tests::benchStore(dir.path(), kennel.collections, &documents);
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), "u1");
    repo.start();
    repo.stop();
    repo.flushChanges();
    const QString path = store->path();

    std::vector<std::string> items, articles;
    for (const auto& [id, doc] : repo.collection("equipment")) (equipment::isStockItem(doc) ? articles : items).push_back(id);
    std::printf("benchmark kennel: %zu dogs, %zu documents, %zu equipment items, %zu stock articles, median of %d rounds\n",
                repo.dogs().size(), documents, items.size(), articles.size(), rounds);

    {
        // Only the cards in and near the view are made when the page opens.
        screens::EquipmentScreen register_(repo, QString(), std::nullopt);
        screens::StockScreen stock(repo);
        for (QWidget* page : {static_cast<QWidget*>(&register_), static_cast<QWidget*>(&stock)}) {
            page->resize(520, 900);
            page->show();
            tests::benchSettle(page);
        }
        std::printf("cards made on opening: equipment %zu of %zu, stock %zu of %zu\n", register_.cardsLaid(), register_.shownIds().size(),
                    stock.cardsLaid(), stock.shownIds().size());
    }

    // An item is checked, as after a run: its card changes and may move.
    tests::benchPage(
        "equipment", repo, path, rounds, [&] { return new screens::EquipmentScreen(repo, QString(), std::nullopt); },
        [&](int r) {
            const std::string& id = items[static_cast<std::size_t>(r * 37) % items.size()];
            repo.patch("equipment", id, equipment::eqCheckedPatch(repo.collection("equipment").at(id), "u1", now()));
        },
        QSize(520, 900));

    // A withdrawal is booked on an article.
    tests::benchPage(
        "stock", repo, path, rounds, [&] { return new screens::StockScreen(repo); },
        [&](int r) {
            const std::string& id = articles[static_cast<std::size_t>(r * 13) % articles.size()];
            repo.patch("equipment", id, equipment::stockMovePatch(repo.collection("equipment").at(id), "out", "", "Anna", now(), 1), false);
        },
        QSize(520, 900));
    pinNow(std::nullopt);
    return 0;
}
