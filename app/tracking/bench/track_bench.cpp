// Reads and summarises a long GPX track (36,000 points: ten hours at one fix
// a second) and its FIT twin, beside gpsbabel reading the same files; then
// reads a race route of 40,000 track points and 40,000 waypoints (3.4 MB),
// which must take at most twice the time of the GPX track.
// Usage: track_bench [points] [rounds]

#include "tracking/track_import.h"
#include "testing/bench_timing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

using namespace zelvori::tracking;

namespace {

QByteArray longGpx(int n) {
    QByteArray out = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<gpx version="1.1" creator="track_bench" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>Lauf</name><trkseg>)";
    // A point takes about 96 bytes, so 110 each leaves room for the header and saves regrowing the
    // buffer.
    out.reserve(n * 110);
    const QDateTime start(QDate(2024, 2, 3), QTime(6, 0), Qt::UTC);
    for (int i = 0; i < n; ++i) {
        // The linear term drifts north by 0.144 degrees over 36,000 points, while the sine and
        // cosine bend the path.
        const double lat = 67.85 + 0.02 * std::sin(i / 2000.0) + i * 0.000004;
        const double lon = 20.22 + 0.03 * std::cos(i / 2500.0);
        out += QStringLiteral(R"(<trkpt lat="%1" lon="%2"><ele>%3</ele><time>%4</time></trkpt>)")
                   .arg(QString::number(lat, 'f', 6), QString::number(lon, 'f', 6), QString::number(400 + 80 * std::sin(i / 900.0), 'f', 1),
                        start.addSecs(i).toString(Qt::ISODate))
                   .toUtf8();
    }
    return out + "</trkseg></trk></gpx>\n";
}

// A course with `n` track points and `w` waypoints near it, each of them
// short (4 decimals, whole metres, no names), so 40,000 of each make 3.4 MB.
QByteArray routeGpx(int n, int w) {
    QByteArray out = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<gpx version="1.1" creator="track_bench" xmlns="http://www.topografix.com/GPX/1/1">)";
    // A track point takes about 57 bytes and a waypoint 34, so 45 is near their mean when `n`
    // equals `w`. With fewer waypoints the buffer simply grows.
    out.reserve((n + w) * 45 + 200);
    auto at = [](int i) {
        return std::pair{67.85 + 0.02 * std::sin(i / 2000.0) + i * 0.000004, 20.22 + 0.03 * std::cos(i / 2500.0)};
    };
    for (int i = 0; i < w; ++i) {
        // Spreads the waypoints evenly over the course: with 4,000 waypoints on 40,000 points,
        // waypoint 3 lies at point 30. The product is formed in long long because `i * n` already
        // nears 1.6 billion at 40,000 of each, close to the int limit.
        const auto [lat, lon] = at(static_cast<int>(static_cast<long long>(i) * n / std::max(w, 1)));
        // 0.001 degrees of latitude puts the waypoint about 111 m north of the course.
        out += QStringLiteral(R"(<wpt lat="%1" lon="%2"/>)").arg(QString::number(lat + 0.001, 'f', 4), QString::number(lon, 'f', 4)).toUtf8();
    }
    out += "<trk><trkseg>";
    for (int i = 0; i < n; ++i) {
        const auto [lat, lon] = at(i);
        out += QStringLiteral(R"(<trkpt lat="%1" lon="%2"><ele>%3</ele></trkpt>)")
                   .arg(QString::number(lat, 'f', 4), QString::number(lon, 'f', 4), QString::number(std::lround(400 + 80 * std::sin(i / 900.0))))
                   .toUtf8();
    }
    return out + "</trkseg></trk></gpx>\n";
}

// True only when gpsbabel started, ended within two minutes and exited normally with code 0. A
// program that cannot start makes waitForFinished return false.
bool runBabel(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("gpsbabel"), args);
    return p.waitForFinished(120'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Sorts its own copy. An even count gives the upper of the two middle values, so 1, 2, 3, 4 gives
// 3; an empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds per round, median over `rounds`.
template <typename F>
double timeIt(int rounds, F&& f) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

// A file that cannot be opened reads as empty, just like a file without content.
QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Writes the GPX track, has gpsbabel turn it into FIT so both files hold the same run, times both
// readers on each, then times the routes. The exit code is 1 when the FIT file cannot be made or a
// route is too slow.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = zelvori::tests::benchArg(argc, argv, 1, 36'000, 2);
    const int rounds = zelvori::tests::benchArg(argc, argv, 2, 7);
    QTemporaryDir dir;
    const QString gpxPath = dir.filePath(QStringLiteral("long.gpx"));
    const QString fitPath = dir.filePath(QStringLiteral("long.fit"));
    const QString tinyPath = dir.filePath(QStringLiteral("tiny.gpx"));
    {
        // The inner block closes both files at its end, so their content is flushed to disk before
        // gpsbabel and `slurp` read them.
        QFile f(gpxPath);
        f.open(QIODevice::WriteOnly);
        f.write(longGpx(n));
        QFile t(tinyPath);
        t.open(QIODevice::WriteOnly);
        t.write(longGpx(2));
    }
    const bool babel = !QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).isEmpty();
    if (!babel || !runBabel({"-t", "-i", "gpx", "-f", gpxPath, "-o", "garmin_fit", "-F", fitPath})) {
        std::fprintf(stderr, "gpsbabel is needed to write the FIT twin\n");
        return 1;
    }
    const QByteArray gpx = slurp(gpxPath);
    const QByteArray fit = slurp(fitPath);
    std::printf("%d points: GPX %.1f MB, FIT %.1f MB, median of %d rounds\n", n, gpx.size() / 1e6, fit.size() / 1e6, rounds);

    double gpxReadMs = 0;
    // Each entry carries the file suffix, the bytes for our reader, and the path and format name
    // for gpsbabel. The GPX pass also sets `gpxReadMs`, the yardstick for the routes below.
    for (const auto& [name, bytes, path, format] :
         {std::tuple{"gpx", gpx, gpxPath, "gpx"}, std::tuple{"fit", fit, fitPath, "garmin_fit"}}) {
        std::size_t points = 0;
        TrackSummary s;
        const double readMs = timeIt(rounds, [&] { points = readTrackBytes(QStringLiteral("long.") + name, bytes).size(); });
        if (std::string_view(name) == "gpx") gpxReadMs = readMs;
        // Reads once more outside the clock, so that the summary is timed without the parsing.
        const auto pts = readTrackBytes(QStringLiteral("long.") + name, bytes);
        const double sumMs = timeIt(rounds, [&] { s = summarizeTrack(pts); });
        // Includes starting the process and reading the file from disk, whereas our reader works
        // on bytes already in memory.
        const double babelMs = timeIt(rounds, [&] { runBabel({"-t", "-i", format, "-f", path}); });
        std::printf("%s: read %8.1f ms, summary %6.1f ms (%zu points, %.2f km, %lld s) | gpsbabel read %8.1f ms\n", name, readMs,
                    sumMs, points, s.km, s.sec.value_or(0), babelMs);
    }
    // With only two points to read, this is nearly all start-up cost, which helps to judge the
    // gpsbabel figures above.
    const double startMs = timeIt(rounds, [&] { runBabel({"-t", "-i", "gpx", "-f", tinyPath}); });
    std::printf("gpsbabel on a 2-point GPX (process start): %.1f ms\n", startMs);

    // The race route as the route tab reads it: decoded, then parsed whole.
    // With 40,000 waypoints it is too large for the race document and refused
    // at the end; with 4,000 it is stored.
    int status = 0;
    for (const int waypoints : {40'000, 4'000}) {
        const QByteArray route = routeGpx(40'000, waypoints);
        std::string outcome;
        const double routeMs = timeIt(rounds, [&] {
            // The refusal is caught inside the timed call, so a refused route still counts as a
            // full round and the remaining rounds go on.
            try {
                const zelvori::Doc r = parseGpxRoute(QString::fromUtf8(route), 0);
                outcome = std::to_string(r["waypoints"].size()) + " waypoints stored";
            } catch (const TrackFormatError& e) {
                outcome = "refused: " + e.code();
            }
        });
        std::printf("route %d points + %d waypoints (%.1f MB): read %8.1f ms, %.2f x the GPX track read (%s)\n", 40'000, waypoints,
                    route.size() / 1e6, routeMs, gpxReadMs > 0 ? routeMs / gpxReadMs : 0.0, outcome.c_str());
        // Either route can fail the run: with a GPX read of 300 ms, 600 ms passes and 601 ms does
        // not. The routes keep 40,000 points whatever `n` is, so the limit moves with the `points`
        // argument.
        if (gpxReadMs > 0 && routeMs > 2 * gpxReadMs) status = 1;
    }
    return status;
}
