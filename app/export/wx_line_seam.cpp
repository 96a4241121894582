/*
 * Turns a stored weather map into one display line. Temperatures, wind, precipitation, trail and
 * note are looked at in this order, each adds a part only if it holds something, and the parts are
 * joined at the end, so a missing value leaves no stray separator. Values are read through their
 * text form, and the stored German words for wind, precipitation and trail pick the translation
 * keys.
 */
#include "export/wx_line_seam.h"

#include "core/settings.h"
#include "core/units.h"

#include <QStringList>

namespace zelvori::exporting {

namespace {

// An empty text counts as absent, so a cleared field adds no bare symbol to the line.
bool has(const Doc& weather, std::string_view key) {
    const Doc* value = field(weather, key);
    return value && !asText(*value).empty();
}

QString textOf(const Doc& weather, std::string_view key) {
    const Doc* value = field(weather, key);
    return value ? QString::fromStdString(asText(*value)) : QString();
}

std::optional<double> numberOf(const Doc& weather, std::string_view key) {
    const Doc* value = field(weather, key);
    if (!value || value->is_null()) return std::nullopt;
    // The detour through text lets -8 and "-8" take the same path. Null has been sorted out before
    // and means no value.
    return units::_num(Doc(asText(*value)));
}

QString withoutUnit(QString temp) {
    // Both endings are two characters long, a degree sign and a letter, so one chop fits either.
    if (temp.endsWith(QStringLiteral("°C")) || temp.endsWith(QStringLiteral("°F"))) temp.chop(2);
    return temp;
}

}  // namespace

QString wxLineSeam(const Doc* weather) {
    if (!weather || !weather->is_object()) return {};
    QStringList parts;
    const auto low = numberOf(*weather, "tmin");
    const auto high = numberOf(*weather, "tmax");
    // The conditions test whether a value exists, not whether it differs from zero, so 0 degrees
    // is shown. In a range the unit stands once, at the end: -8 and -2 give "-8…-2°C". With one
    // value alone it keeps its unit.
    if (low && high) parts << QStringLiteral("🌡 ") + withoutUnit(units::tempStr(*low)) + QStringLiteral("…") + units::tempStr(*high);
    else if (low || high) parts << QStringLiteral("🌡 ") + units::tempStr(low ? *low : *high);

    if (has(*weather, "wind")) {
        const QString wind = textOf(*weather, "wind");
        QString label;
        if (wind == QStringLiteral("Windstill")) label = tr("wind.calm", "Windstill");
        else if (wind == QStringLiteral("Leicht")) label = tr("wx.wind_light", "Leichter Wind");
        else if (wind == QStringLiteral("Stark")) label = tr("wx.windy", "Starker Wind");
        else label = tr("wx.wind_light", wind.toStdString());
        parts << QStringLiteral("💨 ") + label;
    }
    if (const QString precip = textOf(*weather, "precip"); !precip.isEmpty()) {
        if (precip == QStringLiteral("regen")) parts << QStringLiteral("🌧 ") + tr("wx.p_rain", "Regen");
        else if (precip == QStringLiteral("kein")) parts << QStringLiteral("☁️ ") + tr("wx.p_none", "Kein Niederschlag");
        else if (precip == QStringLiteral("schnee")) parts << QStringLiteral("❄️ ") + tr("wx.p_snow", "Schnee");
        else parts << QStringLiteral("☁️ ") + tr("wx.p_snow", "Schnee");
    }
    if (has(*weather, "trail")) {
        const QString trail = textOf(*weather, "trail");
        const char* key = trail == QStringLiteral("Gut") ? "trail.good" : trail == QStringLiteral("Schlecht") ? "trail.bad" : "trail.medium";
        parts << QStringLiteral("🛤 ") + tr(key, trail.toStdString());
    }
    // The note is free text and goes in as stored, after the translated parts.
    if (has(*weather, "note")) parts << textOf(*weather, "note");
    return parts.join(QStringLiteral(" · "));
}

}  // namespace zelvori::exporting
