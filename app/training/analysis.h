#pragma once
// Figures of a finished run: its key numbers, the speed and elevation profile
// of its track, and its line-up as labelled pairs.

#include "core/doc.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvori::training {

struct TrainingFacts {
    std::optional<double> distKm;
    std::optional<double> avgKmh;
    std::optional<double> maxKmh;
    std::optional<long long> durationMin;
    // Climb and descent as the track's summary gave them when the run was saved.
    std::optional<double> elevGain;
    std::optional<double> elevLoss;
    int dogs = 0;
};

struct ProfilePoint {
    double km = 0;               // distance from the first point
    std::optional<double> kmh;   // speed of the segment ending here
    std::optional<double> ele;   // smoothed elevation, metres
};

struct TrainingProfile {
    std::vector<ProfilePoint> points;
    double ascent = 0;
    double descent = 0;
    bool hasSpeed = false;
    bool hasEle = false;
    std::optional<double> maxKmh;
    std::optional<double> minEle;
    std::optional<double> maxEle;
};

struct LineupRow {
    std::string label;
    std::optional<std::string> first;
    std::optional<std::string> second;

    bool operator==(const LineupRow&) const = default;
};

// The run's distance, mean and top speed, whole minutes and dog count; the
// mean speed is worked out from distance and duration when not stored.
TrainingFacts trainingFacts(const Doc& doc);

// The profile of a `track` list; none with fewer than two points that have
// numeric `lat` and `lon`.
std::optional<TrainingProfile> buildProfile(const Doc& track);

// Each present value as the mean of the present input values at i-1, i, i+1.
std::vector<std::optional<double>> _smooth(const std::vector<std::optional<double>>& values);

// Leader, Swing, Team n, Wheel from `slots`; without a slot map, the
// `positions` labels of the `dogIds`, at most two dogs per label.
std::vector<LineupRow> lineupRows(const Doc& doc);

}  // namespace zelvori::training
