#pragma once
// The read form of the live position documents that recording members publish
// to kennels/<kennelId>/live/<uid>.

#include "core/doc.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvori {
struct RemoteDoc;
}

namespace zelvori::training {

struct LivePos {
    std::string name;
    std::string team;
    std::string planId;
    std::string planName;
    std::string summary;
    std::vector<std::string> guestTeams;
    long long dogs = 0;
    double lat = 0;
    double lon = 0;
    double kmh = 0;
    double km = 0;
    long long atMs = 0;
    long long startMs = 0;
    bool paused = false;

    // None when `lat` or `lon` is not a number.
    static std::optional<LivePos> from(const Doc& fields);
};

// The listed live documents as positions: a document counts only when its
// `ownerUid` names the member whose id it carries, so nobody shows up under
// another member's name.
std::vector<LivePos> livePositions(const std::vector<RemoteDoc>& docs);

// The position is at most two hours old and at most one minute ahead of nowMs.
bool liveFresh(const LivePos& pos, long long nowMs);

// The fresh positions by name in code-unit order.
std::vector<LivePos> visibleLive(const std::vector<LivePos>& positions, long long nowMs);

}  // namespace zelvori::training
