/*
 * Turns remote live documents into positions and picks those recent enough to show. livePositions
 * drops documents whose owner does not match their id and hands the rest to LivePos::from, which
 * refuses those without coordinates. visibleLive then filters by age and sorts by name. The
 * current time is passed in, so the results depend on the arguments alone.
 */
#include "training/live.h"

#include "core/firebase_rest.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace zelvori::training {

namespace {

// Other value types are converted to text, and a missing field gives an empty string.
std::string textAt(const Doc& fields, std::string_view key) {
    const Doc* v = field(fields, key);
    return v ? asText(*v) : std::string();
}

// Whole milliseconds and counts; a fraction is dropped, anything else is 0.
long long wholeAt(const Doc& fields, std::string_view key) {
    const Doc* v = field(fields, key);
    if (!v || !v->is_number()) return 0;
    if (v->is_number_integer()) return v->get<long long>();
    const double d = v->get<double>();
    // Converting a double beyond the long long range is undefined, so the limit sits just below
    // 2^63, about 9.22e18. NaN fails the comparison and gives 0.
    return std::abs(d) < 9e18 ? static_cast<long long>(d) : 0;
}

}  // namespace

std::optional<LivePos> LivePos::from(const Doc& fields) {
    const Doc* lat = field(fields, "lat");
    const Doc* lon = field(fields, "lon");
    if (!lat || !lon || !lat->is_number() || !lon->is_number()) return std::nullopt;
    LivePos p;
    p.name = textAt(fields, "name");
    p.team = textAt(fields, "team");
    p.planId = textAt(fields, "planId");
    p.planName = textAt(fields, "planName");
    p.summary = textAt(fields, "summary");
    for (const auto& g : list(fields, "guestTeams")) p.guestTeams.push_back(asText(g));
    p.dogs = wholeAt(fields, "dogs");
    p.lat = lat->get<double>();
    p.lon = lon->get<double>();
    p.kmh = num(fields, "kmh");
    p.km = num(fields, "km");
    p.atMs = wholeAt(fields, "atMs");
    p.startMs = wholeAt(fields, "startMs");
    p.paused = boolean(fields, "paused");
    return p;
}

std::vector<LivePos> livePositions(const std::vector<RemoteDoc>& docs) {
    std::vector<LivePos> out;
    for (const auto& d : docs) {
        const Doc* owner = field(d.fields, "ownerUid");
        // The owner must be a string: a number would not be converted to match the id.
        if (d.id.empty() || !owner || !owner->is_string() || owner->get<std::string>() != d.id) continue;
        if (auto p = LivePos::from(d.fields)) out.push_back(std::move(*p));
    }
    return out;
}

bool liveFresh(const LivePos& pos, long long nowMs) {
    // Age nowMs - atMs from -60 s to 2 h, written so a wild atMs cannot overflow.
    return pos.atMs >= nowMs - 7200000 && pos.atMs <= nowMs + 60000;
}

std::vector<LivePos> visibleLive(const std::vector<LivePos>& positions, long long nowMs) {
    std::vector<LivePos> out;
    for (const auto& p : positions)
        if (liveFresh(p, nowMs)) out.push_back(p);
    // QString compares UTF-16 units where std::string would compare bytes. The stable sort keeps
    // equal names in their given order.
    std::stable_sort(out.begin(), out.end(), [](const LivePos& a, const LivePos& b) {
        return QString::fromStdString(a.name) < QString::fromStdString(b.name);
    });
    return out;
}

}  // namespace zelvori::training
