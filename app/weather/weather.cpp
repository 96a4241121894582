/*
 * Reduces a forecast answer to the summary of one day, turns stored weather into a display line
 * and warnings, and computes sunrise and sunset. The words wxFromMet picks for wind and
 * precipitation are the ones wxLine and wxWarn look for, so a change to one has to be made in all.
 * The functions share no state. Unusable input gives none, an empty result or a skipped entry.
 */
#include "weather/weather.h"

#include "core/settings.h"
#include "core/units.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvori::weather {

namespace {

// A label handed in by the caller wins over the translation.
QString labelFor(const WxLabels& labels, const std::string& key, std::string_view fallback) {
    auto it = labels.find(key);
    return it != labels.end() ? it->second : tr(key, fallback);
}

// Takes a null pointer, a value that is no map and a missing key alike, so the readers built on it
// need no checks of their own.
const Doc* wxField(const Doc* weather, std::string_view key) {
    return weather && weather->is_object() ? field(*weather, key) : nullptr;
}

std::string wxText(const Doc* weather, std::string_view key) {
    const Doc* v = wxField(weather, key);
    return v ? asText(*v) : std::string();
}

// Reads by way of the text form, so a number stored as text is accepted as well.
std::optional<double> wxNumber(const Doc* weather, std::string_view key) {
    const Doc* v = wxField(weather, key);
    if (!v || v->is_null()) return std::nullopt;
    return asNumber(Doc(asText(*v)));
}

// A forecast time; none when it is no ISO instant.
std::optional<QDateTime> instantOf(const Doc& value) {
    const QString text = QString::fromStdString(asText(value));
    if (text.isEmpty()) return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Length and dashes are checked first to pin the exact form; the calendar check then refuses days
// such as 2025-02-30.
std::optional<QDate> isoDate(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    const QDate d = QDate::fromString(QString::fromUtf8(day.data(), qsizetype(day.size())), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

// Follows nested keys and gives null at the first gap. The result points into `doc` and lives no
// longer than it.
const Doc* path(const Doc& doc, std::initializer_list<std::string_view> keys) {
    const Doc* at = &doc;
    for (auto key : keys) {
        if (!at->is_object()) return nullptr;
        at = field(*at, key);
        if (!at) return nullptr;
    }
    return at;
}

// Drops the unit from the low end of a range, so that it appears once, after the high end.
QString withoutUnit(QString temp) {
    if (temp.endsWith(QStringLiteral("°C")) || temp.endsWith(QStringLiteral("°F"))) temp.chop(2);
    return temp;
}

}  // namespace

// Uses the same four decimals as the request address, so positions with one key also send one
// query: 67.85002 and 67.85 both give 67.8500.
std::string wxPosKey(double lat, double lon) {
    return (QString::number(lat, 'f', 4) + QLatin1Char(',') + QString::number(lon, 'f', 4)).toStdString();
}

QString wxForecastUri(double lat, double lon, const std::string& host) {
    return QStringLiteral("https://") + QString::fromStdString(host) + QStringLiteral("/weatherapi/locationforecast/2.0/complete?lat=") +
           QString::number(lat, 'f', 4) + QStringLiteral("&lon=") + QString::number(lon, 'f', 4);
}

// None for a malformed day, a missing or empty series, a series that ends too early in the day, or
// a day without a single usable temperature.
std::optional<Doc> wxFromMet(const Doc& forecast, std::string_view day) {
    const Doc* series = path(forecast, {"properties", "timeseries"});
    const auto date = isoDate(day);
    if (!date) return std::nullopt;
    if (!series || !series->is_array() || series->empty()) return std::nullopt;

    // Local midnight by the offset in force at noon, so a day with a clock change still starts at 00:00.
    const QDateTime utcMidnight(*date, QTime(0, 0), Qt::UTC);
    const int offset = QDateTime(*date, QTime(12, 0)).offsetFromUtc();
    // With an offset of 3600 seconds, 2025-03-10 begins at 23:00 UTC on the 9th.
    const QDateTime start = utcMidnight.addSecs(-offset);
    const QDateTime end = start.addSecs(24 * 3600);

    const auto last = series->back().is_object() ? instantOf(series->back().value("time", Doc())) : std::nullopt;
    // The series must reach 18:00 of the day, or a partly covered day would pass for a whole one.
    // This takes the last entry to be the latest.
    if (!last || *last < start.addSecs(18 * 3600)) return std::nullopt;

    std::optional<double> low, high;
    double wind = 0, snow = 0, rain = 0;
    int counted = 0;
    for (const Doc& entry : *series) {
        if (!entry.is_object()) continue;
        const auto at = instantOf(entry.value("time", Doc()));
        // The end is excluded: an entry at the next midnight belongs to the following day.
        if (!at || *at < start || *at >= end) continue;
        const Doc* details = path(entry, {"data", "instant", "details"});
        const Doc* temp = details ? path(*details, {"air_temperature"}) : nullptr;
        // Without a temperature the whole entry is left out, its wind and precipitation included.
        if (!temp || !temp->is_number()) continue;
        const double t = temp->get<double>();
        low = low ? std::min(*low, t) : t;
        high = high ? std::max(*high, t) : t;
        // The strongest wind of the day, turned from m/s into km/h: 3 becomes 10.8.
        if (const Doc* w = path(*details, {"wind_speed"}); w && w->is_number()) wind = std::max(wind, w->get<double>() * 3.6);
        const Doc* period = path(entry, {"data", "next_1_hours"});
        // The six-hour period is used only where the one-hour period is missing; adding both would
        // count the same precipitation twice.
        if (!period || !period->is_object()) period = path(entry, {"data", "next_6_hours"});
        if (period && period->is_object()) {
            const Doc* amount = path(*period, {"details", "precipitation_amount"});
            const Doc* symbol = path(*period, {"summary", "symbol_code"});
            const std::string code = symbol ? asText(*symbol) : std::string();
            // The symbol decides where the amount goes: "lightsnow" adds to snow, and a symbol
            // without "snow" in it, or none, adds to rain.
            if (amount && amount->is_number()) (code.find("snow") != std::string::npos ? snow : rain) += amount->get<double>();
        }
        ++counted;
    }
    // A counted entry has set both low and high, so past this point they can be read.
    if (counted == 0) return std::nullopt;

    Doc out = Doc::object();
    // Halves round away from zero, -2.5 to -3. The integer type gives the text "-3", the form
    // sameForecast compares.
    out["tmin"] = static_cast<long long>(std::round(*low));
    out["tmax"] = static_cast<long long>(std::round(*high));
    // In km/h: 10 already counts as "Leicht" and 30 as "Stark".
    out["wind"] = wind < 10 ? "Windstill" : wind < 30 ? "Leicht" : "Stark";
    // Sums over the day in mm. Snow is tested first, so it wins on a mixed day; exactly 0.2 mm is
    // not yet snow.
    out["precip"] = snow > 0.2 ? "schnee" : rain > 0.5 ? "regen" : "kein";
    return out;
}

bool wxHas(const Doc* value) { return value && !value->is_null() && !asText(*value).empty(); }

QString wxLine(const Doc* weather, const WxLabels& labels) {
    if (!weather || weather->is_null()) return {};
    QStringList parts;
    const auto low = wxNumber(weather, "tmin");
    const auto high = wxNumber(weather, "tmax");
    // Two temperatures make a range; a single one stands alone with its unit.
    if (low && high)
        parts << QStringLiteral("🌡 ") + withoutUnit(units::tempStr(*low)) + QStringLiteral("…") + units::tempStr(*high);
    else if (low || high)
        parts << QStringLiteral("🌡 ") + units::tempStr(low ? *low : *high);

    if (wxHas(wxField(weather, "wind"))) {
        const std::string wind = wxText(weather, "wind");
        QString label;
        if (wind == "Windstill") label = labelFor(labels, "wind.calm", "Windstill");
        else if (wind == "Leicht") label = labelFor(labels, "wx.wind_light", "Leichter Wind");
        else if (wind == "Stark") label = labelFor(labels, "wx.windy", "Starker Wind");
        // A class this build does not know is shown as stored, not as another class.
        else label = QString::fromStdString(wind);
        parts << QStringLiteral("💨 ") + label;
    }
    if (const std::string precip = wxText(weather, "precip"); !precip.empty()) {
        if (precip == "schnee") parts << QStringLiteral("❄️ ") + labelFor(labels, "wx.p_snow", "Schnee");
        else if (precip == "regen") parts << QStringLiteral("🌧 ") + labelFor(labels, "wx.p_rain", "Regen");
        else if (precip == "kein") parts << QStringLiteral("☁️ ") + labelFor(labels, "wx.p_none", "Kein Niederschlag");
        else parts << QStringLiteral("☁️ ") + QString::fromStdString(precip);
    }
    if (wxHas(wxField(weather, "trail"))) {
        const std::string trail = wxText(weather, "trail");
        // A known word gets its label with the word itself as fallback; another one is shown as
        // stored.
        const char* key = trail == "Gut" ? "trail.good" : trail == "Schlecht" ? "trail.bad" : trail == "Mittel" ? "trail.medium" : nullptr;
        parts << QStringLiteral("🛤 ") + (key ? labelFor(labels, key, trail) : QString::fromStdString(trail));
    }
    if (wxHas(wxField(weather, "note"))) parts << QString::fromStdString(wxText(weather, "note"));
    return parts.join(QStringLiteral(" · "));
}

QStringList wxWarn(const Doc* weather, const Cfg& cfg, const WxLabels& labels) {
    QStringList out;
    if (!weather || weather->is_null()) return out;
    auto low = wxNumber(weather, "tmin");
    auto high = wxNumber(weather, "tmax");
    // A single temperature stands for both ends, so a lone low can raise the heat warning too.
    // With neither, both stay empty and the checks are skipped.
    if (!high) high = low;
    if (!low) low = high;
    if (high) {
        // The limits count as reached, and the hotter one is tested first, so a day gets one of
        // the two warnings.
        if (*high >= cfg.hotC)
            out << QStringLiteral("🔴 ") + labelFor(labels, "wx.hot", "Hitze") + QStringLiteral(": ") + units::tempStr(*high);
        else if (*high >= cfg.warmC)
            out << QStringLiteral("🟡 ") + labelFor(labels, "wx.warm", "Warm") + QStringLiteral(": ") + units::tempStr(*high);
    }
    // Independent of the heat check: a day with a wide range can bring both warnings.
    if (low && *low <= cfg.coldC)
        out << QStringLiteral("🟡 ") + labelFor(labels, "wx.cold", "Kälte") + QStringLiteral(": ") + units::tempStr(*low);
    if (wxText(weather, "wind") == "Stark") out << QStringLiteral("🟡 ") + labelFor(labels, "wx.windy", "Starker Wind");
    if (wxText(weather, "trail") == "Schlecht") out << QStringLiteral("🟡 ") + labelFor(labels, "wx.badtrail", "Trail schlecht");
    return out;
}

SunTimes sunTimes(std::string_view day, double lat, double lon) {
    SunTimes out;
    const auto date = isoDate(day);
    if (!date) return out;
    constexpr double pi = std::numbers::pi;
    // The day of the year, 1 on 1 January.
    const double n = double(QDate(date->year() - 1, 12, 31).daysTo(*date));
    const double g = 2 * pi / 365.0 * (n - 1);
    // The equation of time in minutes, how far the sundial runs ahead of the clock.
    const double eqTime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) - 0.014615 * std::cos(2 * g) -
                                    0.040849 * std::sin(2 * g));
    // The sun's declination in radians.
    const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                        0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    const double phi = lat * pi / 180.0;
    // The cosine of the hour angle at which the sun's upper edge meets the horizon; 90.833 degrees
    // allows for refraction and the sun's radius. Outside -1 to 1 there is no such angle and acos
    // would give NaN, hence the two early returns, which leave the times unset.
    const double k = std::cos(90.833 * pi / 180.0) / (std::cos(phi) * std::cos(decl)) - std::tan(phi) * std::tan(decl);
    if (k > 1) {
        out.kind = "night";
        return out;
    }
    if (k < -1) {
        out.kind = "day";
        return out;
    }
    const double h = std::acos(k) * 180.0 / pi;
    // Minutes after midnight UTC: 720 is noon and each degree of longitude takes 4 minutes. At
    // longitude 15 with h at 90, sunrise is 720 - 420 = 300, or 05:00 UTC, before the equation of
    // time.
    const double riseMin = 720 - 4 * (lon + h) - eqTime;
    const double setMin = 720 - 4 * (lon - h) - eqTime;
    const QDateTime midnight(*date, QTime(0, 0), Qt::UTC);
    // Minutes below 0 or above 1440 simply land on the neighbouring UTC day before the change to
    // local time.
    const QDateTime rise = midnight.addMSecs(static_cast<qint64>(std::llround(riseMin * 60000.0))).toLocalTime();
    const QDateTime set = midnight.addMSecs(static_cast<qint64>(std::llround(setMin * 60000.0))).toLocalTime();
    // Seconds are dropped, not rounded.
    out.rise = rise.toString(QStringLiteral("HH:mm")).toStdString();
    out.set = set.toString(QStringLiteral("HH:mm")).toStdString();
    // Cut to whole minutes before the division: 12 h 29 min 59 s counts as 749 minutes, about
    // 12.48 hours.
    out.hours = double(rise.msecsTo(set) / 60000) / 60.0;
    return out;
}

}  // namespace zelvori::weather
