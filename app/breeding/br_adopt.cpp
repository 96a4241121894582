#include "breeding/br_adopt.h"

#include "breeding/breeding.h"
#include "data/dog_repository.h"
#include "dogs/weight.h"

#include <algorithm>

namespace zelvori::breeding {

bool brWriteAdoption(DogRepository& repo, const std::string& pupId, const std::string& dogId, const BrAdoption& a) {
    // Checked before the first write, so an adoption is never left half made.
    if (!brCanEdit(repo.membership())) return false;
    // The dog's log is the one built. A weight without a matching entry (a
    // birth weight of a litter without birth day) would make save add one
    // dated today, so the weight then follows the save as a patch.
    const Doc* log = field(a.dog, "weightLog");
    const Doc* weight = field(a.dog, "weight");
    const bool saveWouldLog =
        weight && dogs::weightLogIfChanged(log ? *log : Doc(), *weight, {}, [] { return std::string("-"); }, "9999-12-31");
    if (saveWouldLog) {
        Doc dog = a.dog;
        dog.erase("weight");
        repo.save(dogId, dog);
        repo.patch("dogs", dogId, Doc{{"weight", *weight}});
    } else {
        repo.save(dogId, a.dog);
    }
    for (const auto& [id, care] : a.care) repo.put("care", id, care);
    repo.patch("brPups", pupId, a.pupPatch);
    for (const auto& [id, fields] : a.docPatches) repo.patch("brDocs", id, fields);
    return true;
}

void brSyncPupToDog(DogRepository& repo, const std::string& pupId) {
    if (!brCanEdit(repo.membership())) return;
    const auto& pups = repo.collection("brPups");
    const auto pit = pups.find(pupId);
    if (pit == pups.end()) return;
    const Doc pup = pit->second;
    const std::string dogId = textOf(pup, "dogId");
    if (dogId.empty() || !repo.dogs().count(dogId)) return;

    const std::vector<std::string> stored = textList(pup, "hSync");
    std::vector<std::string> synced = stored;
    DocMap built;
    const Doc* health = field(pup, "health");
    if (health && health->is_array()) {
        // The pup as the health rule sees it: its copied ids as they grow in this run.
        Doc seen = pup;
        for (const Doc& entry : *health) {
            if (!entry.is_object()) continue;
            seen["hSync"] = synced;
            for (auto& [id, care] : brHealthToCare(seen, pupId, dogId, entry, repo.collection("care"), built, repo.uid()))
                built.emplace(id, std::move(care));
            const std::string hid = textOf(entry, "id");
            if (!contains(synced, hid)) synced.push_back(hid);
        }
    }
    for (const auto& [id, care] : built) repo.put("care", id, care);
    if (synced.size() != stored.size()) repo.patch("brPups", pupId, Doc{{"hSync", synced}});

    auto weights = brSyncWeights(brDataOf(repo), pupId);
    if (!weights) return;
    const Doc dog = repo.dogs().at(dogId);
    std::vector<Doc> log;
    if (const Doc* old = field(dog, "weightLog"); old && old->is_array())
        for (const Doc& e : *old) log.push_back(e);
    for (Doc& e : weights->first) log.push_back(std::move(e));
    std::stable_sort(log.begin(), log.end(),
                     [](const Doc& a, const Doc& b) { return textOf(a, "date") < textOf(b, "date"); });
    Doc patch = Doc::object();
    patch["weightLog"] = log;
    // The newest entry's kilograms; a value that is no number keeps the dog's weight.
    if (const Doc* v = log.empty() ? nullptr : field(log.back(), "value"))
        if (const auto kg = asNumber(*v)) patch["weight"] = *kg;
    repo.patch("dogs", dogId, patch);
    repo.patch("brPups", pupId, Doc{{"wSync", weights->second}});
}

}  // namespace zelvori::breeding
