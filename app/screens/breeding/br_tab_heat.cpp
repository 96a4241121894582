// The heat tab: every heat of the kennel's females, newest first, with its
// cycle number and state, and the next expected heat of each female still in
// the kennel. Heats are care entries; the heat dialog writes them.

#include "breeding/br_docs.h"
#include "breeding/br_dog_lists.h"
#include "core/settings.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_tabs.h"
#include "screens/breeding/breeding_widgets.h"
#include "screens/breeding/heat_dialog.h"
#include "settings/cfg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// One line per female with the name taking the spare width and the expected day at the right edge.
// The caller leaves the card out when there is nothing to expect, so the title does not stand
// alone.
QWidget* brHeatNextCard(const breeding::BrData& data, const std::vector<breeding::BrHeatNext>& rows) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("heatNextCard"));
    card->setProperty("card", true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);
    auto* title = new QLabel(zelvori::tr("br.next_exp", "Erwarteter nächster Zyklus"), card);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    for (const auto& r : rows) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("heatNextRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(qs(breeding::brDogName(data, r.dogId)), row);
        name->setObjectName(QStringLiteral("heatNextName"));
        // Names are typed in by people. QLabel would otherwise guess the format and could render a
        // name such as "<i>Fee</i>" as markup.
        name->setTextFormat(Qt::PlainText);
        h->addWidget(name, 1);
        Doc p = Doc::object();
        p["p1"] = BreedingScreen::_fd(r.next).toStdString();
        auto* day = new QLabel(zelvori::tr("ux.voraussichtlich_5", "{p1} (voraussichtlich)", p), row);
        day->setObjectName(QStringLiteral("heatNextDay"));
        h->addWidget(day, 0, Qt::AlignRight);
        col->addWidget(row);
    }
    return card;
}

}  // namespace

// brHeatTab settles states, order and expected dates; this function only turns its result into
// rows. The row builders capture locals by reference and are valid only while it runs, whereas the
// button callbacks live on and capture copies.
void brTabHeat(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brHeatTab"));
    // Today's date and the configured heat length go in as well as the records, so the result can
    // change from one day to the next without any record being edited.
    const breeding::BrHeatTab heats = breeding::brHeatTab(data, brTodayIso(), screen.repo().cfg().heatDays);
    QPointer<BreedingScreen> self = &screen;

    rows.add("bar", {}, [&] {
        return BreedingScreen::_bar({screen._add(zelvori::tr("ux.laeufigkeit_127", "+ Läufigkeit"), [self] {
            if (self) [[maybe_unused]] auto t = brHeatDialog(self, &self->repo());
        })});
    });
    if (!heats.next.empty()) {
        RowSig sig;
        // Name and date are all this card shows. The name is looked up, so renaming a dog changes
        // the signature too; anything else put on the card has to be added here.
        for (const auto& r : heats.next) sig << breeding::brDogName(data, r.dogId) << r.next;
        rows.add("next", std::move(sig), [&] { return brHeatNextCard(data, heats.next); });
    }
    if (heats.cards.empty()) rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s064", "Keine Läufigkeiten erfasst.")); });

    const bool canEdit = screen.canEdit();
    for (const auto& card : heats.cards) {
        const std::string note = str(*card.entry, "note");
        const QString name = qs(breeding::brDogName(data, str(*card.entry, "dogId")));
        RowSig sig;
        // Covers the texts and the state the card is built from. When a heat is ended, the chip
        // and the running flag change, so the card is made again without its end button.
        sig << card.chip << card.line << note << card.running << name;
        rows.add(card.id, std::move(sig), [&]() -> QWidget* {
            // Only "ended" and "check" are tested by name; every other key reads as running.
            QString chip;
            if (card.chip == "ended") chip = zelvori::tr("med.ended", "beendet");
            else if (card.chip == "check") chip = zelvori::tr("br.hs.check", "Ende prüfen");
            else chip = zelvori::tr("br.hs.running", "laufend");
            auto* line = new QLabel(card.line);
            line->setObjectName(QStringLiteral("heatLine"));
            line->setWordWrap(true);
            std::vector<QWidget*> lines = {line};
            // The note gets its own line only when there is one, so a heat without a note leaves
            // no gap.
            if (!note.empty()) lines.push_back(BreedingScreen::_muted(qs(note)));

            std::vector<QWidget*> actions;
            if (canEdit) {
                // Copied because card refers into heats, which is gone once this function returns,
                // while the buttons can be clicked much later.
                const std::string id = card.id;
                // Ending is offered for a running heat only; editing and deleting stay available
                // for each entry.
                if (card.running) {
                    auto* end = BreedingScreen::_act(zelvori::tr("ux.laeufigkeit_beenden_128", "Läufigkeit beenden"), [self, id] {
                        // The same dialog and entry id as for editing, with the trailing true
                        // marking that the heat is to be ended.
                        if (self) [[maybe_unused]] auto t = brHeatDialog(self, &self->repo(), std::nullopt, id, true);
                    });
                    end->setObjectName(QStringLiteral("heatEndAction"));
                    actions.push_back(end);
                }
                auto* edit = BreedingScreen::_act(zelvori::tr("ux.bearbeiten_129", "✏️ Bearbeiten"), [self, id] {
                    if (self) [[maybe_unused]] auto t = brHeatDialog(self, &self->repo(), std::nullopt, id);
                });
                edit->setObjectName(QStringLiteral("heatEditAction"));
                actions.push_back(edit);
                auto* del = BreedingScreen::_act(QStringLiteral("🗑"), [self, id] {
                    if (self) [[maybe_unused]] auto t = brHeatDelete(self, &self->repo(), id);
                }, true);
                del->setObjectName(QStringLiteral("heatDeleteAction"));
                actions.push_back(del);
            }
            // A heat whose end should be checked has the same green as a running one, so those two
            // are told apart by the chip's text alone.
            auto* item = BreedingScreen::_item(actions, lines, new BrChip(chip, card.chip == "ended" ? kBrBlueGrey : kBrGreen), name);
            item->setObjectName(QStringLiteral("heatCard"));
            // Lets a card be found by its entry, since several heats of one female share the same
            // title.
            item->setProperty("entryId", qs(card.id));
            return item;
        });
    }
}

}  // namespace zelvori::screens
