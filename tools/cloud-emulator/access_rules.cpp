#include "access_rules.h"

#include "core/numbers.h"

#include <QDate>

#include <algorithm>
#include <set>
#include <span>

namespace zelvori::emulator {

using namespace util;

namespace {

using Keys = std::set<std::string>;

nlohmann::json arUnordered(const Json& v) { return nlohmann::json::parse(v.dump()); }

bool arSame(const Json* a, const Json* b) {
    if (!a || !b) return !a && !b;
    return arUnordered(*a) == arUnordered(*b);
}

// The fields whose values differ between the two versions (added and removed ones too).
Keys arChanged(const Json& before, const Json& after) {
    Keys out;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!arSame(&it.value(), member(after, it.key().c_str()))) out.insert(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!member(before, it.key().c_str())) out.insert(it.key());
    return out;
}

// What a change writes; a write that changes nothing is judged as the write it names.
Keys arWriteChanges(const WriteCase& w) {
    Keys changed = arChanged(*w.before, *w.after);
    if (changed.empty() && w.named) changed.insert(w.named->begin(), w.named->end());
    return changed;
}

bool arOnly(const WriteCase& w, const Keys& allowed) {
    for (const auto& k : arWriteChanges(w))
        if (!allowed.count(k)) return false;
    return true;
}

bool arListHolds(const Json& doc, const char* field, const std::string& value) {
    const Json* list = member(doc, field);
    if (!list || !list->is_array()) return false;
    return std::any_of(list->begin(), list->end(), [&](const Json& e) { return e.is_string() && e.get<std::string>() == value; });
}

bool arIsText(const Json& doc, const char* field) {
    const Json* v = member(doc, field);
    return v && v->is_string();
}

// A changed field that names the writer names the caller.
bool arNamesCaller(const WriteCase& w, const char* field) {
    return arSame(member(*w.before, field), member(*w.after, field)) || text(*w.after, field) == w.caller.uid;
}

// Every entry of the list kept, unchanged, by its id: entries are only added.
bool arAppendOnly(const Json* before, const Json* after) {
    if (!before || !before->is_array() || before->empty()) return true;
    if (!after || !after->is_array()) return false;
    for (const Json& e : *before) {
        const auto kept = std::find_if(after->begin(), after->end(), [&](const Json& x) { return arSame(&x, &e); });
        if (kept == after->end()) return false;
    }
    return true;
}

bool arDogs(const WriteCase& w) {
    const Caller& c = w.caller;
    if (!c.is(kStaff | kBreeder)) return false;
    // A breeder takes a pup over into the register.
    if (!w.before) return w.after && c.is(kBreeder) && !text(*w.after, "litterId").empty();
    if (!w.after) return false;
    Keys ok = {"updatedAt", "updatedBy"};
    const bool wasFlagged = isTrue(*w.before, "needsVet"), flagged = isTrue(*w.after, "needsVet");
    if (c.is(kStaff)) {
        ok.insert({"weight", "weightLog"});
        if (!wasFlagged && flagged) ok.insert({"needsVet", "needsVetBy", "needsVetAt"});
    }
    if (c.is(kVet) && wasFlagged && !flagged) ok.insert({"needsVet", "needsVetResetBy", "needsVetResetReason"});
    if (c.is(kBreeder))
        ok.insert({"breedStatus", "weight", "weightLog", "litterId", "dam", "damId", "damExt", "sire", "sireId", "sireExt"});
    if (!arOnly(w, ok)) return false;
    // Only managers take weights out again.
    if (!c.is(kBreeder) && !arAppendOnly(member(*w.before, "weightLog"), member(*w.after, "weightLog"))) return false;
    return arNamesCaller(w, "updatedBy") && arNamesCaller(w, "needsVetBy") && arNamesCaller(w, "needsVetResetBy");
}

bool arIsHeat(const Json* doc) { return doc && text(*doc, "type") == "Läufigkeit"; }

// Heats, breeding exams and entries taken over from a pup are the breeding area's.
bool arIsBreedingCare(const Json* doc) {
    return doc && (arIsHeat(doc) || !text(*doc, "brExam").empty() || !text(*doc, "brFrom").empty());
}

const Keys kHeatEditFields = {"dogId", "date", "note", "heatEnd", "heatEndKind", "heatEndBy", "heatEndAt"};

bool arCare(const WriteCase& w) {
    const Caller& c = w.caller;
    // The vet records every entry but the breeding area's; breeders record those.
    if (!w.before) return w.after && (arIsBreedingCare(w.after) ? c.is(kBreeder) : c.is(kVet));
    if (!c.is(kBreeder)) return false;
    if (!w.after) return arIsHeat(w.before);
    // Entries stay as recorded; only the heat dialogs edit a heat, and a pup's
    // entries are taken over again whole.
    if (arIsHeat(w.before))
        return arOnly(w, kHeatEditFields) && (arNamesCaller(w, "heatEndBy") || text(*w.after, "heatEndBy").empty());
    return !text(*w.before, "brFrom").empty() && !text(*w.after, "brFrom").empty();
}

bool arIsCorrection(const Json* doc) { return doc && (!text(*doc, "correctionOf").empty() || text(*doc, "kind") == "correction"); }

// Every member records gives; taking one back is the managers'.
bool arMedLog(const WriteCase& w) { return !w.before && w.after && !arIsCorrection(w.after); }

bool arTasks(const WriteCase& w) {
    const Caller& c = w.caller;
    const bool breeding = c.is(kBreeder) && (!w.before || !text(*w.before, "brKey").empty()) && (!w.after || !text(*w.after, "brKey").empty());
    if (!w.before) return breeding;  // the breeding plan's stage tasks
    if (!w.after) return breeding;
    if (breeding && arOnly(w, {"due"})) return true;
    // The assignee finishes its open task, with an optional report; a breeder
    // one left to nobody.
    const bool finisher = text(*w.before, "assignee") == c.uid || (breeding && text(*w.before, "assignee").empty());
    return finisher && !isTrue(*w.before, "done") && isTrue(*w.after, "done") &&
           text(*w.after, "doneBy") == c.uid && arOnly(w, {"done", "doneAt", "doneBy", "feedback"});
}

// The fields a plan's run writes: start, reset, finish and the weather of the day.
const Keys kPlanRunFields = {"status",   "startedAt", "startedBy", "closed", "distKm", "durationMin",
                             "resultNote", "doneBy",  "doneAt",    "source", "weather"};
const Keys kStartFields = {"status", "startedAt", "startedBy"};

bool arPlanDone(const Json& plan) { return text(plan, "status") == "durchgeführt" || isTrue(plan, "closed"); }

// A run moves a plan as its card and the run record do: started from
// "geplant" (again while "unterwegs" when the recorder takes it over), reset
// from "unterwegs", finished from either; a done plan keeps its run.
bool arRunStep(const WriteCase& w) {
    const Keys changed = arWriteChanges(w);
    if (std::none_of(changed.begin(), changed.end(), [](const std::string& k) { return kPlanRunFields.count(k) > 0; })) return true;
    if (arPlanDone(*w.before)) return false;
    auto runFieldsWithin = [&](const Keys& ok) {
        return std::all_of(changed.begin(), changed.end(), [&](const std::string& k) { return !kPlanRunFields.count(k) || ok.count(k); });
    };
    Keys startOrWeather = kStartFields;
    startOrWeather.insert("weather");
    std::string from = text(*w.before, "status"), to = text(*w.after, "status");
    if (from.empty()) from = "geplant";
    if (to.empty() && !member(*w.after, "status")) to = from;
    if (to == "durchgeführt") return true;
    if (isTrue(*w.after, "closed")) return false;
    if (to == "unterwegs") return runFieldsWithin(startOrWeather);
    if (to == "geplant") return runFieldsWithin(from == "unterwegs" ? startOrWeather : Keys{"weather"});
    return false;
}

bool arTrainings(const WriteCase& w) {
    const Caller& c = w.caller;
    if (!c.is(kFieldRoles)) return false;
    if (!w.before) return w.after && text(*w.after, "createdBy") == c.uid;
    if (!w.after) return text(*w.before, "createdBy") == c.uid;  // a run of its own, dropped
    // Its own plans and runs, and those it is assigned to, a field role
    // records: the run as the plan's state allows, the rest in full. Of any
    // other open plan it keeps only the day's weather.
    const bool owner = text(*w.before, "createdBy") == c.uid || arListHolds(*w.before, "assignedTo", c.uid);
    if (owner) return arRunStep(w);
    return !arPlanDone(*w.before) && arOnly(w, {"weather"});
}

// A count as the app writes it: a number, or a number as text; none counts as 0.
std::optional<double> arNumber(const Json* v) {
    if (!v || v->is_null()) return 0.0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return v->get<std::string>().empty() ? std::optional<double>(0.0) : readNumber(v->get<std::string>());
    return std::nullopt;
}

bool arIsStock(const Json* item) { return item && isTrue(*item, "consumable"); }
bool arIsMedication(const Json* item) { return item && text(*item, "category") == "medication"; }

bool arEquipment(const WriteCase& w) {
    const Caller& c = w.caller;
    const bool stock = arIsStock(w.before) || arIsStock(w.after);
    if (stock) {
        // The vet keeps the medication stock; field roles move every other stock.
        const bool medication = (!w.before || arIsMedication(w.before)) && (!w.after || arIsMedication(w.after));
        // The vet corrects but never deletes.
        if (c.is(kVet) && medication) return w.after != nullptr;
        return c.is(kFieldRoles) && w.before && w.after && !medication && !arIsMedication(w.before) && arOnly(w, {"qty", "log", "movedIds"});
    }
    if (!w.before || !w.after) return false;
    // A member closes the open work order assigned to it, in its own name.
    if (c.is(kFieldRoles) && arListHolds(*w.before, "assignedTo", c.uid) && !isTrue(*w.before, "done") && isTrue(*w.after, "done") &&
        text(*w.after, "doneBy") == c.uid && arOnly(w, {"done", "doneBy", "doneAt"}))
        return true;
    if (!c.is(kFieldRoles)) return false;
    // Plans mark items in use, bring them back with the kilometres, and the
    // post-run check reports damage; the register's fields stay.
    if (!arOnly(w, {"inUse", "status", "postRun", "postRunBy", "kmSinceService", "issue", "issueBy", "issueDate", "issueSev", "log"}))
        return false;
    static const Keys statuses = {"ready", "in_use", "needs_repair", "out"};
    if (!arSame(member(*w.before, "status"), member(*w.after, "status")) && !statuses.count(text(*w.after, "status"))) return false;
    // A run's release adds its kilometres; only a service (the register's) counts them back.
    if (!arSame(member(*w.before, "kmSinceService"), member(*w.after, "kmSinceService"))) {
        const auto before = arNumber(member(*w.before, "kmSinceService")), after = arNumber(member(*w.after, "kmSinceService"));
        if (!before || !after || *after < *before) return false;
    }
    return arAppendOnly(member(*w.before, "log"), member(*w.after, "log"));
}

bool arOwnNote(const WriteCase& w) {
    if (!w.caller.is(kStaff)) return false;
    if (!w.before) return w.after && text(*w.after, "by") == w.caller.uid;
    return text(*w.before, "by") == w.caller.uid;
}

bool arNotes(const WriteCase& w) {
    if (arOwnNote(w)) return true;
    // Every member marks a note done or open again, in its own name.
    return w.caller.is(kStaff) && w.before && w.after && arOnly(w, {"resolved", "resolvedBy"}) &&
           text(*w.after, "resolvedBy") == w.caller.uid;
}

// After creation only a stay's check-out and a rest's end change.
bool arRaceEvents(const WriteCase& w) {
    if (!w.caller.is(kManagers | kFieldRoles) || !w.before || !w.after) return false;
    const std::string kind = text(*w.before, "kind");
    if (kind == "cp") return arOnly(w, {"outAt", "dogsOut"});
    if (kind == "rest") return arOnly(w, {"end"});
    return false;
}

// A dog drop on race day marks the dog's start record dropped, or makes one
// already dropped for a dog of the start team that has none.
bool arRaceDogs(const WriteCase& w) {
    if (!w.caller.is(kFieldRoles) || !w.after || !isTrue(*w.after, "dropped")) return false;
    if (!w.before) {
        const std::string race = text(*w.after, "raceId"), dog = text(*w.after, "dogId");
        return !race.empty() && !dog.empty() && w.id == race + "__" + dog;
    }
    return !isTrue(*w.before, "dropped") && arOnly(w, {"dropped", "dropCheckpointId", "distanceCompleted"});
}

// The admin's restore record, which opens its restore (see mayWrite).
bool arRestores(const WriteCase& w) { return w.id == w.caller.uid && w.caller.is(kAdmin); }

bool arMessages(const WriteCase& w) {
    const std::string& uid = w.caller.uid;
    if (!w.caller.is(kStaff)) return false;
    // Removed only by the sender; a message already gone stays gone.
    if (!w.after) return !w.before || text(*w.before, "from") == uid;
    if (!w.before || text(*w.before, "from") == uid) return text(*w.after, "from") == uid;
    // Another member's message: the caller adds its own read mark and changes nothing else.
    const std::string to = text(*w.before, "to");
    if ((to != "all" && to != uid) || !arOnly(w, {"readBy"})) return false;
    const Json* readA = member(*w.before, "readBy");
    const Json* readB = member(*w.after, "readBy");
    if (!readB || !readB->is_object() || (readA && !readA->is_null() && !readA->is_object())) return false;
    if (readA && readA->is_object())
        for (auto it = readA->begin(); it != readA->end(); ++it)
            if (!arSame(&it.value(), member(*readB, it.key().c_str()))) return false;
    for (auto it = readB->begin(); it != readB->end(); ++it) {
        const bool had = readA && readA->is_object() && member(*readA, it.key().c_str());
        if (!had && (it.key() != uid || it.value() != true)) return false;
    }
    return true;
}

bool arLeave(const WriteCase& w) {
    const std::string& uid = w.caller.uid;
    if (!w.caller.is(kMembers) || !w.after) return false;
    // Submitted by the member for itself, still undecided.
    if (!w.before) return text(*w.after, "uid") == uid && text(*w.after, "status") == "pending";
    if (text(*w.before, "uid") != uid || text(*w.before, "status") != "pending") return false;
    // The owner withdraws, or repeats its own request unchanged (a retried submission).
    const std::string next = text(*w.after, "status");
    if (next == "withdrawn") return arOnly(w, {"status", "withdrawnAt"});
    return next == "pending" && arOnly(w, {"at"});
}

bool arLive(const WriteCase& w) {
    // Each member publishes only its own position, under its own uid, and only
    // with a role whose position others may see; removing the own document
    // stays open to every member.
    if (w.id != w.caller.uid || !w.caller.is(kMembers)) return false;
    if (!w.after) return true;
    return w.caller.is(kManagers | kFieldRoles) && text(*w.after, "ownerUid") == w.caller.uid;
}

bool arDirectory(const WriteCase& w) {
    if (w.id == w.caller.uid && w.caller.is(kMembers)) return true;
    // A manager who changes a member's role writes it into that member's entry, and nothing else.
    return w.caller.is(kManagers) && w.before && w.after && arOnly(w, {"role"});
}

// A device registers itself for pushes under "<uid>_<token part>", for its own member only.
bool arDevice(const WriteCase& w) {
    if (!w.caller.is(kMembers) || w.id.rfind(w.caller.uid + "_", 0) != 0) return false;
    return !w.after || text(*w.after, "uid") == w.caller.uid;
}

bool arEndsWith(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0; }

// Ids the app derives from their subject (a dog's drop in a race, a give of
// one occurrence, a pup's health entry taken over): a document under such an
// id holds what the id stands for, and a new one names the caller, so nobody
// takes an id first with something else under it.
bool arFixedIdContent(const WriteCase& w) {
    if (!w.after) return true;
    const Json& d = *w.after;
    const std::string& id = w.id;
    // A restore brings back what others wrote.
    const auto byCaller = [&](const char* f) { return w.before || w.restoring || text(d, f) == w.caller.uid; };
    const std::string raceDog = text(d, "raceId") + "__" + text(d, "dogId");
    if (w.coll == "raceDogs") return id.find("__") == std::string::npos || id == raceDog;
    if (w.coll == "raceEvents" && arEndsWith(id, "__drop"))
        return text(d, "kind") == "drop" && id == raceDog + "__drop" && byCaller("by");
    if (w.coll == "raceEvents" && arEndsWith(id, "__droplog")) {
        const Json* after = member(d, "after");
        return text(d, "kind") == "log" && text(d, "action") == "dogdrop" && after && after->is_object() &&
               id == text(d, "raceId") + "__" + text(*after, "dogId") + "__droplog" && byCaller("by");
    }
    if (w.coll == "care" && arEndsWith(id, "__drop")) {
        // A manager's drop leaves it; the entry names no race, so its id's race part is only required.
        const std::string dog = "__" + text(d, "dogId") + "__drop";
        return id.size() > dog.size() && arEndsWith(id, dog) && text(d, "type") == "Sonstiges" &&
               text(d, "note").rfind("Dog Drop bei ", 0) == 0 && byCaller("createdBy") &&
               (w.before || w.restoring || w.caller.is(kManagers));
    }
    if (w.coll == "care" && id.rfind("bc-", 0) == 0) {
        std::string hid = text(d, "brHid"), tail;
        if (arEndsWith(hid, ":next")) {
            hid.resize(hid.size() - 5);
            tail = "-n";
        }
        return id == "bc-" + text(d, "brFrom") + "-" + hid + tail;
    }
    if (w.coll == "medLog" && id.rfind("mg_", 0) == 0) {
        const std::string occurrence = "mg_" + text(d, "careId") + "_" + text(d, "date");
        if (id == occurrence) return true;
        const std::string repeat = occurrence + "_r";
        return id.size() > repeat.size() && id.rfind(repeat, 0) == 0 &&
               std::all_of(id.begin() + static_cast<std::ptrdiff_t>(repeat.size()), id.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return true;
}

// An audit line goes with what it records: a line naming an entry stands
// only where the entry stands once the write is done (a removal's line only
// where it is gone), so a refused entry leaves no line behind. The state of
// the entry is not compared: another machine may have moved it on since.
bool arAuditLine(const WriteCase& w) {
    if (w.before || !w.after || !w.caller.is(kMembers)) return false;  // never changed or removed
    const std::string kind = text(*w.after, "kind"), entity = text(*w.after, "entityId");
    if (entity.empty() || !w.docAfter) return true;
    const Json* entry = nullptr;
    for (const char* coll : {"care", "observations", "opStatus"})
        if (!entry) entry = w.docAfter(coll, entity);
    const bool removal = kind.size() > 7 && kind.compare(kind.size() - 7, 7, "_delete") == 0;
    return removal ? entry == nullptr : entry != nullptr;
}

std::vector<CollectionRule> buildRules() {
    constexpr unsigned M = kManagers, F = kFieldRoles, S = kStaff, A = kMembers, B = kBreeder;
    std::vector<CollectionRule> t;
    auto row = [&](CollectionRule r) { t.push_back(std::move(r)); };
    row({"dogs", S, {}, M, M, M, {}, arDogs,
         "every role but other: set the vet flag (`needsVet`, `needsVetBy` = caller, `needsVetAt`), add weights (`weight`, "
         "`weightLog` entries only added); vet: also lift the flag (`needsVetResetBy` = caller, `needsVetResetReason`); breeders: "
         "`breedStatus`, parents, `litterId`, weights, and create a dog taken over from a litter (`litterId` set); "
         "`updatedAt`, `updatedBy` = caller with any of these"});
    row({"care", S, {}, M, 0, 0, {"createdBy", "by"}, arCare,
         "vet: create entries that are not the breeding area's; breeders: create heats (`type` \"Läufigkeit\"), breeding exams "
         "(`brExam`) and entries taken over from a pup (`brFrom`), edit heats (`dogId`, `date`, `note`, `heatEnd`, `heatEndKind`, "
         "`heatEndBy` = caller or \"\", `heatEndAt`), remove heats and take a pup's entries over again; no other entry changes or goes, "
         "for managers too"});
    row({"careEvents", S, {}, M | kVet, 0, 0, {"by", "createdBy"}, nullptr, "entries are never changed or removed"});
    row({"observations", S, {}, S, M | kVet, M, {"reportedBy", "createdBy"}, nullptr});
    row({"opStatus", S, {}, M, M, M, {"by", "createdBy"}, nullptr});
    row({"medLog", S, {}, M, 0, 0, {"givenBy"}, arMedLog,
         "every member: record a give (no `correctionOf`); entries are never changed or removed"});
    row({"haudit", M | kVet, {}, 0, 0, 0, {"by"}, arAuditLine,
         "every member: add a line that goes with what it records (the entry `entityId` names stands after the write, or is "
         "gone for a removal's line); entries are never changed or removed"});
    row({"tasks", M, {{A, "assignee", Bind::uid}, {B, "assignee", Bind::value, ""}, {B, "brKey", Bind::present}}, M, M, M,
         {"createdBy"}, arTasks,
         "assignee: finish its open task (`done` true, `doneBy` = caller, `doneAt`, `feedback`); breeders: create, move (`due`) and "
         "remove breeding stage tasks (`brKey` set), and finish those with no assignee likewise"});
    row({"teams", S, {}, M, M, M, {}, nullptr});
    row({"trainings", M, {{F, "createdBy", Bind::uid}, {F, "assignedTo", Bind::containsUid}, {F, "date", Bind::since, "", 30}}, M, M,
         M, {"createdBy"}, arTrainings,
         "field roles: create their own (`createdBy` = caller), remove those they created; on the plans and runs they created or "
         "are assigned to, the run fields (`status`, `startedAt`, `startedBy`, `closed`, `distKm`, `durationMin`, `resultNote`, "
         "`doneBy`, `doneAt`, `source`, `weather`) only as the plan's state allows (start from \"geplant\", reset from "
         "\"unterwegs\", finish from either, never on a done plan; `status` only these three values) and every other field; "
         "of any other open plan only `weather`"});
    row({"equipment", M | F, {{kVet, "category", Bind::value, "medication"}}, M, M, M, {}, arEquipment,
         "field roles: on items `inUse`, `status` (\"ready\", \"in_use\", \"needs_repair\", \"out\"), `postRun`, `postRunBy`, "
         "`kmSinceService` (only growing), the damage report (`issue`, `issueBy`, `issueDate`, `issueSev`) and new `log` entries; move stock "
         "(`qty`, `log`, `movedIds`) that is not medication. vet: create and change medication stock (`consumable`, `category` "
         "\"medication\"). field roles: close the open work order of an item assigned to it (`assignedTo` holds the caller; "
         "`done` true, `doneBy` = caller, `doneAt`)"});
    row({"contacts", S, {}, M, M, M, {"by", "createdBy"}, nullptr});
    row({"events", S, {}, M, M, M, {"by", "createdBy"}, nullptr});
    row({"notes", S, {}, S, M, M, {"by", "createdBy"}, arNotes,
         "every role but other: change and remove its own notes (`by` = caller); mark any note done or open again (`resolved`, "
         "`resolvedBy` = caller)"});
    row({"pens", S, {}, M, M, M, {"by", "createdBy"}, nullptr});
    // Field roles read guests too: their run records and tour plans name the guest dogs and keep their snapshot.
    row({"guests", M | F, {}, M, M, M, {"createdBy"}, nullptr});
    row({"races", M | F, {}, M, M, M, {"by", "createdBy"}, nullptr});
    row({"raceEvents", M | F, {}, M | F, 0, M, {"by"}, arRaceEvents,
         "managers and field roles: check a stay out (kind \"cp\": `outAt`, `dogsOut`), end a rest (kind \"rest\": `end`); "
         "nothing else changes"});
    row({"raceDogs", M | F, {}, M, M, M, {}, arRaceDogs,
         "field roles: drop a dog (`dropped` true, `dropCheckpointId`, `distanceCompleted`), or create its start record dropped "
         "(id \"<raceId>__<dogId>\")"});
    row({"messages", 0, {{S, "to", Bind::value, "all"}, {S, "to", Bind::uid}, {S, "from", Bind::uid}}, 0, 0, 0, {"from"}, arMessages,
         "every role but other: send (`from` = caller), change and remove its own; mark a message to it or to \"all\" read "
         "(its own `readBy` entry true, nothing else)"});
    row({"quicknotes", 0, {{S, "by", Bind::uid}}, 0, 0, 0, {"by"}, arOwnNote, "every role but other: its own notes (`by` = caller)"});
    row({"settings", S, {}, M, M, M, {}, nullptr});
    for (const char* c : {"brPlans", "brMat", "brPreg", "brLit", "brPups", "brDocs"})
        row({c, M | kVet | B, {}, B, B, B, {"by", "createdBy"}, nullptr});
    row({"absences", M, {}, M, M, M, {}, nullptr});
    row({"availability", S, {}, M, M, M, {}, nullptr});
    row({"absenceKinds", M, {{F | kVet, "uid", Bind::uid}}, M, M, M, {}, nullptr});
    row({"leaveRequests", M, {{F, "uid", Bind::uid}}, 0, M, M, {"uid"}, arLeave,
         "every member: submit its own (`uid` = caller, `status` \"pending\"), withdraw it (`status` \"withdrawn\", "
         "`withdrawnAt`) or send it again unchanged while pending; managers decide"});
    row({"meta", A, {}, A, A, 0, {}, nullptr, "the change markers every member raises"});
    {
        CollectionRule members{"members", M, {}, 0, M, M, {}, nullptr,
                               "its own document: the profile and the safety notice (`licenseClass`, `trailer`, `firstAid`, "
                               "`firstAidUntil`, `photo`, `birthDate`, `languages`, `contact`, `email`, `noticeVersion`, "
                               "`noticeAt`); removed by the member itself unless it is an admin (account deletion)"};
        members.readNote = "every member: its own document, also before it is active";
        members.writesText[0] = "only by kennel founding or invitation redemption";
        members.writesText[1] = "M (only an admin writes an admin's document or makes an admin)";
        members.writesText[2] = "M: inactive members who are no admins";
        row(std::move(members));
        CollectionRule invites{"invites", M, {}, M, M, M, {"createdBy"}, nullptr,
                               "redemption marks it used (`active` false, `usedBy` = caller, `usedAt`), together with the new "
                               "member document"};
        invites.readNote = "anyone signed in: one by its code";
        invites.writesText[0] = "M (never role admin)";
        row(std::move(invites));
    }
    row({"directory", A, {}, 0, 0, 0, {}, arDirectory,
         "every member: its own entry (id = caller); M change the `role` of any entry, nothing else of it; M remove the entry "
         "of a member who is no active member (decided in emulator_access.cpp)"});
    row({"devices", M, {}, 0, 0, 0, {"uid"}, arDevice, "every member: its own devices (id \"<uid>_…\", `uid` = caller)"});
    row({"live", A, {}, 0, 0, 0, {"ownerUid"}, arLive,
         "managers and field roles: their own position (id and `ownerUid` = caller); every member removes its own"});
    row({"restores", kAdmin, {}, 0, 0, 0, {"by"}, arRestores,
         "admin: its own restore record (id = caller), written before a restore and removed after it; it opens a restore for "
         "30 minutes from its writing and ends at the emulator's restart"});
    return t;
}

}  // namespace

unsigned roleBit(std::string_view role) {
    static const std::pair<const char*, unsigned> bits[] = {{"admin", kAdmin}, {"kennelmanager", kKennelmanager}, {"guide", kGuide},
                                                            {"doghandler", kDoghandler}, {"guidehandler", kGuidehandler},
                                                            {"vet", kVet}, {"other", kOther}};
    for (const auto& [name, bit] : bits)
        if (role == name) return bit;
    return 0;
}

Caller callerOf(const std::string& uid, const Json* activeMemberDoc, std::string today, const std::string& email) {
    Caller c;
    c.uid = uid;
    c.today = std::move(today);
    if (!activeMemberDoc) return c;
    c.name = text(*activeMemberDoc, "name");
    if (c.name.empty()) c.name = !email.empty() ? email : text(*activeMemberDoc, "email");
    c.role = text(*activeMemberDoc, "role");
    c.who = roleBit(c.role);
    if (c.who && ((c.who & kManagers) || hasPerm(*activeMemberDoc, "breeding"))) c.who |= kBreeder;
    return c;
}

const std::vector<CollectionRule>& collectionRules() {
    static const std::vector<CollectionRule> rules = buildRules();
    return rules;
}

const CollectionRule& collectionRule(std::string_view coll) {
    static const CollectionRule managersOnly{"", kManagers, {}, kManagers, kManagers, kManagers, {"createdBy"}, nullptr};
    for (const auto& r : collectionRules())
        if (coll == r.coll) return r;
    return managersOnly;
}

namespace {

// Calls `fn` with each value at `path` of `after` that is new or differs from
// the one at the same place of `before` (none where there is none). Entries
// of a list pair up with the entry of the same `id`.
void arEachChanged(const Json* before, const Json* after, std::span<const std::string> path,
                   const std::function<void(const Json*, const Json&)>& fn) {
    if (!after) return;
    if (path.empty()) {
        if (!arSame(before, after)) fn(before, *after);
        return;
    }
    std::string seg = path[0];
    const auto rest = path.subspan(1);
    if (!after->is_object()) return;
    const auto inBefore = [&](const std::string& key) { return before && before->is_object() ? member(*before, key.c_str()) : nullptr; };
    if (seg == "*") {
        for (auto it = after->begin(); it != after->end(); ++it) arEachChanged(inBefore(it.key()), &it.value(), rest, fn);
        return;
    }
    const bool list = seg.size() > 2 && seg.compare(seg.size() - 2, 2, "[]") == 0;
    if (list) seg.resize(seg.size() - 2);
    const Json* was = inBefore(seg);
    const Json* now = member(*after, seg.c_str());
    if (!list) return arEachChanged(was, now, rest, fn);
    if (!now || !now->is_array()) return;
    for (const Json& e : *now) {
        const Json* same = nullptr;
        if (was && was->is_array())
            for (const Json& x : *was) {
                const Json* xid = x.is_object() ? member(x, "id") : nullptr;
                const Json* eid = e.is_object() ? member(e, "id") : nullptr;
                if (arSame(&x, &e) || (xid && eid && arSame(xid, eid))) {
                    same = &x;
                    break;
                }
            }
        arEachChanged(same, &e, rest, fn);
    }
}

std::vector<std::string> arPathSegments(const char* path) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = path; *p; ++p) {
        if (*p == '.') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    out.push_back(cur);
    return out;
}

// Every field naming who acted that the write sets or changes names the
// caller (or is emptied). `keep`: top-level fields that may instead hold
// exactly this (a removed document's names, brought back).
bool arActorsBound(const WriteCase& w, const Json* keep = nullptr) {
    if (!w.after) return true;
    const Caller& c = w.caller;
    bool ok = true;
    for (const auto& f : actorFields()) {
        const auto segs = arPathSegments(f.path);
        arEachChanged(w.before, w.after, segs, [&](const Json*, const Json& v) {
            if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return;
            if (keep && segs.size() == 1 && arSame(member(*keep, f.path), &v)) return;
            const std::string who = v.is_string() ? v.get<std::string>() : std::string();
            const bool byUid = !who.empty() && who == c.uid, byName = !who.empty() && who == c.name;
            if (!(f.as == Acts::uid ? byUid : f.as == Acts::name ? byName : byUid || byName)) ok = false;
        });
        if (!ok) return false;
    }
    return true;
}

// The first day a read bound to `days` days reaches. A day early: the app
// counts from the member's local day, which may be a day behind UTC.
std::string arWindowFrom(const Caller& caller, int days) {
    const QDate today = QDate::fromString(QString::fromStdString(caller.today), Qt::ISODate);
    if (!today.isValid()) return "9999-12-31";  // no day known: the window holds nothing
    return today.addDays(-(days + 1)).toString(Qt::ISODate).toStdString();
}

}  // namespace

// Every field the app writes that names who acted, in one place.
const std::vector<ActorField>& actorFields() {
    static const std::vector<ActorField> fields = {
        // the uid of the member who wrote or did it
        {"by", Acts::uid}, {"createdBy", Acts::uid}, {"reportedBy", Acts::uid}, {"givenBy", Acts::uid}, {"resolvedBy", Acts::uid},
        {"doneBy", Acts::uid}, {"decidedBy", Acts::uid}, {"usedBy", Acts::uid}, {"needsVetBy", Acts::uid},
        {"needsVetResetBy", Acts::uid}, {"heatEndBy", Acts::uid}, {"updatedBy", Acts::uid}, {"weightLog[].by", Acts::uid},
        {"gps.importedBy", Acts::uid}, {"pool.*.addedBy", Acts::uid}, {"readiness.*.setBy", Acts::uid},
        // the name shown beside it
        {"byName", Acts::name}, {"givenByName", Acts::name}, {"fromName", Acts::name}, {"decidedByName", Acts::name},
        {"reportedByName", Acts::name},
        // a plan's run and its equipment name the member who started or brought it back
        {"startedBy", Acts::name}, {"postRunBy", Acts::name}, {"inUse.by", Acts::name},
        // damage reports and equipment logs: the uid from the register, the name from a run's check
        {"issueBy", Acts::uidOrName}, {"log[].by", Acts::uidOrName},
    };
    return fields;
}

std::vector<std::string> writerFields(std::string_view coll) {
    std::vector<std::string> out;
    for (const char* a : collectionRule(coll).authors) out.emplace_back(a);
    for (const auto& f : actorFields()) {
        const std::string path = f.path;
        if (path.find_first_of(".[") == std::string::npos && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    }
    return out;
}

bool isBackupCollection(std::string_view coll) {
    static const std::set<std::string, std::less<>> names = {
        "dogs",     "care",       "observations", "careEvents", "opStatus", "medLog",  "tasks",        "teams",
        "trainings", "equipment", "contacts",     "events",     "notes",    "pens",    "guests",       "races",
        "raceEvents", "raceDogs", "messages",     "quicknotes", "settings", "brPlans", "brMat",        "brPreg",
        "brLit",    "brPups",     "brDocs",       "haudit",     "absences", "availability", "absenceKinds", "leaveRequests"};
    return names.count(coll) > 0;
}

bool mayGet(const CollectionRule& rule, const Caller& caller, const Json* doc) {
    if (caller.is(rule.readAll)) return true;
    for (const auto& b : rule.readBound) {
        if (!caller.is(b.who)) continue;
        if (!doc) return true;
        switch (b.bind) {
        case Bind::uid:
            if (arIsText(*doc, b.field) && text(*doc, b.field) == caller.uid) return true;
            break;
        case Bind::value:
            if (arIsText(*doc, b.field) && text(*doc, b.field) == b.value) return true;
            break;
        case Bind::containsUid:
            if (arListHolds(*doc, b.field, caller.uid)) return true;
            break;
        case Bind::present:
            if (const Json* v = member(*doc, b.field); v && !v->is_null()) return true;
            break;
        case Bind::since:
            if (arIsText(*doc, b.field) && text(*doc, b.field) >= arWindowFrom(caller, b.days)) return true;
            break;
        }
    }
    return false;
}

bool mayList(const CollectionRule& rule, const Caller& caller, const std::vector<QueryFilter>& filters) {
    if (caller.is(rule.readAll)) return true;
    // Rules are no filters: the query itself must keep every answer within a bound.
    for (const auto& b : rule.readBound) {
        if (!caller.is(b.who)) continue;
        for (const auto& f : filters) {
            if (f.field != b.field) continue;
            // Equalities, comparisons and inequalities only match documents that hold the field.
            if (b.bind == Bind::present &&
                (f.op == "NOT_EQUAL" || (!f.value.is_null() && (f.op == "EQUAL" || f.op == "GREATER_THAN" || f.op == "GREATER_THAN_OR_EQUAL"))))
                return true;
            if (!f.value.is_string()) continue;
            const std::string v = f.value.get<std::string>();
            // A window: the query starts within it.
            if (b.bind == Bind::since && (f.op == "EQUAL" || f.op == "GREATER_THAN" || f.op == "GREATER_THAN_OR_EQUAL") &&
                v >= arWindowFrom(caller, b.days))
                return true;
            switch (b.bind) {
            case Bind::uid:
                if (f.op == "EQUAL" && v == caller.uid) return true;
                break;
            case Bind::value:
                if (f.op == "EQUAL" && v == b.value) return true;
                break;
            case Bind::containsUid:
                if (f.op == "ARRAY_CONTAINS" && v == caller.uid) return true;
                break;
            case Bind::present:
            case Bind::since:
                break;
            }
        }
    }
    return false;
}

bool mayWrite(const CollectionRule& rule, const WriteCase& w) {
    if (!arFixedIdContent(w)) return false;
    // The health log: entries are added, never replaced or removed by anyone.
    const std::string_view coll = rule.coll;
    const bool logEntries = coll == "medLog" || coll == "haudit" || coll == "care" || coll == "careEvents";
    // Already gone: answered as done to those who could remove it. Entries of
    // the logs are never removed, so that stays refused there.
    if (!w.before && !w.after) return w.caller.is(rule.remove) || (rule.limited && w.caller.is(kMembers) && !logEntries);
    // The admin's restore writes a backup's documents back exactly as they
    // were, whoever wrote them: it creates and overwrites, never removes, and
    // adds to the health log only what it lacks.
    if (w.restoring && w.caller.is(kAdmin) && w.after && isBackupCollection(w.coll) && (!w.before || !logEntries)) return true;
    // Authorship: the writer on create, unchanged after. A manager's backup
    // restore brings back a removed document in exactly the names it had.
    const bool restore = !w.before && w.removedAuthors && w.caller.is(kManagers) &&
                         std::all_of(rule.authors.begin(), rule.authors.end(),
                                     [&](const char* f) { return arSame(member(*w.removedAuthors, f), member(*w.after, f)); });
    for (const char* field : rule.authors) {
        if (!w.before) {
            if (!restore && member(*w.after, field) && text(*w.after, field) != w.caller.uid) return false;
        } else if (w.after && !arSame(member(*w.before, field), member(*w.after, field))) {
            return false;
        }
    }
    // Whoever is named as having acted is the caller, for every role.
    if (!arActorsBound(w, restore ? w.removedAuthors : nullptr)) return false;
    const unsigned full = !w.before ? rule.create : !w.after ? rule.remove : rule.change;
    if (w.caller.is(full)) return true;
    return rule.limited && w.caller.who && rule.limited(w);
}

namespace {

std::string arWhoText(unsigned who) {
    if ((who & kMembers) == kMembers) return "every member";
    std::vector<std::string> parts;
    if ((who & kManagers) == kManagers) parts.push_back("M");
    else if (who & kAdmin) parts.push_back("admin");
    else if (who & kKennelmanager) parts.push_back("kennelmanager");
    if ((who & kFieldRoles) == kFieldRoles) parts.push_back("F");
    else
        for (auto [bit, name] : {std::pair{kGuide, "guide"}, {kDoghandler, "doghandler"}, {kGuidehandler, "guidehandler"}})
            if (who & bit) parts.push_back(name);
    if (who & kVet) parts.push_back("vet");
    if (who & kOther) parts.push_back("other");
    if (who & kBreeder) parts.push_back("breeders");
    if (parts.empty()) return "–";
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

std::string arBoundText(const ReadBound& b) {
    const std::string f = std::string("`") + b.field + "`";
    switch (b.bind) {
    case Bind::uid: return f + " = uid";
    case Bind::value: return f + " = \"" + b.value + "\"";
    case Bind::containsUid: return f + " contains uid";
    case Bind::present: return "holds " + f + " (a query such as " + f + " ≥ \"\" or " + f + " ≠ \"\")";
    case Bind::since: return f + " ≥ the day " + std::to_string(b.days) + " days ago";
    }
    return f;
}

}  // namespace

std::string rulesTableMarkdown() {
    std::string out =
        "| collection | list and get everything | list and get only | create | change | remove | names the writer | what others may "
        "still do |\n|---|---|---|---|---|---|---|---|\n";
    auto line = [&out](const CollectionRule& r, const char* name) {
        std::string bound;
        std::vector<unsigned> groups;
        for (const auto& b : r.readBound)
            if (std::find(groups.begin(), groups.end(), b.who) == groups.end()) groups.push_back(b.who);
        for (unsigned g : groups) {
            std::string binds;
            for (const auto& b : r.readBound)
                if (b.who == g) binds += (binds.empty() ? "" : ", ") + arBoundText(b);
            bound += (bound.empty() ? "" : "; ") + arWhoText(g) + ": " + binds;
        }
        if (r.readNote) bound += (bound.empty() ? "" : "; ") + std::string(r.readNote);
        std::string authors;
        for (const char* a : r.authors) authors += (authors.empty() ? "`" : ", `") + std::string(a) + "`";
        const unsigned ops[3] = {r.create, r.change, r.remove};
        out += std::string("| ") + name + " | " + arWhoText(r.readAll) + " | " + (bound.empty() ? "–" : bound);
        for (int i = 0; i < 3; ++i) out += " | " + (r.writesText[i] ? std::string(r.writesText[i]) : arWhoText(ops[i]));
        out += " | " + (authors.empty() ? std::string("–") : authors) + " | " + (*r.limits ? r.limits : "–") + " |\n";
    };
    for (const auto& r : collectionRules()) line(r, r.coll);
    line(collectionRule(""), "any other collection");
    return out;
}

}  // namespace zelvori::emulator
