#include "breeding/br_delete.h"

#include "core/settings.h"

namespace zelvori::breeding {

namespace {

// Tasks of the record still to do: its stage tasks and, for a pregnancy, its vet appointments.
std::vector<std::string> openTasksOf(const BrData& data, const std::string& id) {
    const std::string prefix = id + ":";
    std::vector<std::string> out;
    for (const auto& [tid, t] : data.tasks)
        if (textOf(t, "brKey").rfind(prefix, 0) == 0 && !boolean(t, "done")) out.push_back(tid);
    return out;
}

// Every record of `coll` whose `key` names `id` loses that link.
void unlink(BrPatches& out, const DocMap& records, const std::string& coll, const char* key, const std::string& id) {
    for (const auto& [rid, r] : records)
        if (textOf(r, key) == id) out[coll][rid] = Doc{{key, ""}};
}

void append(std::vector<std::string>& to, const std::vector<std::string>& ids) { to.insert(to.end(), ids.begin(), ids.end()); }

// A pregnancy that loses its only litter is confirmed again and its plan mated again.
void rollBack(BrPatches& out, const BrData& data, const std::string& litterId, const Doc& litter) {
    const std::string pregId = textOf(litter, "pregId");
    const Doc* preg = pregId.empty() ? nullptr : findDoc(data.pregs, pregId);
    if (!preg) return;
    for (const auto& [id, l] : data.litters)
        if (id != litterId && textOf(l, "pregId") == pregId) return;
    if (textOf(*preg, "status") == "born") out["brPreg"][pregId] = Doc{{"status", "confirmed"}};
    const Doc* mating = findDoc(data.matings, textOf(*preg, "matingId"));
    if (!mating) return;
    const std::string planId = textOf(*mating, "planId");
    const Doc* plan = findDoc(data.plans, planId);
    if (plan && textOf(*plan, "status") == "done") out["brPlans"][planId] = Doc{{"status", "mated"}};
}

}  // namespace

std::optional<QString> brDeleteError(const BrData& data, const std::string& kind, const std::string& id) {
    if (kind != "litter" || id.empty()) return std::nullopt;
    for (const auto& [pid, pup] : brPupsOf(data, id)) {
        const std::string dogId = textOf(*pup, "dogId");
        if (!dogId.empty() && data.dogs.count(dogId))
            return tr("ux.s036", "Dieser Wurf hat bereits übernommene Hunde und kann nicht gelöscht werden.");
    }
    return std::nullopt;
}

BrDeleteBatch brDeleteEffects(const BrData& data, const std::string& kind, const std::string& id) {
    BrDeleteBatch b;
    // An empty id would match every record without a link (orphan pups included).
    if (id.empty()) return b;
    if (kind == "plan") {
        b.removals["brPlans"] = {id};
        unlink(b.patches, data.matings, "brMat", "planId", id);
    } else if (kind == "mating") {
        b.removals["brMat"] = {id};
        unlink(b.patches, data.pregs, "brPreg", "matingId", id);
    } else if (kind == "preg") {
        b.removals["brPreg"] = {id};
        append(b.removals["tasks"], openTasksOf(data, id));
        unlink(b.patches, data.litters, "brLit", "pregId", id);
    } else if (kind == "litter") {
        b.removals["brLit"] = {id};
        for (const auto& [pid, pup] : brPupsOf(data, id)) b.removals["brPups"].push_back(pid);
        append(b.removals["tasks"], openTasksOf(data, id));
        if (const Doc* litter = findDoc(data.litters, id)) rollBack(b.patches, data, id, *litter);
    } else if (kind == "pup") {
        b.removals["brPups"] = {id};
    } else if (kind == "heat") {
        b.removals["care"] = {id};
    }
    // An empty list would only clutter the batch.
    for (auto it = b.removals.begin(); it != b.removals.end();)
        it = it->second.empty() ? b.removals.erase(it) : std::next(it);
    return b;
}

}  // namespace zelvori::breeding
