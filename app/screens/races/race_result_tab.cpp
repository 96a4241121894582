// The result tab: "Auswertung" once the race has a result or a frozen start,
// the result form for managers (final status, placing, times, speed, link and
// a driven track from a file) and the summary of started, finished and
// dropped dogs. Also the hand-off of a race to the run analysis.

#include "core/numbers.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "races/race_result.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/common/file_pick.h"
#include "screens/common/page_registry.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_ui.h"
#include "screens/races/race_widgets.h"
#include "tracking/track_import.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <zelvori/engine.h>

namespace zelvori::screens {

namespace {

// Fills the {p1} placeholder of a translated text, e.g. "Finish: {p1}" with 3 gives "Finish: 3".
QString resultParam(const char* key, const char* fallback, const Doc& p1) {
    Doc params = Doc::object();
    params["p1"] = p1;
    return zelvori::tr(key, fallback, params);
}

QLabel* resultChip(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("chip", true);
    l->setContentsMargins(8, 2, 8, 2);
    return l;
}

// The result form. It keeps what was typed while the screen rebuilds; the tab
// makes a new one when it is shown again, the stored result changes or a track
// is picked or removed.
class RaceResultForm : public QFrame {
public:
    // All that the form needs from the screen, so that it never calls the screen directly. The
    // form keeps its own copy and may outlive the _result call that filled it.
    struct Given {
        Doc stored;                               // the stored result, {} without one
        std::function<void(Doc values)> save;
        std::function<void()> pickTrack;
        std::function<void()> removeTrack;        // only while a track is shown
        QWidget* trackBlock = nullptr;            // only while a track is shown
        std::optional<long long> pickedSec;       // only for a newly picked track
        std::optional<double> pickedAvg;
    };

    // Adds the widgets from top to bottom in the order they are created. _col and _given must be
    // set before the first _f call, which uses both.
    explicit RaceResultForm(Given given) : _given(std::move(given)) {
        setObjectName(QStringLiteral("resultForm"));
        setProperty("card", true);
        const ZelvColors& c = ZelvColors::of(this);
        _col = new QVBoxLayout(this);
        _col->setContentsMargins(14, 12, 14, 12);
        _col->setSpacing(6);
        // Refers to the member, because the `given` parameter has been moved from by now.
        const Doc& stored = _given.stored;

        _col->addWidget(raceui::muted(zelvori::tr("repx.st", "Status"), "fieldCaption", true));
        _status = new QComboBox(this);
        _status->setObjectName(QStringLiteral("resultStatus"));
        raceui::guardWheel(_status);
        // The label is for reading, the raw value is kept as item data; values() returns the data,
        // so a translated label never reaches the stored result.
        for (const auto& [value, label] : races::raceFinalStatus()) _status->addItem(label, qs(value));
        const std::string initial = str(stored, "finalStatus");
        // Without a stored status FINISHED is preselected. findData gives -1 for a value that is
        // not in the list, and max turns that into the first entry.
        _status->setCurrentIndex(std::max(0, _status->findData(qs(initial.empty() ? std::string("FINISHED") : initial))));
        _col->addWidget(_status);

        // A newly picked track wins over the stored time: 90061 seconds appear as 25:01:01. A
        // track without a duration leaves the stored text in place.
        const QString elapsed = _given.pickedSec ? races::hmsText(*_given.pickedSec) : races::resultFieldText(stored, "elapsedTime");
        const QString avg = _given.pickedAvg ? QString::fromStdString(writeNumber(*_given.pickedAvg, 1))
                                             : races::resultFieldText(stored, "avgSpeed");
        // Fields without a last argument start from the stored result; only elapsed time and speed
        // get their text from above.
        _placement = _f("placement", zelvori::tr("rr.placement", "Platzierung"), Qt::ImhDigitsOnly, QString());
        _official = _f("officialTime", zelvori::tr("rr.official", "Offizielle Zeit"), Qt::ImhNone, QStringLiteral("hh:mm:ss"));
        _elapsed = _f("elapsedTime", zelvori::tr("rr.elapsed", "Laufzeit"), Qt::ImhNone, QStringLiteral("hh:mm:ss"), elapsed);
        _avg = _f("avgSpeed", zelvori::tr("rr.avg", "Ø-Geschwindigkeit (km/h)"), Qt::ImhFormattedNumbersOnly, QString(), avg);
        _penalty = _f("penaltyTime", zelvori::tr("rr.penalty", "Zeitstrafe"), Qt::ImhNone, QStringLiteral("hh:mm:ss"));
        _adjust = _f("timeAdjustments", zelvori::tr("rr.adjust", "Zeitausgleich"), Qt::ImhNone, QStringLiteral("hh:mm:ss"));
        _url = _f("resultUrl", zelvori::tr("rr.url", "Offizielles Ergebnis (Link)"), Qt::ImhUrlCharactersOnly,
                  QStringLiteral("https://…"));

        auto* pick = styledButton(zelvori::tr("ui.track_importieren_gpx_107", "Track importieren (GPX, FIT, TCX, CSV)"), kOutlined, this);
        pick->setObjectName(QStringLiteral("trackImport"));
        pick->setIcon(zelvIcon("description", c.accent, 18));
        connect(pick, &QPushButton::clicked, this, [this] {
            if (_given.pickTrack) _given.pickTrack();
        });
        _col->addWidget(pick, 0, Qt::AlignLeft);

        if (_given.trackBlock) {
            // Adding the block to the layout makes it a child of the form, which then deletes it.
            _col->addWidget(_given.trackBlock);
            auto* remove = styledButton(zelvori::tr("race.track_remove", "Track entfernen"), kTextButton, this);
            remove->setObjectName(QStringLiteral("trackRemove"));
            remove->setIcon(zelvIcon("delete", c.danger, 18));
            remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(c.danger.name()));
            connect(remove, &QPushButton::clicked, this, [this] {
                if (_given.removeTrack) _given.removeTrack();
            });
            _col->addWidget(remove, 0, Qt::AlignLeft);
        }

        auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled, this);
        save->setObjectName(QStringLiteral("resultSave"));
        // The fields are read at the click, so the callback gets what is typed then.
        connect(save, &QPushButton::clicked, this, [this] {
            if (_given.save) _given.save(values());
        });
        _col->addWidget(save, 0, Qt::AlignLeft);
    }

    // Hands the raw texts to races::resultFormValues, which does the parsing and trimming; the
    // form itself checks nothing.
    Doc values() const {
        races::ResultFormInput in;
        in.finalStatus = _status->currentData().toString().toStdString();
        in.placement = _placement->text();
        in.officialTime = _official->text();
        in.elapsedTime = _elapsed->text();
        in.avgSpeed = _avg->text();
        in.penaltyTime = _penalty->text();
        in.timeAdjustments = _adjust->text();
        in.resultUrl = _url->text();
        return races::resultFormValues(in);
    }

private:
    // One labelled field bound to a result key; starts with the stored text unless given one.
    QLineEdit* _f(const char* key, const QString& label, Qt::InputMethodHints kt, const QString& hint,
                  std::optional<QString> initial = std::nullopt) {
        _col->addWidget(raceui::muted(label, "fieldCaption", true));
        // Only nullopt means "use the stored text"; a given empty string stays empty.
        auto* e = new QLineEdit(initial ? *initial : races::resultFieldText(_given.stored, key), this);
        // The "res_" name is how the tests find a field, so renaming a key here breaks them.
        e->setObjectName(QStringLiteral("res_") + QString::fromLatin1(key));
        e->setInputMethodHints(kt);
        e->setPlaceholderText(hint);
        _col->addWidget(e);
        return e;
    }

    Given _given;
    // The widgets are owned by their Qt parent; these pointers only give access to them.
    QVBoxLayout* _col = nullptr;
    QComboBox* _status = nullptr;
    QLineEdit *_placement = nullptr, *_official = nullptr, *_elapsed = nullptr, *_avg = nullptr, *_penalty = nullptr,
              *_adjust = nullptr, *_url = nullptr;
};

}  // namespace

// Builds the analysis button, the form and the summary in that order. The screen rebuilds often,
// so the form goes through _keep while everything else is made anew.
std::vector<QWidget*> RaceDetailScreen::_result(const Doc& race) {
    std::vector<QWidget*> out;
    const ZelvColors& c = ZelvColors::of(this);
    const Doc* stored = field(race, "result");
    const Doc* snap = field(race, "startSnapshot");
    // A key holding null counts as absent, both here and for the snapshot.
    const bool hasResult = stored && !stored->is_null();
    const bool frozen = snap && !snap->is_null();

    if (hasResult || frozen) {
        auto* analysis = styledButton(zelvori::tr("ana.title", "Auswertung"), kFilled);
        analysis->setObjectName(QStringLiteral("analysisButton"));
        analysis->setIcon(zelvIcon("bar_chart", c.onAccent(), 18));
        // The race is looked up again at the click, as the reference passed in is no longer valid
        // then; if it has been removed, the click does nothing.
        connect(analysis, &QPushButton::clicked, this, [this] {
            if (const Doc* now = _race()) _openAnalysis(*now);
        });
        out.push_back(analysis);
    }

    if (mgr()) {
        const Doc result = object(race, "result");
        // Decides between the stored track, a picked one and none, from the two fields that
        // setPickedTrack sets.
        const std::optional<Doc> shown = races::shownTrack(race, _trackChanged, _pickedTrack);
        // The key decides whether typed text survives. As long as it is the same, _keep returns
        // the existing form; a different stored result changes the hash and so brings a new form.
        // The generation number forces a new form while the result stays the same.
        const std::string key = "resultForm_" + std::to_string(_resultFormGen) + "_" + std::to_string(std::hash<std::string>{}(result.dump()));
        // The factory refers to locals of this call, so it has to run inside _keep and must not be
        // stored.
        out.push_back(_keep(key, [&]() -> QWidget* {
            RaceResultForm::Given g;
            g.stored = result;
            g.save = [this](Doc values) { [[maybe_unused]] auto t = _saveResult(std::move(values)); };
            g.pickTrack = [this] { [[maybe_unused]] auto t = _pickTrack(); };
            if (shown) {
                // "Changed" without a track means removed. Nothing is written yet: the stored
                // track goes with the next save.
                g.removeTrack = [this] { setPickedTrack(true, std::nullopt); };
                g.trackBlock = _trackBlock(*shown);
                // Only a picked track may overwrite time and speed; for a stored track the saved
                // texts stand, which a manager may have corrected by hand.
                if (_trackChanged) {
                    // A file without times has no numeric "sec", so pickedSec stays empty.
                    if (const Doc* sec = field(*shown, "sec"); sec && sec->is_number()) g.pickedSec = sec->get<long long>();
                    if (const Doc* avg = field(*shown, "avg"); avg && avg->is_number()) g.pickedAvg = avg->get<double>();
                }
            }
            return new RaceResultForm(std::move(g));
        }));
    }

    out.push_back(_title(zelvori::tr("ux.zusammenfassung_227", "Zusammenfassung")));
    // Finished and dropped are counted separately, so a record with both flags counts in both
    // chips. The started number comes from the frozen snapshot instead of the records.
    long long finished = 0;
    long long dropped = 0;
    if (_repo)
        for (const auto& [id, rec] : races::raceDogDocs(*_repo, _raceId)) {
            if (boolean(rec, "finished")) ++finished;
            if (boolean(rec, "dropped")) ++dropped;
        }
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 2, 0, 2);
    // `snap` may be null, so it is read only when frozen; before the freeze the chip shows 0.
    flow->addWidget(resultChip(resultParam("ux.gestartet_88", "Gestartet: {p1}", frozen ? integer(*snap, "startedCount") : 0), "sumStarted"));
    flow->addWidget(resultChip(resultParam("ux.finish_89", "Finish: {p1}", finished), "sumFinish"));
    flow->addWidget(resultChip(resultParam("ux.drop_90", "Drop: {p1}", dropped), "sumDrop"));
    QFrame* summary = _card({chips});
    summary->setObjectName(QStringLiteral("summaryCard"));
    out.push_back(summary);
    return out;
}

// Shows the distance and point count above a sketch of the route. It takes a stored and a picked
// track alike, as shownTrack returns both in the same shape.
QWidget* RaceDetailScreen::_trackBlock(const Doc& shown) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("trackBlock"));
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(4);
    const Doc* km = field(shown, "km");
    const Doc* points = field(shown, "points");
    Doc params = Doc::object();
    // The unit and comma are part of p1, so a track without a distance reads "3 Punkte" and one
    // with it "0.12 km, 3 Punkte".
    params["p1"] = km && !km->is_null() ? asText(*km) + " km, " : std::string();
    params["p2"] = points ? asText(*points) : std::string();
    // The number only selects the singular or plural text; what is displayed comes from p2.
    const long long pointCount = points && points->is_number() ? std::llround(points->get<double>()) : 0;
    v->addWidget(raceui::text(zelvori::trCount("ux.gefahrener_track_gespeichert_87", pointCount, "✅ Gefahrener Track gespeichert: {p1}{p2} Punkte", params),
                              "trackLine"));
    const Doc* track = field(shown, "track");
    auto* sketch = new TrackSketch(track && track->is_array() ? *track : Doc::array());
    sketch->setObjectName(QStringLiteral("trackSketch"));
    v->addWidget(sketch);
    return block;
}

// Picks and reads a file but stores nothing in the race. The result is kept on the screen through
// setPickedTrack until _saveResult writes it.
QCoro::Task<> RaceDetailScreen::_pickTrack() {
    if (!mgr()) co_return;
    QPointer<RaceDetailScreen> self(this);
    const std::optional<QString> picked =
        co_await pickFileToOpen(zelvori::tr("ui.track_importieren_gpx_107", "Track importieren (GPX, FIT, TCX, CSV)"), {}, "track file");
    // Ends quietly when the screen was closed or the file dialog cancelled.
    if (!self || !picked) co_return;

    const QString path = *picked;
    Doc track;
    try {
        // The size is checked before the file is read; an oversized one is refused like any other bad file.
        const auto bytes = tracking::readTrackFile(path);
        if (!bytes) throw tracking::TrackFormatError("size");
        // The file name goes along with the bytes because its extension matters: GPX content in a
        // .kml file is refused.
        track = races::pickedTrackOf(tracking::summarizeTrack(tracking::readTrackBytes(QFileInfo(path).fileName(), *bytes)));
    } catch (const std::exception& e) {
        // The technical reason goes to the log, the user gets one message for every kind of
        // failure. An earlier pick and the typed text are left as they were.
        qWarning() << "track import:" << e.what();
        showToast(this,
                  zelvori::tr("ux.s080", "Die Datei konnte nicht importiert werden. Bitte als GPX exportieren und erneut versuchen."),
                  kDefaultBarMs);
        co_return;
    }
    setPickedTrack(true, std::move(track));
}

// Stores the result and all that follows from it: status, freeze, dog records and log entries.
// `values` is taken by value because the coroutine outlives the click that started it.
QCoro::Task<> RaceDetailScreen::_saveResult(Doc values) {
    const QString noRight =
        zelvori::tr("race.no_right", "Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen.");
    const QString notFound = zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden.");
    if (!mgr()) {
        showToast(this, noRight, kDefaultBarMs);
        co_return;
    }
    const Doc* asked = _race();
    if (!asked) {
        showToast(this, notFound, kDefaultBarMs);
        co_return;
    }
    // Only an existing result raises the question; a first save runs through without waiting.
    if (const Doc* r = field(*asked, "result"); r && !r->is_null()) {
        QPointer<RaceDetailScreen> self(this);
        const bool yes = co_await askYesNo(
            this,
            zelvori::tr("ux.es_gibt_bereits_ein_gespeich_224",
                        "Es gibt bereits ein gespeichertes Ergebnis für dieses Rennen. Wirklich überschreiben?"),
            zelvori::tr("ux.abbrechen_226", "Abbrechen"), zelvori::tr("ux.ueberschreiben_225", "Überschreiben"));
        if (!self || !yes) co_return;
    }
    // From here on no waiting: every write below works on the race as it stands now.
    if (!_repo || !mgr()) {
        showToast(this, noRight, kDefaultBarMs);
        co_return;
    }
    const Doc* now = _race();
    if (!now) {
        showToast(this, notFound, kDefaultBarMs);
        co_return;
    }
    // A copy, since _patch below changes the stored race while the old status and snapshot are
    // still needed.
    const Doc race = *now;
    const std::string finalStatus = str(values, "finalStatus");
    // An empty status means that the final status is unknown. This stands before the first write,
    // so nothing is stored in that case.
    const std::string newStatus = races::raceStatusForFinal(finalStatus);
    if (newStatus.empty()) co_return;
    const Doc newResult = races::resultWithTrack(values, races::shownTrack(race, _trackChanged, _pickedTrack));
    DogRepository& repo = *_repo;

    // Logged before the patch with the old value as "before"; saving with the same status again
    // adds no such entry.
    const Doc* present = field(race, "status");
    if (!present || asText(*present) != newStatus)
        races::raceLog(repo, _raceId, "status", present ? *present : Doc(), Doc(newStatus));
    Doc fields = Doc::object();
    // Result and status go out in one patch, so no reader sees one without the other.
    fields["result"] = newResult;
    fields["status"] = newStatus;
    if (!_patch(fields)) co_return;

    const Doc* snap = field(race, "startSnapshot");
    // A race that had not started is frozen now, judged by the old status in `race`, as the new
    // one is already stored. This has to come before the loop below, which works on the dog
    // records that the freeze creates. A race already under way is left without a snapshot.
    if ((!snap || snap->is_null()) && !races::raceStarted(race)) races::raceFreeze(repo, _raceId);

    std::optional<double> distance;
    if (const Doc* d = field(race, "distance"); d && d->is_number()) distance = d->get<double>();
    for (const auto& [id, record] : races::raceDogDocs(repo, _raceId)) {
        // A null patch means that this record needs no change, which saves an empty write.
        const Doc patch = races::raceDogResultPatch(finalStatus, record, distance);
        if (!patch.is_null()) repo.patch("raceDogs", id, patch);
    }
    races::raceLog(repo, _raceId, "result", nullptr, Doc(finalStatus));
    // The track is part of the stored result now, so the pending pick is cleared and the form
    // shows the stored one.
    setPickedTrack(false, std::nullopt);
}

// Hands the race to the analysis page as a document and rows of text built for this purpose;
// nothing is stored.
void RaceDetailScreen::_openAnalysis(const Doc& race) {
    if (!_repo) return;
    // The name lookup may be called after the repository is gone; the guarded pointer makes it
    // return an empty name then.
    QPointer<DogRepository> repo = _repo;
    const races::NameOf nameOf = [repo](const std::string& id) { return repo ? repo->nameOf(id) : std::string(); };
    Doc args = Doc::object();
    args["trainingId"] = "";
    args["doc"] = races::raceAnalysisDoc(race);
    args["results"] = races::raceAnalysisRows(race, races::raceDogDocs(*_repo, _raceId), nameOf);
    args["resultsTitle"] = zelvori::tr("ana.result", "Ergebnis").toStdString();
    openPage(this, "TrainingAnalysisScreen", *_repo, args, zelvori::tr("ana.title", "Auswertung"));
}

}  // namespace zelvori::screens
