/*
 * Keeps an absence in three collections under one id: the full record in `absences`, its days in
 * `availability` and its kind in `absenceKinds`. Saving and deleting touch all three, so they stay
 * in step. Reading depends on the role: managers get the full records, the role `other` gets
 * nothing, and the remaining roles get the days, with the kind filled in for their own absences.
 * Conflicts and staff status are worked out from these same lists, so they rest on what the role
 * can read.
 */
#include "staff/absences.h"

#include "core/ids.h"
#include "data/dog_repository.h"

#include <map>

namespace zelvori::staff {

namespace {

bool hasKind(const Doc& doc) { return !textOf(doc, "kind").empty(); }

// Whatever is not "sick" or "other", empty text included, becomes "vacation".
std::string normalKind(const std::string& kind) { return kind == "sick" || kind == "other" ? kind : "vacation"; }

}  // namespace

// Name, kind and reason are left out on purpose of privacy: what remains is who is away and when.
// `endedOn` is not copied either; the days come from absRange.
Doc publicAbsence(const Doc& record) {
    const auto range = absRange(record);
    Doc out = Doc::object();
    out["uid"] = textOf(record, "uid");
    const Doc* from = field(record, "from");
    out["from"] = range ? range->from : (from ? parseDay(*from) : std::string());
    // An open end is written as empty text, not as the kOpenEnd marker.
    out["to"] = range && range->to != kOpenEnd ? range->to : std::string();
    // Marks a record that covers no day. Its `from` is then read from the record itself, and its
    // empty `to` must not be taken for an open end.
    out["void"] = !range;
    return out;
}

DocMap withOwnKinds(const DocMap& absences, const DocMap& leaves, std::string_view uid) {
    std::map<std::string, std::string> kinds;
    for (const auto& [id, req] : leaves) {
        // Approved requests of this member are the ones that count. If two name the same absence,
        // the later one in map order wins.
        if (textOf(req, "uid") != uid || textOf(req, "status") != "approved") continue;
        const std::string absenceId = textOf(req, "absenceId");
        if (!absenceId.empty()) kinds[absenceId] = normalKind(textOf(req, "kind"));
    }
    if (kinds.empty()) return absences;
    DocMap out = absences;
    for (auto& [id, a] : out) {
        const auto k = kinds.find(id);
        // A kind already present is kept; the request just fills a gap.
        if (k != kinds.end() && textOf(a, "uid") == uid && !hasKind(a)) a["kind"] = k->second;
    }
    return out;
}

bool staffManager(const DogRepository& repo) { return isManager(repo.membership().role); }

DocMap absenceDocs(const DogRepository& repo) {
    if (staffManager(repo)) return repo.collection("absences");
    if (repo.membership().role == Role::other) return {};
    DocMap out = repo.collection("availability");
    const DocMap& kinds = repo.collection("absenceKinds");
    for (auto& [id, a] : out) {
        // Kinds are added to the user's own absences alone; those of colleagues stay without one.
        if (hasKind(a) || textOf(a, "uid") != repo.uid()) continue;
        const auto k = kinds.find(id);
        if (k != kinds.end() && hasKind(k->second)) a["kind"] = textOf(k->second, "kind");
    }
    // Runs second, so a kind from `absenceKinds` takes precedence over one derived from a leave
    // request.
    return withOwnKinds(out, leaveDocs(repo), repo.uid());
}

std::vector<Doc> absenceList(const DogRepository& repo) {
    std::vector<Doc> out;
    // absenceDocs returns a copy that lives as long as the loop, so its documents can be moved out
    // without touching the repository.
    for (auto& [id, a] : absenceDocs(repo)) out.push_back(std::move(a));
    return out;
}

const DocMap& leaveDocs(const DogRepository& repo) { return repo.collection("leaveRequests"); }

std::vector<Doc> leaveList(const DogRepository& repo) {
    std::vector<Doc> out;
    for (const auto& [id, l] : leaveDocs(repo)) out.push_back(l);
    return out;
}

std::vector<StaffConflict> conflictsFor(const DogRepository& repo, const std::vector<std::string>& uids,
                                        std::string_view from, std::string_view to, const Doc& startTime,
                                        const Doc& endTime, const std::optional<std::string>& excludePlanId) {
    const DocMap& plans = repo.collection("trainings");
    // staffConflicts works on whole days; refineByTime then receives its result together with the
    // start and end times.
    return refineByTime(staffConflicts(uids, from, to, absenceList(repo), plans, excludePlanId, leaveList(repo)), plans,
                        from, to, startTime, endTime);
}

StaffStatus statusOf(const DogRepository& repo, std::string_view uid, std::string_view day) {
    return staffStatus(uid, day, absenceList(repo), repo.collection("trainings"), leaveList(repo));
}

std::string saveAbsence(DogRepository& repo, const std::string& uid, const std::string& name, const std::string& kind,
                        const std::string& from, const std::string& to, const std::string& reason,
                        const std::optional<std::string>& endedOn, const std::optional<std::string>& id) {
    const std::string absenceId = id ? *id : newId("a");
    // The record is built from nothing, so a field not set here does not survive an edit. Leaving
    // out `endedOn` is how an absence that was ended early is opened again.
    Doc record = Doc::object();
    record["uid"] = uid;
    record["name"] = name;
    record["kind"] = kind;
    record["from"] = from;
    record["to"] = to;
    record["reason"] = reason;
    if (endedOn && !endedOn->empty()) record["endedOn"] = *endedOn;
    repo.put("absences", absenceId, record);
    repo.put("availability", absenceId, publicAbsence(record));
    repo.put("absenceKinds", absenceId, Doc{{"uid", uid}, {"kind", kind}});
    return absenceId;
}

void endAbsence(DogRepository& repo, const std::string& id, const std::string& endedOn) {
    const DocMap& all = repo.collection("absences");
    const auto it = all.find(id);
    // An unknown id is ignored, so no half-empty absence is created under it.
    if (it == all.end()) return;
    const Doc record = it->second;  // the put below replaces it
    // Going through saveAbsence also renews the entry in `availability`, so the new end reaches
    // the people who read just that.
    saveAbsence(repo, textOf(record, "uid"), textOf(record, "name"), textOf(record, "kind"), textOf(record, "from"),
                textOf(record, "to"), textOf(record, "reason"), endedOn, id);
}

void deleteAbsence(DogRepository& repo, const std::string& id) {
    repo.removeDoc("absences", id);
    repo.removeDoc("availability", id);
    repo.removeDoc("absenceKinds", id);
}

void backfillAbsenceKinds(DogRepository& repo) {
    if (!staffManager(repo)) return;
    const DocMap records = repo.collection("absences");  // puts below notify listeners
    for (const auto& [id, a] : records) {
        const std::string kind = textOf(a, "kind");
        const std::string uid = textOf(a, "uid");
        // Entries that exist are left alone, so a second run writes nothing new. Records without a
        // kind or a member are passed over.
        if (kind.empty() || uid.empty() || repo.collection("absenceKinds").count(id)) continue;
        repo.put("absenceKinds", id, Doc{{"uid", uid}, {"kind", kind}});
    }
}

}  // namespace zelvori::staff
