/*
 * Fills one AreaRules table with the health and load areas' functions and registers it, so the
 * repository reaches them through that table. Functions whose signature fits are stored directly;
 * the others are wrapped in lambdas that convert health's result types into AuditNote and
 * PlannedWrite on the way out.
 */
#include "policies/repository_rules.h"

#include "data/area_rules.h"
#include "health/audit.h"
#include "health/health.h"
#include "health/heat.h"
#include "health/med_gives.h"
#include "load/coverage.h"
#include "load/load.h"

namespace zelvori {

namespace {

// Takes its input by value and moves the parts into the health area's input, so each part must be
// read for the last time before it is moved.
AmpelResult lightOf(AmpelInputs in) {
    static const DocMap noTrainings;
    health::AmpelInput a;
    a.careEvents = std::move(in.careEvents);
    a.observations = std::move(in.observations);
    a.dog = in.dog;
    // Must stay above the moves of care and today, which heatState still reads here. For a dog
    // that is not female the heat keeps its default.
    if (in.isFemale) a.heat = health::heatState(in.care, in.dogId, in.today, in.heatDays);
    a.care = std::move(in.care);
    // A ready list of recent trainings wins over the full map; with neither, the load is worked
    // out over an empty map.
    a.highLoad = in.recentTrainings ? load::dogLoad(*in.recentTrainings, in.dogId, in.now, in.loadFactor).warn
                                    : load::dogLoad(in.trainings ? *in.trainings : noTrainings, in.dogId, in.now, in.loadFactor).warn;
    a.trainingsComplete = in.trainingsComplete;
    a.status = in.status;
    a.meds = std::move(in.meds);
    a.timeNow = std::move(in.clock);
    a.obsDays = in.obsDays;
    a.today = std::move(in.today);
    return health::computeAmpel(a);
}

// The values are matched by position, so this order must follow AuditNote's members; swapping two
// strings would still compile.
AuditNote noteOf(health::AuditEntry e) {
    return {std::move(e.kind), std::move(e.dogId), std::move(e.entityId), std::move(e.old), std::move(e.newer),
            std::move(e.reason)};
}

// Keeps "nothing to note" as an empty result instead of turning it into a blank note.
std::optional<AuditNote> noteOf(std::optional<health::AuditEntry> e) {
    if (!e) return std::nullopt;
    return noteOf(std::move(*e));
}

std::vector<AuditNote> notesOf(std::vector<health::AuditEntry> entries) {
    std::vector<AuditNote> out;
    out.reserve(entries.size());
    for (auto& e : entries) out.push_back(noteOf(std::move(e)));
    return out;
}

// An empty plan stays empty, so a caller can tell that there is nothing to write.
std::optional<PlannedWrite> writeOf(std::optional<health::PlannedDoc> plan) {
    if (!plan) return std::nullopt;
    return PlannedWrite{std::move(plan->id), std::move(plan->doc)};
}

}  // namespace

void registerRepositoryRules() {
    AreaRules r;
    r.light = lightOf;
    r.loadFirstDay = load::loadFirstDay;
    r.loadWarns = [](const std::vector<const Doc*>& runs, std::string_view dogId, const QDateTime& now, double factor) {
        return load::dogLoad(runs, dogId, now, factor).warn;
    };
    r.trainingsComplete = load::trainingsComplete;
    r.trainingWindowFrom = load::trainingWindowFrom;
    r.auditAdded = [](std::string_view coll, const std::string& id, const Doc& doc, const Doc* careOf, const Doc& before) {
        return noteOf(health::auditForAdd(coll, id, doc, careOf, before));
    };
    r.auditPatched = [](std::string_view coll, const std::string& id, const Doc& old, const Doc& fields) {
        return notesOf(health::auditForPatch(coll, id, old, fields));
    };
    r.auditSaved = [](const std::string& dogId, const Doc& old, const Doc& dog) {
        return notesOf(health::auditForSave(dogId, old, dog));
    };
    r.auditRemoved = [](std::string_view coll, const std::string& id, const Doc& old) {
        return noteOf(health::auditForRemove(coll, id, old));
    };
    r.planGive = [](const DocMap& care, const DocMap& medLog, std::string_view role, bool allowRepeat,
                    const std::string& careId, const std::string& date, const std::string& givenByName,
                    const std::string& givenBy, bool late, const QDateTime& now) {
        return writeOf(health::planMedGive(care, medLog, role, allowRepeat, careId, date, givenByName, givenBy, late, now));
    };
    r.planCorrection = [](const DocMap& medLog, std::string_view role, const std::string& givenByName,
                          const std::string& giveId, const std::string& reason, const std::string& givenBy,
                          const QDateTime& now, const std::function<std::string()>& newId) {
        return writeOf(health::planMedCorrection(medLog, role, givenByName, giveId, reason, givenBy, now, newId));
    };
    r.pendingGiveKey = health::pendingGiveKey;
    // Comes after the assignments, so that the table is handed over filled.
    registerAreaRules(r);
}

}  // namespace zelvori
