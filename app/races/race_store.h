#pragma once
// The writes that touch a race and the documents hanging on it: start
// records (`raceDogs`), events (`raceEvents`), the change log, deleting a
// race and freezing its start team. Everything goes through the repository.

#include "core/doc.h"
#include "data/doc_list.h"
#include "races/race_remove_dog.h"

#include <string>

namespace zelvori {
class DogRepository;
}

namespace zelvori::races {

// The race's start records, in the repository's order.
DocList raceDogDocs(const DogRepository& repo, const std::string& raceId);

// The race's events of one kind, oldest `at` first (none first), ties in the
// repository's order.
DocList raceEvents(const DogRepository& repo, const std::string& raceId, const std::string& kind);

// The author name of a log line: the membership's name, else the e-mail.
std::string _byName(const DogRepository& repo);

// Adds one "log" event; a null `before` or `after` leaves its key out.
// Returns the event's id.
std::string raceLog(DogRepository& repo, const std::string& raceId, const std::string& action,
                    const Doc& before = nullptr, const Doc& after = nullptr);

// The race's start records, then all its events, then the race. Care entries
// written by its dog drops stay.
void raceDelete(DogRepository& repo, const std::string& raceId);

// Freezes the race's start team once: writes the start records and
// `startSnapshot` and logs "frozen". Nothing for an unknown or frozen race.
void raceFreeze(DogRepository& repo, const std::string& raceId);

}  // namespace zelvori::races
