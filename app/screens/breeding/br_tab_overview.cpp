// The overview tab: eight cards of what is open, each row leading to its tab.

#include "breeding/br_docs.h"
#include "breeding/br_overview.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_tabs.h"
#include "screens/breeding/breeding_widgets.h"
#include "settings/cfg.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvori::screens {

// Turns the sections from brOverview into cards, one row per section key, with a signature built
// from the texts and target the card uses. The heats section is costly enough to be held on the
// screen and is handed in by pointer; the other sections are worked out on each call. Card widgets
// are made inside the builder, while a tap goes through a QPointer to the screen's _go with the
// section's target.
void brTabOverview(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brOverview"));
    rows.setSpacing(0);
    QPointer<BreedingScreen> self = &screen;
    const std::string today = brTodayIso();
    const int heatDays = screen.repo().cfg().heatDays;
    auto& kept = screen._overviewHeats();
    // kept is a reference into the screen, so the assignment below stores the new result there for
    // the next call. A new day or another heatDays value makes the old section unusable.
    if (!kept || kept->day != today || kept->heatDays != heatDays)
        kept = BreedingScreen::HeatsKept{today, heatDays, breeding::brOverviewHeats(data, today, heatDays)};
    for (const auto& section : breeding::brOverview(data, today, heatDays, &kept->section)) {
        RowSig sig;
        sig << section.title << section.target;
        // The title's count needs no entry of its own: one more or one fewer item already changes
        // the list of labels and details.
        for (const auto& item : section.items) sig << item.label << item.detail;
        rows.add(section.key, std::move(sig), [&]() -> QWidget* {
            auto* card = new QFrame;
            card->setObjectName(QStringLiteral("ovCard_") + QString::fromStdString(section.key));
            card->setProperty("card", true);
            auto* c = new QVBoxLayout(card);
            c->setContentsMargins(14, 12, 14, 12);
            c->setSpacing(2);
            auto* title = new QLabel(section.title + QStringLiteral("  ") + QString::number(section.items.size()), card);
            title->setObjectName(QStringLiteral("ovTitle"));
            title->setWordWrap(true);
            QFont f = title->font();
            f.setBold(true);
            title->setFont(f);
            c->addWidget(title);
            // A section with nothing open still gets its card, with 0 in the title and this line
            // in place of rows.
            if (section.items.empty()) {
                auto* none = BreedingScreen::_muted(zelvori::tr("br.nothing_open", "Nichts offen."));
                none->setObjectName(QStringLiteral("ovNone"));
                c->addWidget(none);
            }
            // The tap handlers copy this string, because section is gone once the loop has ended.
            const std::string target = section.target;
            for (const auto& item : section.items) {
                auto* row = new BrTapRow(QString::fromStdString(item.label), QString::fromStdString(item.detail), [self, target] {
                    if (self) self->_go(target);
                });
                row->setObjectName(QStringLiteral("ovRow"));
                c->addWidget(row);
            }
            return card;
        });
    }
}

}  // namespace zelvori::screens
