#pragma once
// Readers of an equipment item shared by the equipment register and the plan
// rules: its icon, its open damage text and its kilometre figures.

#include "core/doc.h"

#include <QString>
#include <optional>
#include <string>

namespace zelvori::equipment {

// The icon text of a type: icon-font glyphs for sled, cart and ATV (shown
// with GlyphText), an emoji for trailer, vehicle, GPS and lamp, "🧰" otherwise.
QString eqEmoji(const Doc& type);

// The trimmed damage text of `issue` (a text, or a map with `text`); none when empty.
std::optional<std::string> eqIssueText(const Doc& item);

// A kilometre figure: a number, or a text that is wholly a decimal number
// ("500", " 7,5 "); anything else counts as 0.
double eqKm(const Doc& value);

// The service interval in km; 0 (no interval) when missing or unreadable.
double eqServiceKm(const Doc& item);

}  // namespace zelvori::equipment
