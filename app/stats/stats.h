#pragma once
// Figures of the statistics page: period windows, the season summary and its
// comparison window, per-dog distances and the kennel's daily feed demand.
// Everything is recomputed from the documents on each call.

#include "core/doc.h"

#include <QDateTime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::stats {

// A window of ISO days, both ends included.
struct DayWindow {
    std::string to;    // last day
    std::string from;  // first day
};

// "week" (7 days), "month" (30 days), "season" (from the first of
// `seasonMonth`), anything else today alone; the window always ends today.
DayWindow periodRange(const std::string& period, const QDateTime& now, int seasonMonth = 10);

// The stretch of the previous season matching the running one so far, never
// past that season's end.
DayWindow prevSeason(const QDateTime& now, int seasonMonth);

struct SeasonSummary {
    double totalKm = 0;
    int runs = 0;
    int activeDays = 0;
    int restDays = 0;
    int dogCount = 0;
    std::map<std::string, double> kmByDog;
    std::map<std::string, double> kmByMonth;  // "YYYY-MM"
    int dogRuns = 0;
    std::map<std::string, int> positionCounts;
};

struct DogStat {
    std::string dogId;
    double km = 0;
    int runs = 0;
    std::string lastTeam;
};

struct FeedSummary {
    std::vector<std::pair<std::string, double>> byType;  // kg per day, in order of first occurrence
    double kgDay = 0;
    int activeDogs = 0;
    int withFeed = 0;
};

// A training's own distance: "distKm" as a number or a text with a decimal point.
double _km(const Doc& training);

SeasonSummary seasonSummary(const DocMap& trainings, const std::string& from, const std::string& to);

// Every dog of the register with its runs in the window, largest distance
// first; dogs that died or were given away appear only when they ran.
std::vector<DogStat> dogStats(const DocMap& dogs, const DocMap& trainings, const std::string& from,
                              const std::string& to);

// One dog's runs in the window, read from `trainings`, which must hold every
// training naming the dog that counts in the window (others are passed over):
// the dog's trainings from the window's first day on, in id order, give
// exactly what dogStats gives for it.
DogStat dogStat(const std::string& dogId, const std::vector<const Doc*>& trainings, const std::string& from,
                const std::string& to);
// Whether the dog has a place in the period list: one that died or was given
// away only when it ran in the window.
bool dogListed(const Doc& dog, const DogStat& stat);
// Largest distance first; equal distances keep their order.
void sortDogStats(std::vector<DogStat>& list);

FeedSummary feedSummary(const DocMap& dogs);

// Grams per day from a free-text ration ("2x 300g", "0,5 kg", "9"); none
// without a number. Bare numbers below 10 are kilograms.
std::optional<double> parseFeedGrams(const Doc& feed);

}  // namespace zelvori::stats
