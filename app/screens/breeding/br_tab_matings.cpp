// The matings tab: one card per mating, latest first day first; a mating
// leads on to its pregnancy.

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

QWidget* brTabMatings(BreedingScreen& screen, const breeding::BrData& data) {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("brMatings"));
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    QPointer<BreedingScreen> self = &screen;

    auto* add = screen._add(zelvori::tr("ux.deckung_130", "+ Deckung"), [self] {
        if (self) [[maybe_unused]] auto t = brMatingDialog(self, &self->repo());
    });
    auto* print = BreedingScreen::_printBtn([self] {
        if (!self) return;
        [[maybe_unused]] auto t = self->_print(
            zelvori::tr("br.t.matings", "Deckungen"),
            {zelvori::tr("br.mating", "Deckung"), zelvori::tr("br.dates", "Decktermine"), zelvori::tr("field.type", "Art"),
             zelvori::tr("field.status", "Status")},
            breeding::brMatingRows(breeding::brDataOf(self->repo())));
    });
    col->addWidget(BreedingScreen::_bar({add, print}));

    const auto matings = breeding::brMatingsSorted(data);
    if (matings.empty()) col->addWidget(BreedingScreen::_empty(zelvori::tr("ux.s065", "Noch keine Deckung erfasst.")));
    const bool edit = screen.canEdit();
    for (const auto& [matingId, mating] : matings) {
        const std::string id = matingId;
        const std::string status = brTextOf(*mating, "status");
        std::vector<QWidget*> lines;
        std::string days = breeding::brDatesOf(*mating);
        if (days.empty()) days = "–";
        auto* line = new QLabel(zelvori::tr("ux.decktermine_7", "Decktermine: {p1} · {p2}",
                                            Doc{{"p1", days}, {"p2", breeding::brMethodOf(*mating).toStdString()}}));
        line->setObjectName(QStringLiteral("matingDates"));
        line->setWordWrap(true);
        line->setTextFormat(Qt::PlainText);
        lines.push_back(line);
        const std::string notes = brTextOf(*mating, "notes");
        if (!notes.empty()) lines.push_back(BreedingScreen::_muted(QString::fromStdString(notes)));

        std::vector<QWidget*> extra;
        if (edit && status != "fail" && !breeding::brMatingHasPreg(data, id)) {
            auto* preg = BreedingScreen::_act(zelvori::tr("ux.traechtigkeit_anlegen_131", "Trächtigkeit anlegen"), [self, id] {
                if (self) [[maybe_unused]] auto t = brPregDialog(self, &self->repo(), {}, id);
            });
            preg->setObjectName(QStringLiteral("matingPreg"));
            extra.push_back(preg);
        }
        const auto acts = screen._acts(data, "mating", id, [self, id] {
            if (self) [[maybe_unused]] auto t = brMatingDialog(self, &self->repo(), id);
        }, extra);
        auto* chip = new BrChip(breeding::brLabel(breeding::brMatingStatus(), status).value_or(QString()),
                                brStatusColor(status));
        QFrame* card = BreedingScreen::_item(acts, lines, chip, QString::fromStdString(breeding::brPair(data, *mating)));
        card->setProperty("brId", QString::fromStdString(id));
        col->addWidget(card);
    }
    return tab;
}

}  // namespace zelvori::screens
