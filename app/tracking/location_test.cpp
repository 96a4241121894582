/*
 * Exercises the location sources without a real device: one talks to a fake host messenger,
 * another plays back recorded points, and two readers turn NMEA or GPX text into such points. The
 * fixture puts its messenger in place before a test body runs and takes it out afterwards. Answers
 * are registered first, then the call is made, and asynchronous results come back through await or
 * by polling a condition on the event loop. Clocks are passed in, so fix times can be compared as
 * exact numbers.
 */
#include "tracking/location.h"

#include "core/platform.h"
#include "testing/fake_messenger.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace zelvori;
using namespace zelvori::tracking;

namespace {

const std::string kGeo = engine::kGeolocationChannel;
constexpr long long kNow = 1'741'356'000'000;  // 2025-03-07 14:00 UTC

// Gives the same instant on each call, so a fix that arrives without its own time must carry
// exactly kNow.
long long fixedNow() { return kNow; }

// Runs the task on the event loop; gives its result or rethrows its error.
template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    // The lambda captures nothing; what it needs goes in as parameters, which are kept in the
    // coroutine frame and so stay valid while the task is suspended.
    auto drive = [](QCoro::Task<T> t, std::optional<T>* v, std::exception_ptr* e, bool* d) -> QCoro::Task<> {
        // An exception is stored instead of escaping, so done is set on failure too. It is set
        // last: once the poll sees it, the value or the error is already in place.
        try {
            v->emplace(co_await std::move(t));
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    };
    auto driver = drive(std::move(task), &value, &error, &done);
    if (!tests::waitUntil([&] { return done; })) throw std::runtime_error("task did not finish");
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

// Writes `text` to a file of the test's own and returns its path.
QString writeFile(const char* name, const QByteArray& text) {
    const QString path = tests::tempDir(QStringLiteral("replay")) + QLatin1Char('/') + QString::fromLatin1(name);
    // The destructor closes and flushes the file on return, so a reader that opens the path
    // afterwards finds the whole text.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// "$<body>*<checksum>".
QByteArray nmea(const char* body) {
    // The checksum is the XOR of the bytes between "$" and "*", written as two upper-case hex
    // digits; a sum of 7 becomes "07".
    int sum = 0;
    for (const char* c = body; *c; ++c) sum ^= static_cast<unsigned char>(*c);
    return QByteArray("$") + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

// The destructor body runs before the member messenger is destroyed, so the global pointer is
// cleared while it still points to a live object.
struct PlatformChannel : ::testing::Test {
    tests::FakeMessenger messenger;
    PlatformChannel() { setPlatformMessenger(&messenger); }
    ~PlatformChannel() override { setPlatformMessenger(nullptr); }

    void status(const char* answer) {
        // Only the pointer is captured, so the text must outlive later calls; the string literals
        // passed in the tests do.
        messenger.answer(kGeo, "status", [answer](const engine::Value&) { return engine::Value(answer); });
    }
    // Calls the app side the way the host's plugin does.
    void hostSends(const std::string& method, const engine::Value& args) {
        auto it = messenger.appHandlers.find(kGeo);
        // Using find rather than operator[] makes a missing handler a test failure. A fatal
        // assertion returns from this helper only, and the test that called it goes on.
        ASSERT_NE(it, messenger.appHandlers.end());
        it->second(method, args, [](const engine::Value&, const engine::ChannelError&) {});
    }
    int callsOf(const std::string& method) const {
        int n = 0;
        // The condition counts as 0 or 1, so calls on other channels or of other methods add
        // nothing.
        for (const auto& c : messenger.calls) n += c.channel == kGeo && c.method == method;
        return n;
    }
};

}  // namespace

TEST_F(PlatformChannel, StatusAnswersBecomeServiceAndPermission) {
    PlatformLocation loc(fixedNow);
    struct Case {
        const char* answer;
        bool enabled;
        LocPermission permission;
    };
    // One host answer feeds two questions. "off" disables the service yet reports the permission
    // as granted, while both denials leave the service enabled, so a caller can tell the two
    // obstacles apart.
    for (const Case& c : {Case{"granted", true, LocPermission::granted}, Case{"off", false, LocPermission::granted},
                          Case{"denied", true, LocPermission::denied}, Case{"deniedForever", true, LocPermission::deniedForever}}) {
        SCOPED_TRACE(c.answer);
        status(c.answer);
        EXPECT_EQ(await(loc.serviceEnabled()), c.enabled);
        EXPECT_EQ(await(loc.checkPermission()), c.permission);
    }
    // "unsupported", an unknown answer and a channel without the call all raise.
    status("unsupported");
    EXPECT_THROW(await(loc.serviceEnabled()), LocationError);
    EXPECT_THROW(await(loc.checkPermission()), LocationError);
    // Answers are keyed by channel, "/" and method; with the entry gone, the next status call
    // finds no answer.
    messenger.answers.erase(kGeo + "/status");
    EXPECT_THROW(await(loc.serviceEnabled()), LocationError);
    // Without a host at all.
    setPlatformMessenger(nullptr);
    EXPECT_THROW(await(loc.checkPermission()), LocationError);
}

TEST_F(PlatformChannel, StreamDeliversFixesAndErrorsUntilStopped) {
    messenger.answer(kGeo, "startUpdates", [](const engine::Value&) { return engine::Value(true); });
    messenger.answer(kGeo, "stopUpdates", [](const engine::Value&) { return engine::Value(true); });
    PlatformLocation loc(fixedNow);
    std::vector<LocFix> fixes;
    std::vector<QString> errors;
    QObject::connect(&loc, &LocationService::position, [&](const LocFix& f) { fixes.push_back(f); });
    QObject::connect(&loc, &LocationService::failed, [&](const QString& t) { errors.push_back(t); });

    // Default options must reach the host as best accuracy and a distance filter of 0, with the
    // time limit left out rather than sent as zero.
    loc.startUpdates({});
    ASSERT_TRUE(tests::waitUntil([&] { return callsOf("startUpdates") == 1; }));
    EXPECT_EQ(messenger.calls.back().args["accuracy"], "best");
    EXPECT_EQ(messenger.calls.back().args["distanceFilter"], 0.0);
    EXPECT_FALSE(messenger.calls.back().args.contains("timeLimitMs"));

    // This fix is half a second older than the clock; its own time has to win over kNow.
    hostSends("position", {{"lat", 67.85}, {"lng", 20.22}, {"altitude", 410.5}, {"accuracy", 4.0}, {"speed", 3.5}, {"time", kNow - 500}});
    // What a receiver without speed, height or time gives.
    hostSends("position", {{"lat", 67.86}, {"lng", 20.23}, {"altitude", nullptr}, {"accuracy", nullptr}, {"speed", -1.0}, {"time", nullptr}});
    hostSends("position", {{"lat", "67.86"}, {"lng", 20.23}});  // not a number: no fix
    hostSends("error", {{"message", "Zeitüberschreitung"}});
    // There is no waiting here, so the handler has to emit its signals before it returns. The text
    // latitude adds neither a fix nor an error: two fixes and one error come from four messages.
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_EQ(fixes[0].timeMs, kNow - 500);
    EXPECT_DOUBLE_EQ(fixes[0].altitudeM, 410.5);
    EXPECT_DOUBLE_EQ(fixes[0].accuracyM, 4.0);
    EXPECT_DOUBLE_EQ(fixes[0].speedMs, 3.5);
    EXPECT_EQ(fixes[1].timeMs, kNow);
    EXPECT_EQ(fixes[1].speedMs, 0.0);
    EXPECT_EQ(fixes[1].altitudeM, 0.0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("Zeitüberschreitung"));

    loc.stopUpdates();
    // Looking the handler up with operator[] accepts both outcomes of a stop: an entry that was
    // removed or one left empty.
    EXPECT_FALSE(messenger.appHandlers[kGeo]);
    ASSERT_TRUE(tests::waitUntil([&] { return callsOf("stopUpdates") == 1; }));
}

// A host that answers false to startUpdates must lead to one failed signal. The second start is
// stopped before the event loop runs again, and turning the loop twice gives the late refusal a
// chance to arrive; the count has to stay at 1.
TEST_F(PlatformChannel, AStartTheHostRefusesIsAStreamError) {
    messenger.answer(kGeo, "startUpdates", [](const engine::Value&) { return engine::Value(false); });
    PlatformLocation loc(fixedNow);
    int failed = 0;
    QObject::connect(&loc, &LocationService::failed, [&] { ++failed; });
    loc.startUpdates({});
    ASSERT_TRUE(tests::waitUntil([&] { return failed == 1; }));
    // A refusal that arrives after the stop is not reported.
    loc.startUpdates({});
    loc.stopUpdates();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(failed, 1);
}

TEST_F(PlatformChannel, CurrentPositionAsksWithTheTimeLimit) {
    PlatformLocation loc(fixedNow);
    // The time of 42 is far from kNow, which shows that a time given by the host is passed through
    // unchanged.
    messenger.answer(kGeo, "getCurrentPosition", [](const engine::Value&) { return engine::Value{{"lat", 1.5}, {"lng", 2.5}, {"time", 42}}; });
    const auto fix = await(loc.currentPosition(std::chrono::seconds(20)));
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->lat, 1.5);
    EXPECT_EQ(fix->timeMs, 42);
    // The limit of 20 seconds travels as 20000 milliseconds.
    EXPECT_EQ(messenger.calls.back().args["timeoutMs"], 20000);
    messenger.answers.erase(kGeo + "/getCurrentPosition");
    // With no answer registered, the result is an empty optional and not an exception, unlike the
    // status calls above.
    EXPECT_FALSE(await(loc.currentPosition(std::chrono::seconds(1))));
}

TEST(Nmea, ReadsRmcAndGgaOfAnyTalker) {
    // The GGA sentence comes before the RMC of the same second, and the lines mix both kinds of
    // line ending.
    const QByteArray text = nmea("GPGGA,101500.00,6751.0000,N,02013.2000,E,1,08,0.9,412.3,M,20.1,M,,") + "\r\n" +
                            nmea("GPRMC,101500.00,A,6751.0000,N,02013.2000,E,9.72,45.0,070325,,,A") + "\r\n" +
                            nmea("GNRMC,101501.00,A,6751.0100,N,02013.2100,E,10.0,45.0,070325,,,A") + "\n" +
                            // no fix, bad checksum, no quality: skipped
                            nmea("GPRMC,101502.00,V,6751.0200,N,02013.2200,E,0.0,0.0,070325,,,N") + "\n" +
                            "$GPRMC,101503.00,A,6751.0300,N,02013.2300,E,0.0,0.0,070325,,,A*00\n" +
                            nmea("GPGGA,101504.00,6751.0400,N,02013.2400,E,0,00,,,M,,M,,") + "\n" +
                            // the southern and western hemispheres; a sentence without checksum
                            "$GPRMC,101505,A,3352.5000,S,15112.6000,W,,,070325,,\n" + nmea("GPGSV,1,1,00") + "\n";
    const auto points = parseNmeaPoints(QString::fromLatin1(text));
    // Only the valid RMC sentences become points; GGA merely adds height to one of them.
    ASSERT_EQ(points.size(), 3u);
    const long long day = QDateTime(QDate(2025, 3, 7), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Coordinates are degrees followed by minutes: 6751.0000 is 67 + 51/60 = 67.85, and 02013.2000
    // is 20 + 13.2/60 = 20.22.
    EXPECT_NEAR(points[0].lat, 67.85, 1e-9);
    EXPECT_NEAR(points[0].lon, 20.22, 1e-9);
    EXPECT_EQ(points[0].ele, 412.3);  // the GGA of the same second
    EXPECT_NEAR(*points[0].speedMs, 5.0, 0.001);  // 9.72 knots
    EXPECT_EQ(points[0].t, day + (10 * 3600 + 15 * 60) * 1000LL);
    EXPECT_EQ(points[1].t, *points[0].t + 1000);
    // No GGA carries the time 10:15:01, so the height stays absent instead of being taken over
    // from the previous second.
    EXPECT_FALSE(points[1].ele);
    // 3352.5000 S is -(33 + 52.5/60) = -33.875; the letters S and W turn the sign.
    EXPECT_NEAR(points[2].lat, -33.875, 1e-9);
    EXPECT_NEAR(points[2].lon, -151.21, 1e-9);
    // An empty speed field is unknown, not zero.
    EXPECT_FALSE(points[2].speedMs);
}

TEST(Nmea, TheReplayFileChoosesItsReaderByExtension) {
    // The upper-case extension must still select the GPX reader. The third point, at latitude 99,
    // lies outside the valid range and is dropped.
    const QString gpx = writeFile("run.GPX", R"(<gpx><trk><trkseg>
        <trkpt lat="67.85" lon="20.22"><ele>400</ele><time>2025-03-07T10:00:00Z</time></trkpt>
        <trkpt lat="67.851" lon="20.22"><time>2025-03-07T10:00:10Z</time></trkpt>
        <trkpt lat="99" lon="20.22"></trkpt></trkseg></trk></gpx>)");
    const auto points = readReplayFile(gpx);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].ele, 400.0);
    EXPECT_EQ(*points[1].t - *points[0].t, 10000);
    EXPECT_EQ(readReplayFile(writeFile("run.nmea", nmea("GPRMC,101500,A,6751.0000,N,02013.2000,E,0,0,070325,,"))).size(), 1u);
    // Broken XML, a file that does not exist and an empty path give an empty list rather than an
    // exception.
    EXPECT_TRUE(readReplayFile(writeFile("broken.gpx", "<gpx><trk>")).empty());
    EXPECT_TRUE(readReplayFile(QStringLiteral("/nonexistent/run.gpx")).empty());
    EXPECT_TRUE(readReplayFile({}).empty());
}

TEST(Replay, PlaysAtTheFilesPaceAndGoesOnAfterAStop) {
    long long clock = kNow;
    // The fields are latitude, longitude, height, time and speed, the last three optional. The
    // file's times start at 1000, far from the clock, so playback has to shift them to the
    // present.
    std::vector<ReplayPoint> pts = {{67.85, 20.22, 400.0, 1000, std::nullopt},
                                    {67.8509, 20.22, std::nullopt, 11000, std::nullopt},  // 100 m in 10 s
                                    {67.8518, 20.22, std::nullopt, std::nullopt, 2.5},
                                    {67.8527, 20.22, std::nullopt, 21000, std::nullopt}};
    ReplayLocation loc(pts, [&] { return clock; });
    loc.setRate(1000);  // ten seconds of the file in 10 ms
    EXPECT_TRUE(await(loc.serviceEnabled()));
    EXPECT_EQ(await(loc.checkPermission()), LocPermission::granted);
    std::vector<LocFix> fixes;
    QObject::connect(&loc, &LocationService::position, [&](const LocFix& f) {
        fixes.push_back(f);
        // Stopping from inside the signal checks that the player copes with being stopped while it
        // is delivering a point.
        if (fixes.size() == 2) loc.stopUpdates();
    });
    loc.startUpdates({});
    ASSERT_TRUE(tests::waitUntil([&] { return fixes.size() == 2 && !loc.playing(); }));
    EXPECT_EQ(fixes[0].timeMs, kNow);
    EXPECT_EQ(fixes[0].altitudeM, 400);
    EXPECT_EQ(fixes[0].speedMs, 0);
    // The injected clock has not moved, so the ten seconds come from the file's times and not from
    // the 10 ms the playback took.
    EXPECT_EQ(fixes[1].timeMs, kNow + 10000);
    // The second point has no speed of its own, so it is derived: 0.0009 degrees of latitude is
    // about 100 m, covered in 10 s.
    EXPECT_NEAR(fixes[1].speedMs, 10.0, 0.1);
    EXPECT_EQ(fixes[1].accuracyM, 5);

    // Resumed a minute later: the third point is due at once, its time is now.
    clock = kNow + 60000;
    // The second start goes on with the third point instead of returning to the first.
    loc.startUpdates({});
    ASSERT_TRUE(tests::waitUntil([&] { return fixes.size() == 4; }));
    EXPECT_EQ(fixes[2].timeMs, kNow + 60000);
    EXPECT_EQ(fixes[2].speedMs, 2.5);  // as the file gives it
    EXPECT_EQ(fixes[3].timeMs - fixes[2].timeMs, 1000);  // a point without time counts one second
    EXPECT_FALSE(loc.playing());

    // Without points the source reports its service as disabled and has no current position to
    // give.
    ReplayLocation empty({}, [] { return kNow; });
    EXPECT_FALSE(await(empty.serviceEnabled()));
    EXPECT_FALSE(await(empty.currentPosition(std::chrono::seconds(1))));
}
