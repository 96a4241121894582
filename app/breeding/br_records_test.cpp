/*
 * Compares the lists, card texts, printed rows, start documents and task specs built from breeding
 * records with literal expected values. Most tests fill a RecMaps with small hand-written
 * documents, take a BrData view of it and pass that to the functions under test; the rest hand
 * over documents or plain values directly. The view holds references, so its RecMaps has to stay
 * alive as long as it is used. Expected texts are German, and the last test switches the shared
 * application settings to English for one call and resets them afterwards.
 */
#include "breeding/br_records.h"

#include "core/settings.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

Doc rj(const char* text) { return Doc::parse(text); }

// Owns the nine maps a BrData refers to. view() fills the references by position and they all have
// the same type, so a member moved in BrData would still compile here but feed the wrong map.
struct RecMaps {
    DocMap dogs, plans, matings, pregs, litters, pups, docs, tasks, care;
    BrData view() const { return {dogs, plans, matings, pregs, litters, pups, docs, tasks, care}; }
};

std::vector<std::string> idsOf(const BrEntries& entries) {
    std::vector<std::string> out;
    for (const auto& [id, d] : entries) out.push_back(id);
    return out;
}

using Ids = std::vector<std::string>;

}  // namespace

TEST(BrRecords, ListsNewestFirstAndUndatedLast) {
    RecMaps m;
    // a and d share a start day, so createdAt decides and d with 7 comes before a with 5. b has
    // the largest createdAt but no start day, and still ends last.
    m.plans["a"] = rj(R"({"from":"2025-01-01","createdAt":5})");
    m.plans["b"] = rj(R"({"createdAt":9})");
    m.plans["c"] = rj(R"({"from":"2025-03-01"})");
    m.plans["d"] = rj(R"({"from":"2025-01-01","createdAt":7})");
    // Matings rank by their earliest day, wherever it stands in the list. That puts m4
    // (2024-03-10) before m1 (2024-03-01) and m3, and m2 without any day last.
    m.matings["m1"] = rj(R"({"dates":["2024-03-01"]})");
    m.matings["m2"] = rj(R"({"dates":[]})");
    m.matings["m3"] = rj(R"({"dates":["2024-04-09","2024-02-01"]})");  // first day 2024-02-01
    m.matings["m4"] = rj(R"({"dates":["2024-03-10","2024-03-12"]})");
    m.pregs["p1"] = rj(R"({"due":"2024-05-03","createdAt":1})");
    m.pregs["p2"] = rj(R"({"due":"","createdAt":9})");
    // Same due day as p1, so createdAt decides, and the text "8" ranks above the number 1. p2 has
    // an empty due day and stays last in spite of its 9.
    m.pregs["p3"] = rj(R"({"due":"2024-05-03","createdAt":"8"})");
    m.litters["l1"] = rj(R"({"birth":"2024-05-01"})");
    m.litters["l2"] = rj(R"({})");
    m.litters["l3"] = rj(R"({"birth":"2024-06-10"})");
    const BrData d = m.view();
    EXPECT_EQ(idsOf(brPlansSorted(d)), (Ids{"c", "d", "a", "b"}));
    EXPECT_EQ(idsOf(brMatingsSorted(d)), (Ids{"m4", "m1", "m3", "m2"}));
    EXPECT_EQ(idsOf(brPregsSorted(d)), (Ids{"p3", "p1", "p2"}));
    EXPECT_EQ(idsOf(brLittersSorted(d)), (Ids{"l3", "l1", "l2"}));
}

TEST(BrRecords, CardTexts) {
    // No period at all gives an empty text, while a period with one end shows an ellipsis for the
    // other.
    EXPECT_EQ(brPeriodCard(rj(R"({})")), "");
    EXPECT_EQ(brPeriodCard(rj(R"({"from":"2025-03-01","to":""})")), "Geplanter Zeitraum: 01.03.2025 – …");
    EXPECT_EQ(brPeriodCard(rj(R"({"to":"2025-03-09"})")), "Geplanter Zeitraum: … – 09.03.2025");

    // The days keep their stored order here, unlike in the functions that look for the first day.
    // A value that is not a list gives an empty text.
    EXPECT_EQ(brDatesOf(rj(R"({"dates":["2024-03-03","2024-03-01"]})")), "03.03.2024, 01.03.2024");
    EXPECT_EQ(brDatesOf(rj(R"({"dates":"x"})")), "");
    // A record without a method reads as natural mating, but an unknown method code gets no label
    // instead of that default.
    EXPECT_EQ(brMethodOf(rj(R"({})")), QStringLiteral("Natürliche Deckung"));
    EXPECT_EQ(brMethodOf(rj(R"({"method":"ai"})")), QStringLiteral("Besamung"));
    EXPECT_EQ(brMethodOf(rj(R"({"method":"zz"})")), QString());

    struct Case { const char* what; const char* preg; const char* line; };
    // An estimate of 0 is a given figure and is printed, while an empty text leaves its part out.
    const Case cases[] = {
        {"nothing", R"({"estPups":""})", ""},
        {"only confirmation", R"({"confirmDate":"2024-04-01"})", " · Datum der Bestätigung: 01.04.2024"},
        {"all three", R"({"due":"2024-05-03","confirmDate":"2024-04-01","estPups":0})",
         "Erwarteter Geburtstermin: 03.05.2024 · Datum der Bestätigung: 01.04.2024 · Geschätzte Anzahl Welpen: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(brPregLine(rj(c.preg)), c.line);
    }

    // A blank total shows a dash, but a blank stillborn count shows 0.
    EXPECT_EQ(brLitterCounts(rj(R"({"total":"","alive":5,"stillborn":""})")),
              QStringLiteral("Welpen gesamt: – · lebend geboren: 5 · tot geboren: 0"));
    EXPECT_EQ(brLitterCounts(rj(R"({"total":6,"alive":5,"stillborn":1,"csection":true})")),
              QStringLiteral("Welpen gesamt: 6 · lebend geboren: 5 · tot geboren: 1 · Kaiserschnitt"));
}

TEST(BrRecords, LitterPupsAndTitle) {
    RecMaps m;
    m.dogs["fee"] = rj(R"({"name":"Fee"})");
    m.dogs["dg1"] = rj(R"({"name":"Aki"})");
    m.litters["l1"] = rj(R"({"damId":"fee","sireExt":{"name":"Bolt","kennel":"Nord"},"birth":"2024-05-01"})");
    m.litters["l0"] = rj(R"({"damId":"fee","birth":"2023-05-01","name":"A-Wurf"})");
    // All three pups count for the litter, but only u1 earns the tick, because its dogId is found
    // among the dogs.
    m.pups["u1"] = rj(R"({"litterId":"l1","dogId":"dg1"})");
    m.pups["u2"] = rj(R"({"litterId":"l1","dogId":"gone"})");  // its dog left the register
    m.pups["u3"] = rj(R"({"litterId":"l1"})");
    const BrData d = m.view();
    EXPECT_EQ(brLitterPups(d, "l1"), QStringLiteral("Welpen: 3 · 1 ✓"));
    EXPECT_EQ(brLitterPups(d, "l0"), QStringLiteral("Welpen: 0"));
    // l1 has no name, so its number stands in: l0 of the same dam was born in 2023 and is the
    // first, which makes l1 the second. l0 shows its name, and a dash for the sire it lacks.
    EXPECT_EQ(brLitterTitle(d, "l1"), "#2 · Fee × Bolt (Nord)");
    EXPECT_EQ(brLitterTitle(d, "l0"), "A-Wurf · Fee × –");
}

TEST(BrRecords, PrintedRows) {
    RecMaps m;
    m.dogs["fee"] = rj(R"({"name":"Fee"})");
    m.dogs["max"] = rj(R"({"name":"Max"})");
    m.plans["p1"] = rj(R"({"damId":"fee","sireId":"max","from":"2025-03-01","status":"odd","notes":"n"})");
    m.matings["m1"] = rj(R"({"damId":"fee","sireId":"max","status":"planned","dates":[]})");
    m.pregs["g1"] = rj(R"({"damId":"fee","sireId":"max","status":"open","estPups":""})");
    m.litters["l1"] = rj(R"({"damId":"fee","sireId":"max","name":"B","birth":"2024-05-01","total":"","alive":5,"stillborn":""})");
    m.litters["l2"] = rj(R"({"damId":"fee","sireId":"max","birth":"2024-04-01","total":3,"alive":3})");
    const BrData d = m.view();
    // The status "odd" is in no label table and prints as an empty cell. The open end of the
    // period stays blank here, where the card shows an ellipsis.
    EXPECT_EQ(brPlanRows(d), (std::vector<QStringList>{{"Fee × Max", "01.03.2025 – ", "", "n"}}));
    EXPECT_EQ(brMatingRows(d), (std::vector<QStringList>{{"Fee × Max", "", "Natürliche Deckung", "geplant"}}));
    EXPECT_EQ(brPregRows(d), (std::vector<QStringList>{{"Fee × Max", "", "", "offen"}}));
    // The stillborn cells differ on purpose of the data: l1 stores an empty text and prints an
    // empty cell, l2 has no such field and prints 0. The later birth comes first.
    EXPECT_EQ(brLitterRows(d), (std::vector<QStringList>{{"B – Fee × Max", "01.05.2024", "", "5", ""},
                                                         {"Fee × Max", "01.04.2024", "3", "3", "0"}}));
}

TEST(BrRecords, StartDocumentsCarryTheLinkedRecord) {
    RecMaps m;
    m.plans["p1"] = rj(R"({"damId":"gone","damName":"Asta","sireId":"","sireExt":{"name":"Bolt","kennel":"","reg":"1"},"status":"confirmed"})");
    m.matings["m1"] = rj(R"({"damId":"f","sireId":"s","dates":["2024-03-03","2024-03-01"],"status":"ok"})");
    m.matings["m0"] = rj(R"({"damId":"f","sireId":"s","dates":[]})");
    m.pregs["g1"] = rj(R"({"damId":"f","sireId":"s","due":"2024-05-03"})");
    m.litters["l1"] = rj(R"({"damId":"f","birth":"2024-05-02","name":"A"})");
    const BrData d = m.view();

    // The new mating takes the plan's id, dam name and external sire, but not its status: the plan
    // is confirmed, the mating starts as planned and without days.
    const Doc fromPlan = brMatingStart(d, "", "p1");
    EXPECT_EQ(fromPlan["planId"], "p1");
    EXPECT_EQ(fromPlan["damName"], "Asta");
    EXPECT_EQ(fromPlan["sireExt"]["name"], "Bolt");
    EXPECT_EQ(fromPlan["status"], "planned");
    EXPECT_TRUE(fromPlan["dates"].empty());
    // An existing mating wins over the plan passed with it, so its own status is kept.
    EXPECT_EQ(brMatingStart(d, "m1", "p1")["status"], "ok");
    // When neither id is found, no planId is set, so the start document never links to a plan that
    // is not there.
    EXPECT_FALSE(brMatingStart(d, "missing", "gone").contains("planId"));

    EXPECT_EQ(brPregStart(d, "", "m1")["due"], "2024-05-03");  // first day 2024-03-01 + 63
    // Without a mating day there is nothing to count from, so the due day is an empty text.
    EXPECT_EQ(brPregStart(d, "", "m0")["due"], "");
    EXPECT_EQ(brPregStart(d, "", "m1")["status"], "open");
    EXPECT_EQ(brPregStart(d, "missing", "")["status"], "open");

    // The birth is the day passed in, not the due day 2024-05-03 of the pregnancy.
    const Doc fromPreg = brLitterStart(d, "", "g1", "2024-05-05");
    EXPECT_EQ(fromPreg["pregId"], "g1");
    EXPECT_EQ(fromPreg["sireId"], "s");
    EXPECT_EQ(fromPreg["birth"], "2024-05-05");
    // A stored litter keeps its own birth; the day passed in is for new ones.
    EXPECT_EQ(brLitterStart(d, "l1", "g1", "2024-05-05")["birth"], "2024-05-02");
    // Comparing the whole document shows that no empty dam, sire or pregnancy fields are added
    // when nothing is linked.
    EXPECT_EQ(brLitterStart(d, "", "", "2024-05-05"), rj(R"({"birth":"2024-05-05"})"));
}

TEST(BrRecords, DamNameKeepsTheRecordedOneOfADeletedDam) {
    RecMaps m;
    m.dogs["fee"] = rj(R"({"name":"Fee"})");
    const Doc stored = rj(R"({"damId":"gone","damName":"Asta"})");
    const Doc other = rj(R"({"damId":"gone2","damName":"Bea"})");
    const BrData d = m.view();
    // The register name comes first. For a dam that is gone, the listed records are searched for
    // one with the same damId, so other is passed over and stored gives the name.
    EXPECT_EQ(brDamNameFor(d, "fee", {&stored}), "Fee");
    EXPECT_EQ(brDamNameFor(d, "gone", {&other, &stored}), "Asta");
    EXPECT_EQ(brDamNameFor(d, "gone", {&other}), "–");  // another dam's name is never borrowed
    // A null entry in the list is allowed and skipped.
    EXPECT_EQ(brDamNameFor(d, "gone", {nullptr}), "–");
}

TEST(BrRecords, MatingDaysAndDue) {
    // Five entries become two: blanks drop out, the repeated day is kept once and the rest is
    // sorted.
    EXPECT_EQ(brMatingDays({"2024-03-03", "", "2024-03-01", "2024-03-03", ""}), (Ids{"2024-03-01", "2024-03-03"}));
    EXPECT_TRUE(brMatingDays({"", ""}).empty());
    const Doc m = rj(R"({"dates":["2024-03-03","2024-03-01"]})");
    // From 2024-03-01, 30 days lead to 31 March, 30 more to 30 April and the last 3 of the 63 to 3
    // May.
    EXPECT_EQ(brDueFrom(&m), "2024-05-03");
    EXPECT_EQ(brDueFrom(nullptr), "");
}

TEST(BrRecords, LitterCountsDerived) {
    using N = std::optional<long long>;
    struct Case { const char* what; N total, alive, still; N wantTotal, wantAlive; };
    // Whichever count follows from the other two is filled in: 7 less 1 gives 6 alive, and 5 plus
    // 1 gives a total of 6. Two stillborn alone mean a total of 2 with 0 alive. A total alone says
    // nothing about how many live, so alive stays open.
    const Case cases[] = {
        {"alive from total", 7, std::nullopt, 1, 7, 6},
        {"total from alive and stillborn", std::nullopt, 5, 1, 6, 5},
        {"only stillborn", std::nullopt, std::nullopt, 2, 2, 0},
        {"nothing given", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"total alone", 4, std::nullopt, std::nullopt, 4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = brLitterDerive({c.total, c.alive, c.still});
        EXPECT_EQ(r.total, c.wantTotal);
        EXPECT_EQ(r.alive, c.wantAlive);
        EXPECT_EQ(r.stillborn, c.still);
    }
    // A count that is not given is stored as an empty text, which keeps it apart from a real 0.
    EXPECT_EQ(brCountValue(std::nullopt), Doc(""));
    EXPECT_EQ(brCountValue(6), Doc(6));
}

TEST(BrRecords, VetTimeAndKey) {
    struct Case { const char* typed; std::optional<std::string> stored; };
    // No value means the input is refused, an empty text means no time was given. Accepted times
    // are trimmed and the hour is padded to two digits; the minutes need both digits and the last
    // valid time is 23:59.
    const Case cases[] = {{"", ""},          {"  ", ""},        {"9:30", "09:30"}, {" 09:05 ", "09:05"},
                          {"23:59", "23:59"}, {"0:00", "00:00"}, {"9.30", std::nullopt}, {"24:00", std::nullopt},
                          {"12:60", std::nullopt}, {"930", std::nullopt}, {"9:3", std::nullopt}, {"123:00", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(brVetTime(c.typed), c.stored);
    }

    RecMaps m;
    m.dogs["fee"] = rj(R"({"name":"Fee"})");
    m.pregs["g1"] = rj(R"({"damId":"fee"})");
    const BrData d = m.view();
    // A blank name adds nothing to the key, and the title uses the label of "other" instead.
    const BrTaskSpec other = brVetSpec(d, "g1", "2024-04-02", "other", "  ", "09:30");
    EXPECT_EQ(other.key, "g1:vet:2024-04-02:other");
    EXPECT_EQ(other.title, "Tierarzttermin Sonstiges: Fee");
    EXPECT_EQ(other.dogId, "fee");
    EXPECT_EQ(other.time, "09:30");
    // The typed name is trimmed first, then goes into both the key and the title.
    const BrTaskSpec named = brVetSpec(d, "g1", "2024-04-02", "other", " Zahnkontrolle ", "");
    EXPECT_EQ(named.key, "g1:vet:2024-04-02:other:Zahnkontrolle");
    EXPECT_EQ(named.title, "Tierarzttermin Zahnkontrolle: Fee");
    // A name typed for another kind is not used.
    EXPECT_EQ(brVetSpec(d, "g1", "2024-04-02", "us", "x", "").key, "g1:vet:2024-04-02:us");

    // The key stays the same in another language; the title follows it.
    auto& s = AppSettings::instance();
    s.resetForTests();
    s.setSettingsDir(tests::tempDir("brrecords"));
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    s.load();
    s.setLang("en");
    const BrTaskSpec english = brVetSpec(d, "g1", "2024-04-02", "other", "", "");
    // Reset before the checks, so the English setting does not reach tests that expect German
    // texts.
    s.resetForTests();
    EXPECT_EQ(english.key, other.key);
    EXPECT_NE(english.title, other.title);
}
