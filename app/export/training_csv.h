#pragma once
// The training log as CSV for spreadsheet programs: byte-order mark, German
// header, ";" between fields, every field quoted.

#include "core/doc.h"
#include "weather/weather.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace zelvori::exporting {

using NameFn = std::function<QString(const std::string& id)>;
using WeatherLineFn = std::function<QString(const Doc* weather)>;

// The weather column: the weather line of the stored map.
inline QString defaultWeatherLine(const Doc* weather) { return weather::wxLine(weather); }

// One line per training, oldest first (the caller's list is not reordered);
// distances in the user's unit system. `dogName` gives a dog's display name,
// `memberName` a member's for a uid (asked only for a non-empty "doneBy").
QString trainingCsv(const std::vector<Doc>& trainings, const NameFn& dogName, const NameFn& memberName,
                    const WeatherLineFn& weatherLine = defaultWeatherLine);

}  // namespace zelvori::exporting
