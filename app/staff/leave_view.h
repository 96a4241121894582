#pragma once
// What the leave screens show of a request: marks, the period text, the
// member's own list, the decided list and the impact lines of the inbox.

#include "core/doc.h"
#include "data/doc_list.h"
#include "staff/leave.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <string_view>

namespace zelvori {
class DogRepository;
}

namespace zelvori::staff {

// "⏳", "✅", "❌", "↩️".
QString leaveStatusMark(LeaveStatus status);
// "🏖" for vacation (and any unknown kind), "⛔" other, "🤒" sick.
QString leaveKindMark(std::string_view kind);
// "dd.mm.yyyy" for one day, "dd.mm.yyyy – dd.mm.yyyy" for more; "" without readable days.
QString leaveWhen(const Doc& request);

// The pending requests of the kennel (a manager) or the own ones (a field
// role), as the repository holds them: the number on badges.
int openLeaveCount(const DocMap& leaveRequests);
int openLeaveCount(const DogRepository& repo);

// uid's requests, latest first day first.
DocList myLeaves(const DocMap& requests, std::string_view uid);
// "Genehmigt · Chefin · „Bitte tauschen“": the status, then for a decision
// its decider and reason when there are any.
QString myLeaveDetail(const Doc& request);

// Approved, rejected and withdrawn requests, latest submission first, at most `limit`.
inline constexpr std::size_t kDecidedShown = 15;
DocList decidedLeaves(const DocMap& requests, std::size_t limit = kDecidedShown);
// The second line of a decided row: period (when readable), status, reason.
QString decidedDetail(const Doc& request);

// The inbox's lines about a request's impact: one "✅" line when clear,
// else its plans and tasks, other absences, other pending requests.
QStringList impactLines(const LeaveImpact& impact);

}  // namespace zelvori::staff
