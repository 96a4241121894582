#include "data/merge.h"

#include <algorithm>
#include <set>

namespace zelvori {

namespace {

bool same(const Doc& a, const Doc& b) { return a.dump() == b.dump(); }

const Doc* at(const Doc& doc, const std::string& key) {
    if (!doc.is_object()) return nullptr;
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

std::optional<Doc> opt(const Doc* v) { return v ? std::optional<Doc>(*v) : std::nullopt; }

// An entry's key: its id, or its whole text when it has none.
std::string entryKey(const Doc& entry) {
    const Doc* id = at(entry, "id");
    return id && id->is_string() ? "id:" + id->get<std::string>() : "doc:" + entry.dump();
}

// The map entries of the list field, in order (anything else is not an entry).
std::vector<const Doc*> entriesOf(const Doc* doc, const std::string& key) {
    std::vector<const Doc*> out;
    const Doc* v = doc ? at(*doc, key) : nullptr;
    if (v && v->is_array())
        for (const auto& e : *v)
            if (e.is_object()) out.push_back(&e);
    return out;
}

std::set<std::string> keysOf(const std::vector<const Doc*>& entries) {
    std::set<std::string> out;
    for (const Doc* e : entries) out.insert(entryKey(*e));
    return out;
}

}  // namespace

MergeResult mergeSet(const std::optional<Doc>& base, const Doc& mine, const Doc& theirs) {
    static const Doc empty = Doc::object();
    const Doc& b = base && base->is_object() ? *base : empty;

    std::vector<std::string> keys;
    if (mine.is_object())
        for (auto it = mine.begin(); it != mine.end(); ++it) keys.push_back(it.key());
    if (theirs.is_object())
        for (auto it = theirs.begin(); it != theirs.end(); ++it)
            if (!at(mine, it.key())) keys.push_back(it.key());

    MergeResult out;
    for (const auto& k : keys) {
        const Doc* m = at(mine, k);
        const Doc* t = at(theirs, k);
        const Doc* o = at(b, k);
        const bool mineChanged = !base ? m != nullptr : ((m != nullptr) != (o != nullptr) || (m && !same(*m, *o)));
        const bool theirsChanged = (t != nullptr) != (o != nullptr) || (t && o && !same(*t, *o));
        if (mineChanged) {
            if (m) out.data[k] = *m;
            if (theirsChanged) {
                const bool bothAbsent = !m && !t;
                const bool equal = m && t && same(*m, *t);
                if (!bothAbsent && !equal) out.conflicts.push_back({k, opt(m), opt(t)});
            }
        } else if (t) {
            out.data[k] = *t;
        }
    }
    return out;
}

MergeResult mergePatch(const std::optional<Doc>& base, const Doc& patch, const Doc& theirs) {
    MergeResult out;
    out.data = patch.is_object() ? patch : Doc::object();
    if (!base || !patch.is_object()) return out;
    static const Doc null;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const Doc* t = at(theirs, it.key());
        const Doc* o = at(*base, it.key());
        const Doc& tv = t ? *t : null;  // absent counts as null here
        const Doc& ov = o ? *o : null;
        if (same(tv, ov) || same(tv, it.value())) continue;
        out.conflicts.push_back({it.key(), it.value(), opt(t)});
    }
    return out;
}

bool isBookkeepingStamp(const std::string& field) { return field == "updatedAt" || field == "updatedBy" || field == "at"; }

bool keepReadMarks(MergeResult& result, const Doc& theirs) {
    if (!result.data.is_object()) return false;
    auto mine = result.data.find("readBy");
    if (mine == result.data.end() || !mine->is_object()) return false;
    if (const Doc* t = at(theirs, "readBy"); t && t->is_object())
        for (auto it = t->begin(); it != t->end(); ++it)
            if (!mine->contains(it.key())) (*mine)[it.key()] = it.value();
    auto& c = result.conflicts;
    c.erase(std::remove_if(c.begin(), c.end(), [](const FieldConflict& f) { return f.field == "readBy"; }), c.end());
    return true;
}

bool mergeEntryList(MergeResult& result, const std::optional<Doc>& base, const Doc& mine, const Doc& theirs,
                    const std::string& key) {
    const Doc* own = at(mine, key);
    if (!own || !own->is_array() || !result.data.is_object()) return false;
    const auto baseEntries = entriesOf(base ? &*base : nullptr, key);
    const auto mineEntries = entriesOf(&mine, key);
    const auto theirEntries = entriesOf(&theirs, key);
    const std::set<std::string> inBase = keysOf(baseEntries), inMine = keysOf(mineEntries), inTheirs = keysOf(theirEntries);

    Doc merged = Doc::array();
    std::set<std::string> taken;
    for (const Doc* e : theirEntries) {
        const std::string k = entryKey(*e);
        const bool removedHere = inBase.count(k) && !inMine.count(k);
        if (removedHere || !taken.insert(k).second) continue;
        merged.push_back(*e);
    }
    for (const Doc* e : mineEntries) {
        const std::string k = entryKey(*e);
        if (inBase.count(k) || inTheirs.count(k) || !taken.insert(k).second) continue;  // kept or removed there
        merged.push_back(*e);
    }
    result.data[key] = std::move(merged);
    auto& c = result.conflicts;
    c.erase(std::remove_if(c.begin(), c.end(), [&](const FieldConflict& f) { return f.field == key; }), c.end());
    return true;
}

}  // namespace zelvori
