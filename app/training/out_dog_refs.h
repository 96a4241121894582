#pragma once
// Where a dog that died or left is still planned: saved line-ups and open
// plans, and the names of such dogs in one line-up.

#include "core/doc.h"

#include <string>
#include <vector>

namespace zelvori::training {

struct OutRef {
    bool isPlan = false;  // a training or tour not yet done; false for a saved line-up
    std::string label;    // the line-up's name, or "Tour"/"Training" and the plan's date
};

// Saved line-ups holding the dog first, then plans not done whose own line-up
// holds it; each document once, in collection order.
std::vector<OutRef> outDogRefs(const std::string& dogId, const DocMap& lineups, const DocMap& trainings);

// Names of the register dogs in the document's line-up that died (" ✝"
// appended) or were given away, in line-up order, each once.
std::vector<std::string> outDogNotes(const Doc& lineup, const DocMap& dogs);

}  // namespace zelvori::training
