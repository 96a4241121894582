#pragma once
// Where a training's GPS data came from (the trainings key "gps") and the
// search for trainings that already hold an imported run.

#include "core/doc.h"
#include "tracking/track_import.h"

#include <QByteArrayView>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::tracking {

// 16 hex digits: two 32-bit FNV-1a style hashes over the file's bytes.
std::string fileHash(QByteArrayView bytes);

// Names one run whatever file it came in: "t<start minute>:<tenths of km>",
// or "p<lat>,<lon>:<tenths of km>" for a track without times.
std::string activityId(const TrackSummary& summary);

enum class GpsMatchKind { sameFile, sameActivity, overlap, sameTrack };  // strongest first

struct GpsMatch {
    std::string id;
    GpsMatchKind kind = GpsMatchKind::sameFile;
    bool operator==(const GpsMatch&) const = default;
};

struct TimeWindow {
    std::optional<long long> start;  // ms since the epoch
    std::optional<long long> end;
};

// The time a training was out: from its stored track's times, else from its
// recorded start and end fields.
TimeWindow _window(const Doc& training);

// Trainings that already hold the run: by file, by activity, by overlapping
// time, then by the same start and length; each training once, strongest
// reason first.
std::vector<GpsMatch> findGpsMatches(const DocMap& trainings, std::string_view fileHash, const TrackSummary& summary);

// The training's new "gps" value after an import; keeps any other keys and
// never lists a file or an activity twice.
Doc mergeGpsInfo(const Doc& current, std::string_view userId, std::string_view format, std::string_view fileHash,
                 std::string_view activityId, long long importedAtMs);

}  // namespace zelvori::tracking
