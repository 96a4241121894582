// The breeding screen follows the repository's change notices: a change of a
// collection it does not show costs it nothing, a changed record makes its
// row anew and leaves the others as they are, and after any series of writes
// each tab updated in place shows what a tab built afresh shows.

#include "screens/breeding/breeding_screen.h"

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/test_support.h"

#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct BreedingUpdate : ::testing::Test {
    const QDate today{2025, 3, 7};
    tests::SmallKennel k;
    int kennels = 0;

    BreedingUpdate() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(today, QTime(14, 30)));
    }
    ~BreedingUpdate() override {
        k.repo.reset();
        pinNow(std::nullopt);
    }
    DogRepository& repo() { return *k.repo; }
    void kennel(unsigned seed, int dogs) {
        k.repo.reset();
        k = tests::smallKennel(Role::admin, today, tests::tempDir(QStringLiteral("breeding_update_%1").arg(++kennels)), seed, dogs);
        // Some breeding to start from.
        std::mt19937 rng(seed);
        for (int i = 0; i < 40; ++i) tests::randomBreedingWrite(repo(), rng, today);
        repo().flushChanges();
    }
    std::unique_ptr<BreedingScreen> screen(const std::string& tab, const std::string& filter = "breeding") {
        auto s = std::make_unique<BreedingScreen>(repo(), tab, filter);
        s->resize(900, 700);
        s->show();
        QCoreApplication::processEvents();
        return s;
    }
    static std::map<QString, QWidget*> cardsById(BreedingScreen& s, const char* name, const char* property) {
        std::map<QString, QWidget*> out;
        for (auto* f : s.content()->findChildren<QFrame*>(QLatin1String(name)))
            if (f->isVisibleTo(s.content())) out[f->property(property).toString()] = f;
        return out;
    }
};

TEST_F(BreedingUpdate, OnlyWhatTheTabShowsIsMadeAnew) {
    kennel(5, 30);
    auto s = screen("dogs", "all");
    // Every card made, as when the list was scrolled to its end.
    while (s->showMore()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int builds = s->rebuilds();
    const int made = s->rowsMade();

    // Collections the breeding screen does not show.
    repo().add("trainings", Doc{{"status", "geplant"}, {"date", "2025-03-07"}, {"tourName", "Tour"}});
    repo().add("notes", Doc{{"text", "Zaun"}});
    repo().add("equipment", Doc{{"name", "Futter"}, {"kind", "stock"}, {"qty", 1}});
    repo().add("observations", Doc{{"dogId", repo().dogs().begin()->first}, {"text", "hinkt"}});
    repo().add("absences", Doc{{"uid", "u9"}, {"from", "2025-03-07"}, {"to", "2025-03-08"}});
    repo().flushChanges();
    EXPECT_EQ(s->rebuilds(), builds);
    EXPECT_EQ(s->rowsMade(), made);

    // One dog's breeding status: its card alone is made anew, the others stay, the place in the list too.
    auto* scroll = s->findChild<QScrollArea*>(QStringLiteral("brScroll"));
    scroll->verticalScrollBar()->setValue(400);
    const auto before = cardsById(*s, "brDogCard", "dogId");
    ASSERT_GE(before.size(), 20u);
    const QString changed = std::next(before.begin(), 7)->first;
    repo().patch("dogs", changed.toStdString(), Doc{{"breedStatus", "candidate"}});
    repo().flushChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(s->rebuilds(), builds + 1);
    EXPECT_EQ(s->rowsMade(), made + 1);
    const auto after = cardsById(*s, "brDogCard", "dogId");
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, card] : after)
        if (id == changed) EXPECT_NE(card, before.at(id));
        else EXPECT_EQ(card, before.at(id)) << id.toStdString();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 400);

    // The overview: a new plan makes the plans section anew, and nothing else.
    s->_go("overview");
    const int overviewMade = s->rowsMade();
    repo().add("brPlans", Doc{{"damId", changed.toStdString()}, {"status", "planned"}, {"from", "2025-04-01"}});
    repo().flushChanges();
    EXPECT_EQ(s->rowsMade(), overviewMade + 1);
}

TEST_F(BreedingUpdate, ATabBuiltAfreshKeepsThePlaceInItsLongList) {
    kennel(7, 40);
    for (const char* tab : {"dogs", "history"}) {
        SCOPED_TRACE(tab);
        auto s = screen(tab, "all");
        auto* bar = s->findChild<QScrollArea*>(QStringLiteral("brScroll"))->verticalScrollBar();
        // Only the first cards are made; scrolling down makes the next ones.
        const std::size_t first = s->cardsLaid();
        for (int i = 0; i < 6; ++i) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        EXPECT_GT(s->cardsLaid(), first);
        ASSERT_GE(bar->maximum(), 600);
        bar->setValue(600);
        s->rebuild();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), 600);
    }
}

TEST_F(BreedingUpdate, EveryTabUpdatedInPlaceShowsWhatAFreshTabShows) {
    kennel(9, 16);
    std::mt19937 rng(21);
    const std::pair<const char*, const char*> views[] = {
        {"overview", "breeding"}, {"plans", "breeding"}, {"dogs", "all"}, {"dogs", "breeding"}, {"heat", "breeding"},
        {"matings", "breeding"},  {"pregs", "breeding"}, {"litters", "breeding"}, {"pups", "breeding"}, {"history", "breeding"},
    };
    std::size_t firstKind = 0;
    for (const auto& [tab, filter] : views) {
        SCOPED_TRACE(std::string(tab) + " " + filter);
        auto s = screen(tab, filter);
        // Two writes a step, so a fresh tab is built for every second write.
        auto write = [&](DogRepository& r, std::mt19937& g, const QDate& day) {
            tests::randomBreedingWrite(r, g, day);
            if (g() % 2) tests::randomKennelWrite(r, g, day);
            else tests::randomBreedingWrite(r, g, day);
        };
        tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)), rng(), write);
        // A new role: the shell makes the tab anew over the new repository.
        steps.onRoleChange([&](Role next) {
            auto made = tests::forRole(repo(), next);
            s.reset();
            k.repo = std::move(made);
            s = screen(tab, filter);
        });
        // Each tab takes the step kinds from where the one before stopped, so the tabs together run every kind.
        std::vector<tests::PageStep> order = tests::allPageSteps();
        std::rotate(order.begin(), order.begin() + std::ptrdiff_t(firstKind % order.size()), order.end());
        firstKind += 9;
        steps.run(9, [&](const std::string& what) {
            auto fresh = screen(tab, filter);
            // The dogs tab makes its cards as the view nears them: both with as many made.
            for (;;) {
                if (s->cardsLaid() < fresh->cardsLaid()) {
                    if (!s->showMore()) break;
                } else if (fresh->cardsLaid() < s->cardsLaid()) {
                    if (!fresh->showMore()) break;
                } else {
                    break;
                }
            }
            QCoreApplication::processEvents();
            ZELV_EXPECT_SAME_PAGE(s.get(), fresh.get(), what);
        }, order);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
