// The litters tab: one card per litter, newest birth first, with its counts
// and pups; a litter leads on to its pups and their appointments.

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

// Adds the rows in order: the button bar, a note if there is no litter, then a row per litter
// under its record id. The row builders capture by reference, the litter's own values included, so
// they may run only while this call and that loop pass last. Click handlers run later and
// therefore capture copies.
void brTabLitters(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brLitters"));
    // QPointer turns null once the screen is destroyed. The click handlers hold this pointer and
    // test it first, so a late click does nothing.
    QPointer<BreedingScreen> self = &screen;

    rows.add("bar", {}, [&] {
        auto* add = screen._add(zelvori::tr("ux.wurf_136", "+ Wurf"), [self] {
            if (self) [[maybe_unused]] auto t = brLitterDialog(self, &self->repo());
        });
        auto* print = BreedingScreen::_printBtn([self] {
            if (!self) return;
            // The table is read from the repository at the click. The data reference belongs to
            // the call that built the tab and must not be kept for later.
            [[maybe_unused]] auto t = self->_print(
                zelvori::tr("br.t.litters", "Würfe"),
                {zelvori::tr("br.mating", "Deckung"), zelvori::tr("field.birth", "Geburtsdatum"),
                 zelvori::tr("br.total", "Welpen gesamt"), zelvori::tr("br.alive", "lebend geboren"),
                 zelvori::tr("br.stillborn", "tot geboren")},
                breeding::brLitterRows(breeding::brDataOf(self->repo())));
        });
        return BreedingScreen::_bar({add, print});
    });

    const auto litters = breeding::brLittersSorted(data);
    if (litters.empty()) rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s067", "Noch kein Wurf erfasst.")); });
    const bool edit = screen.canEdit();
    for (const auto& [litterId, litter] : litters) {
        const std::string id = litterId;
        const QString counts = breeding::brLitterCounts(*litter);
        const std::string complications = brTextOf(*litter, "compl");
        const QString pupsLine = breeding::brLitterPups(data, id);
        const std::string birth = brTextOf(*litter, "birth");
        const QString title = QString::fromStdString(breeding::brLitterTitle(data, id));
        RowSig sig;
        // These are the values from the records that the card draws, plus the document count. A
        // new value shown on the card belongs in here as well.
        sig << counts << complications << pupsLine << birth << title << breeding::brDocCount(data, "litter", id);
        rows.add(id, std::move(sig), [&]() -> QWidget* {
            std::vector<QWidget*> lines;
            auto* countsLine = new QLabel(counts);
            countsLine->setObjectName(QStringLiteral("litterCounts"));
            countsLine->setWordWrap(true);
            // The default text format lets QLabel guess whether a text is rich text. Plain text
            // shows the characters as they are.
            countsLine->setTextFormat(Qt::PlainText);
            lines.push_back(countsLine);
            if (!complications.empty()) lines.push_back(BreedingScreen::_muted(QString::fromStdString("Komplikationen: " + complications)));
            auto* pups = BreedingScreen::_muted(pupsLine);
            pups->setObjectName(QStringLiteral("litterPups"));
            lines.push_back(pups);

            std::vector<QWidget*> extra;
            if (edit) {
                // The empty last argument leaves the question's field blank, even if the litter
                // already has counts.
                auto* make = BreedingScreen::_act(zelvori::tr("ux.welpen_anlegen_137", "Welpen anlegen"), [self, id] {
                    if (self)
                        [[maybe_unused]] auto t = brAskPups(
                            self, &self->repo(), id, zelvori::tr("ux.wie_viele_welpen_anlegen_138", "Wie viele Welpen anlegen?"), {});
                });
                make->setObjectName(QStringLiteral("litterMakePups"));
                extra.push_back(make);
                auto* tasks = BreedingScreen::_act(zelvori::tr("ux.termine_anlegen_139", "⏰ Termine anlegen"), [self, id] {
                    if (self) [[maybe_unused]] auto t = brLitterTasks(self, &self->repo(), id);
                });
                tasks->setObjectName(QStringLiteral("litterTasks"));
                extra.push_back(tasks);
            }
            // This button stands outside the edit check, so a reader who may not change anything
            // can still get to the pups.
            auto* toPups = BreedingScreen::_act(zelvori::tr("ux.welpen_140", "Welpen"), [self, id] {
                if (!self) return;
                // The filter has to be set before the switch, so that the pups tab finds it when
                // it opens.
                self->setLitterFilter(id);
                self->_go("pups");
            });
            toPups->setObjectName(QStringLiteral("litterShowPups"));
            extra.push_back(toPups);
            // With an id the dialog edits that litter; the bar's button passes none and so starts
            // a new one.
            const auto acts = screen._acts(data, "litter", id, [self, id] {
                if (self) [[maybe_unused]] auto t = brLitterDialog(self, &self->repo(), id);
            }, extra);
            // A birth of 2024-06-10 reads 10.06.2024 on the chip, and a litter without a birth
            // date gets a dash.
            auto* chip = new BrChip(birth.empty() ? QStringLiteral("–") : BreedingScreen::_fd(birth), kBrBlueGrey);
            QFrame* card = BreedingScreen::_item(acts, lines, chip, title);
            card->setProperty("brId", QString::fromStdString(id));
            return card;
        });
    }
}

}  // namespace zelvori::screens
