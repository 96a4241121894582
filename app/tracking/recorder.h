#pragma once
// Turns the position fixes of one run into its figures and the point list
// stored with the run, and the stored point format every track shares.

#include "core/doc.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace zelvori::tracking {

// Great-circle distance in km (haversine, earth radius 6371 km). The one
// distance function of every track figure, so all of them agree.
double haversineKm(double lat1, double lon1, double lat2, double lon2);

// x with `decimals` decimals: formatted as fixed-point text and read back, so
// the stored value is exactly what the text shows.
double roundTo(double x, int decimals);

// One point of a stored track ("lat", "lon", "t", "ele" in this order, all
// floating-point); "t" and "ele" only when given.
Doc storedPoint(double lat, double lon, std::optional<long long> t, std::optional<double> ele);

// Every how many points a track of n points keeps one, so at most 300 remain.
std::size_t storeStep(std::size_t n);

// "m:ss" below one hour, else "h:mm:ss".
QString fmtDuration(std::chrono::milliseconds d);

struct RecPoint {
    double lat = 0;
    double lon = 0;
    double ele = 0;
    long long t = 0;  // fix time, ms since the epoch
};

struct RunResult {
    double avgKmh = 0;       // 1 decimal
    double distKm = 0;       // unrounded
    double maxKmh = 0;       // 1 decimal, never below avgKmh
    long long minutes = 0;
    Doc track = Doc::array();
};

class TrackRecorder {
public:
    using Clock = std::function<QDateTime()>;

    // The start is the clock's time now; fix times come from the fixes.
    explicit TrackRecorder(Clock clock);

    void addPosition(long long timeMs, double lat, double lon, double accuracyM, double altitudeM, double speedMs);
    void pause();
    void resume();

    std::chrono::milliseconds elapsed() const;
    double avgKmh() const;
    RunResult finish() const;

    const QDateTime& startedAt() const { return _start; }
    double distKm() const { return _distKm; }
    double currentKmh() const { return _currentKmh; }
    double maxKmh() const { return _maxKmh; }
    bool paused() const { return _paused; }
    const std::vector<RecPoint>& points() const { return _points; }

private:
    long long _nowMs() const;

    Clock _clock;
    QDateTime _start;
    long long _startMs = 0;
    std::vector<RecPoint> _points;
    double _distKm = 0;
    double _maxKmh = 0;
    double _currentKmh = 0;
    bool _paused = false;
    std::optional<long long> _pauseStartMs;
    long long _pausedMs = 0;
    std::optional<RecPoint> _ref;
};

}  // namespace zelvori::tracking
