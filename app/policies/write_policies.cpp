#include "policies/write_policies.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/write_policy.h"
#include "dogs/weight.h"
#include "equipment/equipment_model.h"
#include "equipment/stock.h"
#include "health/health.h"

#include <algorithm>

namespace zelvori {

namespace {

constexpr auto kEntries = PartMerge::entries;
constexpr auto kKeys = PartMerge::keys;

std::optional<Doc> currentWeight(const Doc& weightLog, const Doc*, const Doc*) {
    if (auto kg = dogs::newestWeight(weightLog)) return Doc(*kg);
    return std::nullopt;
}

// An item's last check is the latest of both sides' and of the newest check
// or repair in its log (the form may also set it to today without a line).
std::optional<Doc> lastCheck(const Doc& log, const Doc* mine, const Doc* theirs) {
    std::string day = equipment::lastCheckLogged(log);
    for (const Doc* side : {mine, theirs})
        if (side && side->is_string()) day = std::max(day, side->get<std::string>());
    if (day.empty()) return std::nullopt;
    return Doc(day);
}

void logChangedWeight(Doc& dog, const SaveContext& at) {
    const Doc* weightLog = field(dog, "weightLog");
    const Doc* weight = field(dog, "weight");
    auto log = dogs::weightLogIfChanged(weightLog ? *weightLog : Doc(), weight ? *weight : Doc(), at.uid,
                                        [&at] { return at.newId("w"); }, isoDay(at.now), textOf(dog, "death"),
                                        at.now.toMSecsSinceEpoch());
    if (log) dog["weightLog"] = std::move(*log);
}

Replay stockMovements() {
    Replay r;
    r.is = [](const Doc& patch) {
        return patch.is_object() && (patch.contains("__inc") || patch.contains("__set") || patch.contains("__logAdd"));
    };
    r.prepare = equipment::withMovementIds;
    r.landed = equipment::movementApplied;
    r.apply = equipment::applyStockOps;
    return r;
}

// A give confirmed under its occurrence's id is refused when someone else
// confirmed it first: the member must check, in words of the medication.
std::optional<std::string> giveNotTaken(const Doc& give, const RefusalContext& at) {
    if (!textOf(give, "correctionOf").empty()) return std::nullopt;
    const Doc* care = at.find("care", textOf(give, "careId"));
    Doc params = Doc::object();
    params["dog"] = at.dogName(textOf(give, "dogId"));
    params["med"] = care ? health::_medLabel(*care).toStdString() : std::string();
    params["date"] = textOf(give, "date");
    return tr("med.conflict",
              "Deine Gabe-Best\u00E4tigung wurde NICHT \u00FCbernommen: {dog} {med} am {date}. "
              "Vermutlich hat sie schon jemand best\u00E4tigt (oder es fehlt die Berechtigung). "
              "Bitte im Gesundheitsverlauf pr\u00FCfen.",
              params)
        .toStdString();
}

WritePolicy createdOnce(const char* coll) {
    WritePolicy row;
    row.coll = coll;
    row.createOnly = true;
    return row;
}

}  // namespace

void registerWritePolicies() {
    // Entry lists: records of their own, appended, edited and removed one at a time.
    // Keyed maps: one key per dog or member, written by different people independently.
    std::vector<WritePolicy> rows;

    WritePolicy dogs;
    dogs.coll = "dogs";
    dogs.parts = {{"weightLog", kEntries, {"date", "ts"}}};
    dogs.derived = {{"weight", "weightLog", currentWeight}};
    dogs.onSave = logChangedWeight;
    rows.push_back(std::move(dogs));

    WritePolicy equipment;
    equipment.coll = "equipment";
    // Checks, repairs, reports and stock movements of an item, in the order the timeline keeps.
    equipment.parts = {{"log", kEntries, {"date", "time"}, true}};
    equipment.derived = {{"lastCheck", "log", lastCheck}};
    equipment.replay = stockMovements();
    rows.push_back(std::move(equipment));

    WritePolicy contacts;
    contacts.coll = "contacts";
    contacts.parts = {{"log", kEntries, {"date"}}};  // a contact's log of visits
    rows.push_back(std::move(contacts));

    WritePolicy pups;
    pups.coll = "brPups";
    pups.parts = {{"weights", kEntries, {"date"}}, {"health", kEntries, {"date"}}};
    rows.push_back(std::move(pups));

    WritePolicy races;
    races.coll = "races";
    races.parts = {{"checkpoints", kEntries}, {"restRules", kEntries}, {"depots", kEntries},
                   {"pool", kKeys}, {"readiness", kKeys}};
    rows.push_back(std::move(races));

    WritePolicy trainings;
    trainings.coll = "trainings";
    trainings.parts = {{"dogKm", kKeys}, {"dogKmReason", kKeys}};  // each dog's distance and why it differs
    rows.push_back(std::move(trainings));

    WritePolicy messages;
    messages.coll = "messages";
    messages.parts = {{"readBy", kKeys}};  // each member's read mark
    rows.push_back(std::move(messages));

    // Gives are kept under their occurrence's id, so an existing one may be
    // another member's give: compared, and a refusal told in the give's words.
    WritePolicy gives = createdOnce("medLog");
    gives.idFromSubject = [](const Doc& give) { return textOf(give, "correctionOf").empty(); };
    gives.refusedNotice = giveNotTaken;
    rows.push_back(std::move(gives));
    for (const char* coll : {"haudit", "events", "careEvents", "raceEvents"}) rows.push_back(createdOnce(coll));

    for (auto& row : rows) registerWritePolicy(std::move(row));
}

}  // namespace zelvori
