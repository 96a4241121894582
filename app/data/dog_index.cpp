/*
 * Keeps, per collection, a hash map from dog id to a sorted vector of keys and node pointers that
 * look into the repository's maps. It is filled either through a Builder, which appends and sorts
 * once at the end, or through add, which inserts at the sorted place; drop finds the entry again
 * by its node address. Queries take one dog's vector and hand out references in the order the
 * caller is promised. Because nothing is copied, drop has to run while the document still has the
 * content it was filed under, and add after the change.
 */
#include "data/dog_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace zelvori {

namespace {

// The first five feed the traffic light; the rest are read by a dog's history and race figures.
const char* const kDogIdColls[] = {"care", "observations", "careEvents", "opStatus", "medLog", "messages", "tasks", "raceDogs"};
// Counts on the order of the table above: medLog in slot 4 still feeds the light, messages in slot
// 5 does not.
constexpr int kLightColls = 5;

// The position found here also indexes _byDog and _oddAt, so the table must not grow beyond
// kByDog. Any other collection gives -1.
int dogIdSlot(const std::string& coll) {
    for (int i = 0; i < static_cast<int>(std::size(kDogIdColls)); ++i)
        if (coll == kDogIdColls[i]) return i;
    return -1;
}

// Earliest id first (the key of a contact is its id).
bool indexIdOrder(std::string_view ka, const std::string&, std::string_view kb, const std::string&) {
    return ka < kb;
}

// Byte order as std::string_view compares (<0, 0, >0), eight bytes at a time
// and inline: keys are short ISO texts, and sorting the lists spent most of
// its time calling memcmp.
int keyOrder(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Swapping the bytes on little-endian machines puts the first character into the highest bits,
    // so comparing the integers equals comparing the texts from the left. For "2025-06-15" and
    // "2025-06-20" the first eight bytes "2025-06-" are equal, and the loop for the rest decides
    // at '1' against '2'.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x == y) continue;
        if constexpr (std::endian::native == std::endian::little) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
        }
        return x < y ? -1 : 1;
    }
    // Compared as unsigned, so that UTF-8 bytes above 127 sort after ASCII even where char is
    // signed.
    for (; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    // With a common beginning the shorter text comes first: "2025-06-15" before
    // "2025-06-15T08:00".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Newest "at" first; equal texts in id order.
bool indexNewer(std::string_view ka, const std::string& ia, std::string_view kb, const std::string& ib) {
    const int c = keyOrder(ka, kb);
    // Ids are unique within a collection, so no two entries tie and each has exactly one place in
    // a list.
    return c != 0 ? c > 0 : ia < ib;
}

// Earliest "date" first; equal days in id order.
bool indexEarlier(std::string_view ka, const std::string& ia, std::string_view kb, const std::string& ib) {
    const int c = keyOrder(ka, kb);
    return c != 0 ? c < 0 : ia < ib;
}

// The training's "date" as the load rule reads it: a text, else "".
std::string_view indexDayKey(const Doc& training) {
    const Doc* v = field(training, "date");
    return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

const Doc* indexDogId(const Doc& doc) {
    const Doc* v = field(doc, "dogId");
    return v && v->is_string() ? v : nullptr;
}

// A hash map node: next pointer, cached hash, then the value.
constexpr std::size_t kHashNode = 16;
constexpr std::size_t kTreeNode = 32;
// Up to 15 characters fit inside a libstdc++ string itself; a longer text takes its capacity plus
// the terminator from the heap.
std::size_t indexHeap(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

}  // namespace

bool DogIndex::byDogId(const std::string& coll) { return dogIdSlot(coll) >= 0; }

bool DogIndex::feedsLight(const std::string& coll) {
    const int slot = dogIdSlot(coll);
    // trainings is asked for by name because it has no slot in the table.
    return coll == "trainings" || (slot >= 0 && slot < kLightColls);
}

bool DogIndex::kept(const std::string& coll) { return coll == "trainings" || coll == "contacts" || byDogId(coll); }

std::vector<std::string_view> DogIndex::trainingDogs(const Doc& training) {
    std::vector<std::string_view> out;
    _trainingDogs(training, out);
    return out;
}

// Into a vector the caller reuses: building the index meets every training once.
void DogIndex::_trainingDogs(const Doc& training, std::vector<std::string_view>& out) {
    out.clear();
    for (const auto& id : list(training, "dogIds"))
        if (id.is_string()) out.emplace_back(id.get_ref<const std::string&>());
    // Sorting brings repeated ids together for unique. A dog named twice would otherwise be filed
    // twice, and drop, which erases one entry per dog, would leave a pointer behind.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::vector<std::string_view> DogIndex::contactDogs(const Doc& contact) {
    std::vector<std::string_view> out;
    _contactDogs(contact, out);
    return out;
}

void DogIndex::_contactDogs(const Doc& contact, std::vector<std::string_view>& out) {
    out.clear();
    // Log items that are no object, or whose dogId is no text, are passed over; a contact naming
    // no dog is filed nowhere.
    for (const auto& entry : list(contact, "log"))
        if (const Doc* dog = entry.is_object() ? field(entry, "dogId") : nullptr; dog && dog->is_string())
            out.emplace_back(dog->get_ref<const std::string&>());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void DogIndex::_dogsOf(const Lists* lists, const Doc& doc, std::vector<std::string_view>& out) const {
    // Told apart by address, so `lists` has to be a member of this index; whatever is not
    // _trainings is read as contacts.
    if (lists == &_trainings) _trainingDogs(doc, out);
    else _contactDogs(doc, out);
}

std::vector<DogIndex::Keyed>& DogIndex::_listOf(Lists& lists, std::string_view dog) {
    // Looked up by view first, so a std::string is made only for a dog's first entry.
    auto it = lists.find(dog);
    if (it == lists.end()) it = lists.emplace(std::string(dog), std::vector<Keyed>()).first;
    return it->second;
}

DogIndex::Lists* DogIndex::_lists(const std::string& coll) {
    if (coll == "trainings") return &_trainings;
    if (coll == "contacts") return &_contacts;
    const int slot = dogIdSlot(coll);
    return slot < 0 ? nullptr : &_byDog[static_cast<std::size_t>(slot)];
}

// "at" compared as text the way the repository's sorts always did: missing or
// null as "null", a text as it is, anything else in its JSON form.
std::string_view DogIndex::_atKey(std::size_t slot, const Entry& entry) {
    const Doc* v = field(entry.second, "at");
    // An ISO time begins with a digit, which sorts below 'n', so newest first puts a document
    // without "at" ahead of the dated ones.
    if (!v || v->is_null()) return "null";
    if (v->is_string()) return v->get_ref<const std::string&>();
    // The JSON form exists nowhere in the document, so it is stored under the node's address. Map
    // nodes do not move, so the returned view holds until this text is replaced or erased.
    return _oddAt[slot].insert_or_assign(&entry, v->dump()).first->second;
}

void DogIndex::clear() {
    for (auto& lists : _byDog) lists.clear();
    _trainings.clear();
    _contacts.clear();
    for (auto& odd : _oddAt) odd.clear();
}

DogIndex::Builder DogIndex::builder(const std::string& coll) {
    Builder b;
    b._lists = _lists(coll);
    // For a collection that is not kept the builder stays without lists, and its take and finish
    // return at once.
    if (!b._lists) return b;
    b._index = this;
    b._lists->clear();
    if (b._lists != &_trainings && b._lists != &_contacts) {
        b._slot = static_cast<std::size_t>(dogIdSlot(coll));
        // These texts go together with the lists whose keys look into them.
        _oddAt[b._slot].clear();
    }
    return b;
}

// Only appends, so the lists are unsorted until finish. The entry must already be the node in its
// final map, because its address and views into it are kept.
void DogIndex::Builder::take(const Entry& entry) {
    if (!_lists) return;
    if (_lists == &_index->_trainings || _lists == &_index->_contacts) {
        const std::string_view key = _lists == &_index->_trainings ? indexDayKey(entry.second) : std::string_view(entry.first);
        _index->_dogsOf(_lists, entry.second, _dogs);
        for (const auto& dog : _dogs) _listOf(*_lists, dog).push_back(Keyed{key, &entry});
        return;
    }
    if (const Doc* dog = indexDogId(entry.second))
        _listOf(*_lists, dog->get_ref<const std::string&>()).push_back(Keyed{_index->_atKey(_slot, entry), &entry});
}

void DogIndex::Builder::finish() {
    if (!_lists) return;
    const auto order = _lists == &_index->_trainings ? indexEarlier : _lists == &_index->_contacts ? indexIdOrder : indexNewer;
    auto before = [order](const Keyed& a, const Keyed& b) { return order(a.key, a.entry->first, b.key, b.entry->first); };
    // A list that arrived in order is left alone, which spares the sort for contacts taken in id
    // order.
    for (auto& [dog, v] : *_lists)
        if (!std::is_sorted(v.begin(), v.end(), before)) std::sort(v.begin(), v.end(), before);
    // Makes the builder inactive, so a late take or a second finish does nothing.
    _lists = nullptr;
}

void DogIndex::rebuild(const std::string& coll, const DocMap& docs) {
    Builder b = builder(coll);
    if (!b.active()) return;
    for (const auto& entry : docs) b.take(entry);
    b.finish();
}

// Nothing checks whether the entry is already filed, so a changed document needs its drop first.
void DogIndex::add(const std::string& coll, const Entry& entry) {
    Lists* lists = _lists(coll);
    if (!lists) return;
    if (lists == &_trainings || lists == &_contacts) {
        const bool byDay = lists == &_trainings;
        const std::string_view key = byDay ? indexDayKey(entry.second) : std::string_view(entry.first);
        const auto order = byDay ? indexEarlier : indexIdOrder;
        std::vector<std::string_view> dogs;
        _dogsOf(lists, entry.second, dogs);
        for (const auto& dog : dogs) {
            auto& v = _listOf(*lists, dog);
            // Finds the first entry not before the new one by key and then id. With t1 on
            // 2025-06-10 and t3 on 2025-06-12, a t2 on 2025-06-12 lands between them.
            auto at = std::lower_bound(v.begin(), v.end(), key, [&entry, order](const Keyed& k, std::string_view d) {
                return order(k.key, k.entry->first, d, entry.first);
            });
            v.insert(at, Keyed{key, &entry});
        }
        return;
    }
    const Doc* dog = indexDogId(entry.second);
    if (!dog) return;
    // Asked for only once a dog is known, so a document filed nowhere leaves no text in _oddAt.
    const std::string_view key = _atKey(static_cast<std::size_t>(dogIdSlot(coll)), entry);
    auto& v = _listOf(*lists, dog->get_ref<const std::string&>());
    auto at = std::lower_bound(v.begin(), v.end(), key, [&entry](const Keyed& k, std::string_view a) {
        return indexNewer(k.key, k.entry->first, a, entry.first);
    });
    v.insert(at, Keyed{key, &entry});
}

// Reads the dogs from the document again. Were its dogId changed before this call, the old dog's
// list would keep the pointer.
void DogIndex::drop(const std::string& coll, const Entry& entry) {
    Lists* lists = _lists(coll);
    if (!lists) return;
    auto eraseFrom = [&entry](Lists& from, std::string_view dog) {
        auto it = from.find(dog);
        if (it == from.end()) return;
        auto& v = it->second;
        auto pos = std::find_if(v.begin(), v.end(), [&entry](const Keyed& k) { return k.entry == &entry; });
        if (pos != v.end()) v.erase(pos);
        // Erasing the map node destroys `v` as well, so this comes last. Lookups treat a missing
        // list as no entries.
        if (v.empty()) from.erase(it);
    };
    if (lists == &_trainings || lists == &_contacts) {
        std::vector<std::string_view> dogs;
        _dogsOf(lists, entry.second, dogs);
        for (const auto& dog : dogs) eraseFrom(*lists, dog);
        return;
    }
    if (const Doc* dog = indexDogId(entry.second)) eraseFrom(*lists, dog->get_ref<const std::string&>());
    // Done after the list entry whose key may look into this text is gone; for an ordinary "at"
    // there is nothing to erase.
    _oddAt[static_cast<std::size_t>(dogIdSlot(coll))].erase(&entry);
}

IdDocRefs DogIndex::newestFirst(const std::string& coll, const std::string& dogId) const {
    IdDocRefs out;
    if (const auto* v = _entriesOf(coll, dogId)) {
        out.reserve(v->size());
        for (const auto& k : *v) out.emplace_back(k.entry->first, &k.entry->second);
    }
    return out;
}

const std::vector<DogIndex::Keyed>* DogIndex::_entriesOf(const std::string& coll, const std::string& dogId) const {
    const int slot = dogIdSlot(coll);
    // trainings and contacts have no slot, so they give null here just like a dog without entries.
    if (slot < 0) return nullptr;
    const Lists& lists = _byDog[static_cast<std::size_t>(slot)];
    auto it = lists.find(dogId);
    return it == lists.end() ? nullptr : &it->second;
}

std::vector<const Doc*> DogIndex::newestDocs(const std::string& coll, const std::string& dogId) const {
    std::vector<const Doc*> out;
    if (const auto* v = _entriesOf(coll, dogId)) {
        out.reserve(v->size());
        for (const auto& k : *v) out.push_back(&k.entry->second);
    }
    return out;
}

const Doc* DogIndex::newest(const std::string& coll, const std::string& dogId) const {
    const auto* v = _entriesOf(coll, dogId);
    // The lists are sorted newest first, so the front is the answer without a search.
    return v && !v->empty() ? &v->front().entry->second : nullptr;
}

std::vector<const Doc*> DogIndex::trainingsFrom(const std::string& dogId, const std::string& from) const {
    std::vector<const Doc*> out;
    auto it = _trainings.find(dogId);
    if (it == _trainings.end()) return out;
    const auto& v = it->second;
    // Only the day counts here, not the id. A training without a text date has an empty key and
    // falls before any non-empty `from`.
    auto first = std::lower_bound(v.begin(), v.end(), std::string_view(from),
                                  [](const Keyed& k, std::string_view d) { return k.key < d; });
    std::vector<const Entry*> picked;
    for (auto k = first; k != v.end(); ++k) picked.push_back(k->entry);
    // In the map's order, as a scan of the whole collection meets them.
    std::sort(picked.begin(), picked.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
    out.reserve(picked.size());
    for (const Entry* e : picked) out.push_back(&e->second);
    return out;
}

IdDocRefs DogIndex::trainingsOf(const std::string& dogId) const {
    IdDocRefs out;
    auto it = _trainings.find(dogId);
    if (it == _trainings.end()) return out;
    out.reserve(it->second.size());
    for (const auto& k : it->second) out.emplace_back(k.entry->first, &k.entry->second);
    // The stored list is in day order, so the id order has to be made here; contactsOf needs no
    // sort, as its lists are kept by id.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

IdDocRefs DogIndex::contactsOf(const std::string& dogId) const {
    IdDocRefs out;
    auto it = _contacts.find(dogId);
    if (it == _contacts.end()) return out;
    out.reserve(it->second.size());
    for (const auto& k : it->second) out.emplace_back(k.entry->first, &k.entry->second);
    return out;
}

std::size_t DogIndex::bytes() const {
    auto listsBytes = [](const Lists& lists) {
        // One pointer per bucket, then for each dog its node, a long id's heap text and the
        // vector's reserved room, used or not.
        std::size_t n = lists.bucket_count() * sizeof(void*);
        for (const auto& [dog, v] : lists)
            n += kHashNode + sizeof(std::pair<const std::string, std::vector<Keyed>>) + indexHeap(dog) +
                 v.capacity() * sizeof(Keyed);
        return n;
    };
    std::size_t total = listsBytes(_trainings) + listsBytes(_contacts);
    for (const auto& lists : _byDog) total += listsBytes(lists);
    for (const auto& odd : _oddAt)
        for (const auto& [entry, text] : odd) total += kTreeNode + sizeof(std::pair<const Entry* const, std::string>) + indexHeap(text);
    return total;
}

}  // namespace zelvori
