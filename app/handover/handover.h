#pragma once
// The automatic handover lines: what the next shift must know, worked out
// from the kennel's records. Holds no state and writes nothing.

#include "core/doc.h"
#include "health/care_rules.h"
#include "health/health.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::handover {

struct HandoverLine {
    QString icon;                       // one pictogram; empty in a bare navigation line
    QString text;
    int level = 0;                      // 3 critical, 2 warning, 1 to do, 0 information
    std::optional<std::string> dogId;   // dog lines open the dog's page
    std::optional<std::string> target;  // "tasks", "training" or "equipment"
    std::optional<std::string> name;    // equipment lines: the item's name
    std::optional<std::string> id;      // task and training lines: the document to open
};

struct ReadinessEntry {
    std::string dogId;
    std::string name;
    health::AmpelResult result;
};

struct DogEntry {
    std::string dogId;
    std::string name;
};

// Copies of the collection's documents in its order, each with its id under "_id".
std::vector<Doc> withIds(const DocMap& coll);

// Dog id (empty for none) -> display name.
using NameOf = std::function<std::string(const std::string&)>;

// The lines for the given inputs, highest level first; lines of equal level
// keep the order in which they are generated (readiness, load, gives, tasks,
// trainings, equipment). `now` is the current moment; its local day is today.
std::vector<HandoverLine> handoverLines(const NameOf& nameOf, const std::vector<ReadinessEntry>& readiness,
                                        const std::vector<Doc>& equipment, const std::vector<DogEntry>& highLoad,
                                        const std::vector<Doc>& medLog, const QDateTime& now,
                                        const std::vector<Doc>& tasks, const std::vector<Doc>& trainings);

// The give line is the health rules' own.
using health::givenByText;

}  // namespace zelvori::handover
