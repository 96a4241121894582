/*
 * Decides which equipment a plan can take, warns about items that are broken, due for a check or
 * booked elsewhere, and works out how items change when a run starts and ends. All of it reads the
 * equipment and training maps passed in and returns lists, texts or patches of (item id, fields);
 * the maps are not changed, so a patch takes effect only once the caller applies it. An item's
 * state is its status together with inUse, which names the plan holding it: starting sets both,
 * while releasing and the stale clean-up set "ready" and clear inUse.
 */
#include "training/plan_equipment.h"

#include "core/settings.h"
#include "equipment/equipment_model.h"
#include "staff/availability.h"
#include "training/gespanne.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace zelvori::training {

namespace {

// The pointer leads into the caller's map and is valid only as long as that entry exists; an
// unknown id gives null.
const Doc* itemOf(const DocMap& equipment, const std::string& id) {
    auto it = equipment.find(id);
    return it == equipment.end() ? nullptr : &it->second;
}

// An id without an item matches no type, so leftover ids in a selection count neither as vehicle
// nor as exclusive.
bool hasTypeWhere(const Doc* item, bool (*test)(std::string_view)) { return item && test(textOf(*item, "type")); }

// An inUse that is missing, null or not an object means no plan holds the item.
bool inUseBy(const Doc& item, std::string_view planId) {
    const Doc* inUse = field(item, "inUse");
    return inUse && inUse->is_object() && textOf(*inUse, "planId") == planId;
}

// The sum written with two decimals, an exact half rounding away from zero,
// and read back. The product with 100 is exact in long double, so the
// decision is made on the double's true value.
double round2(double x) {
    // A double has 53 significant bits and 100 needs 7, so the product needs at most 60 and fits
    // into 64. Where long double is no wider than double, the build stops here instead of rounding
    // differently.
    static_assert(std::numeric_limits<long double>::digits >= 64, "x * 100 must be exact");
    const long double scaled = static_cast<long double>(x) * 100.0L;
    // Works on the magnitude and restores the sign afterwards, so 0.125 becomes 0.13 and -0.125
    // becomes -0.13. 2.675 is stored slightly below that value, so it gives 267 and thus 2.67; a
    // product in plain double would round up to 267.5 and yield 2.68.
    const long double n = std::floor(std::fabs(scaled) + 0.5L);
    return static_cast<double>(std::copysign(n, scaled)) / 100.0;
}

// Returns the new total, not the increment; a missing counter starts at 0. A counter of 40 and a
// run of 12.5 give 52.5.
double addedKm(const Doc& item, double km) {
    const Doc* before = field(item, "kmSinceService");
    return round2((before ? equipment::eqKm(*before) : 0.0) + km);
}

}  // namespace

// An unknown status gives a null string, so callers that prepend the mark get no symbol.
QString eqStatusMark(std::string_view status) {
    if (status == "ready") return QStringLiteral("🟢");
    if (status == "in_use") return QStringLiteral("▶️");
    if (status == "needs_repair") return QStringLiteral("🟡");
    if (status == "out") return QStringLiteral("🔴");
    if (status == "retired") return QStringLiteral("⚫");
    return {};
}

namespace {

// A status without a case here, "retired" among them, is passed on as its own label text.
QString statusLabel(const std::string& status) {
    // tr-keys: eq.st.{ready,in_use,needs_repair,out}
    const std::string key = "eq.st." + status;
    if (status == "ready") return tr(key, "Einsatzbereit");
    if (status == "in_use") return tr(key, "Im Einsatz");
    if (status == "needs_repair") return tr(key, "Reparatur nötig");
    if (status == "out") return tr(key, "Außer Betrieb");
    return tr(key, status);
}

// "dd.mm.yyyy" of a day that splits into three parts at "-", else "".
std::string shownDay(const std::string& day) {
    // Counts the dashes only, to keep text that cannot be split into year, month and day away from
    // fmtDay.
    return std::count(day.begin(), day.end(), '-') == 2 ? staff::fmtDay(day) : std::string();
}

}  // namespace

// The widest of the three type groups: every exclusive and every vehicle type must also be listed
// here, or plannableEquipment would never offer it.
bool isPlannableType(std::string_view type) {
    for (const char* t : {"sled", "cart", "atv", "vehicle", "trailer", "gps", "radio", "lamp", "safety"})
        if (type == t) return true;
    return false;
}

// Of these types a selection made through eqToggleSelect holds one item at a time.
bool isExclusiveType(std::string_view type) {
    return type == "sled" || type == "cart" || type == "atv" || type == "vehicle";
}

// Narrower than the exclusive types: "vehicle" is left out. Such an item displaces a sled in the
// selection but does not satisfy missingVehicles.
bool isVehicleType(std::string_view type) { return type == "sled" || type == "atv" || type == "cart"; }

// Items that are out of order stay in the list; eqBlocked tells them apart. Sorting ignores case,
// and being stable it leaves equal names in the order of the map.
DocList plannableEquipment(const DocMap& equipment) {
    DocList out;
    for (const auto& [id, item] : equipment) {
        if (boolean(item, "consumable") || textOf(item, "status") == "retired" || !isPlannableType(textOf(item, "type"))) continue;
        out.emplace_back(id, item);
    }
    auto lowered = [](const Doc& item) { return qs(textOf(item, "name")).toLower(); };
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return lowered(a.second) < lowered(b.second); });
    return out;
}

// Covers "out" alone: an item that needs repair can still be planned and gets a line from
// eqPlanWarnings instead.
bool eqBlocked(const Doc& item) { return textOf(item, "status") == "out"; }

// Switching on an exclusive item replaces whichever exclusive one was chosen: with a sled and a
// GPS selected, adding a cart leaves the GPS and the cart. Switching off removes every repeat of
// the id.
std::vector<std::string> eqToggleSelect(const std::vector<std::string>& selected, const std::string& id, bool on,
                                        const DocMap& equipment) {
    std::vector<std::string> out = selected;
    if (!on) {
        out.erase(std::remove(out.begin(), out.end(), id), out.end());
        return out;
    }
    // This also removes the item itself if it was already selected; it is then added again at the
    // end, so switching it on twice moves it but does not duplicate it.
    if (hasTypeWhere(itemOf(equipment, id), isExclusiveType))
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const std::string& other) { return hasTypeWhere(itemOf(equipment, other), isExclusiveType); }),
                  out.end());
    if (!contains(out, id)) out.push_back(id);
    return out;
}

// Names the teams that have no vehicle: the marker "own" for the plan's own team, then a label for
// each unit lacking one. An empty result means nobody is missing a vehicle.
std::vector<std::string> missingVehicles(const std::vector<std::string>& selected, const DocMap& equipment, bool ownNeeded,
                                         const std::vector<Doc>& units) {
    std::set<std::string> unitIds;
    for (const auto& unit : units)
        for (const auto& id : list(unit, "equipIds")) unitIds.insert(asText(id));
    std::vector<std::string> out;
    if (ownNeeded) {
        // A vehicle that belongs to a unit does not count for the own team, even when it is in the
        // plan's selection; otherwise one sled would serve two teams.
        const bool has = std::any_of(selected.begin(), selected.end(), [&](const std::string& id) {
            return !unitIds.count(id) && hasTypeWhere(itemOf(equipment, id), isVehicleType);
        });
        if (!has) out.push_back("own");
    }
    for (const auto& unit : units) {
        bool has = false;
        for (const auto& id : list(unit, "equipIds"))
            if (hasTypeWhere(itemOf(equipment, asText(id)), isVehicleType)) has = true;
        if (has) continue;
        std::string label = textOf(unit, "label");
        // The entry is added even if both texts are empty, so the size of the result still tells
        // how many teams lack a vehicle.
        out.push_back(label.empty() ? textOf(unit, "teamName") : label);
    }
    return out;
}

// A vehicle belongs to the plan if the plan lists it or if it is in use under that plan. The
// second way still finds a vehicle that was taken off the list during the run.
DocList planVehicles(std::string_view planId, const DocMap& equipment, const std::vector<std::string>& equipIds) {
    DocList out;
    for (const auto& [id, item] : equipment) {
        if (!isVehicleType(textOf(item, "type"))) continue;
        if (contains(equipIds, id) || (textOf(item, "status") == "in_use" && inUseBy(item, planId))) out.emplace_back(id, item);
    }
    return out;
}

DocList selectableVehicles(const DocMap& equipment) {
    DocList out;
    // The entries are copies made by plannableEquipment, so they can be moved out without touching
    // the equipment map.
    for (auto& entry : plannableEquipment(equipment)) {
        const std::string status = textOf(entry.second, "status");
        if (isVehicleType(textOf(entry.second, "type")) && status != "out" && status != "in_use") out.push_back(std::move(entry));
    }
    return out;
}

// Suggests the vehicle from the member's latest plan that still has a selectable one, going back
// plan by plan. Plans the member created count as well as those they are assigned to, and days are
// not compared with today, so future plans count too.
std::optional<std::string> lastVehicleFor(std::string_view uid, const DocMap& trainings, const DocMap& equipment) {
    std::set<std::string> selectable;
    for (const auto& [id, item] : selectableVehicles(equipment)) selectable.insert(id);
    std::vector<std::pair<std::string, const Doc*>> mine;
    for (const auto& [id, plan] : trainings) {
        const bool assigned = contains(textList(plan, "assignedTo"), std::string(uid));
        // Day and time joined sort correctly as text, because ISO days compare in calendar order.
        // A plan without a time sorts behind the timed plans of the same day.
        if (textOf(plan, "createdBy") == uid || assigned) mine.emplace_back(textOf(plan, "date") + " " + textOf(plan, "time"), &plan);
    }
    std::stable_sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [when, plan] : mine)
        for (const auto& id : textList(*plan, "equipIds"))
            if (selectable.count(id)) return id;
    return std::nullopt;
}

// Stops at the first clash and returns the item with the plan that holds it; callers wanting one
// result per item must ask for each item separately.
std::optional<EqClash> eqConflict(const std::vector<std::string>& ids, std::string_view date, std::string_view endDate,
                                  const DocMap& trainings, const Doc& endTime,
                                  const std::optional<std::string>& ownPlanId, const Doc& startTime) {
    std::set<std::string> kept;
    for (const auto& id : ids)
        if (!id.empty()) kept.insert(id);
    if (kept.empty()) return std::nullopt;
    // An empty end day means the plan ends on the day it starts.
    const TimeWindow mine = windowOf(date, startTime, endDate.empty() ? date : endDate, endTime);
    for (const auto& [id, plan] : trainings) {
        // The plan being edited is skipped, since it would otherwise clash with its own stored
        // booking.
        if ((ownPlanId && id == *ownPlanId) || !staff::planActive(plan)) continue;
        const auto theirs = planWindow(plan);
        if (!theirs || !winOverlap(*theirs, mine)) continue;
        for (const auto& eq : textList(plan, "equipIds"))
            if (kept.count(eq)) return EqClash{eq, id};
    }
    return std::nullopt;
}

QString eqConflictText(const std::string& itemId, const std::string& otherPlanId, const DocMap& equipment,
                       const DocMap& trainings) {
    // Static so that the reference below has an object to bind to when the plan is gone, without
    // copying the plan when it exists.
    static const Doc none = Doc::object();
    auto planIt = trainings.find(otherPlanId);
    const Doc& plan = planIt == trainings.end() ? none : planIt->second;
    std::string team = textOf(plan, "tourName");
    if (team.empty()) team = textOf(plan, "kind");
    if (team.empty()) team = "Training";

    const std::string date = textOf(plan, "date");
    const std::string dateEnd = textOf(plan, "dateEnd");
    std::string when = shownDay(date);
    const std::string end = shownDay(dateEnd);
    if (!end.empty() && dateEnd != date) when += " – " + end;
    const std::string time = textOf(plan, "time");
    if (!time.empty()) {
        when += " " + time;
        const std::string timeEnd = textOf(plan, "timeEnd");
        if (!timeEnd.empty()) when += "–" + timeEnd;
    }

    const Doc* item = itemOf(equipment, itemId);
    std::string name = item ? textOf(*item, "name") : std::string();
    if (name.empty()) name = "?";
    return tr("eq.double_booked", "{name} ist bereits {team} · {when} zugeordnet.",
              {{"name", name}, {"team", team}, {"when", when}});
}

// A closed plan does not count even if its status still says "unterwegs". eqStalePatches and the
// in-use warning both rely on this test, so they agree on what is running.
std::optional<std::string> runningPlanWith(const std::string& itemId, const DocMap& trainings) {
    for (const auto& [id, plan] : trainings)
        if (textOf(plan, "status") == "unterwegs" && !boolean(plan, "closed") && contains(textList(plan, "equipIds"), itemId)) return id;
    return std::nullopt;
}

// An item can give up to three lines, in this order: its status, a due check and a clash with
// another plan. Ids without an item are skipped.
std::vector<QString> eqPlanWarnings(const std::vector<std::string>& selected, const DocMap& equipment,
                                    const DocMap& trainings, std::string_view date, std::string_view endDate,
                                    const std::optional<std::string>& ownPlanId, const Doc& endTime,
                                    const Doc& startTime, const QDateTime& now) {
    std::vector<QString> lines;
    for (const auto& id : selected) {
        const Doc* item = itemOf(equipment, id);
        if (!item) continue;
        const QString name = qs(textOf(*item, "name"));
        const std::string status = textOf(*item, "status");
        if (status == "out" || status == "needs_repair") {
            QString line = eqStatusMark(status) + QLatin1Char(' ') + name + QStringLiteral(" – ") + statusLabel(status);
            if (const auto issue = equipment::eqIssueText(*item)) line += QStringLiteral(": ") + qs(*issue);
            lines.push_back(line);
        } else if (status == "in_use" && !(ownPlanId && inUseBy(*item, *ownPlanId))) {
            // Without a running plan the "in_use" mark is a leftover, the case eqStalePatches
            // resets, so it causes no warning.
            if (const auto running = runningPlanWith(id, trainings)) {
                // The id was just found in this same map, so at() cannot throw.
                const Doc& plan = trainings.at(*running);
                std::string what = textOf(plan, "tourName");
                if (what.empty()) what = textOf(plan, "teamName");
                if (what.empty()) what = textOf(plan, "kind");
                const std::string by = textOf(object(*item, "inUse"), "by");
                if (!by.empty()) what += " · " + by;
                lines.push_back(QStringLiteral("▶️ ") + name + QStringLiteral(" – ") + tr("eq.in_use", "Im Einsatz") +
                                QStringLiteral(" (") + qs(what) + QStringLiteral(")"));
            }
        }
        if (equipment::checkDue(*item, now))
            lines.push_back(QStringLiteral("⏰ ") + name + QStringLiteral(" – ") + tr("eq.due", "Prüfung fällig"));
        // Asks for one item at a time, because eqConflict would report only the first clash of the
        // whole selection.
        if (const auto clash = eqConflict({id}, date, endDate, trainings, endTime, ownPlanId, startTime))
            lines.push_back(eqConflictText(clash->first, clash->second, equipment, trainings));
    }
    return lines;
}

// Frees items still marked as in use although no open, running plan lists them, for example after
// the plan was closed or deleted.
DocList eqStalePatches(const DocMap& equipment, const DocMap& trainings) {
    DocList out;
    for (const auto& [id, item] : equipment)
        if (textOf(item, "status") == "in_use" && !runningPlanWith(id, trainings))
            out.emplace_back(id, Doc{{"status", "ready"}, {"inUse", nullptr}});
    return out;
}

// Gives at most one patch per item, even if an id is repeated. An item already in use is assigned
// to this plan, replacing the earlier holder.
DocList eqStartPatches(std::string_view planId, const std::vector<std::string>& ids, const DocMap& equipment,
                       const std::string& by, long long sinceMs) {
    DocList out;
    std::set<std::string> done;
    for (const auto& id : ids) {
        const Doc* item = itemOf(equipment, id);
        if (!item || !done.insert(id).second) continue;
        const std::string status = textOf(*item, "status");
        // Items that need repair, are out or are retired keep their status; turning them to
        // "in_use" would lose it, since releasing sets "ready".
        if (status != "ready" && status != "in_use") continue;
        Doc inUse = Doc::object();
        inUse["planId"] = std::string(planId);
        inUse["by"] = by;
        inUse["since"] = sinceMs;
        out.emplace_back(id, Doc{{"status", "in_use"}, {"inUse", std::move(inUse)}});
    }
    return out;
}

// Finds the items through inUse and not through the plan's list, so one removed from the plan
// during the run is released too. Without afterRun only the hold is undone: no post-run mark and
// no distance.
DocList eqReleasePatches(std::string_view planId, const DocMap& equipment, const std::string& by, bool afterRun, double km) {
    DocList out;
    for (const auto& [id, item] : equipment) {
        if (textOf(item, "status") != "in_use" || !inUseBy(item, planId)) continue;
        Doc patch = {{"status", "ready"}, {"inUse", nullptr}};
        if (afterRun) {
            patch["postRun"] = true;
            patch["postRunBy"] = by;
            if (km > 0 && equipment::eqServiceKm(item) > 0) patch["kmSinceService"] = addedKm(item, km);
        }
        out.emplace_back(id, std::move(patch));
    }
    return out;
}

// Adds the run's distance to items that need no release. Each patch holds a full total computed
// from the same map, so a second patch for an item would overwrite the first and not add to it;
// skip is for ids already handled elsewhere.
DocList eqKmPatches(const std::vector<std::string>& ids, const DocMap& equipment, const std::vector<std::string>& skip,
                    double km) {
    DocList out;
    // Written as a negation so that NaN is turned away along with zero and negative distances.
    if (!(km > 0)) return out;
    // Starting from the skipped ids lets one set handle both exclusions and repeats.
    std::set<std::string> done(skip.begin(), skip.end());
    for (const auto& id : ids) {
        const Doc* item = itemOf(equipment, id);
        if (!item || done.count(id) || equipment::eqServiceKm(*item) <= 0) continue;
        done.insert(id);
        out.emplace_back(id, Doc{{"kmSinceService", addedKm(*item, km)}});
    }
    return out;
}

}  // namespace zelvori::training
