/*
 * Works out which fields of linked records change when a mating, pregnancy or litter is saved, and
 * tests dialog input before saving. The effect functions follow text ids from litter to pregnancy
 * to mating to plan and stop at a link that is empty or finds no record. They store nothing
 * themselves: the changes collect in a BrPatches, keyed by collection and record id, for the
 * caller to apply. The checks return at the first broken rule, so their order decides which
 * message appears. Days are compared as text, which gives calendar order only for year-month-day
 * with leading zeros.
 */
#include "breeding/br_cascade.h"

#include "breeding/br_tasks.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "health/heat.h"

namespace zelvori::breeding {

namespace {

// Effects on one record merge into one field set; a later value wins.
void set(BrPatches& out, const std::string& coll, const std::string& id, const char* key, const Doc& value) {
    // Indexing creates a missing collection or record entry, and a fresh value is not an object
    // yet, hence the conversion before the key is written.
    Doc& fields = out[coll][id];
    if (!fields.is_object()) fields = Doc::object();
    fields[key] = value;
}

// Days from the first mating day to the derived due: 2024-03-01 gives 2024-05-03.
constexpr int kGestation = 63;

// The register dog's birth day, empty when unknown.
std::string birthOf(const BrData& data, const std::string& dogId) {
    // An unknown dog and a dog without a birth day both end as empty text, and the checks then
    // skip their birth rule.
    const Doc* dog = dogId.empty() ? nullptr : findDoc(data.dogs, dogId);
    return dog ? textOf(*dog, "birth") : std::string();
}

}  // namespace

BrPatches brLinkEffectsMating(const BrData& data, const std::string& matingId, const Doc& fields,
                              const std::optional<std::string>& previousFirst) {
    BrPatches out;
    const auto first = _firstMatingDate(&fields);
    if (previousFirst && first && *previousFirst != *first) {
        // Only a due that is still the derived one follows; a typed one stays.
        const std::string oldDue = health::heatAddDays(*previousFirst, kGestation);
        const std::string newDue = health::heatAddDays(*first, kGestation);
        for (const auto& [id, preg] : data.pregs) {
            // Once the litter is born the due is left as it is, even if it equals the derived day.
            if (textOf(preg, "matingId") != matingId || textOf(preg, "status") == "born") continue;
            // Without the test for empty, a failed date sum in oldDue would match pregnancies that
            // have no due at all.
            if (!oldDue.empty() && !newDue.empty() && textOf(preg, "due") == oldDue) set(out, "brPreg", id, "due", newDue);
        }
    }
    const std::string planId = textOf(fields, "planId");
    // These returns hand back `out` rather than an empty batch, because it may already hold moved
    // dues.
    if (planId.empty() || textOf(fields, "status") == "planned") return out;
    const Doc* plan = findDoc(data.plans, planId);
    if (!plan) return out;
    const std::string status = textOf(*plan, "status");
    // The plan only moves forward from these two states; a done or cancelled plan keeps its
    // status.
    if (status == "planned" || status == "confirmed") set(out, "brPlans", planId, "status", "mated");
    return out;
}

BrPatches brLinkEffectsPreg(const BrData& data, const Doc& fields) {
    BrPatches out;
    const std::string matingId = textOf(fields, "matingId");
    const Doc* mating = matingId.empty() ? nullptr : findDoc(data.matings, matingId);
    if (!mating) return out;
    const std::string status = textOf(fields, "status");
    // The write is skipped when the mating is already "ok", while "not" below overwrites whatever
    // status is there.
    if (status == "confirmed" && textOf(*mating, "status") != "ok") set(out, "brMat", matingId, "status", "ok");
    if (status == "not") set(out, "brMat", matingId, "status", "fail");
    return out;
}

BrPatches brLinkEffectsLitter(const BrData& data, const Doc& fields) {
    BrPatches out;
    const std::string pregId = textOf(fields, "pregId");
    const Doc* preg = pregId.empty() ? nullptr : findDoc(data.pregs, pregId);
    if (!preg) return out;
    set(out, "brPreg", pregId, "status", "born");
    // An empty due takes the litter's birth day; a due that is present stays, even if the birth
    // fell on another day.
    if (textOf(*preg, "due").empty()) set(out, "brPreg", pregId, "due", textOf(fields, "birth"));
    const std::string matingId = textOf(*preg, "matingId");
    const Doc* mating = matingId.empty() ? nullptr : findDoc(data.matings, matingId);
    if (!mating) return out;
    if (textOf(*mating, "status") != "ok") set(out, "brMat", matingId, "status", "ok");
    const std::string planId = textOf(*mating, "planId");
    // Unlike the mating step, this does not look at the plan's current status, so even a cancelled
    // plan becomes done.
    if (!planId.empty() && findDoc(data.plans, planId)) set(out, "brPlans", planId, "status", "done");
    return out;
}

std::optional<QString> brMatingCheck(const BrData& data, const std::string& damId, const std::vector<std::string>& days,
                                     const std::string& status, const std::string& today) {
    if (damId.empty()) return tr("ux.s024", "Bitte die Mutter (Hündin) wählen.");
    // A planned mating may have no days or future ones, but its days are still held against the
    // dam's birth.
    const bool planned = status == "planned";
    if (days.empty() && !planned) return tr("ux.s019", "Bitte ein Datum eintragen.");
    for (const auto& d : days)
        if (!planned && d > today) return tr("ux.s021", "Das Datum liegt in der Zukunft.");
    const std::string birth = birthOf(data, damId);
    for (const auto& d : days)
        if (!birth.empty() && d < birth) return tr("ux.s022", "Das Datum liegt vor der Geburt der Hündin.");
    return std::nullopt;
}

std::optional<QString> brPregCheck(const BrData& data, const std::string& confirmDay, const std::string& dueDay,
                                   const std::string& matingId) {
    // With no mating, or one without days, there is nothing to compare against and both rules are
    // skipped.
    const auto first = _firstMatingDate(matingId.empty() ? nullptr : findDoc(data.matings, matingId));
    if (!first) return std::nullopt;
    // Strictly earlier days are refused, so the first mating day itself passes.
    if (!confirmDay.empty() && confirmDay < *first) return tr("ux.s028", "Die Bestätigung liegt vor dem Deckdatum.");
    if (!dueDay.empty() && dueDay < *first) return tr("ux.s029", "Der errechnete Termin liegt vor dem Deckdatum.");
    return std::nullopt;
}

std::optional<QString> brLitterCheck(const BrData& data, std::optional<long long> alive, const std::string& birth,
                                     const std::string& damId, const std::string& pregId,
                                     std::optional<long long> stillborn, const std::string& today,
                                     std::optional<long long> total) {
    if (damId.empty()) return tr("ux.s024", "Bitte die Mutter (Hündin) wählen.");
    if (birth.empty()) return tr("ux.s019", "Bitte ein Datum eintragen.");
    if (birth > today) return tr("ux.s021", "Das Datum liegt in der Zukunft.");
    const std::string damBirth = birthOf(data, damId);
    if (!damBirth.empty() && birth < damBirth) return tr("ux.s022", "Das Datum liegt vor der Geburt der Hündin.");
    if (const Doc* preg = pregId.empty() ? nullptr : findDoc(data.pregs, pregId)) {
        const std::string matingId = textOf(*preg, "matingId");
        if (const Doc* mating = matingId.empty() ? nullptr : findDoc(data.matings, matingId)) {
            std::string last;
            // Takes the latest day whatever the stored order; the empty start value sorts before
            // every date.
            for (const Doc& d : list(*mating, "dates")) last = std::max(last, asText(d));
            if (!last.empty() && birth <= last)
                return tr("ux.s034", "Der Wurf kann nicht vor oder am Deckdatum geboren sein.");
        }
    }
    // An empty count is taken as 0, but an empty total switches the rule off: 4 alive and 2
    // stillborn fail against a total of 5.
    if (total && alive.value_or(0) + stillborn.value_or(0) > *total)
        return tr("ux.s035", "Lebend + tot geboren dürfen nicht mehr als „gesamt“ sein.");
    return std::nullopt;
}

std::optional<QString> brHeatCheck(const BrData& data, const std::string& dogId, const std::string& end,
                                   const std::string& endKind, const std::string& start, const std::string& today) {
    // The register as first argument selects the other overload, so this does not call itself.
    return brHeatCheck(data.dogs, dogId, end, endKind, start, today);
}

}  // namespace zelvori::breeding
