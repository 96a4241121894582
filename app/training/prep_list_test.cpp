/*
 * Covers the preparation list in the order its data flows: the phase of a day, the selection of
 * plans for that day, then title and lines of a single plan. Plans are written as JSON texts, so
 * missing, blank and malformed fields can be fed in directly. Expected lines are compared as
 * complete lists, which also fixes their order and shows that nothing extra is printed.
 */
#include "training/prep_list.h"

#include "core/settings.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

using zelvori::tests::j;

std::vector<std::string> prepIdsOf(const DocList& list) {
    std::vector<std::string> out;
    for (const auto& [id, plan] : list) out.push_back(id);
    return out;
}

// Knows only d1 and d2; the empty result for other ids plays the unknown dog.
QString label(const std::string& id) {
    if (id == "d1") return QStringLiteral("Aki 🏅");
    if (id == "d2") return QStringLiteral("Balu");
    return {};
}

}  // namespace

TEST(PrepList, PhaseOfADay) {
    // `plan` is JSON text that is parsed in the loop, and `what` names the failing case in the
    // test output.
    struct Case { const char* what; const char* plan; const char* day; const char* phase; };
    const Case cases[] = {
        {"one day", R"({"date":"2025-03-12"})", "2025-03-12", "both"},
        {"end missing", R"({"date":"2025-03-12","dateEnd":""})", "2025-03-12", "both"},
        {"end before date", R"({"date":"2025-03-12","dateEnd":"2025-03-10"})", "2025-03-12", "both"},
        {"first of three", R"({"date":"2025-03-12","dateEnd":"2025-03-14"})", "2025-03-12", "start"},
        {"middle of three", R"({"date":"2025-03-12","dateEnd":"2025-03-14"})", "2025-03-13", "mid"},
        {"last of three", R"({"date":"2025-03-12","dateEnd":"2025-03-14"})", "2025-03-14", "end"},
        {"before", R"({"date":"2025-03-12","dateEnd":"2025-03-14"})", "2025-03-11", ""},
        {"after", R"({"date":"2025-03-12","dateEnd":"2025-03-14"})", "2025-03-15", ""},
        {"no date", R"({"dateEnd":"2025-03-14"})", "2025-03-14", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(prepPhase(j(c.plan), c.day), c.phase);
    }
}

TEST(PrepList, PlansOfADay) {
    const DocMap plans{
        {"tour", j(R"({"kind":"Tour","status":"geplant","date":"2025-03-12","dateEnd":"2025-03-14","time":"09:00"})")},
        {"early", j(R"({"status":"geplant","date":"2025-03-13","time":"07:30"})")},
        {"untimed", j(R"({"status":"geplant","date":"2025-03-13"})")},
        {"running", j(R"({"status":"unterwegs","date":"2025-03-13","time":"10:00"})")},
        {"done", j(R"({"status":"durchgeführt","date":"2025-03-13"})")},
        {"closed", j(R"({"status":"geplant","closed":true,"date":"2025-03-13"})")},
        {"nodate", j(R"({"status":"geplant"})")},
    };
    // Sorted by time text: "" for untimed, then 07:30, 09:00 and 10:00. The done, closed and
    // undated plans are missing, while the running one stays.
    EXPECT_EQ(prepIdsOf(prepToursOn(plans, "2025-03-13", false)),
              (std::vector<std::string>{"untimed", "early", "tour", "running"}));
    // A dog handler does not see the tour's middle day, but its first and last.
    EXPECT_EQ(prepIdsOf(prepToursOn(plans, "2025-03-13", true)), (std::vector<std::string>{"untimed", "early", "running"}));
    // 03-12 and 03-14 are the tour's first and last day, so skipping middle days must not remove
    // it there.
    EXPECT_EQ(prepIdsOf(prepToursOn(plans, "2025-03-12", true)), (std::vector<std::string>{"tour"}));
    EXPECT_EQ(prepIdsOf(prepToursOn(plans, "2025-03-14", true)), (std::vector<std::string>{"tour"}));
    EXPECT_TRUE(prepToursOn(plans, "2025-03-15", false).empty());
}

TEST(PrepList, TileTitleAndLines) {
    // This test has no fixture, so the settings are reset by hand before texts are compared.
    AppSettings::instance().resetForTests();
    // "s2" has no name and, like the unlisted "gone", must not show up in the equipment line.
    const DocMap equipment{{"s1", j(R"({"type":"trailer","name":"Hänger"})")}, {"s2", j(R"({"type":"lamp"})")}};
    // The slots hold each seat case: d1 known, g1 a guest, both swing seats empty, x9 unknown and
    // d2 beside an empty seat. The text "kaputt" among the guests is no object and has to be
    // passed over.
    const Doc tour = j(R"({"kind":"Tour","tourName":"Seenrunde","tourType":"Tagestour","teamName":"Stamm","time":"09:00","timeEnd":"16:00",
        "assignedNames":["Anna","","Bert"],"equipIds":["s1","s2","gone"],
        "guests":[{"id":"g1","name":"Gastwuff"},"kaputt"],
        "slots":{"leaderL":"d1","leaderR":"g1","swingL":"","swingR":"","team":[{"l":"x9","r":""}],"wheelL":"d2","wheelR":""},
        "gespanne":[{"id":"u1","type":"guest","guideUid":"u2","dogIds":["d3","d4"]}],"assignedTo":["u1","u2"]})");
    EXPECT_EQ(prepTileTitle(tour), "09:00–16:00 · Seenrunde · Stamm");
    // The empty swing pair gives no line, whereas the pair with x9 gives "Team 1: " without a
    // name. The 2 dogs in the counts match d3 and d4 of the unit, not the four ids in the slots.
    EXPECT_EQ(prepTileLines(tour, "start", equipment, label),
              (QStringList{"▶ Start: Teams vorbereiten", "Guide: Anna, Bert", "2 Guides, 1 Gäste-Vurizaz, 2 Hunde",
                           "🚚 Hänger", "Leader: Aki 🏅, Gastwuff 🎫", "Team 1: ", "Wheel: Balu"}));

    const Doc training = j(R"({"time":"07:30","tourType":"Tagestour","gespanne":[{"id":"u1","dogIds":["d3"]}]})");
    // Without a `tourName` the title falls back to `tourType`, even though this plan is no tour.
    EXPECT_EQ(prepTileTitle(training), "07:30 · Tagestour");
    EXPECT_EQ(prepTileTitle(j(R"({"kind":"Training"})")), "Training");
    EXPECT_EQ(prepTileTitle(j(R"({})")), "Training");
    // A blank end time must not leave a dangling dash behind the start.
    EXPECT_EQ(prepTileTitle(j(R"({"time":"07:30","timeEnd":""})")), "07:30 · Training");
    // A training with units shows no counts; no line-up says so.
    EXPECT_EQ(prepTileLines(training, "end", equipment, label),
              (QStringList{"🏁 Rückkehr: Hunde versorgen und zurückbringen", "Noch kein Team zugeordnet"}));
    EXPECT_EQ(prepTileLines(training, "both", equipment, label)[0],
              "▶ Start und Rückkehr: Teams vorbereiten, danach Hunde versorgen");
    // A middle day has no task, so only the hint about the missing line-up remains.
    EXPECT_EQ(prepTileLines(training, "mid", equipment, label), (QStringList{"Noch kein Team zugeordnet"}));
    // The older positions of a plan without a slot map.
    const Doc old = j(R"({"dogIds":["d2","d1"],"positions":{"d1":"Leader","d2":"Wheel"}})");
    // Rows follow the positions, leader before wheel, although `dogIds` lists d2 first.
    EXPECT_EQ(prepTileLines(old, "", equipment, label), (QStringList{"Leader: Aki 🏅", "Wheel: Balu"}));
}
