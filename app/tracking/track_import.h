#pragma once
// Track files: the GPX, TCX, CSV and FIT readers, the choice of reader by the
// file name, the figures of a track, the same-start test and race routes.

#include "core/doc.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvori::tracking {

struct TrackPoint {
    double lat = 0;
    double lon = 0;
    std::optional<double> ele;   // metres
    std::optional<long long> t;  // ms since the epoch
};

// A file that cannot be used; what() is a short code for diagnosis: "type",
// "empty", "fit", "parse", "nocols", "size", "type" or "file". Callers show their own message.
class TrackFormatError : public std::runtime_error {
public:
    explicit TrackFormatError(const std::string& code) : std::runtime_error(code) {}
    std::string code() const { return what(); }
};

// The readers; each throws TrackFormatError and never reads outside its input.
std::vector<TrackPoint> parseGpxPoints(const QString& text);
std::vector<TrackPoint> parseTcxPoints(const QString& text);
std::vector<TrackPoint> parseCsvPoints(const QString& text);
std::vector<TrackPoint> parseFitPoints(QByteArrayView bytes);

// Track and route files larger than this are refused before they are read:
// a day of one-second fixes stays far below it.
inline constexpr qint64 kMaxTrackFileBytes = 50LL * 1024 * 1024;

// The bytes of a picked file, none when it is not a readable regular file or
// holds more than `maxBytes`; never reads more than `maxBytes` + 1 bytes.
std::optional<QByteArray> readTrackFile(const QString& path, qint64 maxBytes = kMaxTrackFileBytes);

// Reads a track file by its extension and keeps the points with valid
// coordinates; at least two, else TrackFormatError.
std::vector<TrackPoint> readTrackBytes(const QString& fileName, QByteArrayView bytes);

struct TrackSummary {
    double km = 0;
    std::optional<long long> sec;  // earliest to latest point time, at least 1
    std::optional<double> avg;     // km/h over sec
    long long points = 0;
    Doc track = Doc::array();      // stored form, at most 300 points
    std::optional<long long> gpsStart;
    std::optional<long long> gpsEnd;
    std::optional<double> maxKmh;  // best window of at least 10 s
    std::optional<double> ascent;
    std::optional<double> descent;
};

TrackSummary summarizeTrack(const std::vector<TrackPoint>& points);

// Ids of trainings whose stored track starts within 30 m of `track`'s first
// point and whose "distKm" is close to `km`, in the map's order.
std::vector<std::string> duplicateTrackIds(const DocMap& trainings, const Doc& track, double km);

// The most a route may take in its race's cloud document (as JSON text).
inline constexpr std::size_t kMaxRouteBytes = 512 * 1024;

// A race route from GPX text: length, climb, a profile of about 140 entries
// and the named waypoints; "importedAt" is `nowMs`. Throws like parseGpxPoints,
// and "size" for a route larger than kMaxRouteBytes (too many waypoints), as
// soon as its waypoints alone pass that.
Doc parseGpxRoute(const QString& text, long long nowMs);
// The same read from the file as a stream, never held whole; "type" when it
// cannot be opened, "file" when it is larger than kMaxTrackFileBytes.
Doc readGpxRouteFile(const QString& path, long long nowMs);

}  // namespace zelvori::tracking
