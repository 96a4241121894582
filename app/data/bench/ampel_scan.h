#pragma once
// The traffic light of one dog computed the slow, obvious way: every read
// scans whole collections, as the repository did before its per-dog index.
// The reference for the index's differential test and the "before" figure of
// ampel_bench. Header only: neither belongs in the app.

#include "core/ids.h"
#include "data/ampel_seam.h"
#include "data/dog_repository.h"
#include "load/coverage.h"

#include <algorithm>

namespace zelvori::scan {

inline std::string atText(const Doc* v) {
    if (!v || v->is_null()) return "null";
    return v->is_string() ? v->get<std::string>() : v->dump();
}

// Documents of `coll` whose "dogId" is the dog, newest "at" first.
inline IdDocRefs forDog(const DogRepository& repo, const std::string& coll, const std::string& dogId) {
    std::vector<std::pair<std::string, const std::pair<const std::string, Doc>*>> keyed;
    for (const auto& entry : repo.collection(coll)) {
        const Doc* d = field(entry.second, "dogId");
        if (d && d->is_string() && d->get<std::string>() == dogId) keyed.emplace_back(atText(field(entry.second, "at")), &entry);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    IdDocRefs out;
    for (const auto& [key, entry] : keyed) out.emplace_back(entry->first, &entry->second);
    return out;
}

inline AmpelResult ampel(const DogRepository& repo, const std::string& dogId, const QDateTime& at) {
    AmpelInputs in;
    in.dogId = dogId;
    in.now = at;
    in.today = isoDay(at);
    in.clock = at.toString(QStringLiteral("HH:mm")).toStdString();
    const auto status = forDog(repo, "opStatus", dogId);
    if (!status.empty()) in.status = status.front().second;
    if (auto it = repo.dogs().find(dogId); it != repo.dogs().end()) in.dog = &it->second;
    in.care = forDog(repo, "care", dogId);
    in.observations = forDog(repo, "observations", dogId);
    in.careEvents = forDog(repo, "careEvents", dogId);
    const Cfg config = repo.cfg();
    in.trainings = &repo.collection("trainings");
    in.loadFactor = static_cast<double>(config.loadFactor);
    in.heatDays = config.heatDays;
    in.obsDays = config.obsDays;
    in.isFemale = in.dog && str(*in.dog, "gender") == "Hündin";
    in.trainingsComplete = load::trainingsComplete(repo.trainCoverFrom(), at, roleName(repo.membership().role));
    for (const auto& [id, doc] : forDog(repo, "medLog", dogId)) in.meds.push_back(doc);
    return ampelFromInputs(std::move(in));
}

}  // namespace zelvori::scan
