/*
 * Checks the path of a run record from open plans through prefill, line-up choice and refusals to
 * the saved fields and the message text. The tests build small in-memory maps of plans, teams and
 * dogs and pass them to the functions directly. The unit settings are the one piece of shared
 * state, so the fixture resets them around each test and a test that needs other units sets them
 * itself. Expected texts are the German ones, with metric units unless a test switches. Helpers
 * supply a draft, a line-up and the save data, so a test states just what matters to it.
 */
#include "training/run_record.h"

#include "core/settings.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

using Ids = std::vector<std::string>;

namespace {

// AppSettings is one instance for the whole process. Without the reset on both sides, the miles
// and Fahrenheit of one test would change the distances and temperatures expected in the next. The
// temporary directory keeps the settings away from the real ones.
struct RunRecordTest : ::testing::Test {
    RunRecordTest() {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("runrecord-settings")));
    }
    ~RunRecordTest() override { AppSettings::instance().resetForTests(); }

    // Static, so that its address can be passed as a plain function where a NameFn is expected.
    // The "N-" prefix shows that a text went through the lookup and doesn't contain the bare id.
    static std::string nameOf(const std::string& id) { return "N-" + id; }
};

// A line-up with a single team row whose right side is empty. Passing the same id for lead and
// wheel gives a dog with two slots, and "" leaves a slot free.
Doc slotsWith(const char* lead, const char* pairL, const char* wheel) {
    return {{"leaderL", lead}, {"leaderR", ""},   {"swingL", ""}, {"swingR", ""},
            {"team", Doc::array({{{"l", pairL}, {"r", ""}}})},
            {"wheelL", wheel}, {"wheelR", ""}};
}

// User u1 on 2025-03-10; the end days in the tests below are chosen against this date.
RunDraft draftWith(const char* dist) {
    RunDraft d = runDraftFor("u1", "2025-03-10");
    d.dist = dist;
    return d;
}

// RunFieldData holds `teams` by reference. The default empty map is a temporary, but it lives
// until the call to fieldsOf is complete, which is long enough for runFields.
Doc fieldsOf(const RunDraft& d, const DocMap& teams = {}, const Doc* plan = nullptr) {
    return runFields(d, {teams, {}, [](const std::string& uid) { return "name-" + uid; }, "2025-03-10T09:00:00.000Z", plan});
}

}  // namespace

// Three plans must drop out for different reasons: c is done, d is closed although still planned,
// and e lies one day ahead. Of the rest, b comes first by day although it is already under way,
// and f precedes a because a plan without a time sorts before 08:00 on the same day.
TEST_F(RunRecordTest, OpenPlansAreUnfinishedAndNotInTheFuture) {
    const DocMap trainings = {
        {"a", {{"date", "2025-03-10"}, {"time", "08:00"}, {"status", "geplant"}, {"teamName", "Team A"}}},
        {"b", {{"date", "2025-03-09"}, {"status", "unterwegs"}, {"kind", "Tour"}}},
        {"c", {{"date", "2025-03-10"}, {"status", "durchgeführt"}, {"closed", true}}},
        {"d", {{"date", "2025-03-08"}, {"status", "geplant"}, {"closed", true}}},
        {"e", {{"date", "2025-03-11"}, {"status", "geplant"}}},
        {"f", {{"date", "2025-03-10"}, {"status", "geplant"}}},
    };
    const auto plans = openPlans(trainings, "2025-03-10");
    Ids ids;
    for (const auto& [id, plan] : plans) ids.push_back(id);
    EXPECT_EQ(ids, (Ids{"b", "f", "a"}));
    EXPECT_EQ(openPlanLabel(trainings.at("a")), QStringLiteral("2025-03-10 08:00 · Team A"));
    EXPECT_EQ(openPlanLabel(trainings.at("b")), QStringLiteral("2025-03-09 · Tour"));
    EXPECT_EQ(openPlanLabel(trainings.at("f")), QStringLiteral("2025-03-10"));
}

// p1 is full of values that can't be taken over as they are: an unknown kind and tour type, an
// unreadable end day, no assignees and an empty dog list. Its line-up has d1 in two slots, so the
// dogs must come out as d1, d2.
TEST_F(RunRecordTest, PrefillTakesThePlanOver) {
    const DocMap teams = {{"team1", {{"name", "Team A"}, {"slots", slotsWith("d1", "d2", "d1")}}}};
    const DocMap trainings = {
        {"p1",
         {{"date", "2025-03-08"}, {"kind", "Sonstiges"}, {"tourType", "Kaffeetour"}, {"dateEnd", "kaputt"},
          {"tourName", "Kaffee am See"}, {"teamId", "team1"}, {"dogIds", Doc::array()},
          {"guests", Doc::array({{{"id", "g1"}, {"name", "Gast"}}})}}},
        {"p2",
         {{"date", "2025-03-07"}, {"kind", "Tour"}, {"tourType", "Mehrtagestour"}, {"dateEnd", "2025-03-09"},
          {"assignedTo", Doc::array({"u2", "u3"})}, {"teamId", "team1"}, {"dogIds", Doc::array({"d9", "d8"})}}},
    };
    RunDraft d = draftWith("");
    d.dist = "7";
    prefill(d, "p1", trainings, teams, false);
    EXPECT_EQ(d.date, "2025-03-08");
    EXPECT_EQ(d.kind, "Training");
    EXPECT_EQ(d.tourType, "Tagestour");
    EXPECT_FALSE(d.dateEnd);
    EXPECT_EQ(d.tourName, "Kaffee am See");
    EXPECT_EQ(d.performers, (Ids{"u1"})) << "no assignees: the user alone";
    EXPECT_EQ(d.teamId, std::optional<std::string>("team1"));
    EXPECT_EQ(d.dogs, (Ids{"d1", "d2"})) << "empty dogIds keep the line-up's dogs, each once";
    EXPECT_EQ(d.guests, (Ids{"g1"}));
    EXPECT_EQ(d.dist, "7") << "the distance is never taken from a plan";

    // Applied to the same draft on purpose: u1, d1, d2 and g1 from the first plan must be gone,
    // not merged. The plan's own dogIds now win over the line-up and keep their order, d9 before
    // d8.
    prefill(d, "p2", trainings, teams, false);
    EXPECT_EQ(d.kind, "Tour");
    EXPECT_EQ(d.tourType, "Mehrtagestour");
    EXPECT_EQ(d.dateEnd, std::optional<std::string>("2025-03-09"));
    EXPECT_EQ(d.performers, (Ids{"u2", "u3"}));
    EXPECT_EQ(d.dogs, (Ids{"d9", "d8"}));
    EXPECT_TRUE(d.guests.empty());

    // An unknown plan id has to leave the draft as it was.
    RunDraft before = d;
    prefill(d, "gone", trainings, teams, false);
    EXPECT_EQ(d.dogs, before.dogs);
    EXPECT_EQ(d.date, before.date);
}

// The first half runs temperatures through a table; the second checks wind, snow, trail and note,
// first on a fresh draft and then on one with choices already made.
TEST_F(RunRecordTest, PrefillWeatherOnlyFillsWhatIsEmpty) {
    struct Case {
        const char* what;
        Doc weather;
        bool tempF;
        const char* typed;
        const char* temp;
    };
    // The mean of -3 and 4 is 0.5, rounded to 1 °C, which is 33.8 °F and shows as 34. A lone
    // "-2,5" becomes -3, since halves round away from zero. The values appear both as numbers and
    // as texts because both must be readable.
    const Case cases[] = {
        {"mean of -3 and 4, °C", {{"tmin", -3}, {"tmax", 4}}, false, "", "1"},
        {"mean of -3 and 4, °F", {{"tmin", "-3"}, {"tmax", "4"}}, true, "", "34"},
        {"only tmax", {{"tmax", 5}}, false, "", "5"},
        {"only tmin", {{"tmin", "-2,5"}}, false, "", "-3"},
        {"typed stays", {{"tmin", -3}, {"tmax", 4}}, false, "12", "12"},
        {"no numbers", {{"tmin", "kalt"}}, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DocMap trainings = {{"p", {{"date", "2025-03-10"}, {"weather", c.weather}}}};
        RunDraft d = draftWith("1");
        d.temp = c.typed;
        prefill(d, "p", trainings, {}, c.tempF);
        EXPECT_EQ(d.temp, c.temp);
    }

    // "Sturm" is not a trail value and must be ignored, while "Stark" is a listed wind. Snow is
    // derived from the precipitation "schnee" rather than copied.
    const DocMap trainings = {
        {"p", {{"date", "2025-03-10"},
               {"weather", {{"precip", "schnee"}, {"wind", "Stark"}, {"trail", "Sturm"}, {"note", "Nebel"}}}}}};
    RunDraft fresh = draftWith("1");
    prefill(fresh, "p", trainings, {}, false);
    EXPECT_EQ(fresh.snow, "Neuschnee");
    EXPECT_EQ(fresh.wind, "Stark");
    EXPECT_EQ(fresh.trail, "") << "not one of the trail values";
    EXPECT_EQ(fresh.conditions, "Nebel");

    // The same plan again, but what the user has already entered must win.
    RunDraft chosen = draftWith("1");
    chosen.snow = "Harsch";
    chosen.wind = "Leicht";
    chosen.conditions = "sonnig";
    prefill(chosen, "p", trainings, {}, false);
    EXPECT_EQ(chosen.snow, "Harsch");
    EXPECT_EQ(chosen.wind, "Leicht");
    EXPECT_EQ(chosen.conditions, "sonnig");
}

// An unknown line-up keeps its id and empties the dogs; no line-up clears both. d5 is ticked again
// before the last call, so that the empty list proves the clearing and isn't left over from the
// step before.
TEST_F(RunRecordTest, UseTeamReplacesTheDogs) {
    const DocMap teams = {{"t1", {{"name", "A"}, {"slots", slotsWith("d1", "d2", "")}}}};
    RunDraft d = draftWith("1");
    d.dogs = {"d5"};
    useTeam(d, std::string("t1"), teams);
    EXPECT_EQ(d.dogs, (Ids{"d1", "d2"})) << "dogs ticked by hand are dropped";
    useTeam(d, std::string("gone"), teams);
    EXPECT_EQ(d.teamId, std::optional<std::string>("gone"));
    EXPECT_TRUE(d.dogs.empty());
    d.dogs = {"d5"};
    useTeam(d, std::nullopt, teams);
    EXPECT_FALSE(d.teamId);
    EXPECT_TRUE(d.dogs.empty());
}

// Some rows break two rules at once to fix the order. "empty" also has a senior dog but must
// report the distance, and "senior and pause" also lacks an end day but must report the dogs.
TEST_F(RunRecordTest, ChecksRefuseInOrder) {
    // "none" has no status and "ghost", used in the table, has no entry at all; both must pass as
    // active.
    const DocMap dogs = {
        {"ok", {{"name", "Alf"}, {"status", "Aktiv"}}},
        {"none", {{"name", "Bo"}}},
        {"old", {{"name", "Cara"}, {"status", "Senior"}}},
        {"rest", {{"name", "Dix"}, {"status", "Pause"}}},
    };
    const QString dist = QStringLiteral("Bitte eine Distanz eintragen.");
    const QString end = QStringLiteral("Bitte ein Enddatum wählen (nicht vor dem Startdatum).");
    const QString inactive =
        QStringLiteral("Nicht aktive Hunde (Pause, Senior, verstorben) können nicht eingetragen werden: N-old, N-rest");
    struct Case {
        const char* what;
        const char* dist;
        Ids dogs;
        const char* tourType;  // "" for a training
        std::optional<std::string> end;
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        {"negative", "-1", {}, "", {}, dist},
        {"not a number", "abc", {}, "", {}, dist},
        {"a unit after the number", "12 km", {}, "", {}, dist},
        {"empty", "", {"old"}, "", {}, dist},
        {"zero", "0", {}, "", {}, std::nullopt},
        {"decimal comma", "12,5", {"ok", "none", "ghost"}, "", {}, std::nullopt},
        {"senior and pause", "3", {"ok", "old", "rest"}, "Mehrtagestour", {}, inactive},
        {"no end day", "3", {"ok"}, "Mehrtagestour", {}, end},
        {"end day before", "3", {}, "Mehrtagestour", "2025-03-09", end},
        {"same day", "3", {}, "Mehrtagestour", "2025-03-10", std::nullopt},
        {"day tour needs none", "3", {}, "Tagestour", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunDraft d = draftWith(c.dist);
        d.dogs = c.dogs;
        // An empty text starts with its null byte, so this is true just for the rows that name a
        // tour type.
        if (*c.tourType) {
            d.kind = "Tour";
            d.tourType = c.tourType;
        }
        d.dateEnd = c.end;
        EXPECT_EQ(checkRun(d, dogs, &RunRecordTest::nameOf), c.refusal);
    }
}

// Covers a draft with little filled in, then one with the optional fields filled, an unreadable
// duration and no performers.
TEST_F(RunRecordTest, NewRunFields) {
    RunDraft d = draftWith("8,25");
    d.duration = "50";
    d.dogs = {"d1", "g1"};
    const Doc f = fieldsOf(d);
    // Comparing the whole dump also catches fields that should not be there: nothing was given for
    // route, temperature, wind, snow, trail or notes, so none of these keys may appear.
    EXPECT_EQ(f.dump(),
              Doc({{"status", "durchgeführt"}, {"closed", true}, {"kind", "Training"}, {"tourType", ""},
                   {"tourName", ""}, {"dateEnd", ""}, {"date", "2025-03-10"}, {"distKm", 8.25},
                   {"durationMin", 50.0}, {"activity", "Mushing"}, {"teamId", ""}, {"teamName", ""},
                   {"dogIds", {"d1", "g1"}}, {"guests", Doc::array()}, {"assignedTo", {"u1"}},
                   {"assignedNames", {"name-u1"}}, {"doneBy", "u1"}, {"doneAt", "2025-03-10T09:00:00.000Z"},
                   {"source", "manual"}, {"createdBy", "u1"}})
                  .dump());
    // "50" was typed without decimals, yet the stored value must be a floating-point number.
    EXPECT_TRUE(f["durationMin"].is_number_float());
    EXPECT_TRUE(f["distKm"].is_number_float());

    RunDraft all = draftWith("0");
    all.duration = "zwei";
    all.route = "  Waldrunde ";
    all.temp = "-3,5";
    all.wind = "Leicht";
    all.snow = "Eis";
    all.trail = "Gut";
    all.conditions = " Nebel ";
    all.notes = " gut gelaufen ";
    all.performers.clear();
    const Doc g = fieldsOf(all);
    // "zwei" is no number, so the key is missing rather than 0, whereas the typed distance "0" is
    // stored as 0.
    EXPECT_FALSE(g.contains("durationMin"));
    EXPECT_EQ(g["distKm"], 0.0);
    EXPECT_EQ(g["route"], "Waldrunde");
    EXPECT_EQ(g["tempC"], -3.5);
    EXPECT_EQ(g["wind"], "Leicht");
    EXPECT_EQ(g["snow"], "Eis");
    EXPECT_EQ(g["trailState"], "Gut");
    EXPECT_EQ(g["weatherNote"], "Nebel");
    EXPECT_EQ(g["resultNote"], "gut gelaufen");
    EXPECT_EQ(g["assignedTo"], Doc({"u1"})) << "nobody chosen: the user";
}

// Typed values are in the display unit and stored ones are metric: 5 mi are 8.04672 km, stored as
// 8.05, and 50 °F are (50 - 32) × 5 / 9 = 10 °C.
TEST_F(RunRecordTest, UsUnitsAndFahrenheit) {
    AppSettings::instance().setUnits("us");
    AppSettings::instance().setTempUnit("f");
    RunDraft d = draftWith("5");
    d.temp = "50";
    Doc f = fieldsOf(d);
    EXPECT_EQ(f["distKm"], 8.05);
    EXPECT_EQ(f["tempC"], 10.0);
    d.dist = "10";
    d.temp = "14";
    f = fieldsOf(d);
    EXPECT_EQ(f["distKm"], 16.09);
    EXPECT_EQ(f["tempC"], -10.0);
    // The way back: the 16.09344 km read from "10" must show as 10,0 mi again. Just the first line
    // is compared, as there are no observations.
    EXPECT_EQ(runMessageText(*runDistanceKm(d), "", {}, &RunRecordTest::nameOf).section('\n', 0, 0),
              QStringLiteral("🏁 10,0 mi"));
}

// One draft is switched through the tour types and then to training, keeping its end day, name and
// guests throughout. What gets written must follow the current kind and type, not what is left in
// the draft.
TEST_F(RunRecordTest, TourFields) {
    const DocMap teams = {{"t1", {{"name", "Team A"}, {"slots", slotsWith("d1", "d2", "")}}}};
    RunDraft d = draftWith("20");
    d.kind = "Tour";
    d.tourType = "Tagestour";
    d.dateEnd = "2025-03-12";
    d.tourName = "Seerunde";
    d.teamId = "t1";
    d.dogs = {"d1", "d2"};
    const Doc snap = {{"id", "g1"}, {"name", "Gast"}, {"owner", ""}};
    // With no name function given, assignedNames falls back to the uids; a null plan means a new
    // run, so the unused tour name is written as "" rather than left out.
    Doc f = runFields(d, {teams, {snap}, {}, "x", nullptr});
    EXPECT_EQ(f["tourType"], "Tagestour");
    EXPECT_EQ(f["dateEnd"], "") << "a day tour has no end day";
    EXPECT_EQ(f["tourName"], "");
    EXPECT_EQ(f["teamName"], "Team A");
    EXPECT_EQ(f["positions"], Doc({{"d1", "Leader"}, {"d2", "Team 1"}}));
    EXPECT_EQ(f["guests"], Doc::array({snap}));

    d.tourType = "Mehrtagestour";
    f = runFields(d, {teams, {snap}, {}, "x", nullptr});
    EXPECT_EQ(f["dateEnd"], "2025-03-12");
    d.tourType = "Sonstige";
    f = runFields(d, {teams, {snap}, {}, "x", nullptr});
    EXPECT_EQ(f["tourName"], "Seerunde");

    d.kind = "Training";
    f = runFields(d, {teams, {snap}, {}, "x", nullptr});
    EXPECT_EQ(f["guests"], Doc::array()) << "guests ticked as a tour are not a training's";
    EXPECT_EQ(f["tourType"], "");

    // The line-up may have disappeared since it was chosen. Its id is still stored, but there is
    // no name or set of positions to take from it.
    d.teamId = "gone";
    f = runFields(d, {teams, {}, {}, "x", nullptr});
    EXPECT_EQ(f["teamId"], "gone");
    EXPECT_EQ(f["teamName"], "");
    EXPECT_FALSE(f.contains("positions"));
}

// For a completed plan a missing key is what keeps the stored value, so the checks are on absence
// and not on "". That differs from a new run, where the same draft would write an empty tourName
// and teamName.
TEST_F(RunRecordTest, CompletingKeepsWhatWasNotOffered) {
    const DocMap teams = {{"t1", {{"name", "Team A"}, {"slots", slotsWith("d1", "", "")}}}};
    const Doc plan = {{"kind", "Tour"}, {"tourType", "Mehrtagestour"}, {"tourName", "Lappland"}, {"teamName", "Alt"}};
    RunDraft d = draftWith("20");
    d.kind = "Tour";
    d.tourType = "Mehrtagestour";
    d.dateEnd = "2025-03-11";
    d.tourName = "Lappland";
    Doc f = fieldsOf(d, teams, &plan);
    EXPECT_FALSE(f.contains("tourName"));
    EXPECT_FALSE(f.contains("teamName")) << "no line-up chosen";
    EXPECT_FALSE(f.contains("createdBy"));
    // The link to a line-up is cleared explicitly even though the old team name stays.
    EXPECT_EQ(f["teamId"], "");

    // Type "Sonstige" offers the name field and a line-up is now chosen, so both names are
    // written, the tour name trimmed.
    d.tourType = "Sonstige";
    d.tourName = " Neu ";
    d.teamId = "t1";
    f = fieldsOf(d, teams, &plan);
    EXPECT_EQ(f["tourName"], "Neu");
    EXPECT_EQ(f["teamName"], "Team A");
}

// The note stands before the problem and must stay there: lines follow the input order, not the
// severity. 12.345 km shows as 12,3, and an empty line-up name must also drop its separator.
TEST_F(RunRecordTest, MessageText) {
    const std::vector<Doc> obs = {
        {{"dogId", "d2"}, {"text", "Pfoten"}, {"severity", "note"}},
        {{"dogId", "d1"}, {"text", "Verletzung – Kralle"}, {"severity", "problem"}},
    };
    EXPECT_EQ(runMessageText(12.345, "Team A", obs, &RunRecordTest::nameOf),
              QStringLiteral("🏁 12,3 km · Team A\n🟡 N-d2 (Pfoten)\n🔴 N-d1 (Verletzung – Kralle)"));
    EXPECT_EQ(runMessageText(0, "", {obs[0]}, &RunRecordTest::nameOf), QStringLiteral("🏁 0,0 km\n🟡 N-d2 (Pfoten)"));
}
