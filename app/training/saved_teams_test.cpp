/*
 * Checks how a saved line-up is stored, how teams are ordered by name and which text lines
 * describe a team. The tests build their documents from JSON text with j and compare whole
 * results, so a changed key, order or separator fails them. The summary tests hand nameOf to
 * teamSummary as its name lookup and turn the resulting Qt list into standard strings through
 * lines.
 */
#include "training/saved_teams.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

using zelvori::tests::j;

// Stands in for the caller's name lookup; an unknown id gives "". The ticket sign is part of g1's
// name here, while the cross after Bo in the summaries is not, so teamSummary must add it.
std::string nameOf(const std::string& id) {
    if (id == "g1") return "Rex 🎫";
    const std::map<std::string, std::string> names = {{"a", "Alf"}, {"b", "Bo"}, {"c", "Cleo"}, {"x", "Xaver"}};
    auto it = names.find(id);
    return it == names.end() ? "" : it->second;
}

std::vector<std::string> lines(const QStringList& l) {
    std::vector<std::string> out;
    for (const auto& s : l) out.push_back(s.toStdString());
    return out;
}

}  // namespace

TEST(LineupDocument, AllNamedSlotsAndOnlyPairsWithADog) {
    // Of the three pairs only {"", "c"} holds a dog, so one row remains, and its empty left side
    // is still written.
    const Doc doc = lineupDocument("Samstag", {{"leaderL", "a"}, {"wheelR", "b"}}, {{"", ""}, {"", "c"}, {"", ""}});
    EXPECT_EQ(doc.dump(),
              R"({"name":"Samstag","slots":{"leaderL":"a","leaderR":"","swingL":"","swingR":"","team":[{"l":"","r":"c"}],"wheelL":"","wheelR":"b"}})");
    EXPECT_EQ(lineupDocument("Leer", {}, {}).dump(),
              R"({"name":"Leer","slots":{"leaderL":"","leaderR":"","swingL":"","swingR":"","team":[],"wheelL":"","wheelR":""}})");
}

TEST(TeamsByName, LowerCaseOrder) {
    // A byte-wise sort would put "Cup" before "berg". The nameless t4 sorts as empty text and
    // comes first.
    const DocMap teams = {{"t1", j(R"({"name":"berg"})")}, {"t2", j(R"({"name":"Alpen"})")},
                          {"t3", j(R"({"name":"Cup"})")}, {"t4", j(R"({})")}};
    std::vector<std::string> ids;
    for (const auto& [id, doc] : teamsByName(teams)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"t4", "t2", "t1", "t3"}));
}

TEST(TeamSummary, LeavingDogsPositionsAndGuests) {
    const DocMap dogs = {{"a", j(R"({"name":"Alf"})")},
                         {"b", j(R"({"name":"Bo","death":"2025-01-02"})")},
                         {"c", j(R"({"name":"Cleo","status":"Abgegeben"})")}};
    // The empty first pair prints no line but still counts, so g1 and c stand under "Team 2".
    // Neither g1 nor x is in dogs, yet both are listed by name and not reported as leaving.
    const Doc team = j(R"({"name":"T","slots":{"leaderL":"a","leaderR":"b","team":[{"l":"","r":""},{"l":"g1","r":"c"}],
                           "wheelL":"x"}})");
    EXPECT_EQ(lines(teamSummary("t1", team, dogs, {}, false, nameOf)),
              (std::vector<std::string>{"⚠ Nicht mehr im Einsatz: Bo ✝, Cleo", "Leader: Alf, Bo ✝", "Team 2: Rex 🎫, Cleo",
                                        "Wheel: Xaver"}));
    // A dog in two places shows once, under its later label.
    const Doc twice = j(R"({"slots":{"leaderL":"a","swingL":"x","wheelR":"a"}})");
    EXPECT_EQ(lines(teamSummary("t1", twice, dogs, {}, false, nameOf)), (std::vector<std::string>{"Wheel: Alf", "Swing: Xaver"}));
}

TEST(TeamSummary, OpenPlansWhenFull) {
    const Doc team = j(R"({"slots":{"leaderL":"a"}})");
    // For t1, p3 is done and p4 belongs to another team. p2 comes before p1 because of its date,
    // p5 shows its unreadable date as it stands, a missing kind reads "Training" and empty names
    // are dropped.
    const DocMap trainings = {
        {"p1", j(R"({"teamId":"t1","status":"geplant","date":"2025-03-12","time":"09:00","assignedNames":["Anna","","Ben"]})")},
        {"p2", j(R"({"teamId":"t1","status":"unterwegs","date":"2025-03-11","kind":"Tour"})")},
        {"p3", j(R"({"teamId":"t1","status":"durchgeführt","date":"2025-03-01"})")},
        {"p4", j(R"({"teamId":"t2","status":"geplant","date":"2025-03-01"})")},
        {"p5", j(R"({"teamId":"t1","date":"bald","assignedNames":[""]})")},
    };
    EXPECT_EQ(lines(teamSummary("t1", team, {}, trainings, true, nameOf)),
              (std::vector<std::string>{"Leader: Alf", "📅 11.03.2025 · Tour", "📅 12.03.2025 09:00 · Training · Anna, Ben",
                                        "📅 bald · Training"}));
    EXPECT_EQ(lines(teamSummary("t3", team, {}, trainings, true, nameOf)),
              (std::vector<std::string>{"Leader: Alf", "📅 Keine Einplanung"}));
    // With the flag off even the line about missing plans is gone.
    EXPECT_EQ(lines(teamSummary("t3", team, {}, trainings, false, nameOf)), (std::vector<std::string>{"Leader: Alf"}));
}
