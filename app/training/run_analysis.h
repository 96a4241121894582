#pragma once
// What the run analysis page shows beside the figures of training/analysis:
// its texts for times, speeds and pace, the moving time and pause of a
// track, the splits per kilometre and the line-up rows for the graphic.

#include "core/doc.h"
#include "training/analysis.h"
#include "training/team_model.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::training {

// "1:35 h": whole hours, the rest as two-digit minutes; "–" when absent.
QString hm(std::optional<long long> minutes);
// The value with that many decimals and a decimal comma.
QString nf(double value, int decimals = 1);
// "M:SS" per distance unit of a speed given in the shown unit; "–" when
// absent or not above 0.
QString pace(std::optional<double> shownSpeed);

// "02.11.2025" for "2025-11-02"; any other text as it is.
QString analysisDay(std::string_view date);
// Kind (default "Training"), team name and "<time> Uhr", joined with " · ".
QString analysisHeader(const Doc& doc);

// (lat, lon) of the `track` entries with numeric positions, in order.
std::vector<std::pair<double, double>> positionedPoints(const Doc& track);

struct MovingTime {
    long long movingMin = 0;
    long long pauseMin = 0;

    bool operator==(const MovingTime&) const = default;
};

// Minutes in motion (segments of at least 1.5 km/h) and the rest of the
// recorded span; none without a profile with speeds.
std::optional<MovingTime> movingTime(const Doc& track, const std::optional<TrainingProfile>& profile);

struct Split {
    int number = 0;      // 1 for the first kilometre
    double meanKmh = 0;
    double topKmh = 0;

    bool operator==(const Split&) const = default;
};

inline constexpr int kMaxSplits = 15;

// Speeds grouped by whole kilometre, in kilometre order, the first 15.
std::vector<Split> splits(const TrainingProfile& profile);

// The rows for the line-up graphic: the slots when there is a slot map (none
// when it holds no dog), else the labelled pairs of `positions`.
std::vector<GangRow> _gangRows(const Doc& doc);

// The name stored beside the guide's uid in `assignedNames`, else the uid.
std::string gname(const Doc& plan, const std::string& uid);

}  // namespace zelvori::training
