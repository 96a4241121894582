// The pregnancy dialog, a vet appointment of a pregnancy and its stage tasks.

#include "breeding/br_cascade.h"
#include "breeding/br_records.h"
#include "breeding/br_tasks.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/record_dialogs.h"

#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

// What the open pregnancy dialog edits. It lives outside the widgets, so the values survive when
// choosing a mating rebuilds the body.
struct PregForm {
    BrPairController* pair = nullptr;
    std::string matingId, status, confirmDate, due;
    std::unique_ptr<BrTextInput> estPups = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> special = std::make_unique<BrTextInput>();
};

// Builds the fields from the form, on opening and again after every redraw. A callback that
// changes what other fields display therefore writes to the form first and then asks for a redraw.
QWidget* pregBody(const std::shared_ptr<PregForm>& f, DogRepository* repo, const BrModal::Redraw& redraw) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("pregBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // An empty body is enough here, since without a repository there are no matings or dogs to
    // choose from.
    if (!repo) return body;
    std::weak_ptr<PregForm> weak = f;
    QPointer<DogRepository> r = repo;
    auto* mating = brSelect(zelvori::tr("ux.deckung_153", "Deckung"), f->matingId,
                            breeding::brMatingChoices(breeding::brDataOf(*repo)), [weak, r, redraw](const std::string& v) {
                                auto s = weak.lock();
                                if (!s || !r) return;
                                // Stored before the lookup, so that choosing no mating is
                                // remembered too. In that case the pair and the due day stay as
                                // they were.
                                s->matingId = v;
                                const auto& matings = r->collection("brMat");
                                const auto it = v.empty() ? matings.end() : matings.find(v);
                                if (it == matings.end()) return;
                                // The mating decides the pair: whatever dam and sire were entered
                                // before are replaced, unlike the due day below.
                                s->pair->set(brTextOf(it->second, "damId"), breeding::brSireFromDoc(it->second));
                                // A due day already entered stays as it is.
                                if (s->due.empty()) s->due = breeding::brDueFrom(&it->second);
                                // Comes last because the rebuilt fields take their contents from
                                // the form.
                                redraw();
                            });
    mating->setObjectName(QStringLiteral("pregMating"));
    col->addWidget(mating);
    col->addWidget(new BrPairFields(f->pair, repo));
    auto* status = brSelect(zelvori::tr("ux.status_154", "Status"), f->status, breeding::brPregStatus(),
                            [weak](const std::string& v) {
                                if (auto s = weak.lock()) s->status = v;
                            });
    status->setObjectName(QStringLiteral("pregStatus"));
    col->addWidget(status);
    auto* confirm = new BrDateField(zelvori::tr("br.confirm_date", "Datum der Bestätigung"), f->confirmDate,
                                    [weak](const std::string& v) {
                                        if (auto s = weak.lock()) s->confirmDate = v;
                                    },
                                    true);
    confirm->setObjectName(QStringLiteral("pregConfirm"));
    col->addWidget(brDateBox(confirm));
    auto* due = new BrDateField(zelvori::tr("br.due", "Erwarteter Geburtstermin"), f->due, [weak](const std::string& v) {
        if (auto s = weak.lock()) s->due = v;
    }, true);
    due->setObjectName(QStringLiteral("pregDue"));
    col->addWidget(brDateBox(due));
    // The hint only suggests a number keyboard and does not stop other characters, so the text is
    // converted to a count when the dialog is read.
    auto* est = brText(f->estPups.get(), zelvori::tr("ux.geschaetzte_anzahl_welpen_155", "Geschätzte Anzahl Welpen"),
                       {.kt = Qt::ImhFormattedNumbersOnly});
    est->setObjectName(QStringLiteral("pregEstPups"));
    col->addWidget(est);
    auto* special = brText(f->special.get(), zelvori::tr("ux.besonderheiten_156", "Besonderheiten"), {.lines = 2});
    special->setObjectName(QStringLiteral("pregSpecial"));
    col->addWidget(special);
    return body;
}

// What the open appointment dialog edits; the day is filled in by brPregVet before the body is
// first built.
struct VetForm {
    std::string kind = "us";
    std::string day;
    std::unique_ptr<BrTextInput> name = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> time = std::make_unique<BrTextInput>();
};

QWidget* vetBody(const std::shared_ptr<VetForm>& f, const BrModal::Redraw& redraw) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("vetBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    std::weak_ptr<VetForm> weak = f;
    auto* kind = brSelect(zelvori::tr("br.vet_what", "Was wird gemacht?"), f->kind, breeding::brVetKinds(),
                          [weak, redraw](const std::string& v) {
                              auto s = weak.lock();
                              if (!s) return;
                              // Remembered before the kind is overwritten. A redraw is needed only
                              // when the name field appears or disappears: "us" to "other"
                              // rebuilds the body, while a change between two other kinds leaves
                              // it alone.
                              const bool wasOther = s->kind == "other";
                              s->kind = v;
                              if (wasOther != (v == "other")) redraw();
                          });
    kind->setObjectName(QStringLiteral("vetKind"));
    col->addWidget(kind);
    // Only the widget depends on the kind. The typed name stays in the form, so it is back when
    // "other" is chosen again.
    if (f->kind == "other") {
        auto* name = brText(f->name.get(), zelvori::tr("br.vet_other_name", "Bezeichnung"));
        name->setObjectName(QStringLiteral("vetName"));
        col->addWidget(name);
    }
    auto* day = new BrDateField(zelvori::tr("repx.date", "Datum"), f->day, [weak](const std::string& v) {
        if (auto s = weak.lock()) s->day = v;
    }, false);
    day->setObjectName(QStringLiteral("vetDay"));
    col->addWidget(brDateBox(day));
    auto* time = brText(f->time.get(), zelvori::tr("ux.uhrzeit_hh_mm_optional_157", "Uhrzeit (HH:MM, optional)"),
                        {.hint = QStringLiteral("09:30")});
    time->setObjectName(QStringLiteral("vetTime"));
    col->addWidget(time);
    return body;
}

// Reports how many tasks were really created. Zero is no failure here: it tells the user that the
// appointments already exist.
void pregTasksMade(QWidget* context, int made) {
    // The toast can come after a long wait in a dialog, so brShown first decides whether the
    // screen is still there to carry it.
    if (!brShown(context)) return;
    brToast(context, made < 1 ? zelvori::tr("ux.s101", "Alle Termine sind bereits angelegt.")
                              : zelvori::trCount("br.tasks_made", made, "{n} Termine als Aufgaben angelegt."));
}

}  // namespace

// Opens a stored pregnancy by id, or a new one that can start from the mating given in fromMating.
// After saving, the record is stored first and the changes that follow from it are applied
// afterwards.
QCoro::Task<> brPregDialog(QWidget* context, DogRepository* repo, std::string id, std::string fromMating) {
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    // Worked out separately from start, because start can hold values for a new record too and so
    // does not tell the two cases apart. An id that has vanished counts as new.
    const bool stored = !id.empty() && r->collection("brPreg").count(id);
    const Doc start = breeding::brPregStart(breeding::brDataOf(*r), id, fromMating);

    auto f = std::make_shared<PregForm>();
    f->pair = new BrPairController(brTextOf(start, "damId"), breeding::brSireFromDoc(start));
    f->matingId = brTextOf(start, "matingId");
    f->status = brTextOf(start, "status");
    f->confirmDate = brTextOf(start, "confirmDate");
    f->due = brTextOf(start, "due");
    f->estPups->setText(QString::fromStdString(brTextOf(start, "estPups")));
    f->special->setText(QString::fromStdString(brTextOf(start, "special")));

    const BrModal::Body body = [f, r](QWidget*, const BrModal::Redraw& redraw) { return pregBody(f, r, redraw); };
    const std::function<std::optional<Doc>(const BrModal::Fail&)> read = [f, r, start](const BrModal::Fail& fail) -> std::optional<Doc> {
        if (!r) return std::nullopt;
        const auto sire = f->pair->readPair(fail);
        if (!sire) return std::nullopt;
        const breeding::BrData data = breeding::brDataOf(*r);
        // This check takes both dates and the mating together, and a message from it means that
        // nothing is saved. The pair was read before it, so a problem there is reported first.
        if (const auto msg = breeding::brPregCheck(data, f->confirmDate, f->due, f->matingId)) {
            fail(*msg);
            return std::nullopt;
        }
        const auto mating = f->matingId.empty() ? data.matings.end() : data.matings.find(f->matingId);
        // Null when no mating is chosen or the chosen one is gone from the data; the pregnancy can
        // be saved either way.
        const Doc* linked = mating == data.matings.end() ? nullptr : &mating->second;
        Doc out = Doc::object();
        out["matingId"] = f->matingId;
        out["damId"] = f->pair->damId();
        // The dam's name can be looked for in the record as it was opened and in the linked mating
        // as well as in the current data.
        out["damName"] = breeding::brDamNameFor(data, f->pair->damId(), {&start, linked});
        const Doc sireFields = breeding::brSirePatch(data, *sire);
        for (const auto& [k, v] : sireFields.items()) out[k] = v;
        out["status"] = f->status;
        out["confirmDate"] = f->confirmDate;
        out["due"] = f->due;
        out["estPups"] = breeding::brCountValue(breeding::_int(f->estPups->text().toStdString()));
        out["special"] = f->special->text().trimmed().toStdString();
        return out;
    };
    const auto result = co_await brModal<Doc>(context, body, zelvori::tr("br.t_preg", "Trächtigkeit"), false, read);
    f->pair->dispose();
    if (!result || !r) co_return;
    // If storing fails, the steps below must not run, or other records would be changed for a
    // pregnancy that was not saved.
    if (!brStoreRecord(*r, "brPreg", id, stored, *result)) co_return;
    // The data is read afresh here so that the link effects are worked out with the new record in
    // it. Retiming comes last, when both the record and its effects are in place.
    breeding::brApply(*r, breeding::brLinkEffectsPreg(breeding::brDataOf(*r), *result));
    breeding::brRetime(*r);
}

// Asks for one vet appointment and turns it into a task. The dialog only produces a task
// description; it is written after the dialog has closed and the pregnancy has been looked up
// again.
QCoro::Task<> brPregVet(QWidget* context, DogRepository* repo, std::string pregId) {
    // Guarded because the toast at the end needs this widget after the dialog has waited for the
    // user.
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership()) || !r->collection("brPreg").count(pregId)) co_return;
    auto f = std::make_shared<VetForm>();
    f->day = brTodayIso();
    const BrModal::Body body = [f](QWidget*, const BrModal::Redraw& redraw) { return vetBody(f, redraw); };
    const std::function<std::optional<breeding::BrTaskSpec>(const BrModal::Fail&)> read =
        [f, r, pregId](const BrModal::Fail& fail) -> std::optional<breeding::BrTaskSpec> {
        if (!r) return std::nullopt;
        if (f->day.empty()) {
            fail(zelvori::tr("ux.s019", "Bitte ein Datum eintragen."));
            return std::nullopt;
        }
        // Tasks and the day plan read the time as "HH:MM" or nothing.
        const auto time = breeding::brVetTime(f->time->text().toStdString());
        // No value means that the text could not be read as a time, which is different from a time
        // left out.
        if (!time) {
            fail(zelvori::tr("br.vet_time_bad", "Bitte die Uhrzeit als HH:MM eintragen."));
            return std::nullopt;
        }
        return breeding::brVetSpec(breeding::brDataOf(*r), pregId, f->day, f->kind, f->name->text().toStdString(), *time);
    };
    const auto spec = co_await brModal<breeding::BrTaskSpec>(context, body, zelvori::tr("br.t_vet", "Tierarzttermin"), false, read);
    // The right to edit is checked a second time, since the membership may have changed while the
    // dialog was open.
    if (!spec || !r || !breeding::brCanEdit(r->membership())) co_return;
    // Deleted meanwhile by a sync: no appointment for a pregnancy that is gone.
    if (!r->collection("brPreg").count(pregId)) co_return;
    // One description goes in, so the count is 1 for a new task and 0 if the appointment was there
    // before.
    pregTasksMade(ctx, breeding::brMakeTasks(*r, {*spec}));
}

// Creates the stage tasks of a pregnancy without a dialog. Nothing is awaited here, so the context
// can be used directly without a guard.
QCoro::Task<> brPregTasks(QWidget* context, DogRepository* repo, std::string pregId) {
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    const auto specs = breeding::brPregTaskSpecs(breeding::brDataOf(*r), pregId);
    // No list at all means that the dates needed for the stages are missing. A list whose tasks
    // all exist already goes on to the toast about that instead.
    if (!specs) {
        brToast(context, zelvori::tr("ux.s019", "Bitte ein Datum eintragen."));
        co_return;
    }
    pregTasksMade(context, breeding::brMakeTasks(*r, *specs));
}

}  // namespace zelvori::screens
