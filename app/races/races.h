#pragma once
// The race document and its start team, the race rules and the race label
// tables. Everything here is pure: it reads documents and returns new values;
// the race store and the screens write what it returns.

#include "core/doc.h"
#include "data/doc_list.h"
#include "health/health.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::races {

// ---- Start team ----

// The named slots, front to back, left before right.
inline constexpr std::array<const char*, 6> kRaceSlots = {"leadL", "leadR", "swingL", "swingR", "wheelL", "wheelR"};

// All six slots empty, no pair rows, no reserve.
Doc raceTeamDefault();
// Exactly the six slots, `team` rows of {l, r} and `reserve`, all as texts;
// every other key of the stored map is dropped.
Doc _copy(const Doc& team);
// The canonical copy of the race's `team`, the default team when it has none.
Doc raceTeamOf(const Doc& race);

struct TeamEntry {
    std::string dogId;
    std::string slot;  // a named slot or "team" for a pair row
    bool operator==(const TeamEntry&) const = default;
};

// Named slots in order, then pair rows left before right; reserve dogs are
// not entries, a dog stored twice is listed twice.
std::vector<TeamEntry> raceTeamEntries(const Doc& race);

// Every operation below returns a new canonical copy and leaves its input alone.

// The dog out of its slots, rows and the reserve; rows left empty (also those
// that were empty before) are dropped.
Doc raceClearDog(const Doc& team, const std::string& dogId);
// The dog moved to `target`: a named slot (its former holder goes to the end
// of the reserve), "team" (first free side of a pair row, else a new row),
// "reserve", or "" (only taken out; so is any unknown target).
Doc raceAssignSlot(const Doc& team, const std::string& dogId, const std::string& target);
// The dog on `side` ("l" or "r") of pair row `row` (counted after the dog
// left its old place); missing rows are added empty. A dog that held the
// side leaves the team without going to the reserve.
Doc raceAssignPair(const Doc& team, const std::string& dogId, int row, const std::string& side);
Doc raceAddRow(const Doc& team);
Doc raceRemoveLastEmptyRow(const Doc& team);
bool raceLastRowEmpty(const Doc& team);

// "–", "Team", "Lead (Links)", "Wheel (Rechts)" …; the side word in the chosen language.
std::string racePosLabel(const std::string& position);
// "Links" for 'l', "Rechts" for any other side, in the chosen language.
std::string raceSideWord(char side);

// ---- Race status ----

// value -> label, in the order the race form offers them.
using RaceLabels = std::vector<std::pair<std::string, QString>>;
RaceLabels raceStatuses();
// The label of one of the eight statuses; any other value unchanged.
QString raceStatusLabel(const std::string& status);
// True unless the status is "Geplant", "Vorbereitung" or "Ready" (so also without status).
bool raceStarted(const Doc& race);
// True for "Beendet", "DNF", "DNS", "DSQ"; false for no race (a null document).
bool raceFinalized(const Doc& race);

// ---- Race rules ----

// The minutes from `from` to `to` (epoch ms); 0 when either is missing or `to` lies before `from`.
double _dur(std::optional<long long> from, std::optional<long long> to);

struct RuleState {
    std::optional<long long> done;      // minutes, rounded; none for a free rule
    std::optional<long long> required;  // none for a free rule
    std::string state;                  // "ok", "partial", "pending" or "info"
    bool operator==(const RuleState&) const = default;
};

// The state of one rest rule from the race's checkpoint stays and team rests.
RuleState raceRuleStatus(const Doc& rule, const DocList& stays, const DocList& rests);

using NameOf = std::function<std::string(const std::string& dogId)>;
using AmpelOf = std::function<health::AmpelResult(const std::string& dogId)>;

struct FrozenStart {
    DocList records;  // start record id -> record, in team-entry order
    Doc snapshot;     // {at, startedCount, entries}
};

// The start records and start snapshot of the race's present start team at `nowMs`.
FrozenStart raceFreezeStart(const std::string& raceId, const Doc& race, const NameOf& nameOf, long long nowMs);

// The fields that bring a start record to the final result `status`
// ("FINISHED", "DNS", "DNF", "DSQ"); null for a dropped dog. `distance` is the
// race distance in km when it is a number.
Doc raceDogResultPatch(const std::string& status, const Doc& record, std::optional<double> distance);

// The team-entry dogs that were not dropped, in entry order.
std::vector<std::string> raceActiveDogIds(const Doc& race, const DocList& records);

// The checkpoints by distance from the start (missing counts as 0), ties in stored order.
DocList sortedCheckpoints(const Doc& race);

struct Segment {
    std::optional<double> dist;  // km
    std::string from;
    std::string to;
    bool operator==(const Segment&) const = default;
};

// "Start" to the first checkpoint, checkpoint to checkpoint, the last to
// "Ziel"; nothing without checkpoints.
std::vector<Segment> raceSegments(const Doc& race);

// A red line per red start-team dog and a "⛔" line per dog marked not available.
QStringList raceWarnings(const Doc& race, const AmpelOf& ampelOf, const NameOf& nameOf);

// The dog's most frequent start position among the records; ties go to the
// position met first; "" without records.
std::string racePreferredPosition(const DocMap& records, const std::string& dogId);
std::string racePreferredPosition(const DocList& records, const std::string& dogId);
std::string racePreferredPosition(const std::vector<const Doc*>& records, const std::string& dogId);

// A new entry id for the lists inside a race (checkpoints, rest rules,
// depots): the clock's microseconds in base 36. Not made unique.
std::string _id();

// ---- Label tables, translated on every call so they follow the language ----

RaceLabels raceCountries();
RaceLabels raceTypeLabels();
RaceLabels raceDropReasons();
RaceLabels raceRestTypes();
RaceLabels raceDepotStatus();
RaceLabels raceDepotCats();
RaceLabels raceFinalStatus();
RaceLabels raceLogLabels();

// The row's label, or the code itself when the table has no such row.
QString raceLabel(const RaceLabels& table, const std::string& code);

// The race's country: "" for none, `countryOther` for "OTHER" when given,
// a table label, or the stored code.
QString raceCountryLabel(const Doc& race);

}  // namespace zelvori::races
