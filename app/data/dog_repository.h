#pragma once
// The kennel's documents in memory and the only way the app changes them.
// Every write goes to the local store with its outbox record first, then into
// memory; then listeners are told (changed()) and a synchronisation run starts.

#include "core/ampel.h"
#include "core/doc.h"
#include "core/kennel_cfg.h"
#include "core/roles.h"
#include "data/ampel_seam.h"
#include "data/changes.h"
#include "data/doc_list.h"
#include "data/local_store.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvori {

struct AuditNote;
class DogIndex;
class FirebaseRest;
class LightSnapshot;

// A write named a collection the repository does not hold; nothing was written.
class UnknownCollection : public std::invalid_argument {
public:
    explicit UnknownCollection(const std::string& coll) : std::invalid_argument("unknown collection: " + coll) {}
};

// How a record kept once per subject under an id fixed by it (a dog's drop in
// a race) is sent (DogRepository::addOnce).
struct OnceWrite {
    // Fields (a dotted name reaches into a map) that make a document found under
    // the id this same record, written by another machine: that one stands and
    // this one resolves to it. Anything else found there refuses the write.
    std::vector<std::string> sameIf;
    // When the document exists already: these fields are patched into it instead.
    std::optional<Doc> orPatch;
    // onceMark of the record this write belongs to: sent once that record has
    // landed as this machine's, dropped when another machine's stands there,
    // refused with it. Null: none. A patch carries it under kAfterKey.
    Doc after;
};

class DogRepository : public QObject {
    Q_OBJECT
public:
    // The 31 collections besides "dogs", in their fixed order.
    static const std::vector<std::string>& collectionNames();
    static bool isCollection(const std::string& coll);

    // `uid` and `email` are the signed-in account's (stamps and audit entries).
    // `rest` may be null (tests, offline tools). Does no I/O.
    DogRepository(FirebaseRest* rest, LocalStore* store, Membership membership, std::string uid,
                  std::string email = {}, QObject* parent = nullptr);
    // The signed-in account of `rest` (not null) gives uid and e-mail.
    DogRepository(FirebaseRest& rest, LocalStore* store, Membership membership, QObject* parent = nullptr);
    ~DogRepository() override;

    // Loads the local documents and starts synchronising (now and every 10 s).
    void start();
    // Cancels the timer and completes once a run under way has ended; that run
    // leaves at its next step and neither notifies nor touches the store after
    // this completes. Await it before closing the store or replacing the repository.
    QCoro::Task<> stop();
    // Before the member leaves: sends the outbox, run after run, until it is
    // empty, kLeavingTries runs in a row (kLeavingPause apart) have sent
    // nothing for another reason than a lost answer, or `limit` has passed.
    // The number of writes still queued.
    QCoro::Task<std::int64_t> sendBeforeLeaving(std::chrono::milliseconds limit);

    // --- writes (local store and memory are updated when they return) ---
    // `add`, `put`, `removeDoc`: one of the 31 collections; `patch`,
    // `restoreDoc`: "dogs" too. Other names throw UnknownCollection first.
    std::string add(const std::string& coll, const Doc& data, bool audit = true);
    void put(const std::string& coll, const std::string& id, const Doc& data);
    // A record kept once per subject under an id fixed by it (a dog's drop in a
    // race): written only when this machine does not hold it yet (false when it
    // does), and sent so that it never replaces one another machine sent first.
    // Held already but as something else (by `how.sameIf`): written over it, so
    // the server's answer shows the member whether the record landed.
    bool addOnce(const std::string& coll, const std::string& id, const Doc& data, const OnceWrite& how = {});
    // Names the record this machine holds at (coll, id) for OnceWrite::after.
    Doc onceMark(const std::string& coll, const std::string& id) const;
    // Whether `found` is the record `mine` stands for by the fields `sameIf`.
    static bool sameRecord(const Doc& found, const Doc& mine, const std::vector<std::string>& sameIf);
    // Keys beginning with "__" go to the outbox record only.
    void patch(const std::string& coll, const std::string& id, const Doc& fields, bool audit = true);
    // Creates (dogId none) or replaces a dog; returns its id.
    std::string save(const std::optional<std::string>& dogId, const Doc& dog);
    // A delete removes only the version this machine saw: when someone else
    // changed the document since, it stays, the member is told, and `ifKept`
    // (fields, when given) is written to it instead.
    void removeDoc(const std::string& coll, const std::string& id, bool audit = true, const Doc& ifKept = Doc());
    void remove(const std::string& dogId);
    // Whole document as given, no stamp, no notification (backup restore;
    // call _changed once afterwards). An unknown collection does nothing.
    void restoreDoc(const std::string& coll, const std::string& id, const Doc& data);
    // The same for many documents in one store transaction: all are written or, when the store fails, none.
    void restoreDocs(std::vector<DocWrite> docs);
    // Around the restoreDoc calls of one restore. A restore writes documents
    // back in the names other members wrote them in; the cloud lets an admin
    // do that only while the admin's restore record ("restores/<uid>") stands,
    // so it is queued before the documents and removed after them. Nothing
    // for other roles.
    void beginRestore();
    void endRestore();
    // Refreshes pending, notifies, starts a run.
    void _changed();
    // Sends the change notice gathered so far now instead of at the next turn of the event loop.
    // After midnight the next notice says a new day began, whether or not anything changed;
    // the clock's tick (every 10 s while started) sends one.
    void flushChanges();

    // Health-audit entry through add("haudit", …, audit false). Null old/new mean none.
    void haLog(const std::string& kind, const std::string& dogId, const std::string& entityId, const Doc& old,
               const Doc& newer, const std::string& reason);
    // Audit entries of a newly added document; `before` only for "opStatus".
    void _auditAdd(const std::string& coll, const std::string& id, const Doc& doc, const Doc& before);
    void _haLog(const AuditNote& note);

    // --- medication gives (dog_repository_meds.cpp) ---
    // Records the give of one occurrence; false when nothing was recorded
    // (unknown entry, already given, repeat not allowed, no right to give).
    // A repeat after a correction needs allowRepeat and the role's right.
    bool giveMed(bool allowRepeat, const std::string& careId, const std::string& date, const std::string& givenByName,
                 const std::string& givenBy, bool late = false);
    // Voids give giveId with a reason of 3 to 300 characters (managers only);
    // false when nothing was recorded.
    bool correctMedGive(const std::string& givenByName, const std::string& giveId, const std::string& reason,
                        const std::string& givenBy);
    // "careId|date" of every give still waiting in the outbox.
    std::set<std::string> pendingGiveKeys() const;

    // --- reads (maps are live; readers must not change them) ---
    const DocMap& dogs() const { return _dogs; }
    // One of the 31 collections; an empty map for any other name.
    const DocMap& collection(const std::string& coll) const;
    // "dogs" first, then the 31 collections in order.
    std::vector<std::pair<std::string, const DocMap*>> allData() const;

    std::string nameOf(const std::string& dogId) const;
    // All dogs by lower-case name (a dog without one sorts as "null").
    DocList sorted() const;
    // Documents of `coll` whose "dogId" is dogId, newest "at" first.
    DocList forDog(const std::string& coll, const std::string& dogId) const;
    // The same without copies, newest "at" first; read from the per-dog index for
    // care, observations, careEvents, opStatus, medLog, messages, tasks and raceDogs.
    IdDocRefs forDogRefs(const std::string& coll, const std::string& dogId) const { return _forDogRefs(coll, dogId); }
    // The trainings whose "dogIds" name the dog, in id order, without copies.
    IdDocRefs trainingsOf(const std::string& dogId) const;
    // The contacts whose log has an entry for the dog, in id order, without copies.
    IdDocRefs contactsOf(const std::string& dogId) const;
    // The training load rule's warning for the dog at `at`, read from its recent runs only.
    bool loadWarns(const std::string& dogId, const QDateTime& at, double factor = 150) const;
    Cfg cfg() const;
    AmpelResult ampelFor(const std::string& dogId) const;
    AmpelResult ampelFor(const std::string& dogId, const QDateTime& now) const;
    // The dog's light now from the shared snapshot: what ampelFor gives at this
    // minute, computed again only after the dog's entries changed or the day did.
    const AmpelResult& light(const std::string& dogId) const;
    // The trainings whose "dogIds" name the dog and whose "date" is `from` or
    // later, in id order, without copies; read from the per-dog index.
    std::vector<const Doc*> trainingsFrom(const std::string& dogId, const std::string& from) const;
    std::int64_t rejected() const;

    // --- state ---
    const std::string& kennelName() const { return _kennelName; }
    void setKennelName(std::string name) { _kennelName = std::move(name); }
    // When the kennel was founded (the cloud's RFC 3339 time), empty when not known yet.
    const std::string& kennelCreated() const { return _kennelCreated; }
    void setKennelCreated(std::string time) { _kennelCreated = std::move(time); }
    const Membership& membership() const { return _membership; }
    // Takes over the name, contact and notice version of `m`. Role and
    // permissions decide what is fetched: their change needs a new repository.
    void setMemberDetails(const Membership& m);
    const std::string& uid() const { return _uid; }
    const std::string& email() const { return _email; }
    LocalStore* store() const { return _store; }
    FirebaseRest* rest() const { return _rest; }

    const std::deque<std::string>& notices() const { return _notices; }
    const std::vector<Doc>& medConflicts() const { return _medConflicts; }
    bool offline() const { return _offline; }
    const std::string& error() const { return _error; }
    std::int64_t pending() const { return _pending; }
    bool syncing() const { return _syncing; }
    bool stopped() const { return _stopped; }
    const std::optional<std::string>& trainCoverFrom() const { return _trainCoverFrom; }

    void clearNotices();
    void dismissMedConflict(int index);
    // Adds a notice at the head; at most 30 are kept.
    void _notice(const std::string& text);

    // One synchronisation run (sending the outbox, pulling); never overlaps.
    QCoro::Task<> sync(bool force = false);

    // --- synchronisation (dog_repository_sync.cpp) ---
    // Whether the app is in the foreground; pulls not forced wait for it. Unknown counts as foreground.
    void setForeground(bool foreground) { _foreground = foreground; }

    // Refused writes (kept in the store until re-sent or discarded).
    std::vector<RejectedOp> rejectedOps() const;
    void retryRejected(std::int64_t rid);
    void retryAllRejected();
    void discardRejected(std::int64_t rid);
    // A JSON array of {"coll","id","op","data","reason","at"}, indented by two.
    std::string exportRejected() const;

    // Pull schedule, for the badge and tests.
    const std::optional<QDateTime>& lastPull() const { return _lastPull; }
    const std::optional<QDateTime>& lastFullPull() const { return _lastFullPull; }
    const std::optional<QDateTime>& lastDeepPull() const { return _lastDeepPull; }
    const std::optional<QDateTime>& pausedUntil() const { return _pausedUntil; }
    bool markersReadable() const { return _markersReadable; }
    const std::map<std::string, long long>& seenMarkers() const { return _seenMarkers; }
    const std::set<std::string>& changedCollections() const { return _changedCollections; }
    // The collections a pull fetches, in order, and the seven fetched only by deep pulls.
    static const std::vector<std::string>& pulledCollections();
    static bool isDeepCollection(const std::string& coll);
    // --- end of synchronisation ---

    static constexpr int kMaxNotices = 30;

signals:
    // Anything, the synchronisation state too (pending count, errors, notices); at once.
    void changed();
    // What changed in the data and in the lights, once per turn of the event loop.
    void changes(const zelvori::Changes& what);

private:
    // Writes inside one operation (an audit entry beside its document) notify once.
    class Batch;
    void _notify();
    void _startSync(bool force = false);
    void _loadTrainCover();
    void _loadAll();
    // A pulled collection as the store now holds it (LocalStore::applyRemote):
    // the fetched documents, and what memory holds of the `queued` ones.
    void _takePulled(const std::string& coll, DocMap fetched, const std::set<std::string>& queued);
    DocMap* _target(const std::string& coll);  // "dogs" or one of the 31
    std::string _now() const;                  // UTC ISO instant of the clock seam
    IdDocRefs _forDogRefs(const std::string& coll, const std::string& dogId) const;
    // Every change of one document in memory sits between these two, so the
    // per-dog index follows it; _loadAll rebuilds the index as a whole.
    void _hold(const std::string& coll, const std::string& id);
    void _release(const std::string& coll, const std::string& id);
    // Records a changed document for the next change notice (and its dogs' lights).
    void _touch(const std::string& coll, const std::string& id, const Doc* doc);
    void _touchLights(const std::string& coll, const std::string& id, const Doc& doc);
    // What differs between the held and the fresh documents of one collection.
    void _diff(const std::string& coll, const DocMap& held, const DocMap& fresh);
    void _postChanges();
    void _tick();  // lights that turn with the clock, and the day
    // Notes a new day in the pending notice (with every light); true when one began.
    bool _turnDay();

    FirebaseRest* _rest = nullptr;
    LocalStore* _store = nullptr;
    Membership _membership;
    std::string _uid;
    std::string _email;
    std::string _kennelName;
    std::string _kennelCreated;

    DocMap _dogs;
    std::map<std::string, DocMap> _collections;
    std::unique_ptr<DogIndex> _index;  // per-dog entries of the health collections and trainings
    std::unique_ptr<LightSnapshot> _lights;
    Changes _pendingChanges;
    bool _changesPosted = false;
    QDate _day;  // the day of the last notice

    std::deque<std::string> _notices;
    std::vector<Doc> _medConflicts;
    bool _offline = false;
    std::string _error;
    std::int64_t _pending = 0;
    bool _answerLost = false;  // the last run ended without connection: an answer that never came
    bool _syncing = false;
    bool _stopped = false;
    QTimer* _timer = nullptr;
    std::optional<QDateTime> _lastPull, _lastFullPull, _lastDeepPull, _pausedUntil;
    bool _markersReadable = false;
    std::map<std::string, long long> _seenMarkers;
    std::set<std::string> _changedCollections;
    std::optional<std::string> _trainCoverFrom;
    // The store's data version (LocalStore::dataVersion) when memory last followed it whole.
    std::optional<std::int64_t> _storeVersion;

    int _batchDepth = 0;
    bool _batchChanged = false;

    // --- synchronisation (dog_repository_sync.cpp) ---
    struct RunEnd;
    void _afterRejectedChange();
    QCoro::Task<> _flush();
    struct Outgoing;
    std::optional<Outgoing> _outgoing(QueuedWrite& row, const MetaEntry* meta);
    QCoro::Task<> _sendTogether(std::vector<Outgoing> batch);
    QCoro::Task<> _sendQueued(OutboxOp op);
    static constexpr std::size_t kBatchWrites = 200;        // the store takes at most 500 per request
    static constexpr std::size_t kBatchBytes = 1'048'576;  // so a request stays well under its size limit
    // Both give true when the server no longer had the document and the write was dropped.
    QCoro::Task<bool> _send(OutboxOp op);
    QCoro::Task<bool> _sendStock(OutboxOp op, std::string path);
    QCoro::Task<> _sendDelete(OutboxOp op, std::string path);
    // Whether the outbox holds a later write to op's document.
    bool _queuedAfter(const OutboxOp& op);
    // Queued list writes of an older build of one document go as one write; true when any did.
    bool _combineOldListWrites(std::vector<QueuedWrite>& queue);
    QCoro::Task<std::optional<std::string>> _createOnly(std::string path, Doc data, bool occurrenceId);
    QCoro::Task<bool> _sendOnce(OutboxOp op, std::string path, Doc data);
    // Throws what the write's fate is while its record (OnceWrite::after) is
    // waiting or refused; false when another machine's record stands there.
    bool _followsItsRecord(const OutboxOp& op);
    // The document as the server holds it, here too, unless later writes to it wait.
    void _showServer(const OutboxOp& op, const Doc& fields);
    QCoro::Task<> _bump();
    bool _pullDue(bool force) const;
    QCoro::Task<> _pull(bool deep, bool full);
    // Fetched documents of one collection with their update times.
    struct Fetched {
        DocMap docs;
        std::map<std::string, std::optional<std::string>> times;
        std::optional<std::string> coverFrom;  // trainings: first day held completely
    };
    // What the member's role fetches of `coll`; none when it fetches nothing.
    QCoro::Task<std::optional<Fetched>> _fetch(std::string coll);
    void _setError(std::string text);
    void _dropLaterPatches(const OutboxOp& gone);
    std::string _docPath(const std::string& coll, const std::string& id) const;
    std::string _metaPath() const;

    std::optional<bool> _foreground;
    bool _errorSetThisRun = false;
    std::vector<std::coroutine_handle<>> _runWaiters;  // stop() callers waiting for the run to end
    std::set<std::int64_t> _droppedSeqs;               // operations of this run already dropped
    std::set<std::pair<std::string, std::string>> _waiting;  // documents whose writes wait for a later run
    // Writes answered with a server error on every run since `first`: set
    // aside once that has lasted kServerErrorRuns runs and kServerErrorMs.
    struct ServerErrorSince {
        QDateTime first;
        int runs = 0;
    };
    std::map<std::int64_t, ServerErrorSince> _serverErrors;  // by outbox seq
    static constexpr int kServerErrorRuns = 3;
    static constexpr int kLeavingTries = 3;
    static constexpr std::chrono::milliseconds kLeavingPause{250};
    static constexpr qint64 kServerErrorMs = 5 * 60 * 1000;
    // --- end of synchronisation ---
};

}  // namespace zelvori
