#include "data/dog_index.h"

#include "training/gespanne.h"
#include "training/team_model.h"

#include <algorithm>

namespace zelvori {

namespace {

// "at" compared as text the way the repository's sorts do: missing as "null".
std::string indexAtText(const Doc& doc) {
    const Doc* v = field(doc, "at");
    if (!v || v->is_null()) return "null";
    return v->is_string() ? v->get<std::string>() : v->dump();
}

// Heap bytes of a string beyond its own size (short strings live inside it).
std::size_t indexHeap(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

// Node of a red-black tree: colour, parent, left, right, then the value.
constexpr std::size_t kTreeNode = 32;

}  // namespace

bool DogIndex::byDogId(const std::string& coll) {
    return coll == "care" || coll == "observations" || coll == "careEvents" || coll == "opStatus" || coll == "medLog";
}

bool DogIndex::kept(const std::string& coll) { return coll == "trainings" || byDogId(coll); }

std::vector<std::string> DogIndex::trainingDogs(const Doc& training) {
    std::vector<std::string> out;
    auto take = [&out](const std::string& id) {
        if (!id.empty()) out.push_back(id);
    };
    for (const auto& id : list(training, "dogIds"))
        if (id.is_string()) take(id.get<std::string>());
    for (const auto& id : list(training, "teamDogIds"))
        if (id.is_string()) take(id.get<std::string>());
    for (const auto& id : training::teamDogIds(training)) take(id);
    for (const auto& id : training::unitDogIds(training)) take(id);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void DogIndex::clear() {
    _byDog.clear();
    _trainings.clear();
}

void DogIndex::rebuild(const std::string& coll, const DocMap& docs) {
    if (coll == "trainings")
        _trainings.clear();
    else if (byDogId(coll))
        _byDog.erase(coll);
    else
        return;
    for (const auto& entry : docs) add(coll, entry);
}

void DogIndex::add(const std::string& coll, const Entry& entry) {
    if (coll == "trainings") {
        const std::string day = str(entry.second, "date");
        for (const auto& dog : trainingDogs(entry.second)) _trainings[dog].insert(ByDay{day, &entry});
        return;
    }
    if (!byDogId(coll)) return;
    const Doc* dog = field(entry.second, "dogId");
    if (!dog || !dog->is_string()) return;
    _byDog[coll][dog->get<std::string>()].insert(ByAt{indexAtText(entry.second), &entry});
}

void DogIndex::drop(const std::string& coll, const Entry& entry) {
    if (coll == "trainings") {
        const std::string day = str(entry.second, "date");
        for (const auto& dog : trainingDogs(entry.second)) {
            auto it = _trainings.find(dog);
            if (it == _trainings.end()) continue;
            it->second.erase(ByDay{day, &entry});
            if (it->second.empty()) _trainings.erase(it);
        }
        return;
    }
    if (!byDogId(coll)) return;
    const Doc* dog = field(entry.second, "dogId");
    if (!dog || !dog->is_string()) return;
    auto c = _byDog.find(coll);
    if (c == _byDog.end()) return;
    auto it = c->second.find(dog->get<std::string>());
    if (it == c->second.end()) return;
    it->second.erase(ByAt{indexAtText(entry.second), &entry});
    if (it->second.empty()) c->second.erase(it);
}

health::IdDocRefs DogIndex::newestFirst(const std::string& coll, const std::string& dogId) const {
    health::IdDocRefs out;
    auto c = _byDog.find(coll);
    if (c == _byDog.end()) return out;
    auto it = c->second.find(dogId);
    if (it == c->second.end()) return out;
    out.reserve(it->second.size());
    for (const auto& e : it->second) out.emplace_back(e.entry->first, &e.entry->second);
    return out;
}

std::vector<const Doc*> DogIndex::trainingsFrom(const std::string& dogId, const std::string& from) const {
    std::vector<const Doc*> out;
    auto it = _trainings.find(dogId);
    if (it == _trainings.end()) return out;
    std::vector<const Entry*> picked;
    for (auto e = it->second.lower_bound(from); e != it->second.end(); ++e) picked.push_back(e->entry);
    // In the map's order, as a scan of the whole collection meets them.
    std::sort(picked.begin(), picked.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
    out.reserve(picked.size());
    for (const Entry* e : picked) out.push_back(&e->second);
    return out;
}

std::size_t DogIndex::bytes() const {
    std::size_t total = 0;
    for (const auto& [coll, dogs] : _byDog) {
        total += kTreeNode + sizeof(std::pair<const std::string, std::map<std::string, AtSet>>) + indexHeap(coll);
        for (const auto& [dog, set] : dogs) {
            total += kTreeNode + sizeof(std::pair<const std::string, AtSet>) + indexHeap(dog);
            for (const auto& e : set) total += kTreeNode + sizeof(ByAt) + indexHeap(e.at);
        }
    }
    for (const auto& [dog, set] : _trainings) {
        total += kTreeNode + sizeof(std::pair<const std::string, DaySet>) + indexHeap(dog);
        for (const auto& e : set) total += kTreeNode + sizeof(ByDay) + indexHeap(e.day);
    }
    return total;
}

}  // namespace zelvori
