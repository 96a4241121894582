/*
 * Keeps dated events from eight document collections in one order, newest first, for one dog or
 * for all. Building notes most events as compact pending entries; reach() moves the newest of them
 * into the ordered _events map, and event() builds the full event on first use and caches it in
 * its node. After a change in the reader's documents, update() drops the named ones and puts them
 * in again as they now read. Medication corrections void gives with the same key, so corrections
 * go in first. Before the newest n events are read from the map, reach(n) must have run.
 */
#include "history/timeline.h"

#include "health/med_gives.h"

#include <algorithm>
#include <unordered_set>

namespace zelvori::history {

namespace {

// The collections in the order of Timeline::_records.
const char* const kTimelineColls[] = {"care", "observations", "medLog", "trainings", "tasks", "messages", "contacts", "quicknotes"};

// The number found here is also the index into _records, and _forgetPending has a table in the
// same order, so a new collection must be added to all of them and to the bound 8.
int timelineSlot(const std::string& coll) {
    for (int i = 0; i < 8; ++i)
        if (coll == kTimelineColls[i]) return i;
    return -1;
}

// Gives and corrections live in the same collection, so the way back from a collection name to a
// source is not unique.
const char* timelineColl(HistSource source) {
    switch (source) {
        case HistSource::care: return "care";
        case HistSource::observation: return "observations";
        case HistSource::correction:
        case HistSource::give: return "medLog";
        case HistSource::run: return "trainings";
        case HistSource::task: return "tasks";
        case HistSource::msg: return "messages";
        case HistSource::contact: return "contacts";
        case HistSource::note: return "quicknotes";
    }
    return "";
}

// "YYYY-MM-DD" and "HH:MM" (or no time) as YYYYMMDDHHMM + 1, which orders as
// the texts do; 0 for any other form.
std::uint64_t timelineWhen(const std::string& date, const std::string& time) {
    // Only the shape is checked here and the digits below; ranges are not, so an hour of 99 would
    // still give a number.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !(time.empty() || (time.size() == 5 && time[2] == ':')))
        return 0;
    std::uint64_t v = 0;
    auto digits = [&v](const std::string& s, std::initializer_list<int> at) {
        for (int i : at) {
            const char c = s[static_cast<std::size_t>(i)];
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return true;
    };
    if (!digits(date, {0, 1, 2, 3, 5, 6, 8, 9})) return 0;
    // An event without a time gets the number of 00:00 on its day. The two tie on the number, and
    // the difference has to be kept apart from it (Pending::timed, or the key's empty time).
    if (time.empty()) v *= 10000;
    else if (!digits(time, {0, 1, 3, 4})) return 0;
    // The 1 keeps 0 free to mean "no number". For example "2024-03-05" and "07:30" give
    // 202403050730, returned as 202403050731.
    return v + 1;
}

std::string timelineText(const Doc& doc, const char* key) {
    const Doc* v = doc.is_object() ? field(doc, key) : nullptr;
    return v ? asText(*v) : std::string();
}

}  // namespace

// Newest first; at the same moment the source, then the id, then the place within the document
// decide, so two events of different documents never compare equal. If either key has no number,
// both are compared by their texts. _pendingNewer must keep the same order, or reach() would
// misjudge which events are complete.
bool Timeline::Newer::operator()(const Key& a, const Key& b) const {
    // The same number is the same moment.
    if (a.when && b.when) {
        if (a.when != b.when) return a.when > b.when;
    } else if (const int c = _compareStamps(a.date, a.time, b.date, b.time); c != 0) {
        return c > 0;
    }
    if (a.source != b.source) return a.source < b.source;
    if (const int c = a.id.compare(b.id); c != 0) return c < 0;
    return a.sub < b.sub;
}

const std::vector<std::string>& Timeline::collections() {
    static const std::vector<std::string> colls(std::begin(kTimelineColls), std::end(kTimelineColls));
    return colls;
}

Timeline::Timeline(TimelineReader reader, std::optional<std::string> dog) : _reader(std::move(reader)), _dog(std::move(dog)) {
    _build();
}

// The pointer is kept, not the map's contents, so the map must outlive its use here. Messages that
// are already built are touched so that event() builds them again with the new names; those still
// pending have nothing built yet.
void Timeline::setDirectory(const std::map<std::string, std::string>* directory) {
    _directory = directory;
    // Only messages stored without the recipient's name read it.
    for (auto& [id, r] : _records[5]) r.each([this](Events::iterator it) { _touch(it); });
}

// The kind numbers in _kinds stay valid through a clear, which is why the counts and edges are
// sized by _kinds and not emptied.
void Timeline::_clear() {
    _events.clear();
    _counts.assign(_kinds.size(), 0);
    _live = 0;
    for (auto& records : _records) records.clear();
    _voids.clear();
    _givesByCare.clear();
    _pending.clear();
    _pendingIds.clear();
    _next = _ordered = 0;
    _kindEdges.assign(_kinds.size(), KindEdge{});
}

// Null for an unknown collection, which _place, _drop and update answer with false.
Timeline::Records* Timeline::_recordsOf(const std::string& coll) {
    const int slot = timelineSlot(coll);
    return slot < 0 ? nullptr : &_records[static_cast<std::size_t>(slot)];
}

bool Timeline::_matches(const Doc& doc) const { return !_dog || timelineText(doc, "dogId") == *_dog; }

// A run can list several dogs, and one match is enough.
bool Timeline::_runMatches(const Doc& run) const {
    if (!_dog) return true;
    for (const Doc& d : list(run, "dogIds"))
        if (asText(d) == *_dog) return true;
    return false;
}

// Gives each type text a small number on first sight. _kinds, _counts and _kindEdges are indexed
// by it and must grow together here.
std::uint16_t Timeline::_kindOf(std::string_view type) {
    auto it = _kindNumbers.find(type);
    if (it != _kindNumbers.end()) return it->second;
    const auto n = static_cast<std::uint16_t>(_kinds.size());
    _kinds.emplace_back(type);
    _counts.push_back(0);
    _kindEdges.emplace_back();
    _kindNumbers.emplace(std::string(type), n);
    return n;
}

// Decides which events a document yields and calls f(source, part, sub) for each. medLog yields
// none here, because whether a give shows depends on the corrections; _stage and _place handle it
// themselves.
template <typename F>
void Timeline::_eachEvent(const std::string& coll, const Doc& doc, F&& f) const {
    if (coll == "care" || coll == "observations") {
        const HistSource source = coll == "care" ? HistSource::care : HistSource::observation;
        if (_matches(doc)) f(source, doc, 0);
    } else if (coll == "tasks" || coll == "messages") {
        const HistSource source = coll == "tasks" ? HistSource::task : HistSource::msg;
        if (_concernsDog(doc) && _matches(doc)) f(source, doc, 0);
    } else if (coll == "trainings") {
        if (_runMatches(doc)) f(HistSource::run, doc, 0);
    } else if (coll == "quicknotes") {
        // Notes show only in the timeline of all dogs, and only those written by the reader's own
        // user.
        if (!_dog && !_reader.uid.empty() && str(doc, "by") == _reader.uid) f(HistSource::note, doc, 0);
    } else if (coll == "contacts") {
        int sub = 0;
        for (const Doc& logEntry : list(doc, "log")) {
            if (logEntry.is_object() && (!_dog || timelineText(logEntry, "dogId") == *_dog))
                f(HistSource::contact, logEntry, sub);
            // Entries that are skipped count as well, since event() uses sub as the index into the
            // whole log.
            ++sub;
        }
    }
}

void Timeline::_build() {
    _clear();
    // Keeps _place from reviewing gives for each correction it puts in; the gives are staged after
    // them and check _voids on their own.
    _building = true;
    if (!_dog) {
        std::size_t docs = 0;
        for (const auto& coll : collections()) docs += _reader.collection(coll).size();
        _pending.reserve(docs);
    }
    // Declared outside the lambda because the medLog step keeps pointers to the ids in it after
    // each() has returned.
    health::IdDocRefs refs;  // one dog's documents of the collection at hand
    auto each = [this, &refs](const std::string& coll, const std::function<void(const std::string&, const Doc&)>& fn) {
        if (!_dog) {
            for (const auto& [id, doc] : _reader.collection(coll)) fn(id, doc);
            return;
        }
        if (coll == "quicknotes") return;  // they concern no dog
        refs = coll == "trainings"  ? _reader.trainingsOf(*_dog)
               : coll == "contacts" ? _reader.contactsOf(*_dog)
                                    : _reader.forDog(coll, *_dog);
        for (const auto& [id, doc] : refs) fn(id, *doc);
    };
    for (const auto& coll : collections()) {
        if (coll == "medLog") {
            // Corrections first (put in at once: they are few), so that the
            // gives they void are never noted.
            std::vector<std::pair<const std::string*, const Doc*>> gives;
            each(coll, [this, &gives](const std::string& id, const Doc& doc) {
                if (health::isMedCorrection(doc)) _place("medLog", id, doc);
                else gives.emplace_back(&id, &doc);
            });
            for (const auto& [id, doc] : gives) _stage("medLog", *id, *doc);
            continue;
        }
        each(coll, [this, &coll](const std::string& id, const Doc& doc) { _stage(coll, id, doc); });
    }
    _building = false;
}

// Notes a document's events without making records or map nodes, which _takeIn does later for
// those that are needed. The events are gathered first and committed together: if one log entry of
// a contact has an unusual moment, the whole document goes through _place, and none of its events
// may have been counted by then.
void Timeline::_stage(const std::string& coll, const std::string& id, const Doc& doc) {
    struct Noted {
        std::uint64_t when;
        HistSource source;
        std::uint16_t kind;
        bool timed;
        int sub;
    };
    static thread_local std::vector<Noted> noted;  // kept: one document after another
    noted.clear();
    bool unusual = false;
    auto note = [&](HistSource source, const Doc& of, int sub) {
        // Read as numbers; a field in another form as text.
        if (const auto w = _whenOf(source, of)) {
            noted.push_back(Noted{w->when, source, _kindOf(w->type), w->timed, sub});
            return;
        }
        const HistStamp s = _stampOf(source, of);
        if (s.date.empty()) return;  // an event without a day is not listed
        const std::uint64_t when = timelineWhen(s.date, s.time);
        // Pending entries are ordered by number alone, so a moment without one cannot be among
        // them.
        unusual = unusual || when == 0;
        noted.push_back(Noted{when, source, _kindOf(s.type), !s.time.empty(), sub});
    };
    if (coll == "medLog") {
        // A give: none while a correction voids it.
        if (!_matches(doc) || (!_voids.empty() && _voids.count(health::medVoidKey(doc)))) return;
        note(HistSource::give, doc, 0);
    } else {
        _eachEvent(coll, doc, note);
    }
    if (noted.empty()) return;
    // A moment in another form orders by its text: put in at once, as few are.
    if (unusual) {
        _place(coll, id, doc);
        return;
    }
    for (const Noted& n : noted) {
        Pending p;
        p.when = n.when;
        // The ids lie end to end in one string, and the entry keeps offset and length. With "a1"
        // and then "b22" the offsets are 0 and 2, the sizes 2 and 3. The offset must be read
        // before the id is appended.
        p.idAt = static_cast<std::uint32_t>(_pendingIds.size());
        p.idSize = static_cast<std::uint32_t>(id.size());
        p.sub = n.sub;
        p.kind = n.kind;
        p.source = n.source;
        p.timed = n.timed;
        _pendingIds += id;
        // Counted already while pending, so count() is right before anything is taken in. _takeIn
        // therefore leaves the counts alone, while _insert raises them.
        ++_counts[p.kind];
        ++_live;
        _pending.push_back(p);
    }
}

// The reverse of timelineWhen, for a nonzero number. 202403050731 less 1 is 202403050730: minute
// 30 and hour 7, then from 20240305 day 5, month 3 and year 2024.
Timeline::Key Timeline::_keyOf(const Pending& p) const {
    // The moment back as its texts ("YYYY-MM-DD", "HH:MM" or none).
    std::uint64_t v = p.when - 1;
    char date[11] = "0000-00-00";
    char time[6] = "00:00";
    const int minute = static_cast<int>(v % 100), hour = static_cast<int>(v / 100 % 100);
    v /= 10000;
    const int day = static_cast<int>(v % 100), month = static_cast<int>(v / 100 % 100), year = static_cast<int>(v / 10000);
    // Writes from the last digit to the first, which pads with zeros: 7 in two digits becomes
    // "07".
    auto put = [](char* at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
    };
    put(date, year, 4);
    put(date + 5, month, 2);
    put(date + 8, day, 2);
    put(time, hour, 2);
    put(time + 3, minute, 2);
    Key key{date, p.timed ? std::string(time) : std::string(), p.source, std::string(_idOf(p)), p.sub};
    key.when = p.when;
    return key;
}

bool Timeline::_pendingNewer(const Pending& a, const Pending& b) const {
    // As Newer orders keys of the usual form.
    if (a.when != b.when) return a.when > b.when;
    if (a.source != b.source) return a.source < b.source;
    if (const int c = _idOf(a).compare(_idOf(b)); c != 0) return c < 0;
    return a.sub < b.sub;
}

// Afterwards the entries from _next up to _ordered are sorted newest first and all behind them are
// older. Of 10000 entries with n = 32, nth_element brings the newest 32 to the front and only
// those are sorted. While ordered entries are left it does nothing, whatever n is. It moves
// entries, so positions at or after _next do not outlast a call that orders.
void Timeline::_orderNext(std::size_t n) {
    if (_ordered > _next) return;
    const auto first = _pending.begin() + static_cast<std::ptrdiff_t>(_next);
    const std::size_t left = _pending.size() - _next;
    const auto end = first + static_cast<std::ptrdiff_t>(std::min(n, left));
    auto newer = [this](const Pending& a, const Pending& b) { return _pendingNewer(a, b); };
    if (end != _pending.end()) std::nth_element(first, end, _pending.end(), newer);
    std::sort(first, end, newer);
    _ordered = static_cast<std::size_t>(end - _pending.begin());
}

// The entry stays in the list, marked dead, so that the order and the positions hold. Call it for
// a live entry only, or the counts would fall twice.
void Timeline::_forget(Pending& p) {
    p.dead = true;
    --_counts[p.kind];
    --_live;
}

// Turns one live pending entry into a node of _events, tied to the record of its document so that
// _drop and _touch can find it.
void Timeline::_takeIn(Pending& p) {
    const char* coll = timelineColl(p.source);
    const DocMap& docs = _reader.collection(coll);
    const std::string id(_idOf(p));
    auto doc = docs.find(id);
    if (doc == docs.end()) {
        // Gone before its change notice came: the notice finds nothing to take out.
        _forget(p);
        return;
    }
    // Not _forget: the event goes on living in _events, and its count with it.
    p.dead = true;  // taken in
    auto [entry, fresh] = _recordsOf(coll)->try_emplace(id);
    if (fresh && p.source == HistSource::give) {
        entry->second.careId = timelineText(doc->second, "careId");
        // Lets a change of the care entry reach its gives. The list holds pointers to record
        // entries, so _drop must take a give out of it before erasing the record.
        _givesByCare[entry->second.careId].push_back(&*entry);
    }
    entry->second.add(_events.emplace(_keyOf(p), Node{_kinds[p.kind], ++_version, nullptr, p.kind}).first);
}

// Makes sure that the first n events in _events, of the type if one is given, are truly the newest
// n. Events can be in the map out of turn, put in by an update or by a search for another kind, so
// the size of the map proves nothing; only events newer than the newest one still pending count.
void Timeline::reach(std::size_t n, const std::optional<std::string>& type) {
    const Newer newer;
    std::optional<std::uint16_t> kind;
    if (type) {
        auto it = _kindNumbers.find(*type);
        if (it == _kindNumbers.end()) return;  // no event of it was ever read
        kind = it->second;
    }
    // Every event asked for: ordered at once; else about as many as asked for, more each round.
    std::size_t chunk = n == static_cast<std::size_t>(-1) ? _pending.size() : std::max<std::size_t>(n, 32);
    while (true) {
        // The first event not taken in: newer than every other not taken in.
        while (_next < _pending.size()) {
            _orderNext(chunk);
            while (_next < _ordered && _pending[_next].dead) ++_next;
            if (_next < _ordered) break;
        }
        // From here on the map is complete, and later calls end here at once. Updates put their
        // documents straight into the map, so the list does not fill again.
        if (_next >= _pending.size()) {
            // All taken in: the list is no longer needed.
            std::vector<Pending>().swap(_pending);
            std::string().swap(_pendingIds);
            _next = _ordered = 0;
            _kindEdges.assign(_kinds.size(), KindEdge{});
            return;
        }
        if (kind && _kindEdges[*kind].all) return;
        // Every event (of the kind) newer than `edge` is taken in.
        Key edge = _keyOf(_pending[_next]);
        // Two bounds hold for a kind: the first live pending entry overall, and the edge left by
        // _takeInKind. The older one reaches further. If that first entry is from June but the
        // kind was taken in down to March, its events count down to March.
        if (kind && _kindEdges[*kind].set)
            if (Key older = _keyOf(_kindEdges[*kind].edge); newer(edge, older)) edge = std::move(older);
        std::size_t have = 0;
        for (auto it = _events.begin(); it != _events.end() && have < n && newer(it->first, edge); ++it)
            if (!kind || it->second.kind == *kind) ++have;
        if (have >= n) return;
        // The next ones, more each time: of a kind only its own, wherever they lie.
        if (kind) {
            _takeInKind(*kind, std::max(chunk, n - have));
        } else {
            // May order fewer than asked, or nothing if ordered entries are left; the next round
            // then goes on from there.
            _orderNext(std::max(chunk, n - have));
            for (; _next < _ordered; ++_next)
                if (!_pending[_next].dead) _takeIn(_pending[_next]);
        }
        // Doubling, as in 32, 64, 128, keeps the rounds few when many entries turn out to be gone.
        chunk *= 2;
    }
}

// Takes in the n newest pending events of one kind, leaving the other kinds where they are. The
// positions collected in `of` stay valid because _takeIn marks entries but does not move them.
void Timeline::_takeInKind(std::uint16_t kind, std::size_t n) {
    std::vector<std::uint32_t> of;
    for (std::size_t i = _next; i < _pending.size(); ++i)
        if (!_pending[i].dead && _pending[i].kind == kind) of.push_back(static_cast<std::uint32_t>(i));
    KindEdge& edge = _kindEdges[kind];
    edge.set = true;
    if (of.size() > n) {
        const auto nth = of.begin() + static_cast<std::ptrdiff_t>(n);
        std::nth_element(of.begin(), nth, of.end(), [this](std::uint32_t a, std::uint32_t b) { return _pendingNewer(_pending[a], _pending[b]); });
        // The newest event of the kind that stays behind. With 100 of the kind and n = 32, of[32]
        // is the edge and 68 remain. It is a copy, so later ordering cannot change it, and it
        // stays a valid bound even if that event is forgotten, since pending entries only become
        // fewer.
        edge.edge = _pending[*nth];
        of.resize(n);
    } else {
        edge.all = true;
    }
    for (std::uint32_t i : of) _takeIn(_pending[i]);
}

// Marks the pending events of a collection dead, those of the given ids or, with null, all of
// them. Returns whether there were any. Without this a document put in by update() would appear a
// second time when its old entry is taken in.
bool Timeline::_forgetPending(const std::string& coll, const std::set<std::string>* ids) {
    const int slot = timelineSlot(coll);
    if (slot < 0 || _next >= _pending.size()) return false;
    // medLog notes only gives (corrections are put in at once).
    static const HistSource kSources[] = {HistSource::care, HistSource::observation, HistSource::give, HistSource::run,
                                          HistSource::task, HistSource::msg, HistSource::contact, HistSource::note};
    const HistSource source = kSources[slot];
    // Views into the caller's ids, so that one pass over the list can test each entry without
    // copying its id.
    std::unordered_set<std::string_view> named;
    if (ids)
        for (const auto& id : *ids) named.insert(id);
    bool any = false;
    for (std::size_t i = _next; i < _pending.size(); ++i) {
        Pending& p = _pending[i];
        if (p.dead || p.source != source || (ids && !named.count(_idOf(p)))) continue;
        _forget(p);
        any = true;
    }
    return any;
}

void Timeline::_insert(RecordEntry& entry, Key key, std::string type) {
    if (key.date.empty()) return;  // an event without a day is not listed
    // Must come before the type is moved into the node.
    const std::uint16_t kind = _kindOf(type);
    ++_counts[kind];
    ++_live;
    Node node{std::move(type), ++_version, nullptr, kind};
    key.when = timelineWhen(key.date, key.time);
    entry.second.add(_events.emplace(std::move(key), std::move(node)).first);
}

// Takes a record's events out of the map and the counts, but leaves the record itself in place for
// _reviewVoid to fill again.
void Timeline::_erase(Record& r) {
    r.each([this](Events::iterator it) {
        --_counts[it->second.kind];
        --_live;
        _events.erase(it);
    });
    r.clear();
}

// For changes that leave the event's place and type as they are, such as a name it shows. The new
// version marks it as changed, and event() builds it anew.
void Timeline::_touch(Events::iterator it) {
    it->second.version = ++_version;
    it->second.event.reset();
}

bool Timeline::_touchRecord(Records& records, const std::string& id) {
    auto rec = records.find(id);
    if (rec == records.end() || rec->second.count == 0) return false;
    rec->second.each([this](Events::iterator it) { _touch(it); });
    return true;
}

// Puts a document's events straight into _events and returns whether anything shown changed. What
// the document had before must already be gone (_drop, _forgetPending), or its events would be
// counted twice.
bool Timeline::_place(const std::string& coll, const std::string& id, const Doc& doc) {
    Records* records = _recordsOf(coll);
    if (!records) return false;
    // Outside medLog a record is made on the first event only, so a document that yields none
    // leaves no record.
    auto entry = [&]() -> RecordEntry& { return *records->try_emplace(id).first; };
    auto add = [&](RecordEntry& e, HistSource source, const Doc& of, int sub = 0) {
        HistStamp s = _stampOf(source, of);
        _insert(e, Key{std::move(s.date), std::move(s.time), source, id, sub}, std::move(s.type));
    };
    if (coll != "medLog") {
        RecordEntry* e = nullptr;
        _eachEvent(coll, doc, [&](HistSource source, const Doc& of, int sub) {
            if (!e) e = &entry();
            add(*e, source, of, sub);
        });
        return e && e->second.count > 0;
    }
    // medLog: a correction voids the gives of its key; a give shows unless voided.
    if (!_matches(doc)) return false;
    RecordEntry& e = entry();
    Record& r = e.second;
    r.correction = health::isMedCorrection(doc);
    r.careId = timelineText(doc, "careId");
    if (r.correction) {
        // Kept in the record because _drop needs it when the document may already be changed or
        // gone.
        r.voidKey = health::medVoidKey(doc);
        add(e, HistSource::correction, doc);
        // Counts the corrections per key; only the first one hides gives. With two for the same
        // key, dropping one leaves 1 and the gives stay hidden; dropping the other reaches 0, and
        // _drop has them reviewed.
        const bool first = ++_voids[r.voidKey] == 1;
        // While the timeline is read the gives come after the corrections and look for themselves.
        const bool hidden = first && !_building && _reviewVoid(r.voidKey, r.careId);
        return r.count > 0 || hidden;
    }
    // Noted even if the give turns out to be voided; update() passes over entries without events.
    _givesByCare[r.careId].push_back(&e);
    return _placeGive(e, doc);
}

bool Timeline::_placeGive(RecordEntry& entry, const Doc& doc) {
    if (!_voids.empty() && _voids.count(health::medVoidKey(doc))) return false;
    HistStamp s = _stampOf(HistSource::give, doc);
    _insert(entry, Key{std::move(s.date), std::move(s.time), HistSource::give, entry.first, 0}, std::move(s.type));
    return entry.second.count > 0;
}

// The gives of the void key (all of its care entry), shown or hidden as the corrections now say.
bool Timeline::_reviewVoid(const std::string& voidKey, const std::string& careId) {
    // Read from the documents: gives not taken in yet have no record. Gives
    // the running update names are put in by it, after the corrections.
    std::vector<std::pair<const std::string*, const Doc*>> gives;
    auto consider = [&](const std::string& id, const Doc& doc) {
        if (health::isMedCorrection(doc) || timelineText(doc, "careId") != careId || !_matches(doc)) return;
        // The update has dropped these gives and will place them itself; placing them here too
        // would show them twice.
        if (health::medVoidKey(doc) != voidKey || (_updating && _updating->count(id))) return;
        gives.emplace_back(&id, &doc);
    };
    // Must live as long as `gives`, which points to the ids in it.
    health::IdDocRefs refs;
    if (!_dog) {
        for (const auto& [id, doc] : _reader.collection("medLog")) consider(id, doc);
    } else {
        refs = _reader.forDog("medLog", *_dog);
        for (const auto& [id, doc] : refs) consider(id, *doc);
    }
    if (gives.empty()) return false;
    std::set<std::string> ids;
    for (const auto& [id, doc] : gives) ids.insert(*id);
    bool any = _forgetPending("medLog", &ids);
    Records& records = *_recordsOf("medLog");
    for (const auto& [id, doc] : gives) {
        auto [rec, fresh] = records.try_emplace(*id);
        // No record yet: the give was still pending, or was voided when the timeline was built and
        // so never noted.
        if (fresh) {
            rec->second.careId = careId;
            _givesByCare[careId].push_back(&*rec);
        }
        // Shown before or shown now both count as a change. The give is taken out and placed
        // again, and _placeGive decides by the present _voids.
        any = any || rec->second.count > 0;
        _erase(rec->second);
        any = _placeGive(*rec, *doc) || any;
    }
    return any;
}

bool Timeline::_drop(const std::string& coll, const std::string& id) {
    Records* records = _recordsOf(coll);
    if (!records) return false;
    auto rec = records->find(id);
    if (rec == records->end()) return false;
    Record& r = rec->second;
    bool any = r.count > 0;
    _erase(r);
    const bool correction = coll == "medLog" && r.correction;
    // Copied, since the record they come from is erased before they are used.
    const std::string voidKey = correction ? r.voidKey : std::string(), careId = correction ? r.careId : std::string();
    if (coll == "medLog" && !correction)
        if (auto gives = _givesByCare.find(r.careId); gives != _givesByCare.end()) {
            auto& v = gives->second;
            v.erase(std::remove(v.begin(), v.end(), &*rec), v.end());
            if (v.empty()) _givesByCare.erase(gives);
        }
    // Gone before the gives are reviewed: the review adds records, which may move the others.
    records->erase(rec);
    if (correction) {
        auto v = _voids.find(voidKey);
        if (v != _voids.end() && --v->second == 0) {
            _voids.erase(v);
            any = _reviewVoid(voidKey, careId) || any;
        }
    }
    return any;
}

// Returns whether any shown or counted event may have changed. Null ids mean the whole collection,
// which is turned into a set of ids and handled by a second call.
bool Timeline::update(const std::string& coll, const std::set<std::string>* ids) {
    Records* records = _recordsOf(coll);
    if (!records) return false;
    const DocMap& docs = _reader.collection(coll);
    if (!ids) {
        // The whole collection: every document of it leaves and comes again
        // (also those gone since, which only the events not taken in still name).
        const bool forgot = _forgetPending(coll, nullptr);
        std::set<std::string> all;
        for (const auto& [id, r] : *records) all.insert(id);
        if (!_dog) {
            for (const auto& [id, doc] : docs) all.insert(id);
        } else if (coll != "quicknotes") {
            const health::IdDocRefs refs = coll == "trainings"  ? _reader.trainingsOf(*_dog)
                                           : coll == "contacts" ? _reader.contactsOf(*_dog)
                                                                : _reader.forDog(coll, *_dog);
            for (const auto& [id, doc] : refs) all.insert(id);
        }
        // The care entries of the gives shown name their medication, whichever dog they are of.
        if (coll == "care")
            for (const auto& [careId, gives] : _givesByCare) all.insert(careId);
        return update(coll, &all) || forgot;
    }
    // Events not taken in yet are forgotten; the documents as they read now are put in at once.
    bool any = _forgetPending(coll, ids);
    const std::set<std::string>* outer = _updating;
    // _drop and _place can reach _reviewVoid, which leaves the gives named here alone. The former
    // value is put back at the end, so the pointer does not outlast the set.
    _updating = ids;
    // All leave before any comes back: a correction and the gives it voids may change together.
    for (const auto& id : *ids) any = _drop(coll, id) || any;
    std::vector<std::pair<const std::string*, const Doc*>> present;
    // Documents no longer in the reader are left out here, so having been dropped is all that
    // happens to them.
    for (const auto& id : *ids)
        if (auto it = docs.find(id); it != docs.end()) present.emplace_back(&it->first, &it->second);
    // A give checks _voids when it is placed, so the corrections have to be counted before it.
    if (coll == "medLog")
        std::stable_partition(present.begin(), present.end(), [](const auto& p) { return health::isMedCorrection(*p.second); });
    for (const auto& [id, doc] : present) any = _place(coll, *id, *doc) || any;
    // A care entry names the medication of its gives.
    if (coll == "care")
        for (const auto& id : *ids)
            if (auto gives = _givesByCare.find(id); gives != _givesByCare.end())
                for (RecordEntry* give : gives->second)
                    if (give->second.count > 0) {
                        give->second.each([this](Events::iterator it) { _touch(it); });
                        any = true;
                    }
    _updating = outer;
    return any;
}

// Runs still pending or not listed have no record and are passed over; they are built with the new
// names when their turn comes. A run of two changed dogs is touched twice, which only raises its
// version again.
bool Timeline::dogsChanged(const std::set<std::string>* ids) {
    if (_dog) return false;  // one dog's runs do not list names
    bool any = false;
    if (!ids) {
        for (auto& [id, r] : _records[3]) any = _touchRecord(_records[3], id) || any;
        return any;
    }
    for (const auto& dog : *ids)
        for (const auto& [runId, doc] : _reader.trainingsOf(dog)) any = _touchRecord(_records[3], runId) || any;
    return any;
}

// Needs no reach(), as pending events are counted too. A type never seen gives 0.
std::size_t Timeline::count(const std::optional<std::string>& type) const {
    if (!type) return _live;
    auto it = _kindNumbers.find(*type);
    return it == _kindNumbers.end() ? 0 : _counts[it->second];
}

// Reads the document as it is at the time of the first call, then answers from the cached event.
// The reference holds until the event is touched or taken out.
const HistEvent& Timeline::event(Events::const_iterator it) const {
    if (it->second.event) return *it->second.event;
    const Key& key = it->first;
    const DocMap& docs = _reader.collection(timelineColl(key.source));
    auto doc = docs.find(key.id);
    if (doc == docs.end()) {
        // Gone before the change notice came: its place only, until the notice takes it out.
        HistEvent e;
        e.date = key.date;
        e.time = key.time;
        e.type = it->second.type;
        it->second.event = std::make_unique<HistEvent>(std::move(e));
        return *it->second.event;
    }
    if (key.source == HistSource::contact) {
        const Doc& log = list(doc->second, "log");
        // The log may have become shorter before the change notice came; an empty entry then
        // stands in for the missing one.
        const Doc entry = key.sub < static_cast<int>(log.size()) ? log[static_cast<std::size_t>(key.sub)] : Doc::object();
        it->second.event = std::make_unique<HistEvent>(_contactEvent(doc->second, entry));
        return *it->second.event;
    }
    // Stays null for other sources and for a give whose care entry is not found.
    const Doc* care = nullptr;
    if (key.source == HistSource::give) {
        const DocMap& careMap = _reader.collection("care");
        if (auto c = careMap.find(timelineText(doc->second, "careId")); c != careMap.end()) care = &c->second;
    }
    it->second.event = std::make_unique<HistEvent>(_eventOf(key.source, key.id, doc->second, care, !_dog, _reader.nameOf, _directory));
    return *it->second.event;
}

// Takes in all that is pending and copies each event, so it costs in proportion to the whole
// history.
std::vector<HistEvent> Timeline::all() {
    reachAll();
    std::vector<HistEvent> out;
    out.reserve(_events.size());
    for (auto it = _events.begin(); it != _events.end(); ++it) out.push_back(event(it));
    return out;
}

}  // namespace zelvori::history
