/*
 * Delivers positions as LocFix values from two sources, the host's geolocation channel and a
 * played-back file. The channel side installs a handler, asks the host to start, and passes each
 * call through fixFromChannel to the position signal. The replay side reads GPX or NMEA into
 * points, works out their distances in time once, and then runs a single-shot timer from point to
 * point. In both, stopUpdates ends the stream and startUpdates may follow again. A run counter on
 * the channel side makes replies to an earlier start harmless.
 */
#include "tracking/location.h"

#include "core/numbers.h"
#include "core/platform.h"
#include "tracking/recorder.h"
#include "tracking/track_import.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <cmath>

namespace zelvori::tracking {

namespace {

const char* const kGeoChannel = engine::kGeolocationChannel;

// A missing key, a number sent as text and a NaN or infinite value all count as not given.
std::optional<double> channelNumber(const Doc& value, const char* key) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(key);
    if (it == value.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// The limits themselves are allowed. NaN fails both comparisons and is rejected too.
bool validCoordinate(double lat, double lon) { return std::abs(lat) <= 90 && std::abs(lon) <= 180; }

}  // namespace

// Only a bad lat or lng discards the fix; the other fields fall back one by one. With time 0 and
// speed -1 the fix gets fallbackTimeMs and speed 0.
std::optional<LocFix> fixFromChannel(const Doc& value, long long fallbackTimeMs) {
    const auto lat = channelNumber(value, "lat");
    const auto lng = channelNumber(value, "lng");
    if (!lat || !lng || !validCoordinate(*lat, *lng)) return std::nullopt;
    LocFix fix;
    fix.lat = *lat;
    fix.lon = *lng;
    const auto time = channelNumber(value, "time");
    fix.timeMs = time && *time > 0 ? static_cast<long long>(*time) : fallbackTimeMs;
    fix.accuracyM = channelNumber(value, "accuracy").value_or(0);
    fix.altitudeM = channelNumber(value, "altitude").value_or(0);
    // A negative speed is the platform's "unknown".
    fix.speedMs = std::max(0.0, channelNumber(value, "speed").value_or(0));
    return fix;
}

// --- the platform's channel ---

PlatformLocation::PlatformLocation(NowMs nowMs, QObject* parent) : LocationService(parent), _nowMs(std::move(nowMs)) {}

PlatformLocation::~PlatformLocation() {
    // Only an object that has set the handler removes it, so destroying an idle one leaves the
    // channel as it is.
    if (_listening)
        if (auto* m = platformMessenger()) m->setAppHandler(kGeoChannel, {});
}

// Turns a failed call, an answer that is no text and "unsupported" into LocationError, so the
// callers only see a usable status word.
QCoro::Task<std::string> PlatformLocation::_status(const char* method) {
    const PlatformResult r = co_await callPlatform(kGeoChannel, method);
    if (!r.ok()) throw LocationError(r.error.code + ": " + r.error.message);
    const std::string status = r.value.is_string() ? r.value.get<std::string>() : "";
    if (status == "unsupported" || status.empty()) throw LocationError("unsupported");
    co_return status;
}

// Only "off" means disabled; with a denied permission the service still counts as enabled.
QCoro::Task<bool> PlatformLocation::serviceEnabled() {
    const std::string status = co_await _status("status");
    co_return status != "off";
}

// Everything but the two denials counts as granted, even "off", so serviceEnabled has to be asked
// separately.
QCoro::Task<LocPermission> PlatformLocation::checkPermission() {
    const std::string status = co_await _status("status");
    if (status == "denied") co_return LocPermission::denied;
    if (status == "deniedForever") co_return LocPermission::deniedForever;
    co_return LocPermission::granted;
}

QCoro::Task<LocPermission> PlatformLocation::requestPermission() {
    const std::string status = co_await _status("requestPermission");
    if (status == "denied") co_return LocPermission::denied;
    if (status == "deniedForever") co_return LocPermission::deniedForever;
    co_return LocPermission::granted;
}

void PlatformLocation::startUpdates(const LocSettings& settings) {
    engine::Messenger* messenger = platformMessenger();
    // Remembered by the callbacks below, which compare it with _run to learn whether their start
    // is still the current one.
    const int run = ++_run;
    if (!messenger) {
        QPointer<PlatformLocation> self(this);
        // Sent from the event loop, so the failure arrives after startUpdates has returned, and
        // not at all if a stop or a new start came first.
        QTimer::singleShot(0, this, [self, run] {
            if (self && self->_run == run) emit self->failed(QStringLiteral("no platform"));
        });
        return;
    }
    QPointer<PlatformLocation> self(this);
    // Set before the host is asked to start, so that an early fix finds its handler. The QPointer
    // covers a call that comes in after this object is gone.
    messenger->setAppHandler(kGeoChannel, [self](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        // Answered before anything else, so the host gets its reply even for a call that is then
        // ignored.
        if (reply) reply(nullptr, {});
        if (!self || !self->_listening) return;
        if (method == "position") {
            if (auto fix = fixFromChannel(args, self->_nowMs())) emit self->position(*fix);
        } else if (method == "error") {
            const std::string text = args.is_object() && args.contains("message") && args["message"].is_string()
                                         ? args["message"].get<std::string>()
                                         : std::string("unknown");
            emit self->failed(QString::fromStdString(text));
        }
    });
    // Has to be true before the call below, because the handler drops everything while it is
    // false.
    _listening = true;
    engine::Value args = engine::Value::object();
    args["accuracy"] = settings.bestAccuracy ? "best" : "balanced";
    args["distanceFilter"] = settings.distanceFilterM;
    if (settings.timeLimit) args["timeLimitMs"] = settings.timeLimit->count();
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine, while captures would vanish with the lambda when startUpdates returns.
    auto task = [](QPointer<PlatformLocation> self, int run, engine::Value args) -> QCoro::Task<> {
        const PlatformResult r = co_await callPlatform(kGeoChannel, "startUpdates", std::move(args));
        // After the wait the object may be gone or the stream stopped or restarted; the reply then
        // concerns nobody.
        if (!self || self->_run != run) co_return;
        // The error code stands in for an empty message. A plain false from the host is a failure
        // as well, any other value a success.
        if (!r.ok()) emit self->failed(QString::fromStdString(r.error.message.empty() ? r.error.code : r.error.message));
        else if (r.value.is_boolean() && !r.value.get<bool>()) emit self->failed(QStringLiteral("no position source"));
    };
    [[maybe_unused]] auto t = task(self, run, std::move(args));
}

void PlatformLocation::stopUpdates() {
    // Raised before the early return, because a start without a platform never sets _listening but
    // may still have its failure queued.
    ++_run;
    if (!_listening) return;
    _listening = false;
    if (auto* m = platformMessenger()) m->setAppHandler(kGeoChannel, {});
    [[maybe_unused]] auto t = callPlatform(kGeoChannel, "stopUpdates");
}

// Independent of the stream. The host keeps the time limit; a failed call or a value without
// usable coordinates gives none.
QCoro::Task<std::optional<LocFix>> PlatformLocation::currentPosition(std::chrono::milliseconds limit) {
    engine::Value args = engine::Value::object();
    args["accuracy"] = "best";
    args["timeoutMs"] = limit.count();
    QPointer<PlatformLocation> self(this);
    const PlatformResult r = co_await callPlatform(kGeoChannel, "getCurrentPosition", std::move(args));
    // The object can be destroyed during the wait, and _nowMs below belongs to it.
    if (!self || !r.ok()) co_return std::nullopt;
    co_return fixFromChannel(r.value, self->_nowMs());
}

// --- NMEA ---

namespace {

// The fields of a sentence whose checksum (when it has one) matches.
std::optional<QStringList> nmeaFields(QStringView line) {
    // Also takes off the carriage return that splitting at line feeds leaves behind.
    line = line.trimmed();
    if (!line.startsWith(u'$')) return std::nullopt;
    QStringView body = line.sliced(1);
    const auto star = body.lastIndexOf(u'*');
    // The checksum is the XOR of all characters between $ and *, as two hex digits: for "$AB*03",
    // 0x41 ^ 0x42 = 0x03. A sentence without * is accepted unchecked.
    if (star >= 0) {
        const QStringView sum = body.sliced(star + 1);
        body = body.first(star);
        bool ok = false;
        const int want = sum.toString().toInt(&ok, 16);
        if (!ok || sum.size() != 2) return std::nullopt;
        int got = 0;
        for (QChar c : body) {
            if (c.unicode() > 0x7F) return std::nullopt;
            got ^= c.unicode();
        }
        if (got != want) return std::nullopt;
    }
    return body.toString().split(u',');
}

std::optional<double> nmeaNumber(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return readNumber(s.toStdString());
}

// "ddmm.mmmm" (lat) or "dddmm.mmmm" (lon) with the hemisphere letter.
std::optional<double> nmeaDegrees(const QString& value, const QString& hemi, int degreeDigits) {
    // "6751.000" with N and two degree digits gives 67 + 51 / 60 = 67.85; "02013.200" with W and
    // three gives -20.22. A missing or unknown hemisphere letter voids the value.
    if (value.size() < degreeDigits + 2) return std::nullopt;
    const auto deg = readInteger(value.left(degreeDigits).toStdString());
    const auto min = nmeaNumber(value.mid(degreeDigits));
    if (!deg || !min || *min < 0 || *min >= 60 || *deg < 0) return std::nullopt;
    double v = double(*deg) + *min / 60.0;
    if (hemi == u"S" || hemi == u"W") v = -v;
    else if (hemi != u"N" && hemi != u"E") return std::nullopt;
    return v;
}

// "hhmmss(.ss)" as ms of the day.
std::optional<long long> nmeaTimeOfDay(const QString& s) {
    if (s.size() < 6) return std::nullopt;
    const auto h = readInteger(s.left(2).toStdString());
    const auto m = readInteger(s.mid(2, 2).toStdString());
    const auto sec = nmeaNumber(s.mid(4));
    // Seconds may reach 60.99, which leaves room for a leap second. "083015.50" becomes 30,600,000
    // + 15,500 = 30,615,500 ms.
    if (!h || !m || !sec || *h > 23 || *m > 59 || *sec < 0 || *sec >= 61) return std::nullopt;
    return (*h * 3600 + *m * 60) * 1000LL + std::llround(*sec * 1000);
}

// "ddmmyy" as the UTC midnight in ms.
std::optional<long long> nmeaDate(const QString& s) {
    if (s.size() != 6) return std::nullopt;
    const auto d = readInteger(s.left(2).toStdString());
    const auto m = readInteger(s.mid(2, 2).toStdString());
    const auto y = readInteger(s.mid(4, 2).toStdString());
    if (!d || !m || !y) return std::nullopt;
    // Two-digit years all fall into 2000 to 2099, and QDate refuses days such as 31 February.
    const QDate date(int(2000 + *y), int(*m), int(*d));
    if (!date.isValid()) return std::nullopt;
    return QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

}  // namespace

// Walks the lines once and carries two things along: the date last seen in an RMC, and the time of
// day of each kept point. The lists out and tods grow together, so their last entries always
// belong to the same point.
std::vector<ReplayPoint> parseNmeaPoints(const QString& text) {
    std::vector<ReplayPoint> out;
    std::vector<std::optional<long long>> tods;  // time of day of each point, to pair GGA with RMC
    std::optional<long long> day;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const auto f = nmeaFields(line);
        // Two letters for the talker and three for the type, so GPRMC and GNRMC are both read as
        // RMC.
        if (!f || f->isEmpty() || f->front().size() != 5) continue;
        const QString type = f->front().mid(2);
        ReplayPoint p;
        std::optional<long long> tod;
        bool hasEle = false;
        if (type == u"RMC") {
            // Field 2 is A for a valid fix; the date sits in field 9, hence at least ten fields.
            if (f->size() < 10 || f->at(2) != u"A") continue;
            const auto lat = nmeaDegrees(f->at(3), f->at(4), 2);
            const auto lon = nmeaDegrees(f->at(5), f->at(6), 3);
            if (!lat || !lon) continue;
            p.lat = *lat;
            p.lon = *lon;
            tod = nmeaTimeOfDay(f->at(1));
            // GGA carries no date, so the day is kept for the sentences that follow.
            if (auto d = nmeaDate(f->at(9))) day = d;
            // A knot is 1852 m per hour: 10 knots are about 5.14 m/s.
            if (auto knots = nmeaNumber(f->at(7)); knots && *knots >= 0) p.speedMs = *knots * 1852.0 / 3600.0;
        } else if (type == u"GGA") {
            if (f->size() < 10) continue;
            const auto quality = readInteger(f->at(6).toStdString());
            if (!quality || *quality == 0) continue;
            const auto lat = nmeaDegrees(f->at(2), f->at(3), 2);
            const auto lon = nmeaDegrees(f->at(4), f->at(5), 3);
            if (!lat || !lon) continue;
            p.lat = *lat;
            p.lon = *lon;
            tod = nmeaTimeOfDay(f->at(1));
            if (auto alt = nmeaNumber(f->at(9))) {
                p.ele = *alt;
                hasEle = true;
            }
        } else {
            continue;
        }
        if (!validCoordinate(p.lat, p.lon)) continue;
        // Points before the first dated RMC stay without t, though a later sentence for the same
        // time can still supply it.
        if (tod && day) p.t = *day + *tod;
        // The same second as the point before: one fix told twice.
        if (tod && !out.empty() && tods.back() == tod) {
            ReplayPoint& last = out.back();
            // Only gaps are filled; the position stays that of the first sentence. An RMC and a
            // GGA for 083015 thus give one point with speed and altitude, whichever comes first.
            if (hasEle && !last.ele) last.ele = p.ele;
            if (p.speedMs && !last.speedMs) last.speedMs = p.speedMs;
            if (p.t && !last.t) last.t = p.t;
            continue;
        }
        out.push_back(p);
        tods.push_back(tod);
    }
    return out;
}

std::vector<ReplayPoint> readReplayFile(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    // A replay file is a track of a few hours; anything far larger is no such file.
    if (file.size() > 64LL * 1024 * 1024) return {};
    const QByteArray bytes = file.readAll();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any other extension is read as NMEA text.
    if (suffix == u"gpx") {
        try {
            std::vector<ReplayPoint> out;
            // Speed is left empty here, so the replay works it out from distance and time.
            for (const auto& p : readTrackBytes(QFileInfo(path).fileName(), bytes)) out.push_back({p.lat, p.lon, p.ele, p.t, std::nullopt});
            return out;
        } catch (const TrackFormatError&) {
            return {};
        }
    }
    return parseNmeaPoints(QString::fromUtf8(bytes));
}

// --- replay ---

ReplayLocation::ReplayLocation(std::vector<ReplayPoint> points, NowMs nowMs, QObject* parent)
    : LocationService(parent), _points(std::move(points)), _nowMs(std::move(nowMs)) {
    // Times that are missing or run backwards count as one second on.
    _offsets.assign(std::max<std::size_t>(_points.size(), 1), 0);
    // Times 10000, 13000, none, 12000 give the offsets 0, 3000, 4000, 5000. Offsets always grow,
    // and even an empty file gets one entry, which _offsetMs relies on.
    for (std::size_t k = 1; k < _points.size(); ++k) {
        const auto& a = _points[k - 1];
        const auto& b = _points[k];
        _offsets[k] = _offsets[k - 1] + (a.t && b.t && *b.t > *a.t ? *b.t - *a.t : 1000);
    }
    // Each gap has its own length, so _emitNext arms the timer anew for every point.
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &ReplayLocation::_emitNext);
}

ReplayLocation* ReplayLocation::fromFile(const QString& path, NowMs nowMs, QObject* parent) {
    return new ReplayLocation(readReplayFile(path), std::move(nowMs), parent);
}

// A file that could not be read has no points and so shows up as a service that is off.
QCoro::Task<bool> ReplayLocation::serviceEnabled() { co_return !_points.empty(); }
QCoro::Task<LocPermission> ReplayLocation::checkPermission() { co_return LocPermission::granted; }
QCoro::Task<LocPermission> ReplayLocation::requestPermission() { co_return LocPermission::granted; }

long long ReplayLocation::_offsetMs(std::size_t i) const { return _offsets[std::min(i, _offsets.size() - 1)]; }

// Expects i to be a valid index into _points; only _offsetMs limits it by itself.
LocFix ReplayLocation::_fix(std::size_t i) const {
    const ReplayPoint& p = _points[i];
    LocFix fix;
    fix.timeMs = _baseMs + _offsetMs(i);
    fix.lat = p.lat;
    fix.lon = p.lon;
    fix.accuracyM = 5;
    fix.altitudeM = p.ele.value_or(0);
    if (p.speedMs) {
        fix.speedMs = *p.speedMs;
    } else if (i > 0) {
        const ReplayPoint& prev = _points[i - 1];
        // Without a speed in the file it is the distance from the point before over the time
        // between: 30 m in 3 s give 10 m/s.
        const double seconds = double(_offsetMs(i) - _offsetMs(i - 1)) / 1000.0;
        fix.speedMs = seconds > 0 ? haversineKm(prev.lat, prev.lon, p.lat, p.lon) * 1000.0 / seconds : 0;
    }
    return fix;
}

void ReplayLocation::startUpdates(const LocSettings&) {
    // Once the file has been played through, a start does nothing and no signal follows.
    if (_next >= _points.size()) return;
    // Now is where the file goes on.
    _baseMs = _nowMs() - _offsetMs(_next);
    _timer.start(0);
}

// _next is left alone, which is what lets the next start continue from the same place.
void ReplayLocation::stopUpdates() { _timer.stop(); }

void ReplayLocation::_emitNext() {
    if (_next >= _points.size()) return;
    const std::size_t i = _next++;
    // The timer is armed before the signal goes out, so a receiver that calls stopUpdates while
    // handling this fix really cancels the next one.
    if (_next < _points.size()) {
        // The rate shortens only the wait: at rate 2 a gap of 3000 ms is waited for 1500 ms, while
        // the time stamps still lie 3000 ms apart.
        const double gap = double(_offsetMs(_next) - _offsetMs(i)) / _rate;
        // The cap of one hour also keeps the value within the range of int.
        _timer.start(int(std::min(gap, 3'600'000.0)));
    }
    emit position(_fix(i));
}

QCoro::Task<std::optional<LocFix>> ReplayLocation::currentPosition(std::chrono::milliseconds) {
    if (_points.empty()) co_return std::nullopt;
    // Shows the point that would be played next, or the last one after the end, without moving the
    // playback on.
    LocFix fix = _fix(std::min(_next, _points.size() - 1));
    fix.timeMs = _nowMs();
    co_return fix;
}

}  // namespace zelvori::tracking
