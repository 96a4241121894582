/*
 * Checks the track readers, the track figures, the same-start test and the race route reader
 * against inputs built in memory. XML text comes from gpx() or from literals, and binary files
 * come from FitFile, which writes messages byte by byte so that a test can also place damage
 * exactly. Most tests run a table of cases: failure() turns a thrown TrackFormatError into its
 * code, and the result is compared with the points or the code expected. Positions mostly lie on
 * one meridian, with north() giving the latitude some metres up the track, so distances can be
 * worked out by hand. FitFile remembers its definitions, so def() must come before data() or
 * compressed() for the same local type.
 */
#include "tracking/track_import.h"

#include "tracking/recorder.h"
#include "tracking/track_test_points.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <numbers>

using namespace zelvori;
using namespace zelvori::tracking;

namespace {

using tests::kLat;
using tests::kLon;
using tests::north;

// Gives whole seconds; a test that needs a fraction adds the milliseconds itself. The explicit UTC
// keeps the expected value the same in whatever zone the tests run.
long long utcMs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// The code of the TrackFormatError `f` throws, or "" when it returns.
template <typename F>
std::string failure(F&& f) {
    // Catches TrackFormatError alone. Any other exception passes through and fails the test, so a
    // reader that throws the wrong type is noticed. The return value of `f` is dropped, which is
    // why callers assign their result inside the lambda.
    try {
        f();
    } catch (const TrackFormatError& e) {
        return e.code();
    }
    return {};
}

// `time` is raw text rather than a number, so a test can pass zones, stray spaces or words that
// are no time at all. An empty text leaves the element out.
struct GpxPt {
    double lat;
    double lon;
    std::optional<double> ele = std::nullopt;
    QString time = {};
};

// Fixed notation with seven decimals: no exponent can appear, and a coordinate on a 1e-7 degree
// grid keeps its value in the text.
QString num(double v) { return QString::number(v, 'f', 7); }

// Builds a whole GPX document. `extra` goes in front of the track or route, so waypoints passed
// there reach a streaming reader before any point does; the size test for routes depends on this
// order.
QString gpx(const std::vector<GpxPt>& pts, const QString& tag = QStringLiteral("trkpt"), const QString& extra = {}) {
    QString body;
    for (const auto& p : pts) {
        body += QStringLiteral("<%1 lat=\"%2\" lon=\"%3\">").arg(tag, num(p.lat), num(p.lon));
        if (p.ele) body += QStringLiteral("<ele>%1</ele>").arg(num(*p.ele));
        if (!p.time.isEmpty()) body += QStringLiteral("<time>%1</time>").arg(p.time);
        body += QStringLiteral("</%1>").arg(tag);
    }
    // Route points belong in one `rte` element, while any other tag gets the track and segment
    // wrapping.
    const QString wrap = tag == u"rtept" ? QStringLiteral("<rte>%1</rte>") : QStringLiteral("<trk><trkseg>%1</trkseg></trk>");
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          R"(<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">)") +
           extra + wrap.arg(body) + QStringLiteral("</gpx>");
}

// A FIT file built field by field, in either byte order.
class FitFile {
public:
    // Field number and size in bytes, in the order in which the values follow in a data message.
    struct Field { int num; int size; };
    explicit FitFile(bool bigEndian = false) : _big(bigEndian) {}

    // Writes a definition message and remembers its layout for later data messages. The base type
    // byte is 0x86 for fields of every size, so the values the tests expect cannot depend on it.
    FitFile& def(int local, int global, std::vector<Field> fields, std::vector<int> devSizes = {}) {
        // 0x40 marks a definition, 0x20 announces developer fields and the low bits hold the local
        // type: local type 1 gives 0x41, or 0x61 with developer fields.
        _body += char(0x40 | (devSizes.empty() ? 0 : 0x20) | local);
        _body += char(0);
        // The byte order flag must precede the global number, because that number is already
        // written in the chosen order.
        _body += char(_big ? 1 : 0);
        put(global, 2);
        _body += char(fields.size());
        for (const auto& f : fields) {
            _body += char(f.num);
            _body += char(f.size);
            _body += char(0x86);
        }
        // Sum of the developer field sizes, needed later to pad each data message: sizes 3 and 2
        // give 5 bytes.
        int dev = 0;
        if (!devSizes.empty()) {
            _body += char(devSizes.size());
            for (int s : devSizes) {
                _body += char(7);
                _body += char(s);
                _body += char(0);
                dev += s;
            }
        }
        // A second definition of the same local type replaces the first, and messages written from
        // then on use the new layout.
        _defs[local] = {fields, dev};
        return *this;
    }
    // A normal data header is just the local type, with the definition and compressed bits clear.
    FitFile& data(int local, const std::vector<std::uint64_t>& values) { return message(char(local), local, values); }
    // The header byte holds everything: 0x80, two bits of local type and five bits of time offset.
    // So `local` must be 0 to 3 and `offset` 0 to 31; local type 1 with offset 3 gives 0xA3.
    FitFile& compressed(int local, int offset, const std::vector<std::uint64_t>& values) {
        return message(char(0x80 | (local << 5) | offset), local, values);
    }
    // Appends bytes with no check and no remembered layout, for content that the other methods
    // refuse to write.
    FitFile& raw(const QByteArray& bytes) {
        _body += bytes;
        return *this;
    }
    // Wraps the body in a 14-byte header and two closing bytes. `dataSize` replaces the true body
    // length, so a test can announce more or less data than there is. Both checksums are written
    // as zero, and the tests expect points all the same.
    QByteArray bytes(std::optional<std::uint32_t> dataSize = std::nullopt) const {
        QByteArray out;
        out += char(14);
        out += char(0x10);
        out += char(0x08);
        out += char(0x08);
        const std::uint32_t d = dataSize.value_or(static_cast<std::uint32_t>(_body.size()));
        // The data size is little-endian in every file; `_big` affects the messages and not the
        // header.
        for (int i = 0; i < 4; ++i) out += char((d >> (8 * i)) & 0xFF);
        out += ".FIT";
        out += char(0);
        out += char(0);
        return out + _body + QByteArray(2, '\0');
    }

private:
    void put(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) {
            // For four bytes the shifts run 24, 16, 8, 0 in big-endian order and 0, 8, 16, 24 in
            // little-endian order.
            const int shift = 8 * (_big ? size - 1 - i : i);
            // Shifting a 64-bit value by 64 or more is undefined, so the bytes of a field wider
            // than eight are filled with zero instead.
            _body += char(shift < 64 ? (v >> shift) & 0xFF : 0);
        }
    }
    // Writes the header and then the fields in the order of the definition. An undefined local
    // type makes `at` throw, so a test for that case has to use raw().
    FitFile& message(char head, int local, const std::vector<std::uint64_t>& values) {
        _body += head;
        const auto& [fields, dev] = _defs.at(local);
        // Missing values are written as 0 and surplus ones are ignored, which keeps the message as
        // long as its definition says.
        for (std::size_t i = 0; i < fields.size(); ++i) put(i < values.size() ? values[i] : 0, fields[i].size);
        // Developer bytes get a filler other than zero, so a reader that fails to step over them
        // would take 0x5A for a header.
        _body += QByteArray(dev, '\x5A');
        return *this;
    }
    bool _big;
    QByteArray _body;
    // Local type to its fields and the total size of its developer fields.
    std::map<int, std::pair<std::vector<Field>, int>> _defs;
};

// FIT stores angles as signed 32-bit integers in which 2^31 stands for 180 degrees, so 90 degrees
// is 1073741824. The step through uint32 keeps a negative angle to its 32 bits instead of
// spreading the sign over all 64. The angle must stay below 180.
std::uint64_t semi(double deg) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(deg * 2147483648.0 / 180.0))); }

// Time zero of FIT files in Unix milliseconds. A stored time counts seconds from here, so 1000
// becomes kFitEpochMs + 1'000'000.
constexpr long long kFitEpochMs = 631'065'600'000;
// Time, latitude, longitude and altitude, the order in which data() takes them. The sizes add up
// to 14 bytes, a figure the damage test uses for its offsets.
const std::vector<FitFile::Field> kRecord = {{253, 4}, {0, 4}, {1, 4}, {2, 2}};

QByteArray threeRecords(bool bigEndian) {
    FitFile f(bigEndian);
    f.def(0, 0, {{0, 1}, {1, 2}, {4, 4}}).data(0, {4, 1, 12345});  // file id, no point
    f.def(1, 20, kRecord);
    // The raw altitude is (metres + 500) * 5, so 2500, 2510 and 2520 are 0, 2 and 4 m. Times are
    // 1000, 1001 and 1002 s after the FIT epoch.
    for (int i = 0; i < 3; ++i) f.data(1, {1000u + i, semi(north(i * 100.0)), semi(kLon), 2500u + 10u * i});
    return f.bytes();
}

}  // namespace

// ---- GPX and TCX -------------------------------------------------------------

TEST(GpxReader, PointsElevationAndTime) {
    const QString text = gpx({{kLat, kLon, 312.5, QStringLiteral("2024-01-15T09:00:00Z")},
                              {north(50), kLon, std::nullopt, QStringLiteral(" 2024-01-15T10:00:01.250+01:00 ")},
                              {north(100), kLon, 300.0, QStringLiteral("2024-01-15T10:00:05")},
                              {north(150), kLon, std::nullopt, QStringLiteral("gestern")}});
    const auto pts = parseGpxPoints(text);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_DOUBLE_EQ(pts[0].lat, 67.85);
    EXPECT_DOUBLE_EQ(pts[0].lon, 20.22);
    // Comparing an optional with a plain value also fails when the optional is empty, so this
    // checks presence too.
    EXPECT_EQ(pts[0].ele, 312.5);
    EXPECT_EQ(pts[0].t, utcMs(2024, 1, 15, 9, 0, 0));
    EXPECT_FALSE(pts[1].ele);
    // 10:00:01.250 at +01:00 is 09:00:01.250 UTC. The spaces around the text must not matter.
    EXPECT_EQ(pts[1].t, utcMs(2024, 1, 15, 9, 0, 1) + 250);
    // No zone designator: local time.
    EXPECT_EQ(pts[2].t, QDateTime(QDate(2024, 1, 15), QTime(10, 0, 5)).toMSecsSinceEpoch());
    EXPECT_FALSE(pts[3].t);  // unreadable time keeps the point
}

TEST(GpxReader, WhichElementsArePoints) {
    struct Case { const char* what; QString text; std::size_t points; std::string error; };
    // Has no track points at all, so finding none proves that waypoints are not taken for points.
    const QString wpts = gpx({}, QStringLiteral("trkpt"),
                             QStringLiteral(R"(<wpt lat="67.1" lon="20.1"><name>A</name></wpt><wpt lat="67.2" lon="20.2"/>)"));
    // Names match without their namespace prefix, and a point needs both coordinates as numbers
    // with a decimal point. The two entity cases differ: a reference to an entity declared in the
    // text fails the whole file with "parse", while an external one leaves the file readable and
    // keeps its point.
    const Case cases[] = {
        {"route points", gpx({{kLat, kLon}, {north(10), kLon}}, QStringLiteral("rtept")), 2, ""},
        {"waypoints only", wpts, 0, "empty"},
        {"point without lon skipped",
         QStringLiteral(R"(<gpx><trk><trkseg><trkpt lat="67.1"/><trkpt lat="67.2" lon="20.2"/></trkseg></trk></gpx>)"), 1, ""},
        {"decimal comma is no number", QStringLiteral(R"(<gpx><trkpt lat="67,1" lon="20.2"/></gpx>)"), 0, "empty"},
        {"prefixed names", QStringLiteral(R"(<g:gpx xmlns:g="x"><g:trkpt lat="1" lon="2"><g:ele>5</g:ele></g:trkpt></g:gpx>)"), 1, ""},
        {"not well-formed", QStringLiteral(R"(<gpx><trkpt lat="1" lon="2"></gpx>)"), 0, "parse"},
        {"empty text", QString(), 0, "parse"},
        {"declared entity is not expanded",
         QStringLiteral(R"(<!DOCTYPE gpx [<!ENTITY e "12.5">]><gpx><trkpt lat="1" lon="2"><ele>&e;</ele></trkpt></gpx>)"), 0, "parse"},
        {"external entity is not loaded",
         QStringLiteral(R"(<!DOCTYPE gpx [<!ENTITY e SYSTEM "file:///etc/hostname">]><gpx><trkpt lat="1" lon="2"><ele>&e;</ele></trkpt></gpx>)"),
         1, ""},
        {"predefined entities still read",
         QStringLiteral(R"(<gpx><trkpt lat="1" lon="2"><name>A &amp; B</name></trkpt></gpx>)"), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TrackPoint> pts;
        // When the reader throws, the assignment does not happen and `pts` stays empty, so the
        // error cases expect 0 points even where the text holds one.
        EXPECT_EQ(failure([&] { pts = parseGpxPoints(c.text); }), c.error);
        EXPECT_EQ(pts.size(), c.points);
    }
}

TEST(GpxReader, FirstDescendantCounts) {
    const auto pts = parseGpxPoints(QStringLiteral(
        R"(<gpx><trkpt lat="1" lon="2"><extensions><ele> 7.5 </ele></extensions><ele>9</ele><time>x</time>)"
        R"(<time>2024-01-15T09:00:00Z</time></trkpt><trkpt lat="3" lon="4"/></gpx>)"));
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].ele, 7.5);
    EXPECT_FALSE(pts[0].t);  // the first time element is unreadable; the second is not looked at
    EXPECT_FALSE(pts[1].ele);
}

// Coordinates are child elements here, nested in `Position`, and not attributes. A point with a
// position but no time or altitude still counts.
TEST(TcxReader, Trackpoints) {
    const QString text = QStringLiteral(R"(<?xml version="1.0"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2"><Activities><Activity><Lap><Track>
 <Trackpoint><Time>2024-01-15T09:00:00Z</Time><Position><LatitudeDegrees>67.85</LatitudeDegrees>
   <LongitudeDegrees> 20.22 </LongitudeDegrees></Position><AltitudeMeters>301.2</AltitudeMeters></Trackpoint>
 <Trackpoint><Time>2024-01-15T09:00:01Z</Time><HeartRateBpm><Value>120</Value></HeartRateBpm></Trackpoint>
 <Trackpoint><Position><LatitudeDegrees>67.86</LatitudeDegrees><LongitudeDegrees>20.23</LongitudeDegrees></Position></Trackpoint>
</Track></Lap></Activity></Activities></TrainingCenterDatabase>)");
    const auto pts = parseTcxPoints(text);
    ASSERT_EQ(pts.size(), 2u);  // the point without a position is skipped
    EXPECT_DOUBLE_EQ(pts[0].lon, 20.22);
    EXPECT_EQ(pts[0].ele, 301.2);
    EXPECT_EQ(pts[0].t, utcMs(2024, 1, 15, 9, 0, 0));
    EXPECT_DOUBLE_EQ(pts[1].lat, 67.86);
    EXPECT_FALSE(pts[1].t);
    EXPECT_FALSE(pts[1].ele);
    // Well-formed text without a usable point gives "empty", whereas an element left open gives
    // "parse".
    EXPECT_EQ(failure([] { parseTcxPoints(QStringLiteral("<TrainingCenterDatabase><Trackpoint/></TrainingCenterDatabase>")); }), "empty");
    EXPECT_EQ(failure([] { parseTcxPoints(QStringLiteral("<Trackpoint>")); }), "parse");
}

// ---- CSV -----------------------------------------------------------------------

TEST(CsvReader, HeadersSeparatorsAndRows) {
    // `timed` and `withEle` count the points that have a time or an elevation, so a lost optional
    // value shows up even when all latitudes are right.
    struct Case { const char* what; QString text; std::string error; std::vector<double> lats; int timed; int withEle; };
    // Header names are trimmed and compared without regard to case, and the header decides the
    // separator. A row without both coordinates is skipped, but a row that merely lacks elevation
    // or time is kept. With semicolons, "67,85" stays one cell and is no number, so those rows all
    // drop out and the result is "empty".
    const Case cases[] = {
        {"plain", QStringLiteral("lat,lon,ele,time\n67.1,20.1,300,2024-01-15T09:00:00Z\n67.2,20.2,310,2024-01-15\n"), "", {67.1, 67.2}, 2, 2},
        {"aliases and CRLF", QStringLiteral("Latitude , LNG,Altitude,Timestamp\r\n67.1,20.1,5,x\r\n\r\n  \r\n67.2,20.2\r\n"), "", {67.1, 67.2}, 0, 1},
        {"semicolons, unknown time header", QStringLiteral("Latitude;Longitude;Zeit\n67.1;20.1;2024-01-15T09:00:00Z\n"), "", {67.1}, 0, 0},
        {"both separators: comma wins", QStringLiteral("lat,lon,note;x\n67.3,20.3,a;b\n"), "", {67.3}, 0, 0},
        {"lat tried before latitude", QStringLiteral("latitude,lat,lon\n1,67.5,20.5\n"), "", {67.5}, 0, 0},
        {"byte-order mark", QString(QChar(0xFEFF)) + QStringLiteral("lat,lon\n67.1,20.1\n"), "", {67.1}, 0, 0},
        {"short row skipped", QStringLiteral("ele,lat,lon\n300,67.1\n300,67.2,20.2\n"), "", {67.2}, 0, 1},
        {"decimal commas", QStringLiteral("lat;lon\n67,85;20,22\n67,86;20,23\n"), "empty", {}, 0, 0},
        {"no longitude column", QStringLiteral("lat,east\n67.1,20.1\n"), "nocols", {}, 0, 0},
        {"header only", QStringLiteral("lat,lon\n\n   \n"), "empty", {}, 0, 0},
        {"quotes mean nothing", QStringLiteral("lat,lon\n\"67.1\",\"20.1\"\n"), "empty", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TrackPoint> pts;
        EXPECT_EQ(failure([&] { pts = parseCsvPoints(c.text); }), c.error);
        std::vector<double> lats;
        int timed = 0;
        int withEle = 0;
        for (const auto& p : pts) {
            lats.push_back(p.lat);
            // Adds 1 for a point that has the value and 0 otherwise.
            timed += p.t.has_value();
            withEle += p.ele.has_value();
        }
        EXPECT_EQ(lats, c.lats);
        EXPECT_EQ(timed, c.timed);
        EXPECT_EQ(withEle, c.withEle);
    }
}

// A date with no time of day means midnight in the local zone, not in UTC. The expected value is
// built in local time as well, so the test holds in any zone.
TEST(CsvReader, DateOnlyIsLocalMidnight) {
    const auto pts = parseCsvPoints(QStringLiteral("lat,lon,date\n67.1,20.1,2024-07-01\n"));
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].t, QDateTime(QDate(2024, 7, 1), QTime(0, 0)).toMSecsSinceEpoch());
}

// ---- FIT -------------------------------------------------------------------------

TEST(FitReader, HeaderChecks) {
    const QByteArray good = threeRecords(false);
    QByteArray badMagic = good;
    // The signature ".FIT" fills bytes 8 to 11, so this spoils its second character.
    badMagic[9] = 'X';
    QByteArray smallHeader = good;
    // One less than 12, the length of the shorter FIT header.
    smallHeader[0] = 11;
    QByteArray bigHeader = good.left(20);
    bigHeader[0] = 19;  // needs 21 bytes
    for (const auto& bytes : {good.left(13), badMagic, smallHeader, bigHeader})
        EXPECT_EQ(failure([&] { parseFitPoints(bytes); }), "fit") << bytes.size();
    EXPECT_EQ(failure([&] { parseFitPoints(good.left(16)); }), "empty");  // a valid header without data
}

// The same messages in both byte orders must give the same points. The leading file id message has
// to be stepped over, since it carries no position.
TEST(FitReader, RecordsInBothByteOrders) {
    const auto little = parseFitPoints(threeRecords(false));
    const auto big = parseFitPoints(threeRecords(true));
    ASSERT_EQ(little.size(), 3u);
    ASSERT_EQ(big.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // One step of the stored angle is about 8.4e-8 degrees, so rounding costs at most half of
        // that and 1e-7 is wide enough.
        EXPECT_NEAR(little[i].lat, north(i * 100.0), 1e-7);
        EXPECT_NEAR(little[i].lon, kLon, 1e-7);
        EXPECT_EQ(little[i].t, kFitEpochMs + (1000 + static_cast<long long>(i)) * 1000);
        EXPECT_DOUBLE_EQ(*little[i].ele, i * 2.0);  // raw 2500 is 0 m
        // Exact equality is right here, because both files hold the same integers.
        EXPECT_EQ(big[i].lat, little[i].lat);
        EXPECT_EQ(big[i].lon, little[i].lon);
        EXPECT_EQ(big[i].ele, little[i].ele);
        EXPECT_EQ(big[i].t, little[i].t);
    }
}

// FIT marks a missing value with the largest number of its type: 0x7FFFFFFF for signed angles,
// 0xFFFFFFFF and 0xFFFF for unsigned fields. A missing coordinate drops the point, while a missing
// time or altitude just leaves that value unset.
TEST(FitReader, MissingValuesAndAltitudes) {
    FitFile f;
    f.def(0, 20, {{253, 4}, {0, 4}, {1, 4}, {2, 2}, {78, 4}});
    f.data(0, {0xFFFFFFFF, 0x7FFFFFFF, semi(kLon), 3000, 0xFFFFFFFF});  // no latitude: no point
    f.data(0, {0xFFFFFFFF, semi(kLat), semi(kLon), 0xFFFF, 0xFFFFFFFF});
    f.data(0, {100, semi(kLat), semi(kLon), 3000, 5000});  // enhanced altitude wins
    f.def(1, 21, kRecord).data(1, {200, semi(kLat), semi(kLon), 3000});  // an event, not a record
    const auto pts = parseFitPoints(f.bytes());
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_FALSE(pts[0].ele);
    EXPECT_FALSE(pts[0].t);
    // 5000 / 5 - 500 is 500 m; the plain altitude 3000 would have given 100 m.
    EXPECT_DOUBLE_EQ(*pts[1].ele, 500.0);
    EXPECT_EQ(pts[1].t, kFitEpochMs + 100'000);
}

// A compressed header carries just the low five bits of the time, and the reader completes them
// from the last known time T. An offset below T's own low bits means that the five-bit counter has
// wrapped, so 32 s are added: T = 1000 is 992 + 8, and offset 3 is less than 8, giving 1027.
TEST(FitReader, CompressedTimestamps) {
    FitFile f;
    // Local type 0 is a record with a time, 1 a record without one, and 2 a lap holding nothing
    // but a time.
    f.def(0, 20, kRecord).def(1, 20, {{0, 4}, {1, 4}}).def(2, 19, {{253, 4}});
    const auto at = [](double m) { return semi(north(m)); };
    f.compressed(1, 3, {at(0), semi(kLon)});        // no time known yet
    f.data(0, {1000, at(10), semi(kLon), 3000});    // T = 1000, low bits 8
    f.compressed(1, 3, {at(20), semi(kLon)});       // 992 + 3 + 32 = 1027
    f.compressed(1, 5, {at(30), semi(kLon)});       // low bits 3: 1024 + 5 = 1029
    f.data(1, {at(40), semi(kLon)});                // normal header, no time field: no time
    f.data(2, {2000});                              // a lap moves T on
    f.compressed(1, 17, {at(50), semi(kLon)});      // 2000 = 62·32 + 16: 1984 + 17
    const auto pts = parseFitPoints(f.bytes());
    ASSERT_EQ(pts.size(), 6u);
    std::vector<std::optional<long long>> secs;
    // Turns times back into FIT seconds to compare with the hand-worked numbers, keeping points
    // without a time as empty entries.
    for (const auto& p : pts) secs.push_back(p.t ? std::optional((*p.t - kFitEpochMs) / 1000) : std::nullopt);
    EXPECT_EQ(secs, (std::vector<std::optional<long long>>{std::nullopt, 1000, 1027, 1029, std::nullopt, 2001}));
}

TEST(FitReader, DeveloperFieldsRepeatedFieldsAndOddSizes) {
    FitFile f;
    // Latitude appears twice in this layout, and 5 developer bytes follow every message. If they
    // were not skipped, the second message would be read from the wrong place.
    f.def(0, 20, {{0, 4}, {1, 4}, {0, 4}}, {3, 2});
    f.data(0, {semi(60), semi(10), 0x7FFFFFFF});  // the later field has no value: the first counts
    f.data(0, {semi(60), semi(10), semi(61)});    // the later value counts
    // Redefines local type 0, now without developer bytes. The 8-byte latitude and the 2-byte time
    // have sizes that do not fit those fields, so semi(1) and 0xABCD are passed over and the
    // 4-byte latitude semi(62) counts.
    f.def(0, 20, {{0, 8}, {1, 4}, {253, 2}, {0, 4}});  // odd sizes are skipped over
    f.data(0, {semi(1), semi(11), 0xABCD, semi(62)});
    const auto pts = parseFitPoints(f.bytes());
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[0].lat, 60, 1e-7);
    EXPECT_NEAR(pts[1].lat, 61, 1e-7);
    EXPECT_NEAR(pts[2].lat, 62, 1e-7);
    EXPECT_NEAR(pts[2].lon, 11, 1e-7);
    EXPECT_FALSE(pts[2].t);
}

// The reader gives back what it has read when the data stops making sense, so a recording cut
// short still yields a track.
TEST(FitReader, DamagedFilesKeepThePointsBeforeTheDamage) {
    FitFile f;
    f.def(0, 20, kRecord);
    for (int i = 0; i < 3; ++i) f.data(0, {1000u + i, semi(north(i * 10.0)), semi(kLon), 3000});
    const QByteArray full = f.bytes();
    // One header byte plus the 14 bytes of kRecord.
    const int perRecord = 1 + 14;
    // File header 14, message header 1, five fixed definition bytes and three bytes for each of
    // the four fields: the first record starts at byte 32.
    const int firstData = 14 + 1 + 5 + 4 * 3;

    EXPECT_EQ(parseFitPoints(f.bytes(0xFFFFFFF0u)).size(), 3u) << "data size beyond the file";
    // The data size does not include the file header, hence the minus 14: 18 definition bytes and
    // two records make 48.
    EXPECT_EQ(parseFitPoints(f.bytes(firstData - 14 + 2 * perRecord)).size(), 2u) << "data size ends early";
    // Ends 7 bytes into the third record, at byte 69. A partial record must not become a point.
    EXPECT_EQ(parseFitPoints(full.left(firstData + 2 * perRecord + 7)).size(), 2u) << "cut inside a record";

    FitFile undefined;
    // The byte 0x03 is a data header for local type 3, which has no definition. The length of that
    // message is unknown, so the intact record behind it cannot be found.
    undefined.def(0, 20, kRecord).data(0, {1, semi(kLat), semi(kLon), 3000}).raw(QByteArray(1, '\x03'));
    undefined.data(0, {2, semi(kLat), semi(kLon), 3000});
    EXPECT_EQ(parseFitPoints(undefined.bytes()).size(), 1u) << "undefined local type";

    // No cut and no damaged byte may make the reader look outside the file.
    for (int len = 0; len <= full.size(); ++len) {
        // Runs through every length from nothing to the whole file. A cut may give fewer points or
        // a TrackFormatError, but not more points and no other exception.
        const QByteArray cut = full.left(len);
        try {
            EXPECT_LE(parseFitPoints(cut).size(), 3u);
        } catch (const TrackFormatError&) {
        }
    }
    for (int i = 0; i < full.size(); ++i) {
        // Where a message header is expected, these values read as a plain data message, a
        // compressed one, a definition with developer fields and a definition of local type 1.
        // Nothing is asserted about the result, since a changed coordinate byte still gives a
        // valid point.
        for (char v : {'\x00', '\xFF', '\x7F', '\x41'}) {
            QByteArray bad = full;
            bad[i] = v;
            try {
                parseFitPoints(QByteArrayView(bad.constData(), bad.size()));
            } catch (const TrackFormatError&) {
            }
        }
    }
}

// ---- readTrackBytes ---------------------------------------------------------------

TEST(ReadTrackBytes, ChoosesTheReaderByName) {
    const QByteArray two = gpx({{kLat, kLon}, {north(10), kLon}}).toUtf8();
    const QByteArray csv = "lat,lon\n67.1,20.1\n67.2,20.2\n";
    const QByteArray tcx = "<T><Trackpoint><LatitudeDegrees>1</LatitudeDegrees><LongitudeDegrees>2</LongitudeDegrees></Trackpoint>"
                           "<Trackpoint><LatitudeDegrees>1.1</LatitudeDegrees><LongitudeDegrees>2</LongitudeDegrees></Trackpoint></T>";
    struct Case { const char* name; QByteArray bytes; std::string error; };
    // The part after the last dot decides, in any letter case, and a name without a dot counts as
    // the extension itself. Dots in folder names play no part. Points out of range are dropped
    // before the minimum of two is checked, so two points of which one lies at latitude 91 give
    // "empty".
    const Case cases[] = {
        {"Track.GPX", two, ""},
        {"gpx", two, ""},
        {"/home/anna/touren.2024/lauf.gpx", two, ""},
        {"route.kml", two, "type"},
        {"track.gpx.txt", two, "type"},
        {"lauf.csv", csv, ""},
        {"bom.csv", "\xEF\xBB\xBF" + csv, ""},
        {"lauf.tcx", tcx, ""},
        {"lauf.fit", threeRecords(false), ""},
        {"lauf.fit", two, "fit"},
        {"lauf.gpx", csv, "parse"},
        {"lauf.csv", "lat,x\n1,2\n", "nocols"},
        {"one point.gpx", gpx({{kLat, kLon}}).toUtf8(), "empty"},
        {"lat 91.gpx", gpx({{kLat, kLon}, {91, kLon}}).toUtf8(), "empty"},
        {"lon -180.5.gpx", gpx({{kLat, kLon}, {kLat, -180.5}}).toUtf8(), "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TrackPoint> pts;
        EXPECT_EQ(failure([&] { pts = readTrackBytes(QString::fromUtf8(c.name), c.bytes); }), c.error);
        if (c.error.empty()) {
            EXPECT_GE(pts.size(), 2u);
        }
    }
}

// The limits of 90 and 180 degrees belong to the valid range; 91 and 180.0001 fall outside it.
TEST(ReadTrackBytes, FiltersRangeAndKeepsOrder) {
    const QByteArray bytes = gpx({{90, 180}, {91, 0}, {-90, -180}, {0, 180.0001}, {1, 1}}).toUtf8();
    const auto pts = readTrackBytes(QStringLiteral("x.gpx"), bytes);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0].lat, 90);
    EXPECT_EQ(pts[1].lat, -90);
    EXPECT_EQ(pts[2].lat, 1);
}

// The broken bytes sit in a name, a note or a column that no point uses. They must not cost the
// user the track, so two points are expected from every format.
TEST(ReadTrackBytes, InvalidUtf8DoesNotFail) {
    const QByteArray bad("\xC3\x28\xFF\xFE", 4);
    struct Case { const char* name; QByteArray bytes; };
    const Case cases[] = {
        {"a.gpx", "<gpx><trk><name>" + bad + "</name><trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"1.1\" lon=\"2\"/></trk></gpx>"},
        {"a.tcx", "<T><Notes>" + bad + "</Notes><Trackpoint><LatitudeDegrees>1</LatitudeDegrees><LongitudeDegrees>2</LongitudeDegrees>"
                  "</Trackpoint><Trackpoint><LatitudeDegrees>1.1</LatitudeDegrees><LongitudeDegrees>2</LongitudeDegrees></Trackpoint></T>"},
        {"a.csv", "lat,lon,name\n1,2," + bad + "\n1.1,2,x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readTrackBytes(QString::fromLatin1(c.name), c.bytes).size(), 2u);
    }
}

// ---- summarizeTrack ---------------------------------------------------------------

TEST(SummarizeTrack, EmptyAndUntimed) {
    const auto empty = summarizeTrack({});
    EXPECT_EQ(empty.km, 0.0);
    EXPECT_EQ(empty.points, 0);
    EXPECT_TRUE(empty.track.is_array() && empty.track.empty());
    EXPECT_FALSE(empty.sec || empty.avg || empty.gpsStart || empty.gpsEnd || empty.maxKmh || empty.ascent || empty.descent);

    // One timed point gives no span, so duration, average and both GPS times stay unset and not
    // zero.
    const auto one = summarizeTrack({{kLat, kLon, 100.0, 5000}, {north(100), kLon, std::nullopt, std::nullopt}});
    EXPECT_NEAR(one.km, 0.1, 1e-9);  // the untimed point still counts for distance
    EXPECT_FALSE(one.sec || one.avg || one.gpsStart || one.gpsEnd || one.maxKmh);
    EXPECT_FALSE(one.ascent) << "one elevation is no climb";
    // The stored form rounds coordinates to six decimals, writes the time as a floating-point
    // number and leaves out missing values instead of storing null.
    EXPECT_EQ(one.track.dump(), R"([{"lat":67.85,"lon":20.22,"t":5000.0,"ele":100.0},{"lat":67.850899,"lon":20.22}])");
}

TEST(SummarizeTrack, TimesDurationAndAverage) {
    // Times out of order: the span runs from the earliest to the latest.
    const auto s = summarizeTrack({{kLat, kLon, std::nullopt, 60'000}, {north(500), kLon, std::nullopt, 0},
                                   {north(1000), kLon, std::nullopt, 120'400}, {north(1500), kLon, std::nullopt, std::nullopt}});
    // 0 is a real time and must not be taken for a missing one.
    EXPECT_EQ(s.gpsStart, 0);
    EXPECT_EQ(s.gpsEnd, 120'400);
    EXPECT_EQ(s.sec, 120);
    // The average uses the rounded 120 s and not 120.4 s. The distance includes the last point
    // although it has no time.
    EXPECT_NEAR(*s.avg, 1.5 / (120 / 3600.0), 1e-9);
    EXPECT_EQ(summarizeTrack({{kLat, kLon, std::nullopt, 0}, {north(1), kLon, std::nullopt, 500}}).sec, 1) << "0.5 s rounds up";

    // Equal times would give a span of 0 s. The minimum of 1 s avoids dividing by zero, and the
    // average becomes km * 3600.
    const auto same = summarizeTrack({{kLat, kLon, std::nullopt, 7}, {north(100), kLon, std::nullopt, 7}});
    EXPECT_EQ(same.sec, 1);
    EXPECT_NEAR(*same.avg, same.km * 3600, 1e-9);
    EXPECT_FALSE(same.maxKmh);
}

// Top speed is the fastest stretch of at least 10 s, which evens out jumps between single fixes. A
// stretch at 130 km/h is left out as a figure.
TEST(SummarizeTrack, TopSpeedOverTenSecondWindows) {
    struct Case { const char* what; std::vector<std::pair<double, long long>> pts; std::optional<double> maxKmh; };
    // metres along the track, ms
    const Case cases[] = {
        {"9 s apart", {{0, 0}, {50, 9'000}}, std::nullopt},
        {"10 s at 30 km/h", {{0, 0}, {83.333333333, 10'000}}, 30.0},
        {"10 s at 130 km/h ignored", {{0, 0}, {361.1111111, 10'000}}, std::nullopt},
        {"the window slides", {{0, 0}, {20, 5'000}, {40, 10'000}, {140, 15'000}, {160, 20'000}}, 120 * 3.6 / 10 * 1},  // 120 m in 10 s
        {"best window wins", {{0, 0}, {50, 10'000}, {60, 20'000}, {160, 30'000}}, 36.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TrackPoint> pts;
        for (const auto& [m, t] : c.pts) pts.push_back({north(m), kLon, std::nullopt, t});
        const auto s = summarizeTrack(pts);
        // Must be an ASSERT: with a mismatch the lines below would read an empty optional.
        ASSERT_EQ(s.maxKmh.has_value(), c.maxKmh.has_value());
        if (c.maxKmh) {
            EXPECT_NEAR(*s.maxKmh, *c.maxKmh, 1e-6);
        }
    }
}

TEST(SummarizeTrack, ClimbIgnoresSmallChanges) {
    // Runs the figures over a list of elevations, which must not be empty because of the insert
    // after the first point. The inserted point has no elevation and must not break the comparison
    // of its neighbours. A missing figure becomes -1, so it cannot pass for a climb of 0.
    const auto climb = [](std::vector<double> eles) {
        std::vector<TrackPoint> pts;
        for (std::size_t i = 0; i < eles.size(); ++i) pts.push_back({north(i * 10.0), kLon, eles[i], std::nullopt});
        pts.insert(pts.begin() + 1, TrackPoint{kLat, kLon, std::nullopt, std::nullopt});  // untimed, no elevation
        const auto s = summarizeTrack(pts);
        return std::pair(s.ascent.value_or(-1), s.descent.value_or(-1));
    };
    // The reference height moves once a change reaches 2 m: 101.9 and 100.5 are too close to 100,
    // then 102.5 adds 2.5.
    EXPECT_EQ(climb({100, 101.9, 100.5, 102.5}), std::pair(2.5, 0.0));
    // Up 10 and down 5; the last metre from 105 to 104 is below the threshold.
    EXPECT_EQ(climb({100, 110, 105, 104}), std::pair(10.0, 5.0));
    EXPECT_EQ(climb({110, 109, 108, 107}), std::pair(0.0, 2.0));  // slow drops count once they reach 2 m
    // Two elevations are enough for a result, so both figures are 0 and not missing.
    EXPECT_EQ(climb({100, 101}), std::pair(0.0, 0.0));
}

TEST(SummarizeTrack, StoresAtMost300Points) {
    struct Case { int n; int stored; };
    // Thinning takes every n-th point with the smallest step that fits: 301 points need step 2,
    // indexes 0 to 300, so 151 remain; 601 need step 3, so 201 remain. The last point falls on the
    // step in both cases.
    for (const auto& c : {Case{300, 300}, Case{301, 151}, Case{601, 201}}) {
        std::vector<TrackPoint> pts;
        for (int i = 0; i < c.n; ++i) pts.push_back({north(i), kLon, std::nullopt, i * 1000LL});
        const auto s = summarizeTrack(pts);
        EXPECT_EQ(s.points, c.n);
        ASSERT_EQ(static_cast<int>(s.track.size()), c.stored) << c.n;
        EXPECT_EQ(s.track.front()["t"], 0.0);
    }
}

// ---- duplicateTrackIds --------------------------------------------------------------

TEST(DuplicateTrackIds, SameStartAndLength) {
    // `distKm` is a Doc and not a number, so a case can store it as text.
    const auto run = [](double startMetres, Doc distKm) {
        Doc d{{"track", Doc::array({storedPoint(north(startMetres), kLon, 0, std::nullopt)})}};
        d["distKm"] = distKm;
        return d;
    };
    const DocMap trainings = {
        {"a", run(25, 10.0)},
        {"b", run(35, 10.0)},                                  // too far from the start
        {"c", run(0, "10.0")},                                 // kilometres as text
        {"d", Doc{{"track", Doc::array()}, {"distKm", 10.0}}},
        {"e", Doc{{"track", Doc::array({Doc{{"lat", "67.85"}, {"lon", 20.22}}})}, {"distKm", 10.0}}},
        {"f", run(0, 2.05)},
        {"g", run(0, 1.94)},
        {"h", Doc{{"distKm", 10.0}}},
    };
    const Doc mine = Doc::array({storedPoint(kLat, kLon, std::nullopt, std::nullopt), storedPoint(north(100), kLon, std::nullopt, std::nullopt)});
    using testing::ElementsAre;
    // Only "a" passes: 25 m is within the 30 m limit and the lengths differ by 0.04 km. Entries
    // with a text length, no length match, an empty track or a text latitude are passed over
    // without an error.
    EXPECT_THAT(duplicateTrackIds(trainings, mine, 10.04), ElementsAre("a"));
    // The difference of 0.11 km is more than 1 % of 10.11 km, which is 0.1011.
    EXPECT_THAT(duplicateTrackIds(trainings, mine, 10.11), ElementsAre());
    EXPECT_THAT(duplicateTrackIds(trainings, mine, 2.0), ElementsAre("f"));  // 0.05 km allowance, not 1 %
    // Without a first point there is no start to compare, so nothing matches.
    EXPECT_THAT(duplicateTrackIds(trainings, Doc::array(), 10.0), ElementsAre());
}

// ---- parseGpxRoute ---------------------------------------------------------------------

TEST(ParseGpxRoute, ProfileWaypointsAndClimb) {
    std::vector<GpxPt> pts;
    // Points lie 10 m apart and alternate between 100 and 103 m. The last is moved 7 m on, to 2797
    // m, so that the end of the profile, 2.8, can be told from a multiple of the step.
    for (int i = 0; i < 280; ++i) pts.push_back({north(i * 10.0 + (i == 279 ? 7 : 0)), kLon, 100.0 + (i % 2 ? 3 : 0)});
    // Removes one 103 m elevation, and with it the climb into point 5 and the drop out of it.
    pts[5].ele.reset();
    // The first name has spaces to trim, the second waypoint has no name and becomes "?", and the
    // third has no valid latitude and is dropped.
    const QString wpts = QStringLiteral(R"(<wpt lat="%1" lon="20.22"><name>  Hütte  </name></wpt>)"
                                        R"(<wpt lat="%2" lon="20.22"><desc>ohne Namen</desc></wpt><wpt lat="x" lon="1"/>)")
                             .arg(num(north(1004)), num(north(5000)));
    const Doc r = parseGpxRoute(gpx(pts, QStringLiteral("trkpt"), wpts), 1'700'000'000'000);

    EXPECT_EQ(r["totalDistance"], 2.8);
    const Doc& profile = r["profile"];
    ASSERT_EQ(profile.size(), 141u);  // step 2: indexes 0..278, then the end
    EXPECT_EQ(profile[1]["d"], 0.02);
    EXPECT_EQ(profile[139]["d"], 2.78);
    EXPECT_EQ(profile[140]["d"], 2.8);
    EXPECT_EQ(profile[140]["ele"], 103.0);
    EXPECT_TRUE(profile[0]["ele"].is_number());
    // Every pair with both elevations: 3 m up or down, no 2-m threshold here.
    EXPECT_TRUE(r["elevGain"].is_number_integer());
    // The 279 pairs hold 140 climbs and 139 drops; the gap at point 5 takes away one of each.
    EXPECT_EQ(r["elevGain"], 3 * 139);
    EXPECT_EQ(r["elevLoss"], 3 * 138);
    // The waypoint at 5000 m lies beyond the route, so its nearest point is the end and it gets
    // 2.8.
    EXPECT_EQ(r["waypoints"].dump(), R"([{"name":"Hütte","distFromStart":1.0},{"name":"?","distFromStart":2.8}])");
    EXPECT_EQ(r["importedAt"], 1'700'000'000'000);
    std::vector<std::string> keys;
    // The order of the keys is checked as well as their presence.
    for (const auto& [k, v] : r.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"totalDistance", "elevGain", "elevLoss", "profile", "waypoints", "importedAt"}));
}

TEST(ParseGpxRoute, ProfileStepForAnyLength) {
    // The step is max(1, n / 140), the same as n / min(n, 140) for every n.
    for (int n : {1, 2, 139, 140, 141, 279, 280, 281, 700, 1000}) {
        SCOPED_TRACE(n);
        std::vector<GpxPt> pts;
        for (int i = 0; i < n; ++i) pts.push_back({north(i * 10.0), kLon});
        const Doc r = parseGpxRoute(gpx(pts), 0);
        // Integer division lets the profile grow to 279 entries before the step becomes 2. For n =
        // 1000 the step is 7, giving 143 sampled points, and the end is added as number 144.
        const int step = n / std::min(n, 140);
        const int sampled = (n + step - 1) / step;
        // The end is added when the step misses it: with 281 points and step 2, index 280 is
        // already sampled.
        const bool endAdded = (n - 1) % step != 0;
        EXPECT_EQ(static_cast<int>(r["profile"].size()), sampled + (endAdded ? 1 : 0));
        // A profile entry keeps its "ele" key without an elevation and holds null.
        EXPECT_TRUE(r["profile"].back()["ele"].is_null());
    }
    EXPECT_EQ(failure([] { parseGpxRoute(QStringLiteral("<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>"), 0); }), "empty");
    EXPECT_EQ(failure([] { parseGpxRoute(QStringLiteral("<gpx>"), 0); }), "parse");
}

// Coordinates on a 1e-7 degree grid, so the file's text reads back as the same double.
double gridDeg(long long tenMillionths) { return static_cast<double>(tenMillionths) / 1e7; }

// A waypoint's distance comes from the nearest route point by haversineKm, the
// earlier one on a tie: compared with measuring every point, on a route that
// crosses itself, runs over the date line and near the pole, and waypoints on,
// near and far from it.
TEST(ParseGpxRoute, WaypointsFindTheNearestPointLikeAFullScan) {
    // The fixed seed gives the same routes on every run, so a failure can be repeated. One step
    // moves at most 0.002 degrees in each direction.
    std::mt19937 rng(79);
    std::uniform_int_distribution<long long> jitter(-20'000, 20'000);
    // Start position in units of 1e-7 degrees. Whole numbers keep the walk on the grid without
    // rounding errors.
    struct Shape { const char* what; long long lat0, lon0; };
    const Shape shapes[] = {{"fjell", 678'500'000, 202'200'000}, {"date line", -165'000'000, 1'799'900'000}, {"near the pole", 899'000'000, 0}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::vector<GpxPt> pts;
        long long lat = shape.lat0, lon = shape.lon0;
        for (int i = 0; i < 3000; ++i) {
            if (i == 2000) lat = shape.lat0, lon = shape.lon0;  // back over the start
            lat = std::clamp(lat + jitter(rng), -900'000'000LL, 900'000'000LL);
            lon += jitter(rng);
            // Crossing the date line continues on the other side, so neighbouring points can have
            // longitudes near 180 and -180 while lying metres apart.
            if (lon > 1'800'000'000) lon -= 3'600'000'000;
            if (lon < -1'800'000'000) lon += 3'600'000'000;
            pts.push_back({gridDeg(lat), gridDeg(lon)});
        }
        pts.push_back(pts[1500]);  // the same spot twice: the earlier counts
        std::vector<GpxPt> wps;
        for (int i = 0; i < 400; ++i) {
            const GpxPt& on = pts[static_cast<std::size_t>(i * 7 % pts.size())];
            // Four kinds in turn: exactly on a point, within 0.00001 degrees, within 0.005 degrees
            // and within 5 degrees. The last are far enough away to defeat a search that looks at
            // nearby points alone.
            const long long spread = i % 4 == 0 ? 0 : i % 4 == 1 ? 100 : i % 4 == 2 ? 50'000 : 50'000'000;
            std::uniform_int_distribution<long long> off(-spread, spread);
            const long long wlat = std::clamp(std::llround(on.lat * 1e7) + off(rng), -900'000'000LL, 900'000'000LL);
            // The longitude is not wrapped here, so near the date line it can pass 180 degrees;
            // the expected list still has an entry for it.
            wps.push_back({gridDeg(wlat), gridDeg(std::llround(on.lon * 1e7) + off(rng))});
        }
        wps.push_back(pts[1500]);
        wps.push_back({-gridDeg(shape.lat0), gridDeg(shape.lon0 - 1'800'000'000)});  // the far side of the earth
        QString extra;
        for (std::size_t i = 0; i < wps.size(); ++i)
            extra += QStringLiteral(R"(<wpt lat="%1" lon="%2"><name>w%3</name></wpt>)").arg(num(wps[i].lat), num(wps[i].lon)).arg(i);
        const Doc r = parseGpxRoute(gpx(pts, QStringLiteral("trkpt"), extra), 0);

        // Distance along the route up to each point, left unrounded; rounding comes once, when the
        // expected value is written.
        std::vector<double> d(pts.size(), 0.0);
        for (std::size_t i = 1; i < pts.size(); ++i) d[i] = d[i - 1] + haversineKm(pts[i - 1].lat, pts[i - 1].lon, pts[i].lat, pts[i].lon);
        Doc want = Doc::array();
        for (std::size_t w = 0; w < wps.size(); ++w) {
            std::size_t best = 0;
            double bestKm = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < pts.size(); ++i) {
                const double km = haversineKm(wps[w].lat, wps[w].lon, pts[i].lat, pts[i].lon);
                // The strict comparison keeps the earlier point on a tie, the rule the reader has
                // to follow where the route passes the same spot twice.
                if (km < bestKm) bestKm = km, best = i;
            }
            want.push_back(Doc{{"name", "w" + std::to_string(w)}, {"distFromStart", roundTo(d[best], 1)}});
        }
        EXPECT_EQ(r["waypoints"], want);
    }
}

// 40,000 points and 10,000 waypoints: measuring each waypoint against every
// point took half a minute and froze the window.
TEST(ParseGpxRoute, LongRouteWithManyWaypointsIsReadQuickly) {
    std::vector<GpxPt> pts;
    // A winding line, so that a waypoint can have several distant parts of the route at a similar
    // latitude or longitude.
    for (int i = 0; i < 40'000; ++i) pts.push_back({kLat + 0.02 * std::sin(i / 2000.0) + i * 0.000004, kLon + 0.03 * std::cos(i / 2500.0), 400.0});
    QString extra;
    // Waypoints lie 0.001 degrees, about 111 m, north of a route point, so none can be settled by
    // an exact match. Their short names take about 38 bytes each in the result, some 380 KB
    // together, which stays under kMaxRouteBytes.
    for (int i = 0; i < 10'000; ++i)
        extra += QStringLiteral(R"(<wpt lat="%1" lon="%2"><name>P%3</name></wpt>)").arg(num(pts[i * 4].lat + 0.001), num(pts[i * 4].lon)).arg(i);
    const QString text = gpx(pts, QStringLiteral("trkpt"), extra);
    QElapsedTimer clock;
    // Started after the text is built, so the limit covers the reading alone.
    clock.start();
    const Doc r = parseGpxRoute(text, 0);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(r["waypoints"].size(), 10'000u);
}

// A route must fit its race's cloud document: a file with 40,000 waypoints is
// refused rather than written into a document the cloud cannot take.
TEST(ParseGpxRoute, RouteTooLargeForTheRaceDocumentIsRefused) {
    std::vector<GpxPt> pts;
    for (int i = 0; i < 400; ++i) pts.push_back({north(i * 10.0), kLon});
    // The names are longer here: at more than 40 bytes for each waypoint, 40,000 of them go far
    // past 512 KB, while 500 take a small part of it.
    auto withWaypoints = [&](int count) {
        QString extra;
        for (int i = 0; i < count; ++i)
            extra += QStringLiteral(R"(<wpt lat="%1" lon="%2"><name>Wegpunkt %3</name></wpt>)").arg(num(north(i % 4000)), num(kLon)).arg(i);
        return gpx(pts, QStringLiteral("trkpt"), extra);
    };
    EXPECT_EQ(failure([&] { parseGpxRoute(withWaypoints(40'000), 0); }), "size");
    // Refused once the waypoints pass the limit: a broken rest is never reached.
    QString broken = withWaypoints(40'000);
    // The broken tag stands at the very end, behind waypoints and track. A reader that went
    // through the whole text first would report "parse" instead of "size".
    broken.insert(broken.lastIndexOf(QStringLiteral("</gpx>")), QStringLiteral("<trkpt lat="));
    EXPECT_EQ(failure([&] { parseGpxRoute(broken, 0); }), "size");
    const Doc fits = parseGpxRoute(withWaypoints(500), 0);
    EXPECT_EQ(fits["waypoints"].size(), 500u);
    EXPECT_LE(fits.dump().size(), kMaxRouteBytes);
}

// A text inside an inner point also counts for the point around it. The outer point therefore
// takes 5 and not its own later 7, while the inner one has no time because that element follows
// its end tag.
TEST(GpxReader, NestedPointsShareTheirInnerTexts) {
    const auto pts = parseGpxPoints(QStringLiteral(
        R"(<gpx><trkpt lat="1" lon="1"><trkpt lat="2" lon="2"><ele>5</ele></trkpt><ele>7</ele><time>2024-01-15T09:00:00Z</time></trkpt></gpx>)"));
    ASSERT_EQ(pts.size(), 2u);  // document order: the outer point first
    EXPECT_EQ(pts[0].lat, 1);
    EXPECT_EQ(pts[0].ele, 5.0);  // the first descendant, even inside the inner point
    EXPECT_TRUE(pts[0].t);
    EXPECT_EQ(pts[1].ele, 5.0);
    EXPECT_FALSE(pts[1].t);
}

TEST(ReadTrackFile, SizeIsCheckedBeforeReading) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file object is destroyed when the lambda returns, which closes the file and writes out
    // its content before a test reads it.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString small = write(QStringLiteral("a.gpx"), QByteArray(100, 'x'));
    // The cap itself is allowed. The fallback "?" has length 1, so a refused file cannot pass for
    // one that was read.
    EXPECT_EQ(readTrackFile(small, 100).value_or("?").size(), 100);
    EXPECT_FALSE(readTrackFile(small, 99)) << "one byte over the cap";
    // An empty file is a successful read of no bytes, distinct from no result at all.
    EXPECT_EQ(readTrackFile(write(QStringLiteral("empty.gpx"), {})).value_or("?"), QByteArray());
    EXPECT_FALSE(readTrackFile(dir.filePath(QStringLiteral("missing.gpx"))));
    EXPECT_FALSE(readTrackFile(dir.path())) << "a folder";
    EXPECT_FALSE(readTrackFile(QStringLiteral("/dev/zero"))) << "no regular file, never read";
    // Pins the default cap, so changing it has to be a deliberate step in both places.
    EXPECT_EQ(kMaxTrackFileBytes, 50LL * 1024 * 1024);
}
