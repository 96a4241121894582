/*
 * Reads and writes what the repository holds about a race: start records in "raceDogs", events in
 * "raceEvents" and the race itself in "races". The functions that build an event or a closing
 * patch return a document and write nothing; storing it is up to the caller. raceLog, raceFreeze,
 * raceDelete and raceDogDrop write on their own. A drop touches several collections, so its
 * documents get ids made from race and dog, and the later writes carry a mark taken from the drop
 * event.
 */
#include "races/race_store.h"

#include "core/roles.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "races/race_day.h"
#include "races/races.h"

#include <QString>
#include <algorithm>
#include <vector>

namespace zelvori::races {

namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// An absent value is stored as an explicit null, so the field is there in each event built with
// it.
Doc orNull(const std::optional<std::string>& value) { return value ? Doc(*value) : Doc(); }

Doc event(const std::string& raceId, const char* kind) {
    Doc ev = Doc::object();
    ev["raceId"] = raceId;
    ev["kind"] = kind;
    return ev;
}

}  // namespace

// Gives copies of the records, so a caller may remove them from the collection while walking the
// result.
DocList raceDogDocs(const DogRepository& repo, const std::string& raceId) {
    DocList out;
    for (const auto& [id, rec] : repo.collection("raceDogs"))
        if (str(rec, "raceId") == raceId) out.emplace_back(id, rec);
    return out;
}

DocList raceEvents(const DogRepository& repo, const std::string& raceId, const std::string& kind) {
    DocList out;
    for (const auto& [id, ev] : repo.collection("raceEvents"))
        if (str(ev, "raceId") == raceId && str(ev, "kind") == kind) out.emplace_back(id, ev);
    // Oldest first by the text of `at`; events with equal times keep collection order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return str(a.second, "at") < str(b.second, "at"); });
    return out;
}

std::string _byName(const DogRepository& repo) {
    const std::string& name = repo.membership().name;
    return name.empty() ? repo.email() : name;
}

namespace {
Doc logEvent(const DogRepository& repo, const std::string& raceId, const std::string& action, const Doc& before, const Doc& after) {
    Doc ev = event(raceId, "log");
    ev["action"] = action;
    ev["by"] = repo.uid();
    ev["byName"] = _byName(repo);
    // Unlike the null fields of other events, a missing before or after is left out of the log
    // line altogether.
    if (!before.is_null()) ev["before"] = before;
    if (!after.is_null()) ev["after"] = after;
    return ev;
}
}  // namespace

std::string raceLog(DogRepository& repo, const std::string& raceId, const std::string& action, const Doc& before,
                    const Doc& after) {
    return repo.add("raceEvents", logEvent(repo, raceId, action, before, after));
}

void raceDelete(DogRepository& repo, const std::string& raceId) {
    for (const auto& [id, rec] : raceDogDocs(repo, raceId)) repo.removeDoc("raceDogs", id);
    // The ids are gathered first because removing a document changes the map being walked. The
    // race itself goes last, after what refers to it.
    std::vector<std::string> events;
    for (const auto& [id, ev] : repo.collection("raceEvents"))
        if (str(ev, "raceId") == raceId) events.push_back(id);
    for (const std::string& id : events) repo.removeDoc("raceEvents", id);
    repo.removeDoc("races", raceId);
}

void raceFreeze(DogRepository& repo, const std::string& raceId) {
    const DocMap& races = repo.collection("races");
    const auto it = races.find(raceId);
    if (it == races.end()) return;
    // A snapshot marks the race as frozen, so a second call neither rewrites the records nor logs
    // again.
    if (const Doc* snap = field(it->second, "startSnapshot"); snap && !snap->is_null()) return;
    const Doc race = it->second;  // the writes below change the live map

    const long long nowMs = now().toMSecsSinceEpoch();
    const FrozenStart frozen =
        raceFreezeStart(raceId, race, [&repo](const std::string& dogId) { return repo.nameOf(dogId); }, nowMs);
    // The start records go in before the snapshot. Were the snapshot first and a record write then
    // threw, the next call would return early and the missing records would never be made.
    for (const auto& [id, rec] : frozen.records) repo.put("raceDogs", id, rec);
    Doc fields = Doc::object();
    fields["startSnapshot"] = frozen.snapshot;
    repo.patch("races", raceId, fields);
    Doc after = Doc::object();
    after["startedCount"] = frozen.snapshot["startedCount"];
    raceLog(repo, raceId, "frozen", nullptr, after);
}

// ---- Event records ----

Doc raceStayEvent(const std::string& raceId, const std::string& checkpointId, long long inAt, long long dogsIn,
                  const std::string& by) {
    Doc ev = event(raceId, "cp");
    ev["checkpointId"] = checkpointId;
    ev["inAt"] = inAt;
    ev["dogsIn"] = dogsIn;
    // Null means the team is still at the checkpoint; the patch from raceStayOut fills both fields
    // later.
    ev["outAt"] = nullptr;
    ev["dogsOut"] = nullptr;
    ev["by"] = by;
    return ev;
}

Doc raceStayOut(long long outAt, long long dogsOut) {
    Doc patch = Doc::object();
    patch["outAt"] = outAt;
    patch["dogsOut"] = dogsOut;
    return patch;
}

Doc raceRestEvent(const std::string& raceId, long long start, const std::string& by) {
    Doc ev = event(raceId, "rest");
    ev["start"] = start;
    // Null while the rest is running; raceRestEnd supplies the end.
    ev["end"] = nullptr;
    ev["by"] = by;
    return ev;
}

Doc raceRestEnd(long long end) {
    Doc patch = Doc::object();
    patch["end"] = end;
    return patch;
}

Doc raceDropEvent(const std::string& raceId, const DropInput& drop, const std::string& by) {
    Doc ev = event(raceId, "drop");
    ev["dogId"] = drop.dogId;
    ev["checkpointId"] = orNull(drop.checkpointId);
    ev["date"] = drop.date;
    ev["time"] = drop.time;
    ev["reason"] = drop.reason;
    ev["reasonText"] = trimmed(drop.reasonText);
    ev["vetCheck"] = drop.vetCheck;
    ev["vetNote"] = trimmed(drop.vetNote);
    ev["handoverTo"] = drop.handoverTo;
    ev["pickupStatus"] = drop.pickupStatus;
    ev["by"] = by;
    return ev;
}

// Fixed ids make a repeated report of the same dog meet the document already there: race "r1" and
// dog "d1" give "r1__d1__drop". dropCareId builds the same text, which does not clash because it
// is used in "care" and not in "raceEvents".
std::string dropEventId(const std::string& raceId, const std::string& dogId) { return raceId + "__" + dogId + "__drop"; }
std::string dropLogId(const std::string& raceId, const std::string& dogId) { return raceId + "__" + dogId + "__droplog"; }
std::string dropCareId(const std::string& raceId, const std::string& dogId) { return raceId + "__" + dogId + "__drop"; }

namespace {

bool isDropOf(const Doc& ev, const std::string& raceId, const std::string& dogId) {
    return str(ev, "kind") == "drop" && str(ev, "raceId") == raceId && str(ev, "dogId") == dogId;
}

std::optional<std::string> textOrNone(const Doc& doc, const char* key) {
    const Doc* v = field(doc, key);
    // A stored null, as orNull writes it for a drop without a checkpoint, reads back as none.
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace

// Tells whether the dog is already out, by its start record or by a drop event. It can write: when
// the event exists but the record is not marked, the record is brought in line with the event.
bool raceDropStanding(DogRepository& repo, const std::string& raceId, const Doc& race, const std::string& dogId) {
    const std::string recordId = raceId + "__" + dogId;
    const DocMap& records = repo.collection("raceDogs");
    const auto rec = records.find(recordId);
    if (rec != records.end() && boolean(rec->second, "dropped")) return true;
    const DocMap& events = repo.collection("raceEvents");
    const auto ev = events.find(dropEventId(raceId, dogId));
    if (ev == events.end() || !isDropOf(ev->second, raceId, dogId)) return false;
    if (rec != records.end()) {
        const std::optional<std::string> cpId = textOrNone(ev->second, "checkpointId");
        const Doc* cp = cpId ? findCheckpoint(race, *cpId) : nullptr;
        const Doc patch = dropRecordPatch(rec->second, cpId, cp);
        repo.patch("raceDogs", recordId, patch);
    }
    // True even without a start record, since the event alone settles the drop.
    return true;
}

bool raceDogDrop(DogRepository& repo, const std::string& raceId, const Doc& race, const DropInput& drop, const Doc* checkpoint) {
    // False tells the caller that this drop was not recorded because an earlier one stands.
    if (raceDropStanding(repo, raceId, race, drop.dogId)) return false;
    const std::string uid = repo.uid();

    // The drop event decides whose drop stands when several machines report
    // the dog: the first to reach the cloud. What else a drop writes follows
    // it, so record, event, care entry and log line tell of one drop.
    const std::string eventId = dropEventId(raceId, drop.dogId);
    repo.addOnce("raceEvents", eventId, raceDropEvent(raceId, drop, uid), OnceWrite{{"raceId", "kind", "dogId"}, {}, nullptr});
    const Doc mark = repo.onceMark("raceEvents", eventId);

    const std::string recordId = raceId + "__" + drop.dogId;
    const DocMap& records = repo.collection("raceDogs");
    if (const auto rec = records.find(recordId); rec != records.end()) {
        Doc patch = dropRecordPatch(rec->second, drop.checkpointId, checkpoint);
        // Ties the patch to the drop event, like the mark handed to the addOnce calls below.
        patch[std::string(kAfterKey)] = mark;
        repo.patch("raceDogs", recordId, patch);
    } else {
        // Without a start record the dog would keep running and could be
        // dropped again. One the cloud holds already (frozen elsewhere) only
        // gets the drop: its start stays.
        Doc onServer = dropRecordPatch(Doc::object(), drop.checkpointId, checkpoint);
        // A null here would be written over a distance the existing record may hold, so the field
        // is taken out.
        if (onServer["distanceCompleted"].is_null()) onServer.erase("distanceCompleted");
        repo.addOnce("raceDogs", recordId,
                     dropNewRecord(raceId, race, drop.dogId, repo.nameOf(drop.dogId), drop.checkpointId, checkpoint),
                     OnceWrite{{}, onServer, mark});
    }
    // Other roles still get the event, the record and the log line; the care entry alone is left
    // out.
    if (isManager(repo.membership().role)) {
        const std::optional<std::string> cpName = checkpoint ? std::optional<std::string>(str(*checkpoint, "name")) : std::nullopt;
        const QString note = dropCareNote(str(race, "name"), cpName, drop.reason, drop.reasonText);
        repo.addOnce("care", dropCareId(raceId, drop.dogId), dropCareEntry(drop.dogId, drop.date, note, uid),
                     OnceWrite{{"dogId", "type", "recurrence", "note"}, {}, mark});
    }
    Doc after = Doc::object();
    after["dogId"] = drop.dogId;
    after["name"] = repo.nameOf(drop.dogId);
    OnceWrite line{{"raceId", "kind", "action"}, {}, mark};
    // Race, kind and action are alike for all drops of one race, so the dog's id is needed to tell
    // their log lines apart.
    line.sameIf.push_back("after.dogId");
    // Not through raceLog, which adds under no fixed id and would give a repeated report a second
    // line.
    repo.addOnce("raceEvents", dropLogId(raceId, drop.dogId), logEvent(repo, raceId, "dogdrop", nullptr, after), line);
    return true;
}

Doc raceVetEvent(const std::string& raceId, const VetInput& vet, const std::string& by) {
    Doc ev = event(raceId, "vet");
    ev["dogId"] = vet.dogId;
    ev["checkpointId"] = orNull(vet.checkpointId);
    ev["date"] = vet.date;
    ev["time"] = vet.time;
    ev["finding"] = trimmed(vet.finding);
    ev["action"] = trimmed(vet.action);
    ev["vetName"] = trimmed(vet.vetName);
    ev["continueOk"] = vet.continueOk;
    ev["by"] = by;
    return ev;
}

Doc raceNoteEvent(const std::string& raceId, const std::string& text, long long ts, const std::string& by,
                  const std::string& byName) {
    const std::string note = trimmed(text);
    // A blank note gives a null document, so callers must test for it before storing the result.
    if (note.empty()) return nullptr;
    Doc ev = event(raceId, "note");
    ev["type"] = "Other";
    ev["text"] = note;
    ev["ts"] = ts;
    ev["by"] = by;
    ev["byName"] = byName;
    return ev;
}

}  // namespace zelvori::races
