#pragma once
// The plan editor's state and the rules over it: the line-up it shows, who is
// assigned, which dogs other plans already hold, the checks before a save and
// the plan fields a save writes. Nothing here writes or reads the repository.

#include "core/doc.h"
#include "staff/availability.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::training {

// What the editor holds while its dialog is open. Days are ISO days.
struct PlanDraft {
    std::optional<std::string> planId;  // none for a new plan
    std::optional<Doc> stored;          // the plan as it was at opening
    bool manager = false;
    std::string me;                            // signed-in uid
    std::optional<std::string> teamId;         // linked saved line-up
    std::optional<Doc> edited;                 // the plan's own slots
    std::vector<std::string> members;          // chosen, in order of choice
    std::vector<std::string> membersAtOpening;
    std::string kind = "Training";
    std::string tourType = "Tagestour";
    std::string dateEnd;  // "" while no end day is chosen
    std::string name;
    std::vector<Doc> units;
    std::vector<std::string> equip;
    std::string date;
    std::string start;
    std::string end;
    std::string note;
    std::string km;  // planned distance as typed, in the user's unit
    bool saveAsTeam = false;
    std::string newTeamName;
};

// How callers open the editor; presets count for a new plan only.
struct PlanPresets {
    std::optional<std::string> editId;
    std::string presetDate;
    std::string presetKind;
    std::string presetName;
    std::string presetTeamId;
    std::optional<std::vector<std::string>> presetWho;  // none: the signed-in member
};

// The state at opening. `today` stands in for a missing or unreadable day; the
// planned distance is left to the caller, who knows the user's unit.
PlanDraft draftFor(const PlanPresets& presets, const DocMap& trainings, const DocMap& teams, const std::string& me,
                   bool manager, const std::string& today);

bool isTour(const PlanDraft& d);
// A tour with an end day.
bool multiDay(const PlanDraft& d);
// Last day of the plan's range: a tour's end day when not before the day, else the day.
std::string planTo(const PlanDraft& d);

// "Training 12.03.2025 08:30", or the tour's name instead of the kind label.
QString planCaption(const PlanDraft& d);

// {name, slots}: the linked line-up (with the own slots when edited), else the
// caption and the own slots; `slots` is null without any line-up.
Doc workingLineup(const PlanDraft& d, const DocMap& teams);

// Ids of the line-up without guest dogs, in slot order (repeats kept).
std::vector<std::string> ownDogsOf(const Doc& working, const DocMap& guests);
// Guest ids of the line-up, each once.
std::vector<std::string> guestIdsOf(const Doc& working, const DocMap& guests);
// The chosen members (the signed-in member when none), then the unit guides of a tour.
std::vector<std::string> assigneesOf(const PlanDraft& d);
// Own dogs, then a tour's unit dogs, each once.
std::vector<std::string> examinedDogs(const PlanDraft& d, const std::vector<std::string>& own);

// A registered dog that may not run: a status other than "" or "Aktiv", or red.
using IsRed = std::function<bool(const std::string& dogId)>;
std::vector<std::string> unusableDogs(const std::vector<std::string>& ids, const DocMap& dogs, const IsRed& isRed);

using NameFn = std::function<std::string(const std::string& id)>;

// Short label of another plan: its tour text, team name or kind, with its day
// appended unless already in the text.
QString planLabel(const DocMap& trainings, const std::string& planId);

// "<Name>: schon eingeplant in <label>, …" for every examined dog that an
// overlapping active plan holds.
QStringList busyDogLines(const PlanDraft& d, const std::vector<std::string>& own, const DocMap& trainings,
                         const NameFn& nameOf);

struct PastLineup {
    std::string id;  // "tr:" + plan id
    QString label;   // "📋 dd.mm.yyyy · name"
};
// Line-ups of earlier plans, newest day first, at most 40, never `leaveOut`.
std::vector<PastLineup> pastLineups(const DocMap& trainings, const std::optional<std::string>& leaveOut);

// What choosing a line-up does to the draft.
struct LineupTaken {
    std::optional<std::string> teamId;
    std::optional<Doc> edited;
    std::vector<std::string> notTaken;  // dogs emptied from the copy
};
// `choice` none clears the line-up; a "tr:" id copies an earlier plan's line-up;
// a saved line-up is linked unless one of its dogs may not run.
LineupTaken takeLineup(const std::optional<std::string>& choice, const DocMap& trainings, const DocMap& teams,
                       const DocMap& dogs, const IsRed& isRed);

// Lines of the availability box: "🔴/🟡 <conflict sentence>", each once.
QStringList availLines(const std::vector<staff::StaffConflict>& conflicts, const NameFn& whoName, bool showReason);

// Absent and multi-day conflicts that stop a save: every member's when the
// whole range counts, else only those of members not assigned at opening.
std::vector<staff::StaffConflict> blockingConflicts(const std::vector<staff::StaffConflict>& conflicts,
                                                    bool wholeRange, const std::vector<std::string>& membersAtOpening);
// A new plan, or one whose days were moved, checks every assignee.
bool wholeRangeCounts(const PlanDraft& d);

using ConflictsFn = std::function<std::vector<staff::StaffConflict>(const std::vector<std::string>& uids)>;

struct PlanCheckData {
    const DocMap& dogs;
    const DocMap& equipment;
    const DocMap& trainings;
    IsRed isRed;
    NameFn nameOf;          // dog names
    NameFn whoName;         // member names
    ConflictsFn conflicts;  // over the plan's range and times, the plan left out
    bool showReason = false;
};

struct PlanRefusal {
    int check = 0;  // 1 … 11
    QString text;
};
// The first of checks 1 to 11 that refuses the save.
std::optional<PlanRefusal> checkPlan(const PlanDraft& d, const std::vector<std::string>& own, const PlanCheckData& data);

// A new saved line-up is made with the plan.
bool savesNewTeam(const PlanDraft& d, const std::vector<std::string>& own);
// The line-up in its stored form: empty pair rows dropped.
Doc storedSlots(const Doc& seats);

// The planning fields a save writes. `names` gives the name stored beside an
// assignee; `teamId`/`teamName` those of a saved line-up made with the plan.
Doc planFields(const PlanDraft& d, const Doc& working, const std::vector<std::string>& own,
               const std::vector<Doc>& guestSnapshot, const NameFn& names, const std::optional<std::string>& newTeamId,
               const std::optional<double>& plannedKm);

// "📅 12.03.2025 08:30 · Training Name" ("✏️" for an edit).
QString planMessageText(bool isNew, const PlanDraft& d, const std::string& lineupName);

}  // namespace zelvori::training
