#pragma once
// Which dogs and guest dogs may go into one slot of a line-up: the offer of
// the slot picker and the choices of a slot field in the list editor.

#include "core/doc.h"
#include "data/doc_list.h"
#include "health/health.h"

#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelvori::training {

// The effective traffic-light level of a registered dog.
using LevelOf = std::function<health::Ampel(const std::string& dogId)>;

struct SlotPickOptions {
    std::set<std::string> taken;                // ids already in the line-up
    std::string current;                        // the id now in the slot, "" when empty
    bool allowRed = false;                      // red dogs may be offered
    std::optional<std::set<std::string>> only;  // when given, the only dogs that may be offered
};

// The dogs the picker offers, from the register in its sorted order: lead dogs
// first, then the others. Taken dogs, the slot's own dog, dogs outside `only`,
// dogs not active, red dogs (unless allowed) and, with a search text, dogs
// whose name does not contain it are left out.
std::vector<std::string> slotPickDogs(const DocList& sortedDogs, const SlotPickOptions& options, const LevelOf& levelOf,
                                      const QString& search);

// The guest dogs the picker offers, in collection order: not taken, not the
// slot's own and, with a search text, with a name that contains it.
std::vector<std::string> slotPickGuests(const DocMap& guests, const SlotPickOptions& options, const QString& search);

struct SlotChoice {
    std::string id;  // "" for no dog
    QString label;

    bool operator==(const SlotChoice&) const = default;
};

// The choices of one slot field of the list editor whose slot holds `value`,
// given every slot value of the line-up (`all`, empties included): "–", the
// guests not taken elsewhere ("🎫 name"), then the dogs in sorted order that
// are not taken elsewhere, active and not red ("🔴/🟡/🟢 name"); the slot's
// own dog is always offered.
std::vector<SlotChoice> lineupSlotChoices(const DocList& sortedDogs, const DocMap& guests,
                                          const std::vector<std::string>& all, const std::string& value,
                                          const LevelOf& levelOf);

}  // namespace zelvori::training
