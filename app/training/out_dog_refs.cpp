/*
 * Answers two questions that both rest on teamDogIds: which line-ups and open plans still hold a
 * given dog, and which dogs in a given line-up have died or left. The first scans both collections
 * and labels what it finds; the second looks the seated dogs up in the register. Nothing is kept
 * between calls.
 */
#include "training/out_dog_refs.h"

#include "dogs/dog_filter.h"
#include "pedigree/pedigree.h"
#include "training/team_model.h"

#include <algorithm>
#include <set>

namespace zelvori::training {

namespace {

bool holds(const Doc& doc, const std::string& dogId) {
    const auto ids = teamDogIds(doc);
    return std::find(ids.begin(), ids.end(), dogId) != ids.end();
}

std::string trimmed(const std::string& text) {
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

}  // namespace

std::vector<OutRef> outDogRefs(const std::string& dogId, const DocMap& lineups, const DocMap& trainings) {
    std::vector<OutRef> out;
    if (dogId.empty()) return out;
    for (const auto& [id, team] : lineups)
        if (holds(team, dogId)) {
            const Doc* name = field(team, "name");
            out.push_back({false, name ? asText(*name) : std::string()});
        }
    for (const auto& [id, plan] : trainings) {
        // Only this exact status ends a plan; one without a status still counts as open.
        if (str(plan, "status") == "durchgeführt" || !holds(plan, dogId)) continue;
        const std::string kind = str(plan, "kind") == "Tour" ? "Tour" : "Training";
        const Doc* date = field(plan, "date");
        // Without a date the joined text is "Training " and trimming takes off the trailing blank.
        out.push_back({true, trimmed(kind + " " + (date ? asText(*date) : std::string()))});
    }
    return out;
}

std::vector<std::string> outDogNotes(const Doc& lineup, const DocMap& dogs) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& id : teamDogIds(lineup)) {
        if (!seen.insert(id).second) continue;
        auto it = dogs.find(id);
        // An id missing from the register gives no note, since nothing tells whether that dog died
        // or left.
        if (it == dogs.end()) continue;
        const Doc& dog = it->second;
        if (!pedigree::pedDeceased(dog) && !dogs::isLeft(dog)) continue;
        const Doc* name = field(dog, "name");
        std::string text = name && !name->is_null() ? asText(*name) : std::string("?");
        const Doc* death = field(dog, "death");
        // A death entry counts whatever the status, so a dog given away that has since died gets
        // the cross too.
        if ((death && !asText(*death).empty()) || str(dog, "status") == "Verstorben") text += " ✝";
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace zelvori::training
