/*
 * Works out a dog's distance in a run from the full distance and an optional override per dog. The
 * public functions build on each other: dogKmOn limits the override by trainingFullKm, and
 * dogRanIn combines the dog list with both override checks.
 */
#include "training/dog_km.h"

namespace zelvori::training {

namespace {

// Lenient number: numbers as they are, texts with "," read as ".", anything
// unreadable (missing included) as 0.
double kmNum(const Doc* value) {
    if (!value) return 0.0;
    return asNumber(*value).value_or(0.0);
}

const Doc& _overrides(const Doc& plan) { return object(plan, "dogKm"); }

// The result points into the document, so it must not outlive the plan.
const Doc* overrideOf(const Doc& plan, std::string_view dogId) {
    const Doc& map = _overrides(plan);
    auto it = map.find(dogId);
    return it == map.end() ? nullptr : &*it;
}

}  // namespace

double trainingFullKm(const Doc& plan) {
    const Doc* distKm = field(plan, "distKm");
    // A stored value wins even if unreadable; it then counts as 0 and "dist" is not tried.
    if (distKm && !distKm->is_null()) return kmNum(distKm);
    return kmNum(field(plan, "dist"));
}

bool hasDogKm(const Doc& plan, std::string_view dogId) { return overrideOf(plan, dogId) != nullptr; }

double dogKmOn(const Doc& plan, std::string_view dogId) {
    const double full = trainingFullKm(plan);
    const Doc* entry = overrideOf(plan, dogId);
    if (!entry) return full;
    const double v = kmNum(entry);
    if (v <= 0) return 0.0;
    // Without a positive full distance there is no cap: 15 becomes 12 in a 12 km run but stays 15
    // when no distance is stored.
    if (full > 0 && v > full) return full;
    return v;
}

bool dogRanIn(const Doc& plan, std::string_view dogId) {
    bool listed = false;
    for (const auto& id : list(plan, "dogIds"))
        if (id.is_string() && id.get<std::string>() == dogId) {
            listed = true;
            break;
        }
    if (!listed) return false;
    // The override check is needed because a run without any distance also gives 0 km, yet its
    // dogs ran.
    if (hasDogKm(plan, dogId) && dogKmOn(plan, dogId) == 0.0) return false;
    return true;
}

}  // namespace zelvori::training
