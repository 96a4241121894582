#pragma once
// The figures of a dog's race statistics block: recent and season kilometres,
// age, running medications, the last run and the rest days since, open
// injuries and observations, the usual start position and the race history.
// Worked out from the repository's documents; nothing is stored.

#include "core/doc.h"
#include "health/health.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::races {

// The documents the block reads, grouped by dog once for a whole tab, or for
// one dog. It points into the given collections, which must outlive it.
struct RaceStatsSource {
    const DocMap* dogs = nullptr;
    const DocMap* races = nullptr;
    const DocMap* raceDogs = nullptr;  // null when `records` holds all of a dog's records
    std::map<std::string, std::vector<const Doc*>> runs;  // done runs that list the dog
    std::map<std::string, std::vector<std::pair<std::string, const Doc*>>> care;  // id order
    std::set<std::string> closedCare;  // care ids with a "resolved" or "lifted" event
    std::map<std::string, std::vector<const Doc*>> observations;
    std::map<std::string, std::vector<const Doc*>> records;  // start records
};

RaceStatsSource raceStatsSource(const DocMap& dogs, const DocMap& trainings, const DocMap& care,
                                const DocMap& careEvents, const DocMap& observations, const DocMap& raceDogs,
                                const DocMap& races);

// One dog's documents from per-dog lookups (any order each): the trainings
// naming it, its care entries, care events, observations and start records.
// Gives what raceStatsSource gives for that dog.
RaceStatsSource raceStatsSourceOf(const DocMap& dogs, const DocMap& races, const std::string& dogId,
                                  const health::IdDocRefs& trainings, const health::IdDocRefs& care,
                                  const health::IdDocRefs& careEvents, const health::IdDocRefs& observations,
                                  const health::IdDocRefs& records);

struct LastRun {
    std::string date;              // as stored
    double km = 0;                 // the run's whole distance
    std::optional<int> daysAgo;    // none when the date does not read
};

struct DogRaceStats {
    double km7 = 0;   // the dog's own kilometres, today and the 6 days before
    double km30 = 0;  // today and the 29 days before
    double kmSeason = 0;  // whole runs since 1 October
    std::optional<int> age;
    std::optional<LastRun> lastRun;
    int restDays = 30;  // days since the latest run within the last 30, else 30
    QStringList meds;
    QStringList warnings;
    std::string preferredPosition;  // "" when the dog never started
    std::vector<const Doc*> history;  // start records, newest start first
};

// None when the dog is not in the register.
std::optional<DogRaceStats> dogRaceStats(const RaceStatsSource& source, const std::string& dogId, const QDateTime& now);

// A medication's label: its category as stored, for "Sonstige" the name when
// there is one; "" without a category.
std::string _medLabel(const Doc& care);
// Whether a medication entry runs on `day` (a recurring one until its end
// day, a one-time one while its day is not past).
bool _medActive(const Doc& care, const std::string& day);

// "Name · DD.MM.YYYY\nPosition · outcome · 12.5 km" of one start record.
QString _histLine(const Doc& record, const DocMap& races);

// The race's pool dog ids by lower-case name (code unit order), ties by id.
std::vector<std::string> racePoolByName(const Doc& race, const std::function<std::string(const std::string&)>& nameOf);

// Kilometres without decimals, halves up.
QString kmWhole(double km);
// "🔴", "🟡" or "🟢".
QString ampelMark(health::Ampel level);
// The "Letzter Lauf: … · Ruhetage: n" line.
QString lastRunText(const DogRaceStats& stats);

}  // namespace zelvori::races
