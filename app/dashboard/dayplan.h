#pragma once
// The day plan: everything due or planned on one day (care entries with
// their medication gives, trainings and tours, tasks, appointments) as one
// list sorted by time, and the texts that say who gave a medication.

#include "core/doc.h"
#include "health/care_rules.h"
#include "health/health.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::dashboard {

struct PlanItem {
    std::string time;   // "HH:MM" as stored; empty when none
    std::string icon;
    std::string title;
    std::optional<std::string> dogId;
    bool done = false;
    std::string detail;  // secondary line, empty when none
    std::string kind;    // "care", "training", "task" or "event"
    std::optional<std::string> careId;  // care items only
    std::optional<std::string> id;      // training, task or event document
    bool canGive = false;  // a medication of today whose give may be confirmed now
    std::string assignee;
    std::string assigneeName;
    bool voided = false;  // a give of this day was taken back by a correction
};

// One thing that happened yesterday or today.
struct SinceEvent {
    std::string sortKey;
    std::string date;  // ISO day of the event
    std::string icon;
    std::string title;
    std::optional<std::string> dogId;
};

// A female in heat: the day of her heat (1 on the first) and her id.
struct HeatDog {
    int day = 0;
    std::string id;
};

// A dog's display name for its id (the repository's nameOf).
using DogNameFn = std::function<std::string(const std::string& dogId)>;

// The items of `day`. Lists of appointments, tasks and trainings carry their
// document id under "_id". `isToday` allows confirming gives; `pendingGives`
// holds "careId|date" of gives still waiting to be sent.
std::vector<PlanItem> dayPlan(const DocMap& care, const std::string& day, const DogNameFn& nameOf,
                              const std::vector<Doc>& events, bool isToday, const DocMap& medLog,
                              const std::set<std::string>& pendingGives, const std::vector<Doc>& tasks,
                              const std::vector<Doc>& trainings);

// What happened between `yesterday` and `today` (ISO days), newest first:
// one-off care entries, observations, gives and their corrections, finished
// trainings (after every time of their day) and done tasks.
std::vector<SinceEvent> sinceEvents(const DocMap& care, const DogNameFn& nameOf, const DocMap& medLog,
                                    const std::vector<Doc>& observations, const std::vector<Doc>& tasks,
                                    const std::string& today, const std::vector<Doc>& trainings,
                                    const std::string& yesterday);

// The females in heat on the local day of `date`, in the order of `dogs`;
// dogs that are out (deceased, given away) never.
std::vector<HeatDog> heatDogs(const DocMap& dogs, const DocMap& care, const QDateTime& date, int heatDays);
// The same with each dog's own care entries (as the repository's index keeps them).
using CareRefsOf = std::function<health::IdDocRefs(const std::string& dogId)>;
std::vector<HeatDog> heatDogs(const DocMap& dogs, const CareRefsOf& careOf, const QDateTime& date, int heatDays);

// The give line is the health rules' own.
using health::givenByText;
// givenByText of the first give of the entry whose "date" is the day; empty when none.
QString givenTextOn(const std::vector<Doc>& gives, std::string_view careId, std::string_view day);
// A give of the entry falls on the day (its "date", else the local day of its "at").
bool medGivenOn(const std::vector<Doc>& gives, std::string_view careId, std::string_view day);
// The value, read as an instant, falls on that local day.
bool _sameLocalDay(const Doc& value, std::string_view day);

// The emoji of a care type; 📝 for unknown types.
std::string careIcon(std::string_view type);

}  // namespace zelvori::dashboard
