// The plans tab: one card per breeding plan, newest period first, with its
// relationship warning; a plan leads on to its mating.

#include "breeding/br_docs.h"
#include "breeding/br_kinship.h"
#include "breeding/br_records.h"
#include "core/settings.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_tabs.h"
#include "screens/breeding/breeding_widgets.h"
#include "screens/breeding/record_dialogs.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// Builds the plans tab from sorted plan records: a bar for adding and printing, a placeholder when
// there are none, then a card per plan. Texts, relationship result and the right to start a mating
// are worked out first, because both the row signature and the card builder use them. The two
// helpers here make the labels, which start without a parent and are handed to the card in a list.
// Click handlers hold a QPointer to the screen and read the repository when clicked.
QLabel* planLine(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    // Litter names are typed by users; plain text shows something like <b> literally, where a
    // label's default would try to read it as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The pair's warning in orange and its inbreeding estimate, when the estimate gives them.
void planRelSmall(std::vector<QWidget*>& lines, const std::optional<QString>& warning, const std::optional<QString>& estimate) {
    // The two values are independent, so a pair may give both lines, one or none. The warning goes
    // in first and therefore stands above the estimate.
    if (warning) {
        auto* warn = planLine(QStringLiteral("⚠ ") + *warning, "planRelWarning");
        QFont f = warn->font();
        f.setPixelSize(13);
        warn->setFont(f);
        warn->setStyleSheet(QStringLiteral("color: %1;").arg(kBrOrange.name()));
        lines.push_back(warn);
    }
    if (estimate) {
        auto* coi = BreedingScreen::_muted(*estimate);
        coi->setObjectName(QStringLiteral("planRelCoi"));
        lines.push_back(coi);
    }
}

}  // namespace

// Adds rows in display order: bar, optional placeholder, plans. The builders capture by reference
// and may run only during this call, whereas the handlers they attach outlive it and capture by
// value.
void brTabPlans(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brPlans"));
    QPointer<BreedingScreen> self = &screen;

    rows.add("bar", {}, [&] {
        auto* add = screen._add(zelvori::tr("ux.zuchtplanung_122", "+ Zuchtplanung"), [self] {
            if (self) [[maybe_unused]] auto t = brPlanDialog(self, &self->repo());
        });
        auto* print = BreedingScreen::_printBtn([self] {
            if (!self) return;
            // The data is read afresh from the repository, since the data reference of the
            // enclosing call may no longer exist at the time of a click.
            [[maybe_unused]] auto t = self->_print(
                zelvori::tr("br.t.plans", "Zuchtplanung"),
                {zelvori::tr("br.mating", "Deckung"), zelvori::tr("br.period", "Geplanter Zeitraum"),
                 zelvori::tr("field.status", "Status"), zelvori::tr("field.notes", "Notizen")},
                breeding::brPlanRows(breeding::brDataOf(self->repo())));
        });
        return BreedingScreen::_bar({add, print});
    });

    const auto plans = breeding::brPlansSorted(data);
    if (plans.empty()) rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s062", "Noch keine Zuchtplanung.")); });
    const bool edit = screen.canEdit();
    for (const auto& [planId, plan] : plans) {
        // An own copy for the handlers below; plans is local and ends with this function.
        const std::string id = planId;
        const std::string status = brTextOf(*plan, "status");
        const std::string litterName = brTextOf(*plan, "litterName");
        const std::string period = breeding::brPeriodCard(*plan);
        const std::string notes = brTextOf(*plan, "notes");
        const auto rel = breeding::brRelSmall(data, brTextOf(*plan, "damId"), breeding::brSireFromDoc(*plan));
        // A mating can be started by someone who may edit, for a plan that is not cancelled and
        // that no mating points to yet. A planned record without a mating passes; once a mating
        // carries its id, the button goes.
        const bool mate = edit && status != "cancelled" && !breeding::brPlanHasMating(data, id);
        const QString title = QString::fromStdString(breeding::brDamOf(data, *plan) + " × " + breeding::brSireOf(data, *plan));
        RowSig sig;
        // An optional enters as a flag and a value, so a missing warning (false, empty) differs
        // from one that is present but empty (true, empty). The document count is included
        // although no line below draws it directly.
        sig << status << litterName << period << notes << rel.warning.has_value() << rel.warning.value_or(QString())
            << rel.coi.has_value() << rel.coi.value_or(QString()) << mate << title << breeding::brDocCount(data, "plan", id);
        rows.add(id, std::move(sig), [&]() -> QWidget* {
            std::vector<QWidget*> lines;
            // Empty texts add no label, so the card has no blank lines. The order here is the
            // order on the card: litter name, period, notes, warning, estimate.
            if (!litterName.empty())
                lines.push_back(planLine(zelvori::tr("ux.wurfname_wurfkennung_2", "Wurfname / Wurfkennung: {p1}", Doc{{"p1", litterName}}),
                                         "planLitterName"));
            if (!period.empty()) lines.push_back(planLine(QString::fromStdString(period), "planPeriod"));
            if (!notes.empty()) lines.push_back(BreedingScreen::_muted(QString::fromStdString(notes)));
            planRelSmall(lines, rel.warning, rel.coi);

            std::vector<QWidget*> extra;
            if (mate) {
                auto* button = BreedingScreen::_act(zelvori::tr("ux.deckung_123", "+ Deckung"), [self, id] {
                    // The empty third argument means a new mating; the plan's id comes fourth and
                    // fills the pair in the dialog.
                    if (self) [[maybe_unused]] auto t = brMatingDialog(self, &self->repo(), {}, id);
                });
                button->setObjectName(QStringLiteral("planMate"));
                extra.push_back(button);
            }
            const auto acts = screen._acts(data, "plan", id, [self, id] {
                if (self) [[maybe_unused]] auto t = brPlanDialog(self, &self->repo(), id);
            }, extra);
            // A status without a label gives a chip with empty text instead of failing on the
            // missing optional.
            auto* chip = new BrChip(breeding::brLabel(breeding::brPlanStatus(), status).value_or(QString()),
                                    brStatusColor(status));
            QFrame* card = BreedingScreen::_item(acts, lines, chip, title);
            card->setProperty("brId", QString::fromStdString(id));
            return card;
        });
    }
}

}  // namespace zelvori::screens
