#pragma once
// Writing an adoption and carrying a linked pup's later weighings and health
// entries over to its dog. Both write through the repository and write
// nothing without the member's breeding right.

#include "breeding/br_pups.h"

#include <string>

namespace zelvori {
class DogRepository;
}

namespace zelvori::breeding {

// The dog (save under dogId), each care document (put), the pup patch, each
// document patch, in that order; the dog's weight log is exactly the built
// one. False, and nothing written, without the breeding right.
bool brWriteAdoption(DogRepository& repo, const std::string& pupId, const std::string& dogId, const BrAdoption& a);

// New health entries become care entries and new weighings join the dog's
// weight log, each once. Nothing for a pup without a dog in the register.
void brSyncPupToDog(DogRepository& repo, const std::string& pupId);

}  // namespace zelvori::breeding
