/*
 * Picks the open plans of a day and turns each into a title and a list of text lines. The phase,
 * the day's place within the plan's date range, steers both parts: it can hide middle days from
 * the selection, and the caller passes it on to choose the task line. Days and times are compared
 * as texts throughout. Missing or unresolved details are mostly left out, but an empty line-up
 * gets a line of its own.
 */
#include "training/prep_list.h"

#include "core/settings.h"
#include "data/dog_repository.h"
#include "equipment/equipment_model.h"
#include "staff/availability.h"
#include "training/analysis.h"
#include "training/gespanne.h"

#include <algorithm>
#include <map>

namespace zelvori::training {

namespace {

// A missing field reads as empty text, so callers need only one test for absent and blank.
std::string prepText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

QString joinedNames(const Doc& plan) {
    QStringList names;
    for (const auto& n : list(plan, "assignedNames")) {
        const std::string t = asText(n);
        if (!t.empty()) names << qs(t);
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

std::string prepPhase(const Doc& plan, std::string_view day) {
    const auto range = staff::planRange(plan);
    if (!range || day < range->from || day > range->to) return {};
    // Must come before the next two checks, or a one-day plan would be reported as "start" and
    // lose its return task.
    if (range->from == range->to) return "both";
    if (day == range->from) return "start";
    if (day == range->to) return "end";
    return "mid";
}

DocList prepToursOn(const DocMap& plans, std::string_view day, bool skipMiddle) {
    DocList out;
    for (const auto& [id, plan] : plans) {
        if (skipMiddle && prepPhase(plan, day) == "mid") continue;
        const auto range = staff::planRange(plan);
        if (!range || day < range->from || day > range->to) continue;
        // Only a done status or the `closed` flag removes a plan; running plans and those without
        // a status stay listed.
        if (prepText(plan, "status") == "durchgeführt") continue;
        if (boolean(plan, "closed")) continue;
        out.emplace_back(id, plan);
    }
    // "" sorts before "07:30", which puts untimed plans first, and equal times keep the order of
    // the map. Text order matches clock order only with two-digit hours: "7:30" would land after
    // "10:00".
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return prepText(a.second, "time") < prepText(b.second, "time");
    });
    return out;
}

DocList prepToursOn(const DogRepository& repo, std::string_view day, bool skipMiddle) {
    return prepToursOn(repo.collection("trainings"), day, skipMiddle);
}

QString prepTileTitle(const Doc& plan) {
    QStringList parts;
    const std::string time = prepText(plan, "time");
    // An end time without a start time is not shown.
    if (!time.empty()) {
        QString t = qs(time);
        const std::string end = prepText(plan, "timeEnd");
        if (!end.empty()) t += QStringLiteral("–") + qs(end);
        parts << t;
    }
    // The first filled field wins, so a plan with both a tour name and a tour type shows only the
    // name.
    std::string name = prepText(plan, "tourName");
    if (name.empty()) name = prepText(plan, "tourType");
    if (name.empty()) name = prepText(plan, "kind");
    if (name.empty()) name = "Training";
    parts << qs(name);
    const std::string team = prepText(plan, "teamName");
    if (!team.empty()) parts << qs(team);
    return parts.join(QStringLiteral(" · "));
}

QStringList prepTileLines(const Doc& plan, std::string_view phase, const DocMap& equipment,
                          const std::function<QString(const std::string&)>& labelOf) {
    QStringList lines;
    // "mid" and "" match no branch and add no task line.
    if (phase == "start") lines << tr("prep.start", "▶ Start: Teams vorbereiten");
    else if (phase == "end") lines << tr("prep.end", "🏁 Rückkehr: Hunde versorgen und zurückbringen");
    else if (phase == "both") lines << tr("prep.both", "▶ Start und Rückkehr: Teams vorbereiten, danach Hunde versorgen");

    const QString guides = joinedNames(plan);
    if (!guides.isEmpty()) lines << tr("dash.guides", "Guide") + QStringLiteral(": ") + guides;

    if (prepText(plan, "kind") == "Tour" && hasUnits(plan)) lines << tourSummaryText(tourSummary(plan));

    QStringList items;
    for (const auto& idValue : list(plan, "equipIds")) {
        auto it = equipment.find(asText(idValue));
        if (it == equipment.end()) continue;
        const std::string name = prepText(it->second, "name");
        // Items without a name are skipped whole, so no lone emoji appears.
        if (name.empty()) continue;
        const Doc* type = field(it->second, "type");
        items << equipment::eqEmoji(type ? *type : Doc()) + QStringLiteral(" ") + qs(name);
    }
    if (!items.isEmpty()) lines << items.join(QStringLiteral(", "));

    std::map<std::string, std::string> guests;
    // `emplace` keeps the first entry when a guest id occurs twice.
    for (const auto& g : list(plan, "guests"))
        if (g.is_object()) guests.emplace(prepText(g, "id"), prepText(g, "name"));
    auto nameOf = [&](const std::string& id) -> QString {
        if (id.empty()) return {};
        // Guests are looked up first, so `labelOf` is never asked about an id the plan lists as a
        // guest.
        if (auto it = guests.find(id); it != guests.end()) return qs(it->second) + QStringLiteral(" 🎫");
        // Calling an empty `std::function` throws, hence the test before the call.
        return labelOf ? labelOf(id) : QString();
    };
    const auto rows = lineupRows(plan);
    for (const auto& row : rows) {
        QStringList names;
        for (const auto& id : {row.first, row.second}) {
            if (!id) continue;
            const QString n = nameOf(*id);
            if (!n.isEmpty()) names << n;
        }
        // Written even when no dog of the row has a name; the line then ends after the colon, as
        // in "Team 1: ".
        lines << qs(row.label) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    if (rows.empty()) lines << tr("dash.no_team_yet", "Noch kein Team zugeordnet");
    return lines;
}

}  // namespace zelvori::training
