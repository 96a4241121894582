#pragma once
// Tour units ("Vurizaze": the further teams of a tour, each run by one guide)
// and the time windows that decide whether two plans overlap.

#include "core/doc.h"

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::training {

// --- units, guides and dogs ---

// The entries of the plan's `gespanne` that are maps, in order.
std::vector<Doc> gespanneOf(const Doc& plan);
bool hasUnits(const Doc& plan);
// `assignedTo` in order, each by its text form.
std::vector<std::string> guidesOf(const Doc& plan);
// `teamGuide`, else the first of `assignedTo`, else "".
std::string leadGuide(const Doc& plan);
// The own team's dogs: `teamDogIds` when present, else `dogIds` without the
// units' dogs (repeats kept).
std::vector<std::string> ownDogIds(const Doc& plan);
// Every unit's dogs, each once.
std::vector<std::string> unitDogIds(const Doc& plan);
// The own dogs, then each unit's dogs, each once.
std::vector<std::string> allDogIds(const std::vector<std::string>& ownIds, const std::vector<Doc>& units);
// The given uids, then every unit guide not yet listed.
std::vector<std::string> assigneesFor(const std::vector<std::string>& uids, const std::vector<Doc>& units);
// Dogs used more than once in the own team and the units together, each once.
std::vector<std::string> duplicateDogsInTour(const Doc& plan);

struct TourSummary {
    int guideCount = 0;
    int guestUnitCount = 0;
    int dogCount = 0;

    bool operator==(const TourSummary&) const = default;
};

// The tour's counts; with `guide`, only that guide's share.
TourSummary tourSummary(const Doc& plan, const std::optional<std::string>& guide = std::nullopt);
// "2 Guides, 1 Gäste-Vurizaz, 14 Hunde"; the guest part only when there are guest units.
QString tourSummaryText(const TourSummary& summary);

// The plan patch (`gespanne`, `assignedTo`, `assignedNames`) that moves a unit
// to another guide; the old guide leaves the plan unless lead guide or still
// holding a unit. An empty name takes the one stored for that uid.
Doc reassignUnit(const Doc& plan, std::string_view unitId, const std::string& uid, const std::string& name);

// The line-up of an ordered dog list, paired two by two from the front: one
// pair is the only pair row; with more, the first pair leads, the last is the
// wheel and the rest are pair rows. The swing pair stays empty.
Doc slotsFromDogs(const std::vector<std::string>& dogIds);

// The record's equipment ("🛷 Name, …") and "ℹ️ <info>" lines, each only when
// present, joined by a line break; "" when neither.
QString unitExtraText(const DocMap& equipment, const Doc& record);

// (equipment id, "<emoji> <name>")
using EquipChoice = std::pair<std::string, QString>;
// Plannable items a unit may still take: not taken, not out of service and not
// held by another open plan overlapping the window (planId left out).
std::vector<EquipChoice> freeEquipFor(const DocMap& equipment, const DocMap& trainings, std::string_view firstDay,
                                      const std::optional<std::string>& lastDay, const Doc& startTime,
                                      const Doc& endTime, std::string_view planId,
                                      const std::vector<std::string>& taken);

// --- times and windows ---

// "HH:MM" of what a user typed ("930", "9.5", "14 Uhr"), none when unreadable.
std::optional<std::string> normalizeTime(const Doc& value);
// False only when both times read and the end is not after the start.
bool timesValid(const Doc& start, const Doc& end);

// From "dayTHH:MM" to "dayTHH:MM", compared as texts.
struct TimeWindow {
    std::string start;
    std::string end;

    bool operator==(const TimeWindow&) const = default;
};

// Missing or unreadable times stand for 00:00 and 23:59.
TimeWindow windowOf(std::string_view firstDay, const Doc& startTime, std::string_view lastDay, const Doc& endTime);
// `timeEnd` when not empty, else `tripEndTime` ("" when missing).
std::string planEndTime(const Doc& plan);
// The plan's window; none without a readable `date`.
std::optional<TimeWindow> planWindow(const Doc& plan);
// Strict: windows that only touch do not overlap.
bool winOverlap(const TimeWindow& a, const TimeWindow& b);

// Dog id -> ids of the open plans (other than excludeId) that hold the dog
// during the window; running plans count.
std::map<std::string, std::vector<std::string>> busyPlans(const DocMap& plans, std::string_view firstDay,
                                                          std::string_view lastDay, const Doc& endTime,
                                                          std::string_view excludeId, const Doc& startTime);
// The same walk, only the busy dog ids, each once.
std::vector<std::string> busyDogs(const DocMap& plans, std::string_view firstDay, std::string_view lastDay,
                                  const Doc& endTime, const Doc& startTime,
                                  const std::optional<std::string>& excludeId = std::nullopt);

// (dog id, other plan id)
using DogClash = std::pair<std::string, std::string>;
// Plan id -> clashes with later or earlier open plans that overlap in time
// and share a dog; plans without clashes have no entry.
std::map<std::string, std::vector<DogClash>> doubleBooked(const DocMap& plans);

}  // namespace zelvori::training
