// The repository's medication give operations: one give per occurrence under a
// fixed id, corrections instead of edits. The rules are the health area's (data/area_rules.h).
#include "data/dog_repository.h"

#include "core/ids.h"
#include "data/area_rules.h"
#include "data/clock.h"

namespace zelvori {

namespace {

// Holds back notifications until the give and its audit entry are both stored.
template <typename Repo>
struct MedBatch {
    Repo& repo;
    // A reference to the repository's own counter, so nested batches count 1, 2, 1, 0 and only the
    // outermost end announces the change.
    int& depth;
    bool& changed;
    MedBatch(Repo& r, int& d, bool& c) : repo(r), depth(d), changed(c) { ++depth; }
    ~MedBatch() {
        if (--depth == 0 && changed) {
            changed = false;
            // Destructors are noexcept by default: an exception leaving this one would end the
            // program.
            try {
                repo._changed();
            } catch (...) {
            }
        }
    }
};

}  // namespace

bool DogRepository::giveMed(bool allowRepeat, const std::string& careId, const std::string& date,
                            const std::string& givenByName, const std::string& givenBy, bool late) {
    // Without a plan nothing has been written yet. Care c1 on 2025-05-01 gets the id
    // mg_c1_2025-05-01, a permitted repeat mg_c1_2025-05-01_r1.
    auto plan = areaRules().planGive(collection("care"), collection("medLog"), roleName(_membership.role), allowRepeat,
                                     careId, date, givenByName, givenBy, late, now());
    if (!plan) return false;
    {
        MedBatch batch(*this, _batchDepth, _batchChanged);
        _store->saveLocal("medLog", plan->id, plan->doc);
        _hold("medLog", plan->id);
        _collections["medLog"][plan->id] = plan->doc;
        _release("medLog", plan->id);
        _auditAdd("medLog", plan->id, plan->doc, Doc());
        _changed();
    }
    return true;
}

bool DogRepository::correctMedGive(const std::string& givenByName, const std::string& giveId, const std::string& reason,
                                   const std::string& givenBy) {
    // The id source goes in as a function for the rules to call. Only one document is stored and
    // no audit entry, so there is no batch to hold notifications back.
    auto plan = areaRules().planCorrection(collection("medLog"), roleName(_membership.role), givenByName, giveId, reason,
                                           givenBy, now(), [] { return newId("mc"); });
    if (!plan) return false;
    _store->saveLocal("medLog", plan->id, plan->doc);
    _hold("medLog", plan->id);
    _collections["medLog"][plan->id] = plan->doc;
    _release("medLog", plan->id);
    _changed();
    return true;
}

std::set<std::string> DogRepository::pendingGiveKeys() const {
    std::set<std::string> keys;
    // Keys come from the outbox, not from medLog, so a give drops out once its write has left the
    // queue.
    const auto giveKey = areaRules().pendingGiveKey;
    for (const auto& op : _store->pending()) {
        // An op without data is passed as null; ops that yield no key, such as corrections, are
        // skipped.
        if (auto key = giveKey(op.coll, op.data ? &*op.data : nullptr)) keys.insert(*key);
    }
    return keys;
}

}  // namespace zelvori
