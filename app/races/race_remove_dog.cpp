#include "races/race_remove_dog.h"

#include "data/dog_repository.h"

#include <array>
#include <utility>
#include <vector>

namespace zelvori::races {

namespace {

constexpr std::array<const char*, 6> kSlots = {"leadL", "leadR", "swingL", "swingR", "wheelL", "wheelR"};

std::string textOf(const Doc* v) {
    if (!v || v->is_null()) return {};
    return asText(*v);
}

// The start team with exactly its six slots, pair rows and reserve as texts.
Doc canonicalTeam(const Doc& stored) {
    const Doc empty = Doc::object();
    const Doc& t = stored.is_object() ? stored : empty;
    Doc out = Doc::object();
    for (const char* s : kSlots) out[s] = textOf(field(t, s));
    Doc rows = Doc::array();
    if (const Doc* r = field(t, "team"); r && r->is_array())
        for (const Doc& row : *r) {
            Doc pair = Doc::object();
            pair["l"] = row.is_object() ? textOf(field(row, "l")) : std::string();
            pair["r"] = row.is_object() ? textOf(field(row, "r")) : std::string();
            rows.push_back(std::move(pair));
        }
    out["team"] = std::move(rows);
    Doc reserve = Doc::array();
    if (const Doc* r = field(t, "reserve"); r && r->is_array())
        for (const Doc& id : *r) reserve.push_back(textOf(&id));
    out["reserve"] = std::move(reserve);
    return out;
}

bool placed(const Doc& team, const std::string& dogId) {
    for (const char* s : kSlots)
        if (team[s].get<std::string>() == dogId) return true;
    for (const Doc& row : team["team"])
        if (row["l"].get<std::string>() == dogId || row["r"].get<std::string>() == dogId) return true;
    for (const Doc& id : team["reserve"])
        if (id.get<std::string>() == dogId) return true;
    return false;
}

}  // namespace

bool raceStatusFinal(const Doc& race) {
    const std::string s = str(race, "status");
    return s == "Beendet" || s == "DNF" || s == "DNS" || s == "DSQ";
}

Doc raceTeamWithoutDog(const Doc& stored, const std::string& dogId) {
    Doc team = canonicalTeam(stored);
    for (const char* s : kSlots)
        if (team[s].get<std::string>() == dogId) team[s] = "";
    Doc rows = Doc::array();
    for (Doc row : team["team"]) {
        if (row["l"].get<std::string>() == dogId) row["l"] = "";
        if (row["r"].get<std::string>() == dogId) row["r"] = "";
        if (row["l"].get<std::string>().empty() && row["r"].get<std::string>().empty()) continue;
        rows.push_back(std::move(row));
    }
    team["team"] = std::move(rows);
    Doc reserve = Doc::array();
    for (const Doc& id : team["reserve"])
        if (id.get<std::string>() != dogId) reserve.push_back(id);
    team["reserve"] = std::move(reserve);
    return team;
}

Doc raceRemoveDogFields(const Doc& race, const std::string& dogId) {
    if (!race.is_object() || raceStatusFinal(race)) return nullptr;
    Doc fields = Doc::object();
    if (const Doc* pool = field(race, "pool"); pool && pool->is_object() && pool->contains(dogId)) {
        Doc p = *pool;
        p.erase(dogId);
        fields["pool"] = std::move(p);
    }
    const Doc* stored = field(race, "team");
    const Doc team = canonicalTeam(stored ? *stored : Doc());
    if (placed(team, dogId)) fields["team"] = raceTeamWithoutDog(team, dogId);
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
