// The rest rules, depots and vet log tabs.

#include "screens/races/race_day_fixture.h"
#include "testing/screenshot.h"

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Adds to the race day fixture what the plan tabs need: direct reads of a race's stored lists,
// finished stays without using the screen, and the states of the rest cards.
struct PlanTabs : tests::RaceDayTest {
    // Looks the race up again on each call and needs it to exist. The result refers to stored
    // data, so the tests copy it where they go on using it after further writes.
    const Doc& field(const std::string& id, const char* key) { return (*race(id))[key]; }
    // A finished stay at `cp` of `minutes`, from `startHour`:00.
    void stay(const std::string& raceId, const char* cp, int startHour, int minutes) {
        // The stay is written in two steps, first the arrival and then the departure. The end is
        // the start plus the minutes in milliseconds: 150 minutes from 8:00 are 9,000,000 ms, so
        // it ends at 10:30.
        const std::string ev = repo->add("raceEvents", races::raceStayEvent(raceId, cp, at(startHour, 0), 3, "u1"));
        repo->patch("raceEvents", ev, races::raceStayOut(at(startHour, 0) + minutes * 60000LL, 3));
    }
    // Lets the screen settle before collecting, because a repository write made just before may
    // not have reached the cards yet.
    QStringList states(RaceDetailScreen& s) {
        settle();
        QStringList out;
        for (auto* card : s.content()->findChildren<QFrame*>(QStringLiteral("restCard"))) out << card->property("state").toString();
        return out;
    }
};

}  // namespace

// Follows one list of rules through its life: the rules are added one by one, stays change their
// state, then one is removed and another added on a finished race. The indexes further down depend
// on this order.
TEST_F(PlanTabs, RestRulesAddedShownByStatusAndRemoved) {
    const std::string id = addRaceWithTeam("Laufend");
    auto s = open(id, "rest");
    EXPECT_EQ(text(s->content(), "restNone"), QStringLiteral("Noch keine Ruhezeiten-Regeln."));

    // Empty minutes and "–": a fixed rule of 0 that is met.
    press(s->content(), "restAdd");
    auto* d = dialog<ZelvDialog>("restDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Regel hinzufügen"));
    EXPECT_EQ(items(d, "restType"), (QStringList{QStringLiteral("Feste Pflichtpause"), QStringLiteral("Frei wählbare Restzeit"),
                                                 QStringLiteral("Pflichtpause an Checkpoint")}));
    EXPECT_EQ(items(d, "restCheckpoint"), (QStringList{QStringLiteral("–"), QStringLiteral("Nord"), QStringLiteral("Süd")}));
    save(d);
    ASSERT_EQ(field(id, "restRules").size(), 1u);
    // Copied, because later steps write the rule list again.
    const Doc rule = field(id, "restRules")[0];
    EXPECT_EQ(rule["ruleType"], "fixed");
    EXPECT_EQ(rule["requiredMinutes"], 0);
    // Choosing "–" is stored as null and not as an empty id.
    EXPECT_TRUE(rule["checkpointId"].is_null());
    EXPECT_EQ(text(s->content(), "restStatus"), QStringLiteral("✅ Erforderlich: 0 min · Absolviert: 0 min · Pflicht erfüllt"));
    // A rule of 0 minutes has nothing to describe, so its detail line stays empty.
    EXPECT_EQ(text(s->content(), "restDetail"), QString());

    // A free rule: grey, no status line.
    press(s->content(), "restAdd");
    d = dialog<ZelvDialog>("restDialog");
    ASSERT_TRUE(d);
    choose(d, "restType", QStringLiteral("Frei wählbare Restzeit"));
    setLine(d, "restMinutes", QStringLiteral("90"));
    save(d);
    // There are two cards now but still one status line. From here on, an index into the status
    // lines is not the index of the card.
    EXPECT_EQ(texts(s->content(), "restStatus").size(), 1);
    EXPECT_EQ(states(*s), (QStringList{QStringLiteral("ok"), QStringLiteral("info")}));

    // At "Süd", 240 minutes: 150 done is partial, 150 + 100 is met.
    press(s->content(), "restAdd");
    d = dialog<ZelvDialog>("restDialog");
    ASSERT_TRUE(d);
    choose(d, "restType", QStringLiteral("Pflichtpause an Checkpoint"));
    setLine(d, "restMinutes", QStringLiteral("240"));
    choose(d, "restCheckpoint", QStringLiteral("Süd"));
    save(d);
    // Each card has a detail line, so the third rule is found at 2 here, while its status line is
    // at 1 because the free rule has none.
    EXPECT_EQ(texts(s->content(), "restDetail")[2], QStringLiteral("240 Minuten Pflichtpause · am Süd"));
    stay(id, "sued", 8, 150);
    stay(id, "nord", 3, 300);
    // Only the stay at "Süd" counts for this rule: 240 − 150 leaves 90 minutes open, and the 300
    // minutes at "Nord" do not help.
    EXPECT_EQ(texts(s->content(), "restStatus")[1],
              QStringLiteral("🟡 Erforderlich: 240 min · Absolviert: 150 min · Noch offen: 90 min"));
    // The fixed rule is not bound to a checkpoint. It shows 300 minutes and not the sum of both
    // stays, which would be 450.
    EXPECT_EQ(texts(s->content(), "restStatus")[0], QStringLiteral("✅ Erforderlich: 0 min · Absolviert: 300 min · Pflicht erfüllt"));
    // The two stays at "Süd" are added up for the checkpoint rule: 150 + 100 = 250, which covers
    // the required 240.
    stay(id, "sued", 12, 100);
    EXPECT_EQ(states(*s), (QStringList{QStringLiteral("ok"), QStringLiteral("info"), QStringLiteral("ok")}));
    s->resize(480, 1000);
    tests::saveScreenshot(s.get(), QStringLiteral("race_rest_tab"));

    // A deleted checkpoint drops "am …" while its stays still count.
    repo->patch("races", id, Doc{{"checkpoints", races::listWithout(*race(id), "checkpoints", "sued")}});
    // The rule still holds the id of the deleted checkpoint, but no name can be found for it any
    // more.
    EXPECT_EQ(texts(s->content(), "restDetail")[2], QStringLiteral("240 Minuten Pflichtpause"));
    EXPECT_EQ(states(*s)[2], QStringLiteral("ok"));

    // Removed at once, without a question, also for a finished race; a rule added elsewhere stays.
    repo->patch("races", id, Doc{{"status", "Beendet"}});
    Doc rules = field(id, "restRules");
    // Read before the removal, since the next rule moves up to position 0 afterwards.
    const std::string firstId = rules[0]["id"].get<std::string>();
    rules.push_back(races::restRuleEntry("elsewhere", "fixed", QStringLiteral("10"), std::nullopt));
    // Written past the open tab. A removal based on the list the tab first loaded would lose this
    // rule.
    repo->patch("races", id, Doc{{"restRules", rules}});
    press(s->content(), "restRemove", 0);
    EXPECT_FALSE(window.findChild<ZelvDialog*>(QStringLiteral("askYesNo")));
    // Fixed, free, checkpoint and the one from elsewhere make four; removing the first leaves
    // three, with "elsewhere" at index 2.
    ASSERT_EQ(field(id, "restRules").size(), 3u);
    for (const Doc& r : field(id, "restRules")) EXPECT_NE(r["id"], firstId);
    EXPECT_EQ(field(id, "restRules")[2]["id"], "elsewhere");
    EXPECT_TRUE(events(id, "log").empty());

    // Adding to a finished race asks nothing either.
    press(s->content(), "restAdd");
    d = dialog<ZelvDialog>("restDialog");
    ASSERT_TRUE(d);
    // "30,5" is not a whole number of minutes, so the rule is stored with 0, just as with an empty
    // field.
    setLine(d, "restMinutes", QStringLiteral("30,5"));
    save(d);
    EXPECT_FALSE(window.findChild<ZelvDialog*>(QStringLiteral("askYesNo")));
    ASSERT_EQ(field(id, "restRules").size(), 4u);
    EXPECT_EQ(field(id, "restRules")[3]["requiredMinutes"], 0);

    // Other members see the rules but cannot change them.
    switchRole(Role::guide);
    auto g = open(id, "rest");
    EXPECT_EQ(count(g->content(), "restCard"), 4);
    EXPECT_FALSE(visible(g->content(), "restAdd"));
    EXPECT_FALSE(visible(g->content(), "restRemove"));
}

TEST_F(PlanTabs, DepotsAddedShownAndRemoved) {
    // The race starts with an empty checkpoint list. A depot needs a checkpoint, so the button
    // must answer with a hint instead of a dialog.
    const std::string id = addRaceWithTeam("Geplant", "[]");
    auto s = open(id, "depots");
    EXPECT_EQ(text(s->content(), "depotNone"), QStringLiteral("Noch keine Depots angelegt."));
    press(s->content(), "depotAdd");
    EXPECT_EQ(toastText(), QStringLiteral("Erst einen Checkpoint anlegen."));
    EXPECT_FALSE(window.findChild<ZelvDialog*>(QStringLiteral("depotDialog")));

    // "Süd" at 45 is stored ahead of "Nord" at 20 on purpose: the dialog can offer "Nord" first
    // only if it sorts by distance from the start.
    repo->patch("races", id,
                Doc{{"checkpoints", Doc::parse(R"([{"id":"sued","name":"Süd","distFromStart":45},{"id":"nord","name":"Nord","distFromStart":20}])")}});
    press(s->content(), "depotAdd");
    auto* d = dialog<ZelvDialog>("depotDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(child<QComboBox>(d, "depotCheckpoint")->currentText(), QStringLiteral("Nord")) << "nearest the start first";
    EXPECT_EQ(child<QComboBox>(d, "depotStatusChoice")->currentText(), QStringLiteral("Geplant"));
    EXPECT_EQ(child<QComboBox>(d, "depotCategory")->currentText(), QStringLiteral("Hundefutter"));
    EXPECT_EQ(child<QLineEdit>(d, "depotQty")->text(), QStringLiteral("1"));
    EXPECT_EQ(items(d, "depotCategory").size(), 10);
    // An older toast may still be showing. Remembering its label lets the check below tell it from
    // a new one.
    QLabel* toastBefore = currentToast();
    save(d);
    EXPECT_TRUE(list(*race(id), "depots").empty()) << "no bag number, nothing added";
    EXPECT_TRUE(!currentToast() || currentToast() == toastBefore) << "and nothing said";

    // Pairs a typed bag number and quantity with the quantity that must be stored.
    struct Case {
        const char* bag;
        const char* qty;
        long long stored;
    };
    // The quantity is read as a whole number: "2,5" and "zwei" give 0, while "-1" keeps its sign.
    // The blanks around 15 test the trimming of the bag number.
    for (const Case& c : {Case{"12", "2,5", 0}, Case{"13", "zwei", 0}, Case{"14", "-1", -1}, Case{" 15 ", "40", 40}}) {
        press(s->content(), "depotAdd");
        d = dialog<ZelvDialog>("depotDialog");
        ASSERT_TRUE(d);
        setLine(d, "depotBag", QString::fromUtf8(c.bag));
        setLine(d, "depotQty", QString::fromUtf8(c.qty));
        choose(d, "depotCheckpoint", QStringLiteral("Süd"));
        choose(d, "depotStatusChoice", QStringLiteral("Gepackt"));
        choose(d, "depotCategory", QStringLiteral("Booties"));
        save(d);
        // New depots are appended, so the last entry is the one just saved.
        const Doc& last = list(*race(id), "depots").back();
        EXPECT_EQ(last["items"][0]["qty"], c.stored) << c.qty;
    }
    const Doc depot = list(*race(id), "depots").back();
    // The first six characters of the dump are a brace, the quoted key id and a colon, which shows
    // that the id is the first key of the entry.
    EXPECT_EQ(depot.dump().substr(0, 6), R"({"id":)");
    EXPECT_EQ(depot["checkpointId"], "sued");
    EXPECT_EQ(depot["bagNumber"], "15");
    EXPECT_EQ(depot["status"], "PACKED");
    // The choices are stored as codes, not as the German labels, and the item is compared whole: a
    // weight key would make it fail.
    EXPECT_EQ(depot["items"], Doc::parse(R"([{"category":"booties","qty":40}])"));
    EXPECT_EQ(texts(s->content(), "depotHead").last(), QStringLiteral("📦 Süd · Bag-Nummer #15"));
    EXPECT_EQ(texts(s->content(), "depotStatus").last(), QStringLiteral("Status: Gepackt"));

    // Stored by another version: more items, weights, unknown values; a deleted checkpoint.
    Doc depots = list(*race(id), "depots");
    // The tab must show data its own dialog cannot produce. Unknown codes appear as they are, a
    // checkpoint that is gone becomes "–", and an empty weight is left out of the line.
    depots.push_back(Doc::parse(R"({"id":"x1","checkpointId":"gone","bagNumber":"7","status":"LOST",
        "items":[{"category":"dogfood","qty":3,"weight":12.5},{"category":"snacks","qty":2,"weight":""}]})"));
    repo->patch("races", id, Doc{{"depots", depots}});
    EXPECT_EQ(texts(s->content(), "depotHead").last(), QStringLiteral("📦 – · Bag-Nummer #7"));
    EXPECT_EQ(texts(s->content(), "depotStatus").last(), QStringLiteral("Status: LOST"));
    const QStringList itemLines = texts(s->content(), "depotItem");
    // The last two lines belong to the depot just added, which is the only one with two items.
    EXPECT_EQ(itemLines.mid(itemLines.size() - 2),
              (QStringList{QStringLiteral("Hundefutter: 3 · 12.5 kg"), QStringLiteral("snacks: 2")}));
    s->resize(480, 1100);
    tests::saveScreenshot(s.get(), QStringLiteral("race_depots_tab"));

    // A finished race asks before adding and removing; declining changes nothing.
    repo->patch("races", id, Doc{{"status", "DSQ"}});
    // Five by now: four from the cases above and one written directly. The attempt without a bag
    // number added none.
    const std::size_t n = list(*race(id), "depots").size();
    press(s->content(), "depotRemove", 0);
    answerYesNo(false);
    EXPECT_EQ(list(*race(id), "depots").size(), n);
    press(s->content(), "depotAdd");
    d = dialog<ZelvDialog>("depotDialog");
    ASSERT_TRUE(d);
    // The bag number is filled in so that the refused question, and not the missing number, is
    // what prevents the new depot.
    setLine(d, "depotBag", QStringLiteral("99"));
    save(d);
    // When adding, the question comes after the dialog has been saved and not when it is opened.
    answerYesNo(false);
    EXPECT_EQ(list(*race(id), "depots").size(), n);
    // Taken while the depot still exists, to prove below that this very one was removed and not
    // just any.
    const std::string firstId = list(*race(id), "depots")[0]["id"].get<std::string>();
    press(s->content(), "depotRemove", 0);
    // The helper returns the text of the question it answered, so the wording is checked along
    // with the removal.
    EXPECT_EQ(answerYesNo(true), QStringLiteral("Dieses Rennen ist bereits abgeschlossen. Änderung wirklich vornehmen?"));
    ASSERT_EQ(list(*race(id), "depots").size(), n - 1);
    for (const Doc& dp : list(*race(id), "depots")) EXPECT_NE(dp["id"], firstId);
    EXPECT_TRUE(events(id, "log").empty());

    switchRole(Role::doghandler);
    auto g = open(id, "depots");
    // The doghandler still sees the four remaining depots and merely lacks the buttons to change
    // them.
    EXPECT_EQ(count(g->content(), "depotCard"), static_cast<int>(n - 1));
    EXPECT_FALSE(visible(g->content(), "depotAdd"));
    EXPECT_FALSE(visible(g->content(), "depotRemove"));
}

TEST_F(PlanTabs, VetLogEntriesNewestFirst) {
    const std::string id = addRaceWithTeam("Ready");
    // A guide can add vet entries, unlike rest rules and depots, whose buttons are hidden from
    // other members.
    switchRole(Role::guide);
    auto s = open(id, "vetlog");
    EXPECT_EQ(text(s->content(), "vetNone"), QStringLiteral("Noch keine Vet-Einträge."));

    // Before the freeze the start team's dogs are offered; every text empty is fine.
    clockTo(9, 15);
    press(s->content(), "vetAdd");
    auto* d = dialog<ZelvDialog>("vetDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Vet-Eintrag hinzufügen"));
    EXPECT_EQ(items(d, "vetDogChoice"), (QStringList{QStringLiteral("Aki"), QStringLiteral("Bo"), QStringLiteral("Cleo")}));
    EXPECT_EQ(items(d, "vetCheckpoint"), (QStringList{QStringLiteral("–"), QStringLiteral("Nord"), QStringLiteral("Süd")}));
    EXPECT_TRUE(child<QCheckBox>(d, "vetContinueBox")->isChecked());
    // Cancelling comes first, so that the single event counted after the next save must stem from
    // that save.
    click(d, "cancelButton");
    QApplication::processEvents();
    EXPECT_TRUE(events(id, "vet").empty());

    press(s->content(), "vetAdd");
    d = dialog<ZelvDialog>("vetDialog");
    ASSERT_TRUE(d);
    save(d);
    ASSERT_EQ(events(id, "vet").size(), 1u);
    // The events come as pairs of id and document; the document is copied because more entries
    // follow.
    const Doc first = events(id, "vet")[0].second;
    // No dog was chosen, so the entry takes the first one in the list.
    EXPECT_EQ(first["dogId"], aki);
    EXPECT_TRUE(first["checkpointId"].is_null());
    EXPECT_EQ(first["date"], "2025-03-10");
    // The dialog has no part in this value here: the entry carries the time set with clockTo, and
    // the day as ISO, while the card shows 10.03.2025.
    EXPECT_EQ(first["time"], "09:15");
    EXPECT_EQ(first["finding"], "");
    EXPECT_EQ(first["continueOk"], true);
    EXPECT_EQ(first["by"], "u1");
    const Doc log = lastEvent(id, "log");
    EXPECT_EQ(log["action"], "vet");
    // A vet entry has no old and new value, so both keys are missing in the log, not stored empty.
    EXPECT_FALSE(log.contains("before"));
    EXPECT_FALSE(log.contains("after"));
    EXPECT_EQ(text(s->content(), "vetDog"), QStringLiteral("Aki"));
    EXPECT_EQ(text(s->content(), "vetWhen"), QStringLiteral("10.03.2025 09:15"));
    // Empty texts hide their lines completely, so no "Befund:" label without content remains.
    EXPECT_FALSE(visible(s->content(), "vetFinding"));
    EXPECT_FALSE(visible(s->content(), "vetAction"));
    EXPECT_EQ(text(s->content(), "vetContinue"), QStringLiteral("Weiter im Rennen: Ja"));

    // A later time than 09:15 is what puts the second entry above the first.
    clockTo(11, 40);
    press(s->content(), "vetAdd");
    d = dialog<ZelvDialog>("vetDialog");
    ASSERT_TRUE(d);
    choose(d, "vetDogChoice", QStringLiteral("Cleo"));
    choose(d, "vetCheckpoint", QStringLiteral("Nord"));
    // The surrounding blanks must be gone both in the stored finding and on the card.
    setLine(d, "vetFindingField", QStringLiteral(" Pfote wund "));
    setLine(d, "vetActionField", QStringLiteral("Salbe, Bootie"));
    child<QCheckBox>(d, "vetContinueBox")->setChecked(false);
    setLine(d, "vetNameField", QStringLiteral("Dr. Berg"));
    save(d);
    EXPECT_EQ(texts(s->content(), "vetDog"), (QStringList{QStringLiteral("Cleo"), QStringLiteral("Aki")}));
    EXPECT_EQ(texts(s->content(), "vetWhen").first(), QStringLiteral("10.03.2025 11:40 · Nord"));
    EXPECT_EQ(text(s->content(), "vetFinding"), QStringLiteral("Befund: Pfote wund"));
    EXPECT_EQ(text(s->content(), "vetAction"), QStringLiteral("Maßnahme: Salbe, Bootie"));
    // The vet's name is optional and follows the answer on the same line; the first entry had
    // none.
    EXPECT_EQ(texts(s->content(), "vetContinue").first(), QStringLiteral("Weiter im Rennen: Nein · Dr. Berg"));
    EXPECT_TRUE(repo->collection("raceDogs").empty()) << "a vet entry is a record only";
    s->resize(480, 900);
    tests::saveScreenshot(s.get(), QStringLiteral("race_vet_log"));

    // A deleted checkpoint drops its part of the line.
    repo->patch("races", id, Doc{{"checkpoints", races::listWithout(*race(id), "checkpoints", "nord")}});
    EXPECT_EQ(texts(s->content(), "vetWhen").first(), QStringLiteral("10.03.2025 11:40"));

    // The race deleted while the form was open: nothing written.
    press(s->content(), "vetAdd");
    d = dialog<ZelvDialog>("vetDialog");
    ASSERT_TRUE(d);
    // The dialog is still open at this point, and saving it would otherwise leave an event whose
    // race no longer exists.
    races::raceDelete(*repo, id);
    save(d);
    // The whole collection is empty, so deleting the race also took its earlier vet and log
    // entries with it.
    EXPECT_TRUE(repo->collection("raceEvents").empty());

    // An empty start team: no dogs to examine.
    const std::string empty = addRace(R"({"name":"Leer","status":"Laufend"})");
    auto e = open(empty, "vetlog");
    press(e->content(), "vetAdd");
    EXPECT_EQ(toastText(), QStringLiteral("Keine laufenden Hunde."));
    EXPECT_FALSE(window.findChild<ZelvDialog*>(QStringLiteral("vetDialog")));
}
