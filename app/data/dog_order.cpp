/*
 * Computes one collation key per dog up front, so the sort compares ready keys, then hands back
 * pointers to the caller's own map entries. A pointer holds as long as its entry stays in that
 * map.
 */
#include "data/dog_order.h"
#include "core/lang_forms.h"

#include <QString>
#include <algorithm>

namespace zelvori {

std::vector<const std::pair<const std::string, Doc>*> dogsByName(const DocMap& dogs) {
    // A name that is no text sorts by its JSON, a missing one as "null".
    const auto nameKey = [](const Doc& dog) {
        const Doc* v = field(dog, "name");
        const std::string text = !v || v->is_null() ? std::string("null") : v->is_string() ? v->get<std::string>() : v->dump();
        return nameSortKey(QString::fromStdString(text));
    };
    std::vector<std::pair<QCollatorSortKey, const std::pair<const std::string, Doc>*>> keyed;
    keyed.reserve(dogs.size());
    for (const auto& entry : dogs) keyed.emplace_back(nameKey(entry.second), &entry);
    // Stability is what keeps dogs with equal keys in the map's own order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<const std::pair<const std::string, Doc>*> out;
    out.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) out.push_back(entry);
    return out;
}

}  // namespace zelvori
