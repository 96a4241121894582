#pragma once
// Per-dog lookups over the repository's collections, so that one dog's traffic
// light, history or race figures read that dog's entries instead of scanning
// whole collections.
//
// The index points into the repository's maps (their nodes and the "at" and
// "date" texts inside the documents). The repository drops a document's
// entries (drop) before it changes or erases the document and adds them again
// (add) afterwards; after replacing whole maps it clears and rebuilds.

#include "core/doc.h"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvori {

class DogIndex {
    struct Keyed {
        std::string_view key;  // "at" (newest first) or "date" (by day), viewed inside the document
        const std::pair<const std::string, Doc>* entry;
    };
    // Looked up by a view into the document, so building the index copies no ids.
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Lists = std::unordered_map<std::string, std::vector<Keyed>, ViewHash, std::equal_to<>>;  // dog -> sorted entries

public:
    using Entry = std::pair<const std::string, Doc>;  // a node of a DocMap

    // The collections kept by "dogId": care, observations, careEvents, opStatus,
    // medLog, messages, tasks and raceDogs.
    static bool byDogId(const std::string& coll);
    // The collections a dog's traffic light reads: the first five above and trainings.
    static bool feedsLight(const std::string& coll);
    // Collections the index keeps at all (the above and contacts, by the dogs of their log).
    static bool kept(const std::string& coll);
    // The dogs a run counts for in the load rule: the texts of its `dogIds`
    // (which hold the line-up's and the tour units' dogs too), each once,
    // viewed inside the document.
    static std::vector<std::string_view> trainingDogs(const Doc& training);
    // The dogs a contact's log entries name ("dogId" texts), each once.
    static std::vector<std::string_view> contactDogs(const Doc& contact);

    // Indexes one collection anew while its documents arrive (in any order),
    // so each is indexed while it is still in the cache.
    class Builder {
    public:
        void take(const Entry& entry);
        void finish();  // sorts what was taken; the index is usable again after it
        bool active() const { return _lists != nullptr; }

    private:
        friend class DogIndex;
        DogIndex* _index = nullptr;
        Lists* _lists = nullptr;
        std::size_t _slot = 0;
        std::vector<std::string_view> _dogs;  // reused for every training
    };

    void clear();
    // Forgets `coll`; the builder's entries replace it (inactive for a collection the index does not keep).
    Builder builder(const std::string& coll);
    // Forgets `coll` and indexes every document of `docs`.
    void rebuild(const std::string& coll, const DocMap& docs);
    void add(const std::string& coll, const Entry& entry);
    void drop(const std::string& coll, const Entry& entry);

    // The dog's documents of a byDogId collection, newest "at" first, equal
    // "at" in id order (what a stable sort of the whole map gives).
    IdDocRefs newestFirst(const std::string& coll, const std::string& dogId) const;
    // The same documents without their ids, for rules that read only the documents.
    std::vector<const Doc*> newestDocs(const std::string& coll, const std::string& dogId) const;
    // The dog's newest document of a byDogId collection, or null.
    const Doc* newest(const std::string& coll, const std::string& dogId) const;
    // The trainings naming the dog whose "date" is `from` or later, in id order.
    std::vector<const Doc*> trainingsFrom(const std::string& dogId, const std::string& from) const;
    // Every training naming the dog in its "dogIds", in id order.
    IdDocRefs trainingsOf(const std::string& dogId) const;
    // The contacts whose log names the dog, in id order.
    IdDocRefs contactsOf(const std::string& dogId) const;

    // Estimated heap bytes held by the index.
    std::size_t bytes() const;

private:
    static std::vector<Keyed>& _listOf(Lists& lists, std::string_view dog);
    static void _trainingDogs(const Doc& training, std::vector<std::string_view>& out);
    static void _contactDogs(const Doc& contact, std::vector<std::string_view>& out);
    // The dogs an entry of a list-kept collection (trainings, contacts) is filed under.
    void _dogsOf(const Lists* lists, const Doc& doc, std::vector<std::string_view>& out) const;

    Lists* _lists(const std::string& coll);
    const std::vector<Keyed>* _entriesOf(const std::string& coll, const std::string& dogId) const;
    std::string_view _atKey(std::size_t slot, const Entry& entry);

    static constexpr std::size_t kByDog = 8;
    std::array<Lists, kByDog> _byDog;  // in the order of byDogId's collections
    Lists _trainings;                  // by "date", then id
    Lists _contacts;                   // by id
    // "at" values that are no text, written out (rare: damaged or foreign
    // data), per collection like _byDog.
    std::array<std::map<const Entry*, std::string>, kByDog> _oddAt;
};

}  // namespace zelvori
