/*
 * Recognises GPS recordings that a training already holds. A file is known by a hash of its bytes
 * and a run by an id made from its summary; `mergeGpsInfo` keeps both as texts in the training's
 * `gps` object, and `findGpsMatches` looks them up there before comparing times and tracks. Stored
 * texts are compared exactly, so changing how either is built stops earlier imports from being
 * recognised by it.
 */
#include "tracking/gps_source.h"

#include "tracking/recorder.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zelvori::tracking {

namespace {

// Leading zeros keep the width at eight digits; the ninth byte is the terminator.
std::string hex8(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// 400 bytes hold even the largest double, which has 309 digits before the point. to_chars ignores
// the locale, so the point never becomes a comma.
std::string fixed4(double v) {
    char buf[400];
    const auto out = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return out.ec == std::errc() ? std::string(buf, out.ptr) : std::string();
}

// A time stored as a JSON number, as whole ms.
std::optional<long long> msOf(const Doc* v) {
    if (!v || !v->is_number()) return std::nullopt;
    if (v->is_number_integer()) return v->get<long long>();
    const double d = v->get<double>();
    // Casting NaN or a value beyond the long long range is undefined, so the limit stays just
    // below 2^63, about 9.22e18.
    if (!std::isfinite(d) || std::abs(d) > 9.0e18) return std::nullopt;
    return static_cast<long long>(d);
}

bool listHas(const Doc& list, std::string_view text) {
    return std::any_of(list.begin(), list.end(), [&](const Doc& v) { return v.is_string() && v.get_ref<const std::string&>() == text; });
}

// The entries as texts, each once, then `add` unless already there.
Doc uniqueWith(const Doc* old, std::string_view add) {
    std::vector<std::string> items;
    if (old && old->is_array()) {
        for (const Doc& v : *old) {
            std::string t = asText(v);
            if (std::find(items.begin(), items.end(), t) == items.end()) items.push_back(std::move(t));
        }
    }
    if (std::find(items.begin(), items.end(), add) == items.end()) items.emplace_back(add);
    Doc out = Doc::array();
    for (auto& t : items) out.push_back(std::move(t));
    return out;
}

}  // namespace

// Runs two 32-bit FNV-1a style hashes side by side, with different start values and the second fed
// each byte plus 31, and joins them into 16 hex digits.
std::string fileHash(QByteArrayView bytes) {
    std::uint32_t a = 0x811C9DC5u;
    std::uint32_t b = 0x5AD1E806u;
    for (const char c : bytes) {
        // Without the unsigned cast, bytes above 127 could be sign-extended and hash differently
        // where char is signed.
        const std::uint32_t byte = static_cast<unsigned char>(c);
        a = (a ^ byte) * 16777619u;
        b = (b ^ (byte + 31u)) * 16777619u;
    }
    return hex8(a) + hex8(b);
}

// Start in whole minutes plus distance in tenths of a km: a start at 1706940000000 ms and 10.04 km
// give "t28449000:100". Without a start time, the first track point stands in, or 0,0 for an empty
// track.
std::string activityId(const TrackSummary& summary) {
    const long long k = std::llround(summary.km * 10);
    if (summary.gpsStart) return "t" + std::to_string(*summary.gpsStart / 60000) + ":" + std::to_string(k);
    double lat = 0;
    double lon = 0;
    if (!summary.track.empty()) {
        lat = num(summary.track.front(), "lat");
        lon = num(summary.track.front(), "lon");
    }
    return "p" + fixed4(lat) + "," + fixed4(lon) + ":" + std::to_string(k);
}

// Prefers the earliest and latest times in the track, which need not be sorted. With fewer than
// two timed points it falls back to the stored fields, and either end may stay empty.
TimeWindow _window(const Doc& training) {
    TimeWindow w;
    const Doc& track = list(training, "track");
    if (track.size() >= 2) {
        std::vector<long long> times;
        for (const Doc& p : track)
            if (auto t = msOf(field(p, "t"))) times.push_back(*t);
        if (times.size() >= 2) {
            const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
            w.start = *lo;
            w.end = *hi;
            return w;
        }
    }
    w.start = msOf(field(training, "gpsStart"));
    if (!w.start) w.start = msOf(field(training, "startedAt"));
    w.end = msOf(field(training, "gpsEnd"));
    if (!w.end) {
        const Doc* done = field(training, "doneAt");
        if (done && done->is_string()) {
            const QDateTime t = QDateTime::fromString(QString::fromStdString(done->get<std::string>()).trimmed(), Qt::ISODateWithMs);
            if (t.isValid()) w.end = t.toMSecsSinceEpoch();
        }
    }
    return w;
}

// Lists each training once, under the first kind found for it, so the order of the checks decides
// which kind wins: file, activity, overlap, then track.
std::vector<GpsMatch> findGpsMatches(const DocMap& trainings, std::string_view hash, const TrackSummary& summary) {
    std::vector<GpsMatch> out;
    const auto add = [&](const std::string& id, GpsMatchKind kind) {
        if (std::none_of(out.begin(), out.end(), [&](const GpsMatch& m) { return m.id == id; })) out.push_back({id, kind});
    };
    const std::string activity = activityId(summary);
    const auto sameTrack = duplicateTrackIds(trainings, summary.track, summary.km);

    for (const auto& [id, doc] : trainings) {
        const Doc* gps = field(doc, "gps");
        if (!gps || !gps->is_object()) continue;
        if (listHas(list(*gps, "files"), hash)) add(id, GpsMatchKind::sameFile);
        if (listHas(list(*gps, "sources"), activity)) add(id, GpsMatchKind::sameActivity);
    }

    if (summary.gpsStart && summary.gpsEnd) {
        const long long S = *summary.gpsStart;
        const long long E = *summary.gpsEnd;
        for (const auto& [id, doc] : trainings) {
            // A run typed in by hand has no recorded time to compare.
            const Doc* track = field(doc, "track");
            const Doc* gps = field(doc, "gps");
            const bool recorded = (track && track->is_array()) || (gps && gps->is_object()) || str(doc, "source") == "gps";
            if (!recorded) continue;
            const TimeWindow w = _window(doc);
            if (!w.start || !w.end) continue;
            // Overlap is measured against the shorter run: 10:00 to 11:00 against 10:30 to 11:10
            // shares 30 of 40 minutes, 0.75, and passes the 0.6 limit.
            const long long shorter = std::min(E - S, *w.end - *w.start);
            if (shorter <= 0) continue;
            const long long common = std::min(E, *w.end) - std::max(S, *w.start);
            if (common <= 0) continue;
            if (static_cast<double>(common) / static_cast<double>(shorter) < 0.6) continue;
            const Doc* dist = field(doc, "distKm");
            // The distances may differ by a quarter, but by at least 0.5 km: 2.5 km for a 10 km
            // run, 0.5 km for a 1 km run. A training without a numeric distance is judged by time
            // alone.
            if (dist && dist->is_number() && std::abs(dist->get<double>() - summary.km) > std::max(0.5, 0.25 * summary.km)) continue;
            add(id, GpsMatchKind::overlap);
        }
    }

    for (const auto& id : sameTrack) add(id, GpsMatchKind::sameTrack);
    return out;
}

// Keeps other keys of `current` and starts afresh if it is no object. Importing the same file
// again leaves the lists without duplicates, while format, time and user are those of the latest
// import.
Doc mergeGpsInfo(const Doc& current, std::string_view userId, std::string_view format, std::string_view hash,
                 std::string_view activity, long long importedAtMs) {
    Doc gps = current.is_object() ? current : Doc::object();
    Doc files = uniqueWith(field(gps, "files"), hash);
    Doc sources = uniqueWith(field(gps, "sources"), activity);
    gps["files"] = std::move(files);
    gps["sources"] = std::move(sources);
    gps["format"] = std::string(format);
    gps["importedAt"] = importedAtMs;
    gps["importedBy"] = std::string(userId);
    return gps;
}

}  // namespace zelvori::tracking
