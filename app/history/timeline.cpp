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

std::string timelineText(const Doc& doc, const char* key) {
    const Doc* v = doc.is_object() ? field(doc, key) : nullptr;
    return v ? asText(*v) : std::string();
}

}  // namespace

bool Timeline::Newer::operator()(const Key& a, const Key& b) const {
    if (const int c = _compareStamps(a.date, a.time, b.date, b.time); c != 0) return c > 0;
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
    for (auto& [id, r] : _records[5])
        for (auto it : r.events) _touch(it);
}

void Timeline::_clear() {
    _events.clear();
    _counts.clear();
    for (auto& records : _records) records.clear();
    _voids.clear();
    _givesByVoid.clear();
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
    // Corrections first, so that the gives they void never come in.
    auto each = [this](const std::string& coll, const std::function<void(const std::string&, const Doc&)>& fn) {
        if (!_dog) {
            for (const auto& [id, doc] : _reader.collection(coll)) fn(id, doc);
            return;
        }
        if (coll == "quicknotes") return;  // they concern no dog
        const health::IdDocRefs refs = coll == "trainings"  ? _reader.trainingsOf(*_dog)
                                       : coll == "contacts" ? _reader.contactsOf(*_dog)
                                                            : _reader.forDog(coll, *_dog);
        for (const auto& [id, doc] : refs) fn(id, *doc);
    };
    for (const auto& coll : collections()) {
        if (coll == "medLog") {
            each(coll, [this](const std::string& id, const Doc& doc) {
                if (health::isMedCorrection(doc)) _place("medLog", id, doc);
            });
            each(coll, [this](const std::string& id, const Doc& doc) {
                if (!health::isMedCorrection(doc)) _place("medLog", id, doc);
            });
            continue;
        }
        each(coll, [this, &coll](const std::string& id, const Doc& doc) { _place(coll, id, doc); });
    }
}

void Timeline::_insert(Record& r, Key key, std::string type) {
    if (key.date.empty()) return;  // an event without a day is not listed
    ++_counts[type];
    auto it = _events.emplace(std::move(key), Node{std::move(type), ++_version, std::nullopt}).first;
    r.events.push_back(it);
}

void Timeline::_touch(Events::iterator it) {
    it->second.version = ++_version;
    it->second.event.reset();
}

bool Timeline::_touchRecord(Records& records, const std::string& id) {
    auto rec = records.find(id);
    if (rec == records.end() || rec->second.events.empty()) return false;
    for (auto it : rec->second.events) _touch(it);
    return true;
}

bool Timeline::_place(const std::string& coll, const std::string& id, const Doc& doc) {
    Records* records = _recordsOf(coll);
    if (!records) return false;
    auto stampKey = [&](HistSource source, const Doc& of, int sub = 0) {
        HistStamp s = _stampOf(source, of);
        return std::make_pair(Key{std::move(s.date), std::move(s.time), source, id, sub}, std::move(s.type));
    };
    auto single = [&](HistSource source) {
        Record& r = (*records)[id];
        auto [key, type] = stampKey(source, doc);
        _insert(r, std::move(key), std::move(type));
        return !r.events.empty();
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
        bool any = false;
        int sub = 0;
        for (const Doc& entry : list(doc, "log")) {
            if (entry.is_object() && (!_dog || timelineText(entry, "dogId") == *_dog)) {
                auto [key, type] = stampKey(HistSource::contact, entry, sub);
                Record& r = (*records)[id];
                _insert(r, std::move(key), std::move(type));
                any = any || !r.events.empty();
            }
            ++sub;
        }
        return any;
    }
    // medLog: a correction voids the gives of its key; a give shows unless voided.
    if (!_matches(doc)) return false;
    Record& r = (*records)[id];
    r.correction = health::isMedCorrection(doc);
    r.careId = timelineText(doc, "careId");
    r.voidKey = health::medVoidKey(doc);
    if (r.correction) {
        auto [key, type] = stampKey(HistSource::correction, doc);
        _insert(r, std::move(key), std::move(type));
        const bool first = ++_voids[r.voidKey] == 1;
        const bool gone = first && _reviewVoid(r.voidKey);
        return !r.events.empty() || gone;
    }
    _givesByVoid[r.voidKey].insert(id);
    _givesByCare[r.careId].insert(id);
    return _placeGive(id, doc, r);
}

bool Timeline::_placeGive(const std::string& id, const Doc& doc, Record& r) {
    if (_voids.count(r.voidKey)) return false;
    HistStamp s = _stampOf(HistSource::give, doc);
    _insert(r, Key{std::move(s.date), std::move(s.time), HistSource::give, id, 0}, std::move(s.type));
    return !r.events.empty();
}

// The gives of the void key, shown or hidden as the corrections now say.
bool Timeline::_reviewVoid(const std::string& voidKey) {
    auto gives = _givesByVoid.find(voidKey);
    if (gives == _givesByVoid.end()) return false;
    bool any = false;
    const DocMap& medLog = _reader.collection("medLog");
    for (const auto& giveId : gives->second) {
        auto rec = _records[2].find(giveId);
        if (rec == _records[2].end()) continue;
        Record& r = rec->second;
        for (auto it : r.events) {
            if (--_counts[it->second.type] == 0) _counts.erase(it->second.type);
            _events.erase(it);
            any = true;
        }
        r.events.clear();
        auto doc = medLog.find(giveId);
        if (doc != medLog.end()) any = _placeGive(giveId, doc->second, r) || any;
    }
    return any;
}

bool Timeline::_drop(const std::string& coll, const std::string& id) {
    Records* records = _recordsOf(coll);
    if (!records) return false;
    auto rec = records->find(id);
    if (rec == records->end()) return false;
    Record r = std::move(rec->second);
    records->erase(rec);
    bool any = !r.events.empty();
    for (auto it : r.events) {
        if (--_counts[it->second.type] == 0) _counts.erase(it->second.type);
        _events.erase(it);
    }
    if (coll != "medLog") return any;
    if (r.correction) {
        auto v = _voids.find(r.voidKey);
        if (v != _voids.end() && --v->second == 0) {
            _voids.erase(v);
            any = _reviewVoid(r.voidKey) || any;
        }
        return any;
    }
    auto unlist = [&id](std::unordered_map<std::string, std::set<std::string>>& by, const std::string& key) {
        auto it = by.find(key);
        if (it == by.end()) return;
        it->second.erase(id);
        if (it->second.empty()) by.erase(it);
    };
    unlist(_givesByVoid, r.voidKey);
    unlist(_givesByCare, r.careId);
    return any;
}

bool Timeline::update(const std::string& coll, const std::set<std::string>* ids) {
    Records* records = _recordsOf(coll);
    if (!records) return false;
    const DocMap& docs = _reader.collection(coll);
    bool any = false;
    if (!ids) {
        // The whole collection: every document of it leaves and comes again.
        std::vector<std::string> held;
        held.reserve(records->size());
        for (const auto& [id, r] : *records) held.push_back(id);
        std::set<std::string> all(held.begin(), held.end());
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
                for (const auto& giveId : gives->second) any = _touchRecord(_records[2], giveId) || any;
    return any;
}

bool Timeline::dogsChanged(const std::set<std::string>* ids) {
    if (_dog) return false;  // one dog's runs do not list names
    bool any = false;
    if (!ids) {
        for (const auto& [id, r] : _records[3]) any = _touchRecord(_records[3], id) || any;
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
        return *(it->second.event = std::move(e));
    }
    if (key.source == HistSource::contact) {
        const Doc& log = list(doc->second, "log");
        const Doc entry = key.sub < static_cast<int>(log.size()) ? log[static_cast<std::size_t>(key.sub)] : Doc::object();
        return *(it->second.event = _contactEvent(doc->second, entry));
    }
    const Doc* care = nullptr;
    if (key.source == HistSource::give) {
        const DocMap& careMap = _reader.collection("care");
        if (auto c = careMap.find(timelineText(doc->second, "careId")); c != careMap.end()) care = &c->second;
    }
    return *(it->second.event = _eventOf(key.source, key.id, doc->second, care, !_dog, _reader.nameOf, _directory));
}

std::vector<HistEvent> Timeline::all() const {
    std::vector<HistEvent> out;
    out.reserve(_events.size());
    for (auto it = _events.begin(); it != _events.end(); ++it) out.push_back(event(it));
    return out;
}

}  // namespace zelvori::history
