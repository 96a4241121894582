#pragma once
// A dog deleted from the register stays named in the breeding records: it
// becomes an external sire, a named dam, and pups and documents let go of it.

#include "breeding/br_store.h"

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

// What deleting `dogId` changes in the breeding records. Nothing when the
// dog is not in the register.
BrDetach brDetachDog(const BrData& data, const std::string& dogId);

// Applies brDetachDog of a fresh view with brApply, while the dog is still in
// the register. Without the breeding right nothing is written and the result
// is false: the records then keep the dog's id and show their stored names.
bool brDetachDogInRepo(DogRepository& repo, const std::string& dogId);

}  // namespace zelvori::breeding
