#pragma once
// What the race screens and the race sheet show, worked out without a
// screen: the clock text of stored instants, where the elevation profile and
// the track sketch put their points, the list tab of a race and the text
// lines of its facts.

#include "core/doc.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::races {

// Local "HH:mm" of an instant in epoch milliseconds (fractions cut off).
QString fmtClock(double epochMs);

// The profile points that carry an elevation, placed in a band of w × h
// pixels with an 8-pixel margin; empty with fewer than two such points.
std::vector<QPointF> elevationPoints(const Doc& profile, double w, double h);

// The track points, north up, one scale for both axes, from a 6-pixel margin
// at the top left; empty with fewer than two points.
std::vector<QPointF> trackPoints(const Doc& track, double w, double h);

// "upcoming", "live" or "done" by the race's status; "" for no or an unknown status.
std::string raceListTab(const Doc& race);

// The race's place: location, ", " and the country label; either alone; "".
QString racePlace(const Doc& race);

// The overview's facts, one line each, in their order; empty when nothing is filled.
QStringList raceOverviewLines(const Doc& race);

// Whether the race's `distance` gives a non-empty text.
bool raceHasDistance(const Doc& race);

// The fields a save of the race form writes, from the texts of its inputs.
struct RaceFormInput {
    std::string name, organizer, website, location, country, countryOther, startDate, startTime, raceClass, category;
    QString distance;        // as typed, in the display unit
    std::string raceType;
    QString maxDogs, minDogsFinish;
    std::string bib, regDeadline, status, notes;
};
// The nineteen fields in their stored order. `keepDistance` is the stored
// distance to write back as it is (the field still shows what it opened with).
Doc raceFormFields(const RaceFormInput& in, const std::optional<Doc>& keepDistance = std::nullopt);

}  // namespace zelvori::races
