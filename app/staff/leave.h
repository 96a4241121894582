#pragma once
// Leave requests: a member asks for vacation or other leave, or reports sick;
// a manager approves (which creates the absence) or rejects; the member may
// withdraw while the request is pending.

#include "core/doc.h"
#include "data/doc_list.h"
#include "staff/availability.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::staff {

enum class LeaveStatus { pending, approved, rejected, withdrawn };

// The new `leaveRequests` document (the repository adds `at`).
Doc newLeaveRequest(const Doc& from, const std::string& kind, const std::string& name, const std::string& note,
                    const Doc& to, const std::string& uid);

// The first failing check: "dates", "order", "past" (not for sick notes) or
// "long" (366 calendar days or more); none when the request may be sent.
std::optional<std::string> validateLeave(const Doc& from, const std::string& kind, const Doc& to,
                                         std::string_view today);
// The message for a code of validateLeave.
QString leaveErrorText(std::string_view code);

// "approved", "rejected", "withdrawn"; anything else (none too) is pending.
LeaveStatus leaveStatus(const Doc& request);
QString leaveStatusLabel(LeaveStatus status);
QString leaveKindLabel(std::string_view kind);
// The kind the approved absence gets: "sick", "other" or "vacation".
std::string absenceKindOf(const Doc& request);
// The requested days; none when they do not read or are out of order.
std::optional<DayRange> leaveRange(const Doc& request);

// The undecided requests, earliest first day first.
DocList pendingLeaves(const DocMap& requests);
// uid's approvals and rejections of the last 72 hours, newest first.
DocList recentDecisions(const DocMap& requests, std::string_view uid, const QDateTime& now);

// (from, name, to) of another member's absence or request in the requested days.
struct ImpactEntry {
    std::string from;
    std::string name;
    std::string to;

    bool operator==(const ImpactEntry&) const = default;
};

// What a manager sees before deciding a request.
struct LeaveImpact {
    std::vector<ExistingPlan> plans;          // the requester's plans and tasks in those days
    std::vector<ImpactEntry> otherAbsences;   // open ends run to 9999-12-31
    std::vector<ImpactEntry> otherRequests;   // pending ones

    bool clear() const { return plans.empty() && otherAbsences.empty() && otherRequests.empty(); }
};

LeaveImpact leaveImpact(const std::string& id, const Doc& request, const std::vector<Doc>& absences,
                        const DocMap& requests, const DocMap& tasks, const DocMap& plans);

// The fields each decision writes; `now` is an ISO-8601 UTC instant.
Doc approvePatch(const std::string& absenceId, const std::string& by, const std::string& byName,
                 const std::string& now);
Doc rejectPatch(const std::string& by, const std::string& byName, const std::string& note, const std::string& now);
Doc withdrawPatch(const std::string& now);

// --- repository operations ---

// Writes the new request whole; returns its id.
std::string submitLeave(DogRepository& repo, const Doc& from, const std::string& kind, const std::string& name,
                        const std::string& note, const Doc& to, const std::string& uid);
// The signed-in member withdraws its own pending request; false (nothing
// written) for any other request.
bool withdrawLeave(DogRepository& repo, const std::string& id);
// A manager approves a pending request: the absence first, then the decision.
// The new absence id, or none when nothing was written.
std::optional<std::string> approveLeave(DogRepository& repo, const std::string& id, const std::string& by,
                                        const std::string& byName);
// A manager rejects a pending request; false when nothing was written.
bool rejectLeave(DogRepository& repo, const std::string& id, const std::string& by, const std::string& byName,
                 const std::string& note);

}  // namespace zelvori::staff
