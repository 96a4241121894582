#pragma once
// The line-up of a dog team: the `slots` map every plan, run, saved line-up
// and tour unit carries, its dog list, position labels and row form.

#include "core/doc.h"
#include "health/health.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::training {

// One row of a line-up. The race team builds rows from its own keys, so this
// knows nothing of plans.
struct GangRow {
    std::string kind;   // "lead", "swing", "team" or "wheel"
    std::string left;   // id in the left slot, "" when empty
    std::string right;  // id in the right slot, "" when empty

    bool operator==(const GangRow&) const = default;
};

// The ids of the document's `slots` from front to back, left before right;
// empties dropped, repeats kept.
std::vector<std::string> teamDogIds(const Doc& doc);

// id -> "Leader", "Swing", "Team n" or "Wheel" in line-up order. Pair rows
// are numbered by list position, empty rows included; an id met again keeps
// its place and takes the later label.
Doc teamPositions(const Doc& doc);

// The ids that occur more than once, each once, in the order of their second occurrence.
std::vector<std::string> duplicateDogs(const std::vector<std::string>& ids);

// Rows lead, swing, one per pair row, wheel; the named rows always present.
std::vector<GangRow> gangRowsFromSlots(const Doc& seats);

// A new `slots` map with all seven keys in their fixed order; pair rows with
// both sides empty are left out unless keepEmpty (an editor's working copy).
Doc gangRowsToSlots(const std::vector<GangRow>& rows, bool keepEmpty = false);

// The ids of the rows in order, empties dropped, repeats kept.
std::vector<std::string> gangDogIds(const std::vector<GangRow>& rows);

// The ring colour (ARGB) of a dog's effective traffic-light level in a line-up.
std::uint32_t gangAmpelRing(health::Ampel level);

}  // namespace zelvori::training
