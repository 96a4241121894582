// What the race day writes: check-in and check-out at checkpoints, the dog
// drop, team rests and notes. Open to every member who can open the race;
// none of it writes for a race deleted while a question was open.

#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "races/race_day.h"
#include "races/race_store.h"
#include "races/race_view.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_dialog_form.h"
#include "screens/races/race_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>

namespace zelvori::screens {

namespace {

// Shared ending for the actions that look the race up and no longer find it; they return right
// after it without writing.
void toastRaceGone(QWidget* host) {
    showToast(host, zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden."), kDefaultBarMs);
}

QString noDogsRunningText() { return zelvori::tr("ux.s076", "Keine laufenden Hunde."); }

// Used at three points of _dogDrop: before the question, after it, and when the final write
// reports that nothing was recorded.
QString alreadyDroppedText() {
    return zelvori::tr("ux.s077", "Dieser Hund ist bei diesem Rennen bereits als ausgeschieden vermerkt.");
}

}  // namespace

// Works on the race passed in, not on a fresh lookup, so _dogDrop can judge its own copy. The
// count of the result is also the start value of the check-in prompt, 3 for a team of three active
// dogs.
std::vector<std::string> RaceDetailScreen::_activeIds(const Doc& race) const {
    if (!_repo) return {};
    return races::raceActiveDogIds(race, races::raceDogDocs(*_repo, _raceId));
}

DocList RaceDetailScreen::_cpEvents() const {
    if (!_repo) return {};
    return races::withEventIds(races::raceEvents(*_repo, _raceId, "cp"));
}

// Read from the repository at each call, so _restStart and _restEnd decide on the state at the
// moment of the press.
DocList RaceDetailScreen::_restLog() const {
    if (!_repo) return {};
    return races::withEventIds(races::raceEvents(*_repo, _raceId, "rest"));
}

// Asks for the number of dogs, then stores an open stay and a log entry. The id is taken by value
// because the coroutine goes on after its caller has returned; a reference could dangle by then.
QCoro::Task<> RaceDetailScreen::_checkIn(std::string checkpointId) {
    const Doc* race = _race();
    if (!race || !_repo) co_return;
    const auto initial = static_cast<long long>(_activeIds(*race).size());
    // The screen can be destroyed while the prompt is open. The pointer then turns null and has to
    // be tested first after the wait, before a member is touched.
    QPointer<RaceDetailScreen> self(this);
    const std::optional<long long> dogsIn =
        co_await askNumber(this, zelvori::tr("ux.anzahl_hunde_in_219", "Anzahl Hunde IN"), initial);
    if (!self || !dogsIn || !_repo) co_return;
    // Looked up anew, as the pointer from before the wait may no longer be valid; a cancelled
    // prompt has already ended above without a toast.
    if (!_race()) {
        toastRaceGone(this);
        co_return;
    }
    // Taken after the answer, so the stay begins when the count is confirmed and not when the
    // button was pressed.
    const long long inAt = zelvori::now().toMSecsSinceEpoch();
    _repo->add("raceEvents", races::raceStayEvent(_raceId, checkpointId, inAt, *dogsIn, _repo->uid()));
    Doc after = Doc::object();
    after["checkpointId"] = checkpointId;
    after["dogsIn"] = *dogsIn;
    if (_repo) races::raceLog(*_repo, _raceId, "checkin", nullptr, after);
}

// Completes the stay with the given event id: it patches the departure into the event that
// _checkIn stored instead of adding a second one. The id is held by value across the wait, as in
// _checkIn.
QCoro::Task<> RaceDetailScreen::_checkOut(std::string eventId) {
    if (!_repo) co_return;
    const DocMap& events = _repo->collection("raceEvents");
    const auto it = events.find(eventId);
    if (it == events.end()) co_return;
    // Copied out before the wait, because the iterator points into the live map and must not be
    // used afterwards.
    const long long dogsIn = integer(it->second, "dogsIn");
    QPointer<RaceDetailScreen> self(this);
    const std::optional<long long> dogsOut =
        co_await askNumber(this, zelvori::tr("ux.anzahl_hunde_out_220", "Anzahl Hunde OUT"), dogsIn);
    if (!self || !dogsOut || !_repo) co_return;
    if (!_race()) {
        toastRaceGone(this);
        co_return;
    }
    // Looked up again: the stay may have gone with its race on another machine.
    const DocMap& now = _repo->collection("raceEvents");
    const auto stay = now.find(eventId);
    if (stay == now.end()) co_return;
    // Read before the patch, which changes the map that stay points into. A stay without the key
    // yields null in the log entry.
    const Doc checkpointId = stay->second.value("checkpointId", Doc());
    _repo->patch("raceEvents", eventId, races::raceStayOut(zelvori::now().toMSecsSinceEpoch(), *dogsOut));
    Doc after = Doc::object();
    after["checkpointId"] = checkpointId;
    after["dogsOut"] = *dogsOut;
    if (_repo) races::raceLog(*_repo, _raceId, "checkout", nullptr, after);
}

// Runs in three stages: the form, a yes-or-no question, the write. Whether the dog is already out
// is tested before and after the question, since its state can change while the user decides.
QCoro::Task<> RaceDetailScreen::_dogDrop() {
    const Doc* racePtr = _race();
    if (!racePtr || !_repo) co_return;
    // A full copy, because the live document may change or vanish during the two waits. The form's
    // choices, the question's text and the chosen checkpoint all come from this copy.
    const Doc race = *racePtr;
    const std::vector<std::string> active = _activeIds(race);
    // Besides informing the user, this keeps active.front() below valid, which needs at least one
    // dog.
    if (active.empty()) {
        showToast(this, noDogsRunningText(), kDefaultBarMs);
        co_return;
    }
    std::vector<std::pair<std::string, QString>> dogs;
    for (const std::string& id : active) dogs.emplace_back(id, qs(_repo->nameOf(id)));
    const DocList checkpoints = races::sortedCheckpoints(race);
    // The empty id stands for "no checkpoint"; after the form it leaves drop.checkpointId unset.
    std::vector<std::pair<std::string, QString>> cps{{"", QStringLiteral("–")}};
    for (const auto& [id, cp] : checkpoints) cps.emplace_back(id, qs(str(cp, "name")));
    // The first part of each pair is the value that is recorded, the second the translated label,
    // so records do not depend on the language.
    std::vector<std::pair<std::string, QString>> handover{{"Handler", zelvori::tr("ux.handler_80", "Handler")},
                                                          {"Organisation", zelvori::tr("race.organizer", "Veranstalter")},
                                                          {"Other", zelvori::tr("opt.other", "Sonstige")}};
    std::vector<std::pair<std::string, QString>> pickup{{"WAITING", zelvori::tr("race.pickup.WAITING", "Wartet")},
                                                        {"PICKED_UP", zelvori::tr("race.pickup.PICKED_UP", "Abgeholt")}};

    // The dialog is a child of the screen and is destroyed with it, hence the guarded pointer that
    // is tested after the wait.
    QPointer<RaceFormDialog> d = new RaceFormDialog(this, zelvori::tr("ui.dog_drop_104", "⛔ Dog Drop"), "dropDialog", true);
    QComboBox* dogBox = d->choice(zelvori::tr("ped.g0", "Hund"), dogs, active.front(), "dropDog");
    QComboBox* cpBox = d->choice(zelvori::tr("ux.checkpoint_79", "Checkpoint"), cps, "", "dropCheckpoint");
    QComboBox* reasonBox = d->choice(zelvori::tr("amp.reason", "Grund"), races::raceDropReasons(), "Lameness", "dropReason");
    QLineEdit* reasonText = d->line(zelvori::tr("br.notes", "Notizen"), QString(), "dropReasonText");
    QCheckBox* vetCheck = d->check(zelvori::tr("race.cp_vet", "Vet Check"), false, "dropVetCheck");
    QLineEdit* vetNote = d->line(zelvori::tr("race.vet_note", "Vet-Notiz"), QString(), "dropVetNote");
    QComboBox* handoverBox = d->choice(zelvori::tr("race.handover_to", "Übergabe an"), handover, "Handler", "dropHandover");
    QComboBox* pickupBox = d->choice(zelvori::tr("race.pickup_status", "Abholstatus"), pickup, "WAITING", "dropPickup");

    QPointer<RaceDetailScreen> self(this);
    const int result = co_await ZelvDialog::openAndWait(d);
    // Covers three endings: screen gone, dialog gone, form cancelled. Only a dialog that still
    // exists is scheduled for deletion.
    if (!self || !d || result != QDialog::Accepted) {
        if (d) d->deleteLater();
        co_return;
    }
    races::DropInput drop;
    // The field pointers are plain and their widgets belong to the dialog, so every value is
    // copied into drop before deleteLater; the next wait lets the event loop delete them.
    drop.dogId = choiceValue(dogBox);
    const std::string cpId = choiceValue(cpBox);
    if (!cpId.empty()) drop.checkpointId = cpId;
    drop.reason = choiceValue(reasonBox);
    drop.reasonText = reasonText->text().toStdString();
    drop.vetCheck = vetCheck->isChecked();
    drop.vetNote = vetNote->text().toStdString();
    drop.handoverTo = choiceValue(handoverBox);
    drop.pickupStatus = choiceValue(pickupBox);
    d->deleteLater();
    if (!_repo) co_return;

    // Tested before the question so that nobody confirms a report that would be refused anyway.
    if (races::raceDropStanding(*_repo, _raceId, race, drop.dogId)) {
        showToast(this, alreadyDroppedText(), kDefaultBarMs);
        co_return;
    }
    // Fills the placeholders: "Aki" and "Polar Cup" give "Aki bei Polar Cup als ausgeschieden
    // melden?".
    Doc question = Doc::object();
    question["p1"] = _repo->nameOf(drop.dogId);
    question["p2"] = str(race, "name");
    const bool yes = co_await askYesNo(this,
                                       zelvori::tr("ux.bei_als_ausgeschieden_melden_221",
                                                   "{p1} bei {p2} als ausgeschieden melden? Der Hund wird sofort aus dem "
                                                   "aktiven Team genommen.",
                                                   question),
                                       zelvori::tr("ux.abbrechen_223", "Abbrechen"), zelvori::tr("ux.melden_222", "Melden"));
    if (!self || !yes || !_repo) co_return;
    const Doc* current = _race();
    if (!current) {
        toastRaceGone(this);
        co_return;
    }
    // Another machine may have reported the same dog while the question was open.
    if (races::raceDropStanding(*_repo, _raceId, *current, drop.dogId)) {
        showToast(this, alreadyDroppedText(), kDefaultBarMs);
        co_return;
    }
    // The checkpoint as it was offered: its distance and name go into the record and the note.
    const Doc* cp = drop.checkpointId ? races::findCheckpoint(race, *drop.checkpointId) : nullptr;
    // findCheckpoint searched the copy from the start, so a checkpoint deleted in the meantime
    // still supplies its data. Without a chosen one this stays null and the write gets a null
    // pointer.
    const Doc cpDoc = cp ? *cp : Doc();
    // One reading serves both date and time; two readings around midnight could pair the old day
    // with the new time.
    const QDateTime at = zelvori::now();
    drop.date = isoDay(at);
    drop.time = races::fmtClock(static_cast<double>(at.toMSecsSinceEpoch())).toStdString();
    const Doc raceNow = *current;  // the writes below change the live maps
    if (!races::raceDogDrop(*_repo, _raceId, raceNow, drop, cp ? &cpDoc : nullptr)) showToast(this, alreadyDroppedText(), kDefaultBarMs);
}

// Needs no guard for a vanished screen, as it asks nothing and runs through in one go. A rest that
// is still running blocks a second one, so _restEnd has one to close.
void RaceDetailScreen::_restStart() {
    if (!_repo) return;
    if (!_race()) {
        toastRaceGone(this);
        return;
    }
    if (races::runningRest(_restLog())) {
        showToast(this, zelvori::tr("ux.s083", "Es läuft bereits eine Pause."), kDefaultBarMs);
        return;
    }
    _repo->add("raceEvents", races::raceRestEvent(_raceId, zelvori::now().toMSecsSinceEpoch(), _repo->uid()));
    if (_repo) races::raceLog(*_repo, _raceId, "rest");
}

void RaceDetailScreen::_restEnd() {
    if (!_repo) return;
    if (!_race()) {
        toastRaceGone(this);
        return;
    }
    // Kept in a local because running points into this list and its id is read in the patch below;
    // a temporary would be gone by then.
    const DocList rests = _restLog();
    const auto* running = races::runningRest(rests);
    if (!running) {
        showToast(this, zelvori::tr("ux.s084", "Keine laufende Pause."), kDefaultBarMs);
        return;
    }
    // The end goes into the event that _restStart added, so one rest stays one event.
    _repo->patch("raceEvents", running->first, races::raceRestEnd(zelvori::now().toMSecsSinceEpoch()));
}

// Returns true only if the note was stored, so the caller can tell whether the text was taken. A
// text that yields no event is refused silently, a missing race with a toast.
bool RaceDetailScreen::_addNote(const QString& text) {
    if (!_repo) return false;
    const Doc note = races::raceNoteEvent(_raceId, text.toStdString(), zelvori::now().toMSecsSinceEpoch(), _repo->uid(),
                                          races::_byName(*_repo));
    if (note.is_null()) return false;
    if (!_race()) {
        toastRaceGone(this);
        return false;
    }
    _repo->add("raceEvents", note);
    return true;
}

}  // namespace zelvori::screens
