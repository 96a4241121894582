#pragma once
// What one change notice of the repository says changed: the collections, and
// the document ids where they are few, or everything (a reload, a restore, a
// large pull), and whether a new day began. Pages update only for the
// collections they show, and for a new day where they show "today".

#include <cstddef>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace zelvori {

struct Changes {
    // More ids than this in one collection count as the whole collection.
    static constexpr std::size_t kMaxIds = 64;

    bool all = false;  // anything may have changed
    // Collection ("dogs" too) -> changed ids; an empty set means the whole collection.
    std::map<std::string, std::set<std::string>, std::less<>> colls;
    // Dogs whose traffic light is no longer what it was; allLights when any may differ.
    std::set<std::string, std::less<>> lights;
    bool allLights = false;
    // A new day began (the repository says so once after each midnight, with allLights):
    // what counts days or marks today may differ though no document changed.
    bool newDay = false;

    bool empty() const { return !all && colls.empty() && lights.empty() && !allLights && !newDay; }
    // Whether what a page shows of "today" may have moved.
    bool dayTurned() const { return all || newDay; }

    bool touches(std::string_view coll) const { return all || colls.count(coll) > 0; }
    bool touchesAny(std::initializer_list<std::string_view> names) const {
        if (all) return true;
        for (auto name : names)
            if (colls.count(name)) return true;
        return false;
    }
    bool lightsChanged() const { return all || allLights || !lights.empty(); }
    bool lightChanged(std::string_view dogId) const { return all || allLights || lights.count(dogId) > 0; }

    // The ids of `coll` that changed; null when the whole collection may have.
    const std::set<std::string>* idsOf(std::string_view coll) const {
        if (all) return nullptr;
        auto it = colls.find(coll);
        if (it == colls.end()) return &none();
        return it->second.empty() ? nullptr : &it->second;
    }

    void touch(const std::string& coll, const std::string& id) {
        if (all) return;
        auto [it, fresh] = colls.try_emplace(coll);
        if (!fresh && it->second.empty()) return;  // already the whole collection
        it->second.insert(id);
        if (it->second.size() > kMaxIds) it->second.clear();
    }
    void touchAll(const std::string& coll) {
        if (!all) colls[coll].clear();
    }
    void merge(const Changes& other) {
        if (other.all) all = true;
        if (!all)
            for (const auto& [coll, ids] : other.colls) {
                if (ids.empty()) {
                    touchAll(coll);
                    continue;
                }
                for (const auto& id : ids) touch(coll, id);
            }
        if (all) colls.clear();
        allLights = allLights || other.allLights;
        newDay = newDay || other.newDay;
        if (!allLights) lights.insert(other.lights.begin(), other.lights.end());
        else lights.clear();
    }

private:
    static const std::set<std::string>& none() {
        static const std::set<std::string> empty;
        return empty;
    }
};

}  // namespace zelvori
