/*
 * Turns the route data of a race into display texts, a list with one more checkpoint, and a small
 * count record. Each function returns a new value and leaves its input alone, so storing a result
 * is up to the caller.
 */
#include "races/race_route.h"

#include "core/numbers.h"
#include "core/units.h"
#include "races/race_day.h"
#include "races/race_view.h"

namespace zelvori::races {

QString routeDistanceText(const Doc& race) {
    // The field is dereferenced unchecked, which relies on raceHasDistance being true only when a
    // distance is there.
    if (raceHasDistance(race)) return units::unitF("dist", *field(race, "distance"), 1);
    const DocList cps = sortedCheckpoints(race);
    if (cps.empty()) return QStringLiteral("–");
    // Read as the sorting reads it, so the last one shown is the one meant.
    return units::unitF("dist", Doc(num(cps.back().second, "distFromStart")), 1);
}

QString segmentLengthText(const Segment& segment) {
    if (!segment.dist) return QStringLiteral("–");
    return QString::fromStdString(writeNumber(*segment.dist, 1)) + QStringLiteral(" km");
}

Doc checkpointsWithWaypoint(const Doc& race, const std::string& id, const Doc& waypoint) {
    Doc fields = Doc::object();
    const Doc* name = field(waypoint, "name");
    fields["name"] = name ? asText(*name) : std::string();
    const Doc* dist = field(waypoint, "distFromStart");
    fields["distFromStart"] = dist ? *dist : Doc();
    fields["distToNext"] = nullptr;
    for (const char* flag : {"dogDropAllowed", "hasDepot", "handlerAllowed", "vetCheck", "mandatoryRest"}) fields[flag] = false;
    fields["plannedRestMinutes"] = 0;
    fields["notes"] = "";
    return checkpointsWithAdded(race, id, fields);
}

std::string freshCheckpointId(const Doc& race) {
    const auto taken = [&race](const std::string& id) {
        for (const Doc& cp : list(race, "checkpoints"))
            if (cp.is_object() && str(cp, "id") == id) return true;
        return false;
    };
    std::string id = _id();
    // Each clash draws a new id and adds a rising number, "1" and then "2", so even a repeating
    // _id() ends in a free one.
    for (int i = 1; taken(id); ++i) id = _id() + std::to_string(i);
    return id;
}

Doc routeLogAfter(const Doc& route) {
    Doc after = Doc::object();
    // Only the sizes are kept: three profile points and one waypoint give 3 and 1.
    after["points"] = list(route, "profile").size();
    after["waypoints"] = list(route, "waypoints").size();
    return after;
}

}  // namespace zelvori::races
