#pragma once
// The few rules of the areas that the repository applies itself: the traffic
// light and the load rule it reads, the health-audit entries written beside a
// member's write, medication gives, and the window of trainings a field role
// pulls. The app's entry and the test programs register them once at start-up
// (app/policies), as they register the write policies (core/write_policy.h),
// so the data layer includes no area header.

#include "core/ampel.h"
#include "core/doc.h"
#include "data/ampel_seam.h"

#include <QDateTime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori {

// One health-audit entry for the repository's haLog. Null old/newer: none.
struct AuditNote {
    std::string kind;
    std::string dogId;
    std::string entityId;
    Doc old;
    Doc newer;
    std::string reason;
};

// A document an area rule decided to write, under the id it chose.
struct PlannedWrite {
    std::string id;
    Doc doc;
};

// Plain function pointers: the light is computed for every dog on every page.
struct AreaRules {
    // --- the traffic light (DogRepository::ampelFor) ---
    AmpelResult (*light)(AmpelInputs in) = nullptr;
    // The first day of the runs the load rule reads at `now`: older runs never count.
    std::string (*loadFirstDay)(const QDateTime& now) = nullptr;
    // The load rule's warning over the dog's runs from loadFirstDay on.
    bool (*loadWarns)(const std::vector<const Doc*>& runs, std::string_view dogId, const QDateTime& now,
                      double factor) = nullptr;
    // Whether the trainings held from `from` on reach back far enough for the load rule of `role`.
    bool (*trainingsComplete)(const std::optional<std::string>& from, const QDateTime& now,
                              std::string_view role) = nullptr;

    // --- the pull ---
    // The first day of the trainings a field role pulls.
    std::string (*trainingWindowFrom)(const QDateTime& now) = nullptr;

    // --- health-audit entries beside a member's write ---
    // A document added to `coll`; `careOf` is the care entry of a give or care
    // event (or null), `before` the dog's light before a status entry (else empty).
    std::optional<AuditNote> (*auditAdded)(std::string_view coll, const std::string& id, const Doc& doc,
                                           const Doc* careOf, const Doc& before) = nullptr;
    // `fields` patched into `old` of `coll`.
    std::vector<AuditNote> (*auditPatched)(std::string_view coll, const std::string& id, const Doc& old,
                                           const Doc& fields) = nullptr;
    // A dog saved over `old`.
    std::vector<AuditNote> (*auditSaved)(const std::string& dogId, const Doc& old, const Doc& dog) = nullptr;
    // `old` removed from `coll`.
    std::optional<AuditNote> (*auditRemoved)(std::string_view coll, const std::string& id, const Doc& old) = nullptr;

    // --- medication gives (dog_repository_meds.cpp) ---
    // The give of one occurrence, or none when nothing may be recorded.
    std::optional<PlannedWrite> (*planGive)(const DocMap& care, const DocMap& medLog, std::string_view role,
                                            bool allowRepeat, const std::string& careId, const std::string& date,
                                            const std::string& givenByName, const std::string& givenBy, bool late,
                                            const QDateTime& now) = nullptr;
    // The correction voiding a give, or none.
    std::optional<PlannedWrite> (*planCorrection)(const DocMap& medLog, std::string_view role,
                                                  const std::string& givenByName, const std::string& giveId,
                                                  const std::string& reason, const std::string& givenBy,
                                                  const QDateTime& now,
                                                  const std::function<std::string()>& newId) = nullptr;
    // "careId|date" of an outbox record when it is a give waiting to be sent.
    std::optional<std::string> (*pendingGiveKey)(std::string_view coll, const Doc* data) = nullptr;
};

// Takes the areas' rules; every field must be set.
void registerAreaRules(const AreaRules& rules);
// The rules registered; throws std::logic_error when none were.
const AreaRules& areaRules();

}  // namespace zelvori
