/*
 * Turns a recorded run and its plan into what an analysis view shows: formatted durations,
 * numbers, pace and dates, a header, moving and pause time, splits by kilometre, line-up rows and
 * guide names. Track points may lack a time or a position, so the track readers accept only true
 * numbers and decide point by point what is usable. Moving time joins the raw track with its speed
 * profile by index, which works only while both count positioned points alike.
 */
#include "training/run_analysis.h"

#include "core/settings.h"
#include "training/gespanne.h"
#include "core/lang_forms.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace zelvori::training {

namespace {

// A number stored as text counts as missing and is not converted.
std::optional<double> pointNumber(const Doc& point, std::string_view key) {
    const Doc* v = field(point, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::string docText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// Moving with less than this is standing at a checkpoint or untangling lines.
constexpr double kMovingKmh = 1.5;

}  // namespace

QString hm(std::optional<long long> minutes) {
    if (!minutes) return QStringLiteral("–");
    // Sign and amount are split because -5 / 60 is 0 in integer division and would lose the minus;
    // -65 becomes "-1:05 h".
    const long long m = std::llabs(*minutes);
    const QString sign = *minutes < 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(m / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(m % 60, 2, 10, QLatin1Char('0')) +
           QStringLiteral(" h");
}

QString nf(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // `QString::number` writes a point whatever the locale, so the swap to a comma is always
    // needed.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString pace(std::optional<double> shownSpeed) {
    if (!shownSpeed || !std::isfinite(*shownSpeed) || *shownSpeed <= 0) return QStringLiteral("–");
    // Seconds for one unit of distance: a speed of 12 gives 3600 / 12 = 300, shown as "5:00".
    const double perUnit = 3600.0 / *shownSpeed;
    // Tiny speeds give huge or infinite values that `llround` could not represent.
    if (perUnit > 1e12) return QStringLiteral("–");
    // Rounded before the split into minutes and seconds, so 299.7 becomes "5:00" and never "4:60".
    const long long s = std::llround(perUnit);
    return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString analysisDay(std::string_view date) {
    const QString text = QString::fromUtf8(date.data(), qsizetype(date.size()));
    const QStringList parts = text.split(QLatin1Char('-'));
    // Text that doesn't split into three parts is handed back unchanged.
    if (parts.size() != 3) return text;
    return showDayParts(parts[0], parts[1], parts[2]);
}

QString analysisHeader(const Doc& doc) {
    QStringList parts;
    const std::string kind = docText(doc, "kind");
    parts << (kind.empty() || kind == "Training" ? tr("kind.training", "Training") : kind == "Tour" ? tr("kind.tour", "Tour") : qs(kind));
    if (const std::string team = docText(doc, "teamName"); !team.empty()) parts << qs(team);
    if (const std::string time = docText(doc, "time"); !time.empty()) parts << tr("list.at_time", "{t} Uhr", {{"t", time}});
    return parts.join(QStringLiteral(" · "));
}

std::vector<std::pair<double, double>> positionedPoints(const Doc& track) {
    std::vector<std::pair<double, double>> out;
    if (!track.is_array()) return out;
    for (const auto& p : track) {
        const auto lat = pointNumber(p, "lat");
        const auto lon = pointNumber(p, "lon");
        // Points without a full position are dropped, so an index into the result is not an index
        // into `track`.
        if (lat && lon) out.emplace_back(*lat, *lon);
    }
    return out;
}

std::optional<MovingTime> movingTime(const Doc& track, const std::optional<TrainingProfile>& profile) {
    if (!profile || !profile->hasSpeed || !track.is_array()) return std::nullopt;
    std::vector<double> times;
    std::vector<std::optional<double>> positionedTimes;
    for (const auto& p : track) {
        const auto t = pointNumber(p, "t");
        if (t) times.push_back(*t);
        // Pushed even when `t` is missing: leaving the entry out would shift all later indexes
        // against `profile->points`.
        if (pointNumber(p, "lat") && pointNumber(p, "lon")) positionedTimes.push_back(t);
    }
    if (times.size() < 2) return std::nullopt;
    // The total spans the first to the last timed entry, with or without a position. Times are in
    // milliseconds.
    const double totalS = std::round((times.back() - times.front()) / 1000.0);
    // Each moving point is credited with its own segment: pairing all timed
    // entries with the profile by index credits the wrong segments as soon as
    // some points lack a time or a position.
    double movingMs = 0;
    // The shorter length bounds the loop, since the two lists may differ in size.
    const size_t n = std::min(positionedTimes.size(), profile->points.size());
    // Starts at 1 because a segment needs a point before it. With times 0, 600000 and 900000 and
    // speeds of 12 and 0.5 on the last two points, only the first segment counts: 10 minutes
    // moving, 5 minutes pause.
    for (size_t j = 1; j < n; ++j) {
        const auto& kmh = profile->points[j].kmh;
        if (!kmh || *kmh < kMovingKmh) continue;
        if (positionedTimes[j] && positionedTimes[j - 1]) movingMs += *positionedTimes[j] - *positionedTimes[j - 1];
    }
    const double movingS = std::round(movingMs / 1000.0);
    MovingTime out;
    out.movingMin = std::llround(movingS / 60.0);
    // Times that run backwards would make the pause negative; none is shown then.
    out.pauseMin = std::max(0LL, static_cast<long long>(std::llround((totalS - movingS) / 60.0)));
    return out;
}

std::vector<Split> splits(const TrainingProfile& profile) {
    struct Acc {
        double sum = 0;
        int n = 0;
        double top = 0;
    };
    // The ordered map yields ascending kilometres, so the limit below cuts off the highest ones.
    std::map<long long, Acc> groups;
    for (const auto& p : profile.points) {
        // The finite check also protects the cast to an integer key.
        if (!p.kmh || !std::isfinite(p.km)) continue;
        // Kilometre 2.3 falls into group 2 and is shown as split 3. The average is taken over
        // points and is not weighted by time.
        Acc& a = groups[static_cast<long long>(std::floor(p.km))];
        // The first speed of a group is taken as it is, so `top` never rests on the initial 0.
        if (a.n == 0 || *p.kmh > a.top) a.top = *p.kmh;
        a.sum += *p.kmh;
        ++a.n;
    }
    std::vector<Split> out;
    for (const auto& [km, a] : groups) {
        if (static_cast<int>(out.size()) == kMaxSplits) break;
        out.push_back({static_cast<int>(km + 1), a.sum / a.n, a.top});
    }
    return out;
}

std::vector<GangRow> _gangRows(const Doc& doc) {
    std::vector<GangRow> rows;
    const Doc* seats = field(doc, "slots");
    // A slot map settles the matter: if it seats no dog the result is empty, and the older
    // positions are not consulted.
    if (seats && seats->is_object()) {
        rows = gangRowsFromSlots(*seats);
        const bool anyDog = std::any_of(rows.begin(), rows.end(), [](const GangRow& g) { return !g.left.empty() || !g.right.empty(); });
        if (!anyDog) rows.clear();
        return rows;
    }
    for (const auto& row : lineupRows(doc)) {
        // Rows with other labels, such as "Team 1", keep this kind.
        std::string kind = "team";
        if (row.label == "Leader") kind = "lead";
        else if (row.label == "Swing") kind = "swing";
        else if (row.label == "Wheel") kind = "wheel";
        rows.push_back({kind, row.first.value_or(""), row.second.value_or("")});
    }
    return rows;
}

// Pairs guides and `assignedNames` by position. An unknown uid, a list that is too short or a
// blank name falls back to the uid: guides u1 and u2 with names "Anna" and "" give "Anna" and
// "u2".
std::string gname(const Doc& plan, const std::string& uid) {
    const auto guides = guidesOf(plan);
    const auto it = std::find(guides.begin(), guides.end(), uid);
    if (it != guides.end()) {
        const Doc& names = list(plan, "assignedNames");
        const size_t at = static_cast<size_t>(it - guides.begin());
        if (at < names.size()) {
            const std::string name = asText(names[at]);
            if (!name.empty()) return name;
        }
    }
    return uid;
}

}  // namespace zelvori::training
