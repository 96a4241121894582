#pragma once
// What the absence manager and the absence editor show and save: the rows of
// one member's absences, the kinds offered, the follow-up lines and the early
// end an edit keeps.

#include "core/doc.h"
#include "data/doc_list.h"
#include "staff/availability.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::staff {

// The kinds the editor offers, in order.
inline constexpr std::string_view kAbsenceKinds[] = {"sick", "vacation", "other"};
// "🤒", "🏖", else "⛔".
QString absenceKindSign(std::string_view kind);

struct AbsenceRow {
    std::string id;
    QString sign;
    QString title;     // "Urlaub · 01.03.2025 – Ende offen (beendet)"
    QString endText;   // "", "Ende offen" or the last covered day
    QString subtitle;  // the reason
    bool ended = false;  // no covered day, or the last one before today
};

// The member's absences, latest start first.
DocList absencesOfMember(const DocMap& absences, std::string_view uid);
AbsenceRow absenceRow(const std::string& id, const Doc& absence, std::string_view today);

// "📅 10.03.2025 – 12.03.2025 · Tour" or "📋 11.03.2025 · Zwinger reinigen".
QString existingPlanLine(const ExistingPlan& plan);
// The plans and open tasks of uid in the days the saved absence covers (none
// when it covers no day), earliest first.
std::vector<ExistingPlan> absenceFollowUp(std::string_view uid, const std::string& from, const std::string& to,
                                          const std::optional<std::string>& endedOn, const DocMap& plans,
                                          const DocMap& tasks);

// The early end an edit saves: the stored one, unless the user chose a new
// end or an open end, which re-opens the absence.
std::optional<std::string> keptEndedOn(const std::optional<Doc>& stored, bool endChosen);

}  // namespace zelvori::staff
