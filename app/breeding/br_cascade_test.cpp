/*
 * Exercises the link effects and the dialog checks on small in-memory maps, without a repository.
 * Each effect test builds the linked records, passes in the saved field set and compares the
 * returned batch as text lines, so a surplus change fails as much as a lacking one. The check
 * tests run tables of inputs against a fixed "today" and compare the German message, where an
 * empty text stands for accepted input. SCOPED_TRACE puts the case name into the failure output of
 * the table loops.
 */
#include "breeding/br_cascade.h"
#include "breeding/br_test_maps.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

using zelvori::tests::j;

using zelvori::breeding::testing::Maps;

using zelvori::breeding::testing::msg;

// "coll/id key=value" lines of a batch, in its order.
std::vector<std::string> lines(const BrPatches& p) {
    // Collections and ids come out sorted, while the fields of one record keep the order they were
    // set in; the expected lists rely on both. A value that is not text would make get throw.
    std::vector<std::string> out;
    for (const auto& [coll, byId] : p)
        for (const auto& [id, fields] : byId)
            for (auto it = fields.begin(); it != fields.end(); ++it)
                out.push_back(coll + "/" + id + " " + it.key() + "=" + it.value().get<std::string>());
    return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(BrLinkEffects, MatingMarksItsPlanMated) {
    // `planStatus` is what the plan holds before the save and `saved` is the mating's new status.
    // Only a planned or confirmed plan may move, and only if the mating itself is past "planned".
    struct Case { const char* what; const char* planStatus; const char* saved; Lines effects; };
    const Case cases[] = {
        {"confirmed plan, mating done", "confirmed", "done", {"brPlans/pl status=mated"}},
        {"planned plan, mating open", "planned", "open", {"brPlans/pl status=mated"}},
        {"mating still planned", "confirmed", "planned", {}},
        {"plan already done", "done", "done", {}},
        {"plan cancelled", "cancelled", "ok", {}},
        {"plan mated", "mated", "done", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Maps m;
        m.plans["pl"] = Doc{{"status", c.planStatus}};
        m.matings["m1"] = Doc{{"planId", "pl"}, {"status", c.saved}};
        // The saved fields are the stored record itself, as in a view taken after saving. No
        // earlier first day is given, which leaves the due step out of this test.
        EXPECT_EQ(lines(brLinkEffectsMating(m.view(), "m1", m.matings["m1"], std::nullopt)), c.effects);
    }
    Maps m;
    // A plan id that finds no record must give no patch; writing one would address a plan that
    // does not exist.
    EXPECT_TRUE(brLinkEffectsMating(m.view(), "m1", j(R"({"planId":"gone","status":"done"})"), std::nullopt).empty());
}

TEST(BrLinkEffects, MovedFirstMatingDayMovesOnlyADerivedDue) {
    Maps m;
    // 2024-03-01 plus 63 days is 2024-05-03, so this due counts as derived. The next three records
    // each break one condition: another due, status "born", another mating.
    m.pregs["derived"] = j(R"({"matingId":"m1","status":"confirmed","due":"2024-05-03"})");
    m.pregs["typed"] = j(R"({"matingId":"m1","status":"open","due":"2024-05-05"})");
    m.pregs["born"] = j(R"({"matingId":"m1","status":"born","due":"2024-05-03"})");
    m.pregs["other"] = j(R"({"matingId":"m2","status":"open","due":"2024-05-03"})");
    // The first day is now one day later than the 2024-03-01 passed below, and the empty planId
    // keeps plan changes out of the result.
    const Doc saved = j(R"({"dates":["2024-03-02","2024-03-04"],"status":"done","planId":""})");
    EXPECT_EQ(lines(brLinkEffectsMating(m.view(), "m1", saved, std::string("2024-03-01"))),
              (Lines{"brPreg/derived due=2024-05-04"}));
    // Same first day, or no earlier day: nothing moves.
    EXPECT_TRUE(brLinkEffectsMating(m.view(), "m1", saved, std::string("2024-03-02")).empty());
    EXPECT_TRUE(brLinkEffectsMating(m.view(), "m1", saved, std::nullopt).empty());
}

TEST(BrLinkEffects, PregnancyResultReachesItsMating) {
    // The two results are not symmetric: "confirmed" leaves an "ok" mating unwritten, but "not"
    // turns even that one into "fail".
    struct Case { const char* what; const char* matingStatus; const char* saved; Lines effects; };
    const Case cases[] = {
        {"confirmed makes it ok", "done", "confirmed", {"brMat/m1 status=ok"}},
        {"already ok", "ok", "confirmed", {}},
        {"not makes even ok fail", "ok", "not", {"brMat/m1 status=fail"}},
        {"open changes nothing", "done", "open", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Maps m;
        m.matings["m1"] = Doc{{"status", c.matingStatus}};
        EXPECT_EQ(lines(brLinkEffectsPreg(m.view(), Doc{{"matingId", "m1"}, {"status", c.saved}})), c.effects);
    }
    Maps m;
    // The view has no matings, so the id leads nowhere and even "not" has no effect.
    EXPECT_TRUE(brLinkEffectsPreg(m.view(), j(R"({"matingId":"gone","status":"not"})")).empty());
}

TEST(BrLinkEffects, LitterCompletesTheChain) {
    Maps m;
    // Starting from "cancelled" shows that a litter sets its plan to done whatever the plan's
    // status was.
    m.plans["pl"] = j(R"({"status":"cancelled"})");
    m.matings["m1"] = j(R"({"planId":"pl","status":"done"})");
    // The empty due is what lets the birth day be filled in; p2 has a due, which must survive the
    // litter.
    m.pregs["p1"] = j(R"({"matingId":"m1","status":"confirmed","due":""})");
    m.pregs["p2"] = j(R"({"matingId":"","status":"open","due":"2024-05-01"})");
    // The pregnancy is patched first but listed last, because the batch is sorted by collection.
    // Within p1, status precedes due as it was set first.
    EXPECT_EQ(lines(brLinkEffectsLitter(m.view(), j(R"({"pregId":"p1","birth":"2024-05-03"})"))),
              (Lines{"brMat/m1 status=ok", "brPlans/pl status=done", "brPreg/p1 status=born", "brPreg/p1 due=2024-05-03"}));
    // p2 names no mating, so the walk ends after the pregnancy and neither mating nor plan is
    // touched.
    EXPECT_EQ(lines(brLinkEffectsLitter(m.view(), j(R"({"pregId":"p2","birth":"2024-05-03"})"))),
              (Lines{"brPreg/p2 status=born"}));
    EXPECT_TRUE(brLinkEffectsLitter(m.view(), j(R"({"pregId":"","birth":"2024-05-03"})")).empty());
}

TEST(BrChecks, MatingFirstFailureWins) {
    Maps m;
    // The dam's birth day is the lower limit; the failing case uses the day before it, 2020-04-30.
    m.dogs["f"] = j(R"({"name":"Fee","birth":"2020-05-01"})");
    using Days = std::vector<std::string>;
    // The "no dam" case also lacks days and still expects the dam message, which pins the order of
    // the rules.
    struct Case { const char* what; const char* dam; Days days; const char* status; const char* msg; };
    const Case cases[] = {
        {"no dam", "", {}, "done", "Bitte die Mutter (Hündin) wählen."},
        {"no days", "f", {}, "done", "Bitte ein Datum eintragen."},
        {"planned without days", "f", {}, "planned", ""},
        {"future day", "f", {"2025-03-01", "2025-03-11"}, "done", "Das Datum liegt in der Zukunft."},
        {"planned in the future", "f", {"2025-03-11"}, "planned", ""},
        {"before the dam's birth", "f", {"2020-04-30"}, "done", "Das Datum liegt vor der Geburt der Hündin."},
        {"fine", "f", {"2025-03-10"}, "ok", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Today is 2025-03-10: that day passes for a finished mating, while 2025-03-11 passes only
        // as planned.
        EXPECT_EQ(msg(brMatingCheck(m.view(), c.dam, c.days, c.status, "2025-03-10")), c.msg);
    }
}

TEST(BrChecks, PregnancyAgainstTheFirstMatingDay) {
    Maps m;
    // The days are stored in descending order on purpose. If the first list entry were used
    // instead of the earliest day, the case on 2024-03-01 would be refused.
    m.matings["m1"] = j(R"({"dates":["2024-03-05","2024-03-01"]})");
    struct Case { const char* what; const char* confirm; const char* due; const char* mating; const char* msg; };
    const Case cases[] = {
        {"confirmed before mating", "2024-02-28", "2024-05-03", "m1", "Die Bestätigung liegt vor dem Deckdatum."},
        {"due before mating", "", "2024-02-28", "m1", "Der errechnete Termin liegt vor dem Deckdatum."},
        {"on the first day", "2024-03-01", "2024-03-01", "m1", ""},
        {"without mating nothing applies", "2000-01-01", "2000-01-01", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(msg(brPregCheck(m.view(), c.confirm, c.due, c.mating)), c.msg);
    }
}

TEST(BrChecks, LitterFirstFailureWins) {
    Maps m;
    m.dogs["f"] = j(R"({"name":"Fee","birth":"2020-05-01"})");
    // With two mating days the later one is the limit: a birth on 2024-03-03 is refused and one on
    // 2024-03-04 accepted.
    m.matings["m1"] = j(R"({"dates":["2024-03-01","2024-03-03"]})");
    m.pregs["p1"] = j(R"({"matingId":"m1"})");
    using N = std::optional<long long>;
    // An empty N stands for a count field left blank, which is not the same as 0 for `total`.
    struct Case { const char* what; N alive; const char* birth; const char* dam; N still; N total; const char* msg; };
    const Case cases[] = {
        {"no dam", {}, "2024-05-03", "", {}, {}, "Bitte die Mutter (Hündin) wählen."},
        {"no birth", {}, "", "f", {}, {}, "Bitte ein Datum eintragen."},
        {"future", {}, "2025-03-11", "f", {}, {}, "Das Datum liegt in der Zukunft."},
        {"before the dam", {}, "2020-04-01", "f", {}, {}, "Das Datum liegt vor der Geburt der Hündin."},
        {"on the last mating day", {}, "2024-03-03", "f", {}, {}, "Der Wurf kann nicht vor oder am Deckdatum geboren sein."},
        {"the day after", {}, "2024-03-04", "f", {}, {}, ""},
        {"more born than total", 4, "2024-05-03", "f", 2, 5, "Lebend + tot geboren dürfen nicht mehr als „gesamt“ sein."},
        {"exactly total", 3, "2024-05-03", "f", 2, 5, ""},
        {"no total never refuses", 4, "2024-05-03", "f", 2, {}, ""},
        {"empty stillborn counts 0", 6, "2024-05-03", "f", {}, 5, "Lebend + tot geboren dürfen nicht mehr als „gesamt“ sein."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case goes through pregnancy p1, so the mating days apply throughout and the other
        // births must lie after them to reach the count rule.
        EXPECT_EQ(msg(brLitterCheck(m.view(), c.alive, c.birth, c.dam, "p1", c.still, "2025-03-10", c.total)), c.msg);
    }
}

TEST(BrChecks, HeatOverTheView) {
    Maps m;
    m.dogs["f"] = j(R"({"name":"Fee","birth":"2020-05-01"})");
    // The end is one day after today; only its kind differs between the two calls, and an expected
    // end may lie ahead.
    EXPECT_EQ(msg(brHeatCheck(m.view(), "f", "2025-03-11", "confirmed", "2025-03-01", "2025-03-10")),
              "Ein bestätigtes Ende darf nicht in der Zukunft liegen.");
    EXPECT_EQ(msg(brHeatCheck(m.view(), "f", "2025-03-11", "expected", "2025-03-01", "2025-03-10")), "");
}
