#pragma once
// Where positions come from: the platform's geolocation (the host's plugin
// channel), a track file played back for desktops without a receiver, or a
// scripted stand-in in tests. All of them deliver on the event loop.

#include "core/doc.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvori::tracking {

// One fix of the position stream.
struct LocFix {
    long long timeMs = 0;  // when it was measured, ms since the epoch
    double lat = 0;
    double lon = 0;
    double accuracyM = 0;  // horizontal; 0 when unknown
    double altitudeM = 0;  // 0 when unknown
    double speedMs = 0;    // ground speed; 0 when unknown
};

enum class LocPermission { granted, denied, deniedForever };

// A check that cannot be made on this device (no position service at all).
class LocationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LocSettings {
    bool bestAccuracy = true;
    double distanceFilterM = 0;
    std::optional<std::chrono::milliseconds> timeLimit;  // none: no limit
};

class LocationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The checks may throw LocationError.
    virtual QCoro::Task<bool> serviceEnabled() = 0;
    virtual QCoro::Task<LocPermission> checkPermission() = 0;
    // Asks the user (where the platform can); the answer after asking.
    virtual QCoro::Task<LocPermission> requestPermission() = 0;
    // Fixes arrive as `position`, failures of the stream as `failed`, until stopUpdates.
    virtual void startUpdates(const LocSettings& settings) = 0;
    virtual void stopUpdates() = 0;
    // One fix within `limit`; none when none came in time or the service failed.
    virtual QCoro::Task<std::optional<LocFix>> currentPosition(std::chrono::milliseconds limit) = 0;

signals:
    void position(const zelvori::tracking::LocFix& fix);
    void failed(const QString& text);
};

// The host's geolocation channel: "status" answers "granted", "off", "denied"
// or "unsupported"; fixes and stream errors come as "position" and "error" calls.
class PlatformLocation : public LocationService {
    Q_OBJECT
public:
    using NowMs = std::function<long long()>;

    // `nowMs` stamps fixes that come without a time.
    explicit PlatformLocation(NowMs nowMs, QObject* parent = nullptr);
    ~PlatformLocation() override;

    QCoro::Task<bool> serviceEnabled() override;
    QCoro::Task<LocPermission> checkPermission() override;
    QCoro::Task<LocPermission> requestPermission() override;
    void startUpdates(const LocSettings& settings) override;
    void stopUpdates() override;
    QCoro::Task<std::optional<LocFix>> currentPosition(std::chrono::milliseconds limit) override;

    bool listening() const { return _listening; }

private:
    QCoro::Task<std::string> _status(const char* method);
    NowMs _nowMs;
    bool _listening = false;
    int _run = 0;  // raised by every start and stop, so a late reply of an old start changes nothing
};

// A fix from a "position" value of the channel; none without numeric lat and lng.
std::optional<LocFix> fixFromChannel(const Doc& value, long long fallbackTimeMs);

// One position of a replayed file.
struct ReplayPoint {
    double lat = 0;
    double lon = 0;
    std::optional<double> ele;
    std::optional<long long> t;        // ms since the epoch
    std::optional<double> speedMs;     // as the file gives it
    bool operator==(const ReplayPoint&) const = default;
};

// RMC and GGA sentences of any talker; sentences with a wrong checksum, no fix
// or coordinates out of range are skipped. A GGA of the same second as an RMC
// gives that point its altitude.
std::vector<ReplayPoint> parseNmeaPoints(const QString& text);
// A GPX (by its extension) or NMEA file's points; empty when it holds none.
std::vector<ReplayPoint> readReplayFile(const QString& path);

// Plays the points of a file as the stream: the first fix at once, the
// others as far apart as their times (1 s without times), divided by the
// rate. A fix carries now's time shifted by its place in the file, so the
// recording sees the file's pace. After a stop it goes on where it stopped.
class ReplayLocation : public LocationService {
    Q_OBJECT
public:
    using NowMs = std::function<long long()>;

    explicit ReplayLocation(std::vector<ReplayPoint> points, NowMs nowMs, QObject* parent = nullptr);
    // The file chosen in the settings; without points the service counts as off.
    static ReplayLocation* fromFile(const QString& path, NowMs nowMs, QObject* parent = nullptr);

    void setRate(double rate) { _rate = rate > 0 ? rate : 1.0; }
    QCoro::Task<bool> serviceEnabled() override;
    QCoro::Task<LocPermission> checkPermission() override;
    QCoro::Task<LocPermission> requestPermission() override;
    void startUpdates(const LocSettings& settings) override;
    void stopUpdates() override;
    QCoro::Task<std::optional<LocFix>> currentPosition(std::chrono::milliseconds limit) override;

    std::size_t played() const { return _next; }
    bool playing() const { return _timer.isActive(); }

private:
    long long _offsetMs(std::size_t i) const;
    LocFix _fix(std::size_t i) const;
    void _emitNext();

    std::vector<ReplayPoint> _points;
    std::vector<long long> _offsets;  // ms from the first point
    NowMs _nowMs;
    std::size_t _next = 0;
    long long _baseMs = 0;
    double _rate = 1.0;
    QTimer _timer;
};

}  // namespace zelvori::tracking
