/*
 * Turns a plan's day and its weather entry into the small text block. weatherInfoTexts gathers the
 * texts without touching widgets, and weatherInfo lays them out as labels. The repository's
 * configuration supplies the position for the sun times and is handed to the warning rules.
 * Weather and sun are independent: a plan without weather can still show the sun, and a kennel
 * without a position still shows the weather. The texts are worked out once per call, so a changed
 * plan needs a new block.
 */
#include "screens/weather/weather_info.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "data/dog_repository.h"
#include "weather/weather.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// The sun part of the first line; empty without a position or a day.
QString wxSunPart(const Cfg& cfg, const Doc& plan) {
    // An unset coordinate counts as missing and not as 0, which would be a real place on the
    // equator or the zero meridian.
    const auto lat = cfg.lat.empty() ? std::nullopt : readNumber(cfg.lat);
    const auto lon = cfg.lon.empty() ? std::nullopt : readNumber(cfg.lon);
    const std::string day = str(plan, "date");
    // Ten characters is the length of a day such as "2025-03-11". "11.03.25" has eight and gives
    // no sun part; nothing more about the format is checked here.
    if (!lat || !lon || day.size() != 10) return {};
    const weather::SunTimes sun = weather::sunTimes(day, *lat, *lon);
    if (sun.kind == "night") return QStringLiteral("🌑 ") + tr("wx.polar_night", "Sonne geht nicht auf");
    if (sun.kind == "day") return QStringLiteral("☀️ ") + tr("wx.polar_day", "Sonne geht nicht unter");
    if (sun.rise.empty()) return {};
    // 06:20 to 17:19 is 10 hours 59 minutes, shown as "11.0 h".
    return QStringLiteral("🌅 ") + qs(sun.rise) + QStringLiteral("–") + qs(sun.set) + QStringLiteral(" (") + qs(writeNumber(sun.hours, 1)) +
           QStringLiteral(" h)");
}

}  // namespace

std::map<std::string, QString> wxInfoLabels() {
    weather::WxLabels labels;
    const std::pair<const char*, const char*> keys[] = {
        {"wx.p_none", "Kein Niederschlag"}, {"wx.p_rain", "Regen"}, {"wx.p_snow", "Schnee"}, {"trail.good", "Gut"},
        {"trail.medium", "Mittel"},         {"trail.bad", "Schlecht"}, {"wx.hot", "Hitze"},  {"wx.warm", "Warm"},
        {"wx.cold", "Kälte"},               {"wx.windy", "Starker Wind"}, {"wx.badtrail", "Trail schlecht"},
    };
    // Each key serves twice, for looking up the translation and as the key in the returned map.
    for (const auto& [key, fallback] : keys) labels[key] = tr(key, fallback);
    return labels;
}

WeatherInfoTexts weatherInfoTexts(const DogRepository& repo, const Doc& plan) {
    WeatherInfoTexts out;
    const Doc* w = field(plan, "weather");
    // A stored null or any other value that is not an object counts as no weather. The pointer
    // refers into `plan`, so nothing here outlives the call.
    const Doc* weather = w && w->is_object() ? w : nullptr;
    const Cfg cfg = repo.cfg();
    const weather::WxLabels labels = wxInfoLabels();
    QStringList first;
    // Empty parts are left out before joining, so no separator is left dangling.
    if (const QString line = weather::wxLine(weather, labels); !line.isEmpty()) first << line;
    if (const QString sun = wxSunPart(cfg, plan); !sun.isEmpty()) first << sun;
    out.line = first.join(QStringLiteral(" · "));
    out.warnings = weather::wxWarn(weather, cfg, labels);
    if (weather) {
        const Doc* by = field(*weather, "byName");
        const std::string name = by ? asText(*by) : std::string();
        // The byline is set even when the line and the warnings are empty, but empty() ignores it,
        // so weatherInfo shows nothing for a name alone.
        if (!name.empty()) out.byline = QStringLiteral("(") + tr("wx.by", "eingetragen von") + QStringLiteral(" ") + qs(name) + QStringLiteral(")");
    }
    return out;
}

QWidget* weatherInfo(QWidget* parent, const DogRepository& repo, const Doc& plan, QMargins padding) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("weatherInfo"));
    const WeatherInfoTexts texts = weatherInfoTexts(repo, plan);
    if (texts.empty()) {
        // Returns a widget of size zero and not null, so a caller can put the result into a layout
        // without a check. It gets no layout of its own.
        box->setFixedSize(0, 0);
        return box;
    }
    const QString muted = ZelvColors::of(parent).muted.name();
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(padding);
    col->setSpacing(2);
    auto add = [&](const QString& text, const char* name, const QString& style) {
        auto* l = new QLabel(text, box);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setStyleSheet(style);
        col->addWidget(l);
    };
    if (!texts.line.isEmpty()) add(texts.line, "weatherLine", QStringLiteral("font-size: 12px; color: %1;").arg(muted));
    for (const QString& warning : texts.warnings) add(warning, "weatherWarning", QStringLiteral("font-size: 12px; font-weight: 600;"));
    if (!texts.byline.isEmpty()) add(texts.byline, "weatherBy", QStringLiteral("font-size: 11px; color: %1;").arg(muted));
    return box;
}

}  // namespace zelvori::screens
