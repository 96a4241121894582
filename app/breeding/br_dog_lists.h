#pragma once
// What the heat, breeding dogs and history tabs and a dog's breeding card
// show, worked out from a breeding view: heat cards with cycle numbers and
// the next expected heat, the dogs of a breeding filter, the dogs with a
// breeding past, the health check before a breeding and the care entry of a
// breeding examination.

#include "breeding/br_store.h"
#include "health/heat.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::breeding {

// --- heats ---

struct BrHeatCard {
    std::string id;
    const Doc* entry = nullptr;
    int cycle = 0;            // 1 for the dog's oldest heat
    bool running = false;     // the dog's current heat and not ended
    std::string chip;         // "ended", "check" or "running"
    QString line;             // "Zyklus n · Beginn: …" with the end
};

struct BrHeatNext {
    std::string dogId;
    std::string next;  // ISO day
};

struct BrHeatTab {
    std::vector<BrHeatCard> cards;  // newest start first
    std::vector<BrHeatNext> next;   // females in the kennel, the one with the newest heat first
};

BrHeatTab brHeatTab(const BrData& data, const std::string& today, int heatDays);

// --- breeding dogs ---

// "breeding", "all" or one breeding status; sorted by name, case-insensitive.
// The status filters keep dogs that died or were given away; "all" keeps such
// a dog only with a breeding status or as a parent of a recorded litter.
BrEntries brBreedingDogs(const BrData& data, const std::string& filter);

// --- history ---

// Every dog with a litter, a mating or a breeding status, sorted by name.
BrEntries brHistoryDogs(const BrData& data);
// Every litter, newest birth first.
BrEntries brLittersByBirth(const BrData& data);
// Litters whose living pups read as a number above 0.
int brSuccessfulLitters(const BrDogStats& stats);

// --- health check ---

struct BrHealthBlock {
    QString heading;
    std::vector<std::string> lines;
};

// Seven blocks: allergies, vet visit needed, health notes, current
// medications, injuries of 24 months, vet entries of 12 months (without
// breeding examinations) and all breeding examinations.
std::vector<BrHealthBlock> brHealthCheck(const Doc& dog, const DocMap& care, const std::string& dogId,
                                         const std::string& today);

// The care entry of a breeding examination; notes are trimmed.
Doc brExamDoc(const std::string& dogId, const std::string& date, const std::string& kind, const std::string& notes,
              const std::string& uid);

// --- a dog's breeding card ---

struct BrProfile {
    BrDogStats stats;
    std::string status;  // brBS
    BrEntries heats;     // a female's, newest first
    std::optional<health::HeatPrediction> prediction;
    BrEntries docs;
};

// None when the dog is not in the register, or has no breeding status and
// nothing recorded (litter, mating, heat, offspring, document).
std::optional<BrProfile> brProfileOf(const BrData& data, const std::string& dogId);

}  // namespace zelvori::breeding
