/*
 * Carries one training run of a signed-in session from start to result. A start checks positioning
 * and permission, settles the vehicle and the plan, opens the training in the repository and then
 * connects a location source to a recorder. Each fix goes to that recorder and, throttled, to the
 * user's live document in the cloud. Stopping turns the recorder into a pending result; discarding
 * closes again what the start had opened. The recorder, the result and the starting flag together
 * tell the phase, and a generation counter lets a suspended start notice that the session was
 * reset under it.
 */
#include "screens/tracking/tracking_service.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "tracking/location.h"
#include "training/plan_equipment.h"
#include "training/plan_run.h"
#include "training/track_request.h"
#include "training/track_start.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <qcoro/qcorotimer.h>

namespace zelvori::screens {

namespace {

long long serviceNowMs() { return zelvori::now().toMSecsSinceEpoch(); }

// What people wrote into a training, whatever order a sync gave the keys: a
// forecast filled in by a machine on its own is nobody's change.
nlohmann::json writtenFields(const Doc& d) {
    // The round trip through text yields a plain json object, which keeps its keys sorted, so
    // comparing two of them ignores key order. The replace handler substitutes invalid UTF-8 where
    // dump would otherwise throw.
    nlohmann::json out = nlohmann::json::parse(d.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!out.is_object()) return out;
    if (auto w = out.find("weather"); w != out.end() && w->is_object()) {
        // Weather is dropped only if its "auto" is exactly true. With "auto" false or absent it
        // counts as written by a person and takes part in the comparison.
        const auto automatic = w->find("auto");
        if (automatic != w->end() && *automatic == true) out.erase(w);
    }
    return out;
}

bool sameFields(const Doc& a, const Doc& b) { return writtenFields(a) == writtenFields(b); }

}  // namespace

// An exception from a patch ends the loop and reaches the caller; _start and _closeUnsaved show it
// as the status.
void TrackingService::_applyPatches(DogRepository& repo, const char* coll, const DocList& patches) {
    for (const auto& [id, patch] : patches) repo.patch(coll, id, patch);
}

// The QObject child list serves as the registry: the constructor makes the session the parent, so
// looking up a direct child by type is enough. Null if none was made yet.
TrackingService* TrackingService::find(Session& session) {
    return session.findChild<TrackingService*>(QString(), Qt::FindDirectChildrenOnly);
}

// Made on first use and owned by the session as its parent, so callers must not delete it.
TrackingService& TrackingService::of(Session& session) {
    if (auto* found = find(session)) return *found;
    return *new TrackingService(session);
}

// The uid is kept so that _sessionChanged can tell another account from a mere change within the
// same one. The clock is only configured here; it runs while there is a recorder.
TrackingService::TrackingService(Session& session) : QObject(&session), _session(session), _uid(session.rest().uid()) {
    _clock.setInterval(1000);
    connect(&_clock, &QTimer::timeout, this, &TrackingService::tick);
    connect(&session, &Session::changed, this, &TrackingService::_sessionChanged);
    connect(&session, &Session::ending, this, &TrackingService::_sessionEnding);
}

// Runs after the session's own members are gone: touches nothing of it.
TrackingService::~TrackingService() {
    _clock.stop();
    if (_subscribed && _loc) {
        disconnect(_fixConn);
        disconnect(_errConn);
        _loc->stopUpdates();
    }
}

// The old source must be told to stop before _loc is overwritten, as _unsubscribe reaches it
// through _loc. The new source is not listened to until the next _listen.
void TrackingService::setLocation(tracking::LocationService* source) {
    if (_subscribed) _unsubscribe();
    _loc = source;
    if (source) _ownLoc.reset();
}

tracking::LocationService* TrackingService::location() const { return _loc.data(); }

// A source already in place wins, so an injected one is kept. Otherwise a replay file in the
// settings selects the replay and an empty path the platform's positioning. _ownLoc owns what is
// made here; _loc merely points to it.
tracking::LocationService& TrackingService::_source() {
    if (_loc) return *_loc;
    const std::string replay = AppSettings::instance().gpsReplayFile();
    if (!replay.empty())
        _ownLoc.reset(tracking::ReplayLocation::fromFile(QString::fromStdString(replay), serviceNowMs));
    else
        _ownLoc = std::make_unique<tracking::PlatformLocation>(serviceNowMs);
    _loc = _ownLoc.get();
    return *_loc;
}

void TrackingService::setPlanId(std::string id) {
    _planId = std::move(id);
    emit changed();
}
void TrackingService::setTeamId(std::string id) {
    _teamId = std::move(id);
    emit changed();
}
void TrackingService::setPickedVehicle(std::string id) {
    _picked = std::move(id);
    emit changed();
}

void TrackingService::_setStatus(QString text) {
    _status = std::move(text);
    emit changed();
}

void TrackingService::_sessionChanged() {
    // Signed out or another account: nothing of the old recording stays.
    if (_session.state() != SessionState::ready || _session.rest().uid() != _uid) _reset();
}

void TrackingService::_reset() {
    // A _start suspended in a co_await compares this number on waking and gives up, so it cannot
    // begin a recording for the account that has left.
    ++_generation;
    // Has to come before _ownLoc is freed below, since stopping the updates goes through _loc.
    _unsubscribe();
    _clock.stop();
    _rec.reset();
    _result.reset();
    _status.clear();
    _planId.clear();
    _teamId.clear();
    _picked.clear();
    _spontId.clear();
    _spontAtStart.reset();
    _replace = _trackOnly = false;
    _assess.clear();
    _eqChecks.clear();
    _lastPub.reset();
    _lastPos.reset();
    _starting = false;
    // Taking over the present uid keeps later changes of a ready session with the same account
    // from resetting again.
    _uid = _session.rest().uid();
    // The source of the settings is made again at the next start.
    if (_ownLoc) {
        // An injected source leaves _ownLoc empty and therefore survives the reset.
        _ownLoc.reset();
        _loc = nullptr;
    }
    emit changed();
}

// Takes the pending track request and starts it. The request is emptied before the busy check, so
// one that arrives during a start, a recording or an unsaved result is dropped and does not fire
// later. True means a start was launched, not that it succeeded.
bool TrackingService::_onRequest() {
    const auto requested = training::trackRequest().value();
    if (!requested) return false;
    training::trackRequest().setValue(std::nullopt);
    if (_rec || _result || _starting) return false;
    _planId = *requested;
    emit changed();
    // QCoro lets the coroutine run on after its Task object is dropped; a start that fails reports
    // through the status.
    [[maybe_unused]] auto t = _start();
    return true;
}

// Chooses in order: the picked vehicle if it is still selectable, the one lastVehicleFor finds,
// then an empty string, which _start answers by asking for a choice.
std::string TrackingService::_vehicle(const DogRepository& repo) const {
    const DocMap& equipment = repo.collection("equipment");
    const DocList selectable = training::selectableVehicles(equipment);
    const bool pickedOk = std::any_of(selectable.begin(), selectable.end(), [&](const auto& e) { return e.first == _picked; });
    if (!_picked.empty() && pickedOk) return _picked;
    if (auto last = training::lastVehicleFor(repo.uid(), repo.collection("trainings"), equipment)) return *last;
    return {};
}

// Without a plan, or with one that is no longer in the collection, the check runs on an empty
// equipment list.
bool TrackingService::_needsVehicle(const DogRepository& repo) const {
    std::vector<std::string> ids;
    const DocMap& trainings = repo.collection("trainings");
    if (auto it = trainings.find(_planId); !_planId.empty() && it != trainings.end()) ids = training::textsOf(it->second, "equipIds");
    return !training::missingVehicles(ids, repo.collection("equipment")).empty();
}

QCoro::Task<> TrackingService::_start() {
    // _starting guards the time spent awaiting the checks, when _rec does not exist yet; without
    // it a second tap would run two starts side by side.
    if (_rec || _starting) co_return;
    _starting = true;
    const int gen = _generation;
    QPointer<TrackingService> self(this);
    // To be asked after each co_await before a member is touched. If the start noted generation 4
    // and a reset made it 5, the start ends there; the same holds if the service was destroyed.
    auto gone = [self, gen] { return !self || self->_generation != gen; };
    // A source of the settings is made anew, so a file chosen since counts.
    if (_ownLoc) {
        _ownLoc.reset();
        _loc = nullptr;
    }
    // Guarded because the source can be replaced or destroyed while the permission dialog is open.
    QPointer<tracking::LocationService> loc(&_source());

    // 1.–3. Service, permission (asked once), errors of either check.
    enum class Check { ok, off, denied, unsupported } check = Check::ok;
    try {
        const bool on = co_await loc->serviceEnabled();
        if (gone() || !loc) co_return;
        if (!on) {
            check = Check::off;
        } else {
            auto permission = co_await loc->checkPermission();
            if (gone() || !loc) co_return;
            // Only a plain denial leads to a request. Any other answer short of granted goes
            // straight to the message pointing to the device settings.
            if (permission == tracking::LocPermission::denied) {
                permission = co_await loc->requestPermission();
                if (gone() || !loc) co_return;
            }
            if (permission != tracking::LocPermission::granted) check = Check::denied;
        }
    } catch (const tracking::LocationError&) {
        check = Check::unsupported;
    }
    // _starting is not cleared here: _reset has done so already, or the object no longer exists.
    if (gone()) co_return;
    if (check != Check::ok) {
        _starting = false;
        if (check == Check::off) _setStatus(zelvori::tr("gps.unavailable", "Kein GPS-Signal."));
        else if (check == Check::denied)
            _setStatus(zelvori::tr("ux.s094", "Standortzugriff verweigert – bitte in den Geräte-Einstellungen erlauben."));
        else _setStatus(zelvori::tr("gps.unsupported", "GPS wird von diesem Gerät nicht unterstützt."));
        co_return;
    }
    // Nothing is awaited from here to the end, so the raw repository pointer is not held across a
    // suspension.
    DogRepository* repo = _session.repo();
    if (!repo) {
        _starting = false;
        co_return;
    }
    const std::string uid = _session.rest().uid();
    const std::string name = _session.membership() ? _session.membership()->name : std::string();
    // Looked up anew for each step instead of keeping a pointer across the repository writes
    // between them. Null without a plan or when it has been deleted.
    auto planOf = [&]() -> const Doc* {
        const DocMap& trainings = repo->collection("trainings");
        auto it = trainings.find(_planId);
        return !_planId.empty() && it != trainings.end() ? &it->second : nullptr;
    };
    // Only the training this start makes counts as the run's own.
    _spontId.clear();
    _spontAtStart.reset();
    try {
        // 4. The vehicle; a plan without one gets it at once, whatever follows.
        std::string vehicle;
        // With no selectable vehicle at all the start goes on without one, as asking would leave
        // the user stuck.
        if (_needsVehicle(*repo) && !training::selectableVehicles(repo->collection("equipment")).empty()) {
            vehicle = _vehicle(*repo);
            if (vehicle.empty()) {
                _starting = false;
                _setStatus(zelvori::tr("trk.need_vehicle", "Bitte Schlitten, ATV oder Trainingswagen wählen."));
                co_return;
            }
            // A plan deleted meanwhile is not made again as a stub holding only the vehicle.
            if (const Doc* plan = planOf()) {
                // The patch carries the whole list, so the existing ids are copied first: ["h1"]
                // with vehicle "s1" becomes ["h1", "s1"].
                Doc ids = Doc::array();
                for (const auto& id : training::textsOf(*plan, "equipIds")) ids.push_back(id);
                ids.push_back(vehicle);
                repo->patch("trainings", _planId, Doc{{"equipIds", ids}});
            }
        }
        // 5. The plan's start, unless it is underway already.
        if (const Doc* plan = planOf(); plan && str(*plan, "status") != "unterwegs") {
            const auto check = training::planStartCheck(_planId, *plan, repo->collection("equipment"), repo->collection("trainings"));
            if (check.blockText) {
                _starting = false;
                _setStatus(*check.blockText);
                co_return;
            }
            repo->patch("trainings", _planId, training::planStartFields(serviceNowMs(), name));
        }
        // 6. Its equipment goes into use (again, with a new time for a plan underway).
        if (const Doc* plan = planOf()) {
            const auto patches = training::eqStartPatches(_planId, training::textsOf(*plan, "equipIds"), repo->collection("equipment"),
                                                          name, serviceNowMs());
            _applyPatches(*repo, "equipment", patches);
        }
        // 7. A run without plan becomes a training of its own.
        if (_planId.empty()) {
            const QDateTime at = zelvori::now();
            std::optional<std::pair<std::string, Doc>> team;
            const DocMap& teams = repo->collection("teams");
            if (auto it = teams.find(_teamId); !_teamId.empty() && it != teams.end()) team = *it;
            const Doc doc = training::spontaneousTraining(at, uid, name, team, vehicle, repo->collection("guests"));
            // From here on _planId names the run's training whether it was planned or not, while
            // _spontId marks it as made by this start.
            _planId = repo->add("trainings", doc);
            _spontId = _planId;
            // A copy of the training as the repository holds it, the baseline by which
            // _dropSpontaneous later tells whether someone has edited it.
            if (const Doc* made = findDoc(repo->collection("trainings"), _spontId)) _spontAtStart = *made;
            if (!vehicle.empty())
                _applyPatches(*repo, "equipment",
                              training::eqStartPatches(_planId, {vehicle}, repo->collection("equipment"), name, at.toMSecsSinceEpoch()));
        }
    } catch (const std::exception& e) {
        // A refused local write: the start does not go on half-made.
        _starting = false;
        _setStatus(QString::fromStdString(e.what()));
        co_return;
    }
    // 8.–10. Recording.
    _starting = false;
    _result.reset();
    _replace = _trackOnly = false;
    // The recorder must exist before _listen below, because _onFix ignores fixes that arrive
    // without one.
    _rec = std::make_unique<tracking::TrackRecorder>([] { return zelvori::now(); });
    _lastPub.reset();
    _lastPos.reset();
    // Set directly and not through _setStatus, so listeners hear of the new recording once, at the
    // end, when everything is in place.
    _status = zelvori::tr("gps.timeout", "GPS-Signal wird gesucht …");
    _clock.start();
    _listen();
    emit changed();
}

// Ends an earlier subscription first, so that a fix is not delivered twice.
void TrackingService::_listen() {
    _unsubscribe();
    tracking::LocationService& loc = _source();
    _fixConn = connect(&loc, &tracking::LocationService::position, this, &TrackingService::_onFix);
    _errConn = connect(&loc, &tracking::LocationService::failed, this, &TrackingService::_onStreamError);
    // Set before the updates start, so that a handler called from within startUpdates can already
    // unsubscribe.
    _subscribed = true;
    loc.startUpdates(tracking::LocSettings{true, 0, std::nullopt});
}

// Harmless to call twice. Disconnecting by handle leaves other listeners of the same source
// connected.
void TrackingService::_unsubscribe() {
    if (!_subscribed) return;
    _subscribed = false;
    disconnect(_fixConn);
    disconnect(_errConn);
    if (_loc) _loc->stopUpdates();
}

// A fix proves the signal is back, so it clears the searching text as well as an earlier GPS
// error.
void TrackingService::_onFix(const tracking::LocFix& fix) {
    if (!_rec) return;
    _status.clear();
    _rec->addPosition(fix.timeMs, fix.lat, fix.lon, fix.accuracyM, fix.altitudeM, fix.speedMs);
    _lastPos = std::make_pair(fix.lat, fix.lon);
    emit changed();
    _publishLive(fix.lat, fix.lon);
}

// The recording goes on after an error; the text stands until the next fix clears it.
void TrackingService::_onStreamError(const QString& text) {
    if (!_rec) return;
    _setStatus(zelvori::tr("gps.error", "GPS-Fehler: ") + text);
}

// One document per user, so each publication replaces the last: kennel "k1" and uid "u7" give
// "kennels/k1/live/u7".
std::string TrackingService::_livePath() const { return "kennels/" + kennelId() + "/live/" + _session.rest().uid(); }

void TrackingService::_publishLive(double lat, double lon) {
    const auto& membership = _session.membership();
    if (!training::mayPublishLive(membership ? std::optional<Role>(membership->role) : std::nullopt)) return;
    const long long nowMs = serviceNowMs();
    // A fix that comes too early is skipped, not queued. Were kLiveEveryMs 10000 and the last
    // publication at 50000, a fix at 58000 would be skipped and one at 60000 sent.
    if (_lastPub && nowMs - *_lastPub < kLiveEveryMs) return;
    // Noted before the write, whatever becomes of it.
    _lastPub = nowMs;
    const Doc* plan = nullptr;
    if (DogRepository* repo = _session.repo(); repo && !_planId.empty()) {
        const DocMap& trainings = repo->collection("trainings");
        if (auto it = trainings.find(_planId); it != trainings.end()) plan = &it->second;
    }
    _sendLive(training::liveDoc(_session.rest().uid(), _session.myName().toStdString(), lat, lon, _rec.get(), nowMs, _planId, plan));
}

void TrackingService::_clearLive() {
    _lastPub.reset();
    _sendLive(std::nullopt);
}

// A single slot holds the next write, and a newer one overwrites it: with A on its way, B and then
// C arriving, C alone follows A. No document means deletion. The path is fixed now, so a later
// change of account does not redirect the write.
void TrackingService::_sendLive(std::optional<Doc> doc) {
    _liveNext = std::make_pair(_livePath(), std::move(doc));
    if (!_liveBusy) {
        [[maybe_unused]] auto t = _drainLive();
    }
}

// One write at a time, the newest last: a position still on its way never
// lands after the deletion that followed it.
QCoro::Task<> TrackingService::_drainLive() {
    // Set before the first await, so that _sendLive calls made meanwhile fill the slot and do not
    // start a second loop.
    _liveBusy = true;
    QPointer<TrackingService> self(this);
    QPointer<FirebaseRest> rest(&_session.rest());
    while (self && self->_liveNext && rest) {
        auto [path, doc] = std::move(*self->_liveNext);
        // Emptied before the await; clearing it afterwards would wipe out a newer document posted
        // during the write.
        self->_liveNext.reset();
        try {
            if (doc) co_await rest->setDoc(path, *doc);
            else co_await rest->deleteDoc(path);
        } catch (...) {
            // Failures are ignored: the next publication or the readers' age limit mends them.
        }
        // Counts finished attempts, failed ones included.
        if (self) ++self->_liveWrites;
    }
    if (self) self->_liveBusy = false;
}

// Queues the deletion and polls until the writer is idle, at most 60 times 50 ms, about 3 seconds,
// so a dead connection cannot hold up leaving for longer.
QCoro::Task<> TrackingService::_deleteLiveAndWait() {
    _clearLive();
    QPointer<TrackingService> self(this);
    for (int i = 0; i < 60 && self && (self->_liveBusy || self->_liveNext); ++i) co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

void TrackingService::_pause() {
    if (!_rec) return;
    if (!_rec->paused()) {
        _rec->pause();
        _unsubscribe();
        // Lifts the throttle so the last position goes out at once, built from the recorder that
        // is already paused. Otherwise readers would learn of the pause late or not at all, as no
        // fixes arrive during it.
        _lastPub.reset();
        if (_lastPos) _publishLive(_lastPos->first, _lastPos->second);
    } else {
        // Resumed before listening, so the first new fix meets a running recorder.
        _rec->resume();
        _listen();
    }
    emit changed();
}

void TrackingService::_stop() {
    if (!_rec) return;
    _unsubscribe();
    _clock.stop();
    _lastPos.reset();
    _clearLive();
    // finish() has to be taken before the recorder is released below.
    _result = PendingRun{_rec->finish(), "gps", std::nullopt};
    _replace = _trackOnly = false;
    _rec.reset();
    // Only the searching text is removed, which is left over when no fix ever came; a GPS error
    // stays visible beside the result.
    if (_status == zelvori::tr("gps.timeout", "GPS-Signal wird gesucht …")) _status.clear();
    emit changed();
}

// Closes the training that _start made for a run without plan. Untouched since then it is removed,
// edited it is reset and kept, and no longer underway it is left as it is. In each case the
// service forgets it.
void TrackingService::_dropSpontaneous(DogRepository& repo, const std::string& name) {
    if (_spontId.empty()) return;
    const Doc* spont = findDoc(repo.collection("trainings"), _spontId);
    // One closed meanwhile is someone's record and left alone.
    if (spont && boolean(*spont, "auto") && textOf(*spont, "status") == "unterwegs") {
        // sameFields ignores key order and automatic weather, so a forecast added during the run
        // does not count as an edit.
        const bool untouched = _spontAtStart && sameFields(*spont, *_spontAtStart);
        _applyPatches(repo, "equipment", training::eqReleasePatches(_spontId, repo.collection("equipment"), name, false, 0));
        // Changed meanwhile (a manager's note, say): kept, as a run that did not take place.
        // Changed elsewhere before the delete arrives: kept the same way.
        if (untouched) repo.removeDoc("trainings", _spontId, true, training::planResetFields());
        else repo.patch("trainings", _spontId, training::planResetFields());
    }
    // A plan chosen since then stays selected.
    if (_planId == _spontId) _planId.clear();
    _spontId.clear();
    _spontAtStart.reset();
}

// Without a repository nothing is closed. A refused write ends as a status text, so callers need
// not catch it.
void TrackingService::_closeUnsaved() {
    DogRepository* repo = _session.repo();
    if (!repo) return;
    const std::string name = _session.membership() ? _session.membership()->name : std::string();
    try {
        _dropSpontaneous(*repo, name);
    } catch (const std::exception& e) {
        _setStatus(QString::fromStdString(e.what()));
    }
}

void TrackingService::_discard() {
    if (!_rec) return;
    _unsubscribe();
    _clock.stop();
    _lastPos.reset();
    _clearLive();
    _rec.reset();
    // Cleared before _closeUnsaved, which may set an error text that must remain visible.
    _status.clear();
    // The run is not kept: what its start opened is closed again.
    _closeUnsaved();
    emit changed();
}

void TrackingService::clearResult() {
    if (!_result) return;
    _assess.clear();
    _result.reset();
    _replace = _trackOnly = false;
    _closeUnsaved();
    emit changed();
}

// The session is ending and no question can be asked any more, so an open run is dropped, not
// saved.
void TrackingService::_sessionEnding() {
    if (_rec) _discard();
    else if (_runOpen()) clearResult();
}

// True tells the caller it may leave: there is no open run, or it was saved or discarded. False
// keeps the session, after a cancel or a save that failed. The run may change while the dialog is
// open, so its state is read again after the answer.
QCoro::Task<bool> TrackingService::confirmLeave(QWidget* contextWidget) {
    if (!_runOpen()) co_return true;
    QPointer<TrackingService> self(this);
    QPointer<QWidget> context(contextWidget);
    const bool recording = _rec != nullptr;
    auto* dialog = new ZelvDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("trackLeaveDialog"));
    dialog->setTitle(recording ? zelvori::tr("trk.leave_title", "Aufzeichnung läuft")
                               : zelvori::tr("trk.leave_result_title", "Lauf nicht gespeichert"));
    auto* text = new QLabel(recording ? zelvori::tr("trk.leave_save_text", "Die Aufzeichnung wird beendet. Den Lauf speichern oder verwerfen?")
                                      : zelvori::tr("trk.leave_result_text", "Der aufgezeichnete Lauf ist noch nicht gespeichert. Speichern oder verwerfen?"),
                            dialog);
    text->setWordWrap(true);
    dialog->setContent(text);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton, dialog);
    cancel->setObjectName(QStringLiteral("trackLeaveCancel"));
    auto* discard = styledButton(zelvori::tr("trk.leave_discard", "Verwerfen"), kOutlined, dialog);
    discard->setObjectName(QStringLiteral("trackLeaveDiscard"));
    auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled, dialog);
    save->setObjectName(QStringLiteral("trackLeaveSave"));
    // QDialog uses 0 for rejected and 1 for accepted, so 2 is free for the third answer.
    constexpr int kDiscard = 2;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(discard, &QPushButton::clicked, dialog, [dialog] { dialog->done(kDiscard); });
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->addAction(cancel);
    dialog->addAction(discard);
    dialog->addAction(save);
    // The dialog can be destroyed with its parent window during the wait.
    QPointer<ZelvDialog> alive(dialog);
    const int answer = co_await ZelvDialog::openAndWait(dialog);
    // Gone with its window when that closed meanwhile.
    if (alive) alive->deleteLater();
    // Saved, dropped or signed out meanwhile: nothing left to ask about.
    if (!self || !self->_runOpen()) co_return true;
    if (answer == QDialog::Accepted) {
        // Written now, while the session still has its repository.
        if (self->_rec) self->_stop();
        try {
            self->_saveImpl();
        } catch (const std::exception& e) {
            // A refused local write: the run stays on the card and the session with it.
            self->_setStatus(QString::fromStdString(e.what()));
            co_return false;
        }
        // Awaited before returning true, so that the deletion gets its chance while the caller
        // still holds the session.
        co_await self->_deleteLiveAndWait();
        co_return true;
    }
    if (answer == kDiscard) {
        if (self->_rec) self->_discard();
        else self->clearResult();
        co_await self->_deleteLiveAndWait();
        co_return true;
    }
    // Cancelled or closed: a running recording has gone on all the while and simply continues.
    co_return false;
}

}  // namespace zelvori::screens
