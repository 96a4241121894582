// The vet log: one card per vet check of a dog in the race, newest first, and
// the form that adds one. A record only: the dog stays in the race.

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "races/race_day.h"
#include "races/race_store.h"
#include "races/race_view.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_dialog_form.h"
#include "screens/races/race_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace zelvori::screens {

// Builds the tab's widgets from top to bottom: the cards, or a note when there are none, then the
// add button. They are created without a parent, so the caller has to place them in a layout or
// delete them. Without a repository the list is empty and even the button is left out.
std::vector<QWidget*> RaceDetailScreen::_vetlog(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> out;
    if (!_repo) return out;
    DocList entries = races::raceEvents(*_repo, _raceId, "vet");
    // The last entry raceEvents returns becomes the first card.
    std::reverse(entries.begin(), entries.end());
    // Does not return early, because the add button below must also follow the note.
    if (entries.empty()) {
        auto* none = raceui::muted(zelvori::tr("race.vetlog_none", "Noch keine Vet-Einträge."), "vetNone");
        none->setAlignment(Qt::AlignCenter);
        out.push_back(none);
    }
    for (const auto& [id, e] : entries) {
        const races::VetView v = races::vetView(e, race);
        auto* head = new QWidget;
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(0, 0, 0, 0);
        auto* name = raceui::bold(qs(_repo->nameOf(str(e, "dogId"))), "vetDog");
        name->setWordWrap(false);
        row->addWidget(name);
        // Stretch 1 gives the spare width to the time, while the unwrapped name beside it stays on
        // one line.
        row->addWidget(raceui::muted(v.when, "vetWhen", true), 1);
        std::vector<QWidget*> parts{head};
        if (v.finding) parts.push_back(raceui::text(*v.finding, "vetFinding"));
        if (v.action) parts.push_back(raceui::text(*v.action, "vetAction"));
        parts.push_back(raceui::muted(v.cont, "vetContinue"));
        QFrame* card = _card(parts);
        card->setObjectName(QStringLiteral("vetCard"));
        out.push_back(card);
    }
    auto* add = styledButton(zelvori::tr("race.vetlog_add", "Vet-Eintrag hinzufügen"), kFilled);
    add->setObjectName(QStringLiteral("vetAdd"));
    add->setIcon(zelvIcon("add", c.onAccent(), 18));
    // The handler returns while the form is still open. Dropping the task does not stop the
    // coroutine, which is why _vetForm checks after its wait that the screen still exists.
    connect(add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _vetForm(); });
    out.push_back(add);
    return out;
}

// Collects the choices, waits for the dialog, then stores one "vet" event and logs it. What was
// checked before the wait may have changed by the time it ends, so the screen, the dialog, the
// repository and the race are all tested again before they are used.
QCoro::Task<> RaceDetailScreen::_vetForm() {
    const Doc* racePtr = _race();
    if (!racePtr || !_repo) co_return;
    const Doc race = *racePtr;
    const std::vector<std::string> active = _activeIds(race);
    // Also makes active.front() below valid as the preselected dog.
    if (active.empty()) {
        showToast(this, zelvori::tr("ux.s076", "Keine laufenden Hunde."), kDefaultBarMs);
        co_return;
    }
    std::vector<std::pair<std::string, QString>> dogs;
    for (const std::string& id : active) dogs.emplace_back(id, qs(_repo->nameOf(id)));
    // The empty id stands for "no checkpoint": when it stays selected, checkpointId is left unset
    // further down.
    std::vector<std::pair<std::string, QString>> cps{{"", QStringLiteral("–")}};
    for (const auto& [id, cp] : races::sortedCheckpoints(race)) cps.emplace_back(id, qs(str(cp, "name")));

    QPointer<RaceFormDialog> d = new RaceFormDialog(this, zelvori::tr("race.vetlog_add", "Vet-Eintrag hinzufügen"), "vetDialog");
    QComboBox* dogBox = d->choice(zelvori::tr("ped.g0", "Hund"), dogs, active.front(), "vetDogChoice");
    QComboBox* cpBox = d->choice(QStringLiteral("am"), cps, "", "vetCheckpoint");
    QLineEdit* finding = d->line(zelvori::tr("race.vet_finding", "Befund"), QString(), "vetFindingField");
    QLineEdit* action = d->line(zelvori::tr("race.vet_action", "Maßnahme"), QString(), "vetActionField");
    QCheckBox* cont = d->check(zelvori::tr("race.vet_continue", "Weiter im Rennen"), true, "vetContinueBox");
    QLineEdit* vetName = d->line(zelvori::tr("rec.vet", "Tierarzt"), QString(), "vetNameField");

    // The screen can be destroyed while the dialog is open. The pointer then turns null, and no
    // member may be touched before it has been tested.
    QPointer<RaceDetailScreen> self(this);
    const int result = co_await ZelvDialog::openAndWait(d);
    // Covers three endings: screen gone, dialog gone, or not accepted. Only the local d is used
    // here, so this branch also works when the screen no longer exists.
    if (!self || !d || result != QDialog::Accepted) {
        if (d) d->deleteLater();
        co_return;
    }
    races::VetInput vet;
    vet.dogId = choiceValue(dogBox);
    if (const std::string cp = choiceValue(cpBox); !cp.empty()) vet.checkpointId = cp;
    vet.finding = finding->text().toStdString();
    vet.action = action->text().toStdString();
    vet.continueOk = cont->isChecked();
    vet.vetName = vetName->text().toStdString();
    // The field pointers belong to the dialog, so their values are copied into vet before it is
    // released.
    d->deleteLater();
    if (!_repo) co_return;
    if (!_race()) {
        showToast(this, zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden."), kDefaultBarMs);
        co_return;
    }
    // Date and time come from one reading of the clock. With two readings around midnight, an
    // entry could get the old day together with a time such as 00:00 from the new one.
    const QDateTime at = zelvori::now();
    vet.date = isoDay(at);
    vet.time = races::fmtClock(static_cast<double>(at.toMSecsSinceEpoch())).toStdString();
    _repo->add("raceEvents", races::raceVetEvent(_raceId, vet, _repo->uid()));
    // raceLog dereferences the repository, so the pointer is tested once more after add.
    if (_repo) races::raceLog(*_repo, _raceId, "vet");
}

}  // namespace zelvori::screens
