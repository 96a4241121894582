/*
 * Derives the contents of the heat, breeding dog and history lists, the health check and a dog's
 * breeding card from the maps in a BrData view. Most functions filter a map into id and document
 * pointer pairs and then sort them, so the results point into the maps and depend on their
 * lifetime. Dates are compared as ISO text, where text order equals date order and a missing date
 * sorts as the oldest. brExamDoc builds the care entry that brHealthCheck later recognises by its
 * brExam field.
 */
#include "breeding/br_dog_lists.h"

#include "breeding/breeding.h"

#include "core/settings.h"
#include "kennel/kennel.h"
#include "pedigree/pedigree.h"
#include "core/lang_forms.h"

#include <QString>
#include <algorithm>
#include <map>
#include <set>

namespace zelvori::breeding {

namespace {

// Missing fields become empty text, which the filters below treat as "not set".
std::string bdlText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

const Doc* bdlFind(const DocMap& map, const std::string& id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

// The sort is stable, so dogs whose names compare equal keep the order in which the map delivered
// them.
void bdlSortByName(BrEntries& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return nameLess(bdlText(*a.second, "name"), bdlText(*b.second, "name"));
    });
}

// Care entries of the dog with this type, newest date first.
std::vector<const Doc*> bdlCareOf(const DocMap& care, const std::string& dogId, const char* type) {
    // A null type accepts entries of every type. The pointers refer to the care map passed in.
    std::vector<const Doc*> out;
    for (const auto& [id, c] : care)
        if (bdlText(c, "dogId") == dogId && (!type || bdlText(c, "type") == type)) out.push_back(&c);
    std::stable_sort(out.begin(), out.end(),
                     [](const Doc* a, const Doc* b) { return bdlText(*a, "date") > bdlText(*b, "date"); });
    return out;
}

std::string bdlCareLine(const Doc& c) { return _de(bdlText(c, "date")) + " · " + bdlText(c, "note"); }

}  // namespace

BrHeatTab brHeatTab(const BrData& data, const std::string& today, int heatDays) {
    BrHeatTab tab;
    // The numbering below relies on this list being newest first, and the cards keep its order.
    const BrEntries heats = brHeats(data);
    // Counted from the oldest heat up, so a dog's first heat is cycle 1.
    std::vector<int> cycles(heats.size());
    std::map<std::string, int> seen;
    // Testing before decrementing lets the unsigned index stop at 0 and skips the loop for an
    // empty list. Heats listed as Nov (d1), Aug (d2), Jun (d1), Jan (d1) are numbered from the
    // back: 1, 2, 1, 3, so the November card shows cycle 3.
    for (size_t i = heats.size(); i-- > 0;) cycles[i] = ++seen[bdlText(*heats[i].second, "dogId")];

    std::set<std::string> predicted;
    for (size_t i = 0; i < heats.size(); ++i) {
        const auto& [id, entry] = heats[i];
        const std::string dogId = bdlText(*entry, "dogId");
        // insert succeeds only at a dog's first and therefore newest heat, which gives a dog at
        // most one prediction row and sets the order of the rows.
        if (predicted.insert(dogId).second) {
            const Doc* dog = bdlFind(data.dogs, dogId);
            // A dog that is unknown or out of the kennel gets no prediction, but its heat cards
            // are still built below.
            if (dog && !kennel::dogIsOut(*dog))
                if (const auto p = health::heatPrediction(data.care, dogId)) tab.next.push_back({dogId, p->next});
        }

        BrHeatCard card;
        card.id = id;
        card.entry = entry;
        card.cycle = cycles[i];
        card.running = health::heatEntryRunning(data.care, id, today, heatDays);
        const auto state = health::heatEntryState(id, entry, today, heatDays);
        // Not running wins over the entry's own state. That state is worked out without the other
        // heats, so an older heat without an end could still look open by its length when a newer
        // one has already started.
        card.chip = !card.running ? "ended" : (state && state->status == "check" ? "check" : "running");
        Doc p = Doc::object();
        p["p1"] = std::to_string(card.cycle);
        p["p2"] = _de(bdlText(*entry, "date"));
        card.line = zelvori::tr("ux.zyklus_beginn_6", "Zyklus {p1} · Beginn: {p2}", p);
        const std::string end = bdlText(*entry, "heatEnd");
        // A recorded end date takes precedence. Without one, the default-length text appears only
        // when the state says the heat has ended, so a heat still within its days shows just its
        // start.
        if (!end.empty())
            card.line += QStringLiteral(" · ") + zelvori::tr("br.heat_end_line", "Ende: {p1} ({p2})",
                                                             Doc{{"p1", _de(end)}, {"p2", health::heatKindLabel(state).toStdString()}});
        else if (state && state->status == "ended")
            card.line += QStringLiteral(" · ") + zelvori::tr("br.heat_end_default", "Ende voraussichtlich (Standarddauer)");
        tab.cards.push_back(std::move(card));
    }
    return tab;
}

BrEntries brBreedingDogs(const BrData& data, const std::string& filter) {
    // Parent ids are needed by the "all" filter alone, so other filters skip the pass over the
    // litters.
    std::set<std::string> parents;
    if (filter == "all")
        for (const auto& [id, l] : data.litters) {
            parents.insert(bdlText(l, "damId"));
            parents.insert(bdlText(l, "sireId"));
        }
    BrEntries out;
    for (const auto& [id, dog] : data.dogs) {
        const std::string bs = brBS(&dog);
        bool shown = false;
        if (filter == "breeding") shown = bs == "candidate" || bs == "release" || bs == "active";
        else if (filter == "all") shown = !kennel::dogIsOut(dog) || bs != "none" || parents.count(id);
        else shown = bs == filter;
        if (shown) out.emplace_back(id, &dog);
    }
    bdlSortByName(out);
    return out;
}

BrEntries brHistoryDogs(const BrData& data) {
    // Collects parent ids from litters and matings alike. The set may hold ids outside the
    // register; they produce no row because the result is built by walking the registered dogs,
    // which also lists a dog with several litters once.
    std::set<std::string> bred;
    for (const DocMap* records : {&data.litters, &data.matings})
        for (const auto& [id, r] : *records) {
            bred.insert(bdlText(r, "damId"));
            bred.insert(bdlText(r, "sireId"));
        }
    BrEntries out;
    for (const auto& [id, dog] : data.dogs)
        if (bred.count(id) || brBS(&dog) != "none") out.emplace_back(id, &dog);
    bdlSortByName(out);
    return out;
}

BrEntries brLittersByBirth(const BrData& data) {
    BrEntries out;
    for (const auto& [id, l] : data.litters) out.emplace_back(id, &l);
    // A litter without a birth date compares as the smallest text and ends up last.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return bdlText(*a.second, "birth") > bdlText(*b.second, "birth"); });
    return out;
}

int brSuccessfulLitters(const BrDogStats& stats) {
    int n = 0;
    for (const auto& [id, l] : stats.litters) {
        const Doc* alive = field(*l, "alive");
        // Text that is not a number yields no value and is skipped. Litters with "0", "abc" and 3
        // living pups therefore count as one success.
        const auto v = alive ? asNumber(*alive) : std::nullopt;
        if (v && *v > 0) ++n;
    }
    return n;
}

std::vector<BrHealthBlock> brHealthCheck(const Doc& dog, const DocMap& care, const std::string& dogId,
                                         const std::string& today) {
    // All seven blocks exist from the start and get their headings even when nothing is found, so
    // a caller can rely on their positions.
    std::vector<BrHealthBlock> out(7);
    out[0].heading = zelvori::tr("field.allergies", "Allergien");
    if (const std::string a = bdlText(dog, "allergies"); !a.empty()) out[0].lines.push_back(a);
    out[1].heading = zelvori::tr("field.needs_vet", "Tierarztbesuch nötig");
    // Only a real boolean true raises the warning; a text such as "true" does not.
    if (const Doc* v = field(dog, "needsVet"); v && v->is_boolean() && v->get<bool>())
        out[1].lines.push_back("⚠ " + zelvori::tr("field.needs_vet", "Tierarztbesuch nötig").toStdString());
    out[2].heading = zelvori::tr("field.health", "Gesundheitsnotizen");
    if (const std::string n = bdlText(dog, "healthNotes"); !n.empty()) out[2].lines.push_back(n);

    out[3].heading = zelvori::tr("br.current_meds", "Aktuelle Medikamente");
    for (const Doc* c : bdlCareOf(care, dogId, "Medikament")) {
        // A one-off counts through its own date. Anything else, including an entry without a
        // recurrence, counts as repeating and stays current until its endDate, or without limit if
        // that is empty.
        const bool current = bdlText(*c, "recurrence") == "none"
                                 ? bdlText(*c, "date") >= today
                                 : bdlText(*c, "endDate").empty() || bdlText(*c, "endDate") >= today;
        if (!current) continue;
        std::string line = bdlText(*c, "medName");
        // The label falls back from the medicine's name to the note and then to the generic word,
        // so a line never starts empty.
        if (line.empty()) line = bdlText(*c, "note");
        if (line.empty()) line = zelvori::tr("care.medikament", "Medikament").toStdString();
        if (const std::string dose = bdlText(*c, "dose"); !dose.empty()) line += " · " + dose;
        out[3].lines.push_back(line);
    }

    // The limits are fixed day counts, not calendar months. From 2026-03-05 they reach back to
    // 2024-03-05 and 2025-03-05, and the limit day itself still counts.
    const std::string months24 = health::heatAddDays(today, -730);
    const std::string months12 = health::heatAddDays(today, -365);
    out[4].heading = zelvori::tr("br.injuries_24", "Verletzungen (24 Monate)");
    for (const Doc* c : bdlCareOf(care, dogId, "Verletzung"))
        if (bdlText(*c, "date") >= months24) out[4].lines.push_back(bdlCareLine(*c));
    out[5].heading = zelvori::tr("br.vet_12", "Tierarzt (12 Monate)");
    // Breeding examinations are stored with the same type, so without the brExam test a recent one
    // would be listed here and again in the last block.
    for (const Doc* c : bdlCareOf(care, dogId, "Tierarzt"))
        if (bdlText(*c, "date") >= months12 && bdlText(*c, "brExam").empty()) out[5].lines.push_back(bdlCareLine(*c));
    out[6].heading = zelvori::tr("br.exams", "Zuchtuntersuchungen");
    // The brExam field decides here, not the type, and there is no age limit.
    for (const Doc* c : bdlCareOf(care, dogId, nullptr))
        if (!bdlText(*c, "brExam").empty()) out[6].lines.push_back(bdlCareLine(*c));
    return out;
}

Doc brExamDoc(const std::string& dogId, const std::string& date, const std::string& kind, const std::string& notes,
              const std::string& uid) {
    const std::string trimmed = QString::fromStdString(notes).trimmed().toStdString();
    // An unknown kind appears as its raw key. Kind "gene" with notes " PRA frei " gives
    // "Zuchtuntersuchung – Gentest: PRA frei".
    std::string note = "Zuchtuntersuchung – " + brLabel(brExamKinds(), kind).value_or(qs(kind)).toStdString();
    if (!trimmed.empty()) note += ": " + trimmed;
    Doc d = Doc::object();
    d["by"] = uid;
    d["createdBy"] = uid;
    d["dogId"] = dogId;
    // This type places the entry among the vet visits, and brExam below moves it from the 12-month
    // block to the examinations block of brHealthCheck.
    d["type"] = "Tierarzt";
    d["date"] = date;
    d["dose"] = "";
    d["recurrence"] = "none";
    d["note"] = note;
    d["brExam"] = kind;
    return d;
}

std::optional<BrProfile> brProfileOf(const BrData& data, const std::string& dogId) {
    const Doc* dog = bdlFind(data.dogs, dogId);
    if (!dog) return std::nullopt;
    BrProfile p;
    p.stats = brDogStats(data, dogId);
    p.status = brBS(dog);
    // Heats are read for females only. For other dogs the list stays empty and cannot make the
    // card appear in the final check.
    if (bdlText(*dog, "gender") == "Hündin") {
        p.heats = brHeats(data, dogId);
        p.prediction = health::heatPrediction(data.care, dogId);
    }
    for (const auto& [id, d] : data.docs)
        if (bdlText(d, "dogId") == dogId || (bdlText(d, "ownerKind") == "dog" && bdlText(d, "ownerId") == dogId))
            p.docs.emplace_back(id, &d);
    // This must come after all lists are filled, because a single entry in any of them is enough
    // to show the card.
    if (p.status == "none" && p.stats.litters.empty() && p.stats.matings.empty() && p.heats.empty() &&
        p.stats.offspring.empty() && p.docs.empty())
        return std::nullopt;
    return p;
}

}  // namespace zelvori::breeding
