/*
 * Keeps the dogs and the other collections in memory beside the local store and carries writes
 * through both. A write goes to the store first, so a store that throws leaves the held document
 * alone; the map entry is then replaced between _hold and _release, which keep the index and the
 * lights in step. _changed tells listeners and starts a sync, once per operation when a Batch is
 * open. Finer news gathers in _pendingChanges and goes out from flushChanges on a later turn of
 * the event loop. The lights are computed by ampelFor from the index and the maps, and cached in
 * _lights.
 */
#include "data/dog_repository.h"
#include "data/merge.h"

#include "core/firebase_rest.h"
#include "core/doc_id.h"
#include "core/ids.h"
#include "core/settings.h"
#include "data/area_rules.h"
#include "data/clock.h"
#include "data/dog_index.h"
#include "data/dog_order.h"
#include "data/light_snapshot.h"

#include <QString>
#include <algorithm>

namespace zelvori {

namespace {

// One shared instance, so a caller can bind a reference to it when the data it got is not an
// object.
const Doc& emptyMap() {
    static const Doc empty = Doc::object();
    return empty;
}

const DocMap& emptyDocMap() {
    static const DocMap empty;
    return empty;
}

// A value compared as text the way the sort keys are: missing as "null".
std::string sortText(const Doc* v) {
    if (!v || v->is_null()) return "null";
    return v->is_string() ? v->get<std::string>() : v->dump();
}

}  // namespace

// Groups the writes of one operation so that listeners hear of them once.
class DogRepository::Batch {
public:
    // Batches nest by depth. An audited patch opens depth 1, and the add() behind its audit entry
    // opens depth 2; _changed calls made inside only set _batchChanged, and the real one runs when
    // the count is back at 0.
    explicit Batch(DogRepository& repo) : _repo(repo) { ++_repo._batchDepth; }
    Batch(const Batch&) = delete;
    // The normal end: store errors here reach the caller.
    void done() {
        // Set before anything that can throw: if _changed() fails below, the destructor sees _done
        // and does not lower the depth a second time.
        _done = true;
        if (--_repo._batchDepth == 0 && _repo._batchChanged) {
            _repo._batchChanged = false;
            _repo._changed();
        }
    }
    // An operation that failed half way still tells about what it wrote.
    ~Batch() {
        // Reached without done() when an exception unwinds. A second exception leaving a
        // destructor at that moment would end the program, which is why this path swallows what
        // _changed() throws.
        if (_done) return;
        if (--_repo._batchDepth == 0 && _repo._batchChanged) {
            _repo._batchChanged = false;
            try {
                _repo._changed();
            } catch (...) {
                // the operation's own error is already on its way
            }
        }
    }

private:
    DogRepository& _repo;
    bool _done = false;
};

// "dogs" is not in this list, since the dogs live in _dogs. So add, put, addOnce and removeDoc
// refuse it as unknown, while patch and restoreDocs go through _target and accept it.
const std::vector<std::string>& DogRepository::collectionNames() {
    static const std::vector<std::string> names = {
        "care",     "observations", "careEvents", "opStatus",   "medLog",        "tasks",    "teams",
        "trainings", "equipment",   "contacts",   "events",     "notes",         "pens",     "guests",
        "races",    "raceEvents",   "raceDogs",   "messages",   "quicknotes",    "settings", "brPlans",
        "brMat",    "brPreg",       "brLit",      "brPups",     "brDocs",        "haudit",   "absences",
        "availability", "absenceKinds", "leaveRequests"};
    return names;
}

bool DogRepository::isCollection(const std::string& coll) {
    const auto& names = collectionNames();
    return std::find(names.begin(), names.end(), coll) != names.end();
}

namespace {

// The lights hold their reasons as text: a new language has them written anew.
class LightsFollowLanguage : public QObject {
public:
    // Parented to the repository, so Qt deletes it along with it, and the destructor then takes
    // the listener off the settings, which outlive it.
    LightsFollowLanguage(QObject* repo, std::function<void()> drop)
        : QObject(repo), _drop(std::move(drop)), _lang(AppSettings::instance().lang()) {
        _listener = AppSettings::instance().addListener([this] {
            // A settings notice that leaves the language as it was drops nothing.
            if (AppSettings::instance().lang() == _lang) return;
            _lang = AppSettings::instance().lang();
            _drop();
        });
    }
    ~LightsFollowLanguage() override { AppSettings::instance().removeListener(_listener); }

private:
    std::function<void()> _drop;
    std::string _lang;
    int _listener = -1;
};

}  // namespace

DogRepository::DogRepository(FirebaseRest* rest, LocalStore* store, Membership membership, std::string uid,
                             std::string email, QObject* parent)
    : QObject(parent),
      _rest(rest),
      _store(store),
      _membership(std::move(membership)),
      _uid(std::move(uid)),
      _email(std::move(email)),
      _index(std::make_unique<DogIndex>()) {
    // Creates an empty map for each name. Later lookups with at() in allData and with [] elsewhere
    // rely on the entry being there.
    for (const auto& name : collectionNames()) _collections[name];
    // Both callbacks read the index and the maps at the time they are called, so _index has to
    // exist by then; the initialiser list has already made it.
    _lights = std::make_unique<LightSnapshot>(
        [this](const std::string& dogId, const QDateTime& at) { return ampelFor(dogId, at); },
        [this](const std::string& dogId) {
            // Gives fall due at their time of day.
            for (const auto& [id, doc] : _index->newestFirst("care", dogId))
                if (str(*doc, "type") == "Medikament") return true;
            return false;
        });
    // No pointer is kept: the parent passed here owns the object.
    new LightsFollowLanguage(this, [this] { _lights->dirtyAll(); });
    _day = now().date();
}

DogRepository::DogRepository(FirebaseRest& rest, LocalStore* store, Membership membership, QObject* parent)
    : DogRepository(&rest, store, std::move(membership), rest.uid(), rest.email(), parent) {}

DogRepository::~DogRepository() = default;

// ---------------------------------------------------------------- lifecycle

void DogRepository::start() {
    // The cover comes before the documents because ampelFor reads _trainCoverFrom, and the local
    // documents come before the first sync, so what is on the device is held before a run starts.
    _loadTrainCover();
    _loadAll();
    _pending = _store->pendingCount();
    _startSync();
    // The timer is made once. A second start() reloads and restarts it without connecting the slot
    // again, which would otherwise run twice per interval.
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(10'000);
        connect(_timer, &QTimer::timeout, this, [this] {
            _tick();
            _startSync();
        });
    }
    _timer->start();
}

// stop() is with the synchronisation (dog_repository_sync.cpp): it waits for the run.

void DogRepository::setMemberDetails(const Membership& m) {
    // The role stays as it was at construction; _loadTrainCover matched the stored cover against
    // it.
    _membership.name = m.name;
    _membership.contact = m.contact;
    _membership.noticeVersion = m.noticeVersion;
}

void DogRepository::_loadTrainCover() {
    // Cleared first, so a missing entry, a "from" that is no text or a cover stored for another
    // role leaves it unset instead of keeping an earlier value.
    _trainCoverFrom.reset();
    const auto entry = _store->meta("_sys", "traincover");
    if (!entry || !entry->base) return;
    const Doc& base = *entry->base;
    const Doc* role = field(base, "role");
    const Doc* from = field(base, "from");
    if (role && role->is_string() && role->get<std::string>() == roleName(_membership.role) && from && from->is_string())
        _trainCoverFrom = from->get<std::string>();
}

void DogRepository::_loadAll() {
    // Everything is read into fresh maps first: a read that fails leaves the
    // held maps as they were, and the index is rebuilt over them.
    DocMap dogs;
    // The load targets point at values inside these maps. Nodes of a std::map stay put while
    // others are inserted, so the pointers hold through the loop.
    std::map<std::string, DocMap, std::less<>> fresh;
    std::map<std::string, DogIndex::Builder, std::less<>> builders;
    std::map<std::string, LocalStore::LoadTarget, std::less<>> targets;
    targets["dogs"].map = &dogs;
    try {
        for (const auto& name : collectionNames()) {
            auto& target = targets[name];
            target.map = &fresh[name];
            if (!DogIndex::kept(name)) continue;
            // Each document indexed as it is read, while it is still in the cache.
            DogIndex::Builder& build = builders.emplace(name, _index->builder(name)).first->second;
            // The captured reference is to a node of builders and stays valid as more builders are
            // added.
            target.onRow = [&build](const DocMap::value_type& entry) { build.take(entry); };
        }
        // A collection with no target is answered with nullptr. The maps use std::less<>, so the
        // string_view is looked up without building a string.
        _store->loadAll([&targets](std::string_view coll) -> LocalStore::LoadTarget* {
            auto it = targets.find(coll);
            return it == targets.end() ? nullptr : &it->second;
        });
    } catch (...) {
        for (const auto& name : collectionNames()) _index->rebuild(name, _collections[name]);
        throw;
    }
    for (auto& [name, build] : builders) build.finish();
    // Compared before the swap, while the held maps still have the old content; afterwards there
    // would be nothing left to tell the lights which dogs a document used to belong to.
    _diff("dogs", _dogs, dogs);
    for (auto& [name, docs] : fresh) _diff(name, _collections[name], docs);
    // The nodes, and so the index's pointers, move along.
    _dogs.swap(dogs);
    for (auto& [name, docs] : fresh) _collections[name].swap(docs);
    _storeVersion = _store->dataVersion();
}

// Replaces a whole collection with what was fetched. Documents missing from the fetched map
// disappear here too, apart from those named in queued.
void DogRepository::_takePulled(const std::string& coll, DocMap fetched, const std::set<std::string>& queued) {
    DocMap* target = _target(coll);
    if (!target) return;
    // A document with a queued write, or one deleted elsewhere while a write of it
    // is set aside, keeps its local content, in the store and here.
    for (const auto& id : queued) {
        // For a queued id the local state wins both ways: a document held here overwrites the
        // fetched copy, and one already deleted here is taken out of the fetched map, so that it
        // does not come back before its delete is sent.
        if (auto held = target->find(id); held != target->end())
            fetched.insert_or_assign(id, held->second);
        else
            fetched.erase(id);
    }
    _index->rebuild(coll, fetched);  // the nodes, and so the index's pointers, move along with the swap
    _diff(coll, *target, fetched);
    target->swap(fetched);
}

// First half of replacing or removing a document, to be called while the map still has the old
// content. It marks the dogs of that content and takes the entry out of the index, which points
// into the map. For an id not held yet it just notes the change.
void DogRepository::_hold(const std::string& coll, const std::string& id) {
    const DocMap* map = _target(coll);
    if (!map) return;
    auto it = map->find(id);
    _touch(coll, id, it != map->end() ? &it->second : nullptr);
    if (DogIndex::kept(coll) && it != map->end()) _index->drop(coll, *it);
}

// Second half, called after the map was changed: marks the dogs of the new content and indexes the
// entry. After an erase it finds nothing and adds nothing. When a document that feeds the light
// moves from dog A to dog B, _hold has dirtied A and this dirties B.
void DogRepository::_release(const std::string& coll, const std::string& id) {
    const DocMap* map = _target(coll);
    if (!map) return;
    auto it = map->find(id);
    _touch(coll, id, it != map->end() ? &it->second : nullptr);
    if (DogIndex::kept(coll) && it != map->end()) _index->add(coll, *it);
}

// Without content there is no telling which dog a document belongs to, except in "dogs", where the
// id itself is the dog.
void DogRepository::_touch(const std::string& coll, const std::string& id, const Doc* doc) {
    _pendingChanges.touch(coll, id);
    if (doc) _touchLights(coll, id, *doc);
    else if (coll == "dogs") _lights->dirty(id);
    _postChanges();
}

// Maps a document to the lights it can change: a dog to its own, a training to those of its dogs,
// an entry with a dogId to that dog. The "cfg" settings feed ampelFor for whichever dog is asked,
// so they dirty the lot.
void DogRepository::_touchLights(const std::string& coll, const std::string& id, const Doc& doc) {
    if (coll == "dogs") {
        _lights->dirty(id);
    } else if (coll == "trainings") {
        for (auto dog : DogIndex::trainingDogs(doc)) _lights->dirty(dog);
    } else if (DogIndex::byDogId(coll) && DogIndex::feedsLight(coll)) {
        if (const Doc* dog = field(doc, "dogId"); dog && dog->is_string()) _lights->dirty(dog->get<std::string>());
    } else if (coll == "settings" && id == "cfg") {
        _lights->dirtyAll();
    }
}

// Finds what differs between the held and the fresh map and reports it to the pending changes and
// the lights. It alters neither map; the callers swap them afterwards.
void DogRepository::_diff(const std::string& coll, const DocMap& held, const DocMap& fresh) {
    if (held.empty() && fresh.empty()) return;
    if (held.empty() || fresh.empty()) {
        // A first load or a wipe: no need to look at each document.
        _pendingChanges.touchAll(coll);
        if (coll == "dogs" || DogIndex::feedsLight(coll) || coll == "settings") _lights->dirtyAll();
        _postChanges();
        return;
    }
    bool any = false;
    auto changedDoc = [&](const std::string& id, const Doc* before, const Doc* after) {
        any = true;
        _pendingChanges.touch(coll, id);
        // Both versions are looked at, since an edit may have moved the document to another dog
        // and then two lights are out of date.
        if (before) _touchLights(coll, id, *before);
        if (after) _touchLights(coll, id, *after);
    };
    // Both maps are sorted by id, so one walk side by side is enough. With held {a, b} and fresh
    // {b, c}, a is reported as gone, b is compared by value, and c is reported as new.
    auto a = held.begin(), b = fresh.begin();
    while (a != held.end() || b != fresh.end()) {
        if (b == fresh.end() || (a != held.end() && a->first < b->first)) {
            changedDoc(a->first, &a->second, nullptr);
            ++a;
        } else if (a == held.end() || b->first < a->first) {
            changedDoc(b->first, nullptr, &b->second);
            ++b;
        } else {
            if (a->second != b->second) changedDoc(a->first, &a->second, &b->second);
            ++a;
            ++b;
        }
    }
    if (any) _postChanges();
}

// Many touches in one turn of the event loop share one queued call: the flag blocks further posts
// until flushChanges clears it. The call is bound to this object, so Qt drops it if the repository
// is destroyed first.
void DogRepository::_postChanges() {
    if (_changesPosted) return;
    _changesPosted = true;
    QMetaObject::invokeMethod(this, [this] { flushChanges(); }, Qt::QueuedConnection);
}

bool DogRepository::_turnDay() {
    const QDate today = now().date();
    if (today == _day) return false;
    // An unset day is only filled in; it does not count as a change of day.
    const bool first = !_day.isValid();
    _day = today;
    if (first) return false;
    // Every light is judged by the day, and pages that show "today" move on.
    _pendingChanges.newDay = true;
    _pendingChanges.allLights = true;
    // With allLights set the single ids say nothing more, so the set is emptied.
    _pendingChanges.lights.clear();
    return true;
}

void DogRepository::flushChanges() {
    // Cleared at the start, so that a write made by a slot of changes() below can post a flush of
    // its own.
    _changesPosted = false;
    // The result is not needed here: a new day has left its marks in _pendingChanges, which is
    // taken over below.
    _turnDay();
    bool all = false;
    auto lights = _lights->settle(now(), all);
    Changes what = std::move(_pendingChanges);
    // A moved-from object has no defined content, so it is replaced. This happens before the emit,
    // and what slots touch in the meantime gathers in the fresh one.
    _pendingChanges = Changes();
    what.allLights = what.allLights || all;
    if (!what.allLights) what.lights.merge(lights);
    if (what.empty()) return;
    emit changes(what);
}

// Lights can change with the clock alone, with no write behind it. This settles them, adds the
// outcome to the pending changes and leaves the emitting to flushChanges; when neither the day nor
// a light moved, nothing is posted.
void DogRepository::_tick() {
    const bool day = _turnDay();
    bool all = false;
    auto lights = _lights->settle(now(), all);
    if (!day && !all && lights.empty()) return;
    _pendingChanges.allLights = _pendingChanges.allLights || all;
    if (!_pendingChanges.allLights) _pendingChanges.lights.merge(lights);
    _postChanges();
}

// Answers from the snapshot, whereas ampelFor computes anew on each call.
const AmpelResult& DogRepository::light(const std::string& dogId) const { return _lights->of(dogId, now()); }

void DogRepository::_notify() { emit changed(); }

void DogRepository::_startSync(bool force) {
    if (_stopped) return;
    // Runs guard themselves against overlap; nobody waits for this one.
    [[maybe_unused]] auto run = sync(force);
}

// Inside a batch this is only remembered, and the outermost Batch calls it again at depth 0.
// Outside one, the pending count is refreshed before listeners hear, so they read the number that
// includes this write.
void DogRepository::_changed() {
    if (_batchDepth > 0) {
        _batchChanged = true;
        return;
    }
    _pending = _store->pendingCount();
    _notify();
    _startSync();
}

// ---------------------------------------------------------------- writes

namespace {
// Entries a write adds to a list merged by entry get an id, so that they
// merge by it (two equal log lines stay two).
Doc withIds(const std::string& coll, const Doc& written, const Doc* before) {
    return withEntryIds(coll, written, before, [] { return newId("l"); });
}

// The write as queued: lists of entries (and maps of independent keys) carry
// what they started from, so the sender applies only what this write added and
// removed (a stock movement is re-applied by its own rule instead).
Doc withListStarts(const std::string& coll, const Doc& written, const Doc* before) {
    // The starting lists travel with the queued write under "__listBase"; callers put the document
    // without that key into the held maps. With no such lists the write is queued as it is.
    Doc starts = entryListsBefore(coll, written, before);
    if (starts.empty()) return written;
    Doc out = written;
    out["__listBase"] = std::move(starts);
    return out;
}

// Ids reach the store and, through the outbox, a cloud path.
void requireId(const std::string& id) {
    if (!isValidDocId(id)) throw InvalidDocId(id);
}
}  // namespace

// Gives nullptr for an unknown name, which callers turn into an error or a skip. The check comes
// before the [] because that would create a map for a mistyped name.
DocMap* DogRepository::_target(const std::string& coll) {
    if (coll == "dogs") return &_dogs;
    if (!isCollection(coll)) return nullptr;
    return &_collections[coll];
}

std::string DogRepository::_now() const { return isoInstant(now()); }

std::string DogRepository::add(const std::string& coll, const Doc& data, bool audit) {
    if (!isCollection(coll)) throw UnknownCollection(coll);
    Batch batch(*this);
    // The id's prefix is the first letter of the collection: "medLog" gives "m", "care" gives "c".
    const std::string id = newId(coll.substr(0, 1));

    // For an audited status the light is computed now, before the new status is stored and
    // indexed; later it would already reflect the new one.
    Doc before;  // null: none
    if (audit && coll == "opStatus") {
        const auto light = ampelFor(textOf(data, "dogId"));
        before = Doc::object();
        before["level"] = static_cast<int>(light.level);
        before["source"] = light.source;
        before["health"] = static_cast<int>(light.autoLevel);
    }

    Doc doc = withIds(coll, data.is_object() ? data : Doc::object(), nullptr);
    // Set after the caller's data was copied, so an "at" passed in is overwritten.
    doc["at"] = _now();
    _store->saveLocal(coll, id, doc);
    _hold(coll, id);
    // Copied, not moved, because the audit below still needs doc.
    _collections[coll][id] = doc;
    _release(coll, id);
    if (audit) _auditAdd(coll, id, doc, before);
    _changed();
    batch.done();
    return id;
}

// Replaces the whole document: fields missing from data are gone afterwards, where patch would
// keep them.
void DogRepository::put(const std::string& coll, const std::string& id, const Doc& data) {
    if (!isCollection(coll)) throw UnknownCollection(coll);
    requireId(id);
    auto held = _collections[coll].find(id);
    const Doc* before = held != _collections[coll].end() ? &held->second : nullptr;
    Doc doc = withIds(coll, data.is_object() ? data : Doc::object(), before);
    doc["at"] = _now();
    // before points into the map, so the list starts have to be taken from it here, ahead of the
    // assignment that overwrites the old content.
    _store->saveLocal(coll, id, withListStarts(coll, doc, before));
    _hold(coll, id);
    _collections[coll][id] = std::move(doc);
    _release(coll, id);
    _changed();
}

bool DogRepository::addOnce(const std::string& coll, const std::string& id, const Doc& data, const OnceWrite& how) {
    if (!isCollection(coll)) throw UnknownCollection(coll);
    requireId(id);
    Doc doc = data.is_object() ? data : Doc::object();
    // A record already held that matches in the sameIf fields ends the call before anything is
    // written, and false tells the caller so.
    if (auto held = _collections[coll].find(id); held != _collections[coll].end() && sameRecord(held->second, doc, how.sameIf))
        return false;
    doc["at"] = _now();
    // Two versions go to the store: doc is the plain content, also held in the map, and op is that
    // content plus the conditions for sending it.
    Doc op = doc;
    op[std::string(kCreateOnceKey)] = true;
    if (!how.sameIf.empty()) op[std::string(kSameIfKey)] = how.sameIf;
    if (how.orPatch) op[std::string(kOrPatchKey)] = *how.orPatch;
    if (!how.after.is_null()) op[std::string(kAfterKey)] = how.after;
    _store->saveLocal(coll, id, doc, op);
    _hold(coll, id);
    _collections[coll][id] = std::move(doc);
    _release(coll, id);
    _changed();
    return true;
}

Doc DogRepository::onceMark(const std::string& coll, const std::string& id) const {
    const DocMap& docs = collection(coll);
    const auto held = docs.find(id);
    // A document not held gives a null "doc", so absence is recorded too.
    return Doc{{"coll", coll}, {"id", id}, {"doc", held != docs.end() ? held->second : Doc()}};
}

// Two records count as the same when each named field is present in both, not null in the found
// one, and equal. With no names to compare, or with something that is no object, the answer is
// false.
bool DogRepository::sameRecord(const Doc& found, const Doc& mine, const std::vector<std::string>& sameIf) {
    if (sameIf.empty() || !found.is_object() || !mine.is_object()) return false;
    const auto at = [](const Doc& doc, const std::string& name) -> const Doc* {
        const Doc* v = &doc;
        for (std::size_t from = 0; v;) {
            // Dotted names walk into nested objects. For "a.b" the first round finds the dot at 1
            // and steps into "a", the second finds no dot, reads "b" and stops; a step into
            // something that is no object gives nullptr.
            const std::size_t dot = name.find('.', from);
            v = v->is_object() ? field(*v, name.substr(from, dot == std::string::npos ? std::string::npos : dot - from)) : nullptr;
            if (dot == std::string::npos) break;
            from = dot + 1;
        }
        return v;
    };
    return std::all_of(sameIf.begin(), sameIf.end(), [&](const std::string& name) {
        const Doc* a = at(found, name);
        const Doc* b = at(mine, name);
        return a && b && !a->is_null() && *a == *b;
    });
}

void DogRepository::patch(const std::string& coll, const std::string& id, const Doc& fields, bool audit) {
    DocMap* target = _target(coll);
    if (!target) throw UnknownCollection(coll);
    requireId(id);
    // A change replayed on the server's copy (a stock movement) carries ids, so
    // a sender that lost the server's answer can tell that it already landed.
    const WritePolicy* policy = writePolicy(coll);
    // A movement needs a replay policy for the collection that recognises the fields. It is then
    // prepared by that policy and queued without list starts; other patches go through withIds.
    const bool movement = fields.is_object() && policy && policy->replay && policy->replay->is(fields);
    auto held = target->find(id);
    const Doc given = movement ? policy->replay->prepare(fields, [] { return newId("mv"); })
                               : withIds(coll, fields.is_object() ? fields : emptyMap(),
                                         held != target->end() ? &held->second : nullptr);
    Batch batch(*this);

    if (audit) {
        auto it = target->find(id);
        if (it != target->end()) {
            const Doc old = it->second;  // the audit write below may touch the maps
            for (const AuditNote& note : areaRules().auditPatched(coll, id, old, given)) _haLog(note);
        }
    }

    // Keys meant for the outbox are queued with the patch but kept out of the document, both in
    // the store and in the map.
    Doc docFields = Doc::object();
    for (auto it = given.begin(); it != given.end(); ++it)
        if (!isOutboxOnly(it.key())) docFields[it.key()] = it.value();

    // Looked up again, since the audit entries above went through add() and changed the maps.
    auto it = target->find(id);
    _store->patchLocal(coll, id, movement ? given : withListStarts(coll, given, it != target->end() ? &it->second : nullptr),
                       docFields);

    // The merge is shallow. Held {"a":1,"b":{"x":1}} patched with {"b":{"y":2}} becomes
    // {"a":1,"b":{"y":2}}. An id not held yet starts from an empty object.
    Doc merged = it != target->end() && it->second.is_object() ? it->second : Doc::object();
    for (auto f = docFields.begin(); f != docFields.end(); ++f) merged[f.key()] = f.value();
    _hold(coll, id);
    (*target)[id] = std::move(merged);
    _release(coll, id);
    _changed();
    batch.done();
}

// Without a dogId a new id is made and returned, and there is no earlier version to audit. The
// given dog replaces the held one as a whole.
std::string DogRepository::save(const std::optional<std::string>& dogId, const Doc& dog) {
    const std::string id = dogId ? *dogId : newId("d");
    requireId(id);
    const Doc& given = dog.is_object() ? dog : emptyMap();
    Batch batch(*this);

    if (dogId) {
        auto it = _dogs.find(id);
        if (it != _dogs.end()) {
            const Doc old = it->second;
            for (const AuditNote& note : areaRules().auditSaved(id, old, given)) _haLog(note);
        }
    }

    auto held = _dogs.find(id);
    const Doc* before = held != _dogs.end() ? &held->second : nullptr;
    Doc doc = withIds("dogs", given, before);
    // The policy may alter the document before it is stored. The two stamps follow it, so neither
    // the policy nor the caller decides who saved and when.
    if (const WritePolicy* policy = writePolicy("dogs"); policy && policy->onSave)
        policy->onSave(doc, SaveContext{_uid, now(), [](std::string_view prefix) { return newId(prefix); }});
    doc["updatedAt"] = _now();
    doc["updatedBy"] = _uid;

    _store->saveLocal("dogs", id, withListStarts("dogs", doc, before));
    _hold("dogs", id);
    _dogs[id] = std::move(doc);
    _release("dogs", id);
    _changed();
    batch.done();
    return id;
}

void DogRepository::removeDoc(const std::string& coll, const std::string& id, bool audit, const Doc& ifKept) {
    if (!isCollection(coll)) throw UnknownCollection(coll);
    requireId(id);
    Batch batch(*this);
    auto& map = _collections[coll];

    // The audit reads the held document, so it has to run before the erase further down.
    if (audit) {
        auto it = map.find(id);
        // The entry is made before it is written, so the document is read in place.
        if (it != map.end())
            if (auto note = areaRules().auditRemoved(coll, id, it->second)) _haLog(*note);
    }

    // A non-empty ifKept object is queued along with the delete under its own key; otherwise a
    // plain delete is queued.
    if (ifKept.is_object() && !ifKept.empty())
        _store->deleteLocal(coll, id, Doc{{std::string(kIfKeptKey), ifKept}});
    else
        _store->deleteLocal(coll, id);
    _hold(coll, id);
    map.erase(id);
    _release(coll, id);
    _changed();
    batch.done();
}

// Removes just the dog's own document and writes no audit entry; documents in other collections
// that name the dog are not touched here.
void DogRepository::remove(const std::string& dogId) {
    requireId(dogId);
    _store->deleteLocal("dogs", dogId);
    _hold("dogs", dogId);
    _dogs.erase(dogId);
    _release("dogs", dogId);
    _changed();
}

void DogRepository::restoreDoc(const std::string& coll, const std::string& id, const Doc& data) {
    restoreDocs({{coll, id, data}});
}

void DogRepository::restoreDocs(std::vector<DocWrite> docs) {
    // Entries of unknown collections are dropped without an error. This comes before pointers into
    // docs are collected, because erasing moves the elements.
    std::erase_if(docs, [this](const DocWrite& w) { return !_target(w.collection); });
    std::vector<const DocWrite*> writes;
    writes.reserve(docs.size());
    for (DocWrite& w : docs) {
        // The ids are checked ahead of the one store call, so a bad id throws before anything of
        // the set is written.
        requireId(w.id);
        if (!w.doc.is_object()) w.doc = Doc::object();
        writes.push_back(&w);
    }
    _store->saveLocalAll(writes);
    for (DocWrite& w : docs) {
        // No "at" is set here, so restored documents keep the one they came with.
        _hold(w.collection, w.id);
        (*_target(w.collection))[w.id] = std::move(w.doc);
        _release(w.collection, w.id);
    }
}

// Leaves a record under the member's own id, so beginning again overwrites it. "restores" is not
// among the held collections, which is why the store is written directly and no map or index is
// involved. For other roles the call does nothing.
void DogRepository::beginRestore() {
    if (_membership.role != Role::admin) return;
    Doc record = Doc::object();
    record["by"] = _uid;
    record["at"] = _now();
    _store->saveLocal("restores", _uid, record);
}

void DogRepository::endRestore() {
    if (_membership.role != Role::admin) return;
    _store->deleteLocal("restores", _uid);
}

// ---------------------------------------------------------------- audit

void DogRepository::haLog(const std::string& kind, const std::string& dogId, const std::string& entityId,
                          const Doc& old, const Doc& newer, const std::string& reason) {
    // One moment feeds "ts", "date" and "time", so they cannot disagree when the clock passes
    // midnight between them.
    const QDateTime moment = now();
    Doc entry = Doc::object();
    entry["dogId"] = dogId;
    entry["kind"] = kind;
    entry["entityId"] = entityId;
    entry["old"] = old;
    entry["new"] = newer;
    entry["reason"] = reason;
    entry["by"] = _uid;
    entry["byName"] = _membership.name.empty() ? _email : _membership.name;
    entry["ts"] = static_cast<std::int64_t>(moment.toMSecsSinceEpoch());
    entry["date"] = isoDay(moment);
    entry["time"] = moment.toString(QStringLiteral("HH:mm")).toStdString();
    // Passing false keeps an audit entry from asking for an audit entry of its own.
    add("haudit", entry, false);
}

void DogRepository::_auditAdd(const std::string& coll, const std::string& id, const Doc& doc, const Doc& before) {
    // Care events and medication entries refer to a care by "careId"; it is looked up so that the
    // rules can describe the entry. If that care is not held, they get nullptr.
    const Doc* careOf = nullptr;
    if (coll == "careEvents" || coll == "medLog") {
        const auto& care = _collections["care"];
        auto it = care.find(textOf(doc, "careId"));
        if (it != care.end()) careOf = &it->second;
    }
    const Doc careCopy = careOf ? *careOf : Doc();  // haLog writes into the maps
    auto entry = areaRules().auditAdded(coll, id, doc, careOf ? &careCopy : nullptr, before.is_object() ? before : emptyMap());
    if (entry) _haLog(*entry);
}

void DogRepository::_haLog(const AuditNote& note) {
    haLog(note.kind, note.dogId, note.entityId, note.old, note.newer, note.reason);
}

// ---------------------------------------------------------------- reads

const DocMap& DogRepository::collection(const std::string& coll) const {
    auto it = _collections.find(coll);
    return it == _collections.end() ? emptyDocMap() : it->second;
}

std::vector<std::pair<std::string, const DocMap*>> DogRepository::allData() const {
    std::vector<std::pair<std::string, const DocMap*>> out;
    out.emplace_back("dogs", &_dogs);
    for (const auto& name : collectionNames()) out.emplace_back(name, &_collections.at(name));
    return out;
}

// Dogs are searched before guests, so an id found in both gives the dog's name. Guests carry a
// symbol after the name, and an unknown id gives an empty text.
std::string DogRepository::nameOf(const std::string& dogId) const {
    if (dogId.empty()) return {};
    if (auto it = _dogs.find(dogId); it != _dogs.end()) return str(it->second, "name");
    const auto& guests = collection("guests");
    if (auto it = guests.find(dogId); it != guests.end()) return str(it->second, "name") + " \U0001F3AB";
    return {};
}

DocList DogRepository::sorted() const {
    DocList out;
    out.reserve(_dogs.size());
    for (const auto* entry : dogsByName(_dogs)) out.emplace_back(entry->first, entry->second);
    return out;
}

IdDocRefs DogRepository::_forDogRefs(const std::string& coll, const std::string& dogId) const {
    // Collections indexed by dog answer from the index; the rest are scanned in full below.
    if (DogIndex::byDogId(coll)) return _index->newestFirst(coll, dogId);
    IdDocRefs out;
    auto it = _collections.find(coll);
    if (it == _collections.end()) return out;
    std::vector<std::pair<std::string, const std::pair<const std::string, Doc>*>> keyed;
    for (const auto& entry : it->second) {
        const Doc* d = field(entry.second, "dogId");
        if (d && d->is_string() && d->get<std::string>() == dogId)
            keyed.emplace_back(sortText(field(entry.second, "at")), &entry);
    }
    // Newest first, compared as text, which works because "at" is written in one format. A missing
    // "at" counts as "null" and comes before texts that start with a digit, as "n" is greater than
    // a digit. Equal ones keep id order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    out.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) out.emplace_back(entry->first, &entry->second);
    return out;
}

IdDocRefs DogRepository::trainingsOf(const std::string& dogId) const { return _index->trainingsOf(dogId); }

IdDocRefs DogRepository::contactsOf(const std::string& dogId) const { return _index->contactsOf(dogId); }

DocList DogRepository::forDog(const std::string& coll, const std::string& dogId) const {
    DocList out;
    for (const auto& [id, doc] : _forDogRefs(coll, dogId)) out.emplace_back(id, *doc);
    return out;
}

Cfg DogRepository::cfg() const {
    const auto& settings = collection("settings");
    auto it = settings.find("cfg");
    // Built anew on each call from the held settings, so a changed "cfg" counts at once. Without
    // that document Cfg::from gets nullptr.
    return Cfg::from(it == settings.end() ? nullptr : &it->second, _kennelName);
}

AmpelResult DogRepository::ampelFor(const std::string& dogId) const { return ampelFor(dogId, now()); }

// Gathers what the rules need to judge one dog at the given time; day and clock both come from at,
// so another moment than now can be asked for. An id that is no held dog leaves in.dog unset and
// isFemale false.
AmpelResult DogRepository::ampelFor(const std::string& dogId, const QDateTime& at) const {
    AmpelInputs in;
    in.dogId = dogId;
    in.now = at;
    in.today = isoDay(at);
    in.clock = at.toString(QStringLiteral("HH:mm")).toStdString();
    in.status = _index->newest("opStatus", dogId);
    if (auto it = _dogs.find(dogId); it != _dogs.end()) in.dog = &it->second;
    in.care = _forDogRefs("care", dogId);
    in.observations = _forDogRefs("observations", dogId);
    in.careEvents = _forDogRefs("careEvents", dogId);
    const Cfg config = cfg();
    in.trainings = &collection("trainings");
    const AreaRules& rules = areaRules();
    // Only trainings from the first day the load rule looks at. The result is a local that in
    // points to, so it has to live until rules.light has returned.
    const auto recent = _index->trainingsFrom(dogId, rules.loadFirstDay(at));
    in.recentTrainings = &recent;
    in.loadFactor = static_cast<double>(config.loadFactor);
    in.heatDays = config.heatDays;
    in.obsDays = config.obsDays;
    in.isFemale = in.dog && str(*in.dog, "gender") == "Hündin";
    in.trainingsComplete = rules.trainingsComplete(_trainCoverFrom, at, roleName(_membership.role));
    in.meds = _index->newestDocs("medLog", dogId);
    return rules.light(std::move(in));
}

// Uses the same span of trainings as ampelFor, but with a factor given by the caller in place of
// the configured one.
bool DogRepository::loadWarns(const std::string& dogId, const QDateTime& at, double factor) const {
    const AreaRules& rules = areaRules();
    const auto recent = _index->trainingsFrom(dogId, rules.loadFirstDay(at));
    return rules.loadWarns(recent, dogId, at, factor);
}

std::vector<const Doc*> DogRepository::trainingsFrom(const std::string& dogId, const std::string& from) const {
    return _index->trainingsFrom(dogId, from);
}

std::int64_t DogRepository::rejected() const { return _store->rejectedCount(); }

// ---------------------------------------------------------------- notices

void DogRepository::_notice(const std::string& text) {
    // Newest in front, so the trimming below drops the oldest once there are more than
    // kMaxNotices.
    _notices.push_front(text);
    while (_notices.size() > static_cast<size_t>(kMaxNotices)) _notices.pop_back();
}

void DogRepository::clearNotices() {
    _notices.clear();
    _notify();
}

void DogRepository::dismissMedConflict(int index) {
    // An index from a list that has since become shorter is ignored: with two conflicts, 0 and 1
    // are accepted and 2 does nothing.
    if (index < 0 || index >= static_cast<int>(_medConflicts.size())) return;
    _medConflicts.erase(_medConflicts.begin() + index);
    _notify();
}

}  // namespace zelvori
