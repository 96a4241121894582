/*
 * Turns a run document and its track into key numbers, a profile and line-up rows, keeping absent
 * values as empty optionals instead of 0. buildProfile drops points without a numeric position,
 * smooths the heights of the rest, then walks them once to add up distance, speed and climb.
 * lineupRows prefers the slot map; without one it groups the dogs by position label and orders the
 * groups with rank. The public functions share no state and can be called in any order.
 */
#include "training/analysis.h"

#include "core/numbers.h"
#include "tracking/recorder.h"
#include "training/plan_access.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zelvori::training {

namespace {

// A missing key and a stored null both give nullopt, so callers can tell "no value" from 0.
std::optional<double> numberAt(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    if (!v || v->is_null()) return std::nullopt;
    return _num(*v);
}

// Only numbers count on track points; a text is no position.
std::optional<double> strictNumber(const Doc& point, std::string_view key) {
    const Doc* v = field(point, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Empty text counts as absent, so a cleared seat and a missing one look the same.
std::optional<std::string> present(const Doc& map, std::string_view key) {
    const Doc* v = field(map, key);
    std::string text = v ? asText(*v) : std::string();
    if (text.empty()) return std::nullopt;
    return text;
}

// Leader first, Swing next, Wheel last; others by the number in the label,
// free texts (no number) just before Team 1.
long long rank(const std::string& label) {
    if (label == "Leader") return 0;
    if (label == "Swing") return 1;
    if (label == "Wheel") return 100000;
    std::string digits;
    for (char c : label)
        if (c >= '0' && c <= '9') digits += c;
    // For all zeros find_first_not_of gives npos, which min cuts to the full length. Stripping
    // zeros first keeps padding out of the length test below.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty()) return 10;  // no digits, or only zeros
    if (digits.size() > 15) return 1000000000000000LL;
    // The offset puts Team 1 at 11, just behind free texts at 10.
    return readInteger(digits).value_or(0) + 10;
}

}  // namespace

TrainingFacts trainingFacts(const Doc& doc) {
    TrainingFacts f;
    f.distKm = numberAt(doc, "distKm");
    // llround has no defined result beyond the range of long long; the bound stops such values and
    // also NaN, which fails the comparison. Halves round away from zero, so 42.5 becomes 43.
    if (auto d = numberAt(doc, "durationMin"); d && std::abs(*d) < 1e15) f.durationMin = std::llround(*d);
    f.avgKmh = numberAt(doc, "avgKmh");
    // A stored mean wins. The derived one uses the rounded minutes, where 0 would divide by zero:
    // 15 km in 45 min is 15 / 0.75 = 20.
    if (!f.avgKmh && f.distKm && f.durationMin && *f.durationMin > 0)
        f.avgKmh = *f.distKm / (static_cast<double>(*f.durationMin) / 60.0);
    f.maxKmh = numberAt(doc, "maxKmh");
    f.elevGain = numberAt(doc, "elevGain");
    f.elevLoss = numberAt(doc, "elevLoss");
    f.dogs = static_cast<int>(list(doc, "dogIds").size());
    return f;
}

std::vector<std::optional<double>> _smooth(const std::vector<std::optional<double>>& values) {
    std::vector<std::optional<double>> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // A gap stays a gap; skipping it also means n is at least 1 at the division.
        if (!values[i]) continue;
        double sum = 0;
        int n = 0;
        // The index is unsigned, so i - 1 would wrap around at the first element.
        for (size_t j = i == 0 ? 0 : i - 1; j <= i + 1 && j < values.size(); ++j)
            if (values[j]) {
                sum += *values[j];
                ++n;
            }
        out[i] = sum / n;
    }
    return out;
}

std::optional<TrainingProfile> buildProfile(const Doc& track) {
    struct Kept {
        double lat, lon;
        std::optional<double> t;
    };
    std::vector<Kept> kept;
    std::vector<std::optional<double>> ele;
    if (track.is_array())
        for (const auto& p : track) {
            const auto lat = strictNumber(p, "lat");
            const auto lon = strictNumber(p, "lon");
            if (!lat || !lon) continue;
            // Both lists grow together, so one index means the same point in kept, ele and smooth.
            kept.push_back({*lat, *lon, strictNumber(p, "t")});
            ele.push_back(strictNumber(p, "ele"));
        }
    if (kept.size() < 2) return std::nullopt;
    const auto smooth = _smooth(ele);

    TrainingProfile prof;
    double km = 0;
    std::optional<double> previousEle;
    for (size_t j = 0; j < kept.size(); ++j) {
        std::optional<double> kmh;
        if (j > 0) {
            const double d = tracking::haversineKm(kept[j - 1].lat, kept[j - 1].lon, kept[j].lat, kept[j].lon);
            // Added before the time checks, so a segment without a usable speed still counts its
            // distance.
            km += d;
            const auto& t0 = kept[j - 1].t;
            const auto& t1 = kept[j].t;
            if (t0 && t1 && *t1 > *t0) {
                // Times are in milliseconds: 180000 / 3600000 is 0.05 h.
                const double v = d / ((*t1 - *t0) / 3600000.0);
                // Faster segments are dropped whole, so they cannot set the maximum either.
                if (std::isfinite(v) && v <= 80.0) {
                    kmh = v;
                    prof.hasSpeed = true;
                    if (!prof.maxKmh || v > *prof.maxKmh) prof.maxKmh = v;
                }
            }
        }
        if (smooth[j]) {
            if (previousEle) {
                const double diff = *smooth[j] - *previousEle;
                if (diff > 0) prof.ascent += diff;
                else prof.descent -= diff;
            }
            // Moves only on present heights, so the next one after a gap is compared with the last
            // known.
            previousEle = smooth[j];
        }
        prof.points.push_back({km, kmh, smooth[j]});
    }
    int present = 0;
    for (const auto& e : smooth) {
        if (!e) continue;
        ++present;
        if (!prof.minEle || *e < *prof.minEle) prof.minEle = *e;
        if (!prof.maxEle || *e > *prof.maxEle) prof.maxEle = *e;
    }
    prof.hasEle = present >= 2;
    return prof;
}

std::vector<LineupRow> lineupRows(const Doc& doc) {
    std::vector<LineupRow> rows;
    const Doc* slotsValue = field(doc, "slots");
    if (slotsValue && slotsValue->is_object()) {
        const Doc& seats = *slotsValue;
        auto pair = [&rows](const std::string& label, std::optional<std::string> a, std::optional<std::string> b) {
            if (a || b) rows.push_back({label, std::move(a), std::move(b)});
        };
        pair("Leader", present(seats, "leaderL"), present(seats, "leaderR"));
        pair("Swing", present(seats, "swingL"), present(seats, "swingR"));
        int n = 0;
        // n also counts empty pairs, which pair() leaves out, so later teams keep their number.
        for (const auto& row : list(seats, "team")) pair("Team " + std::to_string(++n), present(row, "l"), present(row, "r"));
        pair("Wheel", present(seats, "wheelL"), present(seats, "wheelR"));
        return rows;
    }

    const Doc& positions = object(doc, "positions");
    // Holds the labels in order of first appearance, which the map would lose; the stable sort
    // below keeps that order for equal ranks.
    std::vector<std::string> labels;
    std::map<std::string, std::vector<std::string>> byLabel;
    for (const auto& idValue : list(doc, "dogIds")) {
        const std::string id = asText(idValue);
        const Doc* label = field(positions, id);
        const std::string text = label ? asText(*label) : std::string();
        if (text.empty()) continue;
        auto& ids = byLabel[text];
        if (ids.empty()) labels.push_back(text);
        ids.push_back(id);
    }
    std::stable_sort(labels.begin(), labels.end(), [](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    for (const auto& label : labels) {
        const auto& ids = byLabel[label];
        // Each label was stored along with an id, so ids[0] exists; a third dog and beyond are
        // left out.
        rows.push_back({label, ids[0], ids.size() > 1 ? std::optional<std::string>(ids[1]) : std::nullopt});
    }
    return rows;
}

}  // namespace zelvori::training
