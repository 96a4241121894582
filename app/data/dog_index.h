#pragma once
// Per-dog lookups over the repository's collections, so that one dog's traffic
// light reads that dog's entries instead of scanning whole collections.
//
// The index points into the repository's maps. The repository drops a
// document's entries (drop) before it changes or erases the document and adds
// them again (add) afterwards; after replacing a whole map it rebuilds.

#include "core/doc.h"
#include "health/health.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelvori {

class DogIndex {
public:
    using Entry = std::pair<const std::string, Doc>;  // a node of a DocMap

    // The collections kept by "dogId": care, observations, careEvents, opStatus, medLog.
    static bool byDogId(const std::string& coll);
    // Collections the index keeps at all (the above and trainings).
    static bool kept(const std::string& coll);
    // Every dog a training names: `dogIds`, the line-up in `slots`, `teamDogIds`
    // and the dogs of its tour units. A superset of what the load rule counts.
    static std::vector<std::string> trainingDogs(const Doc& training);

    void clear();
    // Forgets `coll` and indexes every document of `docs`.
    void rebuild(const std::string& coll, const DocMap& docs);
    void add(const std::string& coll, const Entry& entry);
    void drop(const std::string& coll, const Entry& entry);

    // The dog's documents of a byDogId collection, newest "at" first, equal
    // "at" in id order (what a stable sort of the whole map gives).
    health::IdDocRefs newestFirst(const std::string& coll, const std::string& dogId) const;
    // The trainings naming the dog whose "date" is `from` or later, in id order.
    std::vector<const Doc*> trainingsFrom(const std::string& dogId, const std::string& from) const;

    // Estimated heap bytes held by the index.
    std::size_t bytes() const;

private:
    struct ByAt {
        std::string at;  // sort text of "at"
        const Entry* entry;
    };
    struct NewestFirst {
        bool operator()(const ByAt& a, const ByAt& b) const {
            if (a.at != b.at) return a.at > b.at;
            return a.entry->first < b.entry->first;
        }
    };
    struct ByDay {
        std::string day;  // "date" as text, "" when it is none
        const Entry* entry;
    };
    struct DayOrder {
        using is_transparent = void;  // a bare day finds the first entry of that day
        bool operator()(const ByDay& a, const ByDay& b) const {
            if (a.day != b.day) return a.day < b.day;
            return a.entry->first < b.entry->first;
        }
        bool operator()(const ByDay& a, const std::string& day) const { return a.day < day; }
        bool operator()(const std::string& day, const ByDay& b) const { return day < b.day; }
    };
    using AtSet = std::set<ByAt, NewestFirst>;
    using DaySet = std::set<ByDay, DayOrder>;

    std::map<std::string, std::map<std::string, AtSet>> _byDog;  // coll -> dog -> entries
    std::map<std::string, DaySet> _trainings;                    // dog -> trainings by day
};

}  // namespace zelvori
