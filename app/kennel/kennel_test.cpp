/*
 * Checks the pen helpers on small handmade documents, chiefly at their edges: blank or null
 * fields, keys and statuses in the wrong case, and a dog housed twice. The expected texts are
 * written out in full, so a change to a separator or symbol shows up here.
 */
#include "kennel/kennel.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::kennel;

TEST(Kennel, DogIsOut) {
    struct Case {
        const char* what;
        Doc dog;
        bool out;
    };
    const Case cases[] = {
        {"death of blanks", {{"death", "  "}}, true},
        {"left", {{"death", ""}, {"status", "Abgegeben"}}, true},
        {"deceased status", {{"status", "Verstorben"}}, true},
        {"pause", {{"status", "Pause"}}, false},
        {"senior", {{"status", "Senior"}}, false},
        {"no status", Doc::object(), false},
        {"lower-case status", {{"status", "verstorben"}}, false},
        {"null death", {{"death", nullptr}}, false},
    };
    // The case's description is printed on failure, since the loop gives no other hint which dog
    // failed.
    for (const auto& c : cases) EXPECT_EQ(dogIsOut(c.dog), c.out) << c.what;
}

TEST(Kennel, ColorKey) {
    EXPECT_EQ(kennelColorKey({{"color", "teal"}}), "teal");
    EXPECT_EQ(kennelColorKey({{"color", "Blue"}}), "");
    EXPECT_EQ(kennelColorKey({{"color", "black"}}), "");
    EXPECT_EQ(kennelColorKey(Doc::object()), "");
    EXPECT_EQ(penColors().size(), 8u);
    EXPECT_EQ(*penColorArgb("red"), 0xFFC24C36u);
}

TEST(Kennel, LocationsAndUnassigned) {
    // d1 lives in two pens without a box, d9 has a box in p1 but isn't in its dogIds, and p3 has
    // no dogIds at all.
    DocMap pens = {
        {"p1", {{"name", "A"}, {"dogIds", {"d1", "d2"}}, {"boxes", {{"d2", 7}, {"d9", "X"}}}}},
        {"p2", {{"name", "B"}, {"dogIds", {"d1", "d4"}}}},
        {"p3", {{"name", "Kennel 3"}}},
    };
    auto l1 = dogLocations(pens, "d1");
    ASSERT_EQ(l1.size(), 2u);
    EXPECT_EQ(locationsText(l1), "🏠 A, 🏠 B");
    auto l2 = dogLocations(pens, "d2");
    ASSERT_EQ(l2.size(), 1u);
    EXPECT_EQ(l2[0].box, "7");
    EXPECT_TRUE(dogLocations(pens, "d9").empty());
    // The initializer follows the field order, box before kennel, the reverse of the printed text.
    EXPECT_EQ(locationText({"B2", "Kennel 3"}), "🏠 Kennel 3 · 📍 B2");
    EXPECT_EQ(locationText({"", "Kennel 3"}), "🏠 Kennel 3");

    DocMap dogs = {{"d1", {{"name", "a"}}},
                   {"d3", {{"name", "c"}}},
                   {"d4", {{"status", "Verstorben"}}},
                   {"d5", {{"status", "Abgegeben"}}},
                   {"d6", {{"status", "Pause"}}}};
    // d1 and d4 are housed and d5 is out by status; d3 has no status and "Pause" doesn't count as
    // out.
    EXPECT_EQ(unassignedDogs(pens, dogs), (std::vector<std::string>{"d3", "d6"}));
}

TEST(Kennel, DogLabel) {
    EXPECT_EQ(kennelDogLabel("Luna", "M", "B2"), "Luna · M · 📍 B2");
    EXPECT_EQ(kennelDogLabel("Luna", " M ", ""), "Luna · M");
    EXPECT_EQ(kennelDogLabel("Luna", "   ", ""), "Luna");
    EXPECT_EQ(kennelDogLabel("Luna"), "Luna");
}
