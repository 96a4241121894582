// The pregnancies tab: one card per pregnancy, latest expected birth first,
// with its appointments and the steps that lead on to the litter.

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
#include <memory>

namespace zelvori::screens {

// Builds the pregnancies tab: a bar for adding and printing, a placeholder when there are none,
// then a card per pregnancy. For each record the texts, its task lines and two flags are worked
// out first, since the row signature and the card builder both need them. The flag open decides
// whether the steps are offered at all, and made whether the first of them is a button or a
// finished note. Builders use the locals of this call by reference and must run within it; click
// handlers keep a copied id and a QPointer to the screen.
void brTabPregs(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brPregs"));
    QPointer<BreedingScreen> self = &screen;

    rows.add("bar", {}, [&] {
        auto* add = screen._add(zelvori::tr("ux.traechtigkeit_132", "+ Trächtigkeit"), [self] {
            if (self) [[maybe_unused]] auto t = brPregDialog(self, &self->repo());
        });
        auto* print = BreedingScreen::_printBtn([self] {
            if (!self) return;
            // Printing gathers its rows from the repository at the click, so it shows the records
            // as they are then and not as they were when the bar was built.
            [[maybe_unused]] auto t = self->_print(
                zelvori::tr("br.t.pregs", "Trächtigkeiten"),
                {zelvori::tr("br.mating", "Deckung"), zelvori::tr("br.due", "Erwarteter Geburtstermin"),
                 zelvori::tr("br.est_pups", "Geschätzte Anzahl Welpen"), zelvori::tr("field.status", "Status")},
                breeding::brPregRows(breeding::brDataOf(self->repo())));
        });
        return BreedingScreen::_bar({add, print});
    });

    const auto pregs = breeding::brPregsSorted(data);
    // The placeholder is a row of its own; with no pregnancies the loop below adds nothing after
    // it.
    if (pregs.empty()) rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s066", "Noch keine Trächtigkeit erfasst.")); });
    const bool edit = screen.canEdit();
    for (const auto& [pregId, preg] : pregs) {
        // Copied because the handlers need the id after pregs is gone.
        const std::string id = pregId;
        const std::string status = brTextOf(*preg, "status");
        const std::string line = breeding::brPregLine(*preg);
        const std::string special = brTextOf(*preg, "special");
        std::vector<std::string> taskLines;
        // The lines are put together here and not in the builder, so that ticking, moving or
        // renaming a task changes the signature too.
        for (const auto& [taskId, task] : breeding::brPregTasksOf(data, id)) {
            const std::string due = brTextOf(*task, "due");
            // A done task due on 2024-03-29 becomes "☑ 29.03.2024 · Ultraschall Fee". Without a
            // due day the date is left out and the separator stays. The std::string in the middle
            // is needed, as two plain literals cannot be joined with +.
            taskLines.push_back((boolean(*task, "done") ? "☑" : "☐") + std::string(" ") +
                                (due.empty() ? std::string() : breeding::_de(due)) + " · " + brTextOf(*task, "title"));
        }
        // The steps belong to a running pregnancy. One that is born or ended, or a user without
        // the edit right, gets none of them.
        const bool open = edit && (status == "open" || status == "confirmed");
        // Asked just for open records; for the others made stays false and the task note cannot
        // appear.
        const bool made = open && breeding::brPregTasksMade(data, id);
        const QString title = QString::fromStdString(breeding::brPair(data, *preg));
        RowSig sig;
        sig << status << line << special << open << made << title << breeding::brDocCount(data, "preg", id);
        // The number of lines varies, so they go last, after the fixed entries.
        for (const auto& t : taskLines) sig << t;
        rows.add(id, std::move(sig), [&]() -> QWidget* {
            std::vector<QWidget*> lines;
            // A record with neither days nor an estimate to show gives an empty line, and then no
            // label is made.
            if (!line.empty()) {
                auto* l = new QLabel(QString::fromStdString(line));
                l->setObjectName(QStringLiteral("pregLine"));
                l->setWordWrap(true);
                l->setTextFormat(Qt::PlainText);
                lines.push_back(l);
            }
            if (!special.empty()) lines.push_back(BreedingScreen::_muted(QString::fromStdString(special)));
            for (const auto& text : taskLines) {
                auto* t = BreedingScreen::_muted(QString::fromStdString(text));
                t->setObjectName(QStringLiteral("pregTask"));
                lines.push_back(t);
            }

            std::vector<QWidget*> extra;
            if (open) {
                // Once all the appointments exist, a note takes the button's place. Deleting one
                // of the tasks makes the flag false again and brings the button back.
                if (made) {
                    auto* done = BreedingScreen::_muted(QStringLiteral("✓ ") + zelvori::tr("br.dates_done", "Termine angelegt"));
                    done->setObjectName(QStringLiteral("pregTasksMade"));
                    // As high as the buttons beside it, so the row's texts share one line.
                    std::unique_ptr<QPushButton> probe(BreedingScreen::_act(done->text(), {}));
                    // The probe is a button that is never shown: its size hint gives the height,
                    // and the unique_ptr deletes it at the end of this block.
                    done->setMinimumHeight(probe->sizeHint().height());
                    done->setAlignment(Qt::AlignVCenter);
                    done->setContentsMargins(8, 0, 8, 0);
                    extra.push_back(done);
                } else {
                    // The handler passes the id alone, so the appointments are worked out from the
                    // record as it is at the click.
                    auto* tasks = BreedingScreen::_act(zelvori::tr("ux.termine_anlegen_133", "⏰ Termine anlegen"), [self, id] {
                        if (self) [[maybe_unused]] auto t = brPregTasks(self, &self->repo(), id);
                    });
                    tasks->setObjectName(QStringLiteral("pregTasks"));
                    extra.push_back(tasks);
                }
                // The vet appointment and the birth stay on offer whether or not the stage tasks
                // exist.
                auto* vet = BreedingScreen::_act(zelvori::tr("ux.tierarzttermin_134", "Tierarzttermin"), [self, id] {
                    if (self) [[maybe_unused]] auto t = brPregVet(self, &self->repo(), id);
                });
                vet->setObjectName(QStringLiteral("pregVet"));
                extra.push_back(vet);
                auto* birth = BreedingScreen::_act(zelvori::tr("ux.geburt_erfassen_135", "Geburt erfassen"), [self, id] {
                    // The empty third argument means a new litter; the pregnancy it comes from is
                    // the fourth.
                    if (self) [[maybe_unused]] auto t = brLitterDialog(self, &self->repo(), {}, id);
                });
                birth->setObjectName(QStringLiteral("pregBirth"));
                extra.push_back(birth);
            }
            // The steps are handed over as extra widgets and stand before the record's own buttons
            // for documents, editing and deleting.
            const auto acts = screen._acts(data, "preg", id, [self, id] {
                if (self) [[maybe_unused]] auto t = brPregDialog(self, &self->repo(), id);
            }, extra);
            // A status without a label leaves the chip's text empty.
            auto* chip = new BrChip(breeding::brLabel(breeding::brPregStatus(), status).value_or(QString()), brStatusColor(status));
            QFrame* card = BreedingScreen::_item(acts, lines, chip, title);
            card->setProperty("brId", QString::fromStdString(id));
            return card;
        });
    }
}

}  // namespace zelvori::screens
