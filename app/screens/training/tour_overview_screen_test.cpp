/*
 * Exercises the tour unit dialog by itself and then the tour overview screen that opens it, both
 * against a repository filled with small documents. TourTest supplies five dogs, a ready-made unit
 * and a dialog factory; OverviewTest builds on it with a complete tour plan. The dialog tests
 * change the dog list and compare the document that unit() returns. The screen tests store a plan,
 * build the screen on its id and read back the widgets or the stored plan. Cases that confirm a
 * dialog hold on to the coroutine task and wait for it before they look at the store.
 */
#include "screens/training/tour_overview_screen.h"
#include "screens/training/tour_unit_dialog.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"
#include "training/gespanne.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;
using Ids = std::vector<std::string>;

namespace {

// The dogs are added in the constructor, so their generated ids are known before a test body runs
// and expectations can be written with a to e.
struct TourTest : tests::TrainingScreensTest {
    std::string a, b, c, d, e;

    TourTest() {
        a = addDog(R"({"name":"Aki","leader":true})");
        b = addDog(R"({"name":"Balu"})");
        c = addDog(R"({"name":"Cora"})");
        d = addDog(R"({"name":"Dino"})");
        e = addDog(R"({"name":"Elli"})");
    }

    // The slots are derived from the dog order while positions stays empty, so any position a test
    // reads later was worked out by the code under test. The blank guideName matters too: names
    // shown for such a unit must come from elsewhere.
    Doc guestUnit(const std::string& id, const std::string& guide, Ids dogs, Ids equip = {}) {
        return Doc{{"id", id}, {"type", "guest"}, {"guideUid", guide}, {"guideName", ""}, {"teamId", ""},
                   {"teamName", "Gäste-Vurizaz"}, {"label", "Familie Berg"}, {"info", "Erstes Mal"},
                   {"equipIds", equip}, {"dogIds", dogs}, {"positions", Doc::object()},
                   {"slots", training::slotsFromDogs(dogs)}};
    }

    // The dialog has the fixture's window as Qt parent but is owned by the returned pointer. That
    // works because a QObject destroyed first takes itself off its parent's child list. Without an
    // initial unit the dialog creates a new one.
    std::unique_ptr<TourUnitDialog> dialog(GuideChoices guides, std::optional<Doc> initial = std::nullopt,
                                           std::set<std::string> notOffered = {},
                                           std::vector<training::EquipChoice> equip = {}) {
        return std::make_unique<TourUnitDialog>(*repo, std::move(guides), std::move(equip), std::move(notOffered),
                                                std::move(initial), &window);
    }
};

}  // namespace

TEST_F(TourTest, DialogNewUnitWithOneGuideAndTheDogList) {
    auto dlg = dialog({{"u2", "Bert"}});
    EXPECT_EQ(dlg->typeChoice(), nullptr);
    EXPECT_EQ(dlg->guideBox(), nullptr);
    EXPECT_FALSE(dlg->confirmButton()->isEnabled());
    EXPECT_EQ(dlg->confirmButton()->text(), "Hinzufügen");
    for (const auto& id : {a, b, c, d, e}) dlg->addDog(id);
    EXPECT_TRUE(dlg->confirmButton()->isEnabled());
    // Places are filled in list order: the first two dogs lead, the last places are wheel, and
    // what lies between becomes team. With five dogs the fifth stands alone at wheel left.
    EXPECT_EQ(dlg->subtitles(), (QStringList{"Leader · links", "Leader · rechts", "Team 1 · links", "Team 1 · rechts",
                                             "Wheel · links"}));
    const Doc u = dlg->unit();
    std::vector<std::string> keys;
    for (const auto& [k, v] : u.items()) keys.push_back(k);
    // The comparison covers the order of the keys as well as their names, so a key added to or
    // moved within the unit document fails here.
    EXPECT_EQ(keys, (Ids{"id", "type", "guideUid", "guideName", "teamId", "teamName", "label", "info", "equipIds",
                         "dogIds", "positions", "slots"}));
    EXPECT_EQ(u["type"], "guest");
    EXPECT_EQ(u["guideUid"], "u2");
    EXPECT_EQ(u["guideName"], "Bert");
    EXPECT_EQ(u["teamName"], "Gäste-Vurizaz");
    EXPECT_EQ(u["equipIds"], Doc::array());
    EXPECT_FALSE(u["id"].get<std::string>().empty());
    // The id is a string made of digits alone, and the check above rules out an empty one, which
    // this search would let pass.
    EXPECT_EQ(u["id"].get<std::string>().find_first_not_of("0123456789"), std::string::npos);

    // four dogs, the first dragged to the end
    dlg->removeDog(4);
    // The second argument is the index the dog has after the move: a, b, c, d becomes b, c, d, a.
    // With four dogs no team pair is left, so the last two move to wheel.
    dlg->moveDog(0, 3);
    QApplication::processEvents();
    EXPECT_EQ(dlg->dogs(), (Ids{b, c, d, a}));
    EXPECT_EQ(dlg->subtitles(), (QStringList{"Leader · links", "Leader · rechts", "Wheel · links", "Wheel · rechts"}));
    dlg->labelField()->setText("  Familie Berg ");
    // The trimmed label replaces the default team name that an unlabelled guest unit got above.
    EXPECT_EQ(dlg->unit()["teamName"], "Familie Berg");
    EXPECT_EQ(dlg->unit()["label"], "Familie Berg");
    dlg->show();
    tests::saveScreenshot(dlg.get(), "tour_unit_dialog");
}

TEST_F(TourTest, DialogWithoutGuideBelongsToTheUser) {
    auto dlg = dialog({});
    dlg->addDog(a);
    // With no guide choices the unit still needs an owner, so it gets the user's id and a blank
    // name.
    EXPECT_EQ(dlg->unit()["guideUid"], "u1");
    EXPECT_EQ(dlg->unit()["guideName"], "");
    auto two = dialog({{"u1", "Anna"}, {"u2", ""}});
    ASSERT_NE(two->guideBox(), nullptr);
    // A choice without a name is listed by its id, so the entry is never blank.
    EXPECT_EQ(two->guideBox()->itemText(1), "u2");
    EXPECT_NE(two->typeChoice(), nullptr);
}

TEST_F(TourTest, DialogEditKeepsLineupUntilTheDogsChange) {
    Doc unit = guestUnit("17", "u2", {a, b, c});
    unit["type"] = "own";
    unit["teamId"] = "t9";
    unit["teamName"] = "Alte Gruppe";
    // This line-up has a gap at leaderR and uses swing places, unlike what slotsFromDogs gives for
    // three dogs (two leaders, one wheel). Slots rebuilt by mistake would therefore show up in the
    // comparison below.
    unit["slots"] = Doc{{"leaderL", a}, {"leaderR", ""}, {"swingL", b}, {"swingR", c}, {"team", Doc::array()},
                        {"wheelL", ""}, {"wheelR", ""}};
    unit["equipIds"] = {"sled9"};
    repo->put("equipment", "sled9", Doc{{"type", "sled"}, {"name", "Nordwind"}});
    auto dlg = dialog({{"u2", "Bert"}}, unit, {}, {{"sled1", "Sled 1"}});
    EXPECT_EQ(dlg->confirmButton()->text(), "Speichern");
    // the own sled is offered and selected though no longer free
    EXPECT_EQ(dlg->chipIds(), (Ids{"sled1", "sled9"}));
    EXPECT_EQ(dlg->sled(), "sled9");
    // Clearing the label must not rename the unit: the stored team name survives, as the check on
    // teamName shows.
    dlg->labelField()->clear();
    Doc kept = dlg->unit();
    EXPECT_EQ(kept["id"], "17");
    EXPECT_EQ(kept["type"], "own");
    EXPECT_EQ(kept["teamId"], "t9");
    EXPECT_EQ(kept["teamName"], "Alte Gruppe");
    EXPECT_EQ(kept["slots"], unit["slots"]);
    // The initial positions were empty, so this value is derived from the kept slots.
    EXPECT_EQ(kept["positions"][b], "Swing");
    EXPECT_EQ(dlg->subtitles(), (QStringList{"Leader", "Swing", "Swing"}));

    // Moving index 2 to 1 turns a, b, c into a, c, b. Any such change cuts the link to the saved
    // team and rebuilds slots and positions from the new order, so b goes from swing to wheel.
    dlg->moveDog(2, 1);
    QApplication::processEvents();
    Doc moved = dlg->unit();
    EXPECT_EQ(moved["teamId"], "");
    EXPECT_EQ(moved["slots"], training::slotsFromDogs({a, c, b}));
    EXPECT_EQ(moved["positions"], Doc({{a, "Leader"}, {c, "Leader"}, {b, "Wheel"}}));
    dlg->setSled(std::nullopt);
    EXPECT_EQ(dlg->unit()["equipIds"], Doc::array());
}

TEST_F(TourTest, DialogTakesOverSavedLineups) {
    repo->put("guests", "g1", Doc{{"name", "Gastwuff"}});
    auto slotsOf = [](Ids ids) { return training::slotsFromDogs(ids); };
    repo->put("teams", "t1", Doc{{"name", "Mit Gast"}, {"slots", slotsOf({a, "g1", b})}});
    repo->put("teams", "t2", Doc{{"name", "Besetzt"}, {"slots", slotsOf({c, d})}});
    auto dlg = dialog({{"u2", "Bert"}}, std::nullopt, {d, "g1"});
    // t2 drops out because one of its dogs, d, is not to be offered, even though c is free. The
    // guest g1 is on the same list but does not block t1.
    EXPECT_EQ(dlg->offeredTeams(), (Ids{"t1"}));
    dlg->addDog(e);
    dlg->takeTeam("t1");
    // Taking a team replaces the dogs chosen so far, so e is gone. The guest is left out of the
    // dog list yet keeps its place in the slots checked below.
    EXPECT_EQ(dlg->dogs(), (Ids{a, b}));
    Doc u = dlg->unit();
    EXPECT_EQ(u["teamId"], "t1");
    EXPECT_EQ(u["teamName"], "Mit Gast");
    EXPECT_EQ(u["slots"], slotsOf({a, "g1", b}));
    dlg->addDog(c);
    EXPECT_EQ(dlg->unit()["teamId"], "");
}

namespace {

// The plan is built to trigger the special cases: Balu is in both units of u2, u3 is assigned
// without a unit, and assignedNames is shorter than assignedTo.
struct OverviewTest : TourTest {
    Doc tour() {
        Doc plan{{"kind", "Tour"}, {"tourName", "Polarnacht"}, {"date", "2025-03-12"}, {"time", "09:00"},
                 {"timeEnd", "15:00"}, {"teamGuide", "u1"}, {"teamId", "t1"}, {"teamName", "Stamm"},
                 {"teamDogIds", {a}}, {"slots", training::slotsFromDogs({a})}, {"assignedTo", {"u1", "u2", "u3"}},
                 {"assignedNames", {"Anna"}}, {"equipIds", {"s1", "s2"}}, {"status", "geplant"}};
        plan["gespanne"] = {guestUnit("10", "u2", {b, c}, {"s1"}), guestUnit("11", "u2", {d, b})};
        plan["dogIds"] = training::allDogIds({a}, training::gespanneOf(plan));
        return plan;
    }
};

}  // namespace

TEST_F(OverviewTest, ShowsGuidesTilesAndWarnings) {
    repo->put("equipment", "s1", Doc{{"type", "trailer"}, {"name", "Hänger"}});
    const std::string id = repo->add("trainings", tour());
    TourOverviewScreen screen(*repo, id, &window);
    screen.setMembers({{"u1", "Anna"}, {"u2", "Bert"}, {"u4", "Dora"}});
    EXPECT_EQ(screen.titleText(), "Polarnacht");
    QStringList headings;
    for (auto* l : screen.content()->findChildren<QLabel*>("guideHeading")) headings << l->text();
    // Dogs are counted per unit, so Balu counts twice and u2 reaches 2 + 2 = 4. The last heading
    // is u3, for whom neither the members nor the stored names hold a name.
    EXPECT_EQ(headings, (QStringList{"👤 Anna · 1 Guide, 1 Hund", "👤 Bert · 1 Guide, 2 Gäste-Vurizaze, 4 Hunde",
                                     "👤  · 1 Guide, 0 Hunde"}));
    EXPECT_EQ(screen.tileTitles(), (QStringList{"Eigenes Team: Stamm", "🎫 Gäste-Vurizaz: Gäste-Vurizaz · Familie Berg",
                                                "🎫 Gäste-Vurizaz: Gäste-Vurizaz · Familie Berg"}));
    EXPECT_EQ(screen.tileSubtitles()[1], "Team 1: Balu, Cora\n🚚 Hänger\nℹ️ Erstes Mal");
    auto* dup = screen.content()->findChild<QLabel*>("tourDup");
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->text(), "⚠️ Hund mehrfach eingeplant: Balu");
    // the menu of a unit of u2 lists every member but u2
    QMenu* menu = screen.menuOf("10");
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (auto* act : menu->actions()) entries << act->text();
    // u3 is assigned to the tour but is no move target, since the targets come from the member
    // map.
    EXPECT_EQ(entries, (QStringList{"Bearbeiten", "→ Anna", "→ Dora", "Entfernen"}));
    // the directory names a guide no one else knows
    screen.setDirectory({{"u3", "Carl"}});
    EXPECT_TRUE(screen.content()->findChildren<QLabel*>("guideHeading").last()->text().startsWith("👤 Carl"));
    screen.resize(460, 760);
    screen.show();
    tests::saveScreenshot(&screen, "tour_overview");
}

TEST_F(OverviewTest, TitleAndMissingPlan) {
    TourOverviewScreen missing(*repo, "nope", &window);
    EXPECT_EQ(missing.titleText(), "");
    // For a missing plan the content widget is itself the message label, not a container around
    // one.
    EXPECT_EQ(qobject_cast<QLabel*>(missing.content())->text(), "Diese Tour gibt es nicht mehr.");
    struct Case { Doc plan; const char* title; };
    // The cases walk down the fallbacks for the title: tourType comes before kind, an empty
    // tourName counts as absent, and a plan with none of them is called Tour.
    const Case cases[] = {{Doc{{"tourType", "Nacht"}, {"kind", "Tour"}}, "Nacht"},
                          {Doc{{"tourName", ""}, {"kind", "Tour"}}, "Tour"},
                          {Doc{{"kind", "Ausfahrt"}}, "Ausfahrt"},
                          {Doc::object(), "Tour"}};
    for (const auto& c : cases) {
        const std::string id = repo->add("trainings", c.plan);
        TourOverviewScreen screen(*repo, id, &window);
        EXPECT_EQ(screen.titleText(), c.title);
        // no own team: no tile
        EXPECT_TRUE(screen.tileTitles().isEmpty());
    }
}

TEST_F(OverviewTest, RemoveMoveAndRoles) {
    Doc plan = tour();
    plan["gespanne"].push_back(guestUnit("12", "u3", {e}, {"s1"}));
    // The equipment is spread so that s2 belongs to unit 10 alone while units 11 and 12 share s1.
    // Removing units in the order 12, 10, 11 then shows both outcomes, kept and freed.
    plan["gespanne"][0]["equipIds"] = {"s2"};
    plan["gespanne"][1]["equipIds"] = {"s1"};
    const std::string id = repo->add("trainings", plan);
    TourOverviewScreen screen(*repo, id, &window);
    screen.setMembers({{"u1", "Anna"}, {"u2", "Bert"}});
    // u3's last unit goes: u3 leaves; its sled s1 stays as unit 11 lists it
    screen._remove("12");
    // stored is a copy, so it has to be fetched again after each removal.
    Doc stored = repo->collection("trainings").at(id);
    EXPECT_EQ(stored["assignedTo"], Doc({"u1", "u2"}));
    EXPECT_EQ(stored["assignedNames"], Doc({"Anna", "Bert"}));
    EXPECT_EQ(stored["equipIds"], Doc({"s1", "s2"}));
    // unit 10 frees s2; u2 keeps unit 11
    screen._remove("10");
    stored = repo->collection("trainings").at(id);
    EXPECT_EQ(stored["equipIds"], Doc({"s1"}));
    // The dog list is rebuilt from what remains: the own team's a first, then d and b of unit 11.
    // Balu stays because unit 11 still has him.
    EXPECT_EQ(stored["dogIds"], Doc({a, d, b}));
    screen._remove("11");
    stored = repo->collection("trainings").at(id);
    // u2 leaves with the last of its units, while u1 stays as the guide of the own team.
    EXPECT_EQ(stored["assignedTo"], Doc({"u1"}));
    EXPECT_EQ(stored["gespanne"], Doc::array());

    // a guide sees no menus, no add button, and writes nothing
    const std::string other = repo->add("trainings", tour());
    auto guideRepo = makeRepo(Role::guide);
    TourOverviewScreen guideView(*guideRepo, other, &window);
    EXPECT_EQ(guideView.addButton(), nullptr);
    EXPECT_EQ(guideView.menuOf("10"), nullptr);
    const Doc before = guideRepo->collection("trainings").at(other);
    // The methods are called directly because a guide has no menu to reach them by; they must
    // refuse on their own, not rely on the hidden buttons.
    guideView._remove("10");
    guideView._move("10", "u1");
    EXPECT_EQ(guideRepo->collection("trainings").at(other), before);
    // a stored colleague name is shown to the guide
    EXPECT_TRUE(guideView.content()->findChildren<QLabel*>("guideHeading").first()->text().startsWith("👤 Anna"));
}

TEST_F(OverviewTest, AddAndEditThroughTheDialog) {
    Doc plan = tour();
    plan["assignedNames"] = Doc::array();
    const std::string id = repo->add("trainings", plan);
    TourOverviewScreen screen(*repo, id, &window);
    screen.setMembers({{"u1", "Anna"}, {"u2", "Bert"}});
    ASSERT_NE(screen.addButton(), nullptr);
    // busy elsewhere: e is held by an overlapping plan
    repo->add("trainings", Doc{{"date", "2025-03-12"}, {"time", "10:00"}, {"dogIds", {e}}, {"status", "geplant"}});
    {
        // The coroutine stops at the open dialog, so the test can operate it and then wait for the
        // task. The block ends the task's life before the next dialog is opened.
        auto task = screen._add();
        auto* dlg = modal<TourUnitDialog>();
        ASSERT_NE(dlg, nullptr);
        dlg->addDog(c);
        dlg->setGuide("u4");  // not among the choices: keeps the guide
        dlg->confirmButton()->click();
        tests::waitUntil([&] { return task.isReady(); });
    }
    Doc stored = repo->collection("trainings").at(id);
    ASSERT_EQ(stored["gespanne"].size(), 3u);
    EXPECT_EQ(stored["gespanne"][2]["guideUid"], "u4");
    // The guide of the new unit is appended, and u3 stays although no unit is assigned to it.
    EXPECT_EQ(stored["assignedTo"], Doc({"u1", "u2", "u3", "u4"}));
    EXPECT_EQ(stored["assignedNames"], Doc({"", "", "", ""}));

    // edit unit 10 for u1: u2 stays
    {
        auto task = screen._edit("10");
        auto* dlg = modal<TourUnitDialog>();
        ASSERT_NE(dlg, nullptr);
        dlg->setGuide("u1");
        dlg->confirmButton()->click();
        tests::waitUntil([&] { return task.isReady(); });
    }
    stored = repo->collection("trainings").at(id);
    EXPECT_EQ(stored["gespanne"][0]["guideUid"], "u1");
    EXPECT_EQ(stored["gespanne"][0]["slots"], training::slotsFromDogs({b, c}));
    EXPECT_EQ(stored["assignedTo"], Doc({"u1", "u2", "u3", "u4"}));
    // assignedNames runs parallel to assignedTo, index by index, so guides without a known name
    // hold a blank instead of being skipped.
    EXPECT_EQ(stored["assignedNames"], Doc({"Anna", "Bert", "", ""}));
}

// Offline the member list holds only the user: the names stored with the
// tour stay, and no user id is ever stored as a guide's name.
TEST_F(OverviewTest, WithoutTheMemberListStoredGuideNamesStay) {
    Doc plan = tour();
    plan["assignedNames"] = {"Anna", "Bert"};
    // Unit 10 carries its guide's name itself while unit 11 stays blank, which separates the two
    // sources a name can be taken from.
    plan["gespanne"][0]["guideName"] = "Bert";
    const std::string id = repo->add("trainings", plan);
    TourOverviewScreen screen(*repo, id, &window);
    screen.setMembers({{"u1", "Anna"}});
    // The argument is evaluated first, so the dialog is already open when the body starts. A null
    // guide leaves the selection as it is. The ASSERT macros need a void function and leave just
    // this lambda when they fail.
    auto confirm = [&](QCoro::Task<> task, const char* guide) {
        auto* dlg = modal<TourUnitDialog>();
        ASSERT_NE(dlg, nullptr);
        ASSERT_NE(dlg->guideBox(), nullptr);
        QStringList offered;
        for (int i = 0; i < dlg->guideBox()->count(); ++i) offered << dlg->guideBox()->itemText(i);
        // u3 has no name anywhere: shown by its id, stored as no name.
        EXPECT_EQ(offered, (QStringList{"Anna", "Bert", "u3"}));
        if (guide) dlg->setGuide(guide);
        // A new unit starts without dogs and cannot be confirmed that way; edited units already
        // have some and keep their line-up.
        if (dlg->dogs().empty()) dlg->addDog(e);
        dlg->confirmButton()->click();
        ASSERT_TRUE(tests::waitUntil([&] { return task.isReady(); }));
    };
    // Unit 10 confirmed unchanged.
    confirm(screen._edit("10"), nullptr);
    Doc stored = repo->collection("trainings").at(id);
    EXPECT_EQ(stored["gespanne"][0]["guideName"], "Bert");
    EXPECT_EQ(stored["assignedTo"], Doc({"u1", "u2", "u3"}));
    EXPECT_EQ(stored["assignedNames"], Doc({"Anna", "Bert", ""}));
    // Unit 11, whose own record has no name, moved to u3 and back: the tour's name for u2 is taken.
    confirm(screen._edit("11"), "u3");
    stored = repo->collection("trainings").at(id);
    EXPECT_EQ(stored["gespanne"][1]["guideName"], "");
    EXPECT_EQ(stored["assignedNames"], Doc({"Anna", "Bert", ""}));
    confirm(screen._edit("11"), "u2");
    stored = repo->collection("trainings").at(id);
    EXPECT_EQ(stored["gespanne"][1]["guideName"], "Bert");
    // A new unit for u2.
    confirm(screen._add(), "u2");
    stored = repo->collection("trainings").at(id);
    ASSERT_EQ(stored["gespanne"].size(), 3u);
    EXPECT_EQ(stored["gespanne"][2]["guideName"], "Bert");
    EXPECT_EQ(stored["assignedNames"], Doc({"Anna", "Bert", ""}));
    for (const auto& u : stored["gespanne"]) EXPECT_NE(u["guideName"], u["guideUid"]);
}

TEST_F(OverviewTest, ATourDeletedWhileTheUnitDialogIsOpenIsNotBroughtBack) {
    const std::string id = repo->add("trainings", tour());
    TourOverviewScreen screen(*repo, id, &window);
    auto task = screen._add();
    auto* dlg = modal<TourUnitDialog>();
    ASSERT_NE(dlg, nullptr);
    dlg->addDog(e);
    // Deleted on another machine meanwhile; the sync brings the deletion here.
    repo->removeDoc("trainings", id);
    // Taken after the deletion, so its own pending entry is already counted and an equal value at
    // the end means that confirming queued no further write.
    const auto pendingBefore = repo->pending();
    dlg->confirmButton()->click();
    tests::waitUntil([&] { return task.isReady(); });
    EXPECT_EQ(repo->collection("trainings").count(id), 0u);
    EXPECT_EQ(repo->pending(), pendingBefore);
}
