#pragma once
// The planned trainings and tours of a period as a printed table: which plans
// qualify, their rows, the column heads and the subtitle.

#include "core/doc.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::training {

// Kind choices of the print dialog: "both", "Training" or "Tour".
inline constexpr std::string_view kPrintBoth = "both";

// Planned or running plans of the kind choice whose days touch first..last
// (ISO days), by date, then time; plans without `date` or `status` never.
std::vector<Doc> plannedEntries(const DocMap& plans, std::string_view first, std::string_view last,
                                std::string_view kinds);

// Seven cells per plan in the order of planPrintHeads; `nameOf` gives a dog's
// name ("" when unknown). With `names` off the dogs cell is their number.
std::vector<QStringList> planPrintRows(const std::vector<Doc>& plans,
                                       const std::function<std::string(const std::string&)>& nameOf, bool names);

QStringList planPrintHeads();

// "dd.mm.yyyy" or "dd.mm.yyyy – dd.mm.yyyy", then " · " and what is printed.
QString planPrintSubtitle(std::string_view first, std::string_view last, std::string_view kinds);

}  // namespace zelvori::training
