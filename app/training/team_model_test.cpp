/*
 * Exercises the line-up functions on hand-built documents, from an empty one to one with null,
 * numeric and missing slot values. The round-trip test reads slots into rows and writes them back,
 * which shows what storing normalises. Expected lists are spelled out in order, since both order
 * and repeats matter to the callers.
 */
#include "training/team_model.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

using Ids = std::vector<std::string>;

TEST(TeamModel, EmptyDocumentGivesNamedRowsOnly) {
    const Doc none = Doc::object();
    EXPECT_TRUE(teamDogIds(none).empty());
    EXPECT_EQ(teamPositions(none), Doc::object());
    EXPECT_EQ(gangRowsFromSlots(object(none, "slots")),
              (std::vector<GangRow>{{"lead", "", ""}, {"swing", "", ""}, {"wheel", "", ""}}));
    // A run record with only positions reads as an empty line-up here.
    EXPECT_TRUE(teamDogIds({{"positions", {{"a", "Leader"}}}, {"dogIds", {"a"}}}).empty());
}

TEST(TeamModel, OrderLabelsAndRepeats) {
    // Mixes a null, a number, an empty pair row and a row without its left key; swingR and wheelL
    // are absent altogether.
    const Doc doc = {{"slots",
                      {{"leaderL", "a"},
                       {"leaderR", nullptr},
                       {"swingL", 17},
                       {"team", Doc::array({Doc{{"l", ""}, {"r", ""}}, Doc{{"r", "c"}}, Doc{{"l", "d"}, {"r", "a"}}})},
                       {"wheelR", "w"}}}};
    // The null and the absent slots vanish, 17 becomes text, and a appears twice because it also
    // sits in the third row.
    EXPECT_EQ(teamDogIds(doc), (Ids{"a", "17", "c", "d", "a", "w"}));
    // Row numbers count the empty first row; a keeps its first place with the later label.
    const Doc expected = {{"a", "Team 3"}, {"17", "Swing"}, {"c", "Team 2"}, {"d", "Team 3"}, {"w", "Wheel"}};
    EXPECT_EQ(teamPositions(doc), expected);
    EXPECT_EQ(teamPositions(doc).begin().key(), "a");
    EXPECT_EQ(duplicateDogs(teamDogIds(doc)), Ids{"a"});
    EXPECT_EQ(duplicateDogs({"a", "b", "a", "a", "b"}), (Ids{"a", "b"}));
    // b comes first in the input, but a is repeated earlier and so is reported first.
    EXPECT_EQ(duplicateDogs({"b", "a", "a", "b"}), (Ids{"a", "b"}));
}

TEST(TeamModel, RowsRoundTripNormalises) {
    const Doc seats = {{"team", Doc::array({Doc{{"l", ""}, {"r", ""}}, Doc{{"l", "a"}}})}, {"leaderR", "x"}};
    const auto rows = gangRowsFromSlots(seats);
    // Lead, swing, two pair rows and wheel make five, though the input names only one lead slot
    // and the team list.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], (GangRow{"team", "", ""}));
    EXPECT_EQ(rows[3], (GangRow{"team", "a", ""}));

    const Doc stored = gangRowsToSlots(rows);
    std::vector<std::string> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (Ids{"leaderL", "leaderR", "swingL", "swingR", "team", "wheelL", "wheelR"}));
    EXPECT_EQ(stored["leaderR"], "x");
    EXPECT_EQ(stored["wheelL"], "");
    // The empty pair row is gone, and the side that was missing is now written as "".
    EXPECT_EQ(stored["team"], Doc::array({Doc{{"l", "a"}, {"r", ""}}}));
    EXPECT_EQ(gangRowsToSlots(rows, true)["team"].size(), 2u);

    // Only the first row of a named kind counts; a missing one leaves empties.
    const Doc two = gangRowsToSlots({{"lead", "a", "b"}, {"lead", "c", "d"}, {"team", "e", ""}});
    EXPECT_EQ(two["leaderL"], "a");
    EXPECT_EQ(two["leaderR"], "b");
    EXPECT_EQ(two["swingL"], "");
    // The id a comes back twice, since repeats are not removed here.
    EXPECT_EQ(gangDogIds({{"lead", "a", ""}, {"team", "", "b"}, {"wheel", "a", "c"}}), (Ids{"a", "b", "a", "c"}));
}

TEST(TeamModel, AmpelRingColours) {
    EXPECT_EQ(gangAmpelRing(health::Ampel::red), 0xFFE0715Au);
    EXPECT_EQ(gangAmpelRing(health::Ampel::yellow), 0xFFE8A33Du);
    EXPECT_EQ(gangAmpelRing(health::Ampel::green), 0xFF4CC38Au);
}
