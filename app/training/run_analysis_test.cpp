#include "training/run_analysis.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace zelvori;
using namespace zelvori::training;

namespace {

// Degrees of latitude per kilometre along a meridian.
constexpr double kDegPerKm = 180.0 / (6371.0 * std::numbers::pi);

Doc at(double km, Doc t = nullptr) {
    Doc p = {{"lat", 60.0 + km * kDegPerKm}, {"lon", 20.0}};
    if (!t.is_null()) p["t"] = t;
    return p;
}

TrainingProfile profileOf(std::vector<std::pair<double, std::optional<double>>> kmAndSpeed) {
    TrainingProfile p;
    for (const auto& [km, kmh] : kmAndSpeed) {
        p.points.push_back({km, kmh, std::nullopt});
        if (kmh) p.hasSpeed = true;
    }
    return p;
}

}  // namespace

TEST(RunAnalysisTexts, HoursMinutesNumbersAndPace) {
    EXPECT_EQ(hm(95), "1:35 h");
    EXPECT_EQ(hm(45), "0:45 h");
    EXPECT_EQ(hm(0), "0:00 h");
    EXPECT_EQ(hm(600), "10:00 h");
    EXPECT_EQ(hm(std::nullopt), "–");
    EXPECT_EQ(hm(-5), "-0:05 h");

    EXPECT_EQ(nf(20), "20,0");
    EXPECT_EQ(nf(12.346, 2), "12,35");
    EXPECT_EQ(nf(-3, 1), "-3,0");
    EXPECT_EQ(nf(1234.6, 0), "1235");

    struct Case { std::optional<double> speed; const char* text; };
    const Case cases[] = {
        {20.0, "3:00"}, {12.0, "5:00"}, {7.0, "8:34"}, {59.9, "1:00"},
        {0.0, "–"},     {-4.0, "–"},    {std::nullopt, "–"}, {1e-300, "–"},
    };
    for (const auto& c : cases) EXPECT_EQ(pace(c.speed), QString::fromUtf8(c.text)) << c.speed.value_or(-99);
}

TEST(RunAnalysisTexts, DayTitleAndHeader) {
    EXPECT_EQ(analysisDay("2025-11-02"), "02.11.2025");
    EXPECT_EQ(analysisDay("2024-03-05"), "05.03.2024");
    EXPECT_EQ(analysisDay("05.03.2024"), "05.03.2024");
    EXPECT_EQ(analysisDay("2024-03"), "2024-03");
    EXPECT_EQ(analysisDay("2024-03-05-x"), "2024-03-05-x");
    EXPECT_EQ(analysisDay(""), "");

    EXPECT_EQ(analysisHeader(Doc::parse(R"({"kind":"Tour","teamName":"Rot","time":"09:30"})")), "Tour · Rot · 09:30 Uhr");
    EXPECT_EQ(analysisHeader(Doc::parse(R"({"teamName":"","time":"9"})")), "Training · 9 Uhr");
    EXPECT_EQ(analysisHeader(Doc::parse(R"({"kind":""})")), "Training");
    EXPECT_EQ(analysisHeader(Doc::parse(R"({"kind":"Rennen","teamName":"Finnmark 300"})")), "Rennen · Finnmark 300");
}

TEST(RunAnalysisTrack, PositionedPointsSkipTextsAndNonMaps) {
    const Doc track = Doc::parse(R"([{"lat":60,"lon":20},{"lat":"60.1","lon":20},5,{"lat":60.2},{"lat":60.3,"lon":20.5,"t":1}])");
    const auto pts = positionedPoints(track);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1], std::make_pair(60.3, 20.5));
    EXPECT_TRUE(positionedPoints(Doc()).empty());
}

TEST(RunAnalysisTrack, MovingTimeAndPause) {
    // 1 km in 3 min (20 km/h), 5 min standing, 1 km in 3 min.
    const Doc track = {at(0, 0), at(1, 180000), at(1, 480000), at(2, 660000)};
    auto mt = movingTime(track, buildProfile(track));
    ASSERT_TRUE(mt);
    EXPECT_EQ(*mt, (MovingTime{6, 5}));

    // A crawl under 1.5 km/h counts as pause.
    const Doc crawl = {at(0, 0), at(1, 180000), at(1.02, 1080000)};
    EXPECT_EQ(movingTime(crawl, buildProfile(crawl)), (MovingTime{3, 15}));

    // No times or no profile: nothing.
    const Doc untimed = {at(0), at(1), at(2)};
    EXPECT_FALSE(movingTime(untimed, buildProfile(untimed)));
    EXPECT_FALSE(movingTime(Doc::array(), std::nullopt));
}

TEST(RunAnalysisTrack, MovingTimeCreditsEachPointsOwnSegment) {
    // Every second point lacks its time. Only the segments between timed
    // neighbours have a speed; the timed entries paired by index with the
    // profile would credit other spans.
    Doc track = Doc::array();
    long long t = 0;
    for (int i = 0; i <= 8; ++i) {
        const double km = i * 0.5;
        if (i % 2 == 0) {
            track.push_back(at(km, t));
            t += 600000;  // 10 min to the next timed point
        } else {
            track.push_back(at(km));
        }
    }
    // With gaps no segment has two timed ends: no speed at all.
    EXPECT_FALSE(movingTime(track, buildProfile(track)));

    // Pairs of timed points with an untimed one after each pair: the speed of
    // segments 1, 4 and 7 (all moving) credits 3 × 2 min. Paired by index the
    // timed entries would credit 2 + 28 min.
    Doc pairs = Doc::array();
    const std::vector<std::optional<long long>> times = {0, 120000, std::nullopt, 1800000, 1920000, std::nullopt, 3600000, 3720000};
    for (size_t i = 0; i < times.size(); ++i) pairs.push_back(times[i] ? at(i * 0.5, *times[i]) : at(i * 0.5));
    const auto prof = buildProfile(pairs);
    ASSERT_TRUE(prof && prof->hasSpeed);
    const auto mt = movingTime(pairs, prof);
    ASSERT_TRUE(mt);
    EXPECT_EQ(mt->movingMin, 6);
    EXPECT_EQ(mt->pauseMin, 56);  // 62 min recorded
}

TEST(RunAnalysisTrack, MovingTimeSkipsUnpositionedTimedEntries) {
    // A timed entry without position counts for the recorded span only.
    const Doc track = {at(0, 0), Doc{{"t", 60000}}, at(1, 180000), at(2, 360000)};
    EXPECT_EQ(movingTime(track, buildProfile(track)), (MovingTime{6, 0}));
    // Times running backwards give no negative pause.
    const Doc back = {at(0, 600000), at(1, 780000), at(2, 960000), Doc{{"t", 0}}};
    EXPECT_EQ(movingTime(back, buildProfile(back)), (MovingTime{6, 0}));
}

TEST(RunAnalysisSplits, GroupedByWholeKilometre) {
    const auto s = splits(profileOf({{0, std::nullopt}, {0.5, 20}, {0.99, 22}, {1.0, 18}, {1.7, std::nullopt}, {3.2, 10}}));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], (Split{1, 21, 22}));
    EXPECT_EQ(s[1], (Split{2, 18, 18}));  // exactly 1.000 km opens split 2
    EXPECT_EQ(s[2], (Split{4, 10, 10}));  // a kilometre without speeds leaves no row

    std::vector<std::pair<double, std::optional<double>>> long20;
    for (int i = 0; i <= 200; ++i) long20.emplace_back(i * 0.1, i == 0 ? std::nullopt : std::optional<double>(15 + i % 3));
    const auto many = splits(profileOf(long20));
    ASSERT_EQ(many.size(), 15u);
    EXPECT_EQ(many.front().number, 1);
    EXPECT_EQ(many.back().number, 15);

    EXPECT_TRUE(splits(profileOf({{0, std::nullopt}, {1, std::nullopt}})).empty());
}

TEST(RunAnalysisLineup, GangRowsFromSlotsOrPositions) {
    auto rows = _gangRows(Doc::parse(R"({"slots":{"leaderL":"a","team":[{"l":"","r":""},{"l":"b"}],"wheelR":"c"},
                                         "positions":{"x":"Leader"},"dogIds":["x"]})"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (GangRow{"lead", "a", ""}));
    EXPECT_EQ(rows[3], (GangRow{"team", "b", ""}));
    EXPECT_EQ(rows[4], (GangRow{"wheel", "", "c"}));

    // A slot map without dogs draws nothing and does not fall back.
    EXPECT_TRUE(_gangRows(Doc::parse(R"({"slots":{"leaderL":""},"positions":{"x":"Leader"},"dogIds":["x"]})")).empty());

    rows = _gangRows(Doc::parse(R"({"positions":{"a":"Team 2","b":"Leader","c":"Leader","w":"Wheel","s":"Swing","r":"Reserve"},
                                    "dogIds":["a","b","c","w","s","r"]})"));
    const std::vector<GangRow> want = {{"lead", "b", "c"}, {"swing", "s", ""}, {"team", "r", ""}, {"team", "a", ""}, {"wheel", "w", ""}};
    EXPECT_EQ(rows, want);
    EXPECT_TRUE(_gangRows(Doc::object()).empty());
}

TEST(RunAnalysisLineup, GuideNames) {
    const Doc plan = Doc::parse(R"({"assignedTo":["u1","u2","u3"],"assignedNames":["Anna","",null]})");
    EXPECT_EQ(gname(plan, "u1"), "Anna");
    EXPECT_EQ(gname(plan, "u2"), "u2");
    EXPECT_EQ(gname(plan, "u3"), "u3");
    EXPECT_EQ(gname(plan, "u9"), "u9");
    EXPECT_EQ(gname(Doc::parse(R"({"assignedTo":["u1"]})"), "u1"), "u1");
}
