#pragma once
// Pens ("Kennel" on screen) and where the dogs live.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/doc.h"

namespace zelvori::kennel {

// Whether the dog has left the active kennel: any death text, or the status
// "Verstorben" or "Abgegeben".
bool dogIsOut(const Doc& dog);

struct PenColor {
    const char* key;
    std::uint32_t argb;
};
// The eight pen colours in the order of the colour picker.
const std::vector<PenColor>& penColors();
// The ARGB of a colour key; none for an unknown key.
std::optional<std::uint32_t> penColorArgb(const std::string& key);

// The pen's colour key when it is one of the eight, else the empty text.
std::string kennelColorKey(const Doc& pen);

struct Location {
    std::string box;     // place inside the pen, empty when none
    std::string kennel;  // the pen's name
    bool operator==(const Location&) const = default;
};

// Every pen holding the dog, in collection order.
std::vector<Location> dogLocations(const DocMap& pens, const std::string& dogId);
std::string locationText(const Location& location);
// All locations of a dog, joined with ", ".
std::string locationsText(const std::vector<Location>& locations);

// Dogs of the register that are in no pen and not out, in register order.
std::vector<std::string> unassignedDogs(const DocMap& pens, const DocMap& dogs);

// The chip text of a dog inside a pen: name · harness · 📍 place.
std::string kennelDogLabel(const std::string& name, const std::string& harness = {},
                           const std::string& place = {});

}  // namespace zelvori::kennel
