/*
 * Turns a dog's record and health result into a list of levelled warnings, and flattens the lists
 * of several dogs into display lines. The pieces can be chained: runsDoneOn picks a day's finished
 * runs, dogKmIn sums one dog's distance over them, dogWarnings takes such a sum as todayKm, and
 * warningLines merges the lists per dog. The functions share no state. Both sorts are stable, so
 * the order of collection decides between equal levels.
 */
#include "training/dog_warnings.h"

#include "core/settings.h"
#include "training/dog_km.h"

#include <algorithm>
#include <set>

namespace zelvori::training {

namespace {

// The stored word doubles as the fallback text of its translation. A status outside the four known
// ones is shown unchanged, so "Urlaub" stays "Urlaub".
QString statusLabel(const std::string& status) {
    if (status == "Pause") return tr("status.pause", status);
    if (status == "Senior") return tr("status.senior", status);
    if (status == "Abgegeben") return tr("dogfilter.left", status);
    if (status == "Verstorben") return tr("status.deceased", status);
    return QString::fromStdString(status);
}

}  // namespace

std::vector<DogWarning> dogWarnings(const Doc& dog, const health::AmpelResult& result, const KmFormatter& formatKm,
                                    std::optional<double> todayKm) {
    using health::Ampel;
    std::vector<DogWarning> out;

    const Doc* s = field(dog, "status");
    // A missing or null status counts as active, and the check below lets an empty one pass too.
    const std::string status = s && !s->is_null() ? asText(*s) : std::string("Aktiv");
    if (!status.empty() && status != "Aktiv")
        out.push_back({"🔴", 3, tr("warn.inactive", "Nicht aktiv") + QStringLiteral(" (") + statusLabel(status) + QStringLiteral(")")});

    if (result.suspended || result.source == "suspended")
        out.push_back({"⏸", 3,
                       tr("amp.suspended", "Manuelle Freigabe ausgesetzt – neues kritisches Ereignis, erneute Entscheidung nötig")});

    // Applies just when the manual light is milder than the computed one: green over red gives 3,
    // green over yellow gives 2, and an equal or stricter release adds nothing.
    if (result.source == "manual" && health::ampelIndex(result.level) < health::ampelIndex(result.autoLevel))
        out.push_back({"⚠️", result.autoLevel == Ampel::red ? 3 : 2,
                       tr("amp.manual_notvet", "Manuell freigegeben trotz Gesundheitswarnung – keine tierärztliche Freigabe")});

    if (result.source == "manual" && !result.newYellow.empty())
        out.push_back({"🟡", 2, tr("amp.new_warning", "Neue Warnung seit manueller Freigabe.")});

    for (const auto& reason : result.reasons)
        out.push_back({reason.lvl == 2 ? "🔴" : "🟡", reason.lvl == 2 ? 3 : 2, reason.text});

    // No value and 0 km both add nothing. An empty formatKm must not be called, as std::function
    // would throw, so the plain number stands in.
    if (todayKm && *todayKm > 0)
        out.push_back({"🟡", 1,
                       tr("warn.ran_today", "heute schon gelaufen") + QStringLiteral(" (") +
                           (formatKm ? formatKm(*todayKm) : QString::number(*todayKm)) + QStringLiteral(")")});

    std::stable_sort(out.begin(), out.end(), [](const DogWarning& a, const DogWarning& b) { return a.level > b.level; });
    return out;
}

// The result points into trainings, so the map must outlive it and keep those entries.
std::vector<const Doc*> runsDoneOn(const DocMap& trainings, const std::string& day) {
    std::vector<const Doc*> out;
    for (const auto& [id, plan] : trainings) {
        const Doc* date = field(plan, "date");
        if (str(plan, "status") == "durchgeführt" && date && asText(*date) == day) out.push_back(&plan);
    }
    return out;
}

double dogKmIn(const std::vector<const Doc*>& runs, const std::string& dogId) {
    double km = 0;
    for (const Doc* run : runs)
        if (dogRanIn(*run, dogId)) km += dogKmOn(*run, dogId);
    return km;
}

std::vector<std::string> warnedDogs(const DocMap& dogs, const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& id : ids)
        if (!id.empty() && dogs.count(id) && seen.insert(id).second) out.push_back(id);
    return out;
}

std::vector<WarningLine> warningLines(const std::vector<std::pair<std::string, std::vector<DogWarning>>>& perDog) {
    std::vector<WarningLine> out;
    for (const auto& [name, warnings] : perDog)
        for (const auto& w : warnings)
            out.push_back({w.level, QString::fromStdString(w.icon) + QStringLiteral(" ") + QString::fromStdString(name) +
                                        QStringLiteral(" – ") + w.text});
    std::stable_sort(out.begin(), out.end(), [](const WarningLine& a, const WarningLine& b) { return a.level > b.level; });
    return out;
}

}  // namespace zelvori::training
