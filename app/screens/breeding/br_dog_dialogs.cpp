/*
 * Builds the examination form and the health summary as coroutines that wait on brModal. Both hold
 * the repository through a QPointer, since it can be destroyed while a dialog is open, and test it
 * again before later use. The examination body writes each choice into a shared state object, the
 * read callback turns that state into a plain result, and the care entry is added after the dialog
 * has returned. The health dialog collects nothing and writes nothing.
 */
#include "screens/breeding/br_dog_dialogs.h"

#include "breeding/br_dog_lists.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "core/ui/pickers.h"
#include "data/dog_repository.h"
#include "kennel/kennel.h"
#include "screens/breeding/br_controls.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

// Holds the choices outside the widgets, so a body that is built again starts from what was
// already entered. An empty dogId means no dog has been chosen yet.
struct BrExamState {
    std::string dogId;
    std::string date;
    std::string kind = "hd";
    // The body passes brText a raw pointer to this input, so the state has to live as long as the
    // notes widget uses it.
    std::unique_ptr<BrTextInput> notes = std::make_unique<BrTextInput>();
};

struct BrExamResult {
    std::string dogId, date, kind, notes;
};

// Plain text format makes markup in a name or note, such as "<b>", appear literally. The label has
// no parent yet; adding it to a widget's layout gives it an owner.
QLabel* bddLabel(const QString& text, const char* name, bool bold) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

}  // namespace

QCoro::Task<> brExamDialog(QWidget* context, DogRepository* repo) {
    QPointer<DogRepository> r = repo;
    QPointer<QWidget> ctx = context;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    auto state = std::make_shared<BrExamState>();
    state->date = brTodayIso();
    const BrModal::Body body = [state, r](QWidget*, const BrModal::Redraw&) -> QWidget* {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("brExamBody"));
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // The repository may be gone by the time the body is built; an empty widget is returned
        // instead of reading from it.
        if (!r) return w;
        const breeding::BrData data = breeding::brDataOf(*r);
        // Every dog still in the kennel, both sexes.
        breeding::BrEntries live;
        // The entries point at the dogs in data.dogs instead of copying them, so they must not be
        // used after data has gone.
        for (const auto& [id, dog] : data.dogs)
            if (!kennel::dogIsOut(dog)) live.emplace_back(id, &dog);
        std::weak_ptr<BrExamState> weak = state;
        auto* dog = new SearchPickerField(
            zelvori::tr("ped.g0", "Hund"), brDogPickItems(data, live, state->dogId),
            state->dogId.empty() ? std::nullopt : std::optional<std::string>(state->dogId),
            [weak](std::optional<std::string> v) {
                // A cleared choice arrives as nullopt and is stored as an empty id, which the read
                // callback refuses.
                if (auto s = weak.lock()) s->dogId = v.value_or(std::string());
            },
            true);
        dog->setObjectName(QStringLiteral("examDog"));
        auto* dogBox = new QWidget(w);
        auto* dogCol = new QVBoxLayout(dogBox);
        dogCol->setContentsMargins(0, 0, 0, 10);
        dogCol->addWidget(dog);
        col->addWidget(dogBox);
        auto* date = new BrDateField(zelvori::tr("repx.date", "Datum"), state->date,
                                     [weak](const std::string& v) {
                                         if (auto s = weak.lock()) s->date = v;
                                     },
                                     false);
        date->setObjectName(QStringLiteral("examDate"));
        auto* dateBox = new QWidget(w);
        auto* dateCol = new QVBoxLayout(dateBox);
        dateCol->setContentsMargins(0, 0, 0, 10);
        dateCol->addWidget(date);
        col->addWidget(dateBox);
        auto* kind = brSelect(zelvori::tr("ux.untersuchung_196", "Untersuchung"), state->kind, breeding::brExamKinds(),
                              [weak](const std::string& v) {
                                  // An empty choice falls back to "hd", so the saved entry has a
                                  // kind in either case.
                                  if (auto s = weak.lock()) s->kind = v.empty() ? std::string("hd") : v;
                              });
        kind->setObjectName(QStringLiteral("examKind"));
        col->addWidget(kind);
        BrTextOpts opts;
        opts.lines = 2;
        auto* notes = brText(state->notes.get(), zelvori::tr("ux.notizen_197", "Notizen"), opts);
        notes->setObjectName(QStringLiteral("examNotes"));
        col->addWidget(notes);
        return w;
    };
    // Checks the dog before the date and reports the first one missing. Returning nullopt after
    // fail leaves the dialog open for another try.
    std::function<std::optional<BrExamResult>(const BrModal::Fail&)> read =
        [state](const BrModal::Fail& fail) -> std::optional<BrExamResult> {
        if (state->dogId.empty()) {
            fail(zelvori::tr("ux.s018", "Bitte einen Hund wählen."));
            return std::nullopt;
        }
        if (state->date.empty()) {
            fail(zelvori::tr("ux.s019", "Bitte ein Datum eintragen."));
            return std::nullopt;
        }
        return BrExamResult{state->dogId, state->date, state->kind, state->notes->text().trimmed().toStdString()};
    };
    const auto result =
        co_await brModal<BrExamResult>(context, body, zelvori::tr("br.t_exam", "Zuchtuntersuchung"), false, std::move(read));
    // No result means the dialog was closed without saving. Repository and right are tested a
    // second time because both can change while the coroutine is suspended.
    if (!result || !r || !breeding::brCanEdit(r->membership())) co_return;
    r->add("care", breeding::brExamDoc(result->dogId, result->date, result->kind, result->notes, r->uid()));
    // The entry is already written here; if the calling widget has gone, just the message is
    // skipped.
    if (ctx) brToast(ctx, zelvori::tr("ux.s115", "Untersuchung in der Krankenakte gespeichert."));
}

// The id is taken by value so that the coroutine keeps its own copy across the wait.
QCoro::Task<> brHealthDialog(QWidget* context, DogRepository* repo, std::string dogId) {
    QPointer<DogRepository> r = repo;
    if (!r || !r->dogs().count(dogId)) co_return;
    const BrModal::Body body = [r, dogId](QWidget*, const BrModal::Redraw&) -> QWidget* {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("brHealthBody"));
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        if (!r) return w;
        // The dog is looked up by id again when the body is built, because it may have been
        // removed since the first check.
        const auto it = r->dogs().find(dogId);
        if (it == r->dogs().end()) return w;
        col->addWidget(bddLabel(qs(str(it->second, "name")), "hcName", true));
        for (const auto& block : breeding::brHealthCheck(it->second, r->collection("care"), dogId, brTodayIso())) {
            col->addSpacing(8);
            col->addWidget(bddLabel(block.heading, "hcHeading", true));
            // A block without entries keeps its heading and says so, which tells the reader that
            // it was looked at.
            if (block.lines.empty()) col->addWidget(bddLabel(zelvori::tr("br.hc.none", "Keine Einträge."), "hcNone", false));
            for (const auto& line : block.lines) col->addWidget(bddLabel(qs(line), "hcLine", false));
        }
        return w;
    };
    co_await brModal<bool>(context, body, zelvori::tr("br.t_healthcheck", "Gesundheit prüfen"), true);
}

}  // namespace zelvori::screens
