#pragma once
// A dog's training figures from the kennel's finished runs, computed anew on
// every build of the training tab; nothing of it is stored.

#include "core/doc.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::load {
struct DogLoad;
}

namespace zelvori::dogs {

struct DogTrainStats {
    double kmTotal = 0;
    double kmToday = 0;
    double km7 = 0;   // today and the 6 days before
    double km30 = 0;  // today and the 29 days before
    double kmSeason = 0;
    int runs = 0;
    int trainingDays = 0;               // distinct run days since the season start
    std::optional<int> restDays;        // days since the latest run
    std::map<std::string, double> kmByPosition;  // all team pairs add up under "Team"
};

// 1 October of now's year from October on, else of the year before.
std::string seasonStartIso(const QDateTime& now);

// Figures of the done trainings the dog ran in (kilometres metric).
DogTrainStats dogTrainStats(const std::vector<const Doc*>& trainings, std::string_view dogId, const QDateTime& now);
DogTrainStats dogTrainStats(const DocMap& trainings, std::string_view dogId, const QDateTime& now);

// "▲ +12 % gegenüber dem 4-Wochen-Schnitt", or the too-little-history text.
QString loadTrendText(const load::DogLoad& load);

// The training tab's blocks: load, statistics, planned trainings, last runs.
struct StatRow {
    QString label;
    QString value;
};
struct StatBlock {
    QString title;
    std::vector<StatRow> rows;
};
std::vector<StatBlock> dogTrainingBlocks(const DocMap& trainings, std::string_view dogId, const QDateTime& now);

}  // namespace zelvori::dogs
