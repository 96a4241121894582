#pragma once
// A dog deleted from the register stays named in the breeding records: it
// becomes an external sire, a named dam, and pups and documents let go of it.

#include "core/doc.h"

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::breeding {

struct BrDetach {
    std::vector<std::string> removeDocs;  // ids of "brDocs" owned by the dog
    // (collection, record id, fields), one merged entry per record, in walk order.
    std::vector<std::tuple<std::string, std::string, Doc>> patches;
};

// What deleting `dogId` changes in the breeding collections; `coll` answers
// a collection by name. Nothing when the dog is not in `dogs`.
BrDetach brDetachDog(const DocMap& dogs, const std::function<const DocMap&(const std::string&)>& coll,
                     const std::string& dogId);

// Applies brDetachDog to the repository: patches first, then removals.
void brDetachDogInRepo(DogRepository& repo, const std::string& dogId);

}  // namespace zelvori::breeding
