#include "history/timeline.h"

#include "health/med_gives.h"

#include <algorithm>

namespace zelvori::history {

namespace {

// The collections in the order of Timeline::_records.
const char* const kTimelineColls[] = {"care", "observations", "medLog", "trainings", "tasks", "messages", "contacts", "quicknotes"};

int timelineSlot(const std::string& coll) {
    for (int i = 0; i < 8; ++i)
        if (coll == kTimelineColls[i]) return i;
    return -1;
}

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
    if (time.empty()) v *= 10000;
    else if (!digits(time, {0, 1, 3, 4})) return 0;
    return v + 1;
}

std::string timelineText(const Doc& doc, const char* key) {
    const Doc* v = doc.is_object() ? field(doc, key) : nullptr;
    return v ? asText(*v) : std::string();
}

}  // namespace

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

void Timeline::setDirectory(const std::map<std::string, std::string>* directory) {
    _directory = directory;
    // Only messages stored without the recipient's name read it.
    for (auto& [id, r] : _records[5]) r.each([this](Events::iterator it) { _touch(it); });
}

void Timeline::_clear() {
    _events.clear();
    _counts.clear();
    for (auto& records : _records) records.clear();
    _voids.clear();
    _givesByCare.clear();
}

Timeline::Records* Timeline::_recordsOf(const std::string& coll) {
    const int slot = timelineSlot(coll);
    return slot < 0 ? nullptr : &_records[static_cast<std::size_t>(slot)];
}

bool Timeline::_matches(const Doc& doc) const { return !_dog || timelineText(doc, "dogId") == *_dog; }

bool Timeline::_runMatches(const Doc& run) const {
    if (!_dog) return true;
    for (const Doc& d : list(run, "dogIds"))
        if (asText(d) == *_dog) return true;
    return false;
}

void Timeline::_build() {
    _clear();
    std::vector<Staged> staged;
    if (!_dog) {
        std::size_t docs = 0;
        for (const auto& coll : collections()) docs += _reader.collection(coll).size();
        staged.reserve(docs);
    }
    _staging = &staged;
    health::IdDocRefs refs;  // one dog's documents of the collection at hand
    auto each = [this, &refs](const std::string& coll, const std::function<void(const std::string&, const Doc&)>& fn) {
        if (!_dog) {
            const DocMap& docs = _reader.collection(coll);
            _recordsOf(coll)->reserve(docs.size());
            for (const auto& [id, doc] : docs) fn(id, doc);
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
            // Corrections first, so that the gives they void never come in
            // (the ids stay valid: in the collection, or in `refs` until the next collection).
            std::vector<std::pair<const std::string*, const Doc*>> gives;
            each(coll, [this, &gives](const std::string& id, const Doc& doc) {
                if (health::isMedCorrection(doc)) _place("medLog", id, doc);
                else gives.emplace_back(&id, &doc);
            });
            for (const auto& [id, doc] : gives) _place("medLog", *id, *doc);
            continue;
        }
        each(coll, [this, &coll](const std::string& id, const Doc& doc) { _place(coll, id, doc); });
    }
    _staging = nullptr;
    // Sorted once (by position, the events stay where they are) and put in
    // from the end: no search of the tree for each event.
    const Newer newer;
    // The moment beside the index: most comparisons never look at the event.
    struct Order {
        std::uint64_t when;
        std::uint32_t at;
        HistSource source;
    };
    std::vector<Order> order(staged.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = {staged[i].key.when, i, staged[i].key.source};
    std::sort(order.begin(), order.end(), [&](const Order& a, const Order& b) {
        // Both in the usual form: the numbers order as the texts, and the same
        // number is the same moment, so the source and the id decide.
        if (a.when && b.when) {
            if (a.when != b.when) return a.when > b.when;
            if (a.source != b.source) return a.source < b.source;
            const Key& x = staged[a.at].key;
            const Key& y = staged[b.at].key;
            if (const int c = x.id.compare(y.id); c != 0) return c < 0;
            return x.sub < y.sub;
        }
        return newer(staged[a.at].key, staged[b.at].key);
    });
    for (const Order& o : order) {
        Staged& st = staged[o.at];
        st.record->second.add(_events.emplace_hint(_events.end(), std::move(st.key), std::move(st.node)));
    }
}

void Timeline::_insert(RecordEntry& entry, Key key, std::string type) {
    if (key.date.empty()) return;  // an event without a day is not listed
    ++_counts[type];
    Node node{std::move(type), ++_version, nullptr};
    key.when = timelineWhen(key.date, key.time);
    if (_staging) {
        _staging->push_back(Staged{std::move(key), std::move(node), &entry});
        return;
    }
    entry.second.add(_events.emplace(std::move(key), std::move(node)).first);
}

void Timeline::_erase(Record& r) {
    r.each([this](Events::iterator it) {
        if (--_counts[it->second.type] == 0) _counts.erase(it->second.type);
        _events.erase(it);
    });
    r.clear();
}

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

bool Timeline::_place(const std::string& coll, const std::string& id, const Doc& doc) {
    Records* records = _recordsOf(coll);
    if (!records) return false;
    auto entry = [&]() -> RecordEntry& { return *records->try_emplace(id).first; };
    auto add = [&](RecordEntry& e, HistSource source, const Doc& of, int sub = 0) {
        HistStamp s = _stampOf(source, of);
        _insert(e, Key{std::move(s.date), std::move(s.time), source, id, sub}, std::move(s.type));
    };
    auto single = [&](HistSource source) {
        RecordEntry& e = entry();
        add(e, source, doc);
        return e.second.count > 0;
    };
    if (coll == "care" || coll == "observations") {
        if (!_matches(doc)) return false;
        return single(coll == "care" ? HistSource::care : HistSource::observation);
    }
    if (coll == "tasks" || coll == "messages") {
        if (!_concernsDog(doc) || !_matches(doc)) return false;
        return single(coll == "tasks" ? HistSource::task : HistSource::msg);
    }
    if (coll == "trainings") return _runMatches(doc) && single(HistSource::run);
    if (coll == "quicknotes") return !_dog && !_reader.uid.empty() && str(doc, "by") == _reader.uid && single(HistSource::note);
    if (coll == "contacts") {
        RecordEntry* e = nullptr;
        int sub = 0;
        for (const Doc& logEntry : list(doc, "log")) {
            if (logEntry.is_object() && (!_dog || timelineText(logEntry, "dogId") == *_dog)) {
                if (!e) e = &entry();
                add(*e, HistSource::contact, logEntry, sub);
            }
            ++sub;
        }
        return e && e->second.count > 0;
    }
    // medLog: a correction voids the gives of its key; a give shows unless voided.
    if (!_matches(doc)) return false;
    RecordEntry& e = entry();
    Record& r = e.second;
    r.correction = health::isMedCorrection(doc);
    r.careId = timelineText(doc, "careId");
    if (r.correction) {
        r.voidKey = health::medVoidKey(doc);
        add(e, HistSource::correction, doc);
        const bool first = ++_voids[r.voidKey] == 1;
        const bool hidden = first && _reviewVoid(r.voidKey, r.careId);
        return r.count > 0 || hidden;
    }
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
    auto gives = _givesByCare.find(careId);
    if (gives == _givesByCare.end()) return false;
    bool any = false;
    const DocMap& medLog = _reader.collection("medLog");
    for (RecordEntry* give : gives->second) {
        // Gives changed by the same notice left before: the others read as when they came.
        auto doc = medLog.find(give->first);
        if (doc == medLog.end() || health::medVoidKey(doc->second) != voidKey) continue;
        any = any || give->second.count > 0;
        _erase(give->second);
        any = _placeGive(*give, doc->second) || any;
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
    if (coll == "medLog") {
        if (r.correction) {
            auto v = _voids.find(r.voidKey);
            if (v != _voids.end() && --v->second == 0) {
                _voids.erase(v);
                any = _reviewVoid(r.voidKey, r.careId) || any;
            }
        } else if (auto gives = _givesByCare.find(r.careId); gives != _givesByCare.end()) {
            auto& v = gives->second;
            v.erase(std::remove(v.begin(), v.end(), &*rec), v.end());
            if (v.empty()) _givesByCare.erase(gives);
        }
    }
    records->erase(rec);
    return any;
}

bool Timeline::update(const std::string& coll, const std::set<std::string>* ids) {
    Records* records = _recordsOf(coll);
    if (!records) return false;
    const DocMap& docs = _reader.collection(coll);
    if (!ids) {
        // The whole collection: every document of it leaves and comes again.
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
        return update(coll, &all);
    }
    bool any = false;
    // All leave before any comes back: a correction and the gives it voids may change together.
    for (const auto& id : *ids) any = _drop(coll, id) || any;
    std::vector<std::pair<const std::string*, const Doc*>> present;
    for (const auto& id : *ids)
        if (auto it = docs.find(id); it != docs.end()) present.emplace_back(&it->first, &it->second);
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
    return any;
}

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

std::size_t Timeline::count(const std::optional<std::string>& type) const {
    if (!type) return _events.size();
    auto it = _counts.find(*type);
    return it == _counts.end() ? 0 : it->second;
}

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
        const Doc entry = key.sub < static_cast<int>(log.size()) ? log[static_cast<std::size_t>(key.sub)] : Doc::object();
        it->second.event = std::make_unique<HistEvent>(_contactEvent(doc->second, entry));
        return *it->second.event;
    }
    const Doc* care = nullptr;
    if (key.source == HistSource::give) {
        const DocMap& careMap = _reader.collection("care");
        if (auto c = careMap.find(timelineText(doc->second, "careId")); c != careMap.end()) care = &c->second;
    }
    it->second.event = std::make_unique<HistEvent>(_eventOf(key.source, key.id, doc->second, care, !_dog, _reader.nameOf, _directory));
    return *it->second.event;
}

std::vector<HistEvent> Timeline::all() const {
    std::vector<HistEvent> out;
    out.reserve(_events.size());
    for (auto it = _events.begin(); it != _events.end(); ++it) out.push_back(event(it));
    return out;
}

}  // namespace zelvori::history
