#pragma once
// The seam between the repository's ampelFor and the traffic-light rules:
// ampelFor gathers one dog's inputs, the seam turns them into a light.
// Placeholder types until the health rules provide their own.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QDateTime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::health {

enum class Ampel { green, yellow, red };

struct AmpelResult {
    Ampel level = Ampel::green;      // effective level
    Ampel autoLevel = Ampel::green;  // level from the health records alone
    std::string source = "auto";     // "auto", "manual" or "suspended"
    std::vector<std::string> texts;  // reason texts
};

}  // namespace zelvori::health

namespace zelvori {

// Everything ampelFor gathers for one dog; per-dog lists are newest first.
struct AmpelInputs {
    std::string dogId;
    QDateTime now;
    std::string today;  // isoDay(now)
    std::string clock;  // "HH:MM" of now
    Doc dog = Doc::object();
    DocList care, careEvents, observations;
    std::optional<Doc> status;  // newest opStatus entry
    std::vector<Doc> meds;      // medLog entries
    const DocMap* trainings = nullptr;
    double loadFactor = 150.0;
    int heatDays = 21;
    int obsDays = 7;
    bool isFemale = false;      // only then is a heat state looked up
    bool trainingsComplete = false;
};

health::AmpelResult ampelFromInputs(const AmpelInputs& in);

}  // namespace zelvori
