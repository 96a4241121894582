#pragma once
// Deleting a breeding record leaves the others consistent: later stages lose
// their link to it, its open stage tasks go with it, and what a litter moved
// on is moved back when the litter goes.

#include "breeding/br_store.h"

#include <QString>
#include <optional>
#include <string>

namespace zelvori::breeding {

// A deletion for brApply: patches are written first, then the removals.
struct BrDeleteBatch {
    BrDeletes removals;
    BrPatches patches;
};

// kind: "plan", "mating", "preg", "litter", "pup" or "heat".
// Only a litter with a pup that is now a register dog is refused.
std::optional<QString> brDeleteError(const BrData& data, const std::string& kind, const std::string& id);
// Nothing for an unknown kind.
BrDeleteBatch brDeleteEffects(const BrData& data, const std::string& kind, const std::string& id);

}  // namespace zelvori::breeding
