// The tracking service's part in saving a run: the pending import, the
// ratings and checks, the writes of a save and the forecast weather after it.
#include "screens/tracking/tracking_service.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "settings/cfg.h"
#include "tracking/gps_source.h"
#include "training/plan_equipment.h"
#include "training/run_record.h"
#include "weather/forecast.h"
#include "weather/plan_weather.h"

#include <QPointer>
#include <algorithm>

namespace zelvori::screens {

// Takes over a parsed import as the pending result and returns true. While a recording runs it
// returns false and changes nothing. A result still waiting from an earlier import or recording is
// overwritten without a question.
bool TrackingService::takeImport(training::RunImport imp) {
    if (_rec) return false;
    // Read before imp is moved into the run below, as is the summary for runFromSummary().
    const long long points = imp.summary.points;
    PendingRun run;
    run.run = training::runFromSummary(imp.summary);
    run.source = "import";
    run.imp = std::move(imp);
    _result = std::move(run);
    // Answers given for an earlier result must not carry over to this one.
    _replace = _trackOnly = false;
    _setStatus(zelvori::tr("trk.imported", "Track importiert") + QStringLiteral(": ") +
               zelvori::trCount("trk.points", points, "{n} Punkte"));
    return true;
}

// Drops the pending run, its answers and the plan choice, then shows the text for key, with the
// German one as its default. Team, ratings and equipment checks stay as they are.
void TrackingService::_clear(const char* key, const char* german) {
    _result.reset();
    _replace = _trackOnly = false;
    _planId.clear();
    _setStatus(zelvori::tr(key, german));
}

// The first rating of a dog creates its entry; a later one overwrites the status and keeps details
// and note.
void TrackingService::rate(const std::string& dogId, const std::string& status) {
    _assess[dogId].status = status;
    emit changed();
}

void TrackingService::toggleDetail(const std::string& dogId, const std::string& detail) {
    auto& details = _assess[dogId].details;
    if (auto at = std::find(details.begin(), details.end(), detail); at != details.end()) details.erase(at);
    else details.push_back(detail);
    emit changed();
}

// Emits no changed(), unlike rate() and toggleDetail(), so storing a note does not by itself make
// listeners refresh.
void TrackingService::setNote(const std::string& dogId, const std::string& note) { _assess[dogId].note = note; }

// Plan and team are looked up anew on each call. An empty id or a deleted document is passed on as
// null.
std::vector<std::string> TrackingService::_ratedDogs(const DogRepository& repo) const {
    const Doc* plan = _planId.empty() ? nullptr : findDoc(repo.collection("trainings"), _planId);
    const Doc* team = _teamId.empty() ? nullptr : findDoc(repo.collection("teams"), _teamId);
    return training::ratedDogs(plan, team, repo.dogs(), repo.collection("guests"));
}

DocList TrackingService::_planVeh(const DogRepository& repo) const {
    const Doc* plan = _planId.empty() ? nullptr : findDoc(repo.collection("trainings"), _planId);
    if (!plan) return {};
    return training::planVehicles(_planId, repo.collection("equipment"), textList(*plan, "equipIds"));
}

// Writes the pending run and returns the id of the training that holds it, or an empty string when
// no result waits or no repository is open. Equipment comes before the plan's own patch; the
// leftover spontaneous training, observations and message follow.
std::string TrackingService::_saveImpl() {
    DogRepository* repo = _session.repo();
    if (!_result || !repo) return {};
    // One moment serves the whole save, so the done fields, the GPS info and the fallback day
    // agree.
    const QDateTime at = zelvori::now();
    const long long atMs = at.toMSecsSinceEpoch();
    const std::string uid = _session.rest().uid();
    const std::string name = _session.myName().toStdString();
    // Copies: the writes below change the maps and redraw the card.
    const PendingRun run = *_result;
    const training::RunImport* imp = run.imp ? &*run.imp : nullptr;
    const std::string activity = imp ? tracking::activityId(imp->summary) : std::string();

    // A chosen team or plan whose document is gone counts as not chosen; a run with a vanished
    // plan becomes a new training.
    std::optional<std::pair<std::string, Doc>> team;
    if (const Doc* t = _teamId.empty() ? nullptr : findDoc(repo->collection("teams"), _teamId)) team = std::make_pair(_teamId, *t);
    std::optional<Doc> plan;
    if (const Doc* p = _planId.empty() ? nullptr : findDoc(repo->collection("trainings"), _planId)) plan = *p;
    // Must be read before the writes, because they give the plan this very status. A plan already
    // done gets no ratings, vehicle release or kilometres a second time.
    const bool planDone = plan && textOf(*plan, "status") == "durchgeführt";

    // Ratings can remain from a plan or team picked earlier on the card. Those of dogs outside the
    // present choice are left out here.
    std::map<std::string, load::Assessment> kept;
    if (!planDone && !(imp && _trackOnly))
        for (const auto& id : _ratedDogs(*repo))
            if (auto it = _assess.find(id); it != _assess.end()) kept.emplace(id, it->second);

    Doc fields = training::runDoneFields(run.run, run.source, imp, uid, at);
    std::string savedId;
    bool checksFiled = false;
    if (plan) {
        savedId = _planId;
        if (imp) fields["gps"] = tracking::mergeGpsInfo(plan->value("gps", Doc()), uid, imp->format, imp->hash, activity, atMs);
        if (imp && _trackOnly) training::keepTrackOnly(fields);
        // A team picked on the card fills an automatically created training without one; it never
        // replaces the team of an ordinary plan.
        if (boolean(*plan, "auto") && textOf(*plan, "teamId").empty() && team) {
            const Doc teamDoc = training::teamFields(team->first, team->second, repo->collection("guests"));
            for (const auto& [key, value] : teamDoc.items()) fields[key] = value;
        }
        if (!planDone) {
            // Collected ahead of the release patches, since _planVeh() reads the equipment
            // documents that those change.
            std::vector<std::string> vehicles;
            for (const auto& [id, item] : _planVeh(*repo)) vehicles.push_back(id);
            const DocList released = training::eqReleasePatches(savedId, repo->collection("equipment"), name, true, run.run.distKm);
            _applyPatches(*repo, "equipment", released);
            if (imp) {
                // Released vehicles already got the distance with their release patch. Skipping
                // them keeps a 0.6 km import from counting as 1.2 km, while vehicles merely
                // planned still get their 0.6 km.
                std::vector<std::string> skip;
                for (const auto& [id, patch] : released) skip.push_back(id);
                _applyPatches(*repo, "equipment",
                              training::eqKmPatches(textList(*plan, "equipIds"), repo->collection("equipment"), skip, run.run.distKm));
            }
            QString label = qtextOf(*plan, "teamName");
            if (label.isEmpty()) label = qtextOf(*plan, "kind");
            equipment::applyEqChecks(*repo, _eqChecks, vehicles, label);
            checksFiled = true;
        }
        repo->patch("trainings", savedId, fields);
    } else {
        const Doc gps = imp ? tracking::mergeGpsInfo(Doc(), uid, imp->format, imp->hash, activity, atMs) : Doc();
        const Doc teamDoc = team ? training::teamFields(team->first, team->second, repo->collection("guests")) : Doc();
        savedId = repo->add("trainings", training::newRunTraining(fields, imp, uid, name, at, gps, teamDoc));
    }

    // The recording's own training held nothing but its start: saved elsewhere,
    // it would stay underway with its vehicle in use for good.
    if (_spontId != savedId) _dropSpontaneous(*repo, name);
    // Cleared in either case: the spontaneous training was dropped just now or has become the
    // saved one.
    _spontId.clear();
    _spontAtStart.reset();

    // Observations carry the day of the training, not of the save: a run of 7 March imported on 9
    // March is noted under 7 March.
    const Doc* saved = findDoc(repo->collection("trainings"), savedId);
    std::string day = saved ? textOf(*saved, "date") : std::string();
    if (day.empty()) day = isoDay(at);
    const std::vector<Doc> observations = load::observationsFromAssessments(kept, day, uid);
    for (const Doc& o : observations) repo->add("observations", o);
    // Without observations there is nothing to tell the others, so no message goes out.
    if (!observations.empty()) {
        Doc message = Doc::object();
        message["from"] = uid;
        message["fromName"] = name;
        message["to"] = "all";
        const std::string teamName = team ? textOf(team->second, "name") : std::string();
        message["text"] = training::runMessageText(run.run.distKm, teamName, observations,
                                                   [repo](const std::string& id) { return repo->nameOf(id); })
                              .toStdString();
        message["readBy"] = Doc::object();
        repo->add("messages", message);
    }
    _assess.clear();
    // Emptied last: a card redrawn by the writes above would have added its rows again.
    if (checksFiled) _eqChecks.clear();

    // Not awaited: the save returns while the forecast is still on its way. The coroutine takes id
    // and track by value, because run ends with this function.
    [[maybe_unused]] auto weather = _autoWeather(savedId, run.run.track);

    _result.reset();
    _replace = _trackOnly = false;
    _planId.clear();
    _teamId.clear();
    _setStatus(QStringLiteral("✓ ") + zelvori::tr("wh.saved", "Gespeichert"));
    return savedId;
}

QCoro::Task<> TrackingService::_autoWeather(std::string trainingId, Doc track) {
    // Both can be destroyed during the wait for the forecast; the guarded pointers then turn null.
    QPointer<DogRepository> repo(_session.repo());
    QPointer<Session> session(&_session);
    if (!repo) co_return;
    const Doc* training = findDoc(repo->collection("trainings"), trainingId);
    if (!training || !weather::weatherLeftToForecast(*training)) co_return;

    // The track's first point decides the place. The position from the settings stands in when the
    // track is empty, not when its first point lacks coordinates.
    std::optional<double> lat, lon;
    if (track.is_array() && !track.empty()) {
        const Doc& first = track.front();
        if (first.is_object()) {
            lat = asNumber(first.value("lat", Doc()));
            lon = asNumber(first.value("lon", Doc()));
        }
    } else {
        const Cfg cfg = repo->cfg();
        if (!cfg.lat.empty()) lat = readNumber(cfg.lat);
        if (!cfg.lon.empty()) lon = readNumber(cfg.lon);
    }
    if (!lat || !lon) co_return;
    std::string day = textOf(*training, "date");
    if (day.empty()) day = isoDay(zelvori::now());

    std::optional<Doc> summary;
    // A failed request just leaves the training without forecast weather.
    try {
        summary = co_await weather::wxFetch(day, *lat, *lon);
    } catch (...) {
        co_return;
    }
    // After a sign-out or a change of repository the result must not be written into the wrong
    // data. The null checks come first because session is dereferenced next.
    if (!summary || !session || !repo || session->repo() != repo.data() || repo->stopped()) co_return;
    // Weather entered by hand while the forecast was on its way stays.
    training = findDoc(repo->collection("trainings"), trainingId);
    // Looked up again because the earlier pointer may not have outlived the wait.
    if (!training || !weather::weatherLeftToForecast(*training)) co_return;
    const Doc* stored = field(*training, "weather");
    Doc fields = Doc::object();
    fields["weather"] = weather::forecastWeather(stored && stored->is_object() ? stored : nullptr, *summary,
                                                 zelvori::now().toMSecsSinceEpoch());
    // The run is already saved, so a failed weather write is dropped silently.
    try {
        repo->patch("trainings", trainingId, fields);
    } catch (...) {
    }
}

}  // namespace zelvori::screens
