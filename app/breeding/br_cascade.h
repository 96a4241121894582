#pragma once
// What saving one stage of a pairing changes in the others (link effects),
// and the checks the mating, pregnancy, litter and heat dialogs run before
// saving. The effects read a view taken after the record itself was saved,
// and the field set the dialog saved.

#include "breeding/br_store.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::breeding {

// A moved first mating day moves a derived expected birth along; a mating
// that took place marks its plan as mated. `previousFirst` is the stored
// mating's first day before the edit (none for a new one or one without days).
BrPatches brLinkEffectsMating(const BrData& data, const std::string& matingId, const Doc& fields,
                              const std::optional<std::string>& previousFirst);
// A confirmed pregnancy makes its mating successful, "not" makes it failed.
BrPatches brLinkEffectsPreg(const BrData& data, const Doc& fields);
// A litter: the pregnancy is born, its mating successful, the plan done.
BrPatches brLinkEffectsLitter(const BrData& data, const Doc& fields);

// The first broken rule's message (translated), none when the input is fine.
// `days`: the dialog's mating days, ascending, without blanks or repeats.
std::optional<QString> brMatingCheck(const BrData& data, const std::string& damId, const std::vector<std::string>& days,
                                     const std::string& status, const std::string& today);
std::optional<QString> brPregCheck(const BrData& data, const std::string& confirmDay, const std::string& dueDay,
                                   const std::string& matingId);
// The counts are none when their field was left empty.
std::optional<QString> brLitterCheck(const BrData& data, std::optional<long long> alive, const std::string& birth,
                                     const std::string& damId, const std::string& pregId,
                                     std::optional<long long> stillborn, const std::string& today,
                                     std::optional<long long> total);
// The heat dialog's checks over the view's register.
std::optional<QString> brHeatCheck(const BrData& data, const std::string& dogId, const std::string& end,
                                   const std::string& endKind, const std::string& start, const std::string& today);

}  // namespace zelvori::breeding
