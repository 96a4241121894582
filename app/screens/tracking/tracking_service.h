#pragma once
// The run being recorded: recorder, position subscription, one-second clock,
// the chosen plan, team and vehicle, and the live position. It belongs to
// the signed-in session, not to a view, so a recording goes on while the
// tracking tab is closed; the tab attaches to it and shows it again.

#include "core/doc.h"
#include "data/doc_list.h"
#include "equipment/eq_check.h"
#include "load/load.h"
#include "tracking/recorder.h"
#include "training/run_save.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zelvori {
class DogRepository;
class Session;
namespace tracking {
class LocationService;
struct LocFix;
}  // namespace tracking
}  // namespace zelvori

namespace zelvori::screens {

// A stopped or imported run waiting to be saved.
struct PendingRun {
    tracking::RunResult run;
    std::string source;                     // "gps" or "import"
    std::optional<training::RunImport> imp;  // the file of an import
};

class TrackingService : public QObject {
    Q_OBJECT
public:
    static constexpr long long kLiveEveryMs = 15000;

    // The session's one service, made on first use.
    static TrackingService& of(Session& session);
    // The session's service when one was made.
    static TrackingService* find(Session& session);
    explicit TrackingService(Session& session);
    ~TrackingService() override;

    // The position source; null (the default) makes one at each start: the
    // replay file of the settings when one is chosen, else the platform's.
    void setLocation(tracking::LocationService* source);
    tracking::LocationService* location() const;

    // --- state
    const tracking::TrackRecorder* recorder() const { return _rec.get(); }
    bool recording() const { return _rec != nullptr; }
    const std::optional<PendingRun>& result() const { return _result; }
    const QString& status() const { return _status; }
    bool starting() const { return _starting; }
    const std::string& planId() const { return _planId; }
    const std::string& teamId() const { return _teamId; }
    const std::string& pickedVehicle() const { return _picked; }
    const std::optional<long long>& lastPublishMs() const { return _lastPub; }
    const std::optional<std::pair<double, double>>& lastPosition() const { return _lastPos; }
    bool subscribed() const { return _subscribed; }
    bool clockRunning() const { return _clock.isActive(); }
    // Live writes sent and answered (or failed) so far; none waiting.
    int liveWrites() const { return _liveWrites; }
    bool liveIdle() const { return !_liveBusy && !_liveNext; }

    void setPlanId(std::string id);
    void setTeamId(std::string id);
    void setPickedVehicle(std::string id);
    void setStatus(QString text) { _setStatus(std::move(text)); }

    // --- saving a run (the result card)
    // The import flow's flags: the stored GPS data of a duplicate is replaced
    // (that training is the chosen plan), or only the track goes into a done plan.
    bool replacing() const { return _replace; }
    bool trackOnly() const { return _trackOnly; }
    void setReplacing(bool on) { _replace = on; }
    void setTrackOnly(bool on) { _trackOnly = on; }
    // The dogs' post-run ratings and the vehicles' check answers, kept until saved.
    const std::map<std::string, load::Assessment>& assessments() const { return _assess; }
    equipment::EqChecks& eqChecks() { return _eqChecks; }
    void rate(const std::string& dogId, const std::string& status);
    void toggleDetail(const std::string& dogId, const std::string& detail);
    // A typed note changes no view.
    void setNote(const std::string& dogId, const std::string& note);
    // The training the last start made for a run without plan; "" when none.
    const std::string& spontaneousId() const { return _spontId; }

    // An imported track becomes the pending result; false while recording.
    bool takeImport(training::RunImport imp);
    // Drops the pending result with a status text; the team and ratings stay.
    void _clear(const char* key, const char* german);
    // The card's cancel: result, import, flags and ratings go; the training the
    // start made without plan goes while untouched, one changed meanwhile is
    // put back to planned; its vehicle is freed. Plan, team and checks stay.
    void clearResult();
    std::vector<std::string> _ratedDogs(const DogRepository& repo) const;
    DocList _planVeh(const DogRepository& repo) const;
    // Writes the run; the saved training's id ("" without result or repository).
    // Throws when the repository refuses a write; the result then stays pending.
    std::string _saveImpl();
    // Fills the saved training's weather from the forecast unless entered by hand.
    QCoro::Task<> _autoWeather(std::string trainingId, Doc track);

    // --- operations
    // Takes up the tracking request: consumed always, started only when
    // nothing is recorded and no result waits. True when it started.
    bool _onRequest();
    // The start sequence; the status tells why it stopped early.
    QCoro::Task<> _start();
    void _listen();
    void _publishLive(double lat, double lon);
    std::string _livePath() const;
    void _clearLive();
    void _pause();
    void _stop();
    // Ends a recording without keeping it (leaving the session).
    void _discard();
    // The vehicle the start will use; "" when none.
    std::string _vehicle(const DogRepository& repo) const;
    bool _needsVehicle(const DogRepository& repo) const;

    // Asked before the session ends while recording or while a recorded run
    // waits on the card: save it (as the card saves into the chosen plan),
    // discard it (as the card's cancel), or cancel and stay signed in. Deletes
    // the live document and waits a short while for that.
    QCoro::Task<bool> confirmLeave(QWidget* context);

signals:
    // Anything the view shows changed.
    void changed();
    // The one-second clock.
    void tick();

private:
    // The start and the save both write equipment patches.
    static void _applyPatches(DogRepository& repo, const char* coll, const DocList& patches);
    // Frees the vehicle of the start's own training and removes the training
    // while untouched, or puts it back to planned when changed meanwhile.
    void _dropSpontaneous(DogRepository& repo, const std::string& name);
    // A recording, or a recorded run waiting to be saved.
    bool _runOpen() const { return _rec || (_result && _result->source == "gps"); }
    // Signing out without being asked (or asked and not answered): the run
    // is dropped as the card's cancel drops it, while the repository is there.
    void _sessionEnding();
    // The same for a run that is dropped, not saved.
    void _closeUnsaved();
    void _setStatus(QString text);
    void _onFix(const tracking::LocFix& fix);
    void _onStreamError(const QString& text);
    void _unsubscribe();
    void _reset();
    void _sessionChanged();
    tracking::LocationService& _source();
    QCoro::Task<> _deleteLiveAndWait();
    // Queues the live document (none: its deletion) behind the write in flight.
    void _sendLive(std::optional<Doc> doc);
    QCoro::Task<> _drainLive();

    Session& _session;
    QPointer<tracking::LocationService> _loc;
    std::unique_ptr<tracking::LocationService> _ownLoc;
    std::unique_ptr<tracking::TrackRecorder> _rec;
    std::optional<PendingRun> _result;
    QString _status;
    std::string _planId, _teamId, _picked;
    std::string _spontId;
    std::optional<Doc> _spontAtStart;  // the start's own training as the start wrote it
    bool _replace = false;
    bool _trackOnly = false;
    std::map<std::string, load::Assessment> _assess;
    equipment::EqChecks _eqChecks;
    std::optional<long long> _lastPub;
    std::optional<std::pair<double, double>> _lastPos;
    bool _subscribed = false;
    bool _starting = false;
    int _generation = 0;  // raised by every reset, so a start that awaited gives up
    std::string _uid;     // who signed in when the service was made
    std::optional<std::pair<std::string, std::optional<Doc>>> _liveNext;  // (path, document or deletion)
    bool _liveBusy = false;
    int _liveWrites = 0;
    QTimer _clock;
    QMetaObject::Connection _fixConn, _errConn;
};

}  // namespace zelvori::screens
