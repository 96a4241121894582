#pragma once
// The readiness traffic light of a dog, the open occurrences of medication
// schedules, and the labels shared by the health screens.

#include "core/ampel.h"
#include "core/doc.h"
#include "health/heat.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::health {

// Translated label of a care type; any other text unchanged.
QString careTypeLabel(std::string_view type);
// Translated label of a medication category; any other text unchanged.
QString medCatLabel(std::string_view name);
// The medication label of a care entry: its category, or for "Sonstige" (and
// entries without category) the typed name.
QString _medLabel(const Doc& care);

// ---- Medication schedule ----

struct MedOccurrence {
    std::string date;
    bool overdue = false;
};

// Occurrences from the entry's start up to today (or its earlier end day)
// that no give covers; overdue when before today or past the entry's "time".
std::vector<MedOccurrence> medOpenOccurrences(const Doc& care, const std::vector<const Doc*>& gives,
                                              std::string_view today, std::string_view timeNow);
std::vector<MedOccurrence> medOpenOccurrences(const Doc& care, const std::vector<Doc>& gives, std::string_view today,
                                              std::string_view timeNow);
std::vector<std::string> medOverdueDates(const Doc& care, const std::vector<Doc>& gives, std::string_view today,
                                         std::string_view timeNow);
// The first give of that day that was not skipped; none otherwise.
std::optional<Doc> medGivenOn(const std::vector<Doc>& gives, std::string_view day);
// A give's day: its "date", else the local day of its "at".
std::string medGiveDay(const Doc& give);
bool medDueToday(const Doc& care, std::string_view day);
// Whether the schedule is still running on today.
bool medActive(const Doc& care, std::string_view today);

// ---- Traffic light ----

// The light's result and words live with the repository's vocabulary (core/ampel.h).
using ::zelvori::Ampel;
using ::zelvori::ampelFromLevel;
using ::zelvori::ampelIndex;
using ::zelvori::ampelName;
using ::zelvori::ampelStatusWord;
using ::zelvori::AmpReason;
using ::zelvori::AmpelResult;
using ::zelvori::IdDocRefs;

// One dog's inputs; the pointed-to documents must outlive the call.
struct AmpelInput {
    IdDocRefs care;                  // the dog's care entries, newest first
    IdDocRefs careEvents;
    const Doc* dog = nullptr;        // null: not held
    std::optional<HeatState> heat;
    bool highLoad = false;
    bool trainingsComplete = true;
    const Doc* status = nullptr;     // newest opStatus of the dog
    std::vector<const Doc*> meds;    // the dog's medLog entries, newest first
    std::string timeNow;             // "HH:MM"
    int obsDays = 7;
    IdDocRefs observations;          // newest first
    std::string today;
};

AmpelResult computeAmpel(const AmpelInput& in);

}  // namespace zelvori::health
