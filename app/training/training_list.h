#pragma once
// The training list: which plans it shows in which order, and the texts of
// its entries and plan cards. The widgets are the screen's.

#include "core/doc.h"
#include "training/gespanne.h"
#include "training/tour_members.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::staff {
struct StaffConflict;
}

namespace zelvori::training {

// "all", "planned" (not done, running ones included) or "done".
enum class ListMode { all, planned, done };
// "planned" and "done" by name; anything else is "all".
ListMode listModeOf(std::string_view mode);

// `status` is "durchgeführt".
bool planIsDone(const Doc& plan);

// (plan id, plan) in list order.
using PlanRef = std::pair<std::string, const Doc*>;

// The plans of the mode (with `mineOnly`, only those whose `assignedTo` holds
// uid): open ones ascending by date and time, then done ones newest first.
std::vector<PlanRef> trainingListPlans(const DocMap& trainings, ListMode mode, bool mineOnly, std::string_view uid);

// A number without needless decimals and with a decimal comma ("45", "45,5");
// a text that reads as a number likewise; anything else as its text.
QString _fmt(const Doc& value);

// An assignee's name: stored in the plan, else the member list's, else the
// directory's, else the uid.
std::string _who(const Doc& plan, const std::string& uid, const MemberNames& members = {},
                 const DirectoryNames& directory = {});

// "Training", "Tour" (translated) or the stored kind, then " (<tour text>)".
QString planKindText(const Doc& plan);

// "<glyph> <name>" per item of `equipIds` ("?" for a missing one), joined by ", ".
QString planEquipText(const Doc& plan, const DocMap& equipment);

// The guest labels of the plan's snapshot, joined by ", ".
QString planGuestText(const Doc& plan);

// The subtitle of a list entry: kind, days, line-up, time, people, dogs no
// longer in service, equipment, guests and, for a done plan, its results.
QString planListSubtitle(const Doc& plan, const DocMap& dogs, const DocMap& equipment);

// The info line of a plan card: when, kind, status, planned distance.
QString plannedInfoLine(const Doc& plan);

// "🔴 Konflikt: <name> nicht verfügbar (<from> – <to>)" per absence among
// the conflicts; other kinds of conflict give no line.
QStringList absenceConflictLines(const std::vector<staff::StaffConflict>& conflicts,
                                 const std::function<std::string(const std::string&)>& who);

// "⚠️ Hund doppelt eingeplant: <dog> (auch in <label> <dd.mm.yyyy>)", the first four.
QStringList doubleBookingLines(const std::vector<DogClash>& clashes, const DocMap& trainings,
                               const std::function<std::string(const std::string&)>& dogName);

}  // namespace zelvori::training
