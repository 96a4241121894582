#pragma once
// The race route worked out without a screen: the distance line of the route
// tab, the section lengths, a checkpoint made from a route waypoint and the
// change-log figures of an import.

#include "core/doc.h"
#include "races/races.h"

#include <QString>
#include <string>

namespace zelvori::races {

// The race distance in the display unit with one decimal; without one the
// last checkpoint's distance from the start; "–" without either.
QString routeDistanceText(const Doc& race);

// A section's length in km with one decimal and a decimal point ("12.5 km"), "–" without one.
QString segmentLengthText(const Segment& segment);

// The race's checkpoints with a new entry `id` made from the waypoint: its
// name and distance from the start, no distance to the next, no services, no
// planned rest, no notes.
Doc checkpointsWithWaypoint(const Doc& race, const std::string& id, const Doc& waypoint);

// An entry id for the race's checkpoints that none of them carries yet:
// two quick clicks must not give two checkpoints one id.
std::string freshCheckpointId(const Doc& race);

// The "gpx" log figures: {points: profile entries, waypoints: waypoints}.
Doc routeLogAfter(const Doc& route);

}  // namespace zelvori::races
