/*
 * Turns a stream of position fixes into a run: distance, speeds, active time and a thinned track.
 * addPosition grows the point list and the distance, pause and resume keep account of time that
 * must not count, and elapsed, avgKmh and finish derive their figures from that state without
 * changing it. Time comes from the injected clock alone; the times of the fixes are merely stored
 * with their points.
 */
#include "tracking/recorder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace zelvori::tracking {

double haversineKm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = std::numbers::pi / 180.0;
    const double p1 = lat1 * rad;
    const double p2 = lat2 * rad;
    const double dp = (lat2 - lat1) * rad;
    const double dl = (lon2 - lon1) * rad;
    const double sp = std::sin(dp / 2);
    const double sl = std::sin(dl / 2);
    const double a = sp * sp + std::cos(p1) * std::cos(p2) * sl * sl;
    // 12742 km is the earth's diameter, twice a radius of 6371 km. Rounding can push the root
    // slightly above 1 for opposite places, where asin would give NaN.
    return 12742.0 * std::asin(std::min(1.0, std::sqrt(a)));
}

// Rounds by writing the number with fixed decimals and reading it back, which avoids the extra
// error of scaling by a power of ten. 1.005 is stored slightly below its written value, so two
// decimals give 1.0. Non-finite values come back unchanged.
double roundTo(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    char buf[400];
    const auto out = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    if (out.ec != std::errc()) return x;
    double back = x;
    std::from_chars(buf, out.ptr, back);
    return back;
}

Doc storedPoint(double lat, double lon, std::optional<long long> t, std::optional<double> ele) {
    Doc p = Doc::object();
    p["lat"] = roundTo(lat, 6);
    p["lon"] = roundTo(lon, 6);
    if (t) p["t"] = static_cast<double>(*t);
    if (ele) p["ele"] = roundTo(*ele, 1);
    return p;
}

std::size_t storeStep(std::size_t n) {
    // Rounds n / 300 up, so at most 300 points are kept: 300 points give step 1, 301 give step 2.
    // The step is never 0, which would make the loop in finish endless.
    return n == 0 ? 1 : std::max<std::size_t>(1, (n + 299) / 300);
}

QString fmtDuration(std::chrono::milliseconds d) {
    // Parts of a second are cut off and negative durations show as 0:00; 3725 s becomes 1:02:05.
    const long long total = std::max<long long>(0, d.count() / 1000);
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    const auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h < 1) return QString::number(m) + QLatin1Char(':') + two(s);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

TrackRecorder::TrackRecorder(Clock clock) : _clock(std::move(clock)) {
    _start = _clock();
    _startMs = _start.toMSecsSinceEpoch();
}

long long TrackRecorder::_nowMs() const { return _clock().toMSecsSinceEpoch(); }

void TrackRecorder::addPosition(long long timeMs, double lat, double lon, double accuracyM, double altitudeM, double speedMs) {
    if (_paused) return;
    if (accuracyM > 30) return;  // a NaN accuracy does not drop the fix
    const RecPoint p{lat, lon, altitudeM, timeMs};
    if (!_ref) {
        _ref = p;
    } else {
        // The reference moves only when a step is counted, so slow progress adds up. With fixes 2
        // m apart at 1 m/s, the third step is 6 m from the reference and is added whole.
        const double stepKm = haversineKm(_ref->lat, _ref->lon, lat, lon);
        // Standing still the position wanders by a few metres; only a clear
        // step, or a small one while really moving, adds distance.
        if (stepKm > 0.005 || (stepKm > 0.001 && speedMs > 1.5)) {
            _distKm += stepKm;
            _ref = p;
        }
    }
    _points.push_back(p);
    // A negative or NaN speed fails the comparison and counts as 0.
    _currentKmh = speedMs >= 0 ? speedMs * 3.6 : 0.0;
    // Above 80 km/h a dog team is not moving: a GPS jump, kept out of the maximum.
    if (_currentKmh > _maxKmh && _currentKmh <= 80) _maxKmh = _currentKmh;
}

void TrackRecorder::pause() {
    // A second pause must not move the start of the first, or the time between them would count as
    // active.
    if (_paused) return;
    _paused = true;
    _pauseStartMs = _nowMs();
}

void TrackRecorder::resume() {
    if (!_paused) return;
    _pausedMs += _nowMs() - *_pauseStartMs;
    _pauseStartMs.reset();
    _paused = false;
}

std::chrono::milliseconds TrackRecorder::elapsed() const {
    // While paused, time stands still at the pause's start. Started at 0 s, paused at 60 s,
    // resumed at 90 s and read at 120 s, the result is 90 s.
    const long long until = _pauseStartMs ? *_pauseStartMs : _nowMs();
    return std::chrono::milliseconds(until - _startMs - _pausedMs);
}

double TrackRecorder::avgKmh() const {
    const double hours = static_cast<double>(elapsed().count()) / 3'600'000.0;
    return hours > 0 ? _distKm / hours : 0.0;
}

RunResult TrackRecorder::finish() const {
    RunResult r;
    const std::size_t n = _points.size();
    const std::size_t step = storeStep(n);
    for (std::size_t i = 0; i < n; i += step) {
        const auto& p = _points[i];
        r.track.push_back(storedPoint(p.lat, p.lon, p.t, p.ele));
    }
    const long long ms = elapsed().count();
    // At least one second is assumed, so a run finished at once does not divide by zero.
    const double hours = std::max(static_cast<double>(ms) / 3'600'000.0, 1.0 / 3600.0);
    const double avg = _distKm / hours;
    r.avgKmh = roundTo(avg, 1);
    r.distKm = _distKm;
    // Fixes without a speed leave the maximum at 0, so it is raised to the average where that is
    // higher.
    r.maxKmh = roundTo(std::max(_maxKmh, avg), 1);
    r.minutes = std::llround(static_cast<double>(ms) / 60'000.0);
    return r;
}

}  // namespace zelvori::tracking
