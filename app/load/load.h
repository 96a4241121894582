#pragma once
// Training load of a dog from its finished runs, and post-run assessments.

#include "core/doc.h"

#include <QDateTime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::load {

struct DogLoad {
    double km7 = 0;
    double km30 = 0;
    double weekMean28 = 0;
    int runs7 = 0;
    int runs30 = 0;
    int restDays7 = 7;
    std::optional<double> increase;  // km7 / weekMean28 - 1, once 14 days of history exist
    bool warn = false;
};

// The first day any window of dogLoad reads on now's local day (the 30-day
// window's start): runs before it never count.
std::string loadFirstDay(const QDateTime& now);

// The dog's load on now's local day from the done trainings that list it.
// factor: percentage of the 4-week mean above which the last week is high.
DogLoad dogLoad(const std::vector<const Doc*>& trainings, std::string_view dogId, const QDateTime& now,
                double factor = 150);
DogLoad dogLoad(const DocMap& trainings, std::string_view dogId, const QDateTime& now, double factor = 150);
DogLoad dogLoad(const std::vector<Doc>& trainings, std::string_view dogId, const QDateTime& now, double factor = 150);

// A post-run rating of one dog.
struct Assessment {
    std::string status = "ok";         // "ok", "watch" or "problem"
    std::vector<std::string> details;  // in the order chosen
    std::string note;

    // Details joined with ", " and the trimmed note, the non-empty ones joined with " – ".
    std::string text() const;
};

// One observation per dog whose assessment is not "ok", in the map's order.
std::vector<Doc> observationsFromAssessments(const std::map<std::string, Assessment>& assessments,
                                             const std::string& date, const std::string& reportedBy);

}  // namespace zelvori::load
