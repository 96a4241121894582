#pragma once
// The weather a plan carries under "weather": what the dialog saves and what
// the refresh of the coming plans writes from the forecast.

#include "core/doc.h"

#include <QDateTime>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

namespace zelvori {
class Session;
}

namespace zelvori::weather {

// The values of the weather dialog; temperatures in °C, texts empty for none.
struct WeatherEntry {
    std::optional<double> tmin, tmax;
    std::string wind, precip, trail, note;
};

// The map the dialog stores for `entry` over the stored map (null or a map),
// or null when nothing is set. Temperatures keep one decimal (a low above the
// high is swapped); forecast values left as they were keep "auto" and their
// "byName", anything changed is `memberName`'s.
Doc dialogWeather(const Doc& stored, WeatherEntry entry, const std::string& memberName, qint64 nowMs);

// The stored map (none, null or a map) with the summary's four values, marked
// as the forecast's at `nowMs`; other stored keys stay.
Doc forecastWeather(const Doc* stored, const Doc& summary, qint64 nowMs);
// The stored map already holds the summary's four values (same text forms).
bool sameForecast(const Doc* stored, const Doc& summary);
// No weather entered by hand: none stored yet, or stored by the forecast.
bool weatherLeftToForecast(const Doc& training);
// A plan the refresh may write: not done, not closed, no weather entered by hand.
bool forecastMayWrite(const Doc& plan);

// Fills the weather of the plans of today and the next 8 days from the
// forecast at the kennel position, at most every 30 minutes unless forced.
// Never fails; the first failed fetch ends it quietly.
QCoro::Task<> refreshPlanWeather(Session& session, bool force = false);
// The local time of the last refresh that passed the throttle.
std::optional<QDateTime> lastPlanWeatherRefresh();
// Forgets it (tests).
void resetPlanWeatherRefresh();

}  // namespace zelvori::weather
