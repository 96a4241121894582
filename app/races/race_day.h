#pragma once
// What the race day decides and shows, worked out without a screen: the
// checkpoints passed and the next one, the open stay, the next mandatory rest
// and what is still due there, the lines of stays, rest rules, depots, drops,
// vet entries and notes, and the entries and patches that checkpoints, rest
// rules, depots and dog drops write.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace zelvori::races {

// ---- Stays and rests ----

// Copies of the events, each carrying its document id under `_id`.
DocList withEventIds(const DocList& events);

// Whether any stay at the checkpoint has been checked out.
bool checkpointDone(const DocList& stays, const std::string& checkpointId);
// The first stay in the given order that is checked in and not out; only at
// `checkpointId` when given. Null when there is none.
const DocList::value_type* openStay(const DocList& stays, const std::optional<std::string>& checkpointId = std::nullopt);
// The first running rest (no `end`) in the given order; null when none.
const DocList::value_type* runningRest(const DocList& rests);

// The first checkpoint by distance that has no finished stay.
std::optional<DocList::value_type> nextCheckpoint(const Doc& race, const DocList& stays);
// The first mandatory-rest checkpoint by distance that has no finished stay.
std::optional<DocList::value_type> nextMandatoryRest(const Doc& race, const DocList& stays);
// The race's first rest rule naming the checkpoint.
std::optional<Doc> ruleForCheckpoint(const Doc& race, const std::string& checkpointId);
// The checkpoint with this id in the race; null when it has none.
const Doc* findCheckpoint(const Doc& race, const std::string& checkpointId);

// The lines of the race day's status card.
struct RaceDayStatus {
    QString next;                      // "Nächster Checkpoint: …"
    QString running;                   // "Laufende Hunde: …"
    QString rest;                      // "Ruhestatus: …"
    std::optional<QString> mandatory;  // "Nächste Pflichtpause: …" (and "Noch offen" below it)
};
RaceDayStatus raceDayStatus(const Doc& race, std::size_t activeDogs, const DocList& stays, const DocList& rests);

// A stay's length as "1h 35min", from minutes rounded half away from zero.
QString stayPause(long long inAt, long long outAt);

// The stays block of one checkpoint: finished stays, then the open one.
struct CheckpointStays {
    QStringList done;                   // "IN … (…) · OUT … (…) · Pause: …"
    QString open;                       // "IN … (…) · Ruht gerade", empty without an open stay
    std::optional<std::string> openId;  // the open stay's event id
};
CheckpointStays checkpointStays(const DocList& stays, const std::string& checkpointId);

// ---- Checkpoints ----

// "Distanz vom Start: …" in the display unit, with the distance to the next one.
QString checkpointDistanceLine(const Doc& checkpoint);

// What the checkpoint dialog hands back. A distance left as it opened is none:
// the stored value stays, since a round trip through the display unit would
// change it.
struct CheckpointInput {
    QString name;
    std::optional<QString> distFromStart;
    std::optional<QString> distToNext;
    bool dogDropAllowed = false, hasDepot = false, handlerAllowed = false, vetCheck = false, mandatoryRest = false;
    QString plannedRest;
    QString notes;
};
// The fields to write, in stored order; untouched distances are left out.
Doc checkpointFields(const CheckpointInput& in);
// The race's checkpoints with a new entry `id` appended (untouched distances null).
Doc checkpointsWithAdded(const Doc& race, const std::string& id, const Doc& fields);
// The race's checkpoints with the first entry `id` overwritten by `fields`;
// its other keys stay. Unchanged when there is no such entry.
Doc checkpointsWithEdited(const Doc& race, const std::string& id, const Doc& fields);
// The race's list under `key` without the entries whose `id` is `id`.
Doc listWithout(const Doc& race, const char* key, const std::string& id);

// ---- Rest rules ----

// A new rule; minutes that are no whole number give 0.
Doc restRuleEntry(const std::string& id, const std::string& ruleType, const QString& minutes,
                  const std::optional<std::string>& checkpointId);

struct RestRuleView {
    QString title;                  // the rule type's label
    QString detail;                 // "{n} Minuten Pflichtpause" and " · am …"; may be empty
    std::optional<QString> status;  // none for a free rule
    std::string state;              // "ok", "partial", "pending" or "info"
};
RestRuleView restRuleView(const Doc& rule, const Doc& race, const DocList& stays, const DocList& rests);

// ---- Depots ----

// A new depot of one item; a quantity that is no whole number gives 0.
Doc depotEntry(const std::string& id, const std::string& checkpointId, const QString& bagNumber, const std::string& status,
               const std::string& category, const QString& qty);

struct DepotView {
    QString head;    // "📦 … · Bag-Nummer #…"
    QString status;  // "Status: …"
    QStringList items;
};
DepotView depotView(const Doc& depot, const Doc& race);

// ---- Dog drop ----

// The care note: "Dog Drop bei {race}, Checkpoint {cp or –}, Grund: {label}[: text]".
QString dropCareNote(const std::string& raceName, const std::optional<std::string>& checkpointName, const std::string& reason,
                     const std::string& reasonText);
// The care entry a manager's drop leaves ("Sonstiges", no recurrence).
Doc dropCareEntry(const std::string& dogId, const std::string& day, const QString& note, const std::string& uid);
// The start record's patch: dropped, the checkpoint or null, and the distance
// done at the checkpoint when it has one, else the record's own.
Doc dropRecordPatch(const Doc& record, const std::optional<std::string>& checkpointId, const Doc* checkpoint);
// The start record of a team dog that has none (its race was never frozen),
// made as the start would have made it and dropped at once, so the dog leaves
// the running team and cannot be dropped twice. The start time is unknown (null).
Doc dropNewRecord(const std::string& raceId, const Doc& race, const std::string& dogId, const std::string& name,
                  const std::optional<std::string>& checkpointId, const Doc* checkpoint);
// "{dog} – {checkpoint or –} · {reason}".
QString dropLine(const Doc& drop, const Doc& race, const std::string& dogName);

// ---- Vet log and notes ----

struct VetView {
    QString when;  // "DD.MM.YYYY HH:mm" and " · {checkpoint}"
    std::optional<QString> finding;
    std::optional<QString> action;
    QString cont;  // "Weiter im Rennen: Ja · {vet}"
};
VetView vetView(const Doc& vet, const Doc& race);

// "HH:mm · {text} · 👤 {author}".
QString noteLine(const Doc& note);

}  // namespace zelvori::races
