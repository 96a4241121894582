/*
 * Works out from a plan document whether it is running, what its status line says, whether it
 * covers a day and whether its equipment lets it start. The results are returned as values, and no
 * document passed in is changed. The field sets for start and reset pair with the status line: an
 * integer `startedAt` yields a clock time, the emptied one none.
 */
#include "training/plan_run.h"

#include "core/settings.h"
#include "training/gespanne.h"
#include "training/plan_equipment.h"

#include "core/numbers.h"
#include <QDateTime>
#include <cmath>

namespace zelvori::training {

namespace {

// `startedAt` as whole milliseconds: a number, or a text that is a whole number.
std::optional<long long> startedMs(const Doc& plan) {
    const Doc* v = field(plan, "startedAt");
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<long long>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // Written as a negation so that NaN fails too; casting a double outside the range of long
        // long would be undefined.
        if (!(std::abs(d) < 9e18)) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (!v->is_string()) return std::nullopt;
    return readInteger(v->get<std::string>());
}

}  // namespace

bool planUnderway(const Doc& plan) { return textOf(plan, "status") == "unterwegs"; }

QString planStatusText(const Doc& plan) {
    if (textOf(plan, "status") == "durchgeführt") return tr("ui.durchgefuhrt_129", "Durchgeführt");
    if (!planUnderway(plan)) return tr("status.open", "Offen");
    QString text = QStringLiteral("▶ ") + tr("plan.underway", "unterwegs");
    const auto ms = startedMs(plan);
    // Zero and negative times count as unknown; otherwise a start of 0 would print the clock time
    // of the 1970 epoch.
    if (ms && *ms >= 1)
        text += QLatin1Char(' ') + QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime().toString(QStringLiteral("HH:mm"));
    return text;
}

bool planCoversToday(const Doc& plan, std::string_view day) {
    const std::string first = textOf(plan, "date");
    std::string last = textOf(plan, "dateEnd");
    if (last.empty() || last < first) last = first;
    // Without the check for an empty `first`, a plan without a date would cover an empty `day`,
    // since "" <= "" holds.
    return !first.empty() && first <= day && last >= day;
}

PlanStartCheck planStartCheck(const std::string& planId, const Doc& plan, const DocMap& equipment,
                              const DocMap& trainings) {
    std::vector<std::string> ids;
    // `ids` keeps every listed id for the conflict check, while `items` holds only those found, as
    // pointers into `equipment`.
    std::vector<const Doc*> items;
    for (const auto& v : list(plan, "equipIds")) {
        ids.push_back(asText(v));
        auto it = equipment.find(ids.back());
        if (it != equipment.end()) items.push_back(&it->second);
    }
    for (const Doc* item : items)
        if (eqBlocked(*item))
            return {tr("eq.blocked_head", "{name} kann nicht verwendet werden.", {{"name", textOf(*item, "name")}}), {}};
    const Doc* time = field(plan, "time");
    // `trainings` may contain this very plan, so `planId` goes along to tell it apart from the
    // others.
    if (const auto clash = eqConflict(ids, textOf(plan, "date"), textOf(plan, "dateEnd"), trainings, Doc(planEndTime(plan)),
                                      planId, time ? *time : Doc()))
        return {eqConflictText(clash->first, clash->second, equipment, trainings), {}};
    PlanStartCheck check;
    // Reached only when nothing blocks, which is why `repairNames` stays empty in both early
    // returns.
    for (const Doc* item : items)
        if (textOf(*item, "status") == "needs_repair") check.repairNames.push_back(textOf(*item, "name"));
    return check;
}

Doc planStartFields(long long startedAtMs, const std::string& by) {
    return {{"status", "unterwegs"}, {"startedAt", startedAtMs}, {"startedBy", by}};
}

Doc planResetFields() { return {{"status", "geplant"}, {"startedAt", ""}, {"startedBy", ""}}; }

}  // namespace zelvori::training
