#pragma once
// One line about a training's weather, until the weather area provides its own
// wxLine: temperatures, wind, precipitation, trail and note joined with " · ".

#include "core/doc.h"

#include <QString>

namespace zelvori::exporting {

// The empty text without a weather map.
QString wxLineSeam(const Doc* weather);

}  // namespace zelvori::exporting
