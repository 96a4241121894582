#include "races/race_store.h"

#include "data/clock.h"
#include "data/dog_repository.h"
#include "races/races.h"

#include <algorithm>
#include <vector>

namespace zelvori::races {

DocList raceDogDocs(const DogRepository& repo, const std::string& raceId) {
    DocList out;
    for (const auto& [id, rec] : repo.collection("raceDogs"))
        if (str(rec, "raceId") == raceId) out.emplace_back(id, rec);
    return out;
}

DocList raceEvents(const DogRepository& repo, const std::string& raceId, const std::string& kind) {
    DocList out;
    for (const auto& [id, ev] : repo.collection("raceEvents"))
        if (str(ev, "raceId") == raceId && str(ev, "kind") == kind) out.emplace_back(id, ev);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return str(a.second, "at") < str(b.second, "at"); });
    return out;
}

std::string _byName(const DogRepository& repo) {
    const std::string& name = repo.membership().name;
    return name.empty() ? repo.email() : name;
}

std::string raceLog(DogRepository& repo, const std::string& raceId, const std::string& action, const Doc& before,
                    const Doc& after) {
    Doc ev = Doc::object();
    ev["raceId"] = raceId;
    ev["kind"] = "log";
    ev["action"] = action;
    ev["by"] = repo.uid();
    ev["byName"] = _byName(repo);
    if (!before.is_null()) ev["before"] = before;
    if (!after.is_null()) ev["after"] = after;
    return repo.add("raceEvents", ev);
}

void raceDelete(DogRepository& repo, const std::string& raceId) {
    for (const auto& [id, rec] : raceDogDocs(repo, raceId)) repo.removeDoc("raceDogs", id);
    std::vector<std::string> events;
    for (const auto& [id, ev] : repo.collection("raceEvents"))
        if (str(ev, "raceId") == raceId) events.push_back(id);
    for (const std::string& id : events) repo.removeDoc("raceEvents", id);
    repo.removeDoc("races", raceId);
}

void raceFreeze(DogRepository& repo, const std::string& raceId) {
    const DocMap& races = repo.collection("races");
    const auto it = races.find(raceId);
    if (it == races.end()) return;
    if (const Doc* snap = field(it->second, "startSnapshot"); snap && !snap->is_null()) return;
    const Doc race = it->second;  // the writes below change the live map

    const long long nowMs = now().toMSecsSinceEpoch();
    const FrozenStart frozen =
        raceFreezeStart(raceId, race, [&repo](const std::string& dogId) { return repo.nameOf(dogId); }, nowMs);
    for (const auto& [id, rec] : frozen.records) repo.put("raceDogs", id, rec);
    Doc fields = Doc::object();
    fields["startSnapshot"] = frozen.snapshot;
    repo.patch("races", raceId, fields);
    Doc after = Doc::object();
    after["startedCount"] = frozen.snapshot["startedCount"];
    raceLog(repo, raceId, "frozen", nullptr, after);
}

}  // namespace zelvori::races
