/*
 * Prepares what a recording needs at its start and while it runs. The choice functions list the
 * plans and saved teams that can be started now, spontaneousTraining builds a plan document for a
 * start without one, and liveDoc builds the position document from the recorder and the plan.
 * These functions only read their arguments and return new values; storing and publishing are left
 * to the caller.
 */
#include "training/track_start.h"

#include "training/gespanne.h"
#include "training/plan_access.h"
#include "training/run_save.h"
#include "training/team_model.h"
#include "tracking/recorder.h"

#include <algorithm>
#include <set>

namespace zelvori::training {

namespace {

bool openPlan(const Doc& plan) { return str(plan, "status") != "durchgeführt" && !boolean(plan, "closed"); }

}  // namespace

std::vector<std::string> textsOf(const Doc& doc, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : list(doc, key)) out.push_back(asText(v));
    return out;
}

std::vector<TrackChoice> trackPlanChoices(const DocMap& trainings, std::string_view uid, bool manager, std::string_view today) {
    // Keeps the date beside a pointer to the map entry, so sorting moves no documents; the
    // pointers hold because trainings is not changed here.
    std::vector<std::pair<std::string, const std::pair<const std::string, Doc>*>> open;
    for (const auto& entry : trainings) {
        const Doc& plan = entry.second;
        if (!openPlan(plan) || !mayChangePlan(plan, uid, manager)) continue;
        const std::string date = textOf(plan, "date");
        // Dates are compared as text, which works for year-month-day form. Overdue plans stay in
        // the list, and one with an empty date passes too and sorts first.
        if (date > today) continue;
        open.emplace_back(date, &entry);
    }
    // Stable, so plans of the same day keep their order in the map; the time of day plays no part.
    std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TrackChoice> out;
    for (const auto& [date, entry] : open) {
        const Doc& plan = entry->second;
        QString label = qs(date);
        if (const std::string time = textOf(plan, "time"); !time.empty()) label += QLatin1Char(' ') + qs(time);
        std::string team = textOf(plan, "teamName");
        // The kind stands in for a missing team name, as in "2025-03-12 09:00 · Training ▶" for a
        // plan that is under way.
        if (team.empty()) team = textOf(plan, "kind");
        label += QStringLiteral(" · ") + qs(team);
        if (str(plan, "status") == "unterwegs") label += QStringLiteral(" ▶");
        out.push_back({entry->first, label});
    }
    return out;
}

std::vector<TrackChoice> trackTeamChoices(const DocMap& teams, const DocMap& trainings, const DocMap& guests,
                                          std::string_view today, std::string_view nowTime) {
    const auto busy = busyDogs(trainings, today, today, Doc("23:59"), Doc(std::string(nowTime)));
    const std::set<std::string> busySet(busy.begin(), busy.end());
    std::vector<TrackChoice> out;
    for (const auto& [id, team] : teams) {
        const auto dogs = teamDogIds(team);
        // One busy dog rules out the whole team, but guest dogs are ignored. A team without dogs
        // is always offered.
        const bool taken = std::any_of(dogs.begin(), dogs.end(), [&](const std::string& d) { return !guests.count(d) && busySet.count(d); });
        if (!taken) out.push_back({id, qs(textOf(team, "name"))});
    }
    return out;
}

Doc spontaneousTraining(const QDateTime& at, const std::string& uid, const std::string& memberName,
                        const std::optional<std::pair<std::string, Doc>>& team, const std::string& vehicleId,
                        const DocMap& guests) {
    Doc doc = Doc::object();
    doc["kind"] = "Training";
    doc["auto"] = true;
    doc["date"] = at.date().toString(Qt::ISODate).toStdString();
    doc["time"] = at.time().toString(QStringLiteral("HH:mm")).toStdString();
    // Set here to keep its place among the keys; the team fills it below.
    doc["dogIds"] = Doc::array();
    doc["assignedTo"] = Doc::array({uid});
    doc["assignedNames"] = Doc::array({memberName});
    doc["createdBy"] = uid;
    if (!vehicleId.empty()) doc["equipIds"] = Doc::array({vehicleId});
    if (team) {
        // Held in a named variable because items() refers to the document it iterates and must not
        // outlive it.
        const Doc fields = teamFields(team->first, team->second, guests);
        for (const auto& [key, value] : fields.items()) doc[key] = value;
    }
    // Set after the team fields are copied in, so none of them can replace the status or the start
    // data.
    doc["status"] = "unterwegs";
    doc["startedAt"] = at.toMSecsSinceEpoch();
    doc["startedBy"] = memberName;
    return doc;
}

// Without a role the answer is no.
bool mayPublishLive(const std::optional<Role>& role) { return role && (isManager(*role) || isField(*role)); }

// Both pointers may be null. Without a recorder, speed and distance are 0, the start equals atMs
// and nothing is paused; without a plan, the team, plan name and summary are empty and the dog
// count is 0. The same keys are written in each case, so a reader need not test for them.
Doc liveDoc(const std::string& uid, const std::string& name, double lat, double lon, const tracking::TrackRecorder* recorder,
            long long atMs, const std::string& planId, const Doc* plan) {
    Doc doc = Doc::object();
    doc["ownerUid"] = uid;
    doc["name"] = name;
    doc["lat"] = lat;
    doc["lon"] = lon;
    doc["kmh"] = recorder ? recorder->currentKmh() : 0.0;
    doc["km"] = recorder ? recorder->distKm() : 0.0;
    doc["atMs"] = atMs;
    doc["startMs"] = recorder ? recorder->startedAt().toMSecsSinceEpoch() : atMs;
    doc["team"] = plan ? textOf(*plan, "teamName") : std::string();
    doc["paused"] = recorder ? recorder->paused() : false;
    doc["planId"] = planId;
    std::string planName;
    if (plan) {
        const Doc* tour = field(*plan, "tourName");
        // A tour name counts only if it is a non-empty string; otherwise the plan's kind is shown.
        planName = tour && tour->is_string() && !tour->get<std::string>().empty() ? tour->get<std::string>() : textOf(*plan, "kind");
    }
    doc["planName"] = planName;
    doc["dogs"] = plan ? static_cast<long long>(list(*plan, "dogIds").size()) : 0LL;
    Doc guestTeams = Doc::array();
    std::string summary;
    if (plan) {
        // Only units of type "guest" are listed, by label or else by team name. A unit with
        // neither still adds an empty entry.
        for (const Doc& unit : gespanneOf(*plan)) {
            if (str(unit, "type") != "guest") continue;
            std::string label = textOf(unit, "label");
            if (label.empty()) label = textOf(unit, "teamName");
            guestTeams.push_back(label);
        }
        // A plan without units keeps an empty summary.
        if (hasUnits(*plan)) summary = tourSummaryText(tourSummary(*plan)).toStdString();
    }
    doc["guestTeams"] = guestTeams;
    doc["summary"] = summary;
    return doc;
}

}  // namespace zelvori::training
