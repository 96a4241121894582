#pragma once
// The check after a run: for each vehicle that went out, whether it came
// back in order, needs a repair or must not be used any more.

#include <QString>
#include <map>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::equipment {

// One item's answer, kept by the calling screen for as long as it is open.
struct EqCheck {
    std::string state = "ok";  // "ok", "repair" or "out"
    std::string note;          // what is broken, as typed
};

// Item id -> answer, shared by the screen and its check block.
using EqChecks = std::map<std::string, EqCheck>;

// Records every damaged item of `ids` (in that order) as a damage report by
// the signed-in member and tells the whole kennel in one message headed by
// `label` (the team or the kind of run). Items answered "ok", without an
// answer or no longer in the repository are skipped; without a damage nothing
// is written.
void applyEqChecks(DogRepository& repo, const EqChecks& checks, const std::vector<std::string>& ids,
                   const QString& label);

}  // namespace zelvori::equipment
