#pragma once
// Small shared readers of a plan document: who may act on it, how its tour
// type and name are shown, and the number reader of the plan dialogs.

#include "core/doc.h"

#include <QString>
#include <optional>
#include <string_view>

namespace zelvori::training {

// A manager, the plan's creator or one of its assignees may act on it as its owner.
bool mayChangePlan(const Doc& plan, std::string_view uid, bool isManager);

// "Kaffeetour", "Tagestour", "Mehrtagestour"; "Sonstige" for anything else.
QString tourTypeLabel(std::string_view tourType);

// The trimmed tour name of a tour or "Sonstiges" entry, else the label of
// its tour type, else "".
QString tourText(const Doc& plan);

// A typed number: the trimmed text with "," read as "." must be a decimal
// number as a whole ("12 km" is none); a stored number passes unchanged.
std::optional<double> _num(const Doc& value);
std::optional<double> _num(const QString& text);
inline std::optional<double> _num(const char* text) { return _num(Doc(text)); }

}  // namespace zelvori::training
