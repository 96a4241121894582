#pragma once
// The history as a kept, sorted list of events: read once from the kennel's
// documents (for one dog from that dog's documents only), then told which
// documents changed, so that only their events leave, move or come. An
// event's texts are made when first asked for; the list itself holds only
// what orders and filters it.
//
// Reading the documents notes each event's moment and kind in a flat list;
// the sorted list takes in only as many of them, newest first, as a reader
// asks for (reach), of all kinds or of one: a long history shows its first
// page without ordering years of events. Counts are of every event, taken in
// or not.

#include "health/health.h"
#include "history/history.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelvori::history {

// What the timeline reads of the kennel.
struct TimelineReader {
    std::function<const DocMap&(const std::string& coll)> collection;
    // One dog's documents of care, observations, medLog, messages or tasks.
    std::function<health::IdDocRefs(const std::string& coll, const std::string& dogId)> forDog;
    // The runs listing the dog, and the contacts whose log names it.
    std::function<health::IdDocRefs(const std::string& dogId)> trainingsOf;
    std::function<health::IdDocRefs(const std::string& dogId)> contactsOf;
    DogNameFn nameOf;
    std::string uid;  // quick notes are the user's own
};

class Timeline {
public:
    struct Key {
        std::string date, time;
        HistSource source = HistSource::care;
        std::string id;  // the document's
        int sub = 0;     // a contact's log entry
        // Day and time as one number when both are in their usual form (0
        // otherwise): it orders as the texts do, and cheaper.
        std::uint64_t when = 0;
    };
    // Newest first; one moment in the order buildHistory lists its sources, then by id.
    struct Newer {
        bool operator()(const Key& a, const Key& b) const;
    };
    struct Node {
        std::string type;
        std::uint64_t version = 0;  // another number whenever what the event shows may differ
        mutable std::unique_ptr<HistEvent> event;
        std::uint16_t kind = 0;  // `type` as the timeline counts it
    };
    using Events = std::map<Key, Node, Newer>;

    // Every collection the timeline reads.
    static const std::vector<std::string>& collections();

    Timeline(TimelineReader reader, std::optional<std::string> dog);

    const std::optional<std::string>& dog() const { return _dog; }
    // The member directory (kept by pointer; null for none): names recipients
    // of messages stored without one.
    void setDirectory(const std::map<std::string, std::string>* directory);
    // Reads again the documents `ids` (null: all) of `coll`. True when any
    // event came, went or may show differently.
    bool update(const std::string& coll, const std::set<std::string>* ids);
    // Dogs renamed, come or gone (null: any): the runs that list them by name.
    bool dogsChanged(const std::set<std::string>* ids);

    // The events taken in so far, in order. After reach(n, type) its first n
    // events of the type are the newest n of the whole history (or all of them).
    const Events& events() const { return _events; }
    // Takes in events, newest first, until the first `n` of the type (null:
    // of any type) are in events(), or every event is.
    void reach(std::size_t n, const std::optional<std::string>& type);
    // Takes in every event.
    void reachAll() { reach(static_cast<std::size_t>(-1), std::nullopt); }
    // How many events there are of the kind (null: of every kind), taken in or not.
    std::size_t count(const std::optional<std::string>& type) const;
    // The event's texts, made on first use.
    const HistEvent& event(Events::const_iterator it) const;
    // Every event in order, made now (what buildHistory gives for the same documents).
    std::vector<HistEvent> all();

private:
    // A document's events (most have one, a contact one per log entry).
    struct Record {
        int count = 0;
        Events::iterator first;
        std::vector<Events::iterator> more;
        std::string careId;   // of a medLog entry
        std::string voidKey;  // of a correction
        bool correction = false;

        void add(Events::iterator it) {
            if (count++ == 0) first = it;
            else more.push_back(it);
        }
        template <typename F>
        void each(F&& f) const {
            if (count > 0) f(first);
            for (auto it : more) f(it);
        }
        void clear() {
            count = 0;
            more.clear();
        }
    };
    using Records = std::unordered_map<std::string, Record>;
    using RecordEntry = Records::value_type;
    // An event not yet taken in: its moment in the usual form, its document
    // by id (the id's characters kept in _pendingIds: the document may be gone
    // by the time it is taken in) and its kind.
    struct Pending {
        std::uint64_t when = 0;
        std::uint32_t idAt = 0, idSize = 0;
        std::int32_t sub = 0;
        std::uint16_t kind = 0;
        HistSource source = HistSource::care;
        bool timed = false;  // a time beside the day
        bool dead = false;   // its document changed or went before it was taken in
    };

    void _build();
    void _clear();
    Records* _recordsOf(const std::string& coll);
    bool _matches(const Doc& doc) const;
    bool _runMatches(const Doc& run) const;
    std::uint16_t _kindOf(std::string_view type);
    // The document's events, each with its stamp (a medLog entry's not: the caller's).
    template <typename F>
    void _eachEvent(const std::string& coll, const Doc& doc, F&& f) const;
    // Notes the document's events to be taken in later; an event in an unusual form is put in at once.
    void _stage(const std::string& coll, const std::string& id, const Doc& doc);
    std::string_view _idOf(const Pending& p) const { return std::string_view(_pendingIds).substr(p.idAt, p.idSize); }
    Key _keyOf(const Pending& p) const;
    bool _pendingNewer(const Pending& a, const Pending& b) const;
    // Orders the next `n` events not taken in (if not ordered yet).
    void _orderNext(std::size_t n);
    void _takeIn(Pending& p);
    // Takes in the newest `n` events of the kind not taken in yet.
    void _takeInKind(std::uint16_t kind, std::size_t n);
    void _forget(Pending& p);
    // The documents' (null: all of the collection) events not taken in are forgotten.
    bool _forgetPending(const std::string& coll, const std::set<std::string>* ids);
    // Takes the document's events out (and its place among the gives).
    bool _drop(const std::string& coll, const std::string& id);
    // Puts the document's events in, as it reads now.
    bool _place(const std::string& coll, const std::string& id, const Doc& doc);
    bool _placeGive(RecordEntry& entry, const Doc& doc);
    bool _reviewVoid(const std::string& voidKey, const std::string& careId);
    void _insert(RecordEntry& entry, Key key, std::string type);
    void _erase(Record& r);
    void _touch(Events::iterator it);
    bool _touchRecord(Records& records, const std::string& id);

    TimelineReader _reader;
    std::optional<std::string> _dog;
    const std::map<std::string, std::string>* _directory = nullptr;
    Events _events;
    std::vector<std::string> _kinds;  // by number, as Node::kind and Pending::kind give it
    std::map<std::string, std::uint16_t, std::less<>> _kindNumbers;
    std::vector<std::size_t> _counts;  // by kind number, taken in or not
    std::size_t _live = 0;             // every event, taken in or not
    std::uint64_t _version = 0;
    // Per collection: care, observations, medLog, trainings, tasks, messages, contacts, quicknotes.
    std::array<Records, 8> _records;
    // Events not taken in: those before _next are taken in (or dead); those
    // from _next to _ordered are sorted, newest first, and newer than the rest.
    std::vector<Pending> _pending;
    std::string _pendingIds;
    std::size_t _next = 0, _ordered = 0;
    // Per kind: every event of it newer than `edge` is taken in (`all`: every one).
    struct KindEdge {
        bool set = false, all = false;
        Pending edge;
    };
    std::vector<KindEdge> _kindEdges;
    bool _building = false;
    const std::set<std::string>* _updating = nullptr;  // the medLog entries update() puts in itself
    std::unordered_map<std::string, int> _voids;                                // corrections per void key
    std::unordered_map<std::string, std::vector<RecordEntry*>> _givesByCare;  // gives per care entry
};

}  // namespace zelvori::history
