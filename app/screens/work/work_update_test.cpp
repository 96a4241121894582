// The workplace and the dog finder follow the repository's change notices:
// a change elsewhere costs them nothing, a change they show rebuilds only
// its card, and after any series of writes the page updated in place shows
// what a page built afresh shows.

#include "core/ids.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "screens/common/page_registry.h"
#include "screens/work/work_find_screen.h"
#include "screens/work/work_screen.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/page_update_test.h"
#include "testing/test_support.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Each test calls kennel() first and then opens its pages on the repository that call made. A page
// left open watches the writes; the tests compare its widget addresses and build counters from
// before and after, or compare it with a second page opened later on the same data. Where kennel()
// runs again, in the loop over the roles, the pages of the round before are already gone, because
// they belong to the loop body.
struct WorkUpdate : tests::PageUpdateTest {

    WorkUpdate() : PageUpdateTest(QDate{2025, 3, 7}, QTime{14, 30}) {}
    void kennel(Role role, unsigned seed = 7) {
        // The assignment below would build the new kennel while the old repository still exists,
        // so the old one goes first. The counter gives each kennel of this fixture a directory of
        // its own.
        k.repo.reset();
        k = tests::smallKennel(role, today, tests::tempDir(QStringLiteral("work_update_%1").arg(++kennels)), seed);
    }
    std::unique_ptr<WorkScreen> workplace(bool painted = true) {
        auto s = std::make_unique<WorkScreen>(repo(), [] {}, [] {});
        // The comparisons read widgets, not pixels: laid out as shown, never painted.
        if (!painted) s->setAttribute(Qt::WA_DontShowOnScreen);
        s->resize(900, 1000);
        s->show();
        // One turn of the event loop lets posted layout and show events run before a test reads
        // the widgets.
        QCoreApplication::processEvents();
        return s;
    }
    std::unique_ptr<WorkFindScreen> finder(const QString& search, bool painted = true) {
        auto f = std::make_unique<WorkFindScreen>(repo());
        if (!painted) f->setAttribute(Qt::WA_DontShowOnScreen);
        f->resize(480, 900);
        f->show();
        f->setSearch(search);
        QCoreApplication::processEvents();
        return f;
    }
    // The cards of the workplace by object name (the tiles by key).
    static std::map<QString, QWidget*> cards(WorkScreen& s) {
        // A card that is not on the page is left out, so comparing two of these maps checks both
        // which cards exist and whether they are still the same widgets.
        std::map<QString, QWidget*> out;
        for (const char* name : {"workHeader", "urgentCard", "suspendedCard", "tasksCard", "leaveInboxCard", "workGrid", "leaveCard"})
            if (auto* w = s.content()->findChild<QWidget*>(QString::fromLatin1(name))) out[QString::fromLatin1(name)] = w;
        for (const auto& key : s.tileKeys()) out[QString::fromStdString("tile_" + key)] = s.tile(key);
        return out;
    }
};

TEST_F(WorkUpdate, WorkplaceRebuildsOnlyTheCardsOfWhatChanged) {
    kennel(Role::kennelmanager);
    // Added before the page opens, so that the leave inbox card is among the cards watched below.
    repo().add("leaveRequests", Doc{{"uid", "u9"}, {"from", "2025-03-10"}, {"to", "2025-03-11"}, {"status", "pending"}});
    auto s = workplace();
    // Notices still waiting from the setup are delivered before the counters are read; otherwise
    // they would count as an effect of the writes under test.
    repo().flushChanges();
    const int builds = s->builds();
    const int partBuilds = s->partBuilds();
    const auto before = cards(*s);
    ASSERT_TRUE(before.count("tasksCard") && before.count("workGrid") && before.count("leaveInboxCard"));

    // Stock, races and guests are not on the workplace.
    repo().add("equipment", Doc{{"name", "Futter"}, {"kind", "stock"}, {"qty", 1}, {"minQty", 3}});
    repo().add("races", Doc{{"name", "Winterlauf"}});
    repo().add("guests", Doc{{"name", "Balu"}});
    repo().flushChanges();
    EXPECT_EQ(s->builds(), builds);
    EXPECT_EQ(s->partBuilds(), partBuilds);
    EXPECT_EQ(cards(*s), before);

    // A task of mine: the tasks card is new, the tiles stay and count it.
    const auto count = [&] { return s->tile("tasks")->badge() ? readInteger(s->tile("tasks")->badge()->text().toStdString()).value_or(0) : 0; };
    const long long badge = count();
    repo().add("tasks", Doc{{"title", "Futter holen"}, {"assignee", "u1"}});
    repo().flushChanges();
    EXPECT_EQ(s->builds(), builds);
    EXPECT_EQ(s->partBuilds(), partBuilds + 1);
    const auto after = cards(*s);
    // For the tasks card the address must differ, for the others it must be the same. A card that
    // vanished makes at() throw, which fails the test too.
    for (const auto& [name, w] : before) EXPECT_EQ(after.at(name) != w, name == "tasksCard") << name.toStdString();
    ASSERT_TRUE(s->tile("tasks")->badge());
    EXPECT_EQ(count(), badge + 1);
}

TEST_F(WorkUpdate, FinderKeepsTheCardsThatLookTheSame) {
    kennel(Role::kennelmanager);
    auto f = finder(QStringLiteral("h"));
    ASSERT_GE(f->shownIds().size(), 3u);
    const std::string first = f->shownIds()[0], second = f->shownIds()[1];
    QWidget* keep = f->card(second);
    // Counts the cards built so far, so rebuilding a single card raises it by 1 even though the
    // number of cards shown stays the same.
    const int made = f->cardsMade();
    // The focus and the text are checked at the end: an update in place must not disturb somebody
    // who is typing a search.
    f->searchField()->setFocus();

    repo().add("tasks", Doc{{"title", "Zaun"}});
    repo().add("equipment", Doc{{"name", "Schlitten"}});
    repo().flushChanges();
    EXPECT_EQ(f->cardsMade(), made);

    // A pen for the first dog: only its card is made again.
    repo().add("pens", Doc{{"name", "Nordzwinger"}, {"dogIds", Doc::array({first})}, {"boxes", {{first, "Box 3"}}}});
    repo().flushChanges();
    EXPECT_EQ(f->cardsMade(), made + 1);
    // The same address proves that the neighbour's card was kept, not replaced by an equal one.
    EXPECT_EQ(f->card(second), keep);
    QStringList places;
    for (auto* l : f->card(first)->findChildren<QLabel*>(QStringLiteral("findPlace"))) places << l->text();
    EXPECT_EQ(places, QStringList{"🏠 Nordzwinger · 📍 Box 3"});
    EXPECT_TRUE(f->searchField()->hasFocus());
    EXPECT_EQ(f->searchField()->text(), QStringLiteral("h"));
}

TEST_F(WorkUpdate, UpdatedInPlaceShowsWhatAFreshPageShows) {
    // Each role gets a kennel from a different seed, so the two rounds do not run on the same
    // data.
    for (Role role : {Role::kennelmanager, Role::doghandler}) {
        SCOPED_TRACE(roleName(role));
        kennel(role, role == Role::kennelmanager ? 21 : 22);
        auto s = workplace(false);
        auto f = finder(QStringLiteral("u"), false);
        // The steps ask for the repository through a function and start at the same moment as the
        // fixture's clock.
        tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)),
                               role == Role::kennelmanager ? 3 : 4);
        // The pages s and f stay open through the whole run, while the fresh pair is built for one
        // comparison and dropped. A mistake left behind by an earlier step therefore still shows
        // up in later comparisons. Both finders need the same search text, or they would differ
        // for that reason alone.
        steps.run(26, [&](const std::string& what) {
            auto fresh = workplace(false);
            ZELV_EXPECT_SAME_PAGE(s.get(), fresh.get(), "workplace after " + what);
            auto freshFinder = finder(QStringLiteral("u"), false);
            ZELV_EXPECT_SAME_PAGE(f.get(), freshFinder.get(), "finder after " + what);
        });
    }
}

// The preparation badge counts the tours of the new day after midnight, though no document changed.
TEST_F(WorkUpdate, PreparationBadgeTurnsWithTheDay) {
    kennel(Role::kennelmanager, 23);
    for (const auto& [id, plan] : repo().collection("trainings")) repo().removeDoc("trainings", id);
    // One tour today and three tomorrow: the badge has to go from 1 to 3, so a count that stayed
    // on the old day, or added both days up to 4, is noticed.
    repo().add("trainings", Doc{{"date", isoDay(today)}, {"status", "geplant"}, {"tourName", "Heute"}});
    for (int i = 0; i < 3; ++i)
        repo().add("trainings", Doc{{"date", isoDay(today.addDays(1))}, {"status", "geplant"}, {"tourName", "Morgen " + std::to_string(i)}});
    repo().flushChanges();
    auto s = workplace(false);
    const auto count = [&] {
        // isVisibleTo asks whether the badge would show inside the page, so a badge that was
        // merely hidden reads as 0 instead of its old text.
        QLabel* b = s->tile("prep") ? s->tile("prep")->badge() : nullptr;
        return b && b->isVisibleTo(s.get()) ? readInteger(b->text().toStdString()).value_or(0) : 0;
    };
    ASSERT_TRUE(s->tile("prep"));
    EXPECT_EQ(count(), 1);
    // Five seconds into the next day. Nothing is written after this, so the flush and the event
    // loop are the page's occasion to notice the new date.
    pinNow(QDateTime(today.addDays(1), QTime(0, 0, 5)));
    repo().flushChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(), 3);
    auto fresh = workplace(false);
    ZELV_EXPECT_SAME_PAGE(s.get(), fresh.get(), "after midnight");
}

}  // namespace
