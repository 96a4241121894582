// The matings tab: one card per mating, latest first day first; a mating
// leads on to its pregnancy.

#include "breeding/br_docs.h"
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

// Adds the button bar, a note if there is no mating, then a row per mating under its record id. As
// the row builders capture loop values by reference, they may run only during their own pass; the
// click handlers outlive it and carry copies of the id and the screen pointer.
void brTabMatings(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brMatings"));
    // Becomes null when the screen is destroyed, which is what the handlers test before they use
    // it.
    QPointer<BreedingScreen> self = &screen;

    rows.add("bar", {}, [&] {
        auto* add = screen._add(zelvori::tr("ux.deckung_130", "+ Deckung"), [self] {
            if (self) [[maybe_unused]] auto t = brMatingDialog(self, &self->repo());
        });
        auto* print = BreedingScreen::_printBtn([self] {
            if (!self) return;
            // Printing reads the records anew at the click, because the data reference is only
            // good for this call.
            [[maybe_unused]] auto t = self->_print(
                zelvori::tr("br.t.matings", "Deckungen"),
                {zelvori::tr("br.mating", "Deckung"), zelvori::tr("br.dates", "Decktermine"), zelvori::tr("field.type", "Art"),
                 zelvori::tr("field.status", "Status")},
                breeding::brMatingRows(breeding::brDataOf(self->repo())));
        });
        return BreedingScreen::_bar({add, print});
    });

    const auto matings = breeding::brMatingsSorted(data);
    if (matings.empty()) rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s065", "Noch keine Deckung erfasst.")); });
    const bool edit = screen.canEdit();
    for (const auto& [matingId, mating] : matings) {
        const std::string id = matingId;
        const std::string status = brTextOf(*mating, "status");
        // The days keep the order in which they were entered, for example "03.02.2025,
        // 01.02.2025", even though the tab sorts by the earliest.
        std::string days = breeding::brDatesOf(*mating);
        if (days.empty()) days = "–";
        const QString method = breeding::brMethodOf(*mating);
        const std::string notes = brTextOf(*mating, "notes");
        // A pregnancy can be started only by someone who may edit, for a mating that has not
        // failed and has no pregnancy yet. A planned mating without days qualifies too.
        const bool preg = edit && status != "fail" && !breeding::brMatingHasPreg(data, id);
        const QString title = QString::fromStdString(breeding::brPair(data, *mating));
        RowSig sig;
        // The preg flag has to be part of this: a new pregnancy is a record of its own and changes
        // no field of the mating, yet the button must go.
        sig << status << days << method << notes << preg << title << breeding::brDocCount(data, "mating", id);
        rows.add(id, std::move(sig), [&]() -> QWidget* {
            std::vector<QWidget*> lines;
            auto* line = new QLabel(zelvori::tr("ux.decktermine_7", "Decktermine: {p1} · {p2}",
                                                Doc{{"p1", days}, {"p2", method.toStdString()}}));
            line->setObjectName(QStringLiteral("matingDates"));
            line->setWordWrap(true);
            // Keeps QLabel from reading the text as markup.
            line->setTextFormat(Qt::PlainText);
            lines.push_back(line);
            if (!notes.empty()) lines.push_back(BreedingScreen::_muted(QString::fromStdString(notes)));

            std::vector<QWidget*> extra;
            if (preg) {
                // The empty argument stands where an existing pregnancy's id would go; the
                // mating's id after it lets the dialog start with that pair and a due day.
                auto* button = BreedingScreen::_act(zelvori::tr("ux.traechtigkeit_anlegen_131", "Trächtigkeit anlegen"), [self, id] {
                    if (self) [[maybe_unused]] auto t = brPregDialog(self, &self->repo(), {}, id);
                });
                button->setObjectName(QStringLiteral("matingPreg"));
                extra.push_back(button);
            }
            const auto acts = screen._acts(data, "mating", id, [self, id] {
                if (self) [[maybe_unused]] auto t = brMatingDialog(self, &self->repo(), id);
            }, extra);
            // A status without a label gives an empty chip instead of an access to a missing
            // value.
            auto* chip = new BrChip(breeding::brLabel(breeding::brMatingStatus(), status).value_or(QString()),
                                    brStatusColor(status));
            QFrame* card = BreedingScreen::_item(acts, lines, chip, title);
            card->setProperty("brId", QString::fromStdString(id));
            return card;
        });
    }
}

}  // namespace zelvori::screens
