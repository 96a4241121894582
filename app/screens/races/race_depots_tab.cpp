// The depots tab: the drop bags sent ahead to checkpoints, each with its
// state and contents, in the order they were added. Managers add and remove
// them; a depot is never edited.

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "races/race_day.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_dialog_form.h"
#include "screens/races/race_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace zelvori::screens {

// Builds one card per depot for everyone; the remove buttons and the add button appear only for
// managers.
std::vector<QWidget*> RaceDetailScreen::_depots(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> out;
    const bool manager = mgr();
    const Doc& depots = list(race, "depots");
    if (depots.empty()) {
        auto* none = raceui::muted(zelvori::tr("race.depot_none", "Noch keine Depots angelegt."), "depotNone");
        none->setAlignment(Qt::AlignCenter);
        out.push_back(none);
    }
    for (const Doc& depot : depots) {
        // A depot refers to its checkpoint by id, so the race is passed along with it.
        const races::DepotView v = races::depotView(depot, race);
        auto* head = new QWidget;
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(raceui::bold(v.head, "depotHead"), 1);
        if (manager) {
            auto* remove = styledButton(zelvori::tr("btn.remove", "Entfernen"), kTextButton, head);
            remove->setObjectName(QStringLiteral("depotRemove"));
            remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(c.danger.name()));
            // Copied into the handler, because depot refers into a race document that may have
            // been replaced by the time of the click.
            const std::string depotId = str(depot, "id");
            // The task is not awaited: a QCoro coroutine starts at once and carries on by itself
            // after the slot returns.
            connect(remove, &QPushButton::clicked, this, [this, depotId] { [[maybe_unused]] auto t = _depotRemove(depotId); });
            row->addWidget(remove);
        }
        std::vector<QWidget*> parts{head, raceui::text(v.status, "depotStatus")};
        for (const QString& item : v.items) parts.push_back(raceui::text(item, "depotItem"));
        QFrame* card = _card(parts);
        card->setObjectName(QStringLiteral("depotCard"));
        out.push_back(card);
    }
    // Outside the check for an empty list, so a manager can add the first depot as well.
    if (manager) {
        auto* add = styledButton(zelvori::tr("race.depot_add", "Depot hinzufügen"), kFilled);
        add->setObjectName(QStringLiteral("depotAdd"));
        add->setIcon(zelvIcon("add", c.onAccent(), 18));
        connect(add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _depotForm(); });
        out.push_back(add);
    }
    return out;
}

QCoro::Task<> RaceDetailScreen::_depotForm() {
    const Doc* racePtr = _race();
    if (!racePtr) co_return;
    const DocList checkpoints = races::sortedCheckpoints(*racePtr);
    // A depot must belong to a checkpoint. This also guarantees that cps.front() below has an
    // element to preselect.
    if (checkpoints.empty()) {
        showToast(this, zelvori::tr("ux.s078", "Erst einen Checkpoint anlegen."), kDefaultBarMs);
        co_return;
    }
    std::vector<std::pair<std::string, QString>> cps;
    // Ids and names are copied before the dialog opens; racePtr must not be used after the wait,
    // when the race may have changed or gone.
    for (const auto& [id, cp] : checkpoints) cps.emplace_back(id, qs(str(cp, "name")));

    QPointer<RaceFormDialog> d = new RaceFormDialog(this, zelvori::tr("race.depot_add", "Depot hinzufügen"), "depotDialog");
    QComboBox* cpBox = d->choice(QStringLiteral("am"), cps, cps.front().first, "depotCheckpoint");
    QLineEdit* bag = d->line(zelvori::tr("race.depot_bag", "Bag-Nummer"), QString(), "depotBag");
    QComboBox* status = d->choice(zelvori::tr("repx.st", "Status"), races::raceDepotStatus(), "PLANNED", "depotStatusChoice");
    QComboBox* category = d->choice(zelvori::tr("br.doc_cat", "Kategorie"), races::raceDepotCats(), "dogfood", "depotCategory");
    QLineEdit* qty = d->line(zelvori::tr("race.qty", "Menge"), QStringLiteral("1"), "depotQty");
    // The hint only asks on-screen keyboards for digits. The amount stays text and is handed to
    // depotEntry as such.
    qty->setInputMethodHints(Qt::ImhDigitsOnly);

    QPointer<RaceDetailScreen> self(this);
    const int result = co_await ZelvDialog::openAndWait(d);
    // Screen and dialog may both be destroyed during the wait, so the pointers are tested before
    // anything is touched. A cancelled dialog that still exists is deleted here.
    if (!self || !d || result != QDialog::Accepted) {
        if (d) d->deleteLater();
        co_return;
    }
    // The values are read out before the dialog is released, as its fields go with it.
    const QString bagNumber = bag->text();
    const std::string cpId = choiceValue(cpBox);
    const std::string state = choiceValue(status);
    const std::string cat = choiceValue(category);
    const QString qtyText = qty->text();
    d->deleteLater();
    // A blank bag number ends the form without a write or a message.
    if (bagNumber.trimmed().isEmpty()) co_return;
    // Appended to the depots as stored once the question is answered.
    std::function<Doc(const Doc&)> compute = [=](const Doc& race) -> Doc {
        Doc depots = list(race, "depots");
        // The closure holds copies of the answers and needs neither the dialog nor the race
        // pointer. The new depot goes to the end, which keeps the order of adding.
        depots.push_back(races::depotEntry(races::_id(), cpId, bagNumber, state, cat, qtyText));
        Doc fields = Doc::object();
        fields["depots"] = std::move(depots);
        return fields;
    };
    co_await _change(std::move(compute));
}

// The id is taken by value so that the coroutine owns it; a reference into the click handler could
// dangle once the coroutine is suspended.
QCoro::Task<> RaceDetailScreen::_depotRemove(std::string depotId) {
    std::function<Doc(const Doc&)> compute = [depotId](const Doc& race) -> Doc {
        Doc fields = Doc::object();
        // Returns only the depots field, with the list as it is without this id; the race's other
        // fields are not part of the change.
        fields["depots"] = races::listWithout(race, "depots", depotId);
        return fields;
    };
    co_await _change(std::move(compute));
}

}  // namespace zelvori::screens
