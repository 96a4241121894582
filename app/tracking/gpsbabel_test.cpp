// Our readers against gpsbabel's writers: one generated GPX track, converted
// by gpsbabel to TCX and FIT, must read back to the same points.

#include "tracking/track_import.h"

#include "testing/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tracking;

namespace {

// One point every 3 s, so 250 points end at 08:42:27. The modulo terms bend the line and let the
// altitude climb from 300 to 358.5 m again and again, so mixed-up points would show. Six decimals
// fit the 1e-6 tolerance used below.
QByteArray generatedGpx(int n) {
    QByteArray out = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<gpx version="1.1" creator="zelvori test" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>Lauf</name><trkseg>)";
    const QDateTime start(QDate(2024, 2, 3), QTime(8, 30), Qt::UTC);
    for (int i = 0; i < n; ++i) {
        const double lat = 67.85 + i * 0.00021 + (i % 7) * 0.00001;
        const double lon = 20.22 + i * 0.00013 - (i % 5) * 0.00002;
        out += QStringLiteral(R"(<trkpt lat="%1" lon="%2"><ele>%3</ele><time>%4</time></trkpt>)")
                   .arg(QString::number(lat, 'f', 6), QString::number(lon, 'f', 6), QString::number(300 + (i % 40) * 1.5, 'f', 1),
                        start.addSecs(i * 3).toString(Qt::ISODate))
                   .toUtf8();
    }
    return out + "</trkseg></trk></gpx>";
}

// False when gpsbabel cannot start, takes over 30 s, crashes or reports an error. The exit status
// is asked first because the code means something only after a normal exit.
bool babel(const QString& in, const QString& format, const QString& out) {
    QProcess p;
    p.start(QStringLiteral("gpsbabel"), {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), in,
                                         QStringLiteral("-o"), format, QStringLiteral("-F"), out});
    return p.waitForFinished(30'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Gives empty bytes when the file cannot be opened.
QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(GpsbabelTwins, TcxAndFitReadLikeTheGpx) {
    if (QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).isEmpty()) GTEST_SKIP() << "gpsbabel is not installed";
    const QString dir = tests::tempDir(QStringLiteral("gpsbabel_twins"));
    const QString gpxPath = dir + QStringLiteral("/lauf.gpx");
    {
        // The inner block closes the file, and so flushes it, before gpsbabel reads it.
        QFile f(gpxPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(generatedGpx(250));
    }
    // With course=0 the TCX is written as a recorded activity instead of a course.
    ASSERT_TRUE(babel(gpxPath, QStringLiteral("gtrnctr,course=0"), dir + QStringLiteral("/lauf.tcx")));
    ASSERT_TRUE(babel(gpxPath, QStringLiteral("garmin_fit"), dir + QStringLiteral("/lauf.fit")));

    const auto gpx = readTrackBytes(QStringLiteral("lauf.gpx"), slurp(gpxPath));
    ASSERT_EQ(gpx.size(), 250u);
    for (const char* name : {"lauf.tcx", "lauf.fit"}) {
        SCOPED_TRACE(name);
        const auto twin = readTrackBytes(QString::fromLatin1(name), slurp(dir + QLatin1Char('/') + QLatin1String(name)));
        // Must stop the test on a mismatch, since the indexes below are taken from gpx.
        ASSERT_EQ(twin.size(), gpx.size());
        // First, middle and last point: 0, 125 and 249.
        for (std::size_t i : {std::size_t{0}, gpx.size() / 2, gpx.size() - 1}) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(twin[i].lat, gpx[i].lat, 1e-6);
            EXPECT_NEAR(twin[i].lon, gpx[i].lon, 1e-6);
            EXPECT_EQ(twin[i].t, gpx[i].t);
            // An assertion, because the next check dereferences the altitude.
            ASSERT_TRUE(twin[i].ele);
            EXPECT_NEAR(*twin[i].ele, *gpx[i].ele, 0.21);  // FIT stores altitude in fifths of a metre
        }
        const auto a = summarizeTrack(gpx);
        const auto b = summarizeTrack(twin);
        // Within one metre; the duration has to agree exactly.
        EXPECT_NEAR(a.km, b.km, 1e-3);
        EXPECT_EQ(a.sec, b.sec);
    }
}
