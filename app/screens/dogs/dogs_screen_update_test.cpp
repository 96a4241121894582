// The dog list follows the repository's change notices: a change of a
// collection it does not show costs it nothing, a changed dog redraws its
// row only, and after any series of writes the list updated in place shows
// what a list built afresh shows.

#include "screens/dogs/dogs_screen.h"

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "dogs/dog_filter.h"
#include "screens/common/page_registry.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/test_support.h"

#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct DogListUpdate : ::testing::Test {
    const QDate today{2025, 3, 7};
    tests::SmallKennel k;
    int kennels = 0;

    DogListUpdate() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(today, QTime(14, 30)));
        dogs::dogListFilter().set(std::nullopt);
    }
    ~DogListUpdate() override {
        k.repo.reset();
        pinNow(std::nullopt);
    }
    DogRepository& repo() { return *k.repo; }
    void kennel(Role role, unsigned seed, int dogs = 14) {
        k.repo.reset();
        k = tests::smallKennel(role, today, tests::tempDir(QStringLiteral("dogs_update_%1").arg(++kennels)), seed, dogs);
    }
    // What the delegate draws of each row: the page dump reads only the names.
    static std::string rowsDrawn(DogsScreen& s) {
        std::string out;
        auto* m = s.rows();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r);
            for (int role : {int(Qt::DisplayRole), int(DogRowsModel::SubtitleRole), int(DogRowsModel::StatusTextRole),
                             int(DogRowsModel::InitialRole), int(Qt::ToolTipRole)})
                out += i.data(role).toString().toStdString() + "|";
            out += i.data(DogRowsModel::DotColorRole).value<QColor>().name(QColor::HexArgb).toStdString() + "|";
            out += std::to_string(i.data(DogRowsModel::NeedsVetRole).toBool()) + std::to_string(i.data(DogRowsModel::SelectedRole).toBool()) +
                   std::to_string(i.data(DogRowsModel::PictureRole).value<QImage>().isNull()) + "\n";
        }
        return out;
    }
    std::unique_ptr<DogsScreen> screen() {
        auto s = std::make_unique<DogsScreen>(k.repo.get(), tests::benchMember(repo().membership().role, "Mia"));
        s->resize(420, 780);
        s->show();
        QCoreApplication::processEvents();
        return s;
    }
};

TEST_F(DogListUpdate, OnlyDogsGuestsAndLightsReachTheList) {
    kennel(Role::admin, 41, 60);
    auto s = screen();
    const int builds = s->rebuilds();
    QSignalSpy resets(s->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy redrawn(s->rows(), &QAbstractItemModel::dataChanged);
    s->list()->verticalScrollBar()->setValue(300);

    repo().add("tasks", Doc{{"title", "Zaun"}});
    repo().add("equipment", Doc{{"name", "Futter"}, {"kind", "stock"}, {"qty", 1}});
    repo().add("races", Doc{{"name", "Winterlauf"}});
    repo().flushChanges();
    EXPECT_EQ(s->rebuilds(), builds);
    EXPECT_EQ(redrawn.count(), 0);

    // A changed dog: its row alone is drawn again, nothing is reset, the place in the list stays.
    const std::string dogId = s->rows()->idAt(20);
    repo().patch("dogs", dogId, Doc{{"needsVet", true}});
    repo().flushChanges();
    EXPECT_EQ(s->rebuilds(), builds + 1);
    EXPECT_EQ(resets.count(), 0);
    std::set<int> rows;
    for (const auto& signal : redrawn) rows.insert(signal.at(0).value<QModelIndex>().row());
    EXPECT_EQ(rows, std::set<int>{20});
    EXPECT_EQ(s->list()->verticalScrollBar()->value(), 300);

    // A dog that leaves the list and one that comes in.
    repo().patch("dogs", s->rows()->idAt(3), Doc{{"status", "Verstorben"}});
    repo().save(std::nullopt, Doc{{"name", "Aaron"}, {"status", "Aktiv"}});
    repo().flushChanges();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(s->rows()->index(0).data().toString(), QStringLiteral("Aaron"));
}

TEST_F(DogListUpdate, UpdatedInPlaceShowsWhatAFreshListShows) {
    kennel(Role::admin, 43, 30);
    auto s = screen();
    std::string choice = "cur";
    int writes = 0;
    // Now and then another view of the list; the fresh one is shown the same.
    auto write = [&](DogRepository& r, std::mt19937& rng, const QDate& day) {
        if (++writes % 50 == 25) {
            choice = choice == "cur" ? "all" : "cur";
            s->choose(choice);
        }
        tests::randomKennelWrite(r, rng, day);
    };
    tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)), 12, write);
    steps.run(90, [&](const std::string& what) {
        auto fresh = screen();
        if (choice != "cur") fresh->choose(choice);
        ZELV_EXPECT_SAME_PAGE(s.get(), fresh.get(), what);
        ASSERT_EQ(rowsDrawn(*s), rowsDrawn(*fresh)) << what;
    });
}

}  // namespace
