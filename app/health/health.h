#pragma once
// The readiness traffic light of a dog, the open occurrences of medication
// schedules, and the labels shared by the health screens.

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

enum class Ampel { green = 0, yellow = 1, red = 2 };

// 2 or more red, 1 yellow, anything else green.
Ampel ampelFromLevel(long long level);
inline int ampelIndex(Ampel a) { return static_cast<int>(a); }
// "Ampel.green", "Ampel.yellow", "Ampel.red".
std::string ampelName(Ampel a);
// "Einsatzbereit", "Nur nach Prüfung einsatzbereit", "Nicht einsatzbereit", translated.
QString ampelStatusWord(Ampel a);

struct AmpReason {
    int lvl = 1;          // 1 yellow, 2 red
    std::string kind;     // vet, restr, inj, med, meddue, obs, heat, heatchk, load, loadpending
    QString text;
    std::string ref;
    // The key under which a manual status acknowledges this reason.
    std::string key() const { return kind + ":" + ref; }
    bool operator==(const AmpReason&) const = default;
};

struct AmpelResult {
    Ampel level = Ampel::green;
    QStringList texts;
    std::vector<AmpReason> reasons;  // red before yellow
    Ampel autoLevel = Ampel::green;
    std::string source = "auto";     // "auto", "manual" or "suspended"
    bool suspended = false;
    std::vector<AmpReason> newYellow;

    QString label() const;
    QString marks() const;
    QStringList blockLines() const;
    bool operator==(const AmpelResult&) const = default;
};

using IdDocRefs = std::vector<std::pair<std::string, const Doc*>>;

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
