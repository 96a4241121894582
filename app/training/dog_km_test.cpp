/*
 * Runs a table of plans through both dogKmOn and dogRanIn, so that distance and participation are
 * checked against each other on the same data. Two fallbacks outside the table follow at the end.
 */
#include "training/dog_km.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

TEST(DogKm, OverridesAndParticipation) {
    // km and ran are separate because 0 km does not settle participation: "no distance at all"
    // expects 0 and true, "zero means taken out" 0 and false. "override but not listed" is the
    // reverse, 4 km and false.
    struct Case { const char* what; Doc plan; const char* dog; double km; bool ran; };
    const Doc ids = {"d1", "d2"};
    const Case cases[] = {
        {"no overrides", {{"distKm", 12}, {"dogIds", ids}}, "d2", 12, true},
        {"override below full", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {{"d1", 5}}}}, "d1", 5, true},
        {"other dog keeps full", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {{"d1", 5}}}}, "d2", 12, true},
        {"zero means taken out", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {{"d1", 0}}}}, "d1", 0, false},
        {"override capped at full", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {{"d1", 15}}}}, "d1", 12, true},
        {"override stands without distance", {{"dogIds", ids}, {"dogKm", {{"d1", 15}}}}, "d1", 15, true},
        {"override with comma", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {{"d1", "7,5"}}}}, "d1", 7.5, true},
        {"negative override", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {{"d1", -2}}}}, "d1", 0, false},
        {"unreadable override", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {{"d1", "viel"}}}}, "d1", 0, false},
        {"old dist text", {{"dist", "8,2"}, {"dogIds", ids}}, "d1", 8.2, true},
        {"no distance at all", {{"dogIds", ids}}, "d1", 0, true},
        {"override but not listed", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {{"d9", 4}}}}, "d9", 4, false},
        {"overrides as a list", {{"distKm", 12}, {"dogIds", ids}, {"dogKm", {1, 2}}}, "d1", 12, true},
    };
    for (const auto& c : cases) {
        // Adds the row's description to a failure message, since all rows share the same two
        // checks.
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(dogKmOn(c.plan, c.dog), c.km);
        EXPECT_EQ(dogRanIn(c.plan, c.dog), c.ran);
    }
    // A null entry still counts as an override, because only the key matters.
    EXPECT_TRUE(hasDogKm({{"dogKm", {{"d1", nullptr}}}}, "d1"));
    // For the full distance, null counts as missing, so the older "dist" is used.
    EXPECT_DOUBLE_EQ(trainingFullKm({{"distKm", nullptr}, {"dist", 3}}), 3);
}
