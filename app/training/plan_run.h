#pragma once
// What a plan's start, reset and status line are made of; the writes
// themselves are the callers'.

#include "core/doc.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::training {

// `status` is "unterwegs".
bool planUnderway(const Doc& plan);

// "Offen"; "▶ unterwegs 07:05" with the local start time when it is known;
// "Durchgeführt" for a done plan.
QString planStatusText(const Doc& plan);

// The ISO day lies within `date` .. `dateEnd` (just `date` when the end is
// empty or earlier), compared as texts.
bool planCoversToday(const Doc& plan, std::string_view day);

struct PlanStartCheck {
    std::optional<QString> blockText;     // set: the plan may not start, and why
    std::vector<std::string> repairNames;  // items that need repair; empty when blocked
};

// An out-of-service item or a double booking blocks the start; otherwise the
// names of items that need repair, in the plan's order.
PlanStartCheck planStartCheck(const std::string& planId, const Doc& plan, const DocMap& equipment,
                              const DocMap& trainings);

// `status` "unterwegs", `startedAt` (integer ms), `startedBy`.
Doc planStartFields(long long startedAtMs, const std::string& by);
// Back to "geplant" with `startedAt` and `startedBy` emptied.
Doc planResetFields();

}  // namespace zelvori::training
