#pragma once
// The quick rating of each dog after a run, as the tracking result, the run
// form and a plan's finish dialog offer it: a traffic light per dog and, below
// "watch" or "problem", what was noticed.

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QObject;
class QWidget;

namespace zelvori::screens {

struct AssessRating {
    const char* status;
    const char* label;
};
// In the order offered.
inline constexpr AssessRating kAssessRatings[] = {{"ok", "🟢"}, {"watch", "🟡"}, {"problem", "🔴"}};

// What a rating below "ok" may name, in the order offered; stored as written here.
inline constexpr const char* kAssessDetails[] = {"Pfoten",      "Gangbild",   "Appetit",  "Verhalten",
                                                 "Erschöpfung", "Verletzung", "Sonstiges"};

// The shown name of a detail.
QString assessDetailText(const std::string& detail);

// A checkable chip per rating ("rate_<status>"), one of them checked for
// `current`, added to `line`; a click calls `onRate` with its status while
// `context` lives. The group belongs to `owner`.
void addAssessRatingChips(QHBoxLayout* line, QWidget* owner, const std::string& current, QObject* context,
                          std::function<void(const std::string& status)> onRate);

// A wrapping row of checkable chips ("detailChip", property "detail"), one per
// detail, checked where `checked` names it; a change of state calls `onToggle`
// while `context` lives. The chips show the details in the chosen language.
QWidget* assessDetailChips(const std::vector<std::string>& checked, QObject* context,
                           std::function<void(const std::string& detail, bool on)> onToggle);

}  // namespace zelvori::screens
