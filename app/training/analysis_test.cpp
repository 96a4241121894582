/*
 * Checks the run figures on small hand-made documents whose results can be worked out by hand. The
 * cases cover stored against derived key numbers, smoothing at edges and gaps, segments that yield
 * no speed, and both sources of the line-up. Track points come from one helper, and the expected
 * speeds are computed with the same distance function that the profile uses.
 */
#include "training/analysis.h"

#include "tracking/recorder.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

// A null time or height leaves the key out altogether, so the default arguments build a point with
// a position only.
Doc point(double lat, double lon, Doc t = nullptr, Doc ele = nullptr) {
    Doc p = {{"lat", lat}, {"lon", lon}};
    if (!t.is_null()) p["t"] = t;
    if (!ele.is_null()) p["ele"] = ele;
    return p;
}

using Opt = std::vector<std::optional<double>>;

}  // namespace

TEST(RunFigures, Facts) {
    auto f = trainingFacts({{"distKm", 15}, {"durationMin", 45}, {"dogIds", {"a", "b"}}});
    EXPECT_EQ(f.distKm, 15.0);
    EXPECT_EQ(f.durationMin, 45);
    EXPECT_DOUBLE_EQ(*f.avgKmh, 20.0);
    EXPECT_FALSE(f.maxKmh);
    EXPECT_EQ(f.dogs, 2);

    // The stored mean of 19.5 must win over the derived one, which would be 15 / (43 / 60), about
    // 20.9.
    f = trainingFacts({{"distKm", 15}, {"durationMin", 42.5}, {"avgKmh", 19.5}, {"maxKmh", 31}});
    EXPECT_EQ(f.durationMin, 43);
    EXPECT_EQ(f.avgKmh, 19.5);
    EXPECT_EQ(f.maxKmh, 31.0);
    EXPECT_EQ(f.dogs, 0);

    // With zero minutes there is nothing to divide by, so the mean stays empty although the
    // distance is known.
    f = trainingFacts({{"distKm", 15}, {"durationMin", 0}});
    EXPECT_FALSE(f.avgKmh);
    // Climb and descent as saved from the track's summary.
    f = trainingFacts({{"distKm", 14.98}, {"elevGain", 239}, {"elevLoss", 236}});
    EXPECT_EQ(f.elevGain, 239.0);
    EXPECT_EQ(f.elevLoss, 236.0);
    f = trainingFacts(Doc::object());
    EXPECT_FALSE(f.distKm);
    EXPECT_FALSE(f.durationMin);
    EXPECT_FALSE(f.avgKmh);
}

TEST(RunFigures, Smoothing) {
    // The gap is not filled, and each outer value has only itself to average.
    EXPECT_EQ(_smooth({100.0, std::nullopt, 104.0}), (Opt{100.0, std::nullopt, 104.0}));
    EXPECT_EQ(_smooth({100.0, 102.0, 104.0}), (Opt{101.0, 102.0, 103.0}));
    // The ends average two values and the middle three: 406 / 2, 609 / 3 and 409 / 2.
    EXPECT_EQ(_smooth({200.0, 206.0, 203.0}), (Opt{203.0, 203.0, 204.5}));
    EXPECT_TRUE(_smooth({}).empty());
}

TEST(RunFigures, ProfileNeedsTwoPositions) {
    // A null document is not a list, and a single point has no segment.
    EXPECT_FALSE(buildProfile(Doc()));
    EXPECT_FALSE(buildProfile(Doc::array({point(61, 10, 0)})));
    // A latitude given as text does not count and neither does a bare string, which leaves one
    // usable point.
    EXPECT_FALSE(buildProfile(Doc::array({Doc{{"lat", "61"}, {"lon", 10}}, point(61, 10), "x"})));
    // The middle point is dropped for its text latitude, and the two around it become neighbours.
    const auto two = buildProfile(Doc::array({point(61, 10), Doc{{"lat", "61"}}, point(61.01, 10)}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->points.size(), 2u);
    EXPECT_FALSE(two->hasSpeed);
    EXPECT_FALSE(two->hasEle);
    EXPECT_FALSE(two->minEle);
}

TEST(RunFigures, ProfileSpeedsAndDistance) {
    // All legs are the same 0.01 degree step along one meridian, so a single length serves for the
    // whole track.
    const double leg = tracking::haversineKm(61.0, 10.0, 61.01, 10.0);  // about 1.11 km
    const Doc track = Doc::array({
        point(61.00, 10, 0),
        point(61.01, 10, 180000),  // 3 minutes: about 22 km/h
        point(61.02, 10, 180000),  // same time: no speed
        point(61.03, 10, 100000),  // time runs back: no speed
        point(61.04, 10, 130000),  // 30 s: above 80 km/h
        point(61.05, 10),          // no time
    });
    const auto prof = buildProfile(track);
    ASSERT_TRUE(prof);
    ASSERT_EQ(prof->points.size(), 6u);
    EXPECT_EQ(prof->points[0].km, 0.0);
    EXPECT_FALSE(prof->points[0].kmh);
    // Three minutes are 0.05 h.
    EXPECT_NEAR(*prof->points[1].kmh, leg / 0.05, 1e-9);
    // Leg 4 covers about 1.11 km in 30 s, roughly 133 km/h, and falls to the limit; the others
    // lack a forward step in time.
    for (int i : {2, 3, 4, 5}) EXPECT_FALSE(prof->points[i].kmh) << i;
    // Discarded speeds still count their distance.
    EXPECT_NEAR(prof->points[5].km, 5 * leg, 1e-6);
    EXPECT_TRUE(prof->hasSpeed);
    EXPECT_NEAR(*prof->maxKmh, leg / 0.05, 1e-9);
}

TEST(RunFigures, ProfileElevation) {
    // Smoothing gives 203, 203 and 204.5, so the climb is 1.5 and the raw drop from 206 to 203
    // disappears.
    auto prof = buildProfile(Doc::array({point(61, 10, nullptr, 200), point(61.001, 10, nullptr, 206), point(61.002, 10, nullptr, 203)}));
    ASSERT_TRUE(prof);
    EXPECT_EQ(prof->points[0].ele, 203.0);
    EXPECT_EQ(prof->points[2].ele, 204.5);
    EXPECT_DOUBLE_EQ(prof->ascent, 1.5);
    EXPECT_DOUBLE_EQ(prof->descent, 0.0);
    EXPECT_TRUE(prof->hasEle);
    EXPECT_EQ(prof->minEle, 203.0);
    EXPECT_EQ(prof->maxEle, 204.5);

    // A gap compares the next height with the last present one; falls add to the descent.
    prof = buildProfile(Doc::array({point(61, 10, nullptr, 110), point(61.001, 10), point(61.002, 10, nullptr, 100),
                                    point(61.003, 10)}));
    ASSERT_TRUE(prof);
    // With gaps on either side 110 and 100 stay unsmoothed, so the full fall of 10 is counted
    // across the gap.
    EXPECT_EQ(prof->points[1].ele, std::nullopt);
    EXPECT_DOUBLE_EQ(prof->descent, 10.0);
    EXPECT_DOUBLE_EQ(prof->ascent, 0.0);

    // One height: no profile line, but min and max hold it.
    prof = buildProfile(Doc::array({point(61, 10, nullptr, 50), point(61.001, 10)}));
    ASSERT_TRUE(prof);
    EXPECT_FALSE(prof->hasEle);
    EXPECT_EQ(prof->minEle, 50.0);
    EXPECT_EQ(prof->maxEle, 50.0);
}

TEST(RunFigures, LineupRows) {
    using Rows = std::vector<LineupRow>;
    // Covers an empty seat beside a filled one, an empty second team that is left out while the
    // third keeps its number, and positions that must be ignored because slots exist.
    const Doc fromSlots = {{"slots",
                            {{"leaderL", "a"},
                             {"leaderR", ""},
                             {"team", Doc::array({Doc{{"l", "b"}, {"r", "c"}}, Doc{{"l", ""}, {"r", ""}}, Doc{{"r", "d"}}})},
                             {"wheelR", "e"}}},
                           {"positions", {{"x", "Leader"}}},
                           {"dogIds", {"x"}}};
    EXPECT_EQ(lineupRows(fromSlots), (Rows{{"Leader", "a", std::nullopt},
                                           {"Team 1", "b", "c"},
                                           {"Team 3", std::nullopt, "d"},
                                           {"Wheel", std::nullopt, "e"}}));
    // An all-empty slot map gives nothing; it does not fall back to positions.
    EXPECT_TRUE(lineupRows({{"slots", {{"leaderL", ""}}}, {"positions", {{"x", "Leader"}}}, {"dogIds", {"x"}}}).empty());

    // The ids are out of order on purpose. Of three leaders the first two listed, b and c, are
    // kept; i has an empty label and z has none, so neither appears. Reserve has no number and
    // lands before Team 1.
    const Doc fromPositions = {
        {"positions", {{"a", "Team 2"}, {"b", "Leader"}, {"c", "Leader"}, {"d", "Leader"}, {"e", "Reserve"},
                       {"f", "Wheel"}, {"g", "Team 1"}, {"h", "Swing"}, {"i", ""}}},
        {"dogIds", {"f", "a", "b", "c", "d", "g", "e", "h", "i", "z"}}};
    EXPECT_EQ(lineupRows(fromPositions), (Rows{{"Leader", "b", "c"},
                                               {"Swing", "h", std::nullopt},
                                               {"Reserve", "e", std::nullopt},
                                               {"Team 1", "g", std::nullopt},
                                               {"Team 2", "a", std::nullopt},
                                               {"Wheel", "f", std::nullopt}}));
}
