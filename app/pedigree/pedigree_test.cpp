/*
 * Runs the pedigree functions on small dog maps built inside the tests, so the expected values can
 * be traced by hand. The first tests read stored parents through current and older keys and turn
 * form input into document fields. The validation tests pass such parent fields next to the dog's
 * own fields and pin the message that comes out, with dates on both sides of the age and death
 * limits. The rest walks ancestors through a loop, collects the patches for a deleted dog and
 * checks day numbers. Expected messages are German literals, so rewording one breaks its test.
 */
#include "pedigree/pedigree.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::pedigree;

namespace {
// An empty gender or birth leaves the key out instead of storing "", so the rules meet a dog with
// nothing recorded.
Doc dog(const char* name, const char* gender = "", const char* birth = "") {
    Doc d = {{"name", name}};
    if (*gender) d["gender"] = gender;
    if (*birth) d["birth"] = birth;
    return d;
}
// Both helpers fill ParentInput by position, so reordering its members would silently put values
// into the wrong fields.
ParentInput reg(const char* id) { return {"dog", id, "", "", ""}; }
ParentInput ext(const char* name, const char* kennel = "", const char* r = "") { return {"ext", "", name, kennel, r}; }
}  // namespace

TEST(ParentRef, KeyFormsAndFallbacks) {
    DocMap dogs = {{"d1", dog("Aron", "Rüde")}};
    struct Case {
        const char* what;
        Doc dog;
        bool present;
        bool internal;
        const char* name;
        const char* kennel;
    };
    // The name and kennel columns are compared for external parents only; an internal parent is
    // checked by its id and by the document it points to.
    const Case cases[] = {
        {"registered by sireId", {{"sireId", "d1"}}, true, true, "", ""},
        {"gone parent falls back to the plain name", {{"sireId", "gone"}, {"sire", "Aron"}}, true, false, "Aron", ""},
        {"empty sireId hides sireDogId", {{"sireId", ""}, {"sireDogId", "d1"}}, false, false, "", ""},
        {"absent sireId lets sireDogId count", {{"sireDogId", "d1"}}, true, true, "", ""},
        {"null sireId lets sireDogId count", {{"sireId", nullptr}, {"sireDogId", "d1"}}, true, true, "", ""},
        {"ext map", {{"sireExt", {{"name", "Bo"}, {"kennel", "K"}, {"reg", "R"}}}}, true, false, "Bo", "K"},
        {"ext map without name, older keys",
         {{"sireExt", {{"name", ""}}}, {"sireName", " Cid "}, {"sireKennel", "Z"}},
         true,
         false,
         "Cid",
         "Z"},
        {"nothing recorded", {{"sire", "  "}}, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = parentRef(dogs, &c.dog, "sire");
        // The assertion leaves the test on a mismatch, and the next line skips cases without a
        // parent, so r is dereferenced only when it holds one.
        ASSERT_EQ(r.has_value(), c.present);
        if (!r) continue;
        EXPECT_EQ(r->internal, c.internal);
        if (c.internal) {
            EXPECT_EQ(r->id, "d1");
            EXPECT_EQ((*r->dog)["name"], "Aron");
        } else {
            EXPECT_EQ(r->ext.name, c.name);
            EXPECT_EQ(r->ext.kennel, c.kennel);
        }
    }
    EXPECT_FALSE(parentRef(dogs, nullptr, "dam"));
    Doc d = {{"damExt", {{"name", "Mia"}, {"kennel", "K"}, {"reg", "1"}}}};
    auto in = parentInputOf(dogs, &d, "dam");
    EXPECT_EQ(in.kind, "ext");
    EXPECT_EQ(in.name, "Mia");
    EXPECT_EQ(parentInputOf(dogs, nullptr, "dam").kind, "unknown");
}

TEST(PedFormRead, FieldsAndErrors) {
    DocMap dogs = {{"s", dog("Sam", "Rüde")}, {"m", dog("Mia", "Hündin")}, {"c", dog("Kid")}};
    // Kid is a child of Sam, so offering Kid as a parent of Sam below would close the loop s, c,
    // s.
    dogs["c"]["sireId"] = "s";

    auto ok = pedFormRead(dogs, "", reg("s"), ext("  Lady ", " K ", " R1 "));
    ASSERT_FALSE(ok.error);
    EXPECT_EQ(ok.fields["sire"], "Sam");
    EXPECT_EQ(ok.fields["sireId"], "s");
    EXPECT_TRUE(ok.fields["sireExt"].is_null());
    EXPECT_EQ(ok.fields["dam"], "Lady");
    EXPECT_EQ(ok.fields["damId"], "");
    EXPECT_EQ(ok.fields["damExt"], (Doc{{"name", "Lady"}, {"kennel", "K"}, {"reg", "R1"}}));

    auto none = pedFormRead(dogs, "", ParentInput{}, ParentInput{});
    ASSERT_FALSE(none.error);
    EXPECT_EQ(none.fields["sire"], "");
    EXPECT_TRUE(none.fields["damExt"].is_null());

    EXPECT_EQ(*pedFormRead(dogs, "", reg(""), {}).error, "Bitte einen Hund aus der Liste wählen.");
    EXPECT_EQ(*pedFormRead(dogs, "s", reg("s"), {}).error,
              "Ein Hund kann nicht sein eigener Vater oder seine eigene Mutter sein.");
    EXPECT_TRUE(pedFormRead(dogs, "s", reg("c"), {}).error->startsWith("Zirkulärer Stammbaum"));
    EXPECT_EQ(*pedFormRead(dogs, "", {}, ext("  ")).error, "Bitte einen Namen für den externen Hund eintragen.");
    // Mia is a Hündin and stands on the sire side too, yet the expected message is about using one
    // dog twice: gender is left to pedValidateDog.
    EXPECT_EQ(*pedFormRead(dogs, "", reg("m"), reg("m")).error, "Vater und Mutter müssen verschiedene Hunde sein.");
    // A new dog may take any register dog; the cycle rule needs a stored dog.
    EXPECT_TRUE(pedCanBeParent(dogs, "", "c"));
    EXPECT_FALSE(pedCanBeParent(dogs, "", "nope"));
}

TEST(PedValidateDog, ParentRules) {
    DocMap dogs = {{"s", dog("Sam", "Rüde", "2018-01-01")},
                   {"f", dog("Fee", "Hündin", "2018-01-01")},
                   {"m", dog("Mia", "Hündin", "2018-01-01")}};
    // The death date lies 485 days after Mia's birth, so a child born around it passes the age
    // rule and only the death rule can decide.
    dogs["m"]["death"] = "2019-05-01";
    auto parents = [](const char* sireId, const char* damId) { return Doc{{"sireId", sireId}, {"damId", damId}}; };
    const QString wrongGender = "Vater muss ein Rüde und Mutter eine Hündin sein.";
    const QString tooYoung = "Ein Elternteil muss deutlich älter sein als das Kind (mindestens ca. 10 Monate).";

    EXPECT_EQ(pedValidateDog(dogs, "", dog("X", "", "2019-01-01"), parents("f", "")), wrongGender);
    // 2018-01-01 + 299 days = 2018-10-27; + 300 = 2018-10-28
    EXPECT_EQ(pedValidateDog(dogs, "", dog("X", "", "2018-10-27"), parents("s", "")), tooYoung);
    EXPECT_FALSE(pedValidateDog(dogs, "", dog("X", "", "2018-10-28"), parents("s", "")));
    // Unparsable birth counts as day 0.
    EXPECT_EQ(pedValidateDog(dogs, "", dog("X", "", "soon"), parents("s", "")), tooYoung);
    EXPECT_EQ(pedValidateDog(dogs, "", dog("X", "", "2019-05-02"), parents("", "m")),
              "Die Mutter war bei der Geburt des Hundes schon gestorben.");
    // A birth on the day of death itself is still accepted; the day after, as above, is not.
    EXPECT_FALSE(pedValidateDog(dogs, "", dog("X", "", "2019-05-01"), parents("", "m")));

    // A wrong-gender parent already stored on the dog is accepted again; age still applies.
    Doc stored = dog("X", "", "2020-01-01");
    // Stored under the older key while the new parent fields use sireId, so the comparison has to
    // recognise the same dog through both forms.
    stored["sireDogId"] = "f";
    dogs["x"] = stored;
    EXPECT_FALSE(pedValidateDog(dogs, "x", stored, parents("f", "")));
    // The child is born 31 days after Fee, far below the 300 days needed.
    EXPECT_EQ(pedValidateDog(dogs, "x", dog("X", "", "2018-02-01"), parents("f", "")), tooYoung);
}

TEST(PedValidateDog, OffspringRules) {
    // Kid is born 516 days after Sam. Moving Sam's birth to 2019-01-01 below leaves 151 days,
    // which is too few for the stored child.
    DocMap dogs = {{"s", dog("Sam", "Rüde", "2018-01-01")}, {"k", dog("Kid", "", "2019-06-01")}};
    dogs["k"]["sireId"] = "s";
    const Doc none = Doc::object();
    EXPECT_TRUE(pedValidateDog(dogs, "s", dog("Sam", "Hündin", "2018-01-01"), none)->startsWith("Das Geschlecht"));
    // Without a gender there is nothing that contradicts being Kid's sire, so clearing it passes.
    EXPECT_FALSE(pedValidateDog(dogs, "s", dog("Sam", "", "2018-01-01"), none));
    EXPECT_TRUE(pedValidateDog(dogs, "s", dog("Sam", "Rüde", "2019-01-01"), none)->startsWith("Dieses Geburtsdatum"));
}

TEST(PedAncestors, CycleEndsAndDetach) {
    // a has b as sire and b has a as dam, so a walk that did not remember visited ids would never
    // end. The loop also puts the starting dog a into its own ancestor set.
    DocMap dogs = {{"a", {{"name", "A"}, {"sireId", "b"}}},
                   {"b", {{"name", "B"}, {"damId", "a"}, {"chip", "123"}}},
                   {"c", {{"name", "C"}, {"sireId", "b"}, {"damDogId", "b"}}}};
    auto ids = pedAncestorIds(dogs, dogs["a"]);
    EXPECT_EQ(ids, (std::set<std::string>{"a", "b"}));
    EXPECT_FALSE(pedCanBeParent(dogs, "a", "b"));

    auto patches = pedDetachDeleted(dogs, "b");
    // c names b on both sides, once by an older key, and still gets a single patch that holds
    // both.
    ASSERT_EQ(patches.size(), 2u);
    // The whole patch is compared, so extra keys for the dam side would fail. b's chip "123" ends
    // up as reg, and its missing kennel becomes "".
    EXPECT_EQ(patches["a"], (Doc{{"sireExt", {{"name", "B"}, {"kennel", ""}, {"reg", "123"}}}, {"sireId", ""}, {"sire", "B"}}));
    EXPECT_TRUE(patches["c"].contains("damExt"));
    EXPECT_TRUE(patches["c"].contains("sireExt"));
    EXPECT_TRUE(pedDetachDeleted(dogs, "zz").empty());
    EXPECT_TRUE(pedDetachDeleted({{"x", {{"name", "X"}}}}, "x").empty());
}

TEST(PedDayNum, DatesAndDateTimes) {
    EXPECT_EQ(_dayNum("1970-01-02"), 1);
    // The time of day must not push the number to the next day, even at 23:30.
    EXPECT_EQ(_dayNum("2024-03-31T23:30:00"), _dayNum("2024-03-31"));
    EXPECT_EQ(_dayNum("nonsense"), 0);
    EXPECT_TRUE(pedDeceased({{"status", "Verstorben"}}));
    EXPECT_TRUE(pedDeceased({{"death", "2020-01-01"}}));
    EXPECT_FALSE(pedDeceased({{"status", "Abgegeben"}}));
}
