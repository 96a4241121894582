/*
 * Gathers the rows of the breeding overview by filtering the kennel's records on status and dates
 * and turning each hit into a label and a detail text. brOverview fills the sections one after the
 * other, and the order in which they are pushed is the order the caller gets. The heats come from
 * brOverviewHeats or from a section the caller kept, and the litters are judged by
 * brLitterCurrent. Days are compared as text throughout, which matches calendar order only for ISO
 * days. Nothing in the data is changed.
 */
#include "breeding/br_overview.h"

#include "core/ids.h"
#include "core/settings.h"
#include "health/care_rules.h"
#include "health/heat.h"
#include "kennel/kennel.h"

#include <algorithm>
#include <map>

namespace zelvori::breeding {

namespace {

// A missing field reads as empty text, so callers need only one test for "not there" and "left
// blank".
std::string ovText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// Empty stays empty; only an exact ISO day is turned round.
std::string ovDay(const std::string& day) { return day.empty() ? std::string() : health::formatDe(day); }

// A `dates` field that is missing or not an array gives an empty list, so the mating then counts
// as having no day ahead.
std::vector<std::string> ovDates(const Doc& record) {
    std::vector<std::string> out;
    const Doc* dates = field(record, "dates");
    if (dates && dates->is_array())
        for (const auto& d : *dates) out.push_back(asText(d));
    return out;
}

bool ovIn(const std::string& v, std::initializer_list<const char*> set) {
    return std::any_of(set.begin(), set.end(), [&](const char* s) { return v == s; });
}

// Each dog's current heat entry (the latest start up to today, then the larger
// id), found in one pass over the heats: asking the care rules per entry
// would scan all of care once for every heat still open.
std::map<std::string, std::pair<std::string, std::string>> ovCurrentHeats(const BrEntries& heats, const std::string& today) {
    std::map<std::string, std::pair<std::string, std::string>> out;  // dog -> (start, entry id)
    for (const auto& [id, entry] : heats) {
        const Doc* dog = field(*entry, "dogId");
        const std::string dogId = !dog ? std::string() : dog->is_string() ? dog->get_ref<const std::string&>() : asText(*dog);
        const std::string date = textOf(*entry, "date");
        // A start after today is skipped here, otherwise a heat entered in advance would displace
        // the one running now.
        if (date.empty() || date > today) continue;
        // The first entry of a dog is simply inserted; later ones replace it only when they win.
        // With equal starts, id "h9" beats "h2", so the result does not depend on the order of the
        // heats.
        auto [it, fresh] = out.try_emplace(dogId, date, id);
        if (!fresh && (date > it->second.first || (date == it->second.first && id > it->second.second))) it->second = {date, id};
    }
    return out;
}

}  // namespace

bool brLitterCurrent(const BrData& data, const std::string& litterId, const Doc& litter, const std::string& today) {
    // Pups are asked first, so one still in the litter or reserved keeps the litter current
    // however old it is, even without a birth day. A pup that stays does not.
    for (const auto& [pid, pup] : brPupsOf(data, litterId))
        if (ovIn(ovText(*pup, "status"), {"litter", "reserved"})) return true;
    const std::string birth = ovText(litter, "birth");
    if (birth.empty() || !dayFromIso(birth).isValid() || !dayFromIso(today).isValid()) return false;
    // Day 100 still counts, day 101 no longer does.
    return brDiffDays(today, birth) <= 100;
}

BrOverviewSection brOverviewHeats(const BrData& data, const std::string& today, int heatDays) {
    BrOverviewSection heats{"heats", tr("ux.aktuell_laeufige_huendinnen_115", "Aktuell läufige Hündinnen"), {}, "heat"};
    const BrEntries allHeats = brHeats(data);
    const auto currentHeats = ovCurrentHeats(allHeats, today);
    for (const auto& [id, c] : allHeats) {
        const auto dog = data.dogs.find(ovText(*c, "dogId"));
        // Entries whose dog is not in the register, or is out of the kennel, give no row.
        if (dog == data.dogs.end() || kennel::dogIsOut(dog->second)) continue;
        // Running: not ended by its own dates, and the dog's current heat.
        const auto state = health::heatEntryState(id, c, today, heatDays);
        if (!state || state->status == "ended") continue;
        const auto current = currentHeats.find(textOf(*c, "dogId"));
        // A bitch with two heats that were never closed would otherwise appear twice; only the
        // entry chosen by ovCurrentHeats passes.
        if (current == currentHeats.end() || current->second.second != id) continue;
        std::string detail = ovDay(ovText(*c, "date"));
        const std::string end = ovText(*c, "heatEnd");
        if (!end.empty()) detail += " – " + ovDay(end);
        heats.items.push_back({ovText(dog->second, "name"), detail});
    }
    return heats;
}

std::vector<BrOverviewSection> brOverview(const BrData& data, const std::string& today, int heatDays,
                                          const BrOverviewSection* heats) {
    std::vector<BrOverviewSection> out;

    BrOverviewSection plans{"plans", tr("ux.aktive_zuchtplanungen_114", "Aktive Zuchtplanungen"), {}, "plans"};
    for (const auto& [id, p] : data.plans)
        if (ovIn(ovText(p, "status"), {"planned", "confirmed", "mated"}))
            plans.items.push_back({brPair(data, p), ovDay(ovText(p, "from"))});
    out.push_back(std::move(plans));

    // A section passed in is copied as it is, without any check against `today` or `heatDays`;
    // keeping it current is up to the caller.
    out.push_back(heats ? *heats : brOverviewHeats(data, today, heatDays));

    BrOverviewSection matings{"matings", tr("ux.bevorstehende_deckungen_116", "Bevorstehende Deckungen"), {}, "matings"};
    for (const auto& [id, m] : data.matings) {
        const std::string status = ovText(m, "status");
        const auto dates = ovDates(m);
        const bool ahead = std::any_of(dates.begin(), dates.end(), [&](const std::string& d) { return d >= today; });
        // A planned mating is listed even when its days are past or missing. With other statuses
        // one day from today on is enough, except for "fail", which stays out even with a day
        // ahead. The detail then shows all days, past ones included.
        if (status != "planned" && !(ahead && status != "fail")) continue;
        std::string detail;
        for (const auto& d : dates) detail += (detail.empty() ? "" : ", ") + ovDay(d);
        matings.items.push_back({brPair(data, m), detail});
    }
    out.push_back(std::move(matings));

    BrOverviewSection confirmed{"pregs", tr("ux.bestaetigte_traechtigkeiten_117", "Bestätigte Trächtigkeiten"), {}, "pregs"};
    for (const auto& [id, p] : data.pregs) {
        if (ovText(p, "status") != "confirmed") continue;
        const std::string due = ovText(p, "due");
        confirmed.items.push_back({brPair(data, p), due.empty() ? std::string() : "Erwarteter Geburtstermin: " + ovDay(due)});
    }
    out.push_back(std::move(confirmed));

    // A confirmed pregnancy with a due day appears both here and in the section above; an open one
    // only here.
    BrOverviewSection expected{"due", tr("ux.erwartete_wuerfe_118", "Erwartete Würfe"), {}, "pregs"};
    BrEntries dueList;
    // The list keeps pointers into data.pregs, so the loop must bind by reference; a copy of the
    // record would be gone after its round.
    for (const auto& [id, p] : data.pregs)
        if (ovIn(ovText(p, "status"), {"open", "confirmed"}) && !ovText(p, "due").empty()) dueList.emplace_back(id, &p);
    // Stable, so pregnancies due on the same day keep the order they have in the data.
    std::stable_sort(dueList.begin(), dueList.end(),
                     [](const auto& a, const auto& b) { return ovText(*a.second, "due") < ovText(*b.second, "due"); });
    for (const auto& [id, p] : dueList) expected.items.push_back({brPair(data, *p), ovDay(ovText(*p, "due"))});
    out.push_back(std::move(expected));

    BrOverviewSection litters{"litters", tr("ux.aktuelle_wuerfe_119", "Aktuelle Würfe"), {}, "litters"};
    for (const auto& [id, l] : data.litters) {
        if (!brLitterCurrent(data, id, l, today)) continue;
        std::string name = ovText(l, "name");
        // A litter without a name goes by its dam.
        if (name.empty()) name = brDogName(data, ovText(l, "damId"), ovText(l, "damName"));
        litters.items.push_back({name + " · " + brPair(data, l), ovDay(ovText(l, "birth"))});
    }
    out.push_back(std::move(litters));

    BrOverviewSection pups{"pups", tr("ux.welpen_im_kennel_120", "Welpen im Kennel"), {}, "pups"};
    const BrLabels pupStatus = brPupStatus();
    for (const auto& [id, p] : data.pups) {
        const std::string status = ovText(p, "status");
        // A pup that already has a dog id is left out, whatever its status.
        if (!ovIn(status, {"litter", "stays", "reserved"}) || !ovText(p, "dogId").empty()) continue;
        std::string label = ovText(p, "name");
        if (label.empty()) label = ovText(p, "tempId");
        if (label.empty()) label = "?";
        pups.items.push_back({label, brLabel(pupStatus, status).value_or(QString()).toStdString()});
    }
    out.push_back(std::move(pups));

    BrOverviewSection tasks{"tasks", tr("ux.wichtige_termine_121", "Wichtige Termine"), {}, "pregs"};
    BrEntries open;
    for (const auto& [id, t] : data.tasks) {
        const Doc* done = field(t, "done");
        // Only tasks with a breeding key and a due day are taken. Just a boolean true counts as
        // done; any other kind of value leaves the task in the list.
        if (ovText(t, "brKey").empty() || (done && done->is_boolean() && done->get<bool>()) || ovText(t, "due").empty())
            continue;
        open.emplace_back(id, &t);
    }
    std::stable_sort(open.begin(), open.end(),
                     [](const auto& a, const auto& b) { return ovText(*a.second, "due") < ovText(*b.second, "due"); });
    // Cutting must follow the sorting: of 15 open tasks the 12 with the earliest due days remain.
    // Overdue tasks are not filtered out and so come first.
    if (open.size() > kBrOverviewTasks) open.resize(kBrOverviewTasks);
    for (const auto& [id, t] : open) tasks.items.push_back({ovText(*t, "title"), ovDay(ovText(*t, "due"))});
    out.push_back(std::move(tasks));

    return out;
}

}  // namespace zelvori::breeding
