/*
 * Turns leave requests into the texts and lists that the screens show. Status and period come from
 * the rules in staff/leave.h, so unreadable days and unknown states are treated here as they are
 * there. The list functions copy matching requests out of the map and then sort the copies,
 * leaving the map unchanged; the detail functions collect the parts that have something to say and
 * join them with a dot. Nothing here writes or keeps state.
 */
#include "staff/leave_view.h"

#include "core/settings.h"
#include "staff/absences.h"

#include <algorithm>

namespace zelvori::staff {

namespace {

// A missing field reads as empty text, so callers can compare and sort without checking for it
// first.
std::string leaveText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

QString quoted(const std::string& text) { return QStringLiteral("„") + QString::fromStdString(text) + QStringLiteral("“"); }

}  // namespace

QString leaveStatusMark(LeaveStatus status) {
    switch (status) {
    case LeaveStatus::pending: return QStringLiteral("⏳");
    case LeaveStatus::approved: return QStringLiteral("✅");
    case LeaveStatus::rejected: return QStringLiteral("❌");
    case LeaveStatus::withdrawn: return QStringLiteral("↩️");
    }
    // Reached only by a value outside the enum. The switch has no default so that compilers can
    // warn when a new status lacks a mark.
    return {};
}

QString leaveKindMark(std::string_view kind) {
    if (kind == "sick") return QStringLiteral("🤒");
    if (kind == "other") return QStringLiteral("⛔");
    return QStringLiteral("🏖");
}

QString leaveWhen(const Doc& request) {
    const auto range = leaveRange(request);
    return range ? calWhen(range->from, range->to) : QString();
}

int openLeaveCount(const DocMap& leaveRequests) { return static_cast<int>(pendingLeaves(leaveRequests).size()); }

int openLeaveCount(const DogRepository& repo) { return openLeaveCount(leaveDocs(repo)); }

DocList myLeaves(const DocMap& requests, std::string_view uid) {
    DocList out;
    for (const auto& [id, r] : requests)
        if (leaveText(r, "uid") == uid) out.emplace_back(id, r);
    // Days in ISO form sort correctly as text. Requests with the same first day keep the map's
    // order, and those without one come last.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return leaveText(a.second, "from") > leaveText(b.second, "from"); });
    return out;
}

QString myLeaveDetail(const Doc& request) {
    const LeaveStatus status = leaveStatus(request);
    QStringList parts{leaveStatusLabel(status)};
    // Decider and reason belong to a decision, so pending and withdrawn requests show their status
    // alone.
    if (status == LeaveStatus::approved || status == LeaveStatus::rejected) {
        const std::string by = leaveText(request, "decidedByName");
        if (!by.empty()) parts << QString::fromStdString(by);
        const std::string note = leaveText(request, "decisionNote");
        if (!note.empty()) parts << quoted(note);
    }
    return parts.join(QStringLiteral(" · "));
}

DocList decidedLeaves(const DocMap& requests, std::size_t limit) {
    DocList out;
    for (const auto& [id, r] : requests) {
        const std::string s = leaveText(r, "status");
        // Compares the stored text instead of calling leaveStatus, which turns unknown states into
        // pending.
        if (s == "approved" || s == "rejected" || s == "withdrawn") out.emplace_back(id, r);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return leaveText(a.second, "at") > leaveText(b.second, "at"); });
    // Cut after sorting, so that the oldest submissions are the ones dropped.
    if (out.size() > limit) out.resize(limit);
    return out;
}

QString decidedDetail(const Doc& request) {
    QStringList parts;
    // Tested first because an empty period would leave a separator at the start of the line.
    if (leaveRange(request)) parts << leaveWhen(request);
    parts << leaveStatusLabel(leaveStatus(request));
    const std::string note = leaveText(request, "decisionNote");
    if (!note.empty()) parts << quoted(note);
    return parts.join(QStringLiteral(" · "));
}

QStringList impactLines(const LeaveImpact& impact) {
    // Without this line an empty result would look the same as an impact that was not worked out.
    if (impact.clear())
        return {QStringLiteral("✅ ") +
                tr("leave.no_impact", "Keine Planung und keine anderen Abwesenheiten in diesem Zeitraum.")};
    QStringList out;
    for (const auto& p : impact.plans)
        out << QStringLiteral("📅 ") + tr("leave.planned", "Eingeplant") + QStringLiteral(": ") +
                   QString::fromStdString(p.label) + QStringLiteral(" (") + calWhen(p.from, p.to) + QStringLiteral(")");
    for (const auto& a : impact.otherAbsences)
        out << QStringLiteral("🔴 ") + tr("leave.also_absent", "Gleichzeitig abwesend") + QStringLiteral(": ") +
                   QString::fromStdString(a.name) + QStringLiteral(" (") + calWhen(a.from, a.to) + QStringLiteral(")");
    for (const auto& r : impact.otherRequests)
        out << QStringLiteral("🟡 ") + tr("leave.also_pending", "Weiterer Antrag") + QStringLiteral(": ") +
                   QString::fromStdString(r.name) + QStringLiteral(" (") + calWhen(r.from, r.to) + QStringLiteral(")");
    return out;
}

}  // namespace zelvori::staff
