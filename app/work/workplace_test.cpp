/*
 * Checks the workplace rules on small hand-written documents, mostly through the ids that come
 * back and their order. The inputs are maps sorted by id, so expected lists without a ranking of
 * their own are in alphabetical id order, whatever the order they are written in. Only the test of
 * the joined names needs a repository; the others call the functions directly on maps and plain
 * values. Several tables run in a loop with SCOPED_TRACE, which names the failing case.
 */
#include "work/workplace.h"

#include "work/work_test_support.h"
#include "work/tasks.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::work;
using zelvori::work::testing::j;
using zelvori::work::testing::Repo;

namespace {

// Reduces a result to its ids in the order returned, so one comparison checks both the selection
// and the sorting.
std::vector<std::string> wkIds(const DocList& list) {
    std::vector<std::string> out;
    for (const auto& [id, d] : list) out.push_back(id);
    return out;
}

// Builds the dog map from id and JSON text pairs. A repeated id would overwrite the earlier dog.
DocMap namedDogs(std::initializer_list<std::pair<const char*, const char*>> dogs) {
    DocMap out;
    for (const auto& [id, json] : dogs) out[id] = j(json);
    return out;
}

}  // namespace

// Each rejected observation breaks just one condition, so a wrong id in the result points to the
// rule that failed. o4 has no `resolved` field and still counts as unresolved.
TEST(WkUrgentObs, UnresolvedUrgentOrProblemAboutDogsInService) {
    const DocMap dogs = namedDogs({{"d1", R"({"name":"Aki"})"}, {"d2", R"({"name":"Bob","status":"Abgegeben"})"},
                                   {"d3", R"({"name":"Cleo","death":"2024-01-01"})"}});
    const DocMap obs = {
        {"o1", j(R"({"dogId":"d1","urgency":"dringend","severity":"problem","resolved":false})")},
        {"o2", j(R"({"dogId":"d1","urgency":"dringend","resolved":true})")},          // resolved
        {"o3", j(R"({"dogId":"d2","urgency":"dringend","resolved":false})")},         // given away
        {"o4", j(R"({"dogId":"d1","severity":"problem","text":"vom Tierarzt"})")},     // no staff report, counts
        {"o5", j(R"({"dogId":"d1","urgency":"wichtig","severity":"note"})")},          // not urgent
        {"o6", j(R"({"dogId":"d3","severity":"problem"})")},                           // dead
        {"o7", j(R"({"dogId":"gone","urgency":"dringend"})")},                         // unknown dog
        {"o8", j(R"({"dogId":"d1","urgency":"dringend","resolved":"true"})")},         // not the boolean true
    };
    // o8 stays in because the text "true" is not a boolean, so it does not close the observation.
    EXPECT_EQ(wkIds(wkUrgentObs(obs, dogs)), (std::vector<std::string>{"o1", "o4", "o8"}));
}

TEST(WkUrgentObs, NamesEachDogOnceAtMostFour) {
    Repo repo(Role::guide);
    for (const char* n : {"Aki", "Bo", "Cleo", "Dax", "Eno"}) repo->save(std::string("d") + n, Doc{{"name", n}});
    DocList urgent;
    // Aki comes three times among the first four entries. If repeats used up the limit of four,
    // Cleo and Dax would be missing from the result.
    for (const char* n : {"Aki", "Aki", "Bo", "Aki", "Cleo", "Dax", "Eno"})
        urgent.emplace_back("o", Doc{{"dogId", std::string("d") + n}});
    // Five different dogs are reported; Eno is the fifth and falls to the default limit.
    EXPECT_EQ(wkUrgentNames(urgent, *repo), QStringLiteral("Aki, Bo, Cleo, Dax"));
    // Two entries about the same dog give one name and no comma.
    EXPECT_EQ(wkUrgentNames(DocList(urgent.begin(), urgent.begin() + 2), *repo), QStringLiteral("Aki"));
}

TEST(WkNorm, FoldsCaseAccentsAndSharpS) {
    struct Case { const char* in; const char* out; };
    // The row of accented capitals passes only if lower-casing runs before folding, as the folding
    // table has small letters only. "Ørn" shows that a letter outside the table is lower-cased but
    // keeps its form.
    const Case cases[] = {{"Müller", "muller"}, {"Žofka", "zofka"}, {"Straße", "strasse"}, {"ÀÉÎÕÛÝÑÇŠ", "aeiouyncs"},
                          {"Åse Ÿ", "ase y"},   {"Ørn", "ørn"},     {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(wkNormText(c.in), c.out);
        // The same text wrapped in a document must fold to the same result, so both entry points
        // stay equal.
        EXPECT_EQ(wkNorm(Doc(c.in)), c.out);
    }
    EXPECT_EQ(wkNorm(Doc()), "");
    // A chip may be stored as a number; it is turned into its digits and can be searched like
    // text.
    EXPECT_EQ(wkNorm(Doc(276001)), "276001");
}

// The dogs cover a name without a chip, both fields, and a numeric chip without a name.
TEST(WkFind, MatchesNameOrChipAcrossFoldings) {
    const DocMap dogs = namedDogs({{"d1", R"({"name":"Müller"})"}, {"d2", R"({"name":"Žofka","chip":"276098100"})"},
                                   {"d3", R"({"name":"Straße"})"}, {"d4", R"({"name":"Aki"})"}, {"d5", R"({"chip":276001})"}});
    struct Case { const char* search; std::vector<std::string> hits; };
    const Case cases[] = {
        {"muller", {"d1"}},  {"zofka", {"d2"}},  {"strasse", {"d3"}}, {"  MÜL ", {"d1"}},
        {"   ", {}},         {"nu", {}},         {"2760", {"d5", "d2"}}, {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(wkIds(wkFind(dogs, c.search)), c.hits);
    }
}

// All five names contain "bo". Bob starts with it but is given away, so he comes last; Bolt and
// bodo start with it; Abo and Elbo only contain it and follow by name.
TEST(WkFind, InServiceFirstThenNameStartsThenName) {
    const DocMap dogs = namedDogs({{"a", R"({"name":"Bob","status":"Abgegeben"})"}, {"b", R"({"name":"Elbo"})"},
                                   {"c", R"({"name":"Bolt"})"}, {"d", R"({"name":"bodo"})"}, {"e", R"({"name":"Abo"})"}});
    // Case-sensitive order: "Bolt" before "bodo".
    EXPECT_EQ(wkIds(wkFind(dogs, "bo")), (std::vector<std::string>{"c", "d", "e", "b", "a"}));
}

TEST(WkReportDoc, KeysInOrderAndSeverityByUrgency) {
    const Doc d = wkReportDoc("Mia", "2025-03-07", "d1", "lame", "Lahmheit", "  links hinten ", "09:05", "u1", "dringend");
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    // The order of the keys is part of the check, so moving an assignment in wkReportDoc fails
    // here even when the values stay the same.
    EXPECT_EQ(keys, (std::vector<std::string>{"dogId", "text", "severity", "urgency", "obsKind", "reportedBy", "reportedByName",
                                              "date", "time", "resolved"}));
    EXPECT_EQ(d["text"], "Lahmheit: links hinten");
    EXPECT_EQ(d["severity"], "problem");
    EXPECT_EQ(d["resolved"], false);
    // Both lower urgencies give severity "note", and a note of blanks counts as none, so the text
    // is the label without a colon.
    for (const char* u : {"normal", "wichtig"}) {
        const Doc n = wkReportDoc("Mia", "2025-03-07", "d1", "paws", "Pfoten", "   ", "09:05", "u1", u);
        EXPECT_EQ(n["severity"], "note");
        EXPECT_EQ(n["text"], "Pfoten");
    }
}

TEST(WkRecentReports, UnresolvedAlwaysResolvedFourteenDaysRankedAndCapped) {
    // A fixed moment keeps the test independent of the day it runs. Fourteen days back is 6 March
    // 12:00, which old_done misses and new_done meets.
    const QDateTime now(QDate(2025, 3, 20), QTime(12, 0), Qt::UTC);
    DocMap obs = {
        {"old_open", j(R"({"urgency":"normal","at":"2025-01-10T08:00:00.000Z"})")},
        {"old_done", j(R"({"urgency":"dringend","resolved":true,"at":"2025-03-05T08:00:00.000Z"})")},  // 15 days back
        {"new_done", j(R"({"urgency":"wichtig","resolved":true,"at":"2025-03-19T08:00:00.000Z"})")},
        {"bad_at", j(R"({"urgency":"wichtig","resolved":true,"at":"gestern"})")},
        {"no_urg", j(R"({"severity":"problem","at":"2025-03-19T08:00:00.000Z"})")},
        {"num_urg", j(R"({"urgency":2,"at":"2025-03-19T08:00:00.000Z"})")},
        {"urgent", j(R"({"urgency":"dringend","at":"2025-03-01T08:00:00.000Z"})")},
        {"odd", j(R"({"urgency":"sofort","at":"2025-03-19T09:00:00.000Z"})")},
        {"normal_new", j(R"({"urgency":"normal","at":"2025-03-18T08:00:00.000Z"})")},
    };
    // Rank goes before time: "urgent" leads although it is older than new_done, and "odd" comes
    // last despite being the newest, because its urgency is unknown. old_open stays in after more
    // than two months as it is unresolved, and bad_at is missing because it is resolved without a
    // readable time.
    EXPECT_EQ(wkIds(wkRecentReports(obs, now)), (std::vector<std::string>{"urgent", "new_done", "normal_new", "old_open", "odd"}));

    DocMap many;
    // Twenty open reports on the days from 10 to 19 March, two for each day. Starting the ids at
    // 10 gives them all two digits. None is filtered out, so only the cap can bring the number
    // down to 15.
    for (int i = 0; i < 20; ++i)
        many["o" + std::to_string(10 + i)] = Doc{{"urgency", "normal"}, {"at", "2025-03-1" + std::to_string(i % 10) + "T08:00:00Z"}};
    EXPECT_EQ(wkRecentReports(many, now).size(), 15u);
}

TEST(WkAlarmText, NamesTextAndKind) {
    // The blanks around the note are trimmed, and the kind label stands on its own line after it.
    EXPECT_EQ(wkAlarmText({"Aki", "Bo"}, " lahmt stark ", QStringLiteral("Lahmheit")),
              QStringLiteral("🚨 Dringende Gesundheitsmeldung – Aki, Bo\nlahmt stark\nLahmheit"));
    // With neither names nor a note, the dash and the middle line both disappear.
    EXPECT_EQ(wkAlarmText({}, "", QStringLiteral("Atmung")), QStringLiteral("🚨 Dringende Gesundheitsmeldung\nAtmung"));
}

TEST(Workplace, TilesByRoleAndGrid) {
    EXPECT_EQ(wkTiles(Role::guide), (std::vector<std::string>{"tours", "find", "health", "gps", "tasks", "messages"}));
    EXPECT_EQ(wkTiles(Role::doghandler).size(), 7u);
    EXPECT_EQ(wkTiles(Role::doghandler).front(), "prep");
    // The two manager roles and the combined role share the full list, in the same order.
    for (Role r : {Role::admin, Role::kennelmanager, Role::guidehandler}) {
        EXPECT_EQ(wkTiles(r), (std::vector<std::string>{"find", "health", "prep", "tours", "gps", "tasks", "handover",
                                                        "equipment", "messages"}));
    }
    struct Case { int width; int columns; double ratio; };
    // 719 and 720 sit on either side of the switch from two columns to three, where the ratio
    // changes too. 1320 is exactly six times 220.
    const Case cases[] = {{300, 2, 1.05}, {700, 2, 1.05}, {719, 2, 1.05}, {720, 3, 1.25}, {1000, 4, 1.25}, {1320, 6, 1.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(wkColumns(c.width), c.columns);
        EXPECT_DOUBLE_EQ(wkTileRatio(wkColumns(c.width)), c.ratio);
    }
    EXPECT_EQ(wkRoleLabel(Role::kennelmanager), QStringLiteral("Kennelmanager"));
    EXPECT_EQ(wkRoleLabel(Role::guidehandler), QStringLiteral("Guide & Doghandler"));
}

// "Meine Aufgaben" holds what the dashboard and the handover hold: a breeder's
// unassigned stage tasks too, a manager's every open task.
TEST(Workplace, MyOpenTasksFollowTheOneRule) {
    // "free" has no assignee but carries a `brKey`, so it counts for both cases. "other" carries
    // one too but belongs to ben, so only the manager sees it. "done" is finished and appears for
    // neither.
    const DocMap tasks = {{"own", j(R"({"assignee":"me"})")},
                          {"free", j(R"({"assignee":"","brKey":"p1:xray"})")},
                          {"other", j(R"({"assignee":"ben","brKey":"p1:us"})")},
                          {"done", j(R"({"assignee":"","done":true})")}};
    struct Case { const char* what; bool manager; std::vector<std::string> ids; };
    const Case cases[] = {
        {"breeder", false, {"free", "own"}},
        {"manager", true, {"free", "other", "own"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DocList mine = wkMyOpenTasks(tasks, c.manager, "me");
        EXPECT_EQ(wkIds(mine), c.ids);
        // Asks the rule itself about every task, including those left out, so the list and
        // isOwnOpenTask cannot drift apart unnoticed.
        for (const auto& [id, t] : tasks)
            EXPECT_EQ(std::count(c.ids.begin(), c.ids.end(), id) == 1, isOwnOpenTask(t, c.manager, "me")) << id;
    }
    // The title takes the same manager flag as the list, since a manager's list also holds tasks
    // of other people.
    EXPECT_EQ(ownTasksTitle(false), QStringLiteral("Meine Aufgaben"));
    EXPECT_EQ(ownTasksTitle(true), QStringLiteral("Offene Aufgaben"));
}

TEST(Workplace, CountsOfTasksNotesAndPrep) {
    const DocMap tasks = {{"t1", j(R"({"title":"A","assignee":"me"})")}, {"t2", j(R"({"title":"B","assignee":"me","done":true})")},
                          {"t3", j(R"({"title":"C","assignee":"ben"})")}, {"t4", j(R"({"assignee":"me","done":"true"})")}};
    // t4 remains open because its `done` is the text "true", not a boolean. t2 is finished and t3
    // belongs to ben.
    EXPECT_EQ(wkIds(wkMyOpenTasks(tasks, false, "me")), (std::vector<std::string>{"t1", "t4"}));
    const DocMap notes = {{"n1", j(R"({"resolved":true})")}, {"n2", j(R"({"resolved":false})")}, {"n3", j(R"({})")}};
    // n2 and n3 count: a note is open when `resolved` is false and also when it is missing.
    EXPECT_EQ(wkOpenNotes(notes), 2);
    // A three-day tour on its middle day, a one-day plan, a finished plan.
    const DocMap plans = {{"p1", j(R"({"date":"2025-03-06","dateEnd":"2025-03-08","status":"geplant"})")},
                          {"p2", j(R"({"date":"2025-03-07","status":"geplant"})")},
                          {"p3", j(R"({"date":"2025-03-07","status":"durchgeführt"})")}};
    // The guide counts the tour and the one-day plan; p3 is left out because of its status.
    EXPECT_EQ(wkPrepCount(plans, "2025-03-07", Role::guide), 2);
    // 7 March is the middle day of p1, so only p2 is left for the doghandler.
    EXPECT_EQ(wkPrepCount(plans, "2025-03-07", Role::doghandler), 1);
    // On its last day p1 counts again for the doghandler, while p2 is over, which again makes one.
    EXPECT_EQ(wkPrepCount(plans, "2025-03-08", Role::doghandler), 1);
}
