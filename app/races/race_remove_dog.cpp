/*
 * Works out what has to change in a race when one dog leaves it, and writes that through the
 * repository. raceRemoveDog asks raceRemoveDogFields about each stored race, keeps the non-null
 * answers, and patches once the walk is over. The race handed in is never altered: pool and team
 * are changed as copies.
 */
#include "races/race_remove_dog.h"

#include "data/dog_repository.h"
#include "races/races.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zelvori::races {

namespace {

bool placed(const Doc& race, const Doc& team, const std::string& dogId) {
    const auto entries = raceTeamEntries(race);
    if (std::any_of(entries.begin(), entries.end(), [&](const TeamEntry& e) { return e.dogId == dogId; })) return true;
    for (const Doc& id : team["reserve"])
        if (id.get<std::string>() == dogId) return true;
    return false;
}

}  // namespace

Doc raceRemoveDogFields(const Doc& race, const std::string& dogId) {
    if (!race.is_object() || raceFinalized(race)) return nullptr;
    Doc fields = Doc::object();
    if (const Doc& pool = object(race, "pool"); pool.contains(dogId)) {
        Doc p = pool;
        p.erase(dogId);
        fields["pool"] = std::move(p);
    }
    const Doc team = raceTeamOf(race);
    // raceClearDog hands back a rebuilt team, so without this check an open race that lacks the
    // dog would get a needless patch.
    if (placed(race, team, dogId)) fields["team"] = raceClearDog(team, dogId);
    if (fields.empty()) return nullptr;
    return fields;
}

void raceRemoveDog(DogRepository& repo, const std::string& dogId) {
    // A fixed list first: the patches below change the live map.
    std::vector<std::pair<std::string, Doc>> patches;
    for (const auto& [id, race] : repo.collection("races")) {
        Doc f = raceRemoveDogFields(race, dogId);
        if (!f.is_null()) patches.emplace_back(id, std::move(f));
    }
    for (const auto& [id, f] : patches) repo.patch("races", id, f);
}

}  // namespace zelvori::races
