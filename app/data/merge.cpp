/*
 * Merges a local write with the server's version of the same document, measured against the base
 * the write started from. mergeSet and mergePatch work on whole fields and list the ones both
 * sides changed. mergeEntryLists then goes over that result and replaces each list or map that has
 * a rule by a merge of its entries, with finer clashes in place of the coarse one, so it has to
 * run after them. entryListsBefore and withEntryIds prepare a write for this: one gathers the
 * earlier lists, the other gives new entries an id to be matched by.
 */
#include "data/merge.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace zelvori {

namespace {

// Compares the dumped text, so 2 and 2.0 are different values, and so are objects whose keys stand
// in another order.
bool same(const Doc& a, const Doc& b) { return a.dump() == b.dump(); }

// Null means the key is absent or doc is no object; a field holding JSON null gives a valid
// pointer. The pointer leads into doc and lasts only while doc is unchanged.
const Doc* at(const Doc& doc, const std::string& key) {
    if (!doc.is_object()) return nullptr;
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

std::optional<Doc> opt(const Doc* v) { return v ? std::optional<Doc>(*v) : std::nullopt; }

// Entries of a list by key: an entry's id, or for an entry without one its
// whole text and how many equal entries came before it, so that equal
// entries all count.
struct Entries {
    // Both members point into the list passed in, which must outlive this object.
    std::vector<std::pair<std::string, const Doc*>> order;
    std::map<std::string, const Doc*> byKey;
    explicit Entries(const Doc& list) {
        if (!list.is_array()) return;
        std::map<std::string, int> seen;
        for (const auto& e : list) {
            const Doc* id = at(e, "id");
            std::string k;
            if (id && id->is_string()) {
                k = "id:" + id->get<std::string>();
            } else {
                const std::string text = e.dump();
                // Two equal entries "x" get the keys doc:0:"x" and doc:1:"x", so a side that holds
                // one of them lacks the second. The prefix keeps such a key apart from an id.
                k = "doc:" + std::to_string(seen[text]++) + ":" + text;
            }
            // Of entries with the same id the first counts; later ones enter neither the order nor
            // the lookup.
            if (byKey.emplace(k, &e).second) order.emplace_back(std::move(k), &e);
        }
    }
    const Doc* find(const std::string& k) const {
        auto it = byKey.find(k);
        return it == byKey.end() ? nullptr : it->second;
    }
};

// An entry's time as text that sorts: texts as they are, whole numbers at a fixed width.
std::string entryTime(const Doc& entry, const PartMerge& rule) {
    std::string out;
    for (const auto& k : rule.timeKeys) {
        const Doc* v = at(entry, k);
        if (v && v->is_string()) {
            out += v->get<std::string>();
        } else if (v && v->is_number()) {
            const long long n = v->is_number_integer() ? v->get<long long>() : static_cast<long long>(v->get<double>());
            std::string digits = std::to_string(n < 0 ? 0 : n);
            // Padding to 20 digits makes text order equal number order: without it 10 would sort
            // before 9. Negative numbers count as 0.
            out += std::string(digits.size() < 20 ? 20 - digits.size() : 0, '0') + digits;
        }
        // Written even when the key is missing, so that the times of two entries line up key by
        // key.
        out += '\x1f';
    }
    return out;
}

}  // namespace

// A field changed only here is kept, one changed only on the server is taken over, and one changed
// on both sides keeps the local value and is reported unless both agree. Without a base, each
// field of mine counts as changed.
MergeResult mergeSet(const std::optional<Doc>& base, const Doc& mine, const Doc& theirs) {
    static const Doc empty = Doc::object();
    const Doc& b = base && base->is_object() ? *base : empty;

    // Local keys first, then those only the server has. A key gone from both sides is never
    // visited and so drops out.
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
        // With a base, a field missing from mine was removed here. Base {a:1}, mine {} and theirs
        // {a:2} leave a out and report a conflict with an empty local side. Without a base a
        // missing field says nothing, and the server's value is taken.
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

// The patch is passed on as it is; the base serves only to find conflicts, so without one there
// are none to report.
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
        // Base 3, patch 4: a server value of 3 has not moved and 4 already agrees, while 5 is a
        // conflict.
        if (same(tv, ov) || same(tv, it.value())) continue;
        out.conflicts.push_back({it.key(), it.value(), opt(t)});
    }
    return out;
}

bool isBookkeepingStamp(const std::string& field) { return field == "updatedAt" || field == "updatedBy" || field == "at"; }

// Joins the read marks of both sides, with the local mark winning for a key both have. Nothing is
// lost, so a conflict on the field is dropped. Returns true whenever the result has a readBy
// object, even if no mark was added.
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

// Matches entries by the keys of Entries, so an entry with an id can be edited and still be
// recognised. clashes may be null; the result is the same then.
Doc mergeEntries(const Doc& base, const Doc& mine, const Doc& theirs, const PartMerge& rule,
                 std::vector<FieldConflict>* clashes) {
    const Entries b(base), m(mine), t(theirs);
    // For an entry present on both sides. Without an original both sides added it, and both count
    // as changed: ours wins and a difference is a clash.
    auto pick = [&](const Doc* ours, const Doc* other, const Doc* original) -> const Doc* {
        const bool oursChanged = !original || !same(*ours, *original);
        const bool otherChanged = !original || !same(*other, *original);
        if (oursChanged && otherChanged && !same(*ours, *other) && clashes)
            clashes->push_back({rule.field, *ours, *other});
        return oursChanged ? ours : other;
    };
    // An entry of the base kept on one side only: gone, unless that side edited
    // it, which outweighs the other side's removal and is a clash.
    auto keptAlone = [&](const Doc* ours, const Doc* other, const Doc* original) -> const Doc* {
        const Doc* kept = ours ? ours : other;
        if (!kept || same(*kept, *original)) return nullptr;
        // The last flag is set when the entry kept is the server's, that is, when this side had
        // removed it.
        if (clashes) clashes->push_back({rule.field, opt(ours), opt(other), !ours});
        return kept;
    };

    Doc out = Doc::array();
    // The server's order leads here, and entries only this side has follow at the end.
    if (rule.serverOrder) {
        for (const auto& [k, e] : t.order) {
            const Doc* bv = b.find(k);
            const Doc* mv = m.find(k);
            if (bv && !mv) {
                if (const Doc* kept = keptAlone(nullptr, e, bv)) out.push_back(*kept);
                continue;
            }
            out.push_back(mv ? *pick(mv, e, bv) : *e);
        }
        for (const auto& [k, e] : m.order) {
            const Doc* bv = b.find(k);
            if (t.find(k)) continue;
            if (!bv) out.push_back(*e);
            else if (const Doc* kept = keptAlone(e, nullptr, bv)) out.push_back(*kept);
        }
        return out;
    }
    // Base order first, then additions. Base [a,b], mine [a,b,c] and theirs [b,d], with a and b
    // unedited, give b, d, c: the server removed a, and d precedes c unless the times say
    // otherwise.
    for (const auto& [k, e] : b.order) {
        const Doc* mv = m.find(k);
        const Doc* tv = t.find(k);
        if (mv && tv) out.push_back(*pick(mv, tv, e));
        else if (const Doc* kept = keptAlone(mv, tv, e)) out.push_back(*kept);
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

Doc mergeKeys(const Doc& base, const Doc& mine, const Doc& theirs, const PartMerge& rule,
              std::vector<FieldConflict>* clashes) {
    static const Doc none = Doc::object();
    // The base is always passed as an object, so a key missing from mine counts as removed even
    // when there was no earlier map.
    MergeResult keyed = mergeSet(base.is_object() ? base : none, mine.is_object() ? mine : none,
                                 theirs.is_object() ? theirs : none);
    if (clashes)
        for (auto& c : keyed.conflicts) clashes->push_back({rule.field + "." + c.field, std::move(c.mine), std::move(c.theirs)});
    return std::move(keyed.data);
}

void mergeEntryLists(MergeResult& result, const std::string& coll, const Doc& from, const Doc& mine,
                     const Doc& theirs) {
    if (!mine.is_object() || !result.data.is_object()) return;
    const WritePolicy* policy = writePolicy(coll);
    if (!policy) return;
    auto& c = result.conflicts;
    auto dropClashes = [&c](const std::string& field) {
        c.erase(std::remove_if(c.begin(), c.end(), [&](const FieldConflict& f) { return f.field == field; }), c.end());
    };
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        const PartMerge* rule = partMerge(coll, it.key());
        if (!rule) continue;
        const bool keyed = rule->kind == PartMerge::keys;
        // A write that sets the field to another type, such as null, keeps the result of the field
        // merge.
        if (keyed ? !it.value().is_object() : !it.value().is_array()) continue;
        static const Doc noList = Doc::array(), noMap = Doc::object();
        const Doc& none = keyed ? noMap : noList;
        const Doc* start = at(from, it.key());
        const Doc* server = at(theirs, it.key());
        // Must come before the entry merge, which reports its own clashes under the same field
        // name.
        dropClashes(it.key());
        result.data[it.key()] = keyed ? mergeKeys(start ? *start : none, it.value(), server ? *server : none, *rule, &c)
                                      : mergeEntries(start ? *start : none, it.value(), server ? *server : none, *rule, &c);
    }
    // A summary of a list follows the merged list, not whoever wrote last.
    for (const auto& derived : policy->derived) {
        const Doc* written = at(mine, derived.field);
        const Doc* list = at(result.data, derived.from);
        if (!written || !list || !derived.value) continue;
        // Reads the list from the merged data, so the loop above has to be finished. Only
        // summaries that this write contains are computed again.
        if (auto value = derived.value(*list, written, at(theirs, derived.field))) result.data[derived.field] = std::move(*value);
        dropClashes(derived.field);
    }
}

Doc entryListsBefore(const std::string& coll, const Doc& written, const Doc* before) {
    Doc out = Doc::object();
    if (!written.is_object()) return out;
    for (auto it = written.begin(); it != written.end(); ++it) {
        const PartMerge* rule = partMerge(coll, it.key());
        if (!rule) continue;
        const bool keyed = rule->kind == PartMerge::keys;
        if (keyed ? !it.value().is_object() : !it.value().is_array()) continue;
        const Doc* old = before ? at(*before, it.key()) : nullptr;
        // A missing or mistyped earlier value becomes an empty container, so every entry of the
        // write then counts as added.
        if (keyed) out[it.key()] = old && old->is_object() ? *old : Doc::object();
        else out[it.key()] = old && old->is_array() ? *old : Doc::array();
    }
    return out;
}

Doc withEntryIds(const std::string& coll, const Doc& written, const Doc* before,
                 const std::function<std::string()>& newId) {
    if (!written.is_object()) return written;
    Doc out = written;
    for (auto it = out.begin(); it != out.end(); ++it) {
        const PartMerge* rule = partMerge(coll, it.key());
        if (!rule || rule->kind != PartMerge::entries || !it.value().is_array()) continue;
        // Entries without an id that the list held before stay as they are, as often as it held them.
        std::map<std::string, int> held;
        if (const Doc* old = before ? at(*before, it.key()) : nullptr; old && old->is_array())
            for (const auto& e : *old)
                if (e.is_object() && !at(e, "id")) ++held[e.dump()];
        for (auto& e : it.value()) {
            if (!e.is_object() || at(e, "id")) continue;
            // If the list held an entry without an id twice and the write has it three times, the
            // first two stay as they are and the third gets an id. An entry not held before starts
            // at 0 and gets one at once.
            if (int& n = held[e.dump()]; n > 0) --n;
            else e["id"] = newId();
        }
    }
    return out;
}

}  // namespace zelvori
