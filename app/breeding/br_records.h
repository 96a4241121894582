#pragma once
// What the plan, mating, pregnancy and litter tabs and their dialogs decide:
// list orders, card and print texts, the start documents of the dialogs,
// the derived litter counts and the vet appointment as a task.

#include "breeding/br_store.h"
#include "breeding/br_tasks.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::breeding {

// The most pups made in one step; every pup is one write.
inline constexpr long long kBrMaxPups = 30;
// Days from the first mating to the expected birth.
inline constexpr int kBrGestationDays = 63;

// --- list orders ---

// Newest `from` first, plans without one last; ties newest `createdAt` first.
BrEntries brPlansSorted(const BrData& data);
// Latest first mating day first, matings without days last.
BrEntries brMatingsSorted(const BrData& data);
// Latest `due` first, none last; ties newest `createdAt` first.
BrEntries brPregsSorted(const BrData& data);
// Newest `birth` first, litters without a birth day last.
BrEntries brLittersSorted(const BrData& data);

// --- card texts ---

// "01.03.2025 – …" for a card (missing end "…"); empty when neither day is set.
std::string brPeriodCard(const Doc& plan);
// The mating's days as DD.MM.YYYY in stored order, joined by ", ".
std::string brDatesOf(const Doc& mating);
// The method label; a missing or empty method is the natural one.
QString brMethodOf(const Doc& mating);
// "Erwarteter Geburtstermin: … · Datum der Bestätigung: … · Geschätzte Anzahl Welpen: …",
// each part only when its field is set.
std::string brPregLine(const Doc& preg);
// The tasks of a pregnancy (its stage tasks and vet appointments), by due day.
BrEntries brPregTasksOf(const BrData& data, const std::string& pregId);
// Every stage task of the pregnancy exists (done or not); false when they cannot be computed.
bool brPregTasksMade(const BrData& data, const std::string& pregId);
// "Welpen gesamt: … · lebend geboren: … · tot geboren: …", with " · Kaiserschnitt".
QString brLitterCounts(const Doc& litter);
// "Welpen: n", with " · m ✓" for m adopted pups.
QString brLitterPups(const BrData& data, const std::string& litterId);
// The litter's name, or "#" and its number; then " · " and the pair.
std::string brLitterTitle(const BrData& data, const std::string& litterId);
bool brPlanHasMating(const BrData& data, const std::string& planId);
bool brMatingHasPreg(const BrData& data, const std::string& matingId);

// --- printed tables, one row per record in the tab's order ---

std::vector<QStringList> brPlanRows(const BrData& data);
std::vector<QStringList> brMatingRows(const BrData& data);
std::vector<QStringList> brPregRows(const BrData& data);
std::vector<QStringList> brLitterRows(const BrData& data);

// --- dialogs ---

// The choices of a link field: "– keine –", then each record as its pair
// and " · " with the given day of it (DD.MM.YYYY) when it has one.
BrLabels brPlanChoices(const BrData& data);
BrLabels brMatingChoices(const BrData& data);
BrLabels brPregChoices(const BrData& data);

// The document a dialog starts from: the stored record when `id` names one;
// else a new one linked to the source record when that exists; else a new one.
Doc brMatingStart(const BrData& data, const std::string& id, const std::string& fromPlan);
Doc brPregStart(const BrData& data, const std::string& id, const std::string& fromMating);
Doc brLitterStart(const BrData& data, const std::string& id, const std::string& fromPreg, const std::string& today);

// The dam's name to store: the register's, else the name recorded with this
// dam in one of the given records (the one edited, the one linked), else "–".
std::string brDamNameFor(const BrData& data, const std::string& damId, const std::vector<const Doc*>& records);

// The filled day rows of the mating dialog, each once, ascending.
std::vector<std::string> brMatingDays(const std::vector<std::string>& rows);
// The first mating day plus the gestation; empty without a day.
std::string brDueFrom(const Doc* mating);

struct BrLitterNums {
    std::optional<long long> total;
    std::optional<long long> alive;
    std::optional<long long> stillborn;
};
// A missing total is alive + stillborn; then a missing alive is total - stillborn.
BrLitterNums brLitterDerive(BrLitterNums in);
// A count as stored: the number, or the empty text when none was given.
Doc brCountValue(const std::optional<long long>& n);

// The kinds of vet examination, in the dialog's order.
BrLabels brVetKinds();
// The appointment's time as stored: "" for none, "HH:MM" from "H:MM" or
// "HH:MM"; none for anything else.
std::optional<std::string> brVetTime(const std::string& typed);
// The task of one vet appointment. Its key holds the kind's id (and the
// typed name of "other"), never a label, so it stays the same in every language.
BrTaskSpec brVetSpec(const BrData& data, const std::string& pregId, const std::string& day, const std::string& kind,
                     const std::string& name, const std::string& time);

}  // namespace zelvori::breeding
