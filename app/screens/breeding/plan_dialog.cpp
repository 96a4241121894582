// The breeding plan dialog: a planned pair, its period, status and notes.

#include "breeding/br_records.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/record_dialogs.h"

#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

// What the open dialog edits. The widgets write into it through callbacks, and the record is put
// together from it on saving.
struct PlanForm {
    // Created by brPlanDialog and released there with dispose(); the pair fields in the body only
    // borrow it.
    BrPairController* pair = nullptr;
    std::string from, to, status;
    std::unique_ptr<BrTextInput> litterName = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> notes = std::make_unique<BrTextInput>();
};

// The dialog offers the statuses in the order of a plan's course, ending with "abgebrochen".
breeding::BrLabels planStatusChoices() {
    // The outer loop sets the order and the inner one finds the label. A status missing from the
    // fixed list is not offered, and one without a label is left out.
    breeding::BrLabels all = breeding::brPlanStatus();
    breeding::BrLabels out;
    for (const char* v : {"planned", "confirmed", "mated", "done", "cancelled"})
        for (const auto& row : all)
            if (row.first == v) out.push_back(row);
    return out;
}

QWidget* planBody(const std::shared_ptr<PlanForm>& f, DogRepository* repo) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("planBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new BrPairFields(f->pair, repo));
    // The callbacks hold the form weakly, so a widget that outlives the dialog neither keeps the
    // form alive nor writes into a destroyed one.
    std::weak_ptr<PlanForm> weak = f;
    auto* from = new BrDateField(zelvori::tr("br.from", "von"), f->from, [weak](const std::string& v) {
        if (auto s = weak.lock()) s->from = v;
    }, true);
    from->setObjectName(QStringLiteral("planFrom"));
    auto* to = new BrDateField(zelvori::tr("br.to", "bis"), f->to, [weak](const std::string& v) {
        if (auto s = weak.lock()) s->to = v;
    }, true);
    to->setObjectName(QStringLiteral("planTo"));
    col->addWidget(brSideBySide({brDateBox(from), brDateBox(to)}));
    auto* name = brText(f->litterName.get(), zelvori::tr("ux.wurfname_wurfkennung_145", "Wurfname / Wurfkennung"));
    name->setObjectName(QStringLiteral("planLitterName"));
    col->addWidget(name);
    auto* status = brSelect(zelvori::tr("ux.status_146", "Status"), f->status, planStatusChoices(), [weak](const std::string& v) {
        if (auto s = weak.lock()) s->status = v;
    });
    status->setObjectName(QStringLiteral("planStatus"));
    col->addWidget(status);
    auto* notes = brText(f->notes.get(), zelvori::tr("ux.notizen_147", "Notizen"), {.lines = 3});
    notes->setObjectName(QStringLiteral("planNotes"));
    col->addWidget(notes);
    return body;
}

}  // namespace

QCoro::Task<> brPlanDialog(QWidget* context, DogRepository* repo, std::string id) {
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    const auto& plans = r->collection("brPlans");
    // An empty id and an id no longer in the collection both count as a new plan.
    const auto it = id.empty() ? plans.end() : plans.find(id);
    const bool stored = it != plans.end();
    // This is a copy, because the stored plan can change or vanish while the dialog waits.
    const Doc start = stored ? it->second : Doc::object();

    auto f = std::make_shared<PlanForm>();
    f->pair = new BrPairController(brTextOf(start, "damId"), breeding::brSireFromDoc(start));
    f->from = brTextOf(start, "from");
    f->to = brTextOf(start, "to");
    f->status = stored ? brTextOf(start, "status") : "planned";
    f->litterName->setText(QString::fromStdString(brTextOf(start, "litterName")));
    f->notes->setText(QString::fromStdString(brTextOf(start, "notes")));

    const BrModal::Body body = [f, r](QWidget*, const BrModal::Redraw&) { return planBody(f, r); };
    const std::function<std::optional<Doc>(const BrModal::Fail&)> read = [f, r, start](const BrModal::Fail& fail) -> std::optional<Doc> {
        // The repository can go away while the dialog is open, so it is checked again before any
        // data is read.
        if (!r) return std::nullopt;
        const auto sire = f->pair->readPair(fail);
        if (!sire) return std::nullopt;
        // ISO dates sort correctly as plain strings: "2025-03-09" comes before "2025-03-10". Equal
        // days pass, and the test is skipped while either end is empty.
        if (!f->from.empty() && !f->to.empty() && f->to < f->from) {
            fail(zelvori::tr("ux.s020", "Das Ende darf nicht vor dem Beginn liegen."));
            return std::nullopt;
        }
        const breeding::BrData data = breeding::brDataOf(*r);
        Doc out = Doc::object();
        out["damId"] = f->pair->damId();
        out["damName"] = breeding::brDamNameFor(data, f->pair->damId(), {&start});
        const Doc sireFields = breeding::brSirePatch(data, *sire);
        // The sire may be a stored dog or an outside one, so brSirePatch decides which fields
        // describe him and they are merged in key by key.
        for (const auto& [k, v] : sireFields.items()) out[k] = v;
        out["from"] = f->from;
        out["to"] = f->to;
        out["litterName"] = f->litterName->text().trimmed().toStdString();
        out["status"] = f->status;
        out["notes"] = f->notes->text().trimmed().toStdString();
        return out;
    };
    const auto result = co_await brModal<Doc>(context, body, zelvori::tr("br.t_plan", "Zuchtplanung"), false, read);
    // Released before the result is looked at, so that cancelling frees the pair as well.
    f->pair->dispose();
    // No result means the dialog was left without saving; the repository is checked once more
    // because the wait may have outlasted it.
    if (!result || !r) co_return;
    // A plan starts no cascade and no stage tasks.
    brStoreRecord(*r, "brPlans", id, stored, *result);
}

}  // namespace zelvori::screens
