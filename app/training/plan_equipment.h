#pragma once
// Equipment bound to plans: what can be planned, the vehicle each team needs,
// double bookings, and the in-use marks and kilometres a run leaves behind.
// Nothing here writes: the functions that change equipment return patches
// (equipment id -> partial document, in order) for DogRepository::patch.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::training {

// Types offered for plans; of the exclusive ones a selection holds at most
// one item; every team needs one of the vehicle types.
bool isPlannableType(std::string_view type);
bool isExclusiveType(std::string_view type);
bool isVehicleType(std::string_view type);

// Items that can be planned (no stock, not retired, a plannable type), by
// lower-cased name. Out-of-service items stay (the editor shows them locked).
DocList plannableEquipment(const DocMap& equipment);

// Out of service.
bool eqBlocked(const Doc& item);

// The mark of an item's status: "🟢" ready, "▶️" in use, "🟡" needs repair,
// "🔴" out, "⚫" retired, "" for anything else.
QString eqStatusMark(std::string_view status);

// The selection with the item switched on or off; switching an exclusive
// item on drops the other exclusive items first.
std::vector<std::string> eqToggleSelect(const std::vector<std::string>& selected, const std::string& id, bool on,
                                        const DocMap& equipment);

// "own" when the plan's own team has no vehicle, then the label (else team
// name) of each tour unit without one. The status of a vehicle does not matter here.
std::vector<std::string> missingVehicles(const std::vector<std::string>& selected, const DocMap& equipment,
                                         bool ownNeeded = true, const std::vector<Doc>& units = {});

// Vehicles listed by the plan or marked in use by it, in the map's order.
DocList planVehicles(std::string_view planId, const DocMap& equipment, const std::vector<std::string>& equipIds);

// Plannable vehicles that are neither out of service nor in use.
DocList selectableVehicles(const DocMap& equipment);

// The selectable vehicle of the user's newest plan (future ones included), none when there is none.
std::optional<std::string> lastVehicleFor(std::string_view uid, const DocMap& trainings, const DocMap& equipment);

// (item id, other plan id)
using EqClash = std::pair<std::string, std::string>;

// The first item of `ids` that an open plan overlapping the window already
// holds. Windows that only touch are free; the own plan never counts.
std::optional<EqClash> eqConflict(const std::vector<std::string>& ids, std::string_view date, std::string_view endDate,
                                  const DocMap& trainings, const Doc& endTime,
                                  const std::optional<std::string>& ownPlanId, const Doc& startTime);

// "<name> ist bereits <team> · <when> zugeordnet."
QString eqConflictText(const std::string& itemId, const std::string& otherPlanId, const DocMap& equipment,
                       const DocMap& trainings);

// The id of a running plan that lists the item.
std::optional<std::string> runningPlanWith(const std::string& itemId, const DocMap& trainings);

// Per selected item up to three lines: damage or in use elsewhere, check due
// (at `now`), double booking.
std::vector<QString> eqPlanWarnings(const std::vector<std::string>& selected, const DocMap& equipment,
                                    const DocMap& trainings, std::string_view date, std::string_view endDate,
                                    const std::optional<std::string>& ownPlanId, const Doc& endTime,
                                    const Doc& startTime, const QDateTime& now);

// Frees items marked in use by no running plan.
DocList eqStalePatches(const DocMap& equipment, const DocMap& trainings);

// Marks the plan's ready or in-use items as in use by it since `sinceMs`.
DocList eqStartPatches(std::string_view planId, const std::vector<std::string>& ids, const DocMap& equipment,
                       const std::string& by, long long sinceMs);

// Frees the items in use by the plan; after a run also marks them for the
// post-run check and credits km to items with a service interval.
DocList eqReleasePatches(std::string_view planId, const DocMap& equipment, const std::string& by, bool afterRun,
                         double km);

// Adds km to the listed items with a service interval, except those in `skip`
// (already credited by the release of the same run).
DocList eqKmPatches(const std::vector<std::string>& ids, const DocMap& equipment, const std::vector<std::string>& skip,
                    double km);

}  // namespace zelvori::training
