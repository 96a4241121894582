/*
 * Builds the stored form of a line-up, sorts saved line-ups for the list and writes the text lines
 * that describe one. lineupDocument fixes the shape of the document, while teamSummary reads such
 * a document back through the team helpers and combines it with the current dogs and trainings.
 * The functions keep no state and leave their inputs unchanged.
 */
#include "training/saved_teams.h"

#include "core/settings.h"
#include "dogs/dog_filter.h"
#include "staff/availability.h"
#include "training/out_dog_refs.h"
#include "training/team_model.h"

#include <algorithm>
#include <map>

namespace zelvori::training {

namespace {

QString joined(const std::vector<std::string>& parts) {
    QStringList l;
    for (const auto& p : parts) l << QString::fromStdString(p);
    return l.join(QStringLiteral(", "));
}

}  // namespace

Doc lineupDocument(const std::string& name, const std::map<std::string, std::string>& named,
                   const std::vector<PairRow>& pairs) {
    // Looks up with find because named is const and may lack a slot; a missing one becomes "".
    auto slot = [&named](const char* key) {
        auto it = named.find(key);
        return it == named.end() ? std::string() : it->second;
    };
    Doc team = Doc::array();
    // A row with one dog is kept, with "" on the free side; only rows empty on both sides are
    // dropped, so the remaining ones move up.
    for (const auto& [l, r] : pairs)
        if (!l.empty() || !r.empty()) team.push_back({{"l", l}, {"r", r}});
    // Keys are written from front to back, with the pair rows between swing and wheel.
    Doc seats = Doc::object();
    for (const char* key : {"leaderL", "leaderR", "swingL", "swingR"}) seats[key] = slot(key);
    seats["team"] = std::move(team);
    for (const char* key : {"wheelL", "wheelR"}) seats[key] = slot(key);
    Doc doc = Doc::object();
    doc["name"] = name;
    doc["slots"] = std::move(seats);
    return doc;
}

DocList teamsByName(const DocMap& teams) {
    // The lower-case key is computed once per team, not at each comparison. The pointers refer to
    // entries of teams, which stays unchanged here.
    std::vector<std::pair<QString, const std::pair<const std::string, Doc>*>> keyed;
    keyed.reserve(teams.size());
    for (const auto& entry : teams) keyed.emplace_back(QString::fromStdString(textOf(entry.second, "name")).toLower(), &entry);
    // Stable, so teams with equal names keep the order of their ids.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    DocList out;
    out.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) out.emplace_back(entry->first, entry->second);
    return out;
}

QStringList teamSummary(const std::string& teamId, const Doc& team, const DocMap& dogs, const DocMap& trainings,
                        bool full, const NameOf& nameOf) {
    QStringList lines;
    if (const auto out = outDogNotes(team, dogs); !out.empty())
        lines << QStringLiteral("⚠ ") + tr("outref.tile", "Nicht mehr im Einsatz: {l}", Doc{{"l", joined(out).toStdString()}});

    // Labels in the order they first occur, each with its dogs in the map's order.
    std::vector<std::string> labels;
    // The map sorts its labels by text, which is why their order is kept separately in labels.
    std::map<std::string, std::vector<std::string>> byLabel;
    const Doc positions = teamPositions(team);
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        const std::string label = asText(it.value());
        if (!byLabel.count(label)) labels.push_back(label);
        // Without a name function the id itself is shown.
        std::string name = nameOf ? nameOf(it.key()) : it.key();
        // An id not found in dogs gets no mark, only its name.
        if (auto d = dogs.find(it.key()); d != dogs.end() && dogs::isDeceased(d->second)) name += " ✝";
        byLabel[label].push_back(std::move(name));
    }
    for (const auto& label : labels) lines << QString::fromStdString(label) + QStringLiteral(": ") + joined(byLabel[label]);

    if (!full) return lines;
    std::vector<std::pair<std::string, const Doc*>> open;
    // The check for an empty teamId matters: a plan without a team also reads as "" and would
    // otherwise match.
    for (const auto& [id, plan] : trainings)
        if (!teamId.empty() && textOf(plan, "teamId") == teamId && textOf(plan, "status") != "durchgeführt")
            open.emplace_back(textOf(plan, "date") + " " + textOf(plan, "time"), &plan);
    // The key is date, space, time, so on the same day a plan without time comes before one at
    // 09:00.
    std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, plan] : open) {
        const std::string date = textOf(*plan, "date");
        // A date that cannot be parsed is shown as it is stored.
        const std::string day = staff::parseDay(Doc(date));
        QString line = QStringLiteral("📅 ") + QString::fromStdString(day.empty() ? date : staff::fmtDay(day));
        if (const std::string time = textOf(*plan, "time"); !time.empty()) line += QStringLiteral(" ") + QString::fromStdString(time);
        line += QStringLiteral(" · ") +
                (textOf(*plan, "kind") == "Tour" ? tr("kind.tour", "Tour") : tr("kind.training", "Training"));
        std::vector<std::string> names;
        // Empty names are skipped, so no stray commas appear, and with none left the separator is
        // omitted too.
        for (const auto& n : list(*plan, "assignedNames"))
            if (const std::string s = asText(n); !s.empty()) names.push_back(s);
        if (!names.empty()) line += QStringLiteral(" · ") + joined(names);
        lines << line;
    }
    if (open.empty()) lines << QStringLiteral("📅 ") + tr("team.planned_none", "Keine Einplanung");
    return lines;
}

}  // namespace zelvori::training
