/*
 * Picks out the documents that may matter to the dashboard for today and a shown day, and holds
 * their ids in sorted sets, one per question. One keeper hangs on each repository: a write marks
 * it stale, and the change notice that follows re-judges just the ids it names. A reader goes
 * through the keeper, which first takes a pending notice and scans everything afresh when either
 * day differs from the last call. Only ids are stored, so the documents are looked up in the live
 * collections at each read, and the same membership rule serves both the full scan and the single
 * update.
 */
#include "screens/dashboard/dash_docs.h"

#include "calendar/calendar.h"
#include "core/ids.h"
#include "data/changes.h"
#include "data/dog_repository.h"
#include "health/med_gives.h"
#include "staff/availability.h"

#include <QDate>

namespace zelvori::screens {

namespace {

// Null means no object or no such key; a key holding JSON null still gives a pointer, so callers
// test for that themselves.
const Doc* dashDocField(const Doc& doc, const char* key) {
    if (!doc.is_object()) return nullptr;
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

// The sets of one repository, a child of it: they go with it.
class DashDocsKeeper : public QObject {
public:
    explicit DashDocsKeeper(DogRepository& repo) : QObject(&repo), _repo(&repo) {
        setObjectName(QStringLiteral("dashDocsKeeper"));
        connect(&repo, &DogRepository::changes, this, [this](const Changes& what) {
            _stale = false;
            docs.follow(_source(), what);
        });
        // Every write says so at once; its notice comes on a later turn.
        connect(&repo, &DogRepository::changed, this, [this] { _stale = true; });
    }
    // Costs nothing unless a write came after the last notice.
    void settle() {
        if (!_stale || _settling) return;
        // A page built right after a write reads what that write left.
        _settling = true;
        // Listeners of the flushed notice may ask for the sets again while it is being delivered;
        // _settling makes that inner call return instead of flushing once more.
        _repo->flushChanges();
        _settling = false;
        _stale = false;
    }
    const DashDocs& current(const std::string& today, const std::string& shownDay) {
        settle();
        // One keeper holds one pair of days, so two pages asking in turn for different shown days
        // cause a full scan at each call.
        if (!docs.ready() || today != _today || shownDay != _shown) {
            _today = today;
            _shown = shownDay;
            docs.reset(_source(), today, shownDay);
        }
        return docs;
    }
    DashDocs docs;

private:
    // The spelled-out return type matters: without it the lambda would return a copy of the
    // collection, and the callers' references would dangle.
    DashDocs::Source _source() const {
        DogRepository* repo = _repo;
        return [repo](const std::string& c) -> const DocMap& { return repo->collection(c); };
    }
    DogRepository* _repo;
    std::string _today, _shown;
    bool _stale = false;
    bool _settling = false;
};

// The object name is the only key and the cast is unchecked, so no other direct child of the
// repository may carry this name.
DashDocsKeeper& dashDocsKeeper(DogRepository& repo) {
    if (auto* found = repo.findChild<QObject*>(QStringLiteral("dashDocsKeeper"), Qt::FindDirectChildrenOnly))
        return *static_cast<DashDocsKeeper*>(found);
    return *new DashDocsKeeper(repo);
}

}  // namespace

// Looking up the keeper also creates and connects it. Qt calls slots in the order they were
// connected, so a page that connects after this call hears of a change when the sets have already
// followed it.
void DashDocs::settle(DogRepository& repo) { dashDocsKeeper(repo).settle(); }

const DashDocs& DashDocs::kept(DogRepository& repo, const std::string& today, const std::string& shownDay) {
    return dashDocsKeeper(repo).current(today, shownDay);
}

const char* DashDocs::collectionOf(Set set) {
    switch (set) {
        case planTasks:
        case sinceTasks:
        case openTasks: return "tasks";
        case planTrainings:
        case sinceTrainings:
        case todayTrainings: return "trainings";
        case planEvents: return "events";
        case sinceCare: return "care";
        case sinceObservations: return "observations";
        case recentGives: return "medLog";
        case kSets: break;
    }
    return "";
}

bool DashDocs::_holds(Set set, const Doc& doc) const {
    // A local day is at most one day from the day an instant is written with;
    // what is no text of a day is kept for the rule to judge.
    const auto nearInstant = [this](const Doc& d, const char* key) {
        const Doc* v = dashDocField(d, key);
        if (!v || v->is_null()) return false;
        if (!v->is_string()) return true;
        const std::string& at = v->get_ref<const std::string&>();
        if (at.size() < 10 || !dayFromIso(std::string_view(at).substr(0, 10)).isValid()) return true;
        // ISO days sort as text. With today 2025-03-07 the bounds are 03-05 and 03-08, so
        // "2025-03-05T23:30:00Z" is kept: one hour east of UTC it is already 03-06, which is
        // yesterday.
        return at.compare(0, 10, _dayBefore) >= 0 && at.compare(0, 10, _dayAfter) <= 0;
    };
    const auto dayIn = [](const Doc* v, const std::string& from, const std::string& to) {
        if (!v || !v->is_string()) return true;
        const std::string& day = v->get_ref<const std::string&>();
        return day >= from && day <= to;
    };
    switch (set) {
        case planTasks: {
            // A task with a careIds array is left out of the plan's tasks, even when it is due on
            // the shown day.
            if (!doc.is_object() || (doc.contains("careIds") && doc["careIds"].is_array())) return false;
            return doc.contains("due") && staff::parseDay(doc["due"]) == _shown;
        }
        case planTrainings:
        case planEvents: return calendar::eventCovers(doc, _shown);
        case todayTrainings: return calendar::eventCovers(doc, _today);
        case sinceCare: {
            // An empty recurrence or "none" counts as one-off; any other text drops the entry
            // whatever its date.
            const Doc* rec = dashDocField(doc, "recurrence");
            if (rec && rec->is_string() && !rec->get_ref<const std::string&>().empty() && rec->get_ref<const std::string&>() != "none")
                return false;
            const Doc* date = dashDocField(doc, "date");
            if (!date || !date->is_string() || date->get_ref<const std::string&>().empty()) return true;
            return dayIn(date, _yesterday, _today);
        }
        case sinceObservations: return nearInstant(doc, "at");
        // Corrections are kept however old they are.
        case recentGives: return health::isMedCorrection(doc) || nearInstant(doc, "at");
        case sinceTrainings: {
            const Doc* status = dashDocField(doc, "status");
            if (status && status->is_string() && status->get_ref<const std::string&>() != "durchgeführt") return false;
            if (!status || status->is_null()) return false;
            return dayIn(dashDocField(doc, "date"), _yesterday, _today);
        }
        case sinceTasks: {
            const Doc* done = dashDocField(doc, "done");
            // A done value that is neither null nor boolean counts as done here, yet openTasks
            // drops a task only for a true boolean, so such a task can be in both sets.
            if (!done || done->is_null() || (done->is_boolean() && !done->get<bool>())) return false;
            return nearInstant(doc, "doneAt");
        }
        case openTasks: {
            const Doc* done = dashDocField(doc, "done");
            return !(done && done->is_boolean() && done->get<bool>());
        }
        case kSets: break;
    }
    return false;
}

void DashDocs::_scan(const Source& coll, const std::string& name) {
    const DocMap& docs = coll(name);
    for (int s = 0; s < kSets; ++s) {
        if (name != collectionOf(static_cast<Set>(s))) continue;
        auto& ids = _ids[static_cast<std::size_t>(s)];
        ids.clear();
        // The collection runs in id order, so hinting at the end makes each insert cheap.
        for (const auto& [id, doc] : docs)
            if (_holds(static_cast<Set>(s), doc)) ids.insert(ids.end(), id);
    }
}

void DashDocs::reset(const Source& coll, const std::string& today, const std::string& shownDay) {
    const QDate day = dayFromIso(today);
    _today = today;
    _shown = shownDay;
    _yesterday = isoDay(day.addDays(-1));
    _dayBefore = isoDay(day.addDays(-2));
    _dayAfter = isoDay(day.addDays(1));
    for (const char* name : {"tasks", "trainings", "events", "care", "observations", "medLog"}) _scan(coll, name);
    _ready = true;
}

void DashDocs::follow(const Source& coll, const Changes& what) {
    if (!_ready) return;
    for (const char* name : {"tasks", "trainings", "events", "care", "observations", "medLog"}) {
        if (!what.touches(name)) continue;
        // Null here means the notice names the collection without ids.
        const std::set<std::string>* changed = what.idsOf(name);
        if (!changed) {
            _scan(coll, name);
            continue;
        }
        const DocMap& docs = coll(name);
        for (int s = 0; s < kSets; ++s) {
            // The string_view makes this compare the text; two plain char pointers would compare
            // addresses.
            if (std::string_view(name) != collectionOf(static_cast<Set>(s))) continue;
            auto& ids = _ids[static_cast<std::size_t>(s)];
            // Each id is judged anew, so a document can enter, stay or leave, and a deleted one is
            // erased. Repeating an id changes nothing.
            for (const auto& id : *changed) {
                auto it = docs.find(id);
                if (it != docs.end() && _holds(static_cast<Set>(s), it->second)) ids.insert(id);
                else ids.erase(id);
            }
        }
    }
}

DocMap DashDocs::docs(const Source& coll, Set set) const {
    const DocMap& all = coll(collectionOf(set));
    DocMap out;
    // An id whose document is gone from the collection is skipped.
    for (const auto& id : _ids[static_cast<std::size_t>(set)])
        if (auto it = all.find(id); it != all.end()) out.emplace_hint(out.end(), id, it->second);
    return out;
}

std::vector<Doc> DashDocs::list(const Source& coll, Set set) const {
    const DocMap& all = coll(collectionOf(set));
    std::vector<Doc> out;
    for (const auto& id : _ids[static_cast<std::size_t>(set)])
        if (auto it = all.find(id); it != all.end()) out.push_back(it->second);
    return out;
}

std::vector<Doc> DashDocs::withIds(const Source& coll, Set set) const {
    const DocMap& all = coll(collectionOf(set));
    std::vector<Doc> out;
    for (const auto& id : _ids[static_cast<std::size_t>(set)]) {
        auto it = all.find(id);
        if (it == all.end()) continue;
        // A document that is no object becomes an empty one, since a key cannot be set on a text
        // or a number.
        Doc copy = it->second.is_object() ? it->second : Doc::object();
        copy["_id"] = id;
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace zelvori::screens
