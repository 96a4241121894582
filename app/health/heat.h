#pragma once
// Heat cycles of a female: which heat entry is current, how far it is, when
// the next one is expected, and how its state is shown.

#include "core/doc.h"

#include <QDate>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::health {

struct HeatState {
    std::string entryId;
    std::string end;        // ISO day or empty
    std::string endKind;    // "confirmed", "expected" or "estimated"
    std::string status;     // "active", "ended", "check"
    int day = 0;            // 1 on the first day
};

struct HeatPrediction {
    std::vector<std::string> heats;  // start days, ascending
    std::string last;
    std::string next;
};

// State of one heat entry on `today`; none when it has no start day or starts later.
std::optional<HeatState> heatEntryState(std::string_view entryId, const Doc* entry, std::string_view today,
                                        int heatDays = 21);

// The state of the dog's current heat entry on `today`, or nothing when it has none.
std::optional<HeatState> heatState(const DocMap& care, std::string_view dogId, std::string_view today, int heatDays);
// The same over (id, entry) pairs, for callers holding one dog's entries.
std::optional<HeatState> heatState(const std::vector<std::pair<std::string, const Doc*>>& care, std::string_view dogId,
                                   std::string_view today, int heatDays);

// The entry exists, has not ended and is its dog's current heat.
bool heatEntryRunning(const DocMap& care, std::string_view entryId, std::string_view today, int heatDays);

// Past heats of the dog and the expected start of the next; none without heats.
std::optional<HeatPrediction> heatPrediction(const DocMap& care, std::string_view dogId);

// The ISO day n days after day (calendar days), "" when day is not a day.
std::string heatAddDays(std::string_view day, int n);

QString heatText(const std::optional<HeatState>& state);
QString heatKindLabel(const std::optional<HeatState>& state);

// Audit snapshot of a heat entry: start, end, kind (kind only with an end).
Doc heatDesc(const Doc& entry);

// "YYYY-MM-DD" of a date.
std::string _day(const QDate& date);
// Days from 1970-01-01 to the ISO day (0 when it is not a day).
long long _dayNum(std::string_view day);

}  // namespace zelvori::health
