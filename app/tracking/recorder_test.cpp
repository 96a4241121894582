/*
 * Exercises the helper functions and the recorder with made-up fixes, so that each limit is tried
 * just below and just above. Every recorder test builds a FakeClock, hands its function to the
 * recorder and then moves the clock by hand. Fix times are separate from that clock: elapsed time
 * and averages follow the clock, while the times in the stored track come from the fixes.
 * Positions are given in metres north of one base point, which makes the expected distances
 * readable straight from the calls.
 */
#include "tracking/recorder.h"

#include "tracking/track_test_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zelvori;
using namespace zelvori::tracking;
using namespace std::chrono_literals;

namespace {

using tests::kLat;
using tests::kLon;
using tests::north;

// The function returned by fn() points back at this object, so the clock must be declared before
// the recorder, outlive it and stay where it is. Adding to ms moves the time the recorder sees.
struct FakeClock {
    long long ms = 1'700'000'000'000;
    TrackRecorder::Clock fn() {
        return [this] { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    }
};

}  // namespace

TEST(Haversine, KnownDistances) {
    EXPECT_DOUBLE_EQ(haversineKm(kLat, kLon, kLat, kLon), 0.0);
    // One degree along a meridian is 6371 km times pi / 180.
    EXPECT_NEAR(haversineKm(0, 0, 1, 0), 111.19492664, 1e-6);
    // Against the spherical law of cosines, fine at this distance.
    const double r = std::numbers::pi / 180;
    const double cosines = 6371 * std::acos(std::sin(60 * r) * std::sin(61 * r) + std::cos(60 * r) * std::cos(61 * r) * std::cos(3 * r));
    EXPECT_NEAR(haversineKm(60, 10, 61, 13), cosines, 1e-6);
    // Antipodes: rounding may push the root above 1; the result stays half the circumference.
    EXPECT_NEAR(haversineKm(45, 10, -45, -170), std::numbers::pi * 6371.0, 1e-6);
    // Ties the helper to the distance function: north(5) must lie 5 m from the base point, which
    // the step tests below rely on.
    EXPECT_NEAR(haversineKm(kLat, kLon, north(5), kLon), 0.005, 1e-12);
}

TEST(StoredPoint, KeyOrderNumberKindsAndRounding) {
    const Doc p = storedPoint(67.1234565, 20.9999996, 1'700'000'000'123LL, 312.34);
    // Coordinates keep six decimals and elevation one: 20.9999996 becomes 21.0 and 312.34 becomes
    // 312.3. The time stays whole but is written as a floating-point number.
    EXPECT_EQ(p.dump(), R"({"lat":67.123457,"lon":21.0,"t":1700000000123.0,"ele":312.3})");
    EXPECT_TRUE(p["t"].is_number_float());
    EXPECT_EQ(storedPoint(1, 2, std::nullopt, std::nullopt).dump(), R"({"lat":1.0,"lon":2.0})");
    // Rounding goes through the printed text: 4.35 is stored just below .35.
    EXPECT_EQ(roundTo(4.35, 1), 4.3);
    // -2.25 is exact in binary, so this is a true tie and goes to the even digit.
    EXPECT_EQ(roundTo(-2.25, 1), -2.2);
    EXPECT_EQ(roundTo(80.28, 1), 80.3);
}

TEST(FmtDuration, Examples) {
    // Seconds are cut and not rounded, so 999 ms still shows 0:00, and a negative duration shows
    // as zero.
    struct Case { std::chrono::milliseconds d; const char* text; };
    const Case cases[] = {
        {0ms, "0:00"}, {999ms, "0:00"}, {59min + 59s, "59:59"}, {1h, "1:00:00"},
        {25h + 3min + 4s, "25:03:04"}, {10min + 5s, "10:05"}, {-5s, "0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmtDuration(c.d), QString::fromLatin1(c.text)) << c.d.count();
}

TEST(TrackRecorder, FinishThinsToAtMost300Points) {
    struct Case { int fixes; int stored; int lastIndex; };
    // 301 fixes need step 2, which keeps indexes 0, 2 up to 300, so 151 points. With 600 fixes
    // step 2 ends at 598, so the last fix is not always stored.
    const Case cases[] = {{1, 1, 0}, {300, 300, 299}, {301, 151, 300}, {600, 300, 598}, {601, 201, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixes);
        FakeClock clock;
        TrackRecorder rec(clock.fn());
        // The fix time is the index in seconds, so the checks below can tell from "t" which fix
        // was stored.
        for (int i = 0; i < c.fixes; ++i) rec.addPosition(i * 1000LL, north(i * 10.0), kLon, 5, 100, 3);
        const auto r = rec.finish();
        ASSERT_EQ(static_cast<int>(r.track.size()), c.stored);
        EXPECT_EQ(r.track.front()["t"].get<double>(), 0.0);
        EXPECT_EQ(r.track.back()["t"].get<double>(), c.lastIndex * 1000.0);
        EXPECT_EQ(rec.points().size(), static_cast<size_t>(c.fixes));  // finish leaves the points alone
    }
}

TEST(TrackRecorder, AccuracyFilter) {
    FakeClock clock;
    TrackRecorder rec(clock.fn());
    // 30 m is still accepted; 2 m/s times 3.6 gives 7.2 km/h.
    rec.addPosition(0, kLat, kLon, 30.0, 100, 2.0);
    EXPECT_EQ(rec.points().size(), 1u);
    EXPECT_DOUBLE_EQ(rec.currentKmh(), 7.2);
    // A rejected fix changes nothing at all, neither points nor speed nor distance.
    rec.addPosition(1000, north(50), kLon, 30.1, 100, 9.0);
    EXPECT_EQ(rec.points().size(), 1u);
    EXPECT_DOUBLE_EQ(rec.currentKmh(), 7.2);
    EXPECT_DOUBLE_EQ(rec.distKm(), 0.0);
    rec.addPosition(2000, north(50), kLon, std::nan(""), 100, 2.0);  // unknown accuracy is kept
    EXPECT_EQ(rec.points().size(), 2u);
}

TEST(TrackRecorder, WhichStepsCountForDistance) {
    // A step counts beyond 5 m at whatever speed, or beyond about 1 m when the fix reports more
    // than 1.5 m/s.
    struct Case { double metres; double speed; bool counted; };
    const Case cases[] = {
        {5.01, 0.0, true},  {4.99, 1.5, false}, {4.99, 1.6, true}, {0.99, 10.0, false},
        {1.01, 1.6, true},  {3.0, 1.5, false},  {3.0, 1.6, true},  {3.0, -1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metres << " m at " << c.speed << " m/s");
        FakeClock clock;
        TrackRecorder rec(clock.fn());
        rec.addPosition(0, kLat, kLon, 5, 100, c.speed);
        rec.addPosition(1000, north(c.metres), kLon, 5, 100, c.speed);
        EXPECT_EQ(rec.points().size(), 2u);  // counted or not, the fix is kept
        EXPECT_NEAR(rec.distKm(), c.counted ? c.metres / 1000 : 0.0, 1e-9);
        EXPECT_EQ(rec.finish().track.size(), 2u);
    }
}

TEST(TrackRecorder, UncountedStepsKeepTheReferencePoint) {
    FakeClock clock;
    TrackRecorder rec(clock.fn());
    rec.addPosition(0, kLat, kLon, 5, 100, 0.5);
    rec.addPosition(1000, north(3), kLon, 5, 100, 0.5);  // not counted
    rec.addPosition(2000, north(6), kLon, 5, 100, 0.5);  // 6 m from the start, 3 m from the last fix
    // The reference stayed at the start, so slow movement adds up until it passes the limit, and
    // the 6 m count as one step.
    EXPECT_NEAR(rec.distKm(), 0.006, 1e-9);
    rec.addPosition(3000, north(9), kLon, 5, 100, 0.5);  // 3 m from the new reference
    EXPECT_NEAR(rec.distKm(), 0.006, 1e-9);
    EXPECT_EQ(rec.points().size(), 4u);
}

TEST(TrackRecorder, SpeedsAboveEightyLeaveTheMaximum) {
    FakeClock clock;
    TrackRecorder rec(clock.fn());
    rec.addPosition(0, kLat, kLon, 5, 100, 5.0);
    EXPECT_DOUBLE_EQ(rec.maxKmh(), 18.0);
    // 22.3 m/s is 80.28 km/h: shown as the current speed but kept out of the maximum.
    rec.addPosition(1000, north(30), kLon, 5, 100, 22.3);
    EXPECT_NEAR(rec.currentKmh(), 80.28, 1e-9);
    EXPECT_DOUBLE_EQ(rec.maxKmh(), 18.0);
    rec.addPosition(2000, north(60), kLon, 5, 100, 22.2);
    EXPECT_NEAR(rec.maxKmh(), 79.92, 1e-9);
    // A negative or NaN speed reads as standing still.
    rec.addPosition(3000, north(90), kLon, 5, 100, -1);
    EXPECT_EQ(rec.currentKmh(), 0.0);
    rec.addPosition(4000, north(120), kLon, 5, 100, std::nan(""));
    EXPECT_EQ(rec.currentKmh(), 0.0);
}

TEST(TrackRecorder, PauseStopsTheClockAndDropsFixes) {
    FakeClock clock;
    TrackRecorder rec(clock.fn());
    clock.ms += 10'000;
    EXPECT_EQ(rec.elapsed(), 10s);
    rec.resume();  // not paused: nothing happens
    rec.pause();
    clock.ms += 5'000;
    rec.pause();  // second pause keeps the first pause start
    clock.ms += 5'000;
    EXPECT_EQ(rec.elapsed(), 10s);
    EXPECT_TRUE(rec.paused());
    rec.addPosition(0, kLat, kLon, 5, 100, 3);
    EXPECT_TRUE(rec.points().empty());
    // Resuming takes out the whole 10 s since the first pause() call.
    rec.resume();
    EXPECT_EQ(rec.elapsed(), 10s);
    clock.ms += 2'000;
    EXPECT_EQ(rec.elapsed(), 12s);
    rec.resume();
    EXPECT_EQ(rec.elapsed(), 12s);
    EXPECT_FALSE(rec.paused());
    EXPECT_EQ(rec.startedAt().toMSecsSinceEpoch(), 1'700'000'000'000);
}

TEST(TrackRecorder, FinishFigures) {
    {
        SCOPED_TRACE("no fixes");
        FakeClock clock;
        TrackRecorder rec(clock.fn());
        clock.ms += 90'000;
        const auto r = rec.finish();
        EXPECT_TRUE(r.track.is_array());
        EXPECT_TRUE(r.track.empty());
        EXPECT_EQ(r.distKm, 0.0);
        EXPECT_EQ(r.avgKmh, 0.0);
        EXPECT_EQ(r.maxKmh, 0.0);
        EXPECT_EQ(r.minutes, 2);  // 1.5 min, halves away from zero
        EXPECT_EQ(rec.avgKmh(), 0.0);
    }
    {
        SCOPED_TRACE("stopped within the first second");
        FakeClock clock;
        TrackRecorder rec(clock.fn());
        rec.addPosition(0, kLat, kLon, 5, 100, 5);
        // A 10 m step at 5 m/s, so it counts for distance.
        rec.addPosition(500, north(10), kLon, 5, 100, 5);
        clock.ms += 500;
        const auto r = rec.finish();
        EXPECT_NEAR(r.distKm, 0.01, 1e-9);
        // 0.01 km over 1 s is 36 km/h, while over the real 0.5 s it would be 72 km/h.
        EXPECT_DOUBLE_EQ(r.avgKmh, 36.0);  // over one second, not half a second
        EXPECT_DOUBLE_EQ(r.maxKmh, 36.0);  // raised from 18 to the average
        EXPECT_EQ(r.minutes, 0);
        EXPECT_NEAR(rec.avgKmh(), 72.0, 1e-6);  // the live figure uses the real time
    }
    {
        SCOPED_TRACE("average above every accepted speed");
        FakeClock clock;
        TrackRecorder rec(clock.fn());
        rec.addPosition(0, kLat, kLon, 5, 100, 30);  // all fixes above 80 km/h: maximum stays 0
        // 1.5 km in one minute is 90 km/h.
        rec.addPosition(60'000, north(1500), kLon, 5, 100, 30);
        clock.ms += 60'000;
        const auto r = rec.finish();
        EXPECT_DOUBLE_EQ(r.avgKmh, 90.0);
        EXPECT_DOUBLE_EQ(r.maxKmh, 90.0);
        EXPECT_EQ(r.minutes, 1);
    }
    {
        SCOPED_TRACE("minutes round half away from zero");
        FakeClock clock;
        TrackRecorder rec(clock.fn());
        clock.ms += 29'999;
        EXPECT_EQ(rec.finish().minutes, 0);
        // Exactly 30 s is half a minute and rounds up; finish() can be asked again as the clock
        // moves on.
        clock.ms += 1;
        EXPECT_EQ(rec.finish().minutes, 1);
    }
}
