/*
 * Keeps the plan items of one day by care id and refreshes as few of them as a change allows. A
 * full read fills the items together with two indexes, from gives and from tasks to care ids,
 * which still tell the affected entries after a give or task was deleted or moved. Change notices
 * and changes in the waiting gives are turned into a set of care ids, and only those go through
 * the day plan again. Each read, full or partial, raises the revision.
 */
#include "screens/health/care_day_items.h"

#include "core/ids.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"

#include <algorithm>

namespace zelvori::screens {

// The instance is a child of the repository and is found by the object name its constructor sets,
// so it is deleted with the repository. Changing one of the names without the other would create a
// new instance on every call.
CareDayItems& CareDayItems::of(DogRepository& repo) {
    if (auto* found = repo.findChild<CareDayItems*>(QStringLiteral("careDayItems"), Qt::FindDirectChildrenOnly)) return *found;
    return *new CareDayItems(repo, false);
}

// Holds a single day: asking for two days in turn reads everything again each time.
CareDayItems& CareDayItems::ofOtherDay(DogRepository& repo) {
    if (auto* found = repo.findChild<CareDayItems*>(QStringLiteral("careDayItemsOtherDay"), Qt::FindDirectChildrenOnly))
        return *found;
    return *new CareDayItems(repo, true);
}

CareDayItems::CareDayItems(DogRepository& repo, bool otherDay) : QObject(&repo), _repo(&repo), _otherDay(otherDay) {
    setObjectName(otherDay ? QStringLiteral("careDayItemsOtherDay") : QStringLiteral("careDayItems"));
    connect(&repo, &DogRepository::changes, this, &CareDayItems::_follow);
    connect(&repo, &DogRepository::changed, this, &CareDayItems::_followStatus);
}

void CareDayItems::_settle() {
    // A page built right after a write reads the items that write left, not those before it.
    if (!_stale || _settling || !_repo) return;
    // The flush can reach pages that call items() again; the flag stops that call from starting a
    // second flush.
    _settling = true;
    _repo->flushChanges();
    _settling = false;
    // Cleared here as well, since a flush may bring no notice or may mark the items stale again.
    _stale = false;
}

std::string CareDayItems::_todayNow() const { return isoDay(now().date()); }

std::vector<dashboard::PlanItem> CareDayItems::items(const std::string& day) {
    _settle();
    // The date of the read counts too: items read on 2024-05-03 are read again on 2024-05-04 even
    // for the same day, because the plan depends on whether that day is today.
    if (!_read || day != _day || _readOn != _todayNow()) {
        _day = day;
        _readAll();
    }
    std::vector<dashboard::PlanItem> out;
    out.reserve(_items.size());
    for (const auto& [id, item] : _items) out.push_back(item);
    // The map yields the items by care id and the stable sort keeps that order for equal times: a
    // 08:00, b 07:00, c 08:00 becomes b, a, c.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return out;
}

std::vector<Doc> CareDayItems::_careTasks() const {
    // Only tasks that mark care entries done matter here; their order decides which one wins.
    std::vector<Doc> out;
    if (!_repo) return out;
    for (const auto& [id, t] : _repo->collection("tasks"))
        if (_taskCare.count(id)) out.push_back(t);
    return out;
}

// Only called from _readAll, which has already checked the repository and set the day.
void CareDayItems::_dayGives() {
    _gives.clear();
    for (const auto& [id, g] : _repo->collection("medLog"))
        if (str(g, "date") == _day) _gives[id] = str(g, "careId");
}

namespace {

std::vector<std::string> careIdsOfTask(const Doc& t) {
    std::vector<std::string> out;
    if (!t.is_object() || !t.contains("careIds") || !t["careIds"].is_array()) return out;
    for (const auto& c : t["careIds"]) out.push_back(asText(c));
    return out;
}

}  // namespace

void CareDayItems::_readAll() {
    _read = true;
    _readOn = _todayNow();
    ++_revision;
    _items.clear();
    _taskCare.clear();
    if (!_repo) return;
    DogRepository& repo = *_repo;
    // Must be filled before _careTasks runs, which picks its tasks from this index.
    for (const auto& [id, t] : repo.collection("tasks"))
        if (auto ids = careIdsOfTask(t); !ids.empty() || (t.is_object() && t.contains("careIds"))) _taskCare[id] = std::move(ids);
    _dayGives();
    _pending = repo.pendingGiveKeys();
    const bool today = _day == _readOn;
    const auto nameOf = [&repo](const std::string& id) { return repo.nameOf(id); };
    for (auto& item : dashboard::dayPlan(repo.collection("care"), _day, nameOf, {}, today, repo.collection("medLog"), _pending,
                                         _careTasks(), {}))
        if (item.careId) _items[*item.careId] = std::move(item);
}

// Relies on _gives, _taskCare and _pending being up to date, so callers adjust those first.
void CareDayItems::_readSome(const std::set<std::string>& careIds) {
    if (careIds.empty() || !_repo) return;
    ++_revision;
    DogRepository& repo = *_repo;
    DocMap care, gives;
    const DocMap& all = repo.collection("care");
    for (const auto& id : careIds) {
        // Removed first, so an entry that was deleted or is no longer due that day disappears when
        // the plan does not return it.
        _items.erase(id);
        if (auto it = all.find(id); it != all.end()) care.emplace(id, it->second);
    }
    // Only the day's gives and corrections of these entries decide their state.
    const DocMap& medLog = repo.collection("medLog");
    for (const auto& [giveId, careId] : _gives)
        if (careIds.count(careId))
            if (auto it = medLog.find(giveId); it != medLog.end()) gives.emplace(giveId, it->second);
    const bool today = _day == _todayNow();
    const auto nameOf = [&repo](const std::string& id) { return repo.nameOf(id); };
    for (auto& item : dashboard::dayPlan(care, _day, nameOf, {}, today, gives, _pending, _careTasks(), {}))
        if (item.careId) _items[*item.careId] = std::move(item);
}

void CareDayItems::_follow(const Changes& what) {
    _stale = false;
    if (!_read || !_repo) return;
    DogRepository& repo = *_repo;
    const auto* careIds = what.idsOf("care");
    const auto* giveIds = what.idsOf("medLog");
    const auto* taskIds = what.idsOf("tasks");
    const auto* dogIds = what.idsOf("dogs");
    const std::string today = _todayNow();
    // Today's items follow the day; another day's stay on it, read anew when today moved (it may be today now).
    const bool dayMoved = _otherDay ? _readOn != today : _day != today;
    // A kind that was touched but names no ids could concern every entry, so it forces a full
    // read, as does a new day.
    const bool whole = what.all || (what.touches("care") && !careIds) || (what.touches("medLog") && !giveIds) ||
                       (what.touches("tasks") && !taskIds) || (what.touches("dogs") && !dogIds) || dayMoved;
    if (whole) {
        if (!_otherDay) _day = today;
        _readAll();
        emit itemsChanged();
        return;
    }
    std::set<std::string> again;
    if (careIds) again.insert(careIds->begin(), careIds->end());
    if (giveIds) {
        const DocMap& medLog = repo.collection("medLog");
        for (const auto& id : *giveIds) {
            // The old care id is noted before the new one. A give moved from entry A to B
            // refreshes both, and one moved to another day refreshes only A.
            if (auto old = _gives.find(id); old != _gives.end()) {
                again.insert(old->second);
                _gives.erase(old);
            }
            if (auto it = medLog.find(id); it != medLog.end() && str(it->second, "date") == _day) {
                _gives[id] = str(it->second, "careId");
                again.insert(_gives[id]);
            }
        }
    }
    if (taskIds) {
        const DocMap& tasks = repo.collection("tasks");
        for (const auto& id : *taskIds) {
            // Old and new ids are both read again: a change from [a, b] to [b, c] refreshes a, b
            // and c.
            if (auto old = _taskCare.find(id); old != _taskCare.end()) {
                again.insert(old->second.begin(), old->second.end());
                _taskCare.erase(old);
            }
            if (auto it = tasks.find(id); it != tasks.end() && it->second.is_object() && it->second.contains("careIds")) {
                auto ids = careIdsOfTask(it->second);
                again.insert(ids.begin(), ids.end());
                _taskCare[id] = std::move(ids);
            }
        }
    }
    if (dogIds)
        for (const auto& [careId, item] : _items)
            if (item.dogId && dogIds->count(*item.dogId)) again.insert(careId);
    if (again.empty()) return;
    _readSome(again);
    emit itemsChanged();
}

void CareDayItems::_followStatus() {
    // Set even before the first read: the notice for this write may still be outstanding, and the
    // next items() then flushes it.
    _stale = true;
    if (!_read || !_repo) return;
    std::set<std::string> pending = _repo->pendingGiveKeys();
    if (pending == _pending) return;
    // "careId|date": the entries whose give was sent or queued since.
    std::set<std::string> again;
    std::vector<std::string> moved;
    // Finds the keys present in only one set, newly queued or no longer waiting. From {a|05-03,
    // b|05-03} to {b|05-03, c|05-04} it gives a and c, and for the day 05-03 only a is read again.
    std::set_symmetric_difference(pending.begin(), pending.end(), _pending.begin(), _pending.end(), std::back_inserter(moved));
    _pending = std::move(pending);
    for (const auto& key : moved) {
        // Split at the last bar, so a bar inside a care id stays part of the id.
        const auto bar = key.rfind('|');
        if (bar != std::string::npos && key.substr(bar + 1) == _day) again.insert(key.substr(0, bar));
    }
    if (again.empty()) return;
    _readSome(again);
    emit itemsChanged();
}

}  // namespace zelvori::screens
