#pragma once
// Whether a staff member is free: reading and showing days, the days a plan,
// an absence or a leave request covers, conflicts before someone is assigned
// and the one-day status (green, yellow, red). Pure rules over documents.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::staff {

// "YYYY-MM-DD" of any value: the trimmed text when it has that form, a
// day.month.year text rewritten with two-digit month and day, else "".
std::string parseDay(const Doc& value);

// "dd.mm.yyyy" of a day that splits at "-" into three parts; any other text unchanged.
std::string fmtDay(std::string_view day);
// fmtDay of one day, else "dd.mm.yyyy – dd.mm.yyyy".
QString calWhen(std::string_view from, std::string_view to);

// parseDay of the document's field; "" without it.
std::string fieldDay(const Doc& doc, std::string_view key);
// The document has the field and it is not null.
bool fieldPresent(const Doc& doc, std::string_view key);

// The calendar day before a "YYYY-MM-DD" day; "" when the text is no calendar day.
std::string prevDay(std::string_view day);

// An absence without an end day runs to here.
inline constexpr std::string_view kOpenEnd = "9999-12-31";

struct DayRange {
    std::string from;  // first day
    std::string to;    // last day, never before from

    bool operator==(const DayRange&) const = default;
};

// The days a plan covers: "date" to "dateEnd" (to "date" when the end is
// missing, unreadable or earlier); none without a readable "date".
std::optional<DayRange> planRange(const Doc& plan);

// A plan still counts for planning unless it is done or closed.
bool planActive(const Doc& plan);

// The plan has a range of more than one day.
bool isMultiDay(const Doc& plan);

// The active plans (other than excludeId) with uid in `assignedTo` whose days
// touch from..to, in collection order. Every kind of plan counts.
DocList plansOf(std::string_view uid, std::string_view from, std::string_view to, const DocMap& plans,
                const std::optional<std::string>& excludeId = std::nullopt);

// A plan or open task of a member in a period, as the leave inbox and the
// absence manager list them.
struct ExistingPlan {
    std::string type;  // "training" or "task"
    std::string from;
    std::string to;
    std::string label;

    bool operator==(const ExistingPlan&) const = default;
};

// The member's plans (by plansOf) and open tasks due in from..to, earliest first.
std::vector<ExistingPlan> existingPlansIn(std::string_view uid, std::string_view from, std::string_view to,
                                          const DocMap& plans, const DocMap& tasks);

// --- absences and leave requests ---

// The days an absence really covers: "from" to "to" (open end without "to"),
// cut to the day before "endedOn"; none when void, unreadable or ended on its first day.
std::optional<DayRange> absRange(const Doc& absence);

// The absences of uid whose days touch from..to, in the given order.
std::vector<Doc> absencesOf(std::string_view uid, std::string_view from, std::string_view to,
                            const std::vector<Doc>& absences);

// The uids absent on `day`, each once, in order of first appearance.
std::vector<std::string> absentOn(const std::vector<Doc>& absences, std::string_view day);

// The first pending leave request of uid whose readable days touch from..to.
std::optional<Doc> pendingOf(std::string_view uid, std::string_view from, std::string_view to,
                             const std::vector<Doc>& leaves);

// "Krank", "Urlaub", else "Sonstige Abwesenheit" (short: "Sonstiges").
QString absenceKindLabel(std::string_view kind);
QString absenceKindShort(std::string_view kind);

// --- conflicts and status ---

enum class ConflictKind { absent, multiDay, overlap, pendingLeave };

struct StaffConflict {
    std::string uid;
    ConflictKind kind = ConflictKind::absent;
    std::string from;  // absent: the overlap with the period; otherwise the plan's or request's own days
    std::string to;
    std::optional<std::string> planId;  // multiDay, overlap
    std::optional<Doc> absence;         // absent

    bool operator==(const StaffConflict&) const = default;
};

// Per distinct uid (first appearance order): its pending request, its
// absences, then its plans that touch from..to.
std::vector<StaffConflict> staffConflicts(const std::vector<std::string>& uids, std::string_view from,
                                          std::string_view to, const std::vector<Doc>& absences, const DocMap& plans,
                                          const std::optional<std::string>& excludePlanId,
                                          const std::vector<Doc>& leaves);

// Drops the tour conflicts whose plan's time window does not meet the
// period's window (times as typed; missing ones stand for 00:00 and 23:59).
// Two single-day plans on one day always clash.
std::vector<StaffConflict> refineByTime(const std::vector<StaffConflict>& conflicts, const DocMap& plans,
                                        std::string_view from, std::string_view to, const Doc& startTime = Doc(),
                                        const Doc& endTime = Doc());

// One sentence for a conflict; the absence's kind is named only with showReason.
QString conflictText(const StaffConflict& conflict, std::string_view name, bool showReason);

enum class Avail { green, yellow, red };

struct StaffStatus {
    Avail avail = Avail::green;
    std::optional<Doc> absence;      // red: the first absence of the day
    DocList plans;                   // yellow: the plans of the day
    std::optional<Doc> pendingLeave; // yellow: a pending request of the day

    bool operator==(const StaffStatus&) const = default;
};

// Available: no absence, no plan, no request.
const StaffStatus& greenStatus();

// Absent is red (even when planned); plans or a pending request yellow; else green.
StaffStatus staffStatus(std::string_view uid, std::string_view day, const std::vector<Doc>& absences,
                        const DocMap& plans, const std::vector<Doc>& pending = {});

// "Verfügbar", "Krank bis 12.03.2024", "Nicht verfügbar", "Mehrtagestour" …;
// the absence's kind only with showReason.
QString staffStatusText(const StaffStatus& status, bool showReason);

}  // namespace zelvori::staff
