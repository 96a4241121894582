#pragma once
// What the rest of the app uses of the breeding area: the breeding edit
// right, the dog choice lists of the breeding forms, and the heat entries
// that the heat dialog writes and checks.

#include "core/doc.h"
#include "core/roles.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::breeding {

// The member may edit breeding data; false without a membership.
bool brCanEdit(const std::optional<Membership>& membership);
inline bool brCanEdit(const Membership& membership) { return membership.canBreed(); }

// The dog's breedStatus, "none" when missing or empty.
std::string brBS(const Doc* dog);

// Register dogs of `gender` that are not out of the kennel, in register order.
std::vector<std::pair<std::string, const Doc*>> brLiveDogs(const DocMap& dogs, const std::string& gender);

struct BrDogChoice {
    std::string id;
    std::string label;  // name, with " ✝" for a dead dog
};
// Choices for a dog picker: the entries plus the current dog when it left
// their filter; dogs with breeding status none or out last, each group by name.
std::vector<BrDogChoice> brDogChoices(const DocMap& dogs, const std::vector<std::pair<std::string, const Doc*>>& entries,
                                      const std::string& currentId);

// The first failed heat check's message (translated), none when the input is fine.
std::optional<QString> brHeatCheck(const DocMap& dogs, const std::string& dogId, const std::string& end,
                                   const std::string& endKind, const std::string& start, const std::string& today);

struct HeatInput {
    std::string dogId;
    std::string start;
    std::string end;
    std::string endKind;  // "confirmed" or "expected"
    std::string note;     // trimmed
};

// The care document of a new heat; with an end the end kind, who set it and when.
Doc brHeatNewDoc(const HeatInput& in, const std::string& uid, std::int64_t nowMs);
// The patch of a stored heat. The end's author and time change only when the
// end or its kind changed; an empty end clears kind, author and time.
Doc brHeatChange(const Doc& stored, const HeatInput& in, const std::string& uid, std::int64_t nowMs);
// The preset end kind of the dialog: "expected" when the stored entry's state
// has that kind (default heat length), else "confirmed".
std::string brHeatPresetKind(const std::string& id, const Doc* stored, const std::string& today);
// A heat of the dog with this start day exists already.
bool brHeatStartTaken(const DocMap& care, const std::string& dogId, const std::string& start);

}  // namespace zelvori::breeding
