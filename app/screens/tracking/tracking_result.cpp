// The tracking tab's side of saving a run: the file import, the result card
// and the Save button's questions before the service writes.
#include "screens/tracking/tracking_screen.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/common/assess_chips.h"
#include "screens/common/file_pick.h"
#include "screens/equipment/eq_check.h"
#include "screens/tracking/tracking_service.h"
#include "tracking/gps_source.h"
#include "tracking/track_import.h"
#include "training/plan_match.h"
#include "training/run_save.h"
#include "core/lang_forms.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

// One answer of a choice dialog (outside the unnamed namespace: coroutine frames hold it).
struct CardOption {
    QString text;
    // Becomes the button's object name, so a test can find one particular answer.
    QString name;
    // Draws a line above the button. The plan question sets it on "assignNew" alone, to part that
    // answer from the plans listed before it.
    bool dividerBefore = false;
};

namespace {

QLabel* cardCaption(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size:12px;"));
    return l;
}

QFrame* cardDivider() {
    auto* d = new QFrame;
    d->setProperty("divider", true);
    d->setFrameShape(QFrame::HLine);
    return d;
}

// QDialog ends with 0 when rejected and 1 when accepted, so option codes start well above both.
// Option 0 ends the dialog with 10, and a dismissal cannot be mistaken for it.
constexpr int kFirstOption = 10;

// A dialog of options as a column of buttons; the chosen option's index, none
// when it is dismissed.
QCoro::Task<std::optional<int>> chooseOption(QWidget* contextWidget, QString objectName, QString title, QString hint,
                                             std::vector<CardOption> options) {
    QPointer<QWidget> context(contextWidget);
    // The context's window owns the dialog, so closing that window destroys the dialog even while
    // the coroutine below is still waiting for an answer.
    auto* dialog = new ZelvDialog(context ? context->window() : nullptr);
    dialog->setObjectName(objectName);
    dialog->setTitle(title);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (!hint.isEmpty()) {
        auto* text = new QLabel(hint);
        text->setObjectName(QStringLiteral("choiceHint"));
        text->setWordWrap(true);
        col->addWidget(text);
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].dividerBefore) col->addWidget(cardDivider());
        auto* b = styledButton(options[i].text, kOutlined);
        b->setObjectName(options[i].name);
        // The code is fixed per button and captured by value, because the loop counter is gone by
        // the time of a click. The third option, i = 2, closes the dialog with 12.
        const int code = kFirstOption + static_cast<int>(i);
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, code] { dialog->done(code); });
        col->addWidget(b);
    }
    dialog->setContent(content);
    // Must be taken before the wait: the raw pointer may dangle afterwards, while this one turns
    // null when the dialog is destroyed.
    QPointer<ZelvDialog> alive(dialog);
    const int answer = co_await ZelvDialog::openAndWait(dialog);
    // Gone with its window when the tab closed meanwhile.
    if (alive) alive->deleteLater();
    // Whatever lies outside the option codes counts as dismissed. With four options, 10 to 13 are
    // answers: 13 gives index 3, while 0 or 1 gives nullopt. Callers rely on the index matching
    // the order in which they pushed their options.
    if (answer < kFirstOption || answer >= kFirstOption + static_cast<int>(options.size())) co_return std::nullopt;
    co_return answer - kFirstOption;
}

}  // namespace

// Asked before the save starts and again after each of its dialogs. During a wait the user may
// change tabs, the service may go away or the result may be cleared, and each of these ends the
// save without a write.
bool TrackingScreen::_stillShown() const { return isVisible() && _service && _service->result(); }

void TrackingScreen::_importError(const QString& text) {
    // A hidden screen stays silent: neither the service's status nor a toast is set, as the user
    // has moved on from the import.
    if (!isVisible() || !_service) return;
    _service->setStatus(text);
    showToast(this, text, kDefaultBarMs);
}

bool TrackingScreen::importBytes(const QString& name, const QByteArray& bytes) {
    // A file is refused without any message while a run is being recorded. False therefore does
    // not imply that an error was shown.
    if (!_service || _service->recording()) return false;
    training::RunImport imp;
    try {
        // Reading and summarizing share one try block, so a file that fails in either step is
        // reported the same way and takeImport is never reached with half an import.
        imp.summary = tracking::summarizeTrack(tracking::readTrackBytes(name, bytes));
    } catch (const std::exception& e) {
        qWarning() << "track import:" << e.what();
        _importError(zelvori::tr("trk.import_failed", "Die Datei konnte nicht importiert werden."));
        return false;
    }
    // Taken over the raw bytes and not the name, so the same file picked again under another name
    // has the same hash when _apply looks for stored runs.
    imp.hash = tracking::fileHash(bytes);
    imp.format = training::trackFormat(name);
    // From here the service holds the import. The screen keeps no copy, and _apply reads it back
    // from the service's result.
    return _service->takeImport(std::move(imp));
}

QCoro::Task<> TrackingScreen::_import() {
    // The screen can be destroyed while the file picker is open, so everything after the wait goes
    // through this pointer instead of the members.
    QPointer<TrackingScreen> self(this);
    const std::optional<QString> path =
        co_await pickFileToOpen(zelvori::tr("btn.track_import", "Track importieren (GPX / FIT / TCX / CSV)"), {}, "track file");
    // No path ends the import quietly; only a file that was picked and then failed leads to a
    // message.
    if (!self || !path) co_return;
    // The size is checked before the file is read.
    const auto bytes = tracking::readTrackFile(*path);
    // An empty result means the file was not taken in, and the user sees the same text as for a
    // file that cannot be parsed.
    if (!bytes) {
        self->_importError(zelvori::tr("trk.import_failed", "Die Datei konnte nicht importiert werden."));
        co_return;
    }
    // Only the bare file name is passed on, since importBytes derives the track format from it.
    self->importBytes(QFileInfo(*path).fileName(), *bytes);
}

// Asks what to do with a run that matches a stored training. Returns "keep", "link" or "replace",
// or nullopt when the user cancels or dismisses either dialog. It writes nothing itself; _apply
// acts on the answer.
QCoro::Task<std::optional<std::string>> TrackingScreen::_dupChoice(tracking::GpsMatch match) {
    QPointer<TrackingScreen> self(this);
    // Stays an empty object when there is no repository or the training is not found, so the hint
    // line below still gets a document to describe.
    Doc matched = Doc::object();
    if (_repo)
        if (const Doc* t = findDoc(_repo->collection("trainings"), match.id)) matched = *t;
    std::vector<CardOption> options;
    options.push_back({zelvori::tr("trk.dup_keep", "Vorhandene Aufzeichnung behalten"), QStringLiteral("dupKeep")});
    options.push_back({zelvori::tr("trk.dup_link", "Neue Aufzeichnung mit der bestehenden Aktivität verknüpfen (keine doppelten Kilometer)"),
                       QStringLiteral("dupLink")});
    options.push_back({zelvori::tr("trk.dup_replace", "Vorhandene GPS-Aufzeichnung bewusst ersetzen"), QStringLiteral("dupReplace")});
    options.push_back({zelvori::tr("trk.dup_cancel", "Import abbrechen"), QStringLiteral("dupCancel")});
    const auto picked = co_await chooseOption(this, QStringLiteral("trkDupDialog"),
                                              zelvori::tr("trk.dup_head", "Für diese Aktivität existiert bereits eine GPS-Aufzeichnung."),
                                              training::duplicateLine(match.kind, matched), options);
    // The numbers are positions in the list above: 0 keep, 1 link, 2 replace, 3 cancel. Reordering
    // the options means changing these checks too.
    if (!picked || *picked == 3) co_return std::nullopt;
    if (*picked == 0) co_return std::string("keep");
    if (*picked == 1) co_return std::string("link");
    // Only "replace" gets this far, and it needs the screen again for a second dialog. The answers
    // above return without touching it, so they need no such check.
    if (!self || !self->isVisible()) co_return std::nullopt;

    auto* dialog = new ZelvDialog(window());
    dialog->setObjectName(QStringLiteral("trkReplaceDialog"));
    dialog->setTitle(zelvori::tr("trk.rep_q", "Wirklich ersetzen?"));
    auto* text = new QLabel(zelvori::tr("trk.rep_t", "Strecke und Kilometer des Trainings werden mit den neuen GPS-Daten überschrieben."));
    text->setWordWrap(true);
    dialog->setContent(text);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("replaceCancel"));
    auto* go = styledButton(zelvori::tr("trk.dup_replace_go", "Ersetzen"), kFilled);
    go->setObjectName(QStringLiteral("replaceGo"));
    // Closing the dialog in any way other than "Ersetzen" gives a result that is not Accepted, and
    // the check after the wait turns that into nullopt. Nothing is overwritten without the
    // explicit second yes.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->addAction(cancel);
    dialog->addAction(go);
    QPointer<ZelvDialog> alive(dialog);
    const int answer = co_await ZelvDialog::openAndWait(dialog);
    if (alive) alive->deleteLater();
    if (answer != QDialog::Accepted) co_return std::nullopt;
    co_return std::string("replace");
}

QCoro::Task<> TrackingScreen::_apply() {
    // The flag turns away a second click on Save while a question is open, which would otherwise
    // start a second chain of dialogs for the same run. This return comes before the guard below
    // exists, so the refused call does not reset the flag of the running one.
    if (_applying || !_stillShown() || !_repo || !_session) co_return;
    QPointer<TrackingScreen> self(this);
    // Resets the flag on every way out, be it one of the many early returns or an exception.
    // Without it a cancelled question would leave Save dead. The pointer is checked because the
    // screen may be destroyed before the coroutine ends.
    struct Busy {
        QPointer<TrackingScreen> screen;
        ~Busy() {
            if (screen) screen->_applying = false;
        }
    } busy{self};
    _applying = true;
    // The repository is pinned for the whole save. If the screen has been given another one after
    // a wait, the test below fails and the save stops, so answers about one set of trainings are
    // not applied to another.
    QPointer<DogRepository> repo(_repo.data());
    // Holds copies of the guarded pointers, so it can be called even after the screen is gone. The
    // order matters: self is tested before anything is read through it.
    auto shown = [self, repo] { return self && self->_stillShown() && repo && self->_repo == repo; };
    // Copied, not referenced, because the service's result can be cleared while a dialog is open.
    const std::optional<training::RunImport> imp = _service->result()->imp;
    const std::string uid = repo->uid();

    // 1. The run may be stored already.
    if (imp) {
        // Only an imported file is compared with stored trainings. A run recorded live has no
        // import and goes straight to step 2.
        const auto matches = tracking::findGpsMatches(repo->collection("trainings"), imp->hash, imp->summary);
        if (!matches.empty()) {
            // If several trainings match, the question is about the first one only.
            const tracking::GpsMatch match = matches.front();
            const auto answer = co_await _dupChoice(match);
            // A cancelled question leaves the result in place, so the card stays and Save can be
            // pressed again.
            if (!shown() || !answer) co_return;
            if (*answer == "keep") {
                // No training is patched on this path; the stored recording stays as it was and
                // the service only gets the message to show.
                self->_service->_clear("trk.kept", "Vorhandene Aufzeichnung behalten.");
                co_return;
            }
            if (*answer == "link") {
                // Deleted meanwhile: nothing to link, the result waits for the next try.
                const Doc* training = findDoc(repo->collection("trainings"), match.id);
                if (!training) co_return;
                // The patch carries the "gps" field and nothing else. The training's distance is
                // not part of it, so linking a second recording of the same run does not count its
                // kilometres twice. The existing "gps" value is merged with the new entry, not
                // replaced.
                Doc fields = Doc::object();
                fields["gps"] = tracking::mergeGpsInfo(training->value("gps", Doc()), uid, imp->format, imp->hash,
                                                       tracking::activityId(imp->summary), zelvori::now().toMSecsSinceEpoch());
                try {
                    repo->patch("trainings", match.id, fields);
                } catch (const std::exception& e) {
                    // The patch was refused, so the result is not cleared: the reason appears as
                    // status and the user can try again.
                    self->_service->setStatus(QString::fromStdString(e.what()));
                    co_return;
                }
                self->_service->_clear("trk.linked", "Verknüpft, Kilometer unverändert.");
                co_return;
            }
            // Replacing aims the save at the matched training. With the flag set, steps 2 and 3
            // are both skipped, since the user has already chosen the training and agreed to
            // overwrite its kilometres.
            self->_service->setPlanId(match.id);
            self->_service->setReplacing(true);
        }
    }

    // 2. A nearby open plan, so the run does not end up twice.
    if (self->_service->planId().empty() && !self->_service->replacing()) {
        const bool manager = isManager(self->_session->role());
        // Kept as a local list, so the index picked later still points to the plan that was shown,
        // even if the collection changes during the wait.
        const DocList candidates = training::planCandidates(repo->collection("trainings"), zelvori::now(), uid, manager);
        if (!candidates.empty()) {
            std::vector<CardOption> options;
            for (const auto& [id, plan] : candidates)
                options.push_back({training::candidateLabel(plan), QStringLiteral("assign_") + qs(id)});
            // The two fixed answers follow the plans, so their index depends on how many there
            // are. With two candidates, 0 and 1 are plans, 2 is "assignNew" and 3 is
            // "assignCancel".
            options.push_back({zelvori::tr("trk.assign_new", "Nein, als neues Training speichern"), QStringLiteral("assignNew"), true});
            options.push_back({zelvori::tr("btn.cancel", "Abbrechen"), QStringLiteral("assignCancel")});
            const auto picked = co_await chooseOption(
                this, QStringLiteral("trkAssignDialog"), zelvori::tr("trk.assign_title", "Zu einem geplanten Training zuordnen?"),
                zelvori::tr("trk.assign_hint",
                            "Es gibt noch offene Pläne. Ordnest du den Lauf einem Plan zu, bleibt es bei einem Eintrag statt zwei."),
                options);
            // An index above the number of candidates is the cancel button; an equal one means a
            // new training. With two candidates 3 returns here, while 2 passes on and leaves the
            // plan id empty.
            if (!shown() || !picked || *picked > static_cast<int>(candidates.size())) co_return;
            if (*picked < static_cast<int>(candidates.size())) self->_service->setPlanId(candidates[*picked].first);
        }
    }

    // 3. A done plan with kilometres: only the track, or the kilometres too.
    if (imp && !self->_service->replacing()) {
        // Read afresh, because step 2 may just have set it.
        const std::string planId = self->_service->planId();
        // This pointer into the collection is used only before the next wait. The code after the
        // dialog works through the service instead, as the entry may have changed by then.
        const Doc* plan = planId.empty() ? nullptr : findDoc(repo->collection("trainings"), planId);
        if (plan && textOf(*plan, "status") == "durchgeführt" && training::hasKm(*plan)) {
            std::vector<CardOption> options;
            options.push_back({zelvori::tr("trk.km_track", "Nur die GPS-Strecke ergänzen, Kilometer bleiben"), QStringLiteral("kmTrack")});
            options.push_back({zelvori::tr("trk.km_replace", "Kilometer durch die GPS-Daten ersetzen"), QStringLiteral("kmReplace")});
            options.push_back({zelvori::tr("btn.cancel", "Abbrechen"), QStringLiteral("kmCancel")});
            const auto picked = co_await chooseOption(this, QStringLiteral("trkKmDialog"),
                                                      zelvori::tr("trk.km_title", "Dieses Training hat schon Kilometer"), QString(), options);
            if (!shown() || !picked || *picked == 2) co_return;
            // Set for both answers, so choosing to replace the kilometres also undoes a "track
            // only" from an earlier attempt.
            self->_service->setTrackOnly(*picked == 0);
        }
    }

    // 4. The writes.
    try {
        // No wait lies between the last check and this call, so the screen and service tested
        // there are still the ones used here.
        self->_service->_saveImpl();
    } catch (const std::exception& e) {
        // A refused local write: the result stays for another try.
        if (self && self->_service) self->_service->setStatus(QString::fromStdString(e.what()));
    }
}

void TrackingScreen::_resultCard() {
    // The service and its result are dereferenced unchecked, so the caller must make sure both
    // exist. The card is filled from the service's state, and its inputs write back there, which
    // lets a rebuilt card show earlier choices.
    TrackingService& svc = *_service;
    // The reference above serves only while the card is being built. The signal handlers run
    // later, when the service may be gone, so they capture this guarded pointer.
    QPointer<TrackingService> service(_service);
    const PendingRun& run = *svc.result();
    const ZelvColors& c = ZelvColors::of(this);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("trkResultCard"));
    card->setStyleSheet(QStringLiteral("QFrame#trkResultCard { background:%1; border:1px solid %2; border-radius:10px; }")
                            .arg(c.surface.name(), c.border.name()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);

    // 1.–2. The figures and, for a file, what it holds.
    auto* summary = new QLabel(training::runSummaryLine(run.run));
    summary->setObjectName(QStringLiteral("trkSummary"));
    summary->setWordWrap(true);
    summary->setStyleSheet(QStringLiteral("font-weight:bold; border:none;"));
    col->addWidget(summary);
    if (run.imp) {
        auto* preview = new QLabel(training::importPreview(run.imp->summary));
        preview->setObjectName(QStringLiteral("trkPreview"));
        preview->setWordWrap(true);
        preview->setStyleSheet(QStringLiteral("color:%1; font-size:12px; border:none;").arg(c.muted.name()));
        col->addWidget(preview);
    }

    if (DogRepository* repo = _repo.data()) {
        const DocMap& trainings = repo->collection("trainings");
        // Null both for a run without a plan and for a plan id no longer in the collection; the
        // sections below treat the two alike.
        const Doc* plan = svc.planId().empty() ? nullptr : findDoc(trainings, svc.planId());
        const bool planDone = plan && textOf(*plan, "status") == "durchgeführt";

        // 3. The plan the run belongs to.
        const bool manager = isManager(_session && _session->membership() ? _session->role() : repo->membership().role);
        col->addWidget(cardCaption(zelvori::tr("field.plan", "Zugehöriger Plan (optional)")));
        auto* planBox = _combo("trkResultPlan");
        // The empty item data is what setPlanId receives for "no plan", and an empty plan id is
        // what makes _apply look for open plans in step 2.
        planBox->addItem(zelvori::tr("ui.neuer_lauf_ohne_plan_127", "— neuer Lauf ohne Plan —"), QString());
        for (const auto& choice :
             training::resultPlanChoices(trainings, repo->uid(), manager, run.imp.has_value(), zelvori::now().date())) {
            planBox->addItem(choice.label, qs(choice.id));
            // The item just added is the last, so its index is the count minus one: the first
            // choice after the fixed entry gets 1. If the current plan is not among the choices,
            // the "no plan" entry stays selected.
            if (choice.id == svc.planId()) planBox->setCurrentIndex(planBox->count() - 1);
        }
        // QComboBox emits activated only when the user picks an entry, not for setCurrentIndex, so
        // building the card does not write to the service.
        connect(planBox, &QComboBox::activated, this, [service, planBox](int i) {
            if (service) service->setPlanId(planBox->itemData(i).toString().toStdString());
        });
        col->addWidget(planBox);

        // 4. A dog team for a run without one.
        const DocMap& teams = repo->collection("teams");
        // Also true for a plan marked "auto" that has no team yet. Any other plan hides the
        // choice, even one without a team.
        const bool teamless = !plan || (boolean(*plan, "auto") && textOf(*plan, "teamId").empty());
        if (!teams.empty() && teamless) {
            col->addWidget(cardCaption(zelvori::tr("trk.team_opt", "Vurizaz (optional)")));
            auto* teamBox = _combo("trkResultTeam");
            teamBox->addItem(zelvori::tr("trk.no_team", "— ohne Vurizaz —"), QString());
            std::vector<std::pair<QString, std::string>> named;
            for (const auto& [id, team] : teams) named.emplace_back(qtextOf(team, "name"), id);
            // Teams with equal names keep the order they have in the collection, so the list does
            // not shuffle between rebuilds.
            std::stable_sort(named.begin(), named.end(),
                             [](const auto& a, const auto& b) { return nameLess(a.first, b.first); });
            for (const auto& [name, id] : named) {
                teamBox->addItem(name, qs(id));
                if (id == svc.teamId()) teamBox->setCurrentIndex(teamBox->count() - 1);
            }
            connect(teamBox, &QComboBox::activated, this, [service, teamBox](int i) {
                if (service) service->setTeamId(teamBox->itemData(i).toString().toStdString());
            });
            col->addWidget(teamBox);
        }

        // 5. The dogs' quick rating.
        if (!(run.imp && svc.trackOnly()) && !planDone) {
            // Ratings are left out when an import only adds its track and when the plan is already
            // done. A run without dogs to rate gets no empty heading either.
            const auto dogs = svc._ratedDogs(*repo);
            if (!dogs.empty()) col->addWidget(_ratingsBlock(dogs));
        }

        // 6. The vehicles' check.
        const DocList vehicles = svc._planVeh(*repo);
        // Without vehicles the whole check block is left out.
        if (!vehicles.empty()) {
            auto* block = new EqCheckBlock(vehicles, svc.eqChecks(), [] {});
            block->setObjectName(QStringLiteral("trkEqCheck"));
            col->addWidget(block);
        }
    }

    // 7. Save or drop.
    auto* row = new QHBoxLayout;
    auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    save->setObjectName(QStringLiteral("trkSave"));
    // Dropping the task does not stop the coroutine; it runs on by itself through the dialogs.
    // That is why _apply guards its own pointers and flag.
    connect(save, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _apply(); });
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("trkCancel"));
    // Drops the run without asking. As the tests show, a spontaneous training nobody else changed
    // is removed, while one a manager edited stays and goes back to planned; the sled is free in
    // both cases.
    connect(cancel, &QPushButton::clicked, this, [service] {
        if (service) service->clearResult();
    });
    row->addWidget(save, 1);
    row->addWidget(cancel);
    col->addLayout(row);
    _controlsLayout->addWidget(card);
}

// Builds one entry per dog from the ratings the service holds. The returned widget has no parent
// yet; the caller's layout takes it over.
QWidget* TrackingScreen::_ratingsBlock(const std::vector<std::string>& dogs) {
    QPointer<TrackingService> service(_service);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("trkRatings"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* heading = new QLabel(zelvori::tr("section.assessment", "Schnellbewertung"));
    heading->setObjectName(QStringLiteral("assessHeading"));
    heading->setStyleSheet(QStringLiteral("font-weight:700; margin-top:6px; border:none;"));
    col->addWidget(heading);
    for (const auto& dogId : dogs) {
        const auto& all = _service->assessments();
        const auto found = all.find(dogId);
        // A dog not rated so far is shown with a default assessment. Looking it up with find adds
        // nothing to the service's map, so merely showing the card does not create a rating.
        const load::Assessment a = found == all.end() ? load::Assessment{} : found->second;
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("assessEntry"));
        // The entries all share one object name, so the dog's id is kept as a property to tell
        // them apart.
        entry->setProperty("id", qs(dogId));
        auto* v = new QVBoxLayout(entry);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(qs(_repo ? _repo->nameOf(dogId) : dogId));
        name->setObjectName(QStringLiteral("assessName"));
        name->setStyleSheet(QStringLiteral("border:none;"));
        line->addWidget(name, 1);
        // The id is captured by value, as the loop's reference into the caller's list is no longer
        // valid when a chip is clicked.
        addAssessRatingChips(line, entry, a.status, this, [service, dogId](const std::string& status) {
            if (service) service->rate(dogId, status);
        });
        v->addLayout(line);
        // Details and note are offered only for a status other than "ok". This is decided while
        // building, so a changed rating shows or hides them only once the block is built again.
        if (a.status != "ok") {
            // The chip has just changed state, so the service's toggle follows it.
            v->addWidget(assessDetailChips(a.details, this, [service, dogId](const std::string& detail, bool) {
                if (service) service->toggleDetail(dogId, detail);
            }));
            auto* note = new QLineEdit(qs(a.note));
            note->setObjectName(QStringLiteral("assessNote"));
            note->setPlaceholderText(zelvori::tr("field.notes", "Notizen"));
            // Stores the note on each change, so its text is already in the service when Save is
            // pressed. The initial text is set before this connection exists and is therefore not
            // written back.
            connect(note, &QLineEdit::textChanged, this, [service, dogId](const QString& t) {
                if (service) service->setNote(dogId, t.toStdString());
            });
            v->addWidget(note);
        }
        v->addWidget(cardDivider());
        col->addWidget(entry);
    }
    return box;
}

}  // namespace zelvori::screens
