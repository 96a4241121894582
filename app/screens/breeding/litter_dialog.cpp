// The litter dialog and a litter's stage tasks. Saving a litter makes its
// pregnancy born; a new litter then offers to create its pups.

#include "breeding/br_cascade.h"
#include "breeding/br_records.h"
#include "breeding/br_tasks.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/record_dialogs.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

// The state of one open litter form, shared by the body's fields and the step that reads them.
// Texts stay in their inputs until saving, while pregnancy, birth date and caesarean flag are
// written here by callbacks.
struct LitterForm {
    // A plain pointer: brLitterDialog creates the controller and disposes of it once the dialog
    // has closed.
    BrPairController* pair = nullptr;
    // An empty pregId means that the litter is not linked to a pregnancy.
    std::string pregId, birth;
    bool csection = false;
    std::unique_ptr<BrTextInput> name = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> birthStart = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> birthEnd = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> total = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> alive = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> stillborn = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> complications = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> notes = std::make_unique<BrTextInput>();
};

QWidget* litterField(BrTextInput* input, const QString& label, const char* name, const BrTextOpts& opts = {}) {
    QWidget* w = brText(input, label, opts);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Builds the fields from the current form state, so the form must be filled before the first call.
// With the repository gone it returns an empty widget.
QWidget* litterBody(const std::shared_ptr<LitterForm>& f, DogRepository* repo) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("litterBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!repo) return body;
    // The callbacks hold the form weakly, so the widgets do not keep it alive, and a callback that
    // fires after its end does nothing.
    std::weak_ptr<LitterForm> weak = f;
    QPointer<DogRepository> r = repo;
    auto* preg = brSelect(zelvori::tr("ux.traechtigkeit_158", "Trächtigkeit"), f->pregId,
                          breeding::brPregChoices(breeding::brDataOf(*repo)), [weak, r](const std::string& v) {
                              auto s = weak.lock();
                              if (!s || !r) return;
                              s->pregId = v;
                              const auto& pregs = r->collection("brPreg");
                              const auto it = v.empty() ? pregs.end() : pregs.find(v);
                              // Choosing a pregnancy copies its dam and sire into the pair fields.
                              // Choosing none, or one no longer stored, changes only the link and
                              // leaves the pair as it was.
                              if (it != pregs.end())
                                  s->pair->set(brTextOf(it->second, "damId"), breeding::brSireFromDoc(it->second));
                          });
    preg->setObjectName(QStringLiteral("litterPreg"));
    col->addWidget(preg);
    col->addWidget(new BrPairFields(f->pair, repo));
    col->addWidget(litterField(f->name.get(), zelvori::tr("ux.wurfname_wurfkennung_159", "Wurfname / Wurfkennung"), "litterName"));
    auto* birth = new BrDateField(zelvori::tr("br.birth", "Geburtsdatum"), f->birth, [weak](const std::string& v) {
        if (auto s = weak.lock()) s->birth = v;
    }, true);
    birth->setObjectName(QStringLiteral("litterBirth"));
    col->addWidget(brDateBox(birth));
    const BrTextOpts clock{.hint = QStringLiteral("HH:MM")};
    col->addWidget(brSideBySide(
        {litterField(f->birthStart.get(), zelvori::tr("ux.beginn_der_geburt_160", "Beginn der Geburt"), "litterBirthStart", clock),
         litterField(f->birthEnd.get(), zelvori::tr("ux.ende_der_geburt_161", "Ende der Geburt"), "litterBirthEnd", clock)}));
    // This is a hint for input methods, not a check; the counts remain text and are parsed when
    // the form is read.
    const BrTextOpts count{.kt = Qt::ImhFormattedNumbersOnly};
    col->addWidget(brSideBySide(
        {litterField(f->total.get(), zelvori::tr("ux.welpen_gesamt_162", "Welpen gesamt"), "litterTotal", count),
         litterField(f->alive.get(), zelvori::tr("ux.lebend_geboren_163", "lebend geboren"), "litterAlive", count),
         litterField(f->stillborn.get(), zelvori::tr("ux.tot_geboren_164", "tot geboren"), "litterStillborn", count)}));
    auto* cs = new QCheckBox(zelvori::tr("br.csection", "Kaiserschnitt"));
    cs->setObjectName(QStringLiteral("litterCsection"));
    cs->setChecked(f->csection);
    // Connected after setChecked, so the initial state does not trigger the callback.
    QObject::connect(cs, &QCheckBox::toggled, cs, [weak](bool on) {
        if (auto s = weak.lock()) s->csection = on;
    });
    auto* csBox = new QWidget;
    auto* csCol = new QVBoxLayout(csBox);
    csCol->setContentsMargins(0, 0, 0, 10);
    csCol->addWidget(cs);
    col->addWidget(csBox);
    col->addWidget(litterField(f->complications.get(), zelvori::tr("ux.komplikationen_165", "Komplikationen"), "litterCompl"));
    col->addWidget(litterField(f->notes.get(), zelvori::tr("ux.notizen_166", "Notizen"), "litterNotes", {.lines = 2}));
    return body;
}

// Free texts are trimmed only here, on reading, so the user's typing is not altered while the
// dialog is open.
std::string litterTrimmed(const BrTextInput* input) { return input->text().trimmed().toStdString(); }

}  // namespace

// Opens the form for litter id, or for a new one when id is empty, with fromPreg as a possible
// source of its starting values. Reading the form produces a whole record; storing it, updating
// linked records and offering pups follow in that order after the dialog has closed.
QCoro::Task<> brLitterDialog(QWidget* context, DogRepository* repo, std::string id, std::string fromPreg) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    // An id that is no longer in the collection counts as new. The flag is fixed before the dialog
    // opens and later decides whether pups are offered.
    const bool stored = !id.empty() && r->collection("brLit").count(id);
    const Doc start = breeding::brLitterStart(breeding::brDataOf(*r), id, fromPreg, brTodayIso());

    auto f = std::make_shared<LitterForm>();
    f->pair = new BrPairController(brTextOf(start, "damId"), breeding::brSireFromDoc(start));
    f->pregId = brTextOf(start, "pregId");
    f->birth = brTextOf(start, "birth");
    const Doc* cs = field(start, "csection");
    // A missing value or one that is not a boolean counts as no caesarean; the type is tested
    // before the value is read.
    f->csection = cs && cs->is_boolean() && cs->get<bool>();
    // Pairs each input with its record key. The same keys are written back in the read step below,
    // so a new text field needs an entry in both places.
    const std::pair<BrTextInput*, const char*> texts[] = {
        {f->name.get(), "name"},   {f->birthStart.get(), "birthStart"}, {f->birthEnd.get(), "birthEnd"},
        {f->total.get(), "total"}, {f->alive.get(), "alive"},           {f->stillborn.get(), "stillborn"},
        {f->complications.get(), "compl"}, {f->notes.get(), "notes"}};
    for (const auto& [input, key] : texts) input->setText(QString::fromStdString(brTextOf(start, key)));

    // Body and read step each hold the form strongly, which keeps it alive for the weak callbacks
    // while the dialog is in use.
    const BrModal::Body body = [f, r](QWidget*, const BrModal::Redraw&) { return litterBody(f, r); };
    // Turns the form into a record, or returns nothing if the repository is gone, the pair cannot
    // be read or the check fails. In the last case the check's message is handed to fail first.
    const std::function<std::optional<Doc>(const BrModal::Fail&)> read = [f, r, start](const BrModal::Fail& fail) -> std::optional<Doc> {
        if (!r) return std::nullopt;
        const auto sire = f->pair->readPair(fail);
        if (!sire) return std::nullopt;
        const breeding::BrData data = breeding::brDataOf(*r);
        breeding::BrLitterNums n{breeding::_int(f->total->text().toStdString()), breeding::_int(f->alive->text().toStdString()),
                                 breeding::_int(f->stillborn->text().toStdString())};
        // The check gets the numbers as entered. Only once they pass are they run through the
        // derivation, and the derived numbers are the ones stored.
        if (const auto msg = breeding::brLitterCheck(data, n.alive, f->birth, f->pair->damId(), f->pregId, n.stillborn,
                                                     brTodayIso(), n.total)) {
            fail(*msg);
            return std::nullopt;
        }
        n = breeding::brLitterDerive(n);
        const auto preg = f->pregId.empty() ? data.pregs.end() : data.pregs.find(f->pregId);
        // Null both without a link and when the chosen pregnancy is no longer in the data. The
        // chosen id is written to the record either way.
        const Doc* linked = preg == data.pregs.end() ? nullptr : &preg->second;
        Doc out = Doc::object();
        out["pregId"] = f->pregId;
        out["damId"] = f->pair->damId();
        // The starting record and the linked pregnancy are passed along as further places to find
        // the dam's name.
        out["damName"] = breeding::brDamNameFor(data, f->pair->damId(), {&start, linked});
        const Doc sireFields = breeding::brSirePatch(data, *sire);
        // The sire takes several keys, depending on the patch, so they are merged into the record
        // one by one.
        for (const auto& [k, v] : sireFields.items()) out[k] = v;
        out["name"] = litterTrimmed(f->name.get());
        out["birth"] = f->birth;
        out["birthStart"] = litterTrimmed(f->birthStart.get());
        out["birthEnd"] = litterTrimmed(f->birthEnd.get());
        out["total"] = breeding::brCountValue(n.total);
        out["alive"] = breeding::brCountValue(n.alive);
        out["stillborn"] = breeding::brCountValue(n.stillborn);
        out["csection"] = f->csection;
        out["compl"] = litterTrimmed(f->complications.get());
        out["notes"] = litterTrimmed(f->notes.get());
        return out;
    };
    const auto result = co_await brModal<Doc>(context, body, zelvori::tr("br.t_litter", "Wurf"), false, read);
    // Done before the result is tested, so that a cancelled dialog releases the controller as
    // well. The record already holds its own copy of the pair.
    f->pair->dispose();
    // Only the repository matters here: a litter that was saved is stored even if the calling
    // widget has gone meanwhile.
    if (!result || !r) co_return;
    const auto litterId = brStoreRecord(*r, "brLit", id, stored, *result);
    if (!litterId) co_return;
    // The data is read afresh after storing, so the effects are worked out with the new litter
    // included. If storing gave no id, none of this runs.
    breeding::brApply(*r, breeding::brLinkEffectsLitter(breeding::brDataOf(*r), *result));
    breeding::brRetime(*r);

    // Only a litter entered as new asks for its pups, and only while its caller is shown.
    if (stored || !brShown(ctx)) co_return;
    // Suggests the number born alive and falls back to the total: alive 6 of total 8 suggests 6,
    // while an empty alive with total 8 suggests 8.
    std::string initial = brTextOf(*result, "alive");
    if (initial.empty()) initial = brTextOf(*result, "total");
    co_await brAskPups(ctx, r, *litterId, zelvori::tr("ux.wie_viele_welpen_anlegen_167", "Wie viele Welpen anlegen?"),
                       QString::fromStdString(initial));
}

// Creates the tasks for a litter's stages and reports how many were added. No specs means that a
// date is missing, so the user is asked for one and nothing is created.
QCoro::Task<> brLitterTasks(QWidget* context, DogRepository* repo, std::string litterId) {
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    const auto specs = breeding::brLitterTaskSpecs(breeding::brDataOf(*r), litterId);
    if (!specs) {
        brToast(context, zelvori::tr("ux.s019", "Bitte ein Datum eintragen."));
        co_return;
    }
    const int made = breeding::brMakeTasks(*r, *specs);
    // The tasks are already made at this point; a hidden caller only misses the message.
    if (!brShown(context)) co_return;
    // A count below 1 means that nothing new was needed, so repeating the action gives a notice
    // instead of "0" tasks.
    brToast(context, made < 1 ? zelvori::tr("ux.s101", "Alle Termine sind bereits angelegt.")
                              : zelvori::trCount("br.tasks_made", made, "{n} Termine als Aufgaben angelegt."));
}

}  // namespace zelvori::screens
