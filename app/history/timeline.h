#pragma once
// The history as a kept, sorted list of events: built once from the kennel's
// documents (for one dog from that dog's documents only), then told which
// documents changed, so that only their events leave, move or come. An
// event's texts are made when first asked for; the list itself holds only
// what orders and filters it.

#include "health/health.h"
#include "history/history.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

    const Events& events() const { return _events; }
    // How many events there are of the kind (null: of every kind).
    std::size_t count(const std::optional<std::string>& type) const;
    // The event's texts, made on first use.
    const HistEvent& event(Events::const_iterator it) const;
    // Every event in order, made now (what buildHistory gives for the same documents).
    std::vector<HistEvent> all() const;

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
    // While the timeline is built: events gathered, sorted once, then put in.
    struct Staged {
        Key key;
        Node node;
        RecordEntry* record;
    };

    void _build();
    void _clear();
    Records* _recordsOf(const std::string& coll);
    bool _matches(const Doc& doc) const;
    bool _runMatches(const Doc& run) const;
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
    std::map<std::string, std::size_t, std::less<>> _counts;  // by kind
    std::uint64_t _version = 0;
    // Per collection: care, observations, medLog, trainings, tasks, messages, contacts, quicknotes.
    std::array<Records, 8> _records;
    std::vector<Staged>* _staging = nullptr;
    std::unordered_map<std::string, int> _voids;                                // corrections per void key
    std::unordered_map<std::string, std::vector<RecordEntry*>> _givesByCare;  // gives per care entry
};

}  // namespace zelvori::history
