/*
 * Filters the register and the guest dogs down to those that fit one slot. The two picker
 * functions return bare ids, apply a search text and leave out the slot's own dog; the list-field
 * function returns labelled choices and keeps that dog. Traffic-light levels come from a callback,
 * which may be empty, in which case no dog counts as red.
 */
#include "training/slot_pick.h"

#include <algorithm>

namespace zelvori::training {

namespace {

// A missing or null name gives an empty text, so such a dog is found only when there is no search
// text.
QString nameText(const Doc& doc) {
    const Doc* v = field(doc, "name");
    return v && !v->is_null() ? QString::fromStdString(asText(*v)) : QString();
}

bool contains(const Doc& doc, const QString& search) {
    return search.isEmpty() || nameText(doc).contains(search, Qt::CaseInsensitive);
}

// Only an explicit status other than "Aktiv" keeps a dog out; an empty one does not.
bool active(const Doc& dog) {
    const Doc* s = field(dog, "status");
    if (!s || s->is_null()) return true;
    const std::string status = asText(*s);
    return status.empty() || status == "Aktiv";
}

QString dot(health::Ampel level) {
    switch (level) {
    case health::Ampel::red: return QStringLiteral("🔴");
    case health::Ampel::yellow: return QStringLiteral("🟡");
    default: return QStringLiteral("🟢");
    }
}

}  // namespace

std::vector<std::string> slotPickDogs(const DocList& sortedDogs, const SlotPickOptions& o, const LevelOf& levelOf,
                                      const QString& search) {
    // Trimming first makes a search of blanks alone count as no search.
    const QString q = search.trimmed();
    std::vector<std::string> leaders, others;
    for (const auto& [id, dog] : sortedDogs) {
        if (o.taken.count(id) || id == o.current) continue;
        if (o.only && !o.only->count(id)) continue;
        if (!active(dog)) continue;
        // The name test first: a traffic light costs far more to compute.
        if (!contains(dog, q)) continue;
        if (!o.allowRed && levelOf && levelOf(id) == health::Ampel::red) continue;
        (boolean(dog, "leader") ? leaders : others).push_back(id);
    }
    // Both lists were filled in register order, so appending keeps that order within each group:
    // leaders b, f and others a, c, s give b, f, a, c, s.
    leaders.insert(leaders.end(), others.begin(), others.end());
    return leaders;
}

std::vector<std::string> slotPickGuests(const DocMap& guests, const SlotPickOptions& o, const QString& search) {
    const QString q = search.trimmed();
    std::vector<std::string> out;
    // Guests are tested for neither status nor level.
    for (const auto& [id, guest] : guests) {
        if (o.taken.count(id) || id == o.current) continue;
        if (!contains(guest, q)) continue;
        out.push_back(id);
    }
    return out;
}

std::vector<SlotChoice> lineupSlotChoices(const DocList& sortedDogs, const DocMap& guests,
                                          const std::vector<std::string>& all, const std::string& value,
                                          const LevelOf& levelOf) {
    std::set<std::string> taken;
    // The slot's own value is never marked as taken, even if it also sits in another slot: with
    // all = {"r", "r"} and value "r" the set stays empty.
    for (const auto& id : all)
        if (!id.empty() && id != value) taken.insert(id);
    std::vector<SlotChoice> out{{"", QStringLiteral("–")}};
    for (const auto& [id, guest] : guests)
        if (!taken.count(id)) out.push_back({id, QStringLiteral("🎫 ") + nameText(guest)});
    for (const auto& [id, dog] : sortedDogs) {
        if (taken.count(id)) continue;
        // The slot's own dog skips the status and red tests, so an existing entry does not vanish
        // from its field. For other dogs the status test comes first and spares the level call.
        const bool own = id == value;
        if (!own && !active(dog)) continue;
        const health::Ampel level = levelOf ? levelOf(id) : health::Ampel::green;
        if (!own && level == health::Ampel::red) continue;
        out.push_back({id, dot(level) + QStringLiteral(" ") + nameText(dog)});
    }
    return out;
}

}  // namespace zelvori::training
