/*
 * Tests of the breeding rules on small in-memory documents: the heat checks, the heat documents,
 * the dog choices and the preset end kind. Today's day, the writing member and the write time are
 * arguments, so results do not hang on the clock. Stored heats are built with brHeatNewDoc and
 * then fed to brHeatChange, so the second relies on the first. The test of French name order
 * changes the shared AppSettings and resets them before and after its work.
 */
#include "breeding/breeding.h"
#include "core/settings.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {
using zelvori::tests::j;
}  // namespace

// Birth 2020-05-01 and today 2025-03-10 are the bounds: a start one day outside either one
// (2020-04-30, 2025-03-11) fails. The last two rows share their dates and differ only in the end
// kind.
TEST(BrHeatCheck, MessagesInOrder) {
    const DocMap dogs = {{"f", j(R"({"name":"Fee","gender":"Hündin","birth":"2020-05-01"})")}};
    struct Case { const char* what; const char* dog; const char* end; const char* kind; const char* start; const char* msg; };
    const Case cases[] = {
        {"no dog", "", "", "confirmed", "2025-03-01", "Bitte einen Hund wählen."},
        {"no start", "f", "", "confirmed", "", "Bitte ein Datum eintragen."},
        {"end before start", "f", "2025-02-01", "confirmed", "2025-03-01", "Das Ende darf nicht vor dem Beginn liegen."},
        {"start in future", "f", "", "confirmed", "2025-03-11", "Das Datum liegt in der Zukunft."},
        {"before birth", "f", "", "confirmed", "2020-04-30", "Das Datum liegt vor der Geburt der Hündin."},
        {"confirmed end in future", "f", "2025-03-11", "confirmed", "2025-03-01", "Ein bestätigtes Ende darf nicht in der Zukunft liegen."},
        {"expected end in future", "f", "2025-03-11", "expected", "2025-03-01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No message becomes empty text here, so "" in a row means the input is accepted.
        EXPECT_EQ(brHeatCheck(dogs, c.dog, c.end, c.kind, c.start, "2025-03-10").value_or(QString()).toStdString(), c.msg);
    }
}

TEST(BrHeat, NewDocAndChangeKeepOrClearEndStamps) {
    HeatInput in{"f", "2025-03-01", "", "confirmed", "ruhig"};
    // The dumped text is compared, so key order counts too. Without an end, the given kind
    // "confirmed" is not stored, nor are an author and time of the end.
    EXPECT_EQ(brHeatNewDoc(in, "u1", 1000).dump(),
              R"({"by":"u1","createdBy":"u1","dogId":"f","type":"Läufigkeit","date":"2025-03-01","heatEnd":"","dose":"","recurrence":"none","note":"ruhig"})");
    in.end = "2025-03-20";
    const Doc stored = brHeatNewDoc(in, "u1", 1000);
    EXPECT_EQ(stored["heatEndAt"], 1000);
    // Unchanged end and kind keep who set it and when.
    EXPECT_FALSE(brHeatChange(stored, in, "u2", 2000).contains("heatEndBy"));
    // The end stays 2025-03-20; a new kind alone makes u2 its author.
    in.endKind = "expected";
    EXPECT_EQ(brHeatChange(stored, in, "u2", 2000)["heatEndBy"], "u2");
    in.end.clear();
    // The cleared values are written out, because a key absent from the patch leaves the stored
    // value as it is. The kind still set in the input is dropped with the end.
    EXPECT_EQ(brHeatChange(stored, in, "u2", 2000).dump(),
              R"({"dogId":"f","date":"2025-03-01","note":"ruhig","heatEnd":"","heatEndKind":"","heatEndBy":"","heatEndAt":0})");
}

TEST(BrDogs, LiveFemalesAndChoices) {
    const DocMap dogs = {{"a", j(R"({"name":"zora","gender":"Hündin","breedStatus":"active"})")},
                         {"b", j(R"({"name":"Anna","gender":"Hündin"})")},
                         {"c", j(R"({"name":"Bella","gender":"Hündin","death":"2024-01-01"})")},
                         {"d", j(R"({"name":"Max","gender":"Rüde"})")}};
    const auto live = brLiveDogs(dogs, "Hündin");
    // Bella is left out by her death day and Max by his gender.
    ASSERT_EQ(live.size(), 2u);
    const auto choices = brDogChoices(dogs, live, "c");
    std::vector<std::string> labels;
    for (const auto& c : choices) labels.push_back(c.label);
    // zora leads as the only dog with a breeding status; the others count as "none" and follow by
    // name. Bella is back only because she is the current dog.
    EXPECT_EQ(labels, (std::vector<std::string>{"zora", "Anna", "Bella ✝"}));
    EXPECT_FALSE(brCanEdit(std::optional<Membership>()));
    Membership vet;
    vet.role = Role::vet;
    // The vet role alone gives no edit right; the "breeding" permission below does.
    EXPECT_FALSE(brCanEdit(vet));
    vet.perms = {"breeding"};
    EXPECT_TRUE(brCanEdit(vet));
}

// A French kennel's dam picker: "Étoile" before "Neige", as French orders names.
TEST(BrDogs, ChoicesInTheMembersLanguageOrder) {
    auto& s = AppSettings::instance();
    s.resetForTests();
    // Set before the language, so that whatever setLang stores goes to the temporary directory.
    s.setSettingsDir(tests::tempDir("brdogs_lang"));
    s.setLang("fr");
    const DocMap dogs = {{"n", j(R"({"name":"Neige","gender":"Hündin"})")},
                         {"e", j(R"({"name":"Étoile","gender":"Hündin"})")},
                         {"a", j(R"({"name":"alba","gender":"Hündin"})")}};
    std::vector<std::string> labels;
    for (const auto& c : brDogChoices(dogs, brLiveDogs(dogs, "Hündin"), "")) labels.push_back(c.label);
    s.resetForTests();
    // No dog has a breeding status, so the name alone decides. Byte order would give Neige, alba,
    // Étoile.
    EXPECT_EQ(labels, (std::vector<std::string>{"alba", "Étoile", "Neige"}));
}

TEST(BrHeat, PresetKindAndTakenStart) {
    const Doc expected = j(R"({"dogId":"f","type":"Läufigkeit","date":"2025-03-01","heatEnd":"2025-03-05","heatEndKind":"expected"})");
    // The expected end lies five days before today and still presets "expected".
    EXPECT_EQ(brHeatPresetKind("c1", &expected, "2025-03-10"), "expected");
    EXPECT_EQ(brHeatPresetKind("", nullptr, "2025-03-10"), "confirmed");
    const DocMap care = {{"c1", expected}};
    EXPECT_TRUE(brHeatStartTaken(care, "f", "2025-03-01"));
    EXPECT_FALSE(brHeatStartTaken(care, "f", "2025-03-02"));
}
