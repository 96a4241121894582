/*
 * Checks both lookups on small JSON documents: outDogRefs for order, filtering and labels, and
 * outDogNotes for order, repeats and the death mark. The fixtures put the same dog in several
 * seats and leave out names, dates and kinds, so the fallbacks are covered as well.
 */
#include "training/out_dog_refs.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

using zelvori::tests::j;

// Folds the flag and the label into one string, so a single comparison covers order, source and
// text.
std::vector<std::string> labels(const std::vector<OutRef>& refs) {
    std::vector<std::string> out;
    for (const auto& r : refs) out.push_back(std::string(r.isPlan ? "plan " : "team ") + r.label);
    return out;
}

}  // namespace

TEST(OutDogRefs, LineupsFirstThenOpenPlans) {
    // t1 seats d1 three times yet may appear once; t3 has no name and gives an empty label; t4
    // names d1 only in dogIds, which does not count as a seat.
    const DocMap teams{
        {"t1", j(R"({"name":"Team A","slots":{"leaderL":"d1","team":[{"l":"x","r":"d1"}],"wheelR":"d1"}})")},
        {"t2", j(R"({"name":"Team B","slots":{"leaderL":"d2"}})")},
        {"t3", j(R"({"slots":{"swingR":"d1"}})")},
        {"t4", j(R"({"name":"Nur Liste","dogIds":["d1"]})")},
    };
    // p2 drops out by its status, while p3 stays in although it is closed. p5 has no kind and is
    // labelled as a training.
    const DocMap trainings{
        {"p1", j(R"({"kind":"Tour","date":"2025-03-02","status":"geplant","slots":{"wheelL":"d1"}})")},
        {"p2", j(R"({"kind":"Tour","date":"2025-03-01","status":"durchgeführt","slots":{"wheelL":"d1"}})")},
        {"p3", j(R"({"kind":"Training","closed":true,"slots":{"team":[{"r":"d1"}]}})")},
        {"p4", j(R"({"kind":"Training","date":"2025-03-05","dogIds":["d1"],"slots":{}})")},
        {"p5", j(R"({"date":"2025-03-06","slots":{"leaderR":"d1"}})")},
    };
    EXPECT_EQ(labels(outDogRefs("d1", teams, trainings)),
              (std::vector<std::string>{"team Team A", "team ", "plan Tour 2025-03-02", "plan Training",
                                        "plan Training 2025-03-06"}));
    EXPECT_TRUE(outDogRefs("d9", teams, trainings).empty());
    EXPECT_TRUE(outDogRefs("", teams, trainings).empty());
}

TEST(OutDogNotes, DeceasedAndLeftDogsInLineupOrder) {
    const DocMap dogs{
        {"a", j(R"({"name":"Aska","death":"2025-01-02"})")},
        {"b", j(R"({"name":"Balu","status":"Abgegeben"})")},
        {"c", j(R"({"name":"Chinook","status":"Aktiv"})")},
        {"d", j(R"({"status":"Verstorben"})")},
        {"e", j(R"({"name":"Eik","status":"Abgegeben","death":"2024-12-01"})")},
    };
    // b sits twice and is reported at its first seat; c is active, and g1 and zz are not in the
    // register, so none of these three shows up.
    const Doc lineup = j(R"({"slots":{"leaderL":"b","leaderR":"c","team":[{"l":"a","r":"g1"},{"l":"b","r":"zz"}],
                                       "wheelL":"d","wheelR":"e"}})");
    EXPECT_EQ(outDogNotes(lineup, dogs), (std::vector<std::string>{"Balu", "Aska ✝", "? ✝", "Eik ✝"}));
    EXPECT_TRUE(outDogNotes(j(R"({"name":"leer"})"), dogs).empty());
}
