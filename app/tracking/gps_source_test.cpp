/*
 * Pins down the four functions of gps_source.h: the two keys that name a file and a run, the time
 * window read from a stored training, the search for duplicates and the merge of import info. The
 * keys feed the search, which compares them with a training's gps.files and gps.sources before it
 * looks at times and start positions. The merge fills those same lists, so its output is what a
 * later search reads. Exact strings are compared on purpose: a changed hash or id format would no
 * longer match what stored trainings hold.
 */
#include "tracking/gps_source.h"

#include "tracking/recorder.h"

#include <QDateTime>
#include "tracking/track_test_points.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace zelvori;
using namespace zelvori::tracking;

namespace {

using tests::kLat;
using tests::kLon;
using tests::north;

// 2024-01-15 at h:m UTC, in ms.
long long at(int h, int m) { return QDateTime(QDate(2024, 1, 15), QTime(h, m), Qt::UTC).toMSecsSinceEpoch(); }

// A two-point track 500 m long that runs north. startMetres shifts its beginning, so that a
// training can share times or length with the import without sharing the start position.
Doc timedTrack(long long from, long long to, double startMetres = 0) {
    return Doc::array({storedPoint(north(startMetres), kLon, from, std::nullopt), storedPoint(north(startMetres + 500), kLon, to, std::nullopt)});
}

// Without a default label the compiler can warn when a kind is added to the enum but not here.
const char* kindName(GpsMatchKind k) {
    switch (k) {
    case GpsMatchKind::sameFile: return "sameFile";
    case GpsMatchKind::sameActivity: return "sameActivity";
    case GpsMatchKind::overlap: return "overlap";
    case GpsMatchKind::sameTrack: return "sameTrack";
    }
    return "?";
}

// Keeps the order of the result, so one comparison checks ids, kinds and ranking together.
std::vector<std::string> described(const std::vector<GpsMatch>& matches) {
    std::vector<std::string> out;
    for (const auto& m : matches) out.push_back(m.id + ":" + kindName(m.kind));
    return out;
}

}  // namespace

// With no bytes the result is just the two starting values side by side, 8 hex digits each.
TEST(FileHash, TwoFnvHashes) {
    EXPECT_EQ(fileHash(QByteArrayView()), "811c9dc55ad1e806");
    EXPECT_EQ(fileHash(QByteArrayView("abc")), "1a47e90b643ee3d1");
    // The length is passed because the data holds a zero byte, at which a plain C string would
    // end.
    EXPECT_EQ(fileHash(QByteArray("\xFF\x00\xE1", 3)), "846ca3b1d731d12f");  // bytes are unsigned, b + 31 is not cut to a byte
}

// 1,700,000,040,000 ms / 60,000 is exactly minute 28,333,334, and 10.46 km are 104.6 tenths,
// rounded to 105. Without gpsStart the first track point takes the place of the minute, with four
// decimals.
TEST(ActivityId, ByStartMinuteOrStartPosition) {
    TrackSummary timed;
    timed.km = 10.46;
    timed.gpsStart = 1'700'000'040'000;
    timed.track = Doc::array({storedPoint(1, 2, 0, std::nullopt)});
    EXPECT_EQ(activityId(timed), "t28333334:105");
    timed.gpsStart = 1'700'000'099'999;  // same minute
    EXPECT_EQ(activityId(timed), "t28333334:105");

    TrackSummary untimed;
    untimed.km = 5.0;
    untimed.track = Doc::array({storedPoint(67.85, 20.22, std::nullopt, std::nullopt)});
    EXPECT_EQ(activityId(untimed), "p67.8500,20.2200:50");
    untimed.km = 0.05;
    untimed.track = Doc::array({storedPoint(-3.45678, -70.25, std::nullopt, std::nullopt)});
    EXPECT_EQ(activityId(untimed), "p-3.4568,-70.2500:1");  // 0.5 tenths round away from zero
}

// At least two timed points are needed before the track decides; their order does not matter.
// Otherwise each end is looked up by itself, gpsStart before startedAt and gpsEnd before doneAt,
// and a value of the wrong type is passed over, not converted.
TEST(GpsWindow, FromTrackTimesElseFromFields) {
    struct Case { const char* what; Doc training; std::optional<long long> start; std::optional<long long> end; };
    const Case cases[] = {
        {"track times, earliest to latest",
         Doc{{"track", Doc::array({Doc{{"t", 3000.0}}, Doc{{"t", 1000.0}}, Doc{{"lat", 1.0}}})}, {"gpsStart", 5}}, 1000, 3000},
        {"one timed point falls back",
         Doc{{"track", Doc::array({Doc{{"t", 3000.0}}, Doc{{"lat", 1.0}}})}, {"gpsStart", 5}, {"gpsEnd", 9}}, 5, 9},
        {"started and done", Doc{{"startedAt", at(9, 0)}, {"doneAt", "2024-01-15T10:00:00.000Z"}}, at(9, 0), at(10, 0)},
        {"gpsStart before startedAt", Doc{{"gpsStart", 7}, {"startedAt", 8}, {"gpsEnd", 10}, {"doneAt", "2024-01-15T10:00:00Z"}}, 7, 10},
        {"text is no number", Doc{{"gpsStart", "7"}, {"startedAt", 8}, {"doneAt", "kaputt"}}, 8, std::nullopt},
        {"nothing", Doc::object(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto w = _window(c.training);
        EXPECT_EQ(w.start, c.start);
        EXPECT_EQ(w.end, c.end);
    }
}

// Each training is built to pass or fail for one reason. The expected list has b between a and g,
// so file and activity matches form one group in key order, followed by overlaps and then by equal
// tracks.
TEST(FindGpsMatches, KindsOrderAndEachTrainingOnce) {
    const std::string hash = "00112233aabbccdd";
    TrackSummary s;  // an import from 09:10 to 10:05, 10 km
    s.km = 10.0;
    s.gpsStart = at(9, 10);
    s.gpsEnd = at(10, 5);
    s.track = timedTrack(at(9, 10), at(10, 5));
    const std::string act = activityId(s);

    DocMap trainings;
    trainings["a"] = Doc{{"gps", Doc{{"files", Doc::array({"ffff", hash})}}}, {"distKm", 99.0}};  // km edited since
    trainings["b"] = Doc{{"gps", Doc{{"sources", Doc::array({act})}}}};
    trainings["c"] = Doc{{"source", "gps"}, {"startedAt", at(9, 0)}, {"doneAt", "2024-01-15T10:00:00Z"}, {"distKm", 12.4}};  // 50 of 55 min
    // The shared time is 09:40 to 10:05, 25 of the import's 55 minutes or about 45 %, and the
    // start 5 km further north rules out sameTrack although the length is equal.
    trainings["d"] = Doc{{"track", timedTrack(at(9, 40), at(11, 0), 5000)}, {"distKm", 10.0}};  // 20 of 60 min
    // Times and length agree fully, but a manual training without a track is not taken for a
    // recorded run.
    trainings["e"] = Doc{{"source", "manual"}, {"gpsStart", at(9, 10)}, {"gpsEnd", at(10, 5)}, {"distKm", 10.0}};
    trainings["f"] = Doc{{"source", "gps"}, {"gpsStart", at(9, 10)}, {"gpsEnd", at(10, 5)}, {"distKm", 12.6}};  // too long
    // Would also match by time and by start, yet is listed once, under the file.
    trainings["g"] = Doc{{"gps", Doc{{"files", Doc::array({hash})}}}, {"track", timedTrack(at(9, 10), at(10, 5))}, {"distKm", 10.0}};
    // Has no times at all, so only the start 20 m away and the nearly equal length can find it.
    trainings["h"] = Doc{{"track", Doc::array({storedPoint(north(20), kLon, std::nullopt, std::nullopt)})}, {"distKm", 10.05}};
    // A gps value that is no object must be passed over without an error.
    trainings["i"] = Doc{{"gps", "kaputt"}, {"gpsStart", at(9, 10)}, {"gpsEnd", at(10, 5)}};

    EXPECT_EQ(described(findGpsMatches(trainings, hash, s)),
              (std::vector<std::string>{"a:sameFile", "b:sameActivity", "g:sameFile", "c:overlap", "h:sameTrack"}));

    // Without times only the file, the activity and the start position can match.
    TrackSummary untimed = s;
    untimed.gpsStart.reset();
    untimed.gpsEnd.reset();
    // Without gpsStart the import's id takes the position form, so b needs that id as well to be
    // found again.
    trainings["b"]["gps"]["sources"].push_back(activityId(untimed));
    EXPECT_EQ(described(findGpsMatches(trainings, hash, untimed)),
              (std::vector<std::string>{"a:sameFile", "b:sameActivity", "g:sameFile", "h:sameTrack"}));

    EXPECT_TRUE(findGpsMatches({}, hash, s).empty());
}

// The import lasts 60 minutes. From 09:24 on 36 of them are shared, exactly 60 %; from 09:25 on
// only 35, about 58 %.
TEST(FindGpsMatches, OverlapNeedsSixtyPercentOfTheShorterRun) {
    TrackSummary s;
    s.km = 2.0;
    s.gpsStart = at(9, 0);
    s.gpsEnd = at(10, 0);
    struct Case { const char* what; long long from; long long to; Doc dist; bool match; };
    const Case cases[] = {
        {"exactly 60 %", at(9, 24), at(11, 0), 2.0, true},
        {"just below 60 %", at(9, 25), at(11, 0), 2.0, false},
        {"inside a longer run", at(8, 0), at(12, 0), 2.0, true},
        {"touching only", at(10, 0), at(11, 0), 2.0, false},
        {"no time span", at(9, 30), at(9, 30), 2.0, false},
        {"0.5 km allowance for short runs", at(9, 0), at(10, 0), 2.5, true},
        {"beyond the allowance", at(9, 0), at(10, 0), 2.51, false},
        {"kilometres unknown", at(9, 0), at(10, 0), Doc(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No gps entry and no track, so overlap is the one kind that can match here.
        Doc t{{"source", "gps"}, {"gpsStart", c.from}, {"gpsEnd", c.to}};
        if (!c.dist.is_null()) t["distKm"] = c.dist;
        const auto m = findGpsMatches({{"x", t}}, "h", s);
        EXPECT_EQ(m.size(), c.match ? 1u : 0u);
        if (!m.empty()) {
            EXPECT_EQ(m[0].kind, GpsMatchKind::overlap);
        }
    }
}

// A repeated import leaves both lists as they are but overwrites format, time and user with the
// latest.
TEST(MergeGpsInfo, AppendsOnceAndKeepsOtherKeys) {
    const Doc fresh = mergeGpsInfo(Doc(), "u1", "gpx", "h1", "a1", 1'700'000'000'000);
    EXPECT_EQ(fresh.dump(), R"({"files":["h1"],"sources":["a1"],"format":"gpx","importedAt":1700000000000,"importedBy":"u1"})");
    EXPECT_TRUE(fresh["importedAt"].is_number_integer());
    // A current value that is no object counts as empty.
    EXPECT_EQ(mergeGpsInfo(Doc("kaputt"), "u1", "gpx", "h1", "a1", 1), mergeGpsInfo(Doc::object(), "u1", "gpx", "h1", "a1", 1));

    const Doc again = mergeGpsInfo(fresh, "u2", "fit", "h1", "a1", 5);
    EXPECT_EQ(again.dump(), R"({"files":["h1"],"sources":["a1"],"format":"fit","importedAt":5,"importedBy":"u2"})");

    // Existing keys keep their place, the doubled h0 shrinks to one, the number 5 becomes text,
    // and h1 is not added again.
    const Doc old = Doc::parse(R"({"note":"Lauf am See","sources":["a0"],"files":["h0","h0",5,"h1"],"format":"csv"})");
    EXPECT_EQ(mergeGpsInfo(old, "u1", "tcx", "h1", "a1", 7).dump(),
              R"({"note":"Lauf am See","sources":["a0","a1"],"files":["h0","5","h1"],"format":"tcx","importedAt":7,"importedBy":"u1"})");
}
