#include "access_rules.h"

#include <algorithm>
#include <set>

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

bool arOnly(const WriteCase& w, const Keys& allowed) {
    for (const auto& k : arChanged(*w.before, *w.after))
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

bool arCare(const WriteCase& w) {
    if (!w.caller.is(kBreeder)) return false;
    // Heats are the breeders'; entries taken over from a pup keep their pup link.
    auto breeding = [](const Json* d) { return !d || arIsHeat(d) || !text(*d, "brFrom").empty(); };
    if (!w.after) return arIsHeat(w.before);
    return breeding(w.before) && breeding(w.after);
}

bool arTasks(const WriteCase& w) {
    const Caller& c = w.caller;
    const bool breeding = c.is(kBreeder) && (!w.before || !text(*w.before, "brKey").empty()) && (!w.after || !text(*w.after, "brKey").empty());
    if (!w.before) return breeding;  // the breeding plan's stage tasks
    if (!w.after) return breeding;
    if (breeding && arOnly(w, {"due"})) return true;
    // The assignee finishes its open task, with an optional report.
    return text(*w.before, "assignee") == c.uid && !isTrue(*w.before, "done") && isTrue(*w.after, "done") &&
           text(*w.after, "doneBy") == c.uid && arOnly(w, {"done", "doneAt", "doneBy", "feedback"});
}

const Keys kPlanRunFields = {"status",   "startedAt", "startedBy", "closed", "distKm", "durationMin",
                             "resultNote", "doneBy",  "doneAt",    "source", "weather"};

bool arTrainings(const WriteCase& w) {
    const Caller& c = w.caller;
    if (!c.is(kFieldRoles)) return false;
    if (!w.before) return w.after && text(*w.after, "createdBy") == c.uid;
    const bool owner = text(*w.before, "createdBy") == c.uid || arListHolds(*w.before, "assignedTo", c.uid);
    if (!w.after) return text(*w.before, "createdBy") == c.uid;  // a run of its own, dropped
    // Its own plans and runs, and those it is assigned to, a field role records
    // in full; of any other plan it only starts, resets and finishes the run.
    return owner || arOnly(w, kPlanRunFields);
}

bool arIsStock(const Json* item) { return item && isTrue(*item, "consumable"); }
bool arIsMedication(const Json* item) { return item && text(*item, "category") == "medication"; }

bool arEquipment(const WriteCase& w) {
    const Caller& c = w.caller;
    const bool stock = arIsStock(w.before) || arIsStock(w.after);
    if (stock) {
        // The vet keeps the medication stock; field roles move every other stock.
        const bool medication = (!w.before || arIsMedication(w.before)) && (!w.after || arIsMedication(w.after));
        if (c.is(kVet) && medication) return true;
        return c.is(kFieldRoles) && w.before && w.after && !medication && !arIsMedication(w.before) && arOnly(w, {"qty", "log", "movedIds"});
    }
    if (!c.is(kFieldRoles) || !w.before || !w.after) return false;
    // Plans mark items in use, bring them back with the kilometres, and the
    // post-run check reports damage; the register's fields stay.
    if (!arOnly(w, {"inUse", "status", "postRun", "postRunBy", "kmSinceService", "issue", "issueBy", "issueDate", "issueSev", "log"}))
        return false;
    static const Keys statuses = {"ready", "in_use", "needs_repair", "out"};
    if (!arSame(member(*w.before, "status"), member(*w.after, "status")) && !statuses.count(text(*w.after, "status"))) return false;
    return arAppendOnly(member(*w.before, "log"), member(*w.after, "log"));
}

bool arOwnNote(const WriteCase& w) {
    if (!w.caller.is(kStaff)) return false;
    if (!w.before) return w.after && text(*w.after, "by") == w.caller.uid;
    return text(*w.before, "by") == w.caller.uid;
}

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

bool arDirectory(const WriteCase& w) { return w.id == w.caller.uid && w.caller.is(kMembers); }

// A device registers itself for pushes under "<uid>_<token part>", for its own member only.
bool arDevice(const WriteCase& w) {
    if (!w.caller.is(kMembers) || w.id.rfind(w.caller.uid + "_", 0) != 0) return false;
    return !w.after || text(*w.after, "uid") == w.caller.uid;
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
    row({"care", S, {}, S | B, M | kVet, M, {"createdBy"}, arCare, "breeders: change and remove heats (`type` \"Läufigkeit\"), change entries taken over from a pup (`brFrom`)"});
    row({"careEvents", S, {}, M | kVet, M, M, {"createdBy"}, nullptr});
    row({"observations", S, {}, S, M | kVet, M, {"createdBy"}, nullptr});
    row({"opStatus", S, {}, M, M, M, {"createdBy"}, nullptr});
    row({"medLog", S, {}, A, 0, 0, {}, nullptr, "entries are never changed or removed"});
    row({"haudit", M | kVet, {}, A, 0, 0, {"by"}, nullptr, "entries are never changed or removed"});
    row({"tasks", M, {{A, "assignee", Bind::uid}, {B, "assignee", Bind::value, ""}, {B, "brKey", Bind::present}}, M, M, M,
         {"createdBy"}, arTasks,
         "assignee: finish its open task (`done` true, `doneBy` = caller, `doneAt`, `feedback`); breeders: create, move (`due`) and "
         "remove breeding stage tasks (`brKey` set)"});
    row({"teams", S, {}, M, M, M, {"createdBy"}, nullptr});
    row({"trainings", M, {{F, "createdBy", Bind::uid}, {F, "assignedTo", Bind::containsUid}, {F, "date", Bind::present}}, M, M, M,
         {"createdBy"}, arTrainings,
         "field roles: create their own (`createdBy` = caller); change in full the plans and runs they created or are assigned to, "
         "remove those they created; of any other plan only the run fields (`status`, `startedAt`, `startedBy`, `closed`, `distKm`, "
         "`durationMin`, `resultNote`, `doneBy`, `doneAt`, `source`, `weather`)"});
    row({"equipment", M | F, {{kVet, "category", Bind::value, "medication"}}, M, M, M, {"createdBy"}, arEquipment,
         "field roles: on items `inUse`, `status` (\"ready\", \"in_use\", \"needs_repair\", \"out\"), `postRun`, `postRunBy`, "
         "`kmSinceService`, the damage report (`issue`, `issueBy`, `issueDate`, `issueSev`) and new `log` entries; move stock "
         "(`qty`, `log`, `movedIds`) that is not medication. vet: create, change and remove medication stock (`consumable`, `category` "
         "\"medication\")"});
    row({"contacts", S, {}, M, M, M, {"createdBy"}, nullptr});
    row({"events", S, {}, M, M, M, {"createdBy"}, nullptr});
    row({"notes", S, {}, S, M, M, {"by", "createdBy"}, arOwnNote, "every role but other: change and remove its own notes (`by` = caller)"});
    row({"pens", S, {}, M, M, M, {"createdBy"}, nullptr});
    row({"guests", M | F, {}, M, M, M, {"createdBy"}, nullptr});
    row({"races", M | F, {}, M, M, M, {"createdBy"}, nullptr});
    row({"raceEvents", M | F, {}, M | F, M | F, M, {"by"}, nullptr});
    row({"raceDogs", M | F, {}, M, M, M, {"createdBy"}, nullptr});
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
    row({"directory", A, {}, M, M, M, {}, arDirectory, "every member: its own entry"});
    row({"devices", M, {}, 0, 0, 0, {"uid"}, arDevice, "every member: its own devices (id \"<uid>_…\", `uid` = caller)"});
    row({"live", A, {}, 0, 0, 0, {"ownerUid"}, arLive,
         "managers and field roles: their own position (id and `ownerUid` = caller); every member removes its own"});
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

Caller callerOf(const std::string& uid, const Json* activeMemberDoc) {
    Caller c;
    c.uid = uid;
    if (!activeMemberDoc) return c;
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
                break;
            }
        }
    }
    return false;
}

bool mayWrite(const CollectionRule& rule, const WriteCase& w) {
    if (!w.before && !w.after) return w.caller.is(rule.remove) || (rule.limited && w.caller.is(kMembers));  // already gone
    // Authorship: the writer on create, unchanged after. A manager's backup
    // restore brings back a removed document in exactly the name it had.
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
    const unsigned full = !w.before ? rule.create : !w.after ? rule.remove : rule.change;
    if (w.caller.is(full)) return true;
    return rule.limited && w.caller.who && rule.limited(w);
}

}  // namespace zelvori::emulator
