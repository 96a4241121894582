#pragma once
// Equipment items (the non-stock documents of the equipment collection):
// labels and icons, the periodic check, the traffic light and list rank,
// the patches that record a damage report, a repair and a check, and the
// tolerant readers of an item's damage text and kilometre figures.

#include "core/doc.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelvori::equipment {

// "Schlitten", "ATV", …; an unknown type is its own label, a missing one empty.
QString eqTypeLabel(const Doc& type);
// "Einsatzbereit", …; a missing status reads as "ready", any other value is its own label.
QString eqStatusLabel(const Doc& status);

// The icon text of a type: icon-font glyphs for sled, cart and ATV (shown
// with GlyphText), an emoji for trailer, vehicle, GPS and lamp, "🧰" otherwise.
QString eqEmoji(const Doc& type);

// Whether the periodic check is due at `now` (days counted in calendar days
// of local time). Stock and retired items are never due.
bool checkDue(const Doc& item, const QDateTime& now);
// Calendar days from the day of "lastCheck" to the day of `now`; negative for
// a check in the future, none when "lastCheck" is no ISO date or date-time.
std::optional<int> daysSinceCheck(const Doc& item, const QDateTime& now);

// 0 green, 1 yellow, 2 red.
int eqAmpel(const Doc& item, const QDateTime& now);
// Rank in the equipment list, 0 first … 5 last.
int eqPriority(const Doc& item, const QDateTime& now);

// The item's log with one entry appended, the newest 60 kept.
Doc eqLogAdd(const Doc& item, std::string_view type, std::string_view text, std::string_view by, const QDateTime& time);
// Damage report of severity "repair" (needs repair) or "out" (out of service).
Doc eqReportPatch(const Doc& item, std::string_view by, const QDateTime& time, std::string_view severity,
                  std::string_view text);
// Repair: ready again, damage fields emptied, counts as a check; completes a work order.
Doc eqRepairedPatch(const Doc& item, std::string_view by, const QDateTime& time);
// Check: recorded, status unchanged.
Doc eqCheckedPatch(const Doc& item, std::string_view by, const QDateTime& time);

// The day of the newest check or repair line of a log ("YYYY-MM-DD"), or empty.
std::string lastCheckLogged(const Doc& log);
// The text of a log entry as shown: a report's closing " (needs_repair)" is
// stored as the status value and shown as that status's label.
QString eqLogEntryText(const Doc& entry);
// Who reported the current problem, as shown. The register stores the
// reporter's user id, the post-run check the member's name: an id is shown as
// the name `names` (uid -> name) gives it; an id nobody can name shows nothing.
QString eqReporterName(const Doc& item, const std::map<std::string, std::string>& names);

// Local day of `time`: the year as a plain number, month and day in two digits.
std::string _day(const QDateTime& time);
// Local "HH:MM" of `time`.
std::string _time(const QDateTime& time);

// The trimmed damage text of `issue` (a text, or a map with `text`); none when empty.
std::optional<std::string> eqIssueText(const Doc& item);

// A kilometre figure: a number, or a text that is wholly a decimal number
// ("500", " 7,5 "); anything else counts as 0.
double eqKm(const Doc& value);

// The service interval in km; 0 (no interval) when missing or unreadable.
double eqServiceKm(const Doc& item);

}  // namespace zelvori::equipment
