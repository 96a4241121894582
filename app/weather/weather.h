#pragma once
// Weather of a planned or recorded run: the reduction of a point forecast to
// one day, the one-line text and the warnings of a stored weather map, and
// sunrise and sunset of a day at a position.

#include "core/doc.h"
#include "settings/cfg.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelvori::weather {

// Ready texts for translation keys; a key missing here is translated with its
// German fallback.
using WxLabels = std::map<std::string, QString>;

// "lat,lon" with exactly four decimals each: the forecast cache's key.
std::string wxPosKey(double lat, double lon);

// https address of the point forecast at the position on `host` (a setting).
QString wxForecastUri(double lat, double lon, const std::string& host);

// The day summary {tmin, tmax, wind, precip} of the forecast document for
// the local day `day` ("YYYY-MM-DD"), or none when the forecast does not
// cover that day.
std::optional<Doc> wxFromMet(const Doc& forecast, std::string_view day);

// Present and with a non-empty text form.
bool wxHas(const Doc* value);

// Temperatures, wind, precipitation, trail and note joined with " · ";
// empty without a weather map.
QString wxLine(const Doc* weather, const WxLabels& labels = {});

// Heat or warmth, cold, strong wind and a bad trail, in that order.
QStringList wxWarn(const Doc* weather, const Cfg& cfg, const WxLabels& labels = {});

struct SunTimes {
    std::string kind;  // "night" (no sunrise), "day" (no sunset) or empty
    std::string rise;  // local "HH:MM", empty for night and day
    std::string set;
    double hours = 0;  // whole minutes between rise and set / 60
};

// Sunrise and sunset of `day` ("YYYY-MM-DD") at the position, in local time.
SunTimes sunTimes(std::string_view day, double lat, double lon);

}  // namespace zelvori::weather
