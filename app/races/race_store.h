#pragma once
// The writes that touch a race and the documents hanging on it: start
// records (`raceDogs`), events (`raceEvents`), the change log, deleting a
// race and freezing its start team. Everything goes through the repository.

#include "core/doc.h"
#include "data/doc_list.h"
#include "races/race_remove_dog.h"

#include <optional>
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

// ---- Event records: the documents to `add` to raceEvents (the repository
// adds id and `at`). Instants are epoch ms; typed texts are stored trimmed;
// fields that are not known yet are written as null. ----

// A check-in: a stay that is open until raceStayOut is patched into it.
Doc raceStayEvent(const std::string& raceId, const std::string& checkpointId, long long inAt, long long dogsIn,
                  const std::string& by);
// The check-out patch of a stay.
Doc raceStayOut(long long outAt, long long dogsOut);
// A team rest, running until raceRestEnd is patched into it.
Doc raceRestEvent(const std::string& raceId, long long start, const std::string& by);
Doc raceRestEnd(long long end);

struct DropInput {
    std::string dogId;
    std::optional<std::string> checkpointId;  // none: no checkpoint chosen
    std::string date;                         // local "YYYY-MM-DD"
    std::string time;                         // local "HH:mm"
    std::string reason;                       // a code of raceDropReasons
    std::string reasonText;
    bool vetCheck = false;
    std::string vetNote;
    std::string handoverTo;    // "Handler", "Organisation" or "Other"
    std::string pickupStatus;  // "WAITING" or "PICKED_UP"
};
Doc raceDropEvent(const std::string& raceId, const DropInput& drop, const std::string& by);

// What a dog's drop records has ids fixed by race and dog, so the same drop
// reported on two machines stays one drop event, one change-log line and one
// care entry: the first machine to send its drop event makes them all.
std::string dropEventId(const std::string& raceId, const std::string& dogId);  // raceEvents
std::string dropLogId(const std::string& raceId, const std::string& dogId);    // raceEvents, the "dogdrop" line
std::string dropCareId(const std::string& raceId, const std::string& dogId);   // care

// Whether the dog's drop in this race stands here: its start record marked
// dropped, or its drop event held. A start record that missed the mark of the
// held drop (refused, or written by an older version) is marked after it.
bool raceDropStanding(DogRepository& repo, const std::string& raceId, const Doc& race, const std::string& dogId);

// Records the drop of `drop.dogId` (date and time filled in by the caller):
// adds the drop event, marks its start record (made when it has none), adds a
// care entry when the member is a manager, and the change-log line. `race` is
// the race as it stands, `checkpoint` the chosen checkpoint or null. Nothing is
// written, and false returned, when the dog's drop stands already.
bool raceDogDrop(DogRepository& repo, const std::string& raceId, const Doc& race, const DropInput& drop, const Doc* checkpoint);

struct VetInput {
    std::string dogId;
    std::optional<std::string> checkpointId;
    std::string date;
    std::string time;
    std::string finding;
    std::string action;
    std::string vetName;
    bool continueOk = true;
};
Doc raceVetEvent(const std::string& raceId, const VetInput& vet, const std::string& by);

// A race-day note; null when the text is empty after trimming.
Doc raceNoteEvent(const std::string& raceId, const std::string& text, long long ts, const std::string& by,
                  const std::string& byName);

}  // namespace zelvori::races
