#include "data/merge.h"

#include <algorithm>
#include <map>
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

// Entries of a list by key, first of each key only, in list order.
struct Entries {
    std::vector<std::pair<std::string, const Doc*>> order;
    std::map<std::string, const Doc*> byKey;
    explicit Entries(const Doc& list) {
        if (!list.is_array()) return;
        for (const auto& e : list) {
            std::string k = entryKey(e);
            if (byKey.emplace(k, &e).second) order.emplace_back(std::move(k), &e);
        }
    }
    const Doc* find(const std::string& k) const {
        auto it = byKey.find(k);
        return it == byKey.end() ? nullptr : it->second;
    }
};

std::string entryTime(const Doc& entry, const EntryListField& rule) {
    std::string out;
    for (const char* k : rule.timeKeys) {
        const Doc* v = at(entry, k);
        if (v && v->is_string()) out += v->get<std::string>();
        out += '\x1f';
    }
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

const std::vector<EntryListField>& entryListFields() {
    static const std::vector<EntryListField> table = {
        {"dogs", "weightLog", {"date"}},          // weights, appended and removed one at a time
        {"contacts", "log", {"date"}},            // a contact's log of visits
        {"equipment", "log", {"date", "time"}, true},  // checks, repairs and stock movements of an item
        {"brPups", "weights", {"date"}},          // a pup's weighings
        {"brPups", "health", {"date"}},           // a pup's health entries
        {"races", "checkpoints", {}},             // checkpoints, rest rules and depots: records with ids,
        {"races", "restRules", {}},               // added, edited and removed one at a time
        {"races", "depots", {}},
    };
    return table;
}

const EntryListField* entryListField(const std::string& coll, const std::string& field) {
    for (const auto& row : entryListFields())
        if (coll == row.coll && field == row.field) return &row;
    return nullptr;
}

Doc mergeEntries(const Doc& base, const Doc& mine, const Doc& theirs, const EntryListField& rule,
                 std::vector<FieldConflict>* clashes) {
    const Entries b(base), m(mine), t(theirs);
    auto pick = [&](const Doc* ours, const Doc* other, const Doc* original) -> const Doc* {
        const bool oursChanged = !original || !same(*ours, *original);
        const bool otherChanged = !original || !same(*other, *original);
        if (oursChanged && otherChanged && !same(*ours, *other) && clashes)
            clashes->push_back({rule.field, *ours, *other});
        return oursChanged ? ours : other;
    };

    Doc out = Doc::array();
    if (rule.serverOrder) {
        for (const auto& [k, e] : t.order) {
            const Doc* bv = b.find(k);
            const Doc* mv = m.find(k);
            if (bv && !mv) continue;  // removed here
            out.push_back(mv ? *pick(mv, e, bv) : *e);
        }
        for (const auto& [k, e] : m.order)
            if (!b.find(k) && !t.find(k)) out.push_back(*e);
        return out;
    }
    for (const auto& [k, e] : b.order) {
        const Doc* mv = m.find(k);
        const Doc* tv = t.find(k);
        if (!mv || !tv) continue;  // removed on one side
        out.push_back(*pick(mv, tv, e));
    }
    std::vector<const Doc*> added;
    for (const auto& [k, e] : t.order) {
        if (b.find(k)) continue;
        const Doc* mv = m.find(k);
        added.push_back(mv ? pick(mv, e, nullptr) : e);
    }
    for (const auto& [k, e] : m.order)
        if (!b.find(k) && !t.find(k)) added.push_back(e);
    if (!rule.timeKeys.empty())
        std::stable_sort(added.begin(), added.end(),
                         [&](const Doc* x, const Doc* y) { return entryTime(*x, rule) < entryTime(*y, rule); });
    for (const Doc* e : added) out.push_back(*e);
    return out;
}

void mergeEntryLists(MergeResult& result, const std::string& coll, const Doc& from, const Doc& mine,
                     const Doc& theirs) {
    if (!mine.is_object() || !result.data.is_object()) return;
    static const Doc none = Doc::array();
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        const EntryListField* rule = entryListField(coll, it.key());
        if (!rule || !it.value().is_array()) continue;
        const Doc* start = at(from, it.key());
        const Doc* server = at(theirs, it.key());
        auto& c = result.conflicts;
        c.erase(std::remove_if(c.begin(), c.end(), [&](const FieldConflict& f) { return f.field == it.key(); }),
                c.end());
        result.data[it.key()] = mergeEntries(start ? *start : none, it.value(), server ? *server : none, *rule, &c);
    }
}

Doc entryListsBefore(const std::string& coll, const Doc& written, const Doc* before) {
    Doc out = Doc::object();
    if (!written.is_object()) return out;
    for (auto it = written.begin(); it != written.end(); ++it) {
        if (!it.value().is_array() || !entryListField(coll, it.key())) continue;
        const Doc* old = before ? at(*before, it.key()) : nullptr;
        out[it.key()] = old && old->is_array() ? *old : Doc::array();
    }
    return out;
}

}  // namespace zelvori
