/*
 * Turns race documents into what the screens show, and form input back into race fields. The small
 * readers at the top absorb missing, null and wrongly typed values, so the functions below them
 * can take incomplete documents. Elevation profiles and tracks become points scaled into a given
 * width and height, while the text functions build the place, the list tab and the overview lines.
 * Nothing here stores anything; the caller gets plain values back.
 */
#include "races/race_view.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "core/units.h"
#include "dogs/dog_fields.h"
#include "races/races.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace zelvori::races {

namespace {

// A missing key and a null both read as "". Numbers come back as text, so an emptiness test works
// for fields such as `distance` that may hold either.
std::string textAt(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    if (!v || v->is_null()) return {};
    return asText(*v);
}

// Numbers stored as text are not converted: "12" gives none, as do NaN and infinity, which would
// spoil the min/max scaling below.
std::optional<double> numberAt(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    if (!v || !v->is_number()) return std::nullopt;
    const double x = v->get<double>();
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

QString line(const char* key, const char* fallback, const std::string& p1) {
    Doc params = Doc::object();
    params["p1"] = p1;
    return zelvori::tr(key, fallback, params);
}

// Text that is blank or not a whole number becomes 0, which raceOverviewLines treats as not set.
long long wholeOrZero(const QString& text) { return readInteger(text.trimmed().toStdString()).value_or(0); }

}  // namespace

// Shows the machine's local time zone. Fractions of a millisecond are cut off, and a value that is
// not finite gives an empty text.
QString fmtClock(double epochMs) {
    if (!std::isfinite(epochMs)) return {};
    const auto ms = static_cast<long long>(std::trunc(epochMs));
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm"));
}

// Scales the profile into w by h with a margin of 8. With w 116 and h 66, the points (d 0, ele
// 100) and (d 10, ele 300) become (8, 58) and (108, 8): y grows downwards, so the highest point is
// at the top.
std::vector<QPointF> elevationPoints(const Doc& profile, double w, double h) {
    struct P {
        double d, ele;
    };
    std::vector<P> kept;
    if (profile.is_array())
        for (const auto& p : profile) {
            if (!p.is_object()) continue;
            const auto ele = numberAt(p, "ele");
            if (!ele) continue;
            // A point without a distance is kept at 0, whereas one without an elevation was
            // skipped above.
            kept.push_back({numberAt(p, "d").value_or(0.0), *ele});
        }
    if (kept.size() < 2) return {};
    double dMax = kept.front().d, eMin = kept.front().ele, eMax = kept.front().ele;
    for (const auto& p : kept) {
        dMax = std::max(dMax, p.d);
        eMin = std::min(eMin, p.ele);
        eMax = std::max(eMax, p.ele);
    }
    // The floors of 1 avoid dividing by zero. A flat profile has span 1, so its points all lie on
    // the bottom margin.
    dMax = std::max(dMax, 1.0);
    const double span = std::max(eMax - eMin, 1.0);
    std::vector<QPointF> out;
    out.reserve(kept.size());
    for (const auto& p : kept) out.emplace_back(p.d / dMax * (w - 16) + 8, h - 8 - (p.ele - eMin) / span * (h - 16));
    return out;
}

// Draws the track with north up and a margin of 6, using one scale for both axes so its shape is
// kept. It starts at the top left and is not centred in the longer side.
std::vector<QPointF> trackPoints(const Doc& track, double w, double h) {
    struct P {
        double lat, lon;
    };
    std::vector<P> pts;
    if (track.is_array())
        for (const auto& p : track) {
            if (!p.is_object()) continue;
            const auto lat = numberAt(p, "lat");
            const auto lon = numberAt(p, "lon");
            if (lat && lon) pts.push_back({*lat, *lon});
        }
    if (pts.size() < 2) return {};
    double latMin = pts[0].lat, latMax = pts[0].lat, lonMin = pts[0].lon, lonMax = pts[0].lon;
    for (const auto& p : pts) {
        latMin = std::min(latMin, p.lat);
        latMax = std::max(latMax, p.lat);
        lonMin = std::min(lonMin, p.lon);
        lonMax = std::max(lonMax, p.lon);
    }
    // A degree of longitude shrinks with the cosine of the latitude. Around 60° k is 0.5, so a
    // track 2° wide and 1° high comes out square; with w and h 112 it fills 6 to 106 both ways.
    const double k = std::cos((latMin + latMax) / 2 * M_PI / 180.0);
    // Keeps the division below defined when the points all share one place.
    const double wd = std::max((lonMax - lonMin) * k, 1e-9);
    const double hd = std::max(latMax - latMin, 1e-9);
    const double s = (std::min(w, h) - 12) / std::max(wd, hd);
    std::vector<QPointF> out;
    out.reserve(pts.size());
    for (const auto& p : pts) out.emplace_back((p.lon - lonMin) * k * s + 6, (latMax - p.lat) * s + 6);
    return out;
}

// The statuses are stored codes and are matched exactly; any other value gives "", which belongs
// to no tab.
std::string raceListTab(const Doc& race) {
    const std::string st = str(race, "status");
    if (st == "Geplant" || st == "Vorbereitung" || st == "Ready") return "upcoming";
    if (st == "Laufend") return "live";
    if (st == "Beendet" || st == "DNS" || st == "DNF" || st == "DSQ") return "done";
    return {};
}

// The comma appears only when both parts are there; with neither, the result is empty.
QString racePlace(const Doc& race) {
    const QString location = QString::fromStdString(textAt(race, "location"));
    const QString country = raceCountryLabel(race);
    if (!location.isEmpty()) return country.isEmpty() ? location : location + QStringLiteral(", ") + country;
    return country;
}

bool raceHasDistance(const Doc& race) { return !textAt(race, "distance").empty(); }

// Fields that are empty leave no line, so the list may be empty. Place and notes go in without a
// label.
QStringList raceOverviewLines(const Doc& race) {
    QStringList out;
    auto filled = [&](const char* key) { return !textAt(race, key).empty(); };
    if (filled("organizer")) out << line("rc.organizer", "Veranstalter: {p1}", textAt(race, "organizer"));
    if (const QString place = racePlace(race); !place.isEmpty()) out << place;
    if (filled("class")) out << line("rc.class", "Rennklasse: {p1}", textAt(race, "class"));
    if (filled("raceType"))
        out << line("rc.type", "Rennart: {p1}", raceLabel(raceTypeLabels(), textAt(race, "raceType")).toStdString());
    if (filled("category")) out << line("rc.category", "Kategorie: {p1}", textAt(race, "category"));
    if (filled("bib")) out << line("rc.bib", "Startnummer / BIB: {p1}", textAt(race, "bib"));
    if (filled("regDeadline"))
        out << line("rc.regdl", "Anmeldefrist: {p1}", dogs::formatDate(textAt(race, "regDeadline")).toStdString());
    // The limit must be a number above 0, because the form stores 0 for a blank entry.
    if (const auto n = numberAt(race, "maxDogs"); n && *n > 0)
        out << line("rc.maxdogs", "Maximale Hunde am Start: {p1}", textAt(race, "maxDogs"));
    if (const auto n = numberAt(race, "minDogsFinish"); n && *n > 0)
        out << line("rc.mindogs", "Minimale Hunde im Ziel: {p1}", textAt(race, "minDogsFinish"));
    if (filled("website")) out << line("rc.website", "Website: {p1}", textAt(race, "website"));
    if (filled("notes")) out << QString::fromStdString(textAt(race, "notes"));
    return out;
}

// Builds the complete set of form fields, blank ones included, so that saving can also clear a
// value. A given `keepDistance` wins over the typed distance and is stored unchanged, without
// being parsed again.
Doc raceFormFields(const RaceFormInput& in, const std::optional<Doc>& keepDistance) {
    Doc d = Doc::object();
    d["name"] = trimmed(in.name);
    d["organizer"] = trimmed(in.organizer);
    d["website"] = trimmed(in.website);
    d["location"] = trimmed(in.location);
    d["country"] = in.country;
    // Emptied for any other country, so an earlier free text does not linger after the choice
    // changes.
    d["countryOther"] = in.country == "OTHER" ? trimmed(in.countryOther) : std::string();
    d["startDate"] = trimmed(in.startDate);
    d["startTime"] = trimmed(in.startTime);
    d["class"] = trimmed(in.raceClass);
    d["category"] = trimmed(in.category);
    if (keepDistance) {
        d["distance"] = *keepDistance;
    } else if (const auto km = units::unitParse("dist", in.distance.trimmed())) {
        d["distance"] = *km;
    } else {
        // Unreadable input is stored as "" rather than 0, which makes raceHasDistance false.
        d["distance"] = "";
    }
    d["unit"] = "km";
    d["raceType"] = in.raceType;
    d["maxDogs"] = wholeOrZero(in.maxDogs);
    d["minDogsFinish"] = wholeOrZero(in.minDogsFinish);
    d["bib"] = trimmed(in.bib);
    d["regDeadline"] = trimmed(in.regDeadline);
    d["status"] = in.status;
    d["notes"] = trimmed(in.notes);
    return d;
}

}  // namespace zelvori::races
