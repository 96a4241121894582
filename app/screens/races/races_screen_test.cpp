/*
 * Drives the race list with a repository filled per test and reads the result back from the
 * labels, buttons and pages it produces. The cases cover sorting into tabs, the text on a card,
 * what each role may do, and removal through the confirmation dialog. Lookups go through
 * content(), which returns the page of the latest rebuild, so they have to be repeated after a
 * change and no widget is kept across one.
 */
#include "screens/races/races_screen.h"

#include "screens/races/race_detail_screen.h"
#include "screens/races/race_form.h"
#include "screens/races/race_screens_fixture.h"
#include "testing/screenshot.h"

#include <QFrame>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The screen has two owners: the unique_ptr in the test and the fixture's window as Qt parent. The
// pointer goes first and the screen then leaves its parent's child list, so it is deleted once.
struct RacesList : tests::RaceScreensTest {
    std::unique_ptr<RacesScreen> screen() {
        auto s = std::make_unique<RacesScreen>(*repo, &window);
        s->resize(480, 860);
        s->show();
        return s;
    }
    static QStringList titles(RacesScreen& s) { return texts(s.content(), "cardTitle"); }
    static std::vector<QFrame*> cards(RacesScreen& s) {
        std::vector<QFrame*> out;
        for (auto* f : s.content()->findChildren<QFrame*>(QStringLiteral("raceCard"))) out.push_back(f);
        return out;
    }
    static int visibleButtons(RacesScreen& s, const char* name) {
        int n = 0;
        // Asks for visibility relative to the screen, so the answer does not depend on the window
        // itself being shown.
        for (auto* b : s.content()->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->isVisibleTo(&s)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(RacesList, TabsByStatusAndStartDateOrder) {
    // Added out of date order on purpose. Of the seven races five turn up below, three upcoming,
    // one live and one done; the one without a status and the one with "Foo" belong to no tab.
    addRace(R"({"name":"Ready Cup","status":"Ready","startDate":"2025-01-10"})");
    addRace(R"({"name":"Winter","status":"Geplant","startDate":"2024-12-01"})");
    addRace(R"({"name":"Undatiert","status":"Vorbereitung"})");
    addRace(R"({"name":"Live","status":"Laufend","startDate":"2025-03-10"})");
    addRace(R"({"name":"Nicht gestartet","status":"DNS","startDate":"2025-02-01"})");
    addRace(R"({"name":"Ohne Status"})");
    addRace(R"({"name":"Fremd","status":"Foo"})");
    auto s = screen();
    EXPECT_EQ(s->tab(), "upcoming");
    // The undated race leads because its empty date sorts before any other.
    EXPECT_EQ(titles(*s), (QStringList{"🏁 Undatiert", "🏁 Winter", "🏁 Ready Cup"}));
    EXPECT_EQ(texts(s->content(), "cardFacts").first(), QStringLiteral("–"));
    EXPECT_EQ(texts(s->content(), "cardFacts")[1], QStringLiteral("01.12.2024"));
    // The stored "Ready" is shown as "Bereit", so labels must not be compared with stored values.
    EXPECT_EQ(texts(s->content(), "cardStatus"), (QStringList{"Vorbereitung", "Geplant", "Bereit"}));
    QTest::mouseClick(s->findChild<QPushButton*>(QStringLiteral("tab_live")), Qt::LeftButton);
    EXPECT_EQ(titles(*s), QStringList{"🏁 Live"});
    QTest::mouseClick(s->findChild<QPushButton*>(QStringLiteral("tab_done")), Qt::LeftButton);
    // A race that was not started counts as done.
    EXPECT_EQ(titles(*s), QStringList{"🏁 Nicht gestartet"});
    EXPECT_TRUE(s->findChild<QPushButton*>(QStringLiteral("tab_done"))->isChecked());
    EXPECT_FALSE(s->findChild<QPushButton*>(QStringLiteral("tab_upcoming"))->isChecked());
}

TEST_F(RacesList, CardFactsAndCounts) {
    const std::string a = addDog(R"({"name":"Aki"})");
    const std::string b = addDog(R"({"name":"Balu"})");
    // The empty strings are open team slots; they must not raise the team count.
    Doc race = Doc::parse(R"({"name":"Polar Cup","status":"Geplant","startDate":"2026-02-06","location":"Røros","country":"NO",
                              "distance":42,"class":"8 Hunde","pool":{},"team":{"leadL":"","team":[{"l":"","r":""}],"reserve":[]}})");
    race["pool"][a] = Doc::object();
    race["pool"][b] = Doc::object();
    race["team"]["leadL"] = a;
    race["team"]["team"][0]["r"] = b;
    // A dog in reserve stays out of the team count, which remains at 2.
    race["team"]["reserve"].push_back("x");
    repo->add("races", race);
    // No location, and a free-text country left blank: the fact line falls back to the general
    // name, without a pin.
    addRace(R"({"name":"Anderes","status":"Geplant","startDate":"2026-03-01","country":"OTHER","countryOther":""})");
    auto s = screen();
    EXPECT_EQ(texts(s->content(), "cardFacts"),
              (QStringList{"06.02.2026 · 📍 Røros, Norwegen · 42,0 km · 8 Hunde", "01.03.2026 · Anderes Land"}));
    EXPECT_EQ(texts(s->content(), "cardCounts"), (QStringList{"Pool: 2 · Team: 2", "Pool: 0 · Team: 0"}));
    tests::saveScreenshot(s.get(), QStringLiteral("races_list"));

    // In US units the distance is shown in miles.
    AppSettings::instance().setUnits("us");
    // Cards take their units when they are built, so the list is rebuilt by hand. 42 km × 0.6214
    // is 26.1 miles.
    s->rebuild();
    EXPECT_TRUE(texts(s->content(), "cardFacts").first().contains(QStringLiteral("26,1 mi")));
}

TEST_F(RacesList, EmptyTabAndRolesButtons) {
    addRace(R"({"name":"Live","status":"Laufend"})");
    auto s = screen();
    // The race under "Laufend" exists: only this tab is empty.
    EXPECT_EQ(text(s->content(), "racesEmpty"), QStringLiteral("Keine bevorstehenden Rennen."));
    s->setTab("done");
    EXPECT_EQ(text(s->content(), "racesEmpty"), QStringLiteral("Keine abgeschlossenen Rennen."));
    s->setTab("upcoming");
    // Adding is offered even in an empty tab, while the edit and remove buttons below hang on a
    // card.
    EXPECT_EQ(visibleButtons(*s, "addButton"), 1);
    s->setTab("live");
    EXPECT_EQ(visibleButtons(*s, "editButton"), 1);
    EXPECT_EQ(visibleButtons(*s, "removeButton"), 1);

    // The role is switched before the second screen is built, so its first cards are already drawn
    // for a guide.
    switchRole(Role::guide);
    auto g = screen();
    g->setTab("live");
    EXPECT_EQ(titles(*g), QStringList{"🏁 Live"});
    EXPECT_EQ(visibleButtons(*g, "editButton"), 0);
    EXPECT_EQ(visibleButtons(*g, "removeButton"), 0);
    EXPECT_EQ(visibleButtons(*g, "addButton"), 0);
    // The guide still opens the race.
    QTest::mouseClick(cards(*g).front(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(qobject_cast<RaceDetailScreen*>(pages.back()));
    // Rebuilds replace the cards, they do not pile up.
    for (int i = 0; i < 3; ++i) g->rebuild();
    QApplication::processEvents();
    EXPECT_EQ(cards(*g).size(), 1u);
}

TEST_F(RacesList, OpensFormAndRemovesAfterConfirming) {
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Geplant"})");
    // A history entry tied to the race by its id, there to show that removal takes it along.
    repo->add("raceEvents", Doc{{"raceId", id}, {"kind", "log"}, {"action", "status"}});
    auto s = screen();
    click(s->content(), "addButton");
    ASSERT_EQ(pages.size(), 1u);
    auto* form = qobject_cast<RaceFormScreen*>(pages.back());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), QStringLiteral("Rennen hinzufügen"));
    click(s->content(), "editButton");
    // The first form was not closed, so the second lies on top of it.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(qobject_cast<RaceFormScreen*>(pages.back())->title(), QStringLiteral("Rennen bearbeiten"));

    // Dismissed: the race stays.
    click(s->content(), "removeButton");
    QDialog* ask = nullptr;
    // The dialog opens from a coroutine, so the test waits until it is the active modal widget
    // instead of expecting it at once.
    ASSERT_TRUE(tests::waitUntil([&] { return (ask = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
    click(ask, "cancelButton");
    QApplication::processEvents();
    EXPECT_TRUE(race(id));

    // The button is looked up again for the second round, and ask is overwritten with the new
    // dialog.
    click(s->content(), "removeButton");
    ASSERT_TRUE(tests::waitUntil([&] { return (ask = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
    click(ask, "deleteButton");
    // The deletion happens when the coroutine resumes, some time after the click.
    ASSERT_TRUE(tests::waitUntil([&] { return !race(id); }));
    EXPECT_TRUE(repo->collection("raceEvents").empty());
    EXPECT_EQ(toastText(), QStringLiteral("Rennen entfernt. Die Hunde sind wieder frei für Touren und Training."));
    // That was the last race, so the text speaks of the kennel as a whole and no longer of the
    // tab.
    EXPECT_EQ(text(s->content(), "racesEmpty"), QStringLiteral("Noch keine Rennen angelegt."));
}
