// The mating dialog: the pair, its mating days, method and status; saving
// moves the expected birth of its pregnancies and marks its plan as mated.

#include "breeding/br_cascade.h"
#include "breeding/br_records.h"
#include "breeding/br_tasks.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/record_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

// State of one open dialog, held by shared_ptr in the body and read closures of brMatingDialog. A
// redraw builds new widgets from these values, so whatever the user enters has to be written back
// here first or it is lost.
struct MatingForm {
    // Created in brMatingDialog and ended there with dispose() once the dialog has closed; the
    // struct itself does not delete it.
    BrPairController* pair = nullptr;
    std::string planId, method, status;
    std::vector<std::string> days;  // one per row; empty for a row without a day yet
    // Has no change callback: the widget edits this object directly, and its text is read back
    // from it when saving.
    std::unique_ptr<BrTextInput> notes = std::make_unique<BrTextInput>();
};

// Builds one row per entry of days. Each row's callbacks remember the index they were built with,
// so any change to the number of days must be followed by a redraw.
QWidget* matingDayRows(const std::shared_ptr<MatingForm>& f, const BrModal::Redraw& redraw, QWidget* context) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("matingDays"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The widgets' callbacks hold the form weakly, so they do not prolong its life; after the
    // dialog's closures are gone they simply do nothing.
    std::weak_ptr<MatingForm> weak = f;
    for (size_t i = 0; i < f->days.size(); ++i) {
        auto* day = new BrDateField(zelvori::tr("repx.date", "Datum"), f->days[i], [weak, i](const std::string& v) {
            if (auto s = weak.lock(); s && i < s->days.size()) s->days[i] = v;
        }, false);
        day->setObjectName(QStringLiteral("matingDay"));
        auto* row = new QWidget(box);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 10);
        h->setSpacing(4);
        h->addWidget(day, 1);
        // With a single day there is no remove button, so one row is always left to fill in.
        if (f->days.size() >= 2) {
            auto* remove = new QToolButton(row);
            remove->setObjectName(QStringLiteral("matingDayRemove"));
            remove->setIcon(zelvIcon("close", ZelvColors::of(context).muted, 18));
            remove->setAutoRaise(true);
            QObject::connect(remove, &QToolButton::clicked, remove, [weak, i, redraw] {
                auto s = weak.lock();
                // Checked again at click time, since the list may have become shorter after this
                // row was built.
                if (!s || i >= s->days.size() || s->days.size() < 2) return;
                s->days.erase(s->days.begin() + static_cast<std::ptrdiff_t>(i));
                // Without this the later rows would write to the wrong day: after removing index 1
                // of three days, the old third row still holds index 2 while its day now sits at
                // index 1.
                redraw();
            });
            h->addWidget(remove, 0, Qt::AlignVCenter);
        }
        col->addWidget(row);
    }
    return box;
}

QWidget* matingBody(const std::shared_ptr<MatingForm>& f, DogRepository* repo, QWidget* context,
                    const BrModal::Redraw& redraw) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("matingBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    std::weak_ptr<MatingForm> weak = f;
    QPointer<DogRepository> r = repo;
    // The plan choices and the pair fields both need the repository, so without one the body stays
    // empty.
    if (!repo) return body;
    auto* plan = brSelect(zelvori::tr("ux.zuchtplanung_148", "Zuchtplanung"), f->planId,
                          breeding::brPlanChoices(breeding::brDataOf(*repo)), [weak, r](const std::string& v) {
                              auto s = weak.lock();
                              if (!s || !r) return;
                              s->planId = v;
                              const auto& plans = r->collection("brPlans");
                              // Picking "no plan" or a plan that no longer exists keeps the pair
                              // as entered; only a plan that is found overwrites dam and sire.
                              const auto it = v.empty() ? plans.end() : plans.find(v);
                              if (it != plans.end())
                                  s->pair->set(brTextOf(it->second, "damId"), breeding::brSireFromDoc(it->second));
                          });
    plan->setObjectName(QStringLiteral("matingPlan"));
    col->addWidget(plan);
    col->addWidget(new BrPairFields(f->pair, repo));
    col->addWidget(brLabel(zelvori::tr("ux.decktermine_149", "Decktermine")));
    col->addWidget(matingDayRows(f, redraw, context));
    auto* more = styledButton(zelvori::tr("br.add_date", "+ weiterer Decktermin"), kTextButton);
    more->setObjectName(QStringLiteral("matingDayAdd"));
    QObject::connect(more, &QPushButton::clicked, more, [weak, redraw] {
        if (auto s = weak.lock()) {
            // The new day starts as an empty string, and the redraw gives it its row.
            s->days.emplace_back();
            redraw();
        }
    });
    auto* moreBox = new QWidget;
    auto* moreCol = new QVBoxLayout(moreBox);
    moreCol->setContentsMargins(0, 0, 0, 10);
    moreCol->addWidget(more, 0, Qt::AlignLeft);
    col->addWidget(moreBox);
    // Method and status only write to the form. No other field here depends on them, so no redraw
    // is needed.
    auto* method = brSelect(zelvori::tr("ux.art_150", "Art"), f->method, breeding::brMethods(), [weak](const std::string& v) {
        if (auto s = weak.lock()) s->method = v;
    });
    method->setObjectName(QStringLiteral("matingMethod"));
    col->addWidget(method);
    auto* status = brSelect(zelvori::tr("ux.status_151", "Status"), f->status, breeding::brMatingStatus(),
                            [weak](const std::string& v) {
                                if (auto s = weak.lock()) s->status = v;
                            });
    status->setObjectName(QStringLiteral("matingStatus"));
    col->addWidget(status);
    auto* notes = brText(f->notes.get(), zelvori::tr("ux.notizen_152", "Notizen"), {.lines = 3});
    notes->setObjectName(QStringLiteral("matingNotes"));
    col->addWidget(notes);
    return body;
}

}  // namespace

// Edits the mating `id`, or starts a new one, optionally from the plan `fromPlan`. The ids are
// taken by value because the coroutine still needs them after waiting for the dialog.
QCoro::Task<> brMatingDialog(QWidget* context, DogRepository* repo, std::string id, std::string fromPlan) {
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    // An id whose record does not exist counts as new, just like an empty one.
    const bool stored = !id.empty() && r->collection("brMat").count(id);
    const Doc start = breeding::brMatingStart(breeding::brDataOf(*r), id, fromPlan);

    auto f = std::make_shared<MatingForm>();
    f->pair = new BrPairController(brTextOf(start, "damId"), breeding::brSireFromDoc(start));
    f->planId = brTextOf(start, "planId");
    f->method = brTextOf(start, "method");
    if (f->method.empty()) f->method = "nat";
    f->status = brTextOf(start, "status");
    for (const Doc& d : list(start, "dates")) f->days.push_back(asText(d));
    // matingDayRows draws nothing for an empty list, so a mating without dates gets one blank row.
    if (f->days.empty()) f->days.emplace_back();
    f->notes->setText(QString::fromStdString(brTextOf(start, "notes")));

    const BrModal::Body body = [f, r](QWidget* ctx, const BrModal::Redraw& redraw) { return matingBody(f, r, ctx, redraw); };
    // Turns the form into the document to store, or reports a message through `fail` and returns
    // nothing. The data is read afresh here because it may have changed while the dialog was open.
    const std::function<std::optional<Doc>(const BrModal::Fail&)> read = [f, r, start](const BrModal::Fail& fail) -> std::optional<Doc> {
        if (!r) return std::nullopt;
        const breeding::BrData data = breeding::brDataOf(*r);
        // The check and the stored dates both use this list, not the raw rows, so what is checked
        // is what is saved.
        const auto days = breeding::brMatingDays(f->days);
        if (const auto msg = breeding::brMatingCheck(data, f->pair->damId(), days, f->status, brTodayIso())) {
            fail(*msg);
            return std::nullopt;
        }
        const auto sire = f->pair->readSire();
        if (sire.error) {
            fail(*sire.error);
            return std::nullopt;
        }
        const auto& plans = data.plans;
        const auto plan = f->planId.empty() ? plans.end() : plans.find(f->planId);
        // Null when no plan is chosen or the chosen one is gone. It points into `data`, which
        // therefore has to stay alive until the name has been looked up.
        const Doc* linked = plan == plans.end() ? nullptr : &plan->second;
        Doc out = Doc::object();
        // Written even when empty, so taking the plan away from a stored mating is part of the
        // result.
        out["planId"] = f->planId;
        out["damId"] = f->pair->damId();
        out["damName"] = breeding::brDamNameFor(data, f->pair->damId(), {&start, linked});
        const Doc sireFields = breeding::brSirePatch(data, *sire.sire);
        for (const auto& [k, v] : sireFields.items()) out[k] = v;
        out["dates"] = Doc::array();
        for (const auto& d : days) out["dates"].push_back(d);
        out["method"] = f->method;
        out["status"] = f->status;
        out["notes"] = f->notes->text().trimmed().toStdString();
        return out;
    };
    const auto result = co_await brModal<Doc>(context, body, zelvori::tr("br.t_mating", "Deckung"), false, read);
    // Comes before the return below so that a cancelled dialog releases the pair controller too.
    f->pair->dispose();
    // The repository may have been destroyed while the dialog was open, hence the second look at
    // `r`.
    if (!result || !r) co_return;

    // The first day before this save, read from the mating as stored now.
    std::optional<std::string> previousFirst;
    const auto& matings = r->collection("brMat");
    // Has to happen before brStoreRecord, which replaces the stored dates. A new mating, or one
    // without a day, leaves previousFirst unset.
    if (const auto it = stored ? matings.find(id) : matings.end(); it != matings.end()) {
        const std::string first = breeding::_first(&it->second);
        if (!first.empty()) previousFirst = first;
    }
    const auto matingId = brStoreRecord(*r, "brMat", id, stored, *result);
    if (!matingId) co_return;
    // Reads the data again so that it includes the mating just stored. If the first day moved from
    // 1 March to 4 March, previousFirst carries the 1st and the result the 4th.
    breeding::brApply(*r, breeding::brLinkEffectsMating(breeding::brDataOf(*r), *matingId, *result, previousFirst));
    // Runs last, on a repository that already holds the mating and its linked changes.
    breeding::brRetime(*r);
}

}  // namespace zelvori::screens
