/*
 * Runs the heat, breeding dog, history, health check and profile functions on small hand-made
 * registers. BdlMaps owns the maps and hands out a view of them for each call, so a test can add
 * records between calls and look again. Today's date is passed in as a fixed text, which keeps the
 * results independent of the real day. Many records sit exactly on a limit or one day past it, so
 * changing a comparison by one day breaks an expectation.
 */
#include "breeding/br_dog_lists.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

Doc bdj(const std::string& text) { return Doc::parse(text); }

// Must outlive the results taken from its view, because they hold pointers to documents in these
// maps.
struct BdlMaps {
    DocMap dogs, plans, matings, pregs, litters, pups, docs, tasks, care;
    // The nine maps share one type, so the compiler would not notice two of them swapped. Their
    // order here has to match the members of BrData.
    BrData view() const { return BrData{dogs, plans, matings, pregs, litters, pups, docs, tasks, care}; }
    // extra is pasted in right after the date, so it must be empty or begin with a comma, as in
    // ,"heatEnd":"2025-03-09".
    void heat(const std::string& id, const std::string& dog, const std::string& date, const std::string& extra = {}) {
        care[id] = bdj(R"({"type":"Läufigkeit","dogId":")" + dog + R"(","date":")" + date + "\"" + extra + "}");
    }
};

// Keeps the list order, so one comparison checks both which entries were chosen and how they were
// sorted.
std::vector<std::string> bdlIds(const BrEntries& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.first);
    return out;
}

}  // namespace

TEST(BrHeatTab, CyclesPredictionsAndDeadFemales) {
    BdlMaps m;
    m.dogs["d1"] = bdj(R"({"name":"Fee","gender":"Hündin"})");
    m.dogs["d2"] = bdj(R"({"name":"Ida","gender":"Hündin","status":"Verstorben"})");
    m.dogs["d3"] = bdj(R"({"name":"Luna","gender":"Hündin"})");
    // The ids of d1's heats do not follow their dates: c3 lies between c1 and c2. The cycle
    // numbers must come from the dates.
    m.heat("c1", "d1", "2024-01-10");
    m.heat("c2", "d1", "2024-11-10");
    m.heat("c3", "d1", "2024-06-10");
    m.heat("c4", "d2", "2024-08-01");
    m.heat("c5", "d3", "2024-07-10");
    const auto tab = brHeatTab(m.view(), "2025-03-01", 21);
    std::vector<std::string> order;
    std::vector<int> cycles;
    for (const auto& c : tab.cards) {
        order.push_back(c.id);
        cycles.push_back(c.cycle);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"c2", "c4", "c5", "c3", "c1"}));
    // In card order, c2 is d1's third heat, c3 her second and c1 her first. The numbering is kept
    // per dog, so c4 and c5 are both cycle 1.
    EXPECT_EQ(cycles, (std::vector<int>{3, 1, 1, 2, 1}));
    // The heat of 10 November has no recorded end and is far beyond 21 days on 1 March, hence the
    // default-length wording.
    EXPECT_EQ(tab.cards[0].line.toStdString(), "Zyklus 3 · Beginn: 10.11.2024 · Ende voraussichtlich (Standarddauer)");
    // Mean gap 152.5 rounds to 153; one heat gives 182 days; the dead female keeps her card but gets no row.
    ASSERT_EQ(tab.next.size(), 2u);
    EXPECT_EQ(tab.next[0].dogId, "d1");
    // The gaps are 152 days from January to June and 153 from June to November. Adding the rounded
    // mean of 153 days to 2024-11-10 gives this date.
    EXPECT_EQ(tab.next[0].next, "2025-04-12");
    EXPECT_EQ(tab.next[1].dogId, "d3");
    // 2024-07-10 plus 182 days. The date lies before today and is still reported, so predictions
    // are not moved forward once they have passed.
    EXPECT_EQ(tab.next[1].next, "2025-01-08");
}

TEST(BrHeatTab, ChipAndLineByState) {
    struct Case {
        const char* what;
        const char* extra;
        const char* today;
        const char* chip;
        const char* line;
    };
    // The start day counts as day 1, so a heat from 1 March is on day 21 on 21 March and still
    // runs. A passed end that was merely expected asks for a check, while a confirmed one closes
    // the heat.
    const Case cases[] = {
        {"day 21 of 21", "", "2025-03-21", "running", "Zyklus 1 · Beginn: 01.03.2025"},
        {"day 22 of 21", "", "2025-03-22", "ended", "Zyklus 1 · Beginn: 01.03.2025 · Ende voraussichtlich (Standarddauer)"},
        {"expected end yesterday", R"(,"heatEnd":"2025-03-09","heatEndKind":"expected")", "2025-03-10", "check",
         "Zyklus 1 · Beginn: 01.03.2025 · Ende: 09.03.2025 (Voraussichtliches Ende)"},
        {"confirmed end passed", R"(,"heatEnd":"2025-03-09","heatEndKind":"confirmed")", "2025-03-10", "ended",
         "Zyklus 1 · Beginn: 01.03.2025 · Ende: 09.03.2025 (Ende bestätigt)"},
        {"confirmed end ahead", R"(,"heatEnd":"2025-03-12","heatEndKind":"confirmed")", "2025-03-10", "running",
         "Zyklus 1 · Beginn: 01.03.2025 · Ende: 12.03.2025 (Ende bestätigt)"},
    };
    for (const auto& c : cases) {
        // Names the table row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.what);
        BdlMaps m;
        m.dogs["d1"] = bdj(R"({"name":"Fee","gender":"Hündin"})");
        m.heat("c1", "d1", "2025-03-01", c.extra);
        const auto tab = brHeatTab(m.view(), c.today, 21);
        // Stops here if there is no card, because the next lines index the first one.
        ASSERT_EQ(tab.cards.size(), 1u);
        EXPECT_EQ(tab.cards[0].chip, c.chip);
        EXPECT_EQ(tab.cards[0].line.toStdString(), c.line);
    }
    // Only the newest started heat runs: an older one without end is ended at once.
    BdlMaps m;
    // On 6 March this heat is only on day 6 of 21, so its length alone would not end it. The newer
    // heat of 5 March does.
    m.heat("c1", "gone", "2025-03-01");
    m.heat("c2", "gone", "2025-03-05");
    const auto tab = brHeatTab(m.view(), "2025-03-06", 21);
    EXPECT_EQ(tab.cards[0].chip, "running");
    EXPECT_EQ(tab.cards[1].chip, "ended");
    EXPECT_TRUE(tab.next.empty());  // not in the register
}

TEST(BrBreedingDogs, Filters) {
    BdlMaps m;
    // The names mix upper and lower case, and the dogs differ in how they left: a death date,
    // "Abgegeben" or "Verstorben". Fee and Gina are gone as well but have a breeding status.
    m.dogs["a"] = bdj(R"({"name":"anna","breedStatus":"active"})");
    m.dogs["b"] = bdj(R"({"name":"Bella"})");
    m.dogs["c"] = bdj(R"({"name":"Cora","death":"2024-01-01"})");
    m.dogs["d"] = bdj(R"({"name":"Dora","status":"Abgegeben"})");
    m.dogs["e"] = bdj(R"({"name":"Emma","status":"Verstorben"})");
    m.dogs["f"] = bdj(R"({"name":"Fee","breedStatus":"out","death":"2024-01-01"})");
    m.dogs["g"] = bdj(R"({"name":"Gina","breedStatus":"candidate","status":"Abgegeben"})");
    m.dogs["h"] = bdj(R"({"name":"Hera","breedStatus":""})");
    // The sire "x" is not in the register, so it must not produce a row in any filter.
    m.litters["l1"] = bdj(R"({"damId":"e","sireId":"x","birth":"2023-01-01"})");
    // A missing status and an empty one both read as "none". Dogs that are gone stay in, because
    // this filter looks at the status alone.
    EXPECT_EQ(bdlIds(brBreedingDogs(m.view(), "none")), (std::vector<std::string>{"b", "c", "d", "e", "h"}));
    // "all": the dead Cora and the given-away Dora go; Emma stays as a litter's dam, Fee and Gina by their status.
    EXPECT_EQ(bdlIds(brBreedingDogs(m.view(), "all")), (std::vector<std::string>{"a", "b", "e", "f", "g", "h"}));
    // Anna is active and Gina a candidate. Gina counts although she was given away, while Fee's
    // status "out" is not among the three accepted ones.
    EXPECT_EQ(bdlIds(brBreedingDogs(m.view(), "breeding")), (std::vector<std::string>{"a", "g"}));
    EXPECT_EQ(bdlIds(brBreedingDogs(m.view(), "out")), (std::vector<std::string>{"f"}));
}

TEST(BrHistory, DogsLittersAndSuccess) {
    BdlMaps m;
    m.dogs["a"] = bdj(R"({"name":"Zora"})");
    m.dogs["b"] = bdj(R"({"name":"bruno"})");
    m.dogs["c"] = bdj(R"({"name":"Cleo","breedStatus":"candidate"})");
    // Without any litter or mating, Cleo's breeding status is the only reason for a row.
    EXPECT_EQ(bdlIds(brHistoryDogs(m.view())), (std::vector<std::string>{"c"}));
    m.matings["m1"] = bdj(R"({"damId":"a","sireId":"b"})");
    // The mating brings in both parents. The expected order is bruno, Cleo, Zora; a plain byte
    // comparison would put the lower-case name last.
    EXPECT_EQ(bdlIds(brHistoryDogs(m.view())), (std::vector<std::string>{"b", "c", "a"}));

    // The three litters hold the living pups as the text "0", as text that is no number and as a
    // real number. Only the last adds to livingPups and counts as successful.
    m.litters["l2"] = bdj(R"({"damId":"a","birth":"2024-05-01","alive":"0"})");
    m.litters["l1"] = bdj(R"({"damId":"a","birth":"2025-05-01","alive":"abc"})");
    m.litters["l3"] = bdj(R"({"damId":"a","birth":"2023-05-01","alive":3})");
    EXPECT_EQ(bdlIds(brLittersByBirth(m.view())), (std::vector<std::string>{"l1", "l2", "l3"}));
    const auto stats = brDogStats(m.view(), "a");
    EXPECT_EQ(stats.litters.size(), 3u);
    EXPECT_EQ(stats.livingPups, 3);
    EXPECT_EQ(brSuccessfulLitters(stats), 1);
}

TEST(BrHealthCheck, BlocksAndTheirLimits) {
    // The limits follow from this day: 2025-03-05 for vet visits and 2024-03-05 for injuries. v2
    // and i1 lie exactly on them, v1 and i2 one day before.
    const std::string today = "2026-03-05";
    DocMap care;
    auto add = [&](const char* id, const std::string& json) { care[id] = bdj(json); };
    add("m1", R"({"dogId":"d1","type":"Medikament","medName":"Meloxicam","dose":"1 ml","recurrence":"none","date":"2026-03-04"})");
    add("m2", R"({"dogId":"d1","type":"Medikament","note":"Salbe","recurrence":"daily","date":"2025-01-01"})");
    // Has neither a name nor a note, so its line must fall back to the generic word.
    add("m3", R"({"dogId":"d1","type":"Medikament","recurrence":"none","date":"2026-03-05"})");
    add("m4", R"({"dogId":"d1","type":"Medikament","medName":"Alt","recurrence":"daily","date":"2025-01-01","endDate":"2026-03-04"})");
    add("v1", R"({"dogId":"d1","type":"Tierarzt","date":"2025-03-04","note":"Impfcheck"})");
    add("v2", R"({"dogId":"d1","type":"Tierarzt","date":"2025-03-05","note":"Zahnkontrolle"})");
    // Ten years old, to show that examinations have no age limit. x2 is recent enough for the vet
    // block and must still stay out of it.
    add("x1", R"({"dogId":"d1","type":"Tierarzt","date":"2016-01-01","note":"Zuchtuntersuchung – Augen","brExam":"eyes"})");
    add("x2", R"({"dogId":"d1","type":"Tierarzt","date":"2026-01-01","note":"Zuchtuntersuchung – Herz","brExam":"heart"})");
    add("i1", R"({"dogId":"d1","type":"Verletzung","date":"2024-03-05","note":"Pfote"})");
    add("i2", R"({"dogId":"d1","type":"Verletzung","date":"2024-03-04","note":"Ohr"})");
    // Belongs to another dog and would pass the date limit, so only the dogId test keeps it out.
    add("o1", R"({"dogId":"d2","type":"Verletzung","date":"2026-03-01","note":"fremd"})");
    // The dog has no healthNotes, which leaves the third block empty but present.
    const auto blocks = brHealthCheck(bdj(R"({"name":"Fee","allergies":"Huhn","needsVet":true})"), care, "d1", today);
    ASSERT_EQ(blocks.size(), 7u);
    std::vector<std::string> headings;
    for (const auto& b : blocks) headings.push_back(b.heading.toStdString());
    EXPECT_EQ(headings, (std::vector<std::string>{"Allergien", "Tierarztbesuch nötig", "Gesundheitsnotizen",
                                                  "Aktuelle Medikamente", "Verletzungen (24 Monate)",
                                                  "Tierarzt (12 Monate)", "Zuchtuntersuchungen"}));
    EXPECT_EQ(blocks[0].lines, (std::vector<std::string>{"Huhn"}));
    EXPECT_EQ(blocks[1].lines, (std::vector<std::string>{"⚠ Tierarztbesuch nötig"}));
    EXPECT_TRUE(blocks[2].lines.empty());
    // Yesterday's one-off and the ended repeat are not current; today's one-off and an open repeat are.
    EXPECT_EQ(blocks[3].lines, (std::vector<std::string>{"Medikament", "Salbe"}));
    EXPECT_EQ(blocks[4].lines, (std::vector<std::string>{"05.03.2024 · Pfote"}));
    // 365 days back counts, 366 not; examinations never here.
    EXPECT_EQ(blocks[5].lines, (std::vector<std::string>{"05.03.2025 · Zahnkontrolle"}));
    // Newest first, even though x1 comes before x2 by id.
    EXPECT_EQ(blocks[6].lines,
              (std::vector<std::string>{"01.01.2026 · Zuchtuntersuchung – Herz", "01.01.2016 · Zuchtuntersuchung – Augen"}));
}

TEST(BrExamDoc, NoteWithAndWithoutNotes) {
    // Notes of spaces alone must not leave a trailing ": " in the text. Comparing the whole
    // document also catches an added or missing field.
    const Doc d = brExamDoc("d1", "2026-03-05", "hd", "  ", "u1");
    EXPECT_EQ(d, bdj(R"({"by":"u1","createdBy":"u1","dogId":"d1","type":"Tierarzt","date":"2026-03-05","dose":"",
                         "recurrence":"none","note":"Zuchtuntersuchung – HD/ED-Röntgen","brExam":"hd"})"));
    EXPECT_EQ(str(brExamDoc("d1", "2026-03-05", "gene", " PRA frei ", "u1"), "note"), "Zuchtuntersuchung – Gentest: PRA frei");
}

TEST(BrProfile, ShownOnlyWithBreedingData) {
    BdlMaps m;
    m.dogs["max"] = bdj(R"({"name":"Max","gender":"Rüde"})");
    m.dogs["fee"] = bdj(R"({"name":"Fee","gender":"Hündin"})");
    EXPECT_FALSE(brProfileOf(m.view(), "max"));
    EXPECT_FALSE(brProfileOf(m.view(), "nobody"));
    // The pup's sireId is the sole link to Max. With no litter or mating recorded, this offspring
    // alone is enough for a card.
    m.dogs["pup"] = bdj(R"({"name":"Pup","sireId":"max"})");
    const auto male = brProfileOf(m.view(), "max");
    ASSERT_TRUE(male);
    EXPECT_EQ(male->stats.offspring.size(), 1u);
    // Predictions are worked out for females only, so a male's card has none.
    EXPECT_FALSE(male->prediction);

    EXPECT_FALSE(brProfileOf(m.view(), "fee"));
    m.heat("c1", "fee", "2024-07-10");
    const auto female = brProfileOf(m.view(), "fee");
    ASSERT_TRUE(female);
    // The heat made the card appear; the status itself stays "none".
    EXPECT_EQ(female->status, "none");
    ASSERT_TRUE(female->prediction);
    EXPECT_EQ(female->prediction->next, "2025-01-08");

    // A document alone shows the card, by its dog or as owner.
    m.docs["bd1"] = bdj(R"({"ownerKind":"dog","ownerId":"pup","title":"Ahnentafel"})");
    // The document has no dogId and is found through ownerKind and ownerId. The pup has no status
    // and no other record, so the card rests on it alone.
    const auto pup = brProfileOf(m.view(), "pup");
    ASSERT_TRUE(pup);
    EXPECT_EQ(pup->docs.size(), 1u);
}
