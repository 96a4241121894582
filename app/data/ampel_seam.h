#pragma once
// The seam between the repository's ampelFor and the traffic-light rules:
// ampelFor gathers one dog's inputs, the rules the areas registered
// (data/area_rules.h) turn them into a light.

#include "core/ampel.h"
#include "core/doc.h"

#include <QDateTime>
#include <string>
#include <vector>

namespace zelvori {

// Everything ampelFor gathers for one dog; pointers refer to the repository's
// live maps and per-dog lists are newest first.
struct AmpelInputs {
    std::string dogId;
    QDateTime now;
    std::string today;  // isoDay(now)
    std::string clock;  // "HH:MM" of now
    const Doc* dog = nullptr;  // null when the dog is not held
    IdDocRefs care, careEvents, observations;
    const Doc* status = nullptr;  // newest opStatus entry
    std::vector<const Doc*> meds;  // medLog entries
    const DocMap* trainings = nullptr;
    // When set, stands for trainings: the runs naming the dog from the load rule's first day on, in id order.
    const std::vector<const Doc*>* recentTrainings = nullptr;
    double loadFactor = 150.0;
    int heatDays = 21;
    int obsDays = 7;
    bool isFemale = false;  // only then is a heat state looked up
    bool trainingsComplete = false;
};

// Takes the inputs over: their lists move into the rules' input.
AmpelResult ampelFromInputs(AmpelInputs in);

}  // namespace zelvori
