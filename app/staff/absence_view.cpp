/*
 * Prepares absences for display and finds the plans an absence collides with. absRange decides
 * which days an absence covers, for the rows as well as for the follow-up, and gives no range when
 * it covers none. Days are compared as text, which is right as long as they are written year first
 * with fixed width.
 */
#include "staff/absence_view.h"

#include "core/settings.h"

#include <algorithm>

namespace zelvori::staff {

namespace {

// A missing field reads as empty text, so callers can compare without a check of their own.
std::string absText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

}  // namespace

QString absenceKindSign(std::string_view kind) {
    if (kind == "sick") return QStringLiteral("🤒");
    if (kind == "vacation") return QStringLiteral("🏖");
    return QStringLiteral("⛔");
}

DocList absencesOfMember(const DocMap& absences, std::string_view uid) {
    DocList out;
    for (const auto& [id, a] : absences)
        if (absText(a, "uid") == uid) out.emplace_back(id, a);
    // Absences with the same start keep the order of the map, and one without a start comes last,
    // because empty text is the smallest.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return absText(a.second, "from") > absText(b.second, "from"); });
    return out;
}

AbsenceRow absenceRow(const std::string& id, const Doc& absence, std::string_view today) {
    AbsenceRow row;
    row.id = id;
    const std::string kind = absText(absence, "kind");
    row.sign = absenceKindSign(kind);
    const auto range = absRange(absence);
    // The last day still belongs to the absence: with an end of 2025-03-07 it is running on that
    // day and ended from 2025-03-08.
    row.ended = !range || range->to < today;
    if (range) row.endText = range->to == kOpenEnd ? tr("av.open_end", "Ende offen") : QString::fromStdString(fmtDay(range->to));
    // The start comes from the document, not from the range, so a row that covers no day still
    // shows it; its end then stays blank.
    row.title = absenceKindLabel(kind) + QStringLiteral(" · ") + QString::fromStdString(fmtDay(absText(absence, "from"))) +
                QStringLiteral(" – ") + row.endText;
    if (row.ended) row.title += QStringLiteral(" (") + tr("av.ended", "beendet") + QStringLiteral(")");
    row.subtitle = QString::fromStdString(absText(absence, "reason"));
    return row;
}

QString existingPlanLine(const ExistingPlan& plan) {
    return (plan.type == "task" ? QStringLiteral("📋") : QStringLiteral("📅")) + QStringLiteral(" ") +
           calWhen(plan.from, plan.to) + QStringLiteral(" · ") + QString::fromStdString(plan.label);
}

std::vector<ExistingPlan> absenceFollowUp(std::string_view uid, const std::string& from, const std::string& to,
                                          const std::optional<std::string>& endedOn, const DocMap& plans,
                                          const DocMap& tasks) {
    // The values are put into a document so that absRange treats an early end here just as it does
    // for a stored absence.
    Doc saved{{"from", from}, {"to", to}};
    if (endedOn) saved["endedOn"] = *endedOn;
    const auto range = absRange(saved);
    if (!range) return {};
    return existingPlansIn(uid, range->from, range->to, plans, tasks);
}

std::optional<std::string> keptEndedOn(const std::optional<Doc>& stored, bool endChosen) {
    if (endChosen || !stored) return std::nullopt;
    // Empty text counts as no early end, matching saveAbsence, which leaves the field out in both
    // cases.
    const std::string endedOn = absText(*stored, "endedOn");
    if (endedOn.empty()) return std::nullopt;
    return endedOn;
}

}  // namespace zelvori::staff
