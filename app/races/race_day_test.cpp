/*
 * Checks the race day functions against exact texts and exact JSON. Small builders make stays and
 * rests from minutes counted from one fixed start, and listOf gives them ids by position, so an
 * expected id tells which entry was picked. Most tests walk a table of cases and name the running
 * case through SCOPED_TRACE. Units and language live in the shared AppSettings instance, which the
 * fixture resets before and after each test. Expected texts are German except in the last test,
 * which loads the app's assets and switches to English.
 */
#include "races/race_day.h"
#include "races/races.h"

#include "core/settings.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"
#include "testing/qstring_print.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::races;


namespace {

using zelvori::tests::j;

// Milliseconds in a minute; the builders multiply by it, so cases are written in minutes.
constexpr long long kMin = 60000;
// 10.03.2025 10:00 local time.
const long long kT0 = QDateTime(QDate(2025, 3, 10), QTime(10, 0)).toMSecsSinceEpoch();

// Without `outMin` the stay is open: `outAt` and `dogsOut` are null, the form the code reads as
// not checked out. A finished stay leaves with as many dogs as came in.
Doc stay(const std::string& cp, long long inMin, std::optional<long long> outMin, long long dogsIn = 8) {
    Doc s = Doc::object();
    s["raceId"] = "r1";
    s["kind"] = "cp";
    s["checkpointId"] = cp;
    s["inAt"] = kT0 + inMin * kMin;
    s["dogsIn"] = dogsIn;
    s["outAt"] = outMin ? Doc(kT0 + *outMin * kMin) : Doc();
    s["dogsOut"] = outMin ? Doc(dogsIn) : Doc();
    return s;
}

// Times are minutes from kT0, as in stay(). No `endMin` stores a null `end`, which makes the rest
// a running one.
Doc rest(long long startMin, std::optional<long long> endMin) {
    Doc r = Doc::object();
    r["kind"] = "rest";
    r["start"] = kT0 + startMin * kMin;
    r["end"] = endMin ? Doc(kT0 + *endMin * kMin) : Doc();
    return r;
}

// Ids follow the position: "s0", "s1", "s2". The list order stands in for the order the caller
// would supply, and the first match depends on it.
DocList listOf(std::initializer_list<Doc> docs) {
    DocList out;
    int n = 0;
    for (const Doc& d : docs) out.emplace_back("s" + std::to_string(n++), d);
    return out;
}

// Checkpoints "A" (10 km), "B" (25 km, mandatory rest), "C" (40 km).
Doc raceWithCheckpoints() {
    // The array holds C, A, B, not the order by distance, so the tests for the next checkpoint
    // pass only when the code sorts. It also means that index 2 is B, which a later test uses to
    // change B's planned minutes.
    return j(R"({"name":"Polar Cup","checkpoints":[
        {"id":"c","name":"C","distFromStart":40},
        {"id":"a","name":"A","distFromStart":10},
        {"id":"b","name":"B","distFromStart":25,"mandatoryRest":true,"plannedRestMinutes":120}]})");
}

// Both constructor and destructor reset the shared settings, so a unit or language set in one test
// reaches neither the next test here nor one in another fixture.
struct RaceDayRules : ::testing::Test {
    RaceDayRules() { AppSettings::instance().resetForTests(); }
    ~RaceDayRules() override { AppSettings::instance().resetForTests(); }
};

}  // namespace

TEST_F(RaceDayRules, NextCheckpointOpenStayAndRestStatus) {
    const Doc race = raceWithCheckpoints();
    struct Case {
        const char* what;
        DocList stays;
        const char* next;
        const char* rest;
    };
    // In the third case A has one finished and one open stay: the finished one moves the next
    // checkpoint on to B while the open one still shows the team resting at A. The last case rests
    // at an id the race doesn't have, which leaves the brackets empty.
    const Case cases[] = {
        {"nothing yet", {}, "Nächster Checkpoint: A · 10 km", "Ruhestatus: Kein Rest aktiv"},
        {"checked in at A", listOf({stay("a", 0, {})}), "Nächster Checkpoint: A · 10 km", "Ruhestatus: Ruht gerade (A)"},
        {"A passed while a second stay is open", listOf({stay("a", 0, 30), stay("a", 40, {})}),
         "Nächster Checkpoint: B · 25 km", "Ruhestatus: Ruht gerade (A)"},
        {"all passed", listOf({stay("a", 0, 1), stay("b", 2, 3), stay("c", 4, 5)}), "Nächster Checkpoint: –",
         "Ruhestatus: Kein Rest aktiv"},
        {"open stay of a deleted checkpoint", listOf({stay("gone", 0, {})}), "Nächster Checkpoint: A · 10 km",
         "Ruhestatus: Ruht gerade ()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The dog count is the same for each case, because it depends on nothing else in the race.
        const RaceDayStatus st = raceDayStatus(race, 3, c.stays, {});
        EXPECT_EQ(st.next, QString::fromUtf8(c.next));
        EXPECT_EQ(st.rest, QString::fromUtf8(c.rest));
        EXPECT_EQ(st.running, QStringLiteral("Laufende Hunde: 3"));
    }
    // A race without a checkpoint list behaves like one with every checkpoint passed.
    EXPECT_EQ(raceDayStatus(j(R"({"name":"x"})"), 0, {}, {}).next, QStringLiteral("Nächster Checkpoint: –"));
    // The checkpoint form stores kilometres as fractional numbers: 6 reads "6", not "6.0".
    EXPECT_EQ(raceDayStatus(j(R"({"checkpoints":[{"id":"s","name":"S","distFromStart":6.0}]})"), 0, {}, {}).next,
              QStringLiteral("Nächster Checkpoint: S · 6 km"));
    // The decimal point becomes a comma, and no zero is added behind the 5.
    EXPECT_EQ(raceDayStatus(j(R"({"checkpoints":[{"id":"s","name":"S","distFromStart":12.5}]})"), 0, {}, {}).next,
              QStringLiteral("Nächster Checkpoint: S · 12,5 km"));
    // A checkpoint without a distance is named alone.
    EXPECT_EQ(raceDayStatus(j(R"({"checkpoints":[{"id":"x","name":"X","distFromStart":null}]})"), 0, {}, {}).next,
              QStringLiteral("Nächster Checkpoint: X"));

    // The oldest open stay and running rest come first.
    const DocList two = listOf({stay("b", 0, {}), stay("a", 5, {})});
    // Stops the test on null, since the next lines dereference the result.
    ASSERT_TRUE(openStay(two));
    // The stay at B wins because it comes first in the list, although A lies nearer to the start.
    EXPECT_EQ(openStay(two)->first, "s0");
    // With a checkpoint given, "s0" at B is passed over and the search goes on to "s1".
    EXPECT_EQ(openStay(two, std::string("a"))->first, "s1");
    EXPECT_FALSE(openStay(two, std::string("c")));
    // "s0" has ended and is skipped; of the two running rests the earlier in the list is returned.
    EXPECT_EQ(runningRest(listOf({rest(0, 10), rest(20, {}), rest(30, {})}))->first, "s1");
    EXPECT_FALSE(runningRest(listOf({rest(0, 10)})));
}

// Follows B, the only checkpoint flagged for a mandatory rest, through different rules. The
// planned 120 minutes come from the checkpoint, the open minutes from the rule, so the two numbers
// need not agree.
TEST_F(RaceDayRules, NextMandatoryRestAndWhatIsStillOpen) {
    struct Case {
        const char* what;
        const char* rules;
        DocList stays;
        DocList rests;
        // No value means that the whole mandatory line is expected to be absent.
        std::optional<const char*> line;
    };
    // A fixed rule takes the longest stop wherever it was: 45 minutes at A leave 60 - 45 = 15, and
    // the rest from 30 to 100 lasts 70, beats the stay of 20 and leaves 0 instead of -10. An
    // at_checkpoint rule ignores the 200 minutes at A, so the full 240 stay open. In the last case
    // 10 minutes at B are enough to remove the line.
    const Case cases[] = {
        {"no rule", "[]", {}, {}, "Nächste Pflichtpause: B · 120 min"},
        {"fixed 60, longest 45", R"([{"id":"r","ruleType":"fixed","requiredMinutes":60,"checkpointId":"b"}])",
         listOf({stay("a", 0, 45)}), {}, "Nächste Pflichtpause: B · 120 min\nNoch offen: 15 min"},
        {"fixed 60, rest of 70", R"([{"id":"r","ruleType":"fixed","requiredMinutes":60,"checkpointId":"b"}])",
         listOf({stay("a", 0, 20)}), listOf({rest(30, 100)}), "Nächste Pflichtpause: B · 120 min\nNoch offen: 0 min"},
        {"at_checkpoint counts no stay elsewhere", R"([{"id":"r","ruleType":"at_checkpoint","requiredMinutes":240,"checkpointId":"b"}])",
         listOf({stay("a", 0, 200)}), {}, "Nächste Pflichtpause: B · 120 min\nNoch offen: 240 min"},
        {"free rule adds no line", R"([{"id":"r","ruleType":"free","requiredMinutes":60,"checkpointId":"b"}])", {}, {},
         "Nächste Pflichtpause: B · 120 min"},
        {"B passed: none", "[]", listOf({stay("b", 0, 10)}), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc race = raceWithCheckpoints();
        race["restRules"] = j(c.rules);
        const RaceDayStatus st = raceDayStatus(race, 0, c.stays, c.rests);
        // Asserted, not just expected, because the next check dereferences the optional.
        ASSERT_EQ(st.mandatory.has_value(), c.line.has_value());
        if (c.line) {
            EXPECT_EQ(*st.mandatory, QString::fromUtf8(*c.line));
        }
    }
    // No planned minutes: no " · … min".
    Doc race = raceWithCheckpoints();
    // Index 2 is B in the stored order. Its flag stays set, so the line remains and only the
    // minutes disappear.
    race["checkpoints"][2]["plannedRestMinutes"] = 0;
    EXPECT_EQ(*raceDayStatus(race, 0, {}, {}).mandatory, QStringLiteral("Nächste Pflichtpause: B"));
}

// Three of the four stays are at A: one finished and two open. Only the first open one, "s2", may
// show, and the finished stay at B must not appear in A's list.
TEST_F(RaceDayRules, StaysOfACheckpoint) {
    const DocList stays = listOf({stay("a", 0, 95, 8), stay("b", 0, 10), stay("a", 100, {}, 7), stay("a", 200, {}, 6)});
    const CheckpointStays a = checkpointStays(stays, "a");
    // 95 minutes after 10:00 is 11:35, and 95 splits into 1 hour and 35 minutes.
    EXPECT_EQ(a.done, QStringList{QStringLiteral("IN 10:00 (8) · OUT 11:35 (8) · Pause: 1h 35min")});
    // 100 minutes after 10:00. The later open stay with 6 dogs is not shown.
    EXPECT_EQ(a.open, QStringLiteral("IN 11:40 (7) · Ruht gerade"));
    EXPECT_EQ(a.openId, std::optional<std::string>("s2"));
    const CheckpointStays c = checkpointStays(stays, "c");
    EXPECT_TRUE(c.done.isEmpty());
    EXPECT_TRUE(c.open.isEmpty());
    EXPECT_FALSE(c.openId);

    struct Case {
        long long ms;
        const char* text;
    };
    // The edge of rounding lies at half a minute: 59 min 30 s goes up to 60 and carries into the
    // hour, one millisecond less stays at 59. Ten hours show that the hours are not padded or cut.
    for (const Case& c : {Case{65 * kMin, "1h 5min"}, Case{59 * kMin + 30000, "1h 0min"}, Case{59 * kMin + 29999, "0h 59min"},
                          Case{0, "0h 0min"}, Case{600 * kMin, "10h 0min"}})
        EXPECT_EQ(stayPause(kT0, kT0 + c.ms), QString::fromUtf8(c.text)) << c.ms;
}

// Covers how each rule type counts time and how the view words it. The race is the same in each
// case; only the rule, the stays and the rests change.
TEST_F(RaceDayRules, RestRuleViews) {
    Doc race = raceWithCheckpoints();
    struct Case {
        const char* what;
        const char* rule;
        DocList stays;
        DocList rests;
        const char* detail;
        // Without a value the rule must show no status, which is the case for the free type.
        std::optional<const char*> status;
        const char* state;
    };
    // An at_checkpoint rule adds up the stays at its checkpoint: 150 + 100 = 250 covers 240. A
    // fixed rule takes the longest single stop: 300 and 200 count as 300, not 500, and leave 180
    // of 480. Without a checkpoint, at_checkpoint counts like fixed, so the 40-minute rest beats
    // the 30-minute stay. Open stays and running rests add nothing, which gives "pending". A
    // required time of 0 or -5 is met at once with 0 done, and the unknown type is treated as a
    // rule with a duty.
    const Case cases[] = {
        {"fixed 0 without checkpoint", R"({"ruleType":"fixed","requiredMinutes":0,"checkpointId":null})", {}, {}, "",
         "✅ Erforderlich: 0 min · Absolviert: 0 min · Pflicht erfüllt", "ok"},
        {"free", R"({"ruleType":"free","requiredMinutes":90,"checkpointId":"a"})", listOf({stay("a", 0, 100)}), {},
         "90 Minuten Pflichtpause · am A", std::nullopt, "info"},
        {"at_checkpoint 150+100", R"({"ruleType":"at_checkpoint","requiredMinutes":240,"checkpointId":"b"})",
         listOf({stay("b", 0, 150), stay("b", 200, 300)}), {}, "240 Minuten Pflichtpause · am B",
         "✅ Erforderlich: 240 min · Absolviert: 250 min · Pflicht erfüllt", "ok"},
        {"at_checkpoint 150", R"({"ruleType":"at_checkpoint","requiredMinutes":240,"checkpointId":"b"})",
         listOf({stay("b", 0, 150), stay("a", 200, 500)}), {}, "240 Minuten Pflichtpause · am B",
         "🟡 Erforderlich: 240 min · Absolviert: 150 min · Noch offen: 90 min", "partial"},
        {"fixed: the longest single stop", R"({"ruleType":"fixed","requiredMinutes":480})",
         listOf({stay("a", 0, 300), stay("b", 400, 600)}), {}, "480 Minuten Pflichtpause",
         "🟡 Erforderlich: 480 min · Absolviert: 300 min · Noch offen: 180 min", "partial"},
        {"at_checkpoint without checkpoint: like fixed", R"({"ruleType":"at_checkpoint","requiredMinutes":60,"checkpointId":null})",
         listOf({stay("a", 0, 30)}), listOf({rest(40, 80)}), "60 Minuten Pflichtpause",
         "🟡 Erforderlich: 60 min · Absolviert: 40 min · Noch offen: 20 min", "partial"},
        {"deleted checkpoint: no 'am', its stays count", R"({"ruleType":"at_checkpoint","requiredMinutes":60,"checkpointId":"gone"})",
         listOf({stay("gone", 0, 90)}), {}, "60 Minuten Pflichtpause",
         "✅ Erforderlich: 60 min · Absolviert: 90 min · Pflicht erfüllt", "ok"},
        {"fixed with checkpoint names it, ignores it", R"({"ruleType":"fixed","requiredMinutes":30,"checkpointId":"c"})",
         listOf({stay("a", 0, 20)}), {}, "30 Minuten Pflichtpause · am C",
         "🟡 Erforderlich: 30 min · Absolviert: 20 min · Noch offen: 10 min", "partial"},
        {"nothing done", R"({"ruleType":"fixed","requiredMinutes":30})", listOf({stay("a", 0, {})}), listOf({rest(0, {})}),
         "30 Minuten Pflichtpause", "⏳ Erforderlich: 30 min · Absolviert: 0 min · Noch offen: 30 min", "pending"},
        {"unknown type shown as stored", R"({"ruleType":"night","requiredMinutes":-5})", {}, {}, "",
         "✅ Erforderlich: -5 min · Absolviert: 0 min · Pflicht erfüllt", "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RestRuleView v = restRuleView(j(c.rule), race, c.stays, c.rests);
        EXPECT_EQ(v.detail, QString::fromUtf8(c.detail));
        // Must hold before the status is dereferenced below.
        ASSERT_EQ(v.status.has_value(), c.status.has_value());
        if (c.status) {
            EXPECT_EQ(*v.status, QString::fromUtf8(*c.status));
        }
        EXPECT_EQ(v.state, c.state);
    }
    EXPECT_EQ(restRuleView(j(R"({"ruleType":"at_checkpoint"})"), race, {}, {}).title, QStringLiteral("Pflichtpause an Checkpoint"));
    // A type without a label falls back to its stored name, so the title is not empty.
    EXPECT_EQ(restRuleView(j(R"({"ruleType":"night"})"), race, {}, {}).title, QStringLiteral("night"));

    // Entries: minutes as a whole number or 0, four keys in order.
    EXPECT_EQ(restRuleEntry("x1", "fixed", QString(), std::nullopt).dump(),
              R"({"id":"x1","ruleType":"fixed","requiredMinutes":0,"checkpointId":null})");
    // Spaces around the number are trimmed before it is read.
    EXPECT_EQ(restRuleEntry("x1", "at_checkpoint", QStringLiteral(" 240 "), std::string("b")).dump(),
              R"({"id":"x1","ruleType":"at_checkpoint","requiredMinutes":240,"checkpointId":"b"})");
    // "30,5" is no whole number and gives 0; it is not cut down to 30.
    EXPECT_EQ(restRuleEntry("x1", "free", QStringLiteral("30,5"), std::nullopt)["requiredMinutes"], 0);
}

// Runs one dialog input through the fields, an edit and a new entry. `in` is changed step by step,
// so later expectations depend on the values set before them.
TEST_F(RaceDayRules, CheckpointFormFieldsAndLists) {
    CheckpointInput in;
    in.name = QStringLiteral("  Nord ");
    // The decimal comma is accepted and stored as the number 12.5.
    in.distFromStart = QStringLiteral("12,5");
    // Text that is no number must end as null, not as 0 and not as a missing key.
    in.distToNext = QStringLiteral("abc");
    in.mandatoryRest = true;
    in.plannedRest = QStringLiteral("30,5");
    in.notes = QStringLiteral(" Futter ");
    const Doc f = checkpointFields(in);
    // Comparing the dump checks the order of the keys as well as their values, which a comparison
    // of documents might not show.
    EXPECT_EQ(f.dump(), R"({"name":"Nord","distFromStart":12.5,"distToNext":null,"dogDropAllowed":false,"hasDepot":false,)"
                        R"("handlerAllowed":false,"vetCheck":false,"mandatoryRest":true,"plannedRestMinutes":0,"notes":"Futter"})");
    in.plannedRest = QStringLiteral("-15");
    in.distFromStart = QStringLiteral("-3");
    // Negative numbers pass through; the form fields are not limited to zero and above.
    EXPECT_EQ(checkpointFields(in)["plannedRestMinutes"], -15);
    EXPECT_EQ(checkpointFields(in)["distFromStart"], -3.0);

    // Untouched distances are not in the fields: an edit keeps the stored ones.
    in.distFromStart.reset();
    // From here on both distances count as untouched, so the next fields have neither key.
    in.distToNext.reset();
    const Doc untouched = checkpointFields(in);
    EXPECT_FALSE(untouched.contains("distFromStart"));
    const Doc race = j(R"({"checkpoints":[{"id":"a","name":"A","distFromStart":10,"distToNext":5.5,"extra":"x"},{"id":"b","name":"B"}]})");
    // Entry "a" has distances and a key the dialog doesn't know. All three must survive the edit,
    // the id must stay, and only the name and the other dialog fields change.
    const Doc edited = checkpointsWithEdited(race, "a", untouched);
    EXPECT_EQ(edited[0]["distFromStart"], 10);
    EXPECT_EQ(edited[0]["distToNext"], 5.5);
    EXPECT_EQ(edited[0]["extra"], "x");
    EXPECT_EQ(edited[0]["id"], "a");
    EXPECT_EQ(edited[0]["name"], "Nord");
    EXPECT_EQ(edited[1], race["checkpoints"][1]);
    // An id that matches nothing gives the list back unchanged and adds no entry.
    EXPECT_EQ(checkpointsWithEdited(race, "zz", untouched), race["checkpoints"]);

    // A new entry: id first, all eleven keys, appended; untouched distances are null.
    const Doc added = checkpointsWithAdded(race, "n1", untouched);
    // The size is asserted first because the next line reads index 2.
    ASSERT_EQ(added.size(), 3u);
    // The -15 is still the planned rest set further up. The distances missing from the fields are
    // written as null, so a new entry has its full set of keys.
    EXPECT_EQ(added[2].dump(), R"({"id":"n1","name":"Nord","distFromStart":null,"distToNext":null,"dogDropAllowed":false,)"
                               R"("hasDepot":false,"handlerAllowed":false,"vetCheck":false,"mandatoryRest":true,)"
                               R"("plannedRestMinutes":-15,"notes":"Futter"})");
    EXPECT_EQ(listWithout(race, "checkpoints", "a"), Doc::array({race["checkpoints"][1]}));
    // A race without the list gives an empty array, not null.
    EXPECT_EQ(listWithout(j("{}"), "depots", "a"), Doc::array());
}

// Distances are stored in kilometres and shown in the chosen unit, so the same stored number gives
// different lines.
TEST_F(RaceDayRules, CheckpointDistancesInTheDisplayUnit) {
    struct Case {
        const char* units;
        const char* cp;
        const char* line;
    };
    // 12.345 is cut to one decimal as 12,3, and a whole 10 gets one as 10,0. Null and missing both
    // show a dash, while the text "weit" leaves the place empty. 8.04672 km divided by 1.609344 is
    // 5 miles.
    const Case cases[] = {
        {"metric", R"({"distFromStart":12.345})", "Distanz vom Start: 12,3 km"},
        {"metric", R"({"distFromStart":10,"distToNext":5})", "Distanz vom Start: 10,0 km · Distanz zum nächsten Checkpoint: 5,0 km"},
        {"metric", R"({"distFromStart":null,"distToNext":null})", "Distanz vom Start: –"},
        {"metric", R"({})", "Distanz vom Start: –"},
        {"metric", R"({"distFromStart":"weit"})", "Distanz vom Start: "},
        {"us", R"({"distFromStart":8.04672})", "Distanz vom Start: 5,0 mi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        // Set for each case, since the unit of the case before would otherwise still apply.
        AppSettings::instance().setUnits(c.units);
        EXPECT_EQ(checkpointDistanceLine(j(c.cp)), QString::fromUtf8(c.line));
    }
    // In US units 5 is stored as kilometres.
    AppSettings::instance().setUnits("us");
    CheckpointInput in;
    in.distFromStart = QStringLiteral("5");
    // The way back: 5 miles times 1.609344 gives 8.04672 km. Compared as doubles because the value
    // comes out of a multiplication.
    EXPECT_DOUBLE_EQ(checkpointFields(in)["distFromStart"].get<double>(), 8.04672);
}

TEST_F(RaceDayRules, Depots) {
    const Doc race = raceWithCheckpoints();
    // The bag number stays text after trimming, while the quantity becomes a number.
    EXPECT_EQ(depotEntry("d1", "a", QStringLiteral(" 7 "), "PACKED", "booties", QStringLiteral("12")).dump(),
              R"({"id":"d1","checkpointId":"a","bagNumber":"7","status":"PACKED","items":[{"category":"booties","qty":12}]})");
    // A fraction, a word, nothing and a space are no whole numbers, so each gives 0.
    for (const char* qty : {"2,5", "zwei", "", " "})
        EXPECT_EQ(depotEntry("d", "a", QStringLiteral("1"), "PLANNED", "dogfood", QString::fromUtf8(qty))["items"][0]["qty"], 0) << qty;
    // A whole number below zero is kept as typed.
    EXPECT_EQ(depotEntry("d", "a", QStringLiteral("1"), "PLANNED", "dogfood", QStringLiteral("-1"))["items"][0]["qty"], -1);

    // Shows the three ways an item can read: with a weight, with an empty weight that adds
    // nothing, and with neither a weight nor a known label, where "snacks" appears as stored.
    const DepotView v = depotView(j(R"({"checkpointId":"b","bagNumber":"12","status":"DELIVERED","items":[
        {"category":"dogfood","qty":3,"weight":12.5},{"category":"booties","qty":40,"weight":""},{"category":"snacks","qty":2}]})"),
                                  race);
    EXPECT_EQ(v.head, QStringLiteral("📦 B · Bag-Nummer #12"));
    EXPECT_EQ(v.status, QStringLiteral("Status: Ausgeliefert"));
    EXPECT_EQ(v.items, (QStringList{QStringLiteral("Hundefutter: 3 · 12.5 kg"), QStringLiteral("Booties: 40"),
                                    QStringLiteral("snacks: 2")}));
    // The checkpoint is gone, the status has no label and there are no items; the view still gives
    // a head and a status line.
    const DepotView gone = depotView(j(R"({"checkpointId":"zz","bagNumber":"3","status":"LOST"})"), race);
    EXPECT_EQ(gone.head, QStringLiteral("📦 – · Bag-Nummer #3"));
    EXPECT_EQ(gone.status, QStringLiteral("Status: LOST"));
    EXPECT_TRUE(gone.items.isEmpty());
}

TEST_F(RaceDayRules, DogDropNotesPatchesAndLines) {
    struct Case {
        const char* what;
        std::optional<std::string> cp;
        const char* reason;
        const char* text;
        const char* note;
    };
    // The reason is stored as a code and shown as its German label. The free text is trimmed, so "
    // rechte Vorderpfote " follows the colon cleanly and a text of blanks adds no colon.
    const Case cases[] = {
        {"label alone", std::string("Nord"), "Fatigue", "", "Dog Drop bei Polar Cup, Checkpoint Nord, Grund: Erschöpfung"},
        {"with text", std::string("Nord"), "Paw", "  rechte Vorderpfote ",
         "Dog Drop bei Polar Cup, Checkpoint Nord, Grund: Pfote: rechte Vorderpfote"},
        {"blank text", std::string("Nord"), "GI", "   ", "Dog Drop bei Polar Cup, Checkpoint Nord, Grund: Magen-Darm/Appetit"},
        {"no checkpoint", std::nullopt, "Other", "", "Dog Drop bei Polar Cup, Checkpoint –, Grund: Sonstiges"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dropCareNote("Polar Cup", c.cp, c.reason, c.text), QString::fromUtf8(c.note));
    }
    EXPECT_EQ(dropCareEntry("d1", "2025-03-10", QStringLiteral("n"), "u1").dump(),
              R"({"dogId":"d1","type":"Sonstiges","date":"2025-03-10","recurrence":"none","note":"n","createdBy":"u1"})");

    // The record already has 7.5 km, the value to fall back on when the checkpoint gives no
    // distance.
    const Doc record = j(R"({"dropped":false,"distanceCompleted":7.5})");
    const Doc withDist = j(R"({"id":"a","distFromStart":25})");
    const Doc noDist = j(R"({"id":"b","distFromStart":null})");
    // The checkpoint's 25 replaces the 7.5 and stays a whole number in the dump.
    EXPECT_EQ(dropRecordPatch(record, std::string("a"), &withDist).dump(),
              R"({"dropped":true,"dropCheckpointId":"a","distanceCompleted":25})");
    EXPECT_EQ(dropRecordPatch(record, std::string("b"), &noDist).dump(),
              R"({"dropped":true,"dropCheckpointId":"b","distanceCompleted":7.5})");
    // No checkpoint at all: the id is written as null, not left out, and the record's own distance
    // is kept.
    EXPECT_EQ(dropRecordPatch(record, std::nullopt, nullptr).dump(),
              R"({"dropped":true,"dropCheckpointId":null,"distanceCompleted":7.5})");
    // Neither side has a distance, so the key is present with null.
    EXPECT_EQ(dropRecordPatch(j("{}"), std::nullopt, nullptr)["distanceCompleted"], nullptr);

    const Doc race = raceWithCheckpoints();
    EXPECT_EQ(dropLine(j(R"({"checkpointId":"b","reason":"Wrist"})"), race, "Aki"), QStringLiteral("Aki – B · Handgelenk"));
    // The first dash separates, the second stands for the missing checkpoint. "Frostbite" has no
    // label and shows as stored.
    EXPECT_EQ(dropLine(j(R"({"checkpointId":null,"reason":"Frostbite"})"), race, "Aki"), QStringLiteral("Aki – – · Frostbite"));
    EXPECT_EQ(dropLine(j(R"({"checkpointId":"gone","reason":"GI"})"), race, "Aki"),
              QStringLiteral("Aki – – · Magen-Darm/Appetit"));
}

TEST_F(RaceDayRules, VetEntriesAndNotes) {
    const Doc race = raceWithCheckpoints();
    // Empty texts and a null checkpoint must leave no trace: no finding, no action, and no
    // separator after the time or after "Ja".
    const VetView empty =
        vetView(j(R"({"date":"2025-03-10","time":"10:05","checkpointId":null,"finding":"","action":"","vetName":"","continueOk":true})"), race);
    EXPECT_EQ(empty.when, QStringLiteral("10.03.2025 10:05"));
    EXPECT_FALSE(empty.finding);
    EXPECT_FALSE(empty.action);
    EXPECT_EQ(empty.cont, QStringLiteral("Weiter im Rennen: Ja"));

    const VetView full = vetView(j(R"({"date":"2025-03-10","time":"11:00","checkpointId":"a","finding":"Pfote wund",
        "action":"Salbe","vetName":"Dr. Berg","continueOk":false})"), race);
    EXPECT_EQ(full.when, QStringLiteral("10.03.2025 11:00 · A"));
    EXPECT_EQ(*full.finding, QStringLiteral("Befund: Pfote wund"));
    EXPECT_EQ(*full.action, QStringLiteral("Maßnahme: Salbe"));
    EXPECT_EQ(full.cont, QStringLiteral("Weiter im Rennen: Nein · Dr. Berg"));
    // Without a time the date keeps its trailing space, and the deleted checkpoint adds nothing
    // behind it.
    EXPECT_EQ(vetView(j(R"({"date":"2025-03-10","checkpointId":"gone","continueOk":true})"), race).when,
              QStringLiteral("10.03.2025 "));

    Doc note = Doc::object();
    // Five minutes after the 10:00 start, hence 10:05 in the line.
    note["ts"] = kT0 + 5 * kMin;
    note["text"] = "Trail hart";
    note["byName"] = "Anna";
    EXPECT_EQ(noteLine(note), QStringLiteral("10:05 · Trail hart · 👤 Anna"));
    // Removes the key entirely; the missing author must show as a dash.
    note.erase("byName");
    EXPECT_EQ(noteLine(note), QStringLiteral("10:05 · Trail hart · 👤 –"));

    const DocList ids = withEventIds(listOf({stay("a", 0, {})}));
    // The id from the list pair is now inside the document as well, next to the fields it had
    // before.
    EXPECT_EQ(ids[0].second["_id"], "s0");
    EXPECT_EQ(ids[0].second["checkpointId"], "a");
}

// The race day's own phrases follow the language like the lines around them.
TEST_F(RaceDayRules, StatusPhrasesInEnglish) {
    auto& s = AppSettings::instance();
    // Both folders are set before load(), and the language after it, so the English texts come
    // from the app's assets and not from settings kept elsewhere.
    s.setSettingsDir(tests::tempDir("raceday_en"));
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    s.load();
    s.setLang("en");
    Doc race = raceWithCheckpoints();
    race["restRules"] = j(R"([{"id":"r","ruleType":"fixed","requiredMinutes":60,"checkpointId":"b"}])");
    EXPECT_EQ(raceDayStatus(race, 0, {}, {}).rest, QStringLiteral("Rest status: Not resting"));
    EXPECT_EQ(raceDayStatus(race, 0, listOf({stay("a", 0, {})}), {}).rest, QStringLiteral("Rest status: Resting (A)"));
    // The numbers come out as in German: 60 required minus the 45-minute stay leaves 15. Only the
    // phrases change, those inside the line included.
    EXPECT_EQ(*raceDayStatus(race, 0, listOf({stay("a", 0, 45)}), {}).mandatory,
              QStringLiteral("Next mandatory rest: B · 120 min\nStill open: 15 min"));
    EXPECT_EQ(*restRuleView(j(R"({"ruleType":"fixed","requiredMinutes":30})"), race, listOf({stay("a", 0, 20)}), {}).status,
              QStringLiteral("🟡 Required: 30 min · Done: 20 min · Still open: 10 min"));
    EXPECT_EQ(*restRuleView(j(R"({"ruleType":"fixed","requiredMinutes":30})"), race, listOf({stay("a", 0, 40)}), {}).status,
              QStringLiteral("✅ Required: 30 min · Done: 40 min · Requirement met"));
    const QString distances = checkpointDistanceLine(j(R"({"distFromStart":10,"distToNext":5})"));
    // Checks the text up to 10 and from the unit on, so the decimal part and its separator are
    // left open.
    EXPECT_TRUE(distances.startsWith(QStringLiteral("Distance from start: 10")) &&
                distances.contains(QStringLiteral(" km · Distance to next checkpoint: 5")))
        << distances.toStdString();
    // Position labels follow the language setting too.
    EXPECT_EQ(racePosLabel("leadL"), "Lead (Left)");
    EXPECT_EQ(racePosLabel("wheelR"), "Wheel (Right)");
}
