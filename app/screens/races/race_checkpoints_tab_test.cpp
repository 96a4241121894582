/*
 * Drives the checkpoints tab through its widgets and compares what it shows with what the
 * repository holds. Each test stores a race, opens the detail screen on "checkpoints", presses
 * buttons by object name, answers the dialogs that follow and reads the race or its events back.
 * The race status steers the expectations: "Geplant" saves at once, "Beendet" asks first, "Ready"
 * hides the stays, while "Laufend" and "DNF" show them. Patches made straight in the repository
 * stand for other members' changes, and the open screen has to follow them.
 */
#include "races/race_day.h"
#include "screens/races/race_day_fixture.h"
#include "testing/screenshot.h"

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct CheckpointsTab : tests::RaceDayTest {
    // Gives a reference into the race document, so the tests call it again after each save instead
    // of keeping an old result. The id must belong to a stored race, as the lookup is dereferenced
    // unchecked.
    const Doc& checkpoints(const std::string& id) { return (*race(id))["checkpoints"]; }
    // Presses the add button and hands back the dialog that appears; callers assert on it before
    // use, since a null would crash the next step.
    ZelvDialog* openAdd(RaceDetailScreen& s) {
        press(s.content(), "cpAdd");
        return dialog<ZelvDialog>("cpDialog");
    }
};

}  // namespace

TEST_F(CheckpointsTab, AddingStoresLastShowsByDistanceAndIgnoresAnEmptyName) {
    const std::string id = addRaceWithTeam("Geplant");
    auto s = open(id, "checkpoints");
    // The fixture stores "Süd" (45 km) before "Nord" (20 km), so this order shows that the tab
    // sorts by distance and not by list position.
    EXPECT_EQ(texts(s->content(), "cpName"), (QStringList{QStringLiteral("Nord"), QStringLiteral("Süd")}));
    // "Nord" has a distToNext of 25 and gets both halves of the line; "Süd" has null there, so its
    // line ends after the distance from the start.
    EXPECT_EQ(texts(s->content(), "cpDistance"),
              (QStringList{QStringLiteral("Distanz vom Start: 20,0 km · Distanz zum nächsten Checkpoint: 25,0 km"),
                           QStringLiteral("Distanz vom Start: 45,0 km")}));
    // The chips run card by card: "Nord" has only its depot, "Süd" brings dog drop, vet check and
    // mandatory rest.
    EXPECT_EQ(texts(s->content(), "cpChip"),
              (QStringList{QStringLiteral("Depot"), QStringLiteral("Dog Drop möglich"), QStringLiteral("Vet Check"),
                           QStringLiteral("Pflichtpause")}));
    // Only "Süd" is listed: the 0 planned minutes of "Nord" produce no label, and neither do its
    // empty notes below.
    EXPECT_EQ(texts(s->content(), "cpPlannedRest"), QStringList{QStringLiteral("Geplante Restzeit (min): 240 min")});
    EXPECT_EQ(texts(s->content(), "cpNotes"), QStringList{QStringLiteral("Futterstelle")});

    // An empty name saves nothing and says nothing.
    auto* d = openAdd(*s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Checkpoint hinzufügen"));
    // Three blanks count as empty, so the name is judged after trimming; the valid distance beside
    // it does not rescue the entry.
    setLine(d, "cpNameField", QStringLiteral("   "));
    setLine(d, "cpFromField", QStringLiteral("5"));
    save(d);
    EXPECT_EQ(checkpoints(id).size(), 2u);
    EXPECT_TRUE(toastText().isEmpty());

    d = openAdd(*s);
    ASSERT_TRUE(d);
    EXPECT_TRUE(texts(d, "fieldCaption").contains(QStringLiteral("Distanz vom Start (km)")));
    // Covers three input rules in one save: blanks around the name are cut, a decimal comma is
    // read as 5.5, and a fraction in the whole-minute field falls back to 0.
    setLine(d, "cpNameField", QStringLiteral(" Start-Camp "));
    setLine(d, "cpFromField", QStringLiteral("5,5"));
    setLine(d, "cpPlannedField", QStringLiteral("30,5"));
    child<QCheckBox>(d, "cpRestBox")->setChecked(true);
    save(d);
    ASSERT_EQ(checkpoints(id).size(), 3u);
    // The new entry is appended as the third stored one although 5.5 km puts it first on screen:
    // sorting is for display and leaves the stored order alone.
    const Doc& added = checkpoints(id)[2];
    EXPECT_EQ(added["name"], "Start-Camp");
    EXPECT_EQ(added["distFromStart"], 5.5);
    EXPECT_TRUE(added["distToNext"].is_null());
    EXPECT_EQ(added["plannedRestMinutes"], 0) << "30,5 is no whole number";
    EXPECT_EQ(added["mandatoryRest"], true);
    // The expected list is not alphabetical, so this pins the order in which the keys are written
    // as well as the full set.
    std::vector<std::string> keys;
    for (const auto& [k, v] : added.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "distFromStart", "distToNext", "dogDropAllowed", "hasDepot",
                                              "handlerAllowed", "vetCheck", "mandatoryRest", "plannedRestMinutes", "notes"}));
    EXPECT_FALSE(added["id"].get<std::string>().empty());
    EXPECT_EQ(texts(s->content(), "cpName"),
              (QStringList{QStringLiteral("Start-Camp"), QStringLiteral("Nord"), QStringLiteral("Süd")}));
    EXPECT_TRUE(events(id, "log").empty()) << "checkpoint changes are not logged";

    // A cancelled dialog changes nothing.
    d = openAdd(*s);
    ASSERT_TRUE(d);
    setLine(d, "cpNameField", QStringLiteral("X"));
    click(d, "cancelButton");
    QApplication::processEvents();
    EXPECT_EQ(checkpoints(id).size(), 3u);
}

TEST_F(CheckpointsTab, EditingKeepsUnknownKeysAndUntouchedDistancesAlsoInUsUnits) {
    const std::string id = addRaceWithTeam("Geplant", R"([{"id":"nord","name":"Nord","distFromStart":10,"distToNext":7.5,
        "plannedRestMinutes":45,"mandatoryRest":true,"timing":"chip"}])");
    // The stored values stay in kilometres and only the display changes: 10 km / 1.609344 is 6.21
    // mi, shown as 6,2, and 7.5 km is 4.66 mi, shown as 4,7.
    AppSettings::instance().setUnits("us");
    auto s = open(id, "checkpoints");
    EXPECT_EQ(text(s->content(), "cpDistance"),
              QStringLiteral("Distanz vom Start: 6,2 mi · Distanz zum nächsten Checkpoint: 4,7 mi"));

    press(s->content(), "cpEdit");
    auto* d = dialog<ZelvDialog>("cpDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Checkpoint bearbeiten"));
    // The field has two decimals where the card has one. Converting 6,21 mi back would give about
    // 9.994 km, so an untouched field must not be written back; the check for 10 after the save
    // guards that.
    EXPECT_EQ(child<QLineEdit>(d, "cpFromField")->text(), QStringLiteral("6,21"));
    EXPECT_EQ(child<QLineEdit>(d, "cpPlannedField")->text(), QStringLiteral("45"));
    EXPECT_TRUE(child<QCheckBox>(d, "cpRestBox")->isChecked());
    setLine(d, "cpNotesField", QStringLiteral("neu"));
    save(d);
    const Doc& cp = checkpoints(id)[0];
    EXPECT_EQ(cp["distFromStart"], 10) << "saved unchanged, the stored 10 km stay";
    EXPECT_EQ(cp["distToNext"], 7.5);
    // "timing" is no field of the form; it survives only if the save changes the existing entry
    // instead of building a new one.
    EXPECT_EQ(cp["timing"], "chip");
    EXPECT_EQ(cp["notes"], "neu");
    EXPECT_EQ(cp["id"], "nord");

    // Typed in miles, stored in kilometres.
    press(s->content(), "cpEdit");
    d = dialog<ZelvDialog>("cpDialog");
    ASSERT_TRUE(d);
    setLine(d, "cpFromField", QStringLiteral("5"));
    // Clearing the field stores null, not 0, which also removes the second half of the distance
    // line.
    setLine(d, "cpNextField", QStringLiteral(""));
    save(d);
    // 5 mi x 1.609344 = 8.04672 km.
    EXPECT_DOUBLE_EQ(checkpoints(id)[0]["distFromStart"].get<double>(), 8.04672);
    EXPECT_TRUE(checkpoints(id)[0]["distToNext"].is_null());
    EXPECT_EQ(text(s->content(), "cpDistance"), QStringLiteral("Distanz vom Start: 5,0 mi"));
    // AppSettings::instance() is shared by the whole process, so metric is put back for the tests
    // that run after this one.
    AppSettings::instance().setUnits("metric");
}

TEST_F(CheckpointsTab, AFinishedRaceAsksBeforeAddingEditingAndDeleting) {
    const std::string id = addRaceWithTeam("Beendet");
    auto s = open(id, "checkpoints");
    const QString finished = QStringLiteral("Dieses Rennen ist bereits abgeschlossen. Änderung wirklich vornehmen?");

    auto* d = openAdd(*s);
    ASSERT_TRUE(d);
    setLine(d, "cpNameField", QStringLiteral("Ost"));
    save(d);
    // The question comes after the dialog is saved and before the write, so a No leaves the two
    // stored checkpoints as they were.
    EXPECT_EQ(answerYesNo(false), finished);
    EXPECT_EQ(checkpoints(id).size(), 2u);
    d = openAdd(*s);
    ASSERT_TRUE(d);
    setLine(d, "cpNameField", QStringLiteral("Ost"));
    save(d);
    // A checkpoint another member added while the question was open survives.
    Doc list = checkpoints(id);
    list.push_back(Doc{{"id", "west"}, {"name", "West"}});
    // This patch replaces the whole list while the question is open. The later Yes must append to
    // the list as it is then: 2 stored + "West" + "Ost" = 4. Appending to a list read earlier
    // would lose "West".
    repo->patch("races", id, Doc{{"checkpoints", list}});
    EXPECT_EQ(answerYesNo(true), finished);
    ASSERT_EQ(checkpoints(id).size(), 4u);
    EXPECT_EQ(checkpoints(id)[2]["name"], "West");
    EXPECT_EQ(checkpoints(id)[3]["name"], "Ost");

    press(s->content(), "cpEdit", 1);  // "West" and "Ost" have no distance: they lead, in stored order
    d = dialog<ZelvDialog>("cpDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(child<QLineEdit>(d, "cpNameField")->text(), QStringLiteral("Ost"));
    setLine(d, "cpNameField", QStringLiteral("Osten"));
    save(d);
    EXPECT_EQ(answerYesNo(true), finished);
    // The card at position 1 is stored entry 3, so an edit that took the card position for the
    // list position would change the wrong checkpoint.
    EXPECT_EQ(checkpoints(id)[3]["name"], "Osten");

    // Deleting: the finished-race question, then "Wirklich löschen?"; each can stop it.
    press(s->content(), "cpRemove", 0);  // "West"
    answerYesNo(true);
    auto* del = titled(QStringLiteral("Wirklich löschen?"));
    ASSERT_TRUE(del);
    click(del, "cancelButton");
    QApplication::processEvents();
    EXPECT_EQ(checkpoints(id).size(), 4u);
    press(s->content(), "cpRemove", 0);
    answerYesNo(false);
    // A No to the first question ends the deletion there, so the second question must not appear.
    EXPECT_FALSE(titled(QStringLiteral("Wirklich löschen?")));
    EXPECT_EQ(checkpoints(id).size(), 4u);
    press(s->content(), "cpRemove", 0);
    answerYesNo(true);
    del = titled(QStringLiteral("Wirklich löschen?"));
    ASSERT_TRUE(del);
    click(del, "deleteButton");
    QApplication::processEvents();
    ASSERT_EQ(checkpoints(id).size(), 3u);
    // The size alone would not show which entry went; the ids prove it was the one on the pressed
    // card.
    for (const Doc& cp : checkpoints(id)) EXPECT_NE(cp["id"], "west");
}

TEST_F(CheckpointsTab, StaysAndDropButtonOnceTheRaceHasStarted) {
    const std::string id = addRaceWithTeam("Ready");
    // Stores a finished stay in two steps, as the screen does: an event with the arrival, then a
    // patch with the departure. It exists before the screen opens, so the hidden stays below are
    // due to the status and not to missing data.
    repo->add("raceEvents", races::raceStayEvent(id, "nord", at(10, 0), 3, "u1"));
    const std::string first = events(id, "cp").back().first;
    repo->patch("raceEvents", first, races::raceStayOut(at(11, 35), 3));
    auto s = open(id, "checkpoints");
    EXPECT_FALSE(visible(s->content(), "cpStays"));
    EXPECT_FALSE(visible(s->content(), "cpDogDrop"));

    for (const char* status : {"Laufend", "DNF"}) {
        SCOPED_TRACE(status);
        // The status changes under the open screen, which must show the stays without being opened
        // again.
        repo->patch("races", id, Doc{{"status", status}});
        EXPECT_EQ(count(s->content(), "cpStays"), 2);
        EXPECT_TRUE(visible(s->content(), "cpDogDrop"));
    }
    repo->patch("races", id, Doc{{"status", "Laufend"}});
    // From 10:00 to 11:35 are 95 minutes, shown as 1h 35min.
    EXPECT_EQ(texts(s->content(), "cpStayDone"), QStringList{QStringLiteral("IN 10:00 (3) · OUT 11:35 (3) · Pause: 1h 35min")});
    // The stay at "Nord" is complete, so both checkpoints offer a check-in again and there is
    // nothing to check out.
    EXPECT_EQ(count(s->content(), "cpCheckIn"), 2);
    EXPECT_FALSE(visible(s->content(), "cpCheckOut"));

    // Check-in at "Nord" again: the count starts at the active dogs.
    clockTo(12, 10);
    press(s->content(), "cpCheckIn", 0);
    const auto prompt = answerNumber(QStringLiteral("3"));
    EXPECT_EQ(prompt.title, QStringLiteral("Anzahl Hunde IN"));
    EXPECT_EQ(prompt.initial, QStringLiteral("3"));
    EXPECT_EQ(texts(s->content(), "cpStayOpen"), QStringList{QStringLiteral("IN 12:10 (3) · Ruht gerade")});
    EXPECT_EQ(count(s->content(), "cpCheckOut"), 1);
    EXPECT_EQ(count(s->content(), "cpCheckIn"), 1) << "Süd still offers its check-in";

    clockTo(12, 40);
    press(s->content(), "cpCheckOut");
    const auto out = answerNumber(QStringLiteral("2"));
    EXPECT_EQ(out.title, QStringLiteral("Anzahl Hunde OUT"));
    // The prompt starts at the 3 dogs that checked in; the answer 2 is what the finished stay
    // shows as OUT.
    EXPECT_EQ(out.initial, QStringLiteral("3"));
    EXPECT_EQ(texts(s->content(), "cpStayDone").size(), 2);
    EXPECT_EQ(texts(s->content(), "cpStayDone")[1], QStringLiteral("IN 12:10 (3) · OUT 12:40 (2) · Pause: 0h 30min"));

    clockTo(13, 5);
    // After the check-out both cards have a check-in button again, so index 1 is "Süd".
    press(s->content(), "cpCheckIn", 1);  // Süd
    answerNumber(QStringLiteral("2"));
    EXPECT_EQ(texts(s->content(), "cpStayOpen"), QStringList{QStringLiteral("IN 13:05 (2) · Ruht gerade")});
    s->resize(480, 1000);
    tests::saveScreenshot(s.get(), QStringLiteral("race_checkpoints_tab"));

    // A deleted checkpoint's stays leave the tab and stay in the race log.
    repo->patch("races", id, Doc{{"checkpoints", races::listWithout(*race(id), "checkpoints", "nord")}});
    EXPECT_TRUE(texts(s->content(), "cpStayDone").isEmpty());
    // Two stays at "Nord" and one at "Süd" remain as events; removing a checkpoint changes the
    // race document only.
    EXPECT_EQ(events(id, "cp").size(), 3u);
}

TEST_F(CheckpointsTab, OtherMembersGetTheRaceDayButtonsOnly) {
    const std::string id = addRaceWithTeam("Laufend");
    for (Role role : {Role::guide, Role::doghandler, Role::other}) {
        SCOPED_TRACE(static_cast<int>(role));
        // The role is switched before the screen opens, so each round builds its buttons for that
        // role.
        switchRole(role);
        auto s = open(id, "checkpoints");
        EXPECT_EQ(count(s->content(), "cpCard"), 2);
        EXPECT_FALSE(visible(s->content(), "cpEdit"));
        EXPECT_FALSE(visible(s->content(), "cpRemove"));
        EXPECT_FALSE(visible(s->content(), "cpAdd"));
        EXPECT_EQ(count(s->content(), "cpCheckIn"), 2);
        EXPECT_TRUE(visible(s->content(), "cpDogDrop"));
    }
    // A guide checks in and out.
    switchRole(Role::guide);
    auto s = open(id, "checkpoints");
    press(s->content(), "cpCheckIn", 1);  // Süd
    answerNumber(QStringLiteral("3"));
    ASSERT_EQ(events(id, "cp").size(), 1u);
    // Only "Süd" has an open stay, so the first visible check-out button is the right one.
    press(s->content(), "cpCheckOut");
    answerNumber(QStringLiteral("3"));
    EXPECT_FALSE(lastEvent(id, "cp")["outAt"].is_null());

    // Without checkpoints.
    repo->patch("races", id, Doc{{"checkpoints", Doc::array()}});
    EXPECT_EQ(text(s->content(), "cpNone"), QStringLiteral("Noch keine Checkpoints angelegt."));
}
