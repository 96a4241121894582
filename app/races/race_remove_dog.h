#pragma once
// Taking a deleted dog out of the races that are still open: their pools,
// start teams and reserves. Finished races keep the dog as it ran.

#include "core/doc.h"

#include <string>

namespace zelvori {
class DogRepository;
}

namespace zelvori::races {

// The fields to patch on `race` so the dog leaves it; null when the race is
// final or does not hold the dog.
Doc raceRemoveDogFields(const Doc& race, const std::string& dogId);

// One patch per open race that holds the dog in its pool or start team.
void raceRemoveDog(DogRepository& repo, const std::string& dogId);

}  // namespace zelvori::races
