/*
 * Drives the race day view as a user would, by pressing buttons and answering dialogs, and then
 * compares the repository's documents with the texts on screen. Most tests create a race with a
 * team of three dogs, open the screen and set the clock before an action, so that stored times can
 * be checked exactly. Changes written straight to the repository stand for another machine, and
 * the open screen is expected to follow them. Several steps build on the ones before, so their
 * order within a test matters.
 */
#include "screens/races/race_day_fixture.h"
#include "testing/screenshot.h"

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct RaceDay : tests::RaceDayTest {
    // The dog-drop dialog opened from the race-day view.
    ZelvDialog* openDrop(RaceDetailScreen& s) {
        // Goes through the real button, so the checks made before the dialog opens run too.
        // Callers assert the result before using it.
        press(s.content(), "dayDrop");
        return dialog<ZelvDialog>("dropDialog");
    }
    DocList care() {
        DocList out;
        // Copies the collection without sorting it by time. With more than one entry, a test
        // should search by content and not rely on an index.
        for (const auto& [id, c] : repo->collection("care")) out.emplace_back(id, c);
        return out;
    }
    // Start records are keyed by race id, two underscores and dog id. The result is null if the
    // dog has no record; otherwise it points into the repository, so fetch it again after a write.
    const Doc* record(const std::string& raceId, const std::string& dogId) {
        const auto& all = repo->collection("raceDogs");
        auto it = all.find(raceId + "__" + dogId);
        return it == all.end() ? nullptr : &it->second;
    }
    void note(RaceDetailScreen& s, const QString& textToAdd) {
        auto* field = child<QLineEdit>(s.content(), "noteField");
        // In a helper this assertion leaves only the helper, not the calling test; it is there to
        // avoid using a null field.
        ASSERT_TRUE(field);
        field->setText(textToAdd);
        press(s.content(), "noteButton");
    }
};

}  // namespace

TEST_F(RaceDay, ReachedFromTheRaceDayButtonAndGuardedWithoutCheckpoints) {
    // The second argument is the checkpoint list as JSON; empty here, so there is no next
    // checkpoint and no mandatory rest line.
    const std::string id = addRaceWithTeam("Laufend", "[]");
    auto s = open(id, "overview");
    press(s->content(), "raceDayButton");
    EXPECT_EQ(s->view(), "raceday");
    QWidget* c = s->content();
    EXPECT_EQ(text(c, "dayNext"), QStringLiteral("Nächster Checkpoint: –"));
    EXPECT_EQ(text(c, "dayRunning"), QStringLiteral("Laufende Hunde: 3"));
    EXPECT_EQ(text(c, "dayRest"), QStringLiteral("Ruhestatus: Kein Rest aktiv"));
    EXPECT_FALSE(visible(c, "dayMandatory"));
    EXPECT_EQ(text(c, "dropsNone"), QStringLiteral("Noch keine Hunde ausgeschieden."));
    EXPECT_EQ(text(c, "notesNone"), QStringLiteral("Noch keine Notizen."));

    press(s->content(), "dayCheckIn");
    EXPECT_EQ(toastText(), QStringLiteral("Noch keine Checkpoints angelegt."));
    // Check-out is refused for want of an open stay, which is a different condition from the
    // missing checkpoints above.
    press(s->content(), "dayCheckOut");
    EXPECT_EQ(toastText(), QStringLiteral("Kein offener Check-in an diesem Checkpoint."));
    // The collection holds the log as well, so this also shows that refused presses are not
    // logged.
    EXPECT_TRUE(repo->collection("raceEvents").empty());

    // The view stays when the status moves on; "Vet-Notiz" opens the vet log.
    repo->patch("races", id, Doc{{"status", "Beendet"}});
    EXPECT_TRUE(visible(s->content(), "dayStatus"));
    press(s->content(), "dayVet");
    EXPECT_EQ(s->view(), "vetlog");
}

TEST_F(RaceDay, CheckInAndCheckOutCountsStaysAndLogs) {
    const std::string id = addRaceWithTeam("Laufend");
    auto s = open(id, "raceday");
    // The default race has Nord at 20 km and Süd at 45 km; the later expectations in this test
    // rest on these two.
    EXPECT_EQ(text(s->content(), "dayNext"), QStringLiteral("Nächster Checkpoint: Nord · 20 km"));

    // Cancelled or not a whole number: nothing written.
    for (std::optional<QString> answer : {std::optional<QString>(), std::optional<QString>(QStringLiteral("2,5")),
                                          std::optional<QString>(QStringLiteral("drei"))}) {
        press(s->content(), "dayCheckIn");
        const auto p = answerNumber(answer);
        EXPECT_EQ(p.title, QStringLiteral("Anzahl Hunde IN"));
        // The prompt starts from the number of running dogs, three here.
        EXPECT_EQ(p.initial, QStringLiteral("3"));
    }
    EXPECT_TRUE(repo->collection("raceEvents").empty());

    clockTo(10, 0);
    press(s->content(), "dayCheckIn");
    answerNumber(QStringLiteral("0"));
    clockTo(10, 5);
    // The first stay is still open, so Nord is not passed yet and the second check-in goes to Nord
    // again.
    press(s->content(), "dayCheckIn");
    answerNumber(QStringLiteral("-1"));
    const DocList stays = events(id, "cp");
    ASSERT_EQ(stays.size(), 2u) << "a second check-in opens a second stay";
    // A copy, because it serves as the "before" picture when the check-out is compared further
    // down.
    const Doc first = stays[0].second;
    EXPECT_EQ(first["checkpointId"], "nord");
    EXPECT_EQ(first["inAt"], at(10, 0));
    EXPECT_EQ(first["dogsIn"], 0);
    // An open stay carries outAt and dogsOut as explicit nulls; the test wants the keys present,
    // not merely absent values.
    EXPECT_TRUE(first.contains("outAt") && first["outAt"].is_null());
    EXPECT_TRUE(first.contains("dogsOut") && first["dogsOut"].is_null());
    EXPECT_EQ(first["by"], "u1");
    EXPECT_EQ(stays[1].second["dogsIn"], -1);
    EXPECT_EQ(text(s->content(), "dayRest"), QStringLiteral("Ruhestatus: Ruht gerade (Nord)"));
    const Doc checkin = lastEvent(id, "log");
    EXPECT_EQ(checkin["action"], "checkin");
    EXPECT_EQ(checkin["after"], (Doc{{"checkpointId", "nord"}, {"dogsIn", -1}}));
    EXPECT_FALSE(checkin.contains("before"));

    // Check-out closes the older open stay, starting from its count.
    clockTo(11, 35);
    press(s->content(), "dayCheckOut");
    const auto out = answerNumber(QStringLiteral("0"));
    EXPECT_EQ(out.title, QStringLiteral("Anzahl Hunde OUT"));
    // The suggestion is the dogsIn of the stay being closed, 0, and not the three running dogs or
    // the count of the second stay.
    EXPECT_EQ(out.initial, QStringLiteral("0"));
    const Doc closed = repo->collection("raceEvents").at(stays[0].first);
    EXPECT_EQ(closed["outAt"], at(11, 35));
    EXPECT_EQ(closed["dogsOut"], 0);
    // Checking out changes only outAt and dogsOut; the fields from the check-in must come through
    // unaltered.
    for (const char* key : {"inAt", "dogsIn", "at", "checkpointId"}) EXPECT_EQ(closed[key], first[key]) << key;
    // The 10:05 stay remains open, which is why the rest status below still names Nord.
    EXPECT_TRUE(repo->collection("raceEvents").at(stays[1].first)["outAt"].is_null());
    const Doc checkout = lastEvent(id, "log");
    EXPECT_EQ(checkout["action"], "checkout");
    EXPECT_EQ(checkout["after"], (Doc{{"checkpointId", "nord"}, {"dogsOut", 0}}));

    // Nord counts as passed while its second stay is still open.
    EXPECT_EQ(text(s->content(), "dayNext"), QStringLiteral("Nächster Checkpoint: Süd · 45 km"));
    EXPECT_EQ(text(s->content(), "dayRest"), QStringLiteral("Ruhestatus: Ruht gerade (Nord)"));

    // Once every checkpoint is passed there is no next one.
    repo->add("raceEvents", races::raceStayEvent(id, "sued", at(12, 0), 3, "u1"));
    // The stay just added is the latest by time, so back() picks it and not one of the Nord stays.
    repo->patch("raceEvents", events(id, "cp").back().first, races::raceStayOut(at(12, 30), 3));
    EXPECT_EQ(text(s->content(), "dayNext"), QStringLiteral("Nächster Checkpoint: –"));
    press(s->content(), "dayCheckIn");
    EXPECT_EQ(toastText(), QStringLiteral("Noch keine Checkpoints angelegt."));
}

TEST_F(RaceDay, NextMandatoryRestWithAndWithoutARule) {
    const std::string id = addRaceWithTeam("Laufend");
    auto s = open(id, "raceday");
    // Süd itself asks for 240 minutes. As long as the race has no rest rule, no line about what is
    // still open follows.
    EXPECT_EQ(text(s->content(), "dayMandatory"), QStringLiteral("Nächste Pflichtpause: Süd · 240 min"));

    // A fixed rule of 60 minutes tied to Süd. The 240 in the first line stays, as it comes from
    // the checkpoint; the rule drives the second line.
    Doc rules = Doc::array({races::restRuleEntry("r1", "fixed", QStringLiteral("60"), std::string("sued"))});
    repo->patch("races", id, Doc{{"restRules", rules}});
    repo->add("raceEvents", races::raceStayEvent(id, "nord", at(10, 0), 3, "u1"));
    // The stay at Nord lasts from 10:00 to 10:45, so 45 of the 60 minutes are done and 15 remain.
    repo->patch("raceEvents", events(id, "cp").back().first, races::raceStayOut(at(10, 45), 3));
    EXPECT_EQ(text(s->content(), "dayMandatory"), QStringLiteral("Nächste Pflichtpause: Süd · 240 min\nNoch offen: 15 min"));

    const std::string restId = repo->add("raceEvents", races::raceRestEvent(id, at(11, 0), "u1"));
    EXPECT_EQ(text(s->content(), "dayMandatory"), QStringLiteral("Nächste Pflichtpause: Süd · 240 min\nNoch offen: 15 min"))
        << "a running rest counts nothing yet";
    // The rest from 11:00 to 12:10 gives 70 minutes, more than the 15 still open, so the remainder
    // stops at 0 instead of turning negative.
    repo->patch("raceEvents", restId, races::raceRestEnd(at(12, 10)));
    EXPECT_EQ(text(s->content(), "dayMandatory"), QStringLiteral("Nächste Pflichtpause: Süd · 240 min\nNoch offen: 0 min"));
}

TEST_F(RaceDay, TeamRestsAndNotes) {
    const std::string id = addRaceWithTeam("Laufend");
    auto s = open(id, "raceday");
    press(s->content(), "dayRestEnd");
    EXPECT_EQ(toastText(), QStringLiteral("Keine laufende Pause."));

    clockTo(10, 0);
    press(s->content(), "dayRestStart");
    ASSERT_EQ(events(id, "rest").size(), 1u);
    const Doc rest = events(id, "rest")[0].second;
    EXPECT_EQ(rest["start"], at(10, 0));
    // A null end is what marks a rest as running; the second start below is refused because of it.
    EXPECT_TRUE(rest.contains("end") && rest["end"].is_null());
    const Doc log = lastEvent(id, "log");
    EXPECT_EQ(log["action"], "rest");
    EXPECT_FALSE(log.contains("before"));
    // The log entry for a rest records only that it began, with neither a before nor an after
    // part.
    EXPECT_FALSE(log.contains("after"));
    press(s->content(), "dayRestStart");
    EXPECT_EQ(toastText(), QStringLiteral("Es läuft bereits eine Pause."));
    EXPECT_EQ(events(id, "rest").size(), 1u);
    EXPECT_EQ(text(s->content(), "dayRest"), QStringLiteral("Ruhestatus: Kein Rest aktiv")) << "follows the stays, not the rests";

    clockTo(10, 50);
    press(s->content(), "dayRestEnd");
    EXPECT_EQ(events(id, "rest")[0].second["end"], at(10, 50));
    EXPECT_EQ(events(id, "log").size(), 1u) << "ending a rest is not logged";
    // The rest now has an end, so it no longer counts as running and cannot be ended twice.
    press(s->content(), "dayRestEnd");
    EXPECT_EQ(toastText(), QStringLiteral("Keine laufende Pause."));

    // Notes: blanks write nothing; the field empties after a write; the newest five are listed.
    note(*s, QStringLiteral("   "));
    EXPECT_TRUE(events(id, "note").empty());
    for (int i = 1; i <= 7; ++i) {
        // Each note gets its own minute, 11:01 to 11:07, which makes the order of the list
        // certain.
        clockTo(11, i);
        note(*s, QStringLiteral(" Notiz %1 ").arg(i));
    }
    ASSERT_EQ(events(id, "note").size(), 7u);
    const Doc first = events(id, "note")[0].second;
    EXPECT_EQ(first["type"], "Other");
    // The spaces around " Notiz 1 " are trimmed before storing.
    EXPECT_EQ(first["text"], "Notiz 1");
    EXPECT_EQ(first["ts"], at(11, 1));
    EXPECT_EQ(first["byName"], "Anna");
    EXPECT_EQ(child<QLineEdit>(s->content(), "noteField")->text(), QString());
    const QStringList lines = texts(s->content(), "noteLine");
    // All seven notes remain stored; only the display stops at five, from 11:07 back to 11:03.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.first(), QStringLiteral("11:07 · Notiz 7 · 👤 Anna"));
    EXPECT_EQ(lines.last(), QStringLiteral("11:03 · Notiz 3 · 👤 Anna"));

    // Text being typed survives rebuilds (a synchronisation notifies every few seconds).
    child<QLineEdit>(s->content(), "noteField")->setText(QStringLiteral("halb getippt"));
    // Each patch changes the race and so makes the open screen refresh while text stands in the
    // field.
    for (int i = 0; i < 3; ++i) repo->patch("races", id, Doc{{"notes", std::to_string(i)}});
    EXPECT_EQ(child<QLineEdit>(s->content(), "noteField")->text(), QStringLiteral("halb getippt"));
    // After the refreshes there is still one of each: kept rows are reused and not added a second
    // time.
    EXPECT_EQ(count(s->content(), "noteButton"), 1);
    EXPECT_EQ(count(s->content(), "dayCheckIn"), 1);
}

TEST_F(RaceDay, AManagersDogDropMarksTheRecordAndLeavesACareNote) {
    const std::string id = addRaceWithTeam("Laufend");
    // Freezing creates the start records, so the drop below changes an existing record instead of
    // making one.
    races::raceFreeze(*repo, id);
    // A distance already on the record, chosen to differ from Nord's 20 km so that the overwrite
    // can be seen.
    repo->patch("raceDogs", id + "__" + aki, Doc{{"distanceCompleted", 3.5}});
    auto s = open(id, "raceday");

    auto* d = openDrop(*s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("⛔ Dog Drop"));
    EXPECT_EQ(items(d, "dropDog"), (QStringList{QStringLiteral("Aki"), QStringLiteral("Bo"), QStringLiteral("Cleo")}));
    // The dash comes first and stands for a drop without a checkpoint.
    EXPECT_EQ(items(d, "dropCheckpoint"), (QStringList{QStringLiteral("–"), QStringLiteral("Nord"), QStringLiteral("Süd")}));
    EXPECT_EQ(child<QComboBox>(d, "dropReason")->currentText(), QStringLiteral("Lahmheit"));
    EXPECT_EQ(items(d, "dropHandover"),
              (QStringList{QStringLiteral("Handler"), QStringLiteral("Veranstalter"), QStringLiteral("Sonstige")}));
    EXPECT_EQ(child<QComboBox>(d, "dropPickup")->currentText(), QStringLiteral("Wartet"));
    EXPECT_FALSE(child<QCheckBox>(d, "dropVetCheck")->isChecked());
    click(d, "cancelButton");
    // The code waiting on the dialog resumes through the event loop; without this the check could
    // run before it had a chance to write anything.
    QApplication::processEvents();
    EXPECT_TRUE(events(id, "drop").empty());

    clockTo(13, 20);
    d = openDrop(*s);
    ASSERT_TRUE(d);
    choose(d, "dropCheckpoint", QStringLiteral("Nord"));
    choose(d, "dropReason", QStringLiteral("Erschöpfung"));
    child<QCheckBox>(d, "dropVetCheck")->setChecked(true);
    setLine(d, "dropVetNote", QStringLiteral(" dehydriert "));
    choose(d, "dropPickup", QStringLiteral("Abgeholt"));
    save(d);
    // The dialog was filled in and saved, but the question that follows is answered with no.
    // Saving alone must change neither the events nor the record.
    EXPECT_EQ(answerYesNo(false), QStringLiteral("Aki bei Polar Cup als ausgeschieden melden? Der Hund wird sofort aus dem "
                                                 "aktiven Team genommen."));
    EXPECT_TRUE(events(id, "drop").empty());
    EXPECT_FALSE(boolean(*record(id, aki), "dropped"));

    d = openDrop(*s);
    ASSERT_TRUE(d);
    choose(d, "dropCheckpoint", QStringLiteral("Nord"));
    choose(d, "dropReason", QStringLiteral("Erschöpfung"));
    // This dialog is new and starts from its defaults. The vet note and "Abgeholt" from the
    // declined attempt are not carried over, so the event below has WAITING and an empty reason
    // text.
    save(d);
    answerYesNo(true);
    const Doc* rec = record(id, aki);
    EXPECT_TRUE(boolean(*rec, "dropped"));
    EXPECT_EQ((*rec)["dropCheckpointId"], "nord");
    // The distance of the chosen checkpoint replaces the 3.5 from before.
    EXPECT_EQ((*rec)["distanceCompleted"], 20);
    const Doc drop = lastEvent(id, "drop");
    EXPECT_EQ(drop["dogId"], aki);
    EXPECT_EQ(drop["checkpointId"], "nord");
    EXPECT_EQ(drop["date"], "2025-03-10");
    EXPECT_EQ(drop["time"], "13:20");
    // The event stores the reason's code, while the care note and the list on screen use its
    // German label.
    EXPECT_EQ(drop["reason"], "Fatigue");
    EXPECT_EQ(drop["reasonText"], "");
    EXPECT_EQ(drop["handoverTo"], "Handler");
    EXPECT_EQ(drop["pickupStatus"], "WAITING");
    ASSERT_EQ(care().size(), 1u);
    const Doc entry = care()[0].second;
    EXPECT_EQ(entry["note"], "Dog Drop bei Polar Cup, Checkpoint Nord, Grund: Erschöpfung");
    EXPECT_EQ(entry["type"], "Sonstiges");
    EXPECT_EQ(entry["recurrence"], "none");
    EXPECT_EQ(entry["dogId"], aki);
    EXPECT_EQ(entry["createdBy"], "u1");
    EXPECT_TRUE(repo->collection("haudit").empty()) << "an entry without restriction is not audited";
    const Doc log = lastEvent(id, "log");
    EXPECT_EQ(log["action"], "dogdrop");
    // The log keeps the name beside the id.
    EXPECT_EQ(log["after"], (Doc{{"dogId", aki}, {"name", "Aki"}}));
    EXPECT_EQ(text(s->content(), "dayRunning"), QStringLiteral("Laufende Hunde: 2"));
    EXPECT_EQ(texts(s->content(), "dropLine"), QStringList{QStringLiteral("Aki – Nord · Erschöpfung")});

    // Without checkpoint and with a reason text: Bo keeps his distance, the note has the dash.
    d = openDrop(*s);
    ASSERT_TRUE(d);
    // Aki's record is marked as dropped, so he is no longer on offer.
    EXPECT_EQ(items(d, "dropDog"), (QStringList{QStringLiteral("Bo"), QStringLiteral("Cleo")}));
    choose(d, "dropReason", QStringLiteral("Pfote"));
    setLine(d, "dropReasonText", QStringLiteral("  Riss links "));
    save(d);
    answerYesNo(true);
    // No checkpoint is stored as null, not as an empty string or the dash from the list.
    EXPECT_TRUE(record(id, bo)->at("dropCheckpointId").is_null());
    // Bo had no distance before, and without a checkpoint there is none to set.
    EXPECT_TRUE(record(id, bo)->at("distanceCompleted").is_null());
    EXPECT_TRUE(lastEvent(id, "drop")["checkpointId"].is_null());
    EXPECT_EQ(lastEvent(id, "drop")["reasonText"], "Riss links");
    ASSERT_EQ(care().size(), 2u);
    QStringList notes;
    for (const auto& [cid, c] : care()) notes << qs(str(c, "note"));
    // The free text is trimmed and follows the reason's label after a colon; the dash fills the
    // place of the checkpoint.
    EXPECT_TRUE(notes.contains(QStringLiteral("Dog Drop bei Polar Cup, Checkpoint –, Grund: Pfote: Riss links")));

    // A stored reason the table does not know is shown as stored.
    repo->add("raceEvents", Doc{{"raceId", id}, {"kind", "drop"}, {"dogId", cleo}, {"checkpointId", "sued"}, {"reason", "Frostbite"}});
    EXPECT_EQ(texts(s->content(), "dropLine").first(), QStringLiteral("Cleo – Süd · Frostbite"));
    // The open stay and the note fill the view for the screenshot, so that the rest status and
    // both lists have something to show.
    repo->add("raceEvents", races::raceStayEvent(id, "nord", at(13, 40), 1, "u1"));
    clockTo(13, 45);
    note(*s, QStringLiteral("Trail hart, Cleo läuft gut"));
    s->resize(480, 1000);
    tests::saveScreenshot(s.get(), QStringLiteral("race_day_view"));
}

TEST_F(RaceDay, DropRefusalsAndTheLastDog) {
    // A single checkpoint whose distance is null, to tell an unknown distance apart from a
    // distance of zero.
    const std::string id = addRaceWithTeam("Laufend", R"([{"id":"nord","name":"Nord","distFromStart":null}])");
    races::raceFreeze(*repo, id);
    repo->patch("raceDogs", id + "__" + aki, Doc{{"distanceCompleted", 3.5}});
    auto s = open(id, "raceday");

    // At a checkpoint without distance the record keeps its distance.
    auto* d = openDrop(*s);
    ASSERT_TRUE(d);
    choose(d, "dropCheckpoint", QStringLiteral("Nord"));
    save(d);
    answerYesNo(true);
    // The old 3.5 remains; an unknown distance must not overwrite it with null or 0.
    EXPECT_EQ(record(id, aki)->at("distanceCompleted"), 3.5);

    // Dropped on another machine while the dialog was open: refused, nothing written.
    d = openDrop(*s);
    ASSERT_TRUE(d);
    EXPECT_EQ(child<QComboBox>(d, "dropDog")->currentText(), QStringLiteral("Bo"));
    // Bo is the dog preselected in the open dialog. Marking his record behind its back means the
    // choice was valid on opening but no longer on saving.
    repo->patch("raceDogs", id + "__" + bo, Doc{{"dropped", true}});
    const std::size_t before = repo->collection("raceEvents").size();
    save(d);
    EXPECT_EQ(toastText(), QStringLiteral("Dieser Hund ist bei diesem Rennen bereits als ausgeschieden vermerkt."));
    // The refusal comes before the confirmation, so the question must not appear at all.
    EXPECT_FALSE(window.findChild<ZelvDialog*>(QStringLiteral("askYesNo")));
    EXPECT_EQ(repo->collection("raceEvents").size(), before);

    // The race deleted while the question was open: no event, care entry or log.
    d = openDrop(*s);
    ASSERT_TRUE(d);
    save(d);
    auto* ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    // A copy taken before the deletion, since the race is put back from it later.
    const Doc kept = *race(id);
    const std::size_t careBefore = care().size();
    races::raceDelete(*repo, id);
    click(ask, "confirmButton");
    QApplication::processEvents();
    EXPECT_EQ(toastText(), QStringLiteral("Rennen nicht gefunden."));
    // Deleting the race removes its earlier events too, so an empty collection shows that
    // confirming added none afterwards.
    EXPECT_TRUE(repo->collection("raceEvents").empty());
    // Care entries outlive the race: the one from Aki's drop is still there and no new one has
    // joined it.
    EXPECT_EQ(care().size(), careBefore);
    EXPECT_FALSE(record(id, cleo));

    // Back again (as another machine would send it): the last dog goes, then none runs.
    Doc again = kept;
    // The snapshot from the first freeze is taken out before the race is frozen again, as its
    // start records went with the deletion.
    again.erase("startSnapshot");
    repo->put("races", id, again);
    races::raceFreeze(*repo, id);
    // Marked directly on the records, without drop events: who still runs is read from the
    // records.
    for (const std::string& dog : {aki, bo}) repo->patch("raceDogs", id + "__" + dog, Doc{{"dropped", true}});
    d = openDrop(*s);
    ASSERT_TRUE(d);
    EXPECT_EQ(items(d, "dropDog"), QStringList{QStringLiteral("Cleo")});
    save(d);
    answerYesNo(true);
    EXPECT_EQ(text(s->content(), "dayRunning"), QStringLiteral("Laufende Hunde: 0"));
    press(s->content(), "dayDrop");
    // With no dog to choose, the button answers with a message and opens no dialog; adding a vet
    // entry below follows the same rule.
    EXPECT_EQ(toastText(), QStringLiteral("Keine laufenden Hunde."));
    EXPECT_FALSE(window.findChild<ZelvDialog*>(QStringLiteral("dropDialog")));
    s->setView("vetlog");
    press(s->content(), "vetAdd");
    EXPECT_EQ(toastText(), QStringLiteral("Keine laufenden Hunde."));
    EXPECT_FALSE(window.findChild<ZelvDialog*>(QStringLiteral("vetDialog")));
}

TEST_F(RaceDay, OtherMembersDropWithoutCareEntryAndDogsWithoutRecordLeaveOnce) {
    const std::string id = addRaceWithTeam("Laufend");
    // The role is switched before the screen opens, so the whole test runs as a guide.
    switchRole(Role::guide);
    auto s = open(id, "raceday");
    // Not frozen: no start records. The drop makes Aki's, dropped, so he leaves the running team.
    auto* d = openDrop(*s);
    ASSERT_TRUE(d);
    choose(d, "dropCheckpoint", QStringLiteral("Nord"));
    save(d);
    answerYesNo(true);
    EXPECT_EQ(events(id, "drop").size(), 1u);
    EXPECT_EQ(lastEvent(id, "log")["action"], "dogdrop");
    EXPECT_TRUE(care().empty()) << "a guide's drop leaves no care entry";
    const Doc* rec = record(id, aki);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(boolean(*rec, "dropped"));
    EXPECT_EQ((*rec)["raceId"], id);
    EXPECT_EQ((*rec)["dogId"], aki);
    EXPECT_EQ((*rec)["name"], "Aki");
    // The new record is filled from the team as set up in the race, including Aki's place in it.
    EXPECT_EQ((*rec)["startPosition"], "leadL");
    EXPECT_EQ((*rec)["dropCheckpointId"], "nord");
    EXPECT_EQ((*rec)["distanceCompleted"], 20);
    // Only the dropped dog gets a record. Two dogs without one still count as running, hence the 2
    // below.
    EXPECT_EQ(repo->collection("raceDogs").size(), 1u) << "the other dogs keep running without records";
    EXPECT_EQ(text(s->content(), "dayRunning"), QStringLiteral("Laufende Hunde: 2"));

    // He is not offered again; Bo, whose drop the other machine made meanwhile
    // (with the record it created), is refused.
    d = openDrop(*s);
    ASSERT_TRUE(d);
    EXPECT_EQ(items(d, "dropDog"), (QStringList{QStringLiteral("Bo"), QStringLiteral("Cleo")}));
    // Copied from Aki's record, so it already has dropped set to true; only the dog's id and name
    // need changing.
    Doc boRec = *rec;
    boRec["dogId"] = bo;
    boRec["name"] = "Bo";
    repo->put("raceDogs", id + "__" + bo, boRec);
    const std::size_t before = repo->collection("raceEvents").size();
    save(d);
    EXPECT_EQ(toastText(), QStringLiteral("Dieser Hund ist bei diesem Rennen bereits als ausgeschieden vermerkt."));
    EXPECT_EQ(repo->collection("raceEvents").size(), before);
    // Only Cleo is left. Bo's record alone lowers the count, although no drop event for him was
    // written here.
    EXPECT_EQ(text(s->content(), "dayRunning"), QStringLiteral("Laufende Hunde: 1"));

    // A check-in prompt answered after the race was deleted writes nothing.
    press(s->content(), "dayCheckIn");
    auto* prompt = dialog<ZelvDialog>("askNumber");
    ASSERT_TRUE(prompt);
    // The prompt is still open when the race goes. Confirming it must not create a stay for a race
    // that no longer exists.
    races::raceDelete(*repo, id);
    click(prompt, "okButton");
    QApplication::processEvents();
    EXPECT_TRUE(repo->collection("raceEvents").empty());
}
