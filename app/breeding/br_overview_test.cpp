/*
 * Checks which stored breeding records reach which section of the overview, in what order, and how
 * their label and detail texts read. A test fills the plain maps of Maps with JSON documents,
 * hands brOverview a view of them with a fixed today and a heat length of 21 days, then looks up a
 * section by key. Many records are there to be left out, so item counts matter as much as texts.
 * The later tests cover document lists, count fields and mating days. Tests share nothing but the
 * constant day and two small helpers, so their order doesn't matter.
 */
#include "breeding/br_docs.h"
#include "breeding/br_overview.h"

#include "core/settings.h"
#include "health/heat.h"
#include "breeding/br_test_maps.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

using zelvori::tests::j;

// Plain maps behind a view, filled per test.
using zelvori::breeding::testing::Maps;

// Passed as today to each overview call, so results don't depend on the clock. The ages and spans
// in the fixtures are counted from it; moving it changes which records are current.
const char* kToday = "2026-03-05";

// Returns a reference into the given vector, so the caller has to keep that vector in a variable;
// a temporary would be gone before the section is read.
const BrOverviewSection& section(const std::vector<BrOverviewSection>& all, const char* key) {
    for (const auto& s : all)
        if (s.key == key) return s;
    // Static because a reference to it leaves the function. ADD_FAILURE marks the test as failed
    // without stopping it, so the caller goes on with a section that has no items.
    static const BrOverviewSection none;
    ADD_FAILURE() << "no section " << key;
    return none;
}

// Reduces a section to its labels, so that one comparison checks count, order and text together.
std::vector<std::string> labels(const BrOverviewSection& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items) out.push_back(i.label);
    return out;
}

}  // namespace

// The sections exist even without a single record. Both lists are compared whole, so adding,
// dropping or moving a section fails here. Targets may repeat: pregs, due and tasks lead to the
// same one, and the key "heats" goes to "heat".
TEST(BrOverview, EmptyKennelHasEightEmptySectionsInOrder) {
    Maps m;
    const auto all = brOverview(m.view(), kToday, 21);
    std::vector<std::string> keys, targets;
    for (const auto& s : all) {
        keys.push_back(s.key);
        targets.push_back(s.target);
        EXPECT_TRUE(s.items.empty()) << s.key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"plans", "heats", "matings", "pregs", "due", "litters", "pups", "tasks"}));
    EXPECT_EQ(targets, (std::vector<std::string>{"plans", "heat", "matings", "pregs", "pregs", "litters", "pups", "pregs"}));
    EXPECT_EQ(all[0].title.toStdString(), "Aktive Zuchtplanungen");
    EXPECT_EQ(all[7].title.toStdString(), "Wichtige Termine");
}

// One set of records feeds four sections, because pregnancies are read twice: once for the
// confirmed ones and once for the expected births.
TEST(BrOverview, PlansMatingsAndPregnancies) {
    Maps m;
    m.dogs["d1"] = j(R"({"name":"Fee","gender":"Hündin"})");
    m.dogs["d2"] = j(R"({"name":"Max","gender":"Rüde"})");
    // Of the three plans the cancelled one drops out. The third names its sire by an external
    // record instead of a register id.
    m.plans["p1"] = j(R"({"damId":"d1","sireId":"d2","status":"planned","from":"2026-04-01"})");
    m.plans["p2"] = j(R"({"damId":"d1","sireId":"d2","status":"cancelled"})");
    m.plans["p3"] = j(R"({"damId":"d1","sireExt":{"name":"Bolt","kennel":"North"},"status":"mated"})");
    // Today is the 5th: m1 has a day ahead but failed, m2 is planned without days, m3 includes
    // today itself and m4 was yesterday. That leaves m2 and m3.
    m.matings["m1"] = j(R"({"damId":"d1","sireId":"d2","status":"fail","dates":["2026-03-10"]})");
    m.matings["m2"] = j(R"({"damId":"d1","sireId":"d2","status":"planned"})");
    m.matings["m3"] = j(R"({"damId":"d1","sireId":"d2","status":"done","dates":["2026-03-05","2026-03-03"]})");
    m.matings["m4"] = j(R"({"damId":"d1","sireId":"d2","status":"done","dates":["2026-03-04"]})");
    // g1 is confirmed with a due day, g2 open with an earlier one, g3 confirmed without one, and
    // g4 has the status "not". The confirmed section takes g1 and g3, the due section g2 and g1.
    m.pregs["g1"] = j(R"({"damId":"d1","sireId":"d2","status":"confirmed","due":"2026-05-02"})");
    m.pregs["g2"] = j(R"({"damId":"d1","sireId":"d2","status":"open","due":"2026-04-20"})");
    m.pregs["g3"] = j(R"({"damId":"d1","sireId":"d2","status":"confirmed"})");
    m.pregs["g4"] = j(R"({"damId":"d1","sireId":"d2","status":"not","due":"2026-04-01"})");
    const auto all = brOverview(m.view(), kToday, 21);

    const auto& plans = section(all, "plans");
    ASSERT_EQ(plans.items.size(), 2u);
    EXPECT_EQ(plans.items[0].label, "Fee × Max");
    EXPECT_EQ(plans.items[0].detail, "01.04.2026");
    // An external sire shows its kennel in brackets after the name. A plan without a from day has
    // an empty detail rather than a placeholder.
    EXPECT_EQ(plans.items[1].label, "Fee × Bolt (North)");
    EXPECT_EQ(plans.items[1].detail, "");

    // A failed mating never counts, a planned one even without days, others only with a day ahead.
    const auto& matings = section(all, "matings");
    ASSERT_EQ(matings.items.size(), 2u);
    EXPECT_EQ(matings.items[0].detail, "");
    // Once a mating qualifies by today's date, its earlier day is shown as well. The days keep
    // their stored order, the 5th before the 3rd.
    EXPECT_EQ(matings.items[1].detail, "05.03.2026, 03.03.2026");

    const auto& confirmed = section(all, "pregs");
    ASSERT_EQ(confirmed.items.size(), 2u);
    EXPECT_EQ(confirmed.items[0].detail, "Erwarteter Geburtstermin: 02.05.2026");
    EXPECT_EQ(confirmed.items[1].detail, "");

    const auto& due = section(all, "due");
    ASSERT_EQ(due.items.size(), 2u);
    // Sorted by due day and not by id, so g2 in April precedes g1 in May. An open pregnancy is
    // enough for this section.
    EXPECT_EQ(due.items[0].detail, "20.04.2026");
    EXPECT_EQ(due.items[1].detail, "02.05.2026");
}

// Apart from Fee's, the entries fail for different reasons: the dog has died, was given away or
// isn't in the register, or its heat without an end day began 63 days ago, past the limit of 21.
TEST(BrOverview, RunningHeatsOnlyOfDogsInTheKennel) {
    Maps m;
    m.dogs["d1"] = j(R"({"name":"Fee","gender":"Hündin"})");
    m.dogs["d2"] = j(R"({"name":"Ida","gender":"Hündin","death":"2026-03-01"})");
    m.dogs["d3"] = j(R"({"name":"Kira","gender":"Hündin","status":"Abgegeben"})");
    m.dogs["d4"] = j(R"({"name":"Lou","gender":"Hündin"})");
    m.care["c1"] = j(R"({"type":"Läufigkeit","dogId":"d1","date":"2026-03-01","heatEnd":"2026-03-20","heatEndKind":"expected"})");
    m.care["c2"] = j(R"({"type":"Läufigkeit","dogId":"d2","date":"2026-03-01"})");
    m.care["c3"] = j(R"({"type":"Läufigkeit","dogId":"d3","date":"2026-03-01"})");
    m.care["c4"] = j(R"({"type":"Läufigkeit","dogId":"gone","date":"2026-03-01"})");
    m.care["c5"] = j(R"({"type":"Läufigkeit","dogId":"d4","date":"2026-01-01"})");  // past the 21 days
    const auto all = brOverview(m.view(), kToday, 21);
    const auto& heats = section(all, "heats");
    ASSERT_EQ(heats.items.size(), 1u);
    EXPECT_EQ(heats.items[0].label, "Fee");
    // The stored end day is shown although it is an expected one and still lies ahead.
    EXPECT_EQ(heats.items[0].detail, "01.03.2026 – 20.03.2026");
}

// Only a dog's current heat is listed: an older one still open by its own
// dates is not, nor one that starts after today; a tie of start days goes to the larger id.
TEST(BrOverview, HeatsListedAreTheDogsCurrentOnes) {
    Maps m;
    for (const char* dog : {"d1", "d2", "d3", "d4", "d5"}) m.dogs[dog] = j(R"({"gender":"Hündin"})");
    m.dogs["d1"]["name"] = "Alma";
    m.dogs["d2"]["name"] = "Bea";
    m.dogs["d3"]["name"] = "Cleo";
    m.dogs["d4"]["name"] = "Dora";
    m.dogs["d5"]["name"] = "Elli";
    // Alma: an expected end long passed ("check"), then a newer heat.
    m.care["a_old"] = j(R"({"type":"Läufigkeit","dogId":"d1","date":"2026-01-01","heatEnd":"2026-01-20","heatEndKind":"expected"})");
    // Without an end day the limit of 21 days decides. This heat began eight days before today, so
    // it is running.
    m.care["a_new"] = j(R"({"type":"Läufigkeit","dogId":"d1","date":"2026-02-25"})");
    // Bea: the newer heat starts after today; the older one stays current.
    m.care["b_now"] = j(R"({"type":"Läufigkeit","dogId":"d2","date":"2026-03-01"})");
    m.care["b_next"] = j(R"({"type":"Läufigkeit","dogId":"d2","date":"2026-03-09"})");
    // Cleo: two heats on one day; the larger id counts.
    m.care["c_1"] = j(R"({"type":"Läufigkeit","dogId":"d3","date":"2026-03-02"})");
    // c_2 ended yesterday by a confirmed day, so Cleo is not listed. If c_1 were picked instead
    // she would be, as it began three days ago and has no end.
    m.care["c_2"] = j(R"({"type":"Läufigkeit","dogId":"d3","date":"2026-03-02","heatEnd":"2026-03-04","heatEndKind":"confirmed"})");
    // Dora: the current heat has ended, an older open one does not come back.
    m.care["d_old"] = j(R"({"type":"Läufigkeit","dogId":"d4","date":"2026-02-20","heatEnd":"2026-02-28","heatEndKind":"expected"})");
    m.care["d_new"] = j(R"({"type":"Läufigkeit","dogId":"d4","date":"2026-03-01","heatEnd":"2026-03-03","heatEndKind":"confirmed"})");
    // Elli: a heat without a start day, and one that is no heat.
    m.care["e_none"] = j(R"({"type":"Läufigkeit","dogId":"d5"})");
    // Dated yesterday, so its type alone keeps it out.
    m.care["e_other"] = j(R"({"type":"Impfung","dogId":"d5","date":"2026-03-04"})");
    const auto all = brOverview(m.view(), kToday, 21);
    // Bea comes first although her name sorts after Alma's: her heat began on the 1st, Alma's in
    // the month before.
    EXPECT_EQ(labels(section(all, "heats")), (std::vector<std::string>{"Bea", "Alma"}));
    // The same as the care rules say entry by entry.
    std::vector<std::string> running;
    // heatEntryRunning receives care entries but no dogs, so the comparison works because the five
    // dogs here are all in the kennel. The ids come out in map order, which is why Alma's entry
    // leads here and not in the section.
    for (const auto& [id, entry] : m.care)
        if (health::heatEntryRunning(m.care, id, kToday, 21)) running.push_back(id);
    EXPECT_EQ(running, (std::vector<std::string>{"a_new", "b_now"}));
}

TEST(BrOverview, CurrentLittersAndPupsInTheKennel) {
    Maps m;
    m.dogs["d1"] = j(R"({"name":"Fee","gender":"Hündin"})");
    m.dogs["a1"] = j(R"({"name":"Adoptiert"})");
    // 2026-03-05 minus 100 days is 2025-11-25.
    m.litters["l1"] = j(R"({"name":"A-Wurf","damId":"d1","birth":"2025-11-25"})");
    // One day past the limit of 100, and its pup is sold, so this litter isn't listed. l3 is just
    // as old but stays because of a reserved pup; its dam isn't in the register, so damName
    // supplies the label. The birth of l4 isn't in year-month-day form, and it isn't listed
    // either.
    m.litters["l2"] = j(R"({"damId":"d1","birth":"2025-11-24"})");
    m.litters["l3"] = j(R"({"damId":"gone","damName":"Oma","birth":"2025-11-24"})");
    m.litters["l4"] = j(R"({"damId":"d1","birth":"24.11.2025"})");
    // u1 and u4 are listed. u2 is sold, u5 is dead, and u3 already has a dog in the register
    // although its status still says litter.
    m.pups["u1"] = j(R"({"litterId":"l3","status":"reserved","tempId":"Rot"})");
    m.pups["u2"] = j(R"({"litterId":"l2","status":"sold","name":"Sold"})");
    m.pups["u3"] = j(R"({"litterId":"l1","status":"litter","dogId":"a1","name":"Taken"})");
    m.pups["u4"] = j(R"({"litterId":"l1","status":"stays"})");
    m.pups["u5"] = j(R"({"litterId":"l1","status":"dead","name":"Gone"})");
    const auto all = brOverview(m.view(), kToday, 21);

    const auto& litters = section(all, "litters");
    // A litter without a name takes the dam's name in its place, hence Oma twice. An unknown sire
    // is shown as a dash.
    EXPECT_EQ(labels(litters), (std::vector<std::string>{"A-Wurf · Fee × –", "Oma · Oma × –"}));
    EXPECT_EQ(litters.items[0].detail, "25.11.2025");

    const auto& pups = section(all, "pups");
    // Rot is the tempId of u1, used because there is no name. u4 has neither and shows a question
    // mark.
    EXPECT_EQ(labels(pups), (std::vector<std::string>{"Rot", "?"}));
    EXPECT_EQ(pups.items[0].detail, "reserviert");
    EXPECT_EQ(pups.items[1].detail, "bleibt im Kennel");
}

TEST(BrOverview, AtMostTwelveOpenBreedingTasksByDue) {
    Maps m;
    for (int i = 0; i < 15; ++i) {
        Doc t = Doc::object();
        t["title"] = "T" + std::to_string(i);
        t["brKey"] = "l1:step" + std::to_string(i);
        // The due days are out of step with the index: i = 3 gives the 23rd, i = 12 the 12th. A
        // list kept in id or insertion order would therefore fail.
        t["due"] = "2026-03-" + std::string(i < 5 ? "2" : "1") + std::to_string(i % 10);
        t["done"] = false;
        m.tasks["t" + std::to_string(i)] = t;
    }
    // x1 and x2 are due before the fifteen tasks and would lead the list if they got in, but x1 is
    // done and x2 has no brKey. x3 has a brKey but an empty due day.
    m.tasks["x1"] = j(R"({"title":"done","brKey":"l1:a","due":"2026-01-01","done":true})");
    m.tasks["x2"] = j(R"({"title":"plain","due":"2026-01-01"})");
    m.tasks["x3"] = j(R"({"title":"no day","brKey":"l1:b","due":""})");
    const auto all = brOverview(m.view(), kToday, 21);
    const auto& tasks = section(all, "tasks");
    ASSERT_EQ(tasks.items.size(), 12u);
    // Days 10..14 (T10..T14), 15..19 (T5..T9), then 20 and 21 (T0, T1); the three latest are left out.
    EXPECT_EQ(tasks.items.front().label, "T10");
    EXPECT_EQ(tasks.items.front().detail, "10.03.2026");
    EXPECT_EQ(tasks.items.back().label, "T1");
    // The three extra titles begin with a small letter, so this check shows that none of them
    // slipped in.
    for (const auto& i : tasks.items) EXPECT_TRUE(i.label[0] == 'T') << i.label;
}

// A document belongs to its owner by kind and id together: d has the same owner id under another
// kind, e the same kind with another id.
TEST(BrDocs, ListOrderLineAndCount) {
    Maps m;
    m.docs["a"] = j(R"({"ownerKind":"plan","ownerId":"p1","title":"Alt","cat":"vet","date":"2025-01-02"})");
    m.docs["b"] = j(R"({"ownerKind":"plan","ownerId":"p1","title":"Ohne Datum","cat":"lab","date":"","url":"Ordner 3"})");
    m.docs["c"] = j(R"({"ownerKind":"plan","ownerId":"p1","title":"Neu","cat":"weird","date":"2026-02-01","url":"https://x"})");
    m.docs["d"] = j(R"({"ownerKind":"dog","ownerId":"p1","title":"Hund"})");
    m.docs["e"] = j(R"({"ownerKind":"plan","ownerId":"p2","title":"Anderer"})");
    const auto docs = brDocsOf(m.view(), "plan", "p1");
    ASSERT_EQ(docs.size(), 3u);
    // The newest date comes first, and b without a date goes last.
    EXPECT_EQ(docs[0].first, "c");
    EXPECT_EQ(docs[1].first, "a");
    EXPECT_EQ(docs[2].first, "b");
    // An unknown category leaves an empty piece between two separators, whereas a missing date or
    // url goes together with its separator, as the next two lines show.
    EXPECT_EQ(brDocLine(*docs[0].second).toStdString(), "01.02.2026 ·  · https://x");
    EXPECT_EQ(brDocLine(*docs[1].second).toStdString(), "02.01.2025 · Tierarztunterlagen");
    EXPECT_EQ(brDocLine(*docs[2].second).toStdString(), "Laborbericht · Ordner 3");
    EXPECT_EQ(brDocCount(m.view(), "plan", "p1"), 3);
    EXPECT_EQ(brDocCount(m.view(), "dog", "p1"), 1);
    EXPECT_EQ(brDocCount(m.view(), "mating", "p1"), 0);
}

// The braces hold title, category, date and url. A title of blanks gives no document; otherwise
// title and url are trimmed and the date may stay empty. dogId is the owner id for a dog and empty
// for a plan.
TEST(BrDocs, NewDocumentFields) {
    EXPECT_FALSE(brDocNew("plan", "p1", {"   ", "vet", "2026-03-05", "x"}));
    const auto plan = brDocNew("plan", "p1", {"  Befund ", "lab", "", "  Schrank 2 "});
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)["title"], "Befund");
    EXPECT_EQ((*plan)["url"], "Schrank 2");
    EXPECT_EQ((*plan)["date"], "");
    EXPECT_EQ((*plan)["dogId"], "");
    const auto dog = brDocNew("dog", "d1", {"Pedigree", "pedigree", "2026-03-05", ""});
    ASSERT_TRUE(dog);
    EXPECT_EQ((*dog)["dogId"], "d1");
    EXPECT_EQ((*dog)["ownerKind"], "dog");
}

// Blank text means no value, while text that isn't a whole number counts as 0, as does a negative
// number. Twenty nines don't fit a long long and are capped at kBrIntMax; the same digits with a
// minus end at 0.
TEST(BrFormValues, WholeNumbersOfCountFields) {
    struct Case {
        const char* text;
        std::optional<long long> value;
    };
    const Case cases[] = {
        {"", std::nullopt},     {"   ", std::nullopt}, {"7", 7},        {" +12 ", 12},  {"-3", 0},
        {"3.5", 0},             {"3,5", 0},            {"abc", 0},      {"+", 0},       {"0", 0},
        {"99999999999999999999", kBrIntMax},           {"-99999999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(_int(c.text), c.value) << '"' << c.text << '"';
}

// The earliest day wins, not the first stored: the list begins with the 7th and gives the 1st. A
// null pointer, a missing or empty list, and a dates value that is plain text instead of a list
// give the empty text.
TEST(BrFormValues, FirstMatingDay) {
    EXPECT_EQ(_first(nullptr), "");
    const Doc none = j(R"({"status":"planned"})");
    const Doc empty = j(R"({"dates":[]})");
    const Doc some = j(R"({"dates":["2026-03-07","2026-03-01","2026-03-04"]})");
    const Doc bad = j(R"({"dates":"2026-03-01"})");
    EXPECT_EQ(_first(&none), "");
    EXPECT_EQ(_first(&empty), "");
    EXPECT_EQ(_first(&some), "2026-03-01");
    EXPECT_EQ(_first(&bad), "");
}
