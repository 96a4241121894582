#pragma once
// What is open in the kennel's breeding, in the eight sections of the
// breeding overview: each a title, its rows and the tab a row leads to.

#include "breeding/br_store.h"

#include <QString>
#include <string>
#include <vector>

namespace zelvori::breeding {

struct BrOverviewItem {
    std::string label;
    std::string detail;
};

struct BrOverviewSection {
    std::string key;  // "plans", "heats", "matings", "pregs", "due", "litters", "pups", "tasks"
    QString title;
    std::vector<BrOverviewItem> items;
    std::string target;  // tab a row opens
};

// At most this many open breeding tasks are listed.
inline constexpr std::size_t kBrOverviewTasks = 12;

// Always all eight sections, in their fixed order. `today` is an ISO day,
// `heatDays` the kennel's heat length. `heats`: the heats section as
// brOverviewHeats gave it before, when nothing of care, the dogs, the heat
// length or the day changed since (it is the one section that reads all of care).
std::vector<BrOverviewSection> brOverview(const BrData& data, const std::string& today, int heatDays,
                                          const BrOverviewSection* heats = nullptr);

// The section of the bitches in heat now.
BrOverviewSection brOverviewHeats(const BrData& data, const std::string& today, int heatDays);

// A litter is still current: a pup in the litter or reserved, or born at most
// 100 days before today (a birth that is no ISO day does not count).
bool brLitterCurrent(const BrData& data, const std::string& litterId, const Doc& litter, const std::string& today);

}  // namespace zelvori::breeding
