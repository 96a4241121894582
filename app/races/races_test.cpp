/*
 * Exercises the race functions on small JSON documents, with no repository or screen involved. The
 * helpers turn a start team into short row texts and back, so the expected line-ups can be read as
 * "A/- -/B". The team tests pass a document in and compare the one returned, and some also check
 * that the input stayed as it was. Names, health levels and the current time are supplied by the
 * tests through callbacks or a pinned clock. The last two tests touch process-wide state, the
 * clock and the settings, and put it back themselves.
 */
#include "races/races.h"

#include "core/settings.h"
#include "data/clock.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::races;

namespace {

using zelvori::tests::j;

// Pair rows as "l/r" with "-" for a free side, e.g. "A/- -/B".
std::string rowsOf(const Doc& team) {
    std::string out;
    for (const Doc& row : team["team"]) {
        if (!out.empty()) out += ' ';
        // Both sides must be present as texts here, so this helper suits teams in canonical form,
        // not raw rows such as {}.
        const std::string l = row["l"].get<std::string>(), r = row["r"].get<std::string>();
        out += (l.empty() ? "-" : l) + "/" + (r.empty() ? "-" : r);
    }
    return out;
}

// A start team from its pair rows ("A/- -/B"), a lead and a reserve.
Doc teamOf(const std::string& rows, const std::string& leadL = "", std::vector<std::string> reserve = {}) {
    // Starting from the default gives every slot key a value, so a test names only what differs
    // from an empty team.
    Doc t = raceTeamDefault();
    t["leadL"] = leadL;
    std::size_t pos = 0;
    while (pos < rows.size()) {
        std::size_t end = rows.find(' ', pos);
        // The last cell has no space after it, so it runs to the end of the text. For "A/- -/B"
        // the cells start at 0 and 4; then pos becomes 8, past the size of 7, and the loop ends.
        if (end == std::string::npos) end = rows.size();
        const std::string cell = rows.substr(pos, end - pos);
        // Each cell needs its slash. Without one, find gives npos, and npos + 1 wraps to 0, so "A"
        // would land on both sides.
        const std::size_t slash = cell.find('/');
        const std::string l = cell.substr(0, slash), r = cell.substr(slash + 1);
        // The dash stands for an empty text, the reverse of what rowsOf prints.
        t["team"].push_back(Doc{{"l", l == "-" ? "" : l}, {"r", r == "-" ? "" : r}});
        pos = end + 1;
    }
    for (const auto& id : reserve) t["reserve"].push_back(id);
    return t;
}

// Keeps order and duplicates, so comparisons also catch a dog added twice or put at the wrong end.
std::vector<std::string> reserveOf(const Doc& team) {
    std::vector<std::string> out;
    for (const Doc& id : team["reserve"]) out.push_back(id.get<std::string>());
    return out;
}

// Parses each text and gives it an id by position: "e0", "e1" and so on.
DocList events(std::initializer_list<const char*> docs) {
    DocList out;
    int n = 0;
    for (const char* d : docs) out.emplace_back("e" + std::to_string(n++), j(d));
    return out;
}

// Milliseconds in one minute, as race times are in milliseconds and rest rules in minutes.
constexpr long long kRaceMin = 60000;

}  // namespace

// ---- start team ----

TEST(RaceTeam, CanonicalCopyKeepsOnlyTheTeamKeysAsTexts) {
    // One input for several conversions: a number and a boolean become text, null and missing
    // slots become "", and the "junk" row stays as an empty row instead of being dropped.
    const Doc stored = j(R"({"leadL":5,"swingR":null,"team":[{"l":"a"},{"r":true},"junk"],
                            "reserve":[1,"b"],"extra":{"x":1}})");
    const Doc c = _copy(stored);
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(c.dump(), R"({"leadL":"5","leadR":"","swingL":"","swingR":"","wheelL":"","wheelR":"",)"
                        R"("team":[{"l":"a","r":""},{"l":"","r":"true"},{"l":"","r":""}],"reserve":["1","b"]})");
    // A value that is not an object yields the default team instead of an error.
    EXPECT_EQ(_copy(j("[]")), raceTeamDefault());

    // Every move stores the canonical copy, so unknown keys go.
    EXPECT_FALSE(raceAssignSlot(stored, "z", "reserve").contains("extra"));
    EXPECT_TRUE(stored.contains("extra"));
}

TEST(RaceTeam, RaceWithoutTeamHasTheDefaultAndNoEntries) {
    EXPECT_EQ(raceTeamOf(j(R"({"name":"R"})")), raceTeamDefault());
    EXPECT_TRUE(raceTeamEntries(j(R"({"name":"R"})")).empty());
    EXPECT_TRUE(raceTeamEntries(Doc()).empty());

    // wheelR is written before leadL here, yet leadL must come first: the order comes from the
    // function, not from the document. Pair rows follow the single slots, left before right. Free
    // sides and the reserve give no entry, and a dog listed twice gives two.
    const Doc race = j(R"({"team":{"wheelR":"w","leadL":"a","team":[{"l":"","r":"p"},{"l":"q","r":"a"}],
                                   "reserve":["z"]}})");
    const std::vector<TeamEntry> want = {{"a", "leadL"}, {"w", "wheelR"}, {"p", "team"}, {"q", "team"}, {"a", "team"}};
    EXPECT_EQ(raceTeamEntries(race), want);
}

TEST(RaceTeam, ClearDogCompactsTheRowsAndLeavesTheInputAlone) {
    // X sits in the lead, in a row and twice in the reserve, and a single call has to clear all of
    // these places.
    const Doc before = teamOf("A/- -/- X/B", "X", {"X", "R", "X"});
    const Doc after = raceClearDog(before, "X");
    // The row that was already empty goes too, while X's old row stays because B still holds its
    // right side.
    EXPECT_EQ(rowsOf(after), "A/- -/B");
    EXPECT_EQ(after["leadL"], "");
    EXPECT_EQ(reserveOf(after), std::vector<std::string>{"R"});
    EXPECT_EQ(rowsOf(before), "A/- -/- X/B");
}

TEST(RaceTeam, AssignSlotByTarget) {
    // The team is the state before the move; rows, leadL and reserve are what must be left after
    // it.
    struct Case {
        const char* what;
        Doc team;
        const char* target;
        const char* rows;
        const char* leadL;
        std::vector<std::string> reserve;
    };
    // X is first taken out of every place it holds and then put at the target. From "A/-" with X
    // in the lead, the lead empties and the row becomes "A/X". A dog pushed out of a single slot
    // goes to the end of the reserve, so {"R"} becomes {"R", "A"}.
    const Case cases[] = {
        {"team: first free side", teamOf("A/B -/C"), "team", "A/B X/C", "", {}},
        {"team: left side first", teamOf("A/B C/-"), "team", "A/B C/X", "", {}},
        {"team: new row when full", teamOf("A/B"), "team", "A/B X/-", "", {}},
        {"slot held by another goes to reserve", teamOf("", "A", {"R"}), "leadL", "", "X", {"R", "A"}},
        {"leaving a row alone drops it", teamOf("A/B X/-"), "reserve", "A/B", "", {"X"}},
        {"from the lead into a row", teamOf("A/-", "X"), "team", "A/X", "", {}},
        {"empty target only takes out", teamOf("X/B", "X", {"X"}), "", "-/B", "", {}},
        {"unknown target only takes out", teamOf("X/B"), "bogus", "-/B", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc t = raceAssignSlot(c.team, "X", c.target);
        EXPECT_EQ(rowsOf(t), c.rows);
        EXPECT_EQ(t["leadL"], c.leadL);
        EXPECT_EQ(reserveOf(t), c.reserve);
        // An unknown target must not end up as a new key in the stored team.
        EXPECT_FALSE(t.contains("bogus"));
    }
}

TEST(RaceTeam, AssignPairGrowsRowsAndOverwritesTheSide) {
    // Row 3 does not exist yet, so rows 1 and 2 are added empty to reach it. They must survive, or
    // the index the caller asked for would no longer point at X.
    EXPECT_EQ(rowsOf(raceAssignPair(teamOf("A/B"), "X", 3, "r")), "A/B -/- -/- -/X");

    // D loses its side and is not kept as reserve.
    const Doc t = raceAssignPair(teamOf("A/D", "", {"R"}), "X", 0, "r");
    EXPECT_EQ(rowsOf(t), "A/X");
    EXPECT_EQ(reserveOf(t), std::vector<std::string>{"R"});

    // The index counts rows after X left its own: X's row is gone, so row 1 is new.
    EXPECT_EQ(rowsOf(raceAssignPair(teamOf("X/- A/B"), "X", 1, "l")), "A/B X/-");
}

TEST(RaceTeam, RowsAddAndRemoveLastEmpty) {
    // The default team has no rows at all, and no last row counts as not empty.
    EXPECT_FALSE(raceLastRowEmpty(raceTeamDefault()));
    // Only the last row matters to these functions: the empty row at the front stays through both
    // adding and removing.
    const Doc added = raceAddRow(teamOf("-/- A/B"));
    EXPECT_EQ(rowsOf(added), "-/- A/B -/-");
    EXPECT_TRUE(raceLastRowEmpty(added));
    // A row without its side keys counts as empty, so stored rows need not be canonical for this
    // check.
    EXPECT_TRUE(raceLastRowEmpty(j(R"({"team":[{"l":"A"},{}]})")));
    EXPECT_EQ(rowsOf(raceRemoveLastEmptyRow(added)), "-/- A/B");
    EXPECT_EQ(rowsOf(raceRemoveLastEmptyRow(teamOf("-/- A/B"))), "-/- A/B");
}

TEST(RaceTeam, PositionLabels) {
    // A trailing L or R is split off and shown as the side, and the rest is looked up on its own.
    // An unknown rest stays as it is, so "fooL" reads "foo (Links)", and a key without a label,
    // like "reserve", is returned unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"", "–"},
        {"team", "Team"},
        {"leadL", "Lead (Links)"},
        {"wheelR", "Wheel (Rechts)"},
        {"swingR", "Swing (Rechts)"},
        {"reserve", "reserve"},
        {"lead", "Lead"},
        {"fooL", "foo (Links)"},
    };
    for (const auto& [pos, label] : cases) EXPECT_EQ(racePosLabel(pos), label) << pos;
}

TEST(RaceStatus, PhasesAndLabels) {
    // A missing or unknown status counts as started, whereas being finalized needs one of the
    // listed end states.
    EXPECT_TRUE(raceStarted(j("{}")));
    EXPECT_TRUE(raceStarted(j(R"({"status":"Foo"})")));
    EXPECT_TRUE(raceStarted(j(R"({"status":"Laufend"})")));
    EXPECT_FALSE(raceStarted(j(R"({"status":"Ready"})")));
    EXPECT_FALSE(raceFinalized(Doc()));
    EXPECT_FALSE(raceFinalized(j(R"({"status":"Laufend"})")));
    for (const char* s : {"Beendet", "DNF", "DNS", "DSQ"}) EXPECT_TRUE(raceFinalized(Doc{{"status", s}})) << s;

    EXPECT_EQ(raceStatusLabel("Foo"), QStringLiteral("Foo"));
    EXPECT_EQ(raceStatusLabel("Ready"), QStringLiteral("Bereit"));
    EXPECT_EQ(raceStatusLabel("DNS"), QStringLiteral("DNS (nicht gestartet)"));
    // Only the keys and their order are pinned here, not the label texts.
    std::vector<std::string> order;
    for (const auto& [v, label] : raceStatuses()) order.push_back(v);
    EXPECT_EQ(order, (std::vector<std::string>{"Geplant", "Vorbereitung", "Ready", "Laufend", "Beendet", "DNS", "DNF",
                                               "DSQ"}));
}

// ---- rest rules ----

TEST(RaceRules, RuleStatus) {
    // For c1 only the closed stays count: 30 + 35 = 65 minutes. The open stay and the one that
    // ends before it begins add nothing.
    const DocList stays = events({
        R"({"checkpointId":"c1","inAt":0,"outAt":1800000})",        // 30 min
        R"({"checkpointId":"c1","inAt":3600000,"outAt":5700000})",  // 35 min
        R"({"checkpointId":"c1","inAt":9000000,"outAt":null})",     // still in
        R"({"checkpointId":"c1","inAt":9000000,"outAt":8000000})",  // out before in
        R"({"checkpointId":"c2","inAt":0,"outAt":7200000})",        // 120 min elsewhere
    });
    struct Case {
        const char* what;
        const char* rule;
        DocList stays;
        DocList rests;
        // Written as done, required, state. The "free" rule leaves both numbers unset, which is
        // different from 0.
        RuleState want;
    };
    // The state compares exact minutes, while the number shown is rounded: 3576000 ms are 59.6
    // minutes, so 60 required stays "partial" although done reads 60. The required time is cut
    // instead, so 65.9 becomes 65 and 65 done minutes are enough. "fixed" takes the longest stop
    // from stays and rests together: of 50, 70 and 90 minutes it takes 90, and the open rest
    // counts as nothing.
    const Case cases[] = {
        {"free gives info only", R"({"ruleType":"free","requiredMinutes":60})", stays, {}, {{}, {}, "info"}},
        {"nothing required", R"({"ruleType":"fixed","requiredMinutes":0})", {}, {}, {0, 0, "ok"}},
        {"required missing", R"({"ruleType":"fixed"})", {}, {}, {0, 0, "ok"}},
        {"nothing done yet", R"({"ruleType":"fixed","requiredMinutes":30})", {}, {}, {0, 30, "pending"}},
        {"checkpoint sums its closed stays", R"({"ruleType":"at_checkpoint","checkpointId":"c1","requiredMinutes":60})",
         stays, {}, {65, 60, "ok"}},
        {"required cut to whole minutes", R"({"ruleType":"at_checkpoint","checkpointId":"c1","requiredMinutes":65.9})",
         stays, {}, {65, 65, "ok"}},
        {"fixed takes the longest single stop",
         R"({"ruleType":"fixed","requiredMinutes":120})",
         events({R"({"checkpointId":"a","inAt":0,"outAt":3000000})", R"({"checkpointId":"b","inAt":0,"outAt":4200000})"}),
         events({R"({"start":0,"end":5400000})", R"({"start":0,"end":null})"}), {90, 120, "partial"}},
        {"checkpoint rule without checkpoint counts like fixed",
         R"({"ruleType":"at_checkpoint","checkpointId":null,"requiredMinutes":100})", stays, {}, {120, 100, "ok"}},
        {"59.6 against 60 is partial and reads 60", R"({"ruleType":"fixed","requiredMinutes":60})",
         events({R"({"inAt":0,"outAt":3576000})"}), {}, {60, 60, "partial"}},
        {"29.5 reads 30", R"({"ruleType":"fixed","requiredMinutes":10})", {},
         events({R"({"start":1000,"end":1771000})"}), {30, 10, "ok"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RuleState got = raceRuleStatus(j(c.rule), c.stays, c.rests);
        EXPECT_EQ(got.state, c.want.state);
        EXPECT_EQ(got.done, c.want.done);
        EXPECT_EQ(got.required, c.want.required);
    }
    // Takes milliseconds and returns minutes. A missing start or an end before the start gives 0,
    // never a negative time that would lower a sum.
    EXPECT_DOUBLE_EQ(_dur(0, 90 * kRaceMin), 90.0);
    EXPECT_DOUBLE_EQ(_dur(std::nullopt, 90 * kRaceMin), 0.0);
    EXPECT_DOUBLE_EQ(_dur(10, 5), 0.0);
}

// ---- freeze and results ----

TEST(RaceFreezeStart, RecordsAndSnapshot) {
    // Dog a holds both the lead and a pair row, which separates counting entries from counting
    // dogs. The reserve dog must appear in neither.
    const Doc race = j(R"({"team":{"leadL":"a","wheelR":"b","team":[{"l":"c","r":"a"}],"reserve":["r"]}})");
    const auto names = [](const std::string& id) { return "N" + id; };
    // Too large for 32 bits, so a narrowing of the timestamp on its way into the documents would
    // show.
    const long long at = 1740816930123LL;
    const FrozenStart f = raceFreezeStart("r1", race, names, at);

    // Four entries give three records, as the record id joins race id and dog id and is the same
    // for both of a's entries. The record keeps its first place in the list.
    ASSERT_EQ(f.records.size(), 3u);
    EXPECT_EQ(f.records[0].first, "r1__a");
    EXPECT_EQ(f.records[1].first, "r1__b");
    EXPECT_EQ(f.records[2].first, "r1__c");
    // a was listed twice: one record, with its later (pair row) entry.
    EXPECT_EQ(f.records[0].second.dump(),
              R"({"raceId":"r1","dogId":"a","name":"Na","startPosition":"team","started":true,)"
              R"("startedAt":1740816930123,"finished":false,"dropped":false,"dropCheckpointId":null,)"
              R"("distanceCompleted":null,"finishPosition":null})");
    // The time must stay an integer in the document and not turn into a floating-point number.
    EXPECT_TRUE(f.records[0].second["startedAt"].is_number_integer());
    EXPECT_EQ(f.records[1].second["startPosition"], "wheelR");

    EXPECT_EQ(f.snapshot["at"], at);
    EXPECT_TRUE(f.snapshot["at"].is_number_integer());
    // Counts entries, not dogs, so a is included twice here although it has one record.
    EXPECT_EQ(f.snapshot["startedCount"], 4);
    EXPECT_EQ(f.snapshot["entries"].size(), 4u);
    EXPECT_EQ(f.snapshot["entries"][3].dump(), R"({"dogId":"a","name":"Na","position":"team"})");

    // A team with only a reserve still gets a full snapshot, with an empty list and not null.
    const FrozenStart empty = raceFreezeStart("r2", j(R"({"team":{"reserve":["r"]}})"), names, at);
    EXPECT_TRUE(empty.records.empty());
    EXPECT_EQ(empty.snapshot.dump(), R"({"at":1740816930123,"startedCount":0,"entries":[]})");
}

TEST(RaceDogResult, FirstSaveGivesThePlainPatch) {
    const Doc fresh = j(R"({"started":true,"finished":false,"dropped":false,"distanceCompleted":null})");
    struct Case {
        const char* status;
        Doc record;
        std::optional<double> distance;
        // The expected patch as dumped text; "null" means that nothing is to be written.
        const char* patch;
    };
    // The race distance is filled in only for a finisher whose record has none: the 12.0 already
    // stored is kept and 42.5 ignored. The patch holds just what the new status needs, so a fresh
    // record that is already started gets no "started" key unless the status is DNS.
    const Case cases[] = {
        {"FINISHED", fresh, 42.5, R"({"finished":true,"distanceCompleted":42.5})"},
        {"FINISHED", fresh, std::nullopt, R"({"finished":true})"},
        {"FINISHED", j(R"({"started":true,"distanceCompleted":12.0})"), 42.5, R"({"finished":true})"},
        {"DNS", fresh, 42.5, R"({"started":false,"finished":false})"},
        {"DNF", fresh, 42.5, R"({"finished":false})"},
        {"DSQ", fresh, 42.5, R"({"finished":false})"},
        {"FINISHED", j(R"({"started":true,"dropped":true})"), 42.5, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.record.dump());
        EXPECT_EQ(raceDogResultPatch(c.status, c.record, c.distance).dump(), c.patch);
    }
}

TEST(RaceDogResult, SavingAgainBringsTheRecordFullyToTheNewStatus) {
    const Doc fresh = j(R"({"started":true,"finished":false,"dropped":false,"distanceCompleted":null})");
    // Plays the part of the store: the patch is merged over the record's keys, and a null patch
    // leaves the record as it was.
    auto apply = [](Doc rec, const char* status) {
        const Doc p = raceDogResultPatch(status, rec, 40.0);
        if (p.is_object()) rec.update(p);
        return rec;
    };

    // DNS had set started to false, so finishing has to set it back to true, a key the patch for a
    // fresh record leaves out.
    const Doc dnsThenFinished = apply(apply(fresh, "DNS"), "FINISHED");
    EXPECT_EQ(dnsThenFinished["started"], true);
    EXPECT_EQ(dnsThenFinished["finished"], true);
    EXPECT_EQ(dnsThenFinished["distanceCompleted"], 40.0);

    // The 40.0 came from the finish, so leaving that status clears it again. On a fresh record the
    // same DNF would only set finished to false.
    const Doc finishedThenDnf = apply(apply(fresh, "FINISHED"), "DNF");
    EXPECT_EQ(finishedThenDnf["started"], true);
    EXPECT_EQ(finishedThenDnf["finished"], false);
    EXPECT_TRUE(finishedThenDnf["distanceCompleted"].is_null());

    const Doc finishedThenDns = apply(apply(fresh, "FINISHED"), "DNS");
    EXPECT_EQ(finishedThenDns["started"], false);
    EXPECT_TRUE(finishedThenDns["distanceCompleted"].is_null());

    // A dropped dog keeps what its drop wrote, whatever is saved.
    const Doc dropped = j(R"({"started":true,"finished":false,"dropped":true,"distanceCompleted":17.0})");
    EXPECT_EQ(apply(apply(dropped, "DNS"), "FINISHED"), dropped);
}

TEST(RaceRules, ActiveDogsLeaveDroppedAndReserveOut) {
    const Doc race = j(R"({"team":{"leadL":"a","team":[{"l":"b","r":"c"}],"reserve":["r"]}})");
    // c has no record and still counts as active; r has one that is not dropped but stays out as
    // reserve. The records are listed b before a to show that the result follows the team's order.
    const DocList records = {{"r1__b", j(R"({"dogId":"b","dropped":true})")},
                             {"r1__a", j(R"({"dogId":"a","dropped":false})")},
                             {"r1__r", j(R"({"dogId":"r","dropped":false})")}};
    EXPECT_EQ(raceActiveDogIds(race, records), (std::vector<std::string>{"a", "c"}));
}

// ---- route ----

TEST(RaceRoute, CheckpointOrderAndSegments) {
    // The numeric id 7 comes back as the text "7", and the two checkpoints at 25 km keep their
    // stored order, b before s.
    const auto cps = R"([{"id":"b","name":"Second","distFromStart":25},{"id":7,"name":"First","distFromStart":10},
                         {"id":"s","name":"Tie","distFromStart":25}])";
    const Doc race = Doc{{"distance", 40}, {"checkpoints", j(cps)}};
    const DocList sorted = sortedCheckpoints(race);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].first, "7");
    EXPECT_EQ(sorted[1].first, "b");
    EXPECT_EQ(sorted[2].first, "s");

    // Each length is the difference to the point before: 10 - 0, 25 - 10, 25 - 25 and 40 - 25. A
    // tie gives a segment of 0 km, not a missing one.
    const std::vector<Segment> want = {{10.0, "Start", "First"}, {15.0, "First", "Second"}, {0.0, "Second", "Tie"},
                                       {15.0, "Tie", "Ziel"}};
    EXPECT_EQ(raceSegments(race), want);

    struct Case {
        const char* what;
        Doc distance;
    };
    // The last checkpoint is at 25 km, so a total of 20 would give a negative rest. A distance
    // given as text is not read as a number, even "40".
    const Case noClosing[] = {{"shorter than the route", 20}, {"zero", 0}, {"empty text", ""}, {"numeric text", "40"}};
    for (const auto& c : noClosing) {
        SCOPED_TRACE(c.what);
        const auto segs = raceSegments(Doc{{"distance", c.distance}, {"checkpoints", j(cps)}});
        ASSERT_EQ(segs.size(), 4u);
        // The way to the finish is still listed, only without a length.
        EXPECT_EQ(segs.back(), (Segment{std::nullopt, "Tie", "Ziel"}));
    }

    // No distance sorts first as 0 km.
    const auto segs = raceSegments(j(R"({"distance":30.5,"checkpoints":[{"name":"A","distFromStart":10},{"name":"B"}]})"));
    // B moves ahead of A and starts at 0 km, and the closing segment is 30.5 - 10 = 20.5.
    const std::vector<Segment> first = {{0.0, "Start", "B"}, {10.0, "B", "A"}, {20.5, "A", "Ziel"}};
    EXPECT_EQ(segs, first);
    // Without checkpoints there are no segments at all, not a single one from start to finish.
    EXPECT_TRUE(raceSegments(j(R"({"distance":30})")).empty());
}

// ---- warnings and statistics ----

TEST(RaceRules, WarningsForRedAndUnavailableStartDogs) {
    // The readiness of b is a plain text and not an object with a status, so it raises no warning.
    // The reserve dog r is both red and unavailable and must still stay out.
    const Doc race = j(R"({"team":{"leadL":"a","leadR":"b","team":[{"l":"c","r":""}],"reserve":["r"]},
        "readiness":{"a":{"status":"NOT_AVAILABLE"},"c":{"status":"READY"},"r":{"status":"NOT_AVAILABLE"},"b":"NOT_AVAILABLE"}})");
    // Stands in for the health check. c is red without any texts, which forces the fallback
    // wording, and b shows that yellow alone gives no warning.
    const auto ampel = [](const std::string& id) {
        health::AmpelResult res;
        if (id == "a") {
            res.level = health::Ampel::red;
            res.texts = QStringList{"Lahm", "Tierarzt"};
        } else if (id == "c") {
            res.level = health::Ampel::red;
        } else if (id == "b") {
            res.level = health::Ampel::yellow;
        } else if (id == "r") {
            res.level = health::Ampel::red;
        }
        return res;
    };
    const auto names = [](const std::string& id) { return "Dog " + id; };
    // One dog can give two lines, the red one before the unavailable one. The texts of a red dog
    // are joined by a middle dot.
    const QStringList want = {QStringLiteral("🔴 Dog a – Lahm · Tierarzt"), QStringLiteral("⛔ Dog a – NOT AVAILABLE"),
                              QStringLiteral("🔴 Dog c – Nicht einsatzbereit")};
    EXPECT_EQ(raceWarnings(race, ampel, names), want);
}

TEST(RaceRules, PreferredPosition) {
    const DocList records = {
        {"1", j(R"({"dogId":"x","startPosition":"leadL"})")}, {"2", j(R"({"dogId":"x","startPosition":"team"})")},
        {"3", j(R"({"dogId":"y","startPosition":"team"})")},  {"4", j(R"({"dogId":"x","startPosition":"team"})")},
        {"5", j(R"({"dogId":"x","startPosition":"leadL"})")},
    };
    // x has leadL and team twice each, and the tie goes to the position seen first.
    EXPECT_EQ(racePreferredPosition(records, "x"), "leadL");
    EXPECT_EQ(racePreferredPosition(records, "y"), "team");
    EXPECT_EQ(racePreferredPosition(records, "z"), "");
    DocMap byId(records.begin(), records.end());
    // A third "team" record breaks the tie, 3 against 2, and the same function also accepts the
    // records as a map.
    byId["0"] = j(R"({"dogId":"x","startPosition":"team"})");
    EXPECT_EQ(racePreferredPosition(byId, "x"), "team");
}

TEST(RaceIds, EntryIdIsTheClockInBase36) {
    const QDateTime at(QDate(2025, 3, 1), QTime(8, 15, 30, 123), Qt::UTC);
    pinNow(at);
    const std::string id = _id();
    // Released before the first check, because a failing ASSERT leaves the test at once and would
    // keep the clock pinned for later tests.
    pinNow(std::nullopt);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    const unsigned long long micros = std::stoull(id, nullptr, 36);
    // The id counts microseconds, so dividing by 1000 gets back to the pinned milliseconds. The
    // last three digits are left open by this check.
    EXPECT_EQ(micros / 1000, static_cast<unsigned long long>(at.toMSecsSinceEpoch()));
}

// ---- label tables ----

TEST(RaceLabels, CountriesTypesAndFollowTheLanguage) {
    // The settings are one shared instance, so they are reset first, then pointed at a temporary
    // folder and the source tree's assets before loading.
    auto& s = AppSettings::instance();
    s.resetForTests();
    s.setSettingsDir(tests::tempDir("racelabels"));
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    s.load();

    std::string codes;
    for (const auto& [code, label] : raceCountries()) codes += code + " ";
    // Pins the order of the list, with OTHER at the end; the trailing space comes from the loop.
    EXPECT_EQ(codes, "SE NO FI DE AT CH FR IT ES CZ PL SK SI HR EE LV LT BE NL DK GB IS US CA GL AU NZ JP OTHER ");

    // The free text counts only when it is filled, otherwise OTHER shows its general label. An
    // unknown code is shown as it is, and a missing or null country gives an empty label.
    const std::pair<const char*, const char*> countries[] = {
        {R"({"country":"OTHER","countryOther":"Mongolei"})", "Mongolei"},
        {R"({"country":"OTHER","countryOther":""})", "Anderes Land"},
        {R"({"country":"AT"})", "Österreich"},
        {R"({"country":"XX"})", "XX"},
        {R"({})", ""},
        {R"({"country":null})", ""},
    };
    for (const auto& [race, label] : countries) EXPECT_EQ(raceCountryLabel(j(race)), QString::fromUtf8(label)) << race;

    EXPECT_EQ(raceLabel(raceTypeLabels(), "Other"), QStringLiteral("Sonstige"));
    EXPECT_EQ(raceLabel(raceTypeLabels(), "Stage Race"), QStringLiteral("Stage Race"));
    // The final results share keys with the status list but keep their short texts.
    EXPECT_EQ(raceLabel(raceFinalStatus(), "DNS"), QStringLiteral("DNS"));
    EXPECT_EQ(raceLabel(raceFinalStatus(), "FINISHED"), QStringLiteral("Beendet"));
    EXPECT_EQ(raceLabel(raceDropReasons(), "Harness Rub"), QStringLiteral("Geschirrscheuern"));
    EXPECT_EQ(raceLabel(raceLogLabels(), "unknown"), QStringLiteral("unknown"));

    // The same calls must now answer in English, so labels have to be looked up at each call and
    // not kept from the first one.
    s.setLang("en");
    EXPECT_EQ(raceLabel(raceTypeLabels(), "Other"), QStringLiteral("Other"));
    EXPECT_EQ(raceLabel(raceTypeLabels(), "Stage Race"), QStringLiteral("Stage Race"));
    EXPECT_EQ(raceCountryLabel(j(R"({"country":"DE"})")), QStringLiteral("Germany"));
    EXPECT_EQ(raceStatusLabel("Ready"), QStringLiteral("Ready"));
    EXPECT_EQ(raceLabel(raceLogLabels(), "frozen"), QStringLiteral("Start team frozen"));
    // The checks above are EXPECTs, which carry on after a failure, so this reset is still reached
    // and English does not leak into other tests.
    s.resetForTests();
}
