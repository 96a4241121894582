/*
 * Answers questions about dogs and pens straight from the documents on each call, with a constant
 * colour table as its only kept data. A pen's dogIds list decides who lives in it; its boxes
 * object only adds a place for a dog already listed. The location functions gather these into
 * structs and then into display text, while the list of unassigned dogs sets the same dogIds
 * against the check for dogs that are out.
 */
#include "kennel/kennel.h"

#include <QString>
#include <set>

namespace zelvori::kennel {

namespace {
}  // namespace

bool dogIsOut(const Doc& dog) {
    const Doc* death = field(dog, "death");
    // The text isn't trimmed, so blanks alone count as a death; null or empty text leaves the
    // decision to the status.
    if (death && !asText(*death).empty()) return true;
    const Doc* status = field(dog, "status");
    if (!status || !status->is_string()) return false;
    const auto& s = status->get_ref<const std::string&>();
    return s == "Verstorben" || s == "Abgegeben";
}

const std::vector<PenColor>& penColors() {
    static const std::vector<PenColor> colors = {
        {"blue", 0xFF3A74C9},   {"green", 0xFF2E8B6E}, {"orange", 0xFFE08A2E}, {"purple", 0xFF8A5CC9},
        {"pink", 0xFFC9546F},   {"teal", 0xFF3F9AA8},  {"red", 0xFFC24C36},    {"yellow", 0xFFC9A227},
    };
    return colors;
}

std::optional<std::uint32_t> penColorArgb(const std::string& key) {
    for (const auto& c : penColors())
        if (key == c.key) return c.argb;
    return std::nullopt;
}

std::string kennelColorKey(const Doc& pen) {
    std::string c = str(pen, "color");
    // Keys match exactly, so "Blue" ends as the empty text just like a missing colour.
    return penColorArgb(c) ? c : std::string();
}

namespace {
bool holds(const Doc& pen, const std::string& dogId) {
    for (const auto& id : list(pen, "dogIds"))
        if (id.is_string() && id.get_ref<const std::string&>() == dogId) return true;
    return false;
}
}  // namespace

std::vector<Location> dogLocations(const DocMap& pens, const std::string& dogId) {
    std::vector<Location> out;
    for (const auto& [penId, pen] : pens) {
        if (!holds(pen, dogId)) continue;
        Location loc;
        loc.kennel = asText(pen.is_object() ? pen.value("name", Doc()) : Doc());
        const Doc& boxes = object(pen, "boxes");
        // Boxes are keyed by dog id and may hold a number: 7 becomes the place "7".
        if (auto it = boxes.find(dogId); it != boxes.end()) loc.box = asText(*it);
        out.push_back(std::move(loc));
    }
    return out;
}

std::string locationText(const Location& location) {
    std::string s = "🏠 " + location.kennel;
    if (!location.box.empty()) s += " · 📍 " + location.box;
    return s;
}

std::string locationsText(const std::vector<Location>& locations) {
    std::string s;
    for (const auto& l : locations) {
        if (!s.empty()) s += ", ";
        s += locationText(l);
    }
    return s;
}

std::vector<std::string> unassignedDogs(const DocMap& pens, const DocMap& dogs) {
    // Collecting the housed ids first spares a walk through the pens for each dog.
    std::set<std::string> housed;
    for (const auto& [penId, pen] : pens)
        for (const auto& id : list(pen, "dogIds"))
            if (id.is_string()) housed.insert(id.get<std::string>());
    std::vector<std::string> out;
    for (const auto& [id, dog] : dogs)
        if (!housed.count(id) && !dogIsOut(dog)) out.push_back(id);
    return out;
}

std::string kennelDogLabel(const std::string& name, const std::string& harness, const std::string& place) {
    std::string s = name;
    // Trimming comes before the empty checks, so a part of blanks adds no separator either.
    std::string h = trimmed(harness);
    std::string p = trimmed(place);
    if (!h.empty()) s += " · " + h;
    if (!p.empty()) s += " · 📍 " + p;
    return s;
}

}  // namespace zelvori::kennel
