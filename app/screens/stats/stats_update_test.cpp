// The statistics page follows the repository's change notices: a change of a
// collection it does not show costs it nothing, a changed run or dog redraws
// only the rows whose figures changed, the long lists are built as they are
// scrolled near, and after any series of writes the page updated in place
// shows what a page built afresh shows, for every period.

#include "screens/stats/stats_screen.h"

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "screens/common/page_registry.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/page_update_test.h"
#include "testing/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct StatsUpdate : tests::PageUpdateTest {

    StatsUpdate() : PageUpdateTest(QDate{2025, 3, 7}, QTime{14, 30}) {}
    void kennel(unsigned seed, int dogs) {
        k.repo.reset();
        k = tests::smallKennel(Role::admin, today, tests::tempDir(QStringLiteral("stats_update_%1").arg(++kennels)), seed, dogs);
    }
    // A finished run today, so every period counts it.
    std::string runToday(std::vector<std::string> dogs, int km) {
        Doc ids = Doc::array();
        for (const auto& d : dogs) ids.push_back(d);
        return repo().add("trainings", Doc{{"status", "durchgeführt"}, {"date", today.toString(Qt::ISODate).toStdString()},
                                           {"distKm", km}, {"dogIds", ids}, {"teamName", "Rot"}});
    }
    std::unique_ptr<StatsScreen> page(const std::string& period, int height = 700, bool painted = true) {
        auto s = std::make_unique<StatsScreen>(repo());
        s->setPeriod(period);
        // The comparisons read widgets, not pixels: laid out as shown, never painted.
        if (!painted) s->setAttribute(Qt::WA_DontShowOnScreen);
        s->resize(420, height);
        s->show();
        QCoreApplication::processEvents();
        return s;
    }
    static QScrollBar* bar(StatsScreen& s) { return s.findChild<QScrollArea*>(QStringLiteral("statsScroll"))->verticalScrollBar(); }
    // Scrolls to the end until every row of the long list is built.
    static void buildAll(StatsScreen& s) {
        for (int i = 0; i < 100 && s.builtRows() < s.listedRows(); ++i) {
            bar(s)->setValue(bar(s)->maximum());
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(s.builtRows(), s.listedRows());
        settle();
    }
    // Lets layout take what was posted, so positions are final.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void differential(const std::string& period, unsigned seed);
    static std::map<QString, QWidget*> cards(StatsScreen& s) {
        std::map<QString, QWidget*> out;
        for (auto* w : s.findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("dogCard_")) && w->isVisibleTo(&s)) out[w->objectName()] = w;
        return out;
    }
    // The per-dog season rows: each dog's name label.
    static std::map<QString, QLabel*> seasonNames(StatsScreen& s) {
        std::map<QString, QLabel*> out;
        for (auto* l : s.findChildren<QLabel*>(QStringLiteral("dogSeasonName")))
            if (l->isVisibleTo(&s)) out[l->property("dogId").toString()] = l;
        return out;
    }
};

TEST_F(StatsUpdate, OnlyRunsDogsSettingsAndLightsReachThePage) {
    kennel(21, 40);
    for (const char* period : {"week", "season"}) {
        SCOPED_TRACE(period);
        auto s = page(period);
        const int builds = s->rebuilds(), updates = s->updates();
        const auto before = tests::pageDump(s.get());
        repo().add("tasks", Doc{{"title", "Zaun"}});
        repo().add("equipment", Doc{{"name", "Futter"}, {"kind", "stock"}, {"qty", 1}});
        repo().add("races", Doc{{"name", "Winterlauf"}});
        repo().add("messages", Doc{{"text", "Hallo"}, {"from", "u9"}, {"to", "all"}});
        repo().flushChanges();
        EXPECT_EQ(s->rebuilds(), builds);
        EXPECT_EQ(s->updates(), updates);
        EXPECT_EQ(tests::pageDump(s.get()), before);
        // The season follows its first month in the kennel's settings.
        repo().put("settings", "cfg", Doc{{"seasonMonth", 9}});
        repo().flushChanges();
        EXPECT_EQ(s->rebuilds(), builds);
        if (std::string(period) == "season") {
            EXPECT_EQ(s->updates(), updates + 1);
            EXPECT_NE(tests::pageDump(s.get()), before);
        }
        repo().removeDoc("settings", "cfg");
        repo().flushChanges();
    }
}

TEST_F(StatsUpdate, ALightRedrawsOnlyItsDogsState) {
    kennel(24, 20);
    auto s = page("week");
    const auto before = cards(*s);
    auto* card = before.begin()->second;
    const std::string dog = card->property("dogId").toString().toStdString();
    auto* subtitle = card->findChild<QLabel*>(QStringLiteral("dogCardSubtitle"));
    const QString was = subtitle->text();
    const int builds = s->rebuilds(), updates = s->updates();
    repo().add("observations", Doc{{"dogId", dog}, {"text", "lahmt vorne"}, {"severity", "problem"},
                                   {"date", today.toString(Qt::ISODate).toStdString()}, {"at", "2025-03-07T09:00:00.000Z"}, {"resolved", false}});
    repo().flushChanges();
    EXPECT_EQ(s->rebuilds(), builds);
    EXPECT_EQ(s->updates(), updates + 1);
    EXPECT_NE(subtitle->text(), was);
    EXPECT_TRUE(subtitle->text().contains(QStringLiteral("lahmt vorne"))) << subtitle->text().toStdString();
    EXPECT_EQ(cards(*s), before);
    auto fresh = page("week");
    EXPECT_EQ(tests::pageDump(s.get()), tests::pageDump(fresh.get()));
}

TEST_F(StatsUpdate, ARunRedrawsOnlyTheCardsOfItsDogsAndKeepsThePlace) {
    kennel(22, 60);
    auto s = page("month", 500);
    ASSERT_LT(s->builtRows(), s->listedRows());  // built as far as the view needs
    bar(*s)->setValue(400);
    QCoreApplication::processEvents();
    const auto before = cards(*s);
    const std::size_t built = s->builtRows();
    const int builds = s->rebuilds();

    // A long run for two dogs: they move to the top, every other card keeps its widget.
    const std::string a = repo().dogs().begin()->first;
    const std::string b = std::next(repo().dogs().begin(), 5)->first;
    runToday({a, b}, 500);
    repo().flushChanges();
    EXPECT_EQ(s->rebuilds(), builds);
    EXPECT_EQ(bar(*s)->value(), 400);
    const auto after = cards(*s);
    EXPECT_GE(s->builtRows(), built);
    int same = 0;
    for (const auto& [name, w] : after) {
        auto it = before.find(name);
        if (it != before.end() && it->second == w) ++same;
    }
    EXPECT_GE(same, static_cast<int>(before.size()) - 2);
    auto* first = s->findChild<QWidget*>(QStringLiteral("statsBody"))->layout()->itemAt(0)->widget();
    EXPECT_TRUE(first->objectName() == QStringLiteral("dogCard_") + QString::fromStdString(a) ||
                first->objectName() == QStringLiteral("dogCard_") + QString::fromStdString(b));

    // Scrolling down builds the rest; a page built afresh and scrolled likewise shows the same.
    buildAll(*s);
    auto fresh = page("month", 500);
    buildAll(*fresh);
    EXPECT_EQ(tests::pageDump(s.get()), tests::pageDump(fresh.get()));
}

TEST_F(StatsUpdate, SeasonRowsKeepTheirWidgets) {
    kennel(23, 40);
    auto s = page("season");
    const auto names = seasonNames(*s);
    ASSERT_GT(names.size(), 3u);
    // A new name changes one row's text; every row keeps its labels.
    const std::string dog = names.begin()->first.toStdString();
    repo().patch("dogs", dog, Doc{{"name", "Zora"}});
    repo().flushChanges();
    EXPECT_EQ(seasonNames(*s), names);
    EXPECT_EQ(names.begin()->second->text(), QStringLiteral("Zora"));
    // A run today: the rows stay the same widgets, the figures follow.
    auto* seasonCard = s->findChild<QWidget*>(QStringLiteral("seasonCard"));
    runToday({dog}, 30);
    repo().flushChanges();
    EXPECT_EQ(seasonNames(*s), names);
    EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("seasonCard")), seasonCard);
    auto fresh = page("season");
    EXPECT_EQ(tests::pageDump(s.get()), tests::pageDump(fresh.get()));
}

// Random writes of runs, rations, dogs and the rest of a working day (five a
// step); after each step the page updated in place equals one built afresh
// (texts, order, colours), first while the long list is built in part, then
// scrolled whole.
void StatsUpdate::differential(const std::string& period, unsigned seed) {
    kennel(seed, 28);
    auto s = page(period, 700, false);
    int step = 0;
    // Every third write only the day's other writes: care and observations turn lights alone.
    auto write = [&](DogRepository& r, std::mt19937& rng, const QDate& day) {
        if (++step % 3 == 1) {
            for (int i = 0; i < 3; ++i) tests::randomKennelWrite(r, rng, day);
        } else {
            tests::randomKennelWrite(r, rng, day);
            for (int i = 0; i < 4; ++i) tests::randomRunWrite(r, rng, day);
        }
    };
    tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)), seed, write);
    // A new role: the shell makes the page anew over the new repository.
    steps.onRoleChange([&](Role next) {
        auto made = tests::forRole(repo(), next);
        s.reset();
        k.repo = std::move(made);
        s = page(period, 700, false);
    });
    int checks = 0;
    int builds = s->rebuilds();
    steps.run(24, [&](const std::string& what) {
        auto fresh = page(period, 700, false);
        settle();
        // From the middle on, both scrolled to the end: a kept list stays whole.
        if (++checks >= 12) {
            buildAll(*s);
            buildAll(*fresh);
        }
        ASSERT_EQ(s->builtRows(), fresh->builtRows()) << what;
        ZELV_EXPECT_SAME_PAGE(s.get(), fresh.get(), what);
        // Only what changes every text (language, units, look) or a new page rebuilds it whole.
        static const char* const remade[] = {"(roleChange)", "(language)", "(units)", "(theme)", "(textSize)"};
        if (std::none_of(std::begin(remade), std::end(remade), [&](const char* k) { return what.find(k) != std::string::npos; }))
            EXPECT_EQ(s->rebuilds(), builds) << what;
        builds = s->rebuilds();
    });
}

TEST_F(StatsUpdate, DayUpdatedInPlaceShowsWhatAFreshPageShows) { differential("day", 131); }
TEST_F(StatsUpdate, WeekUpdatedInPlaceShowsWhatAFreshPageShows) { differential("week", 132); }
TEST_F(StatsUpdate, MonthUpdatedInPlaceShowsWhatAFreshPageShows) { differential("month", 133); }
TEST_F(StatsUpdate, SeasonUpdatedInPlaceShowsWhatAFreshPageShows) { differential("season", 134); }

}  // namespace
