#pragma once
// The kennel's history: care entries, observations, gives, trainings, tasks,
// messages, contact logs and the user's quick notes merged into one list of
// dated events, newest first. Pure; nothing is stored.

#include "core/doc.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::history {

struct HistEvent {
    std::string date;  // ISO day, or a copied source text
    std::string time;  // "HH:MM" or empty
    std::string type;  // a care type, or "observation", "given", "run", "task", "msg", "contact", "note"
    QString icon;
    QString title;
    std::optional<std::string> dogId;
    QString detail;
    QString by;
    std::optional<std::string> id;  // trainings and tasks only
};

// Event kind -> translated label, in filter order (labels read anew on each call).
std::vector<std::pair<std::string, QString>> historyKinds();

// Local ISO day of a stored instant, or with `time` its local "HH:MM"; "" when unreadable.
std::string _local(const Doc& value, bool time = false);

using DogNameFn = std::function<std::string(const std::string&)>;

struct HistoryInput {
    const DocMap* care = nullptr;  // id -> care entry; also looks up a give's entry
    std::vector<Doc> contacts;
    std::vector<Doc> medLog;
    std::vector<Doc> messages;
    std::vector<Doc> quickNotes;  // only the signed-in user's own
    std::vector<Doc> observations;
    std::vector<Doc> tasks;      // with "_id"
    std::vector<Doc> trainings;  // with "_id"
    // uid -> the member directory's name, for messages stored without "toName".
    const std::map<std::string, std::string>* directory = nullptr;
};

// The events of all dogs (dog empty) or of one dog, newest first.
std::vector<HistEvent> buildHistory(const HistoryInput& in, const std::optional<std::string>& dog,
                                    const DogNameFn& nameOf);

}  // namespace zelvori::history
