// The checkpoints tab: one card per checkpoint in distance order with its
// distances, services, planned rest and notes; once the race has started the
// dog team's stays there with check-in or check-out, and the dog drop.
// Managers add, edit and delete checkpoints.

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/dog_repository.h"
#include "races/race_day.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_dialog_form.h"
#include "screens/races/race_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// Made without a parent; the flow layout in _checkpoints takes it over.
QLabel* cpChip(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("cpChip"));
    l->setProperty("chip", true);
    l->setContentsMargins(8, 2, 8, 2);
    return l;
}

// A distance caption in the display unit: "Distanz vom Start (mi)".
QString cpDistanceCaption(const char* key, const char* fallback) {
    // The translated caption may name kilometres, so that part is cut out and the unit in use is
    // put at the end. A translation without "(km)" simply gets the unit added.
    QString base = zelvori::tr(key, fallback);
    base.remove(QStringLiteral("(km)"));
    return base.trimmed() + QStringLiteral(" (") + units::unitLabel("dist") + QStringLiteral(")");
}

// A missing or null distance gives an empty text, while a stored 0 still shows as a number.
// _cpForm also keeps this text to find out later whether the field was changed.
QString cpDistanceText(const Doc& cp, const char* key) {
    const Doc* v = field(cp, key);
    return v && !v->is_null() ? units::unitN("dist", *v) : QString();
}

}  // namespace

// Builds the tab's widgets from the race document and hands them over without a parent, in the
// order they are to appear: the notice for an empty list, the cards, the drop button once the race
// has started, and the add button for managers. The buttons only start the coroutines; nothing is
// written here.
std::vector<QWidget*> RaceDetailScreen::_checkpoints(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> out;
    const bool manager = mgr();
    const bool started = races::raceStarted(race);
    const DocList cps = races::sortedCheckpoints(race);
    if (cps.empty()) {
        auto* none = raceui::muted(zelvori::tr("race.checkpoints_none", "Noch keine Checkpoints angelegt."), "cpNone");
        none->setAlignment(Qt::AlignCenter);
        out.push_back(none);
    }
    for (const auto& [id, cp] : cps) {
        std::vector<QWidget*> parts;
        auto* head = new QWidget;
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(raceui::bold(qs(str(cp, "name")), "cpName"), 1);
        if (manager) {
            auto* edit = styledButton(zelvori::tr("btn.edit", "Bearbeiten"), kTextButton, head);
            edit->setObjectName(QStringLiteral("cpEdit"));
            // The handler needs its own copy, because `cp` refers into the local list, which is
            // gone by the time of a click. The id for the remove button is copied for the same
            // reason.
            const Doc entry = cp;
            connect(edit, &QPushButton::clicked, this, [this, entry] { [[maybe_unused]] auto t = _cpForm(entry); });
            row->addWidget(edit);
            auto* remove = styledButton(zelvori::tr("msg.remove", "Entfernen"), kTextButton, head);
            remove->setObjectName(QStringLiteral("cpRemove"));
            remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(c.danger.name()));
            const std::string cpId = id;
            connect(remove, &QPushButton::clicked, this, [this, cpId] { [[maybe_unused]] auto t = _cpDelete(cpId); });
            row->addWidget(remove);
        }
        parts.push_back(head);
        parts.push_back(raceui::muted(races::checkpointDistanceLine(cp), "cpDistance"));

        // Pairs each stored field with its label; the chips appear in this order.
        const std::pair<const char*, QString> flags[] = {
            {"dogDropAllowed", zelvori::tr("race.cp_dogdrop", "Dog Drop möglich")},
            {"hasDepot", zelvori::tr("race.cp_depot", "Depot")},
            {"handlerAllowed", zelvori::tr("race.cp_handler", "Handler erlaubt")},
            {"vetCheck", zelvori::tr("race.cp_vet", "Vet Check")},
            {"mandatoryRest", zelvori::tr("race.cp_mandatory_rest", "Pflichtpause")},
        };
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 2, 0, 2);
        for (const auto& [key, label] : flags) {
            const Doc* v = field(cp, key);
            // Only a stored boolean true earns a chip. A missing field, a null or a text such as
            // "true" counts as no.
            if (v && v->is_boolean() && v->get<bool>()) flow->addWidget(cpChip(label));
        }
        // The box has no parent until it is part of a card, so an empty one must be deleted by
        // hand or it would leak.
        if (flow->count() > 0) parts.push_back(chips);
        else delete chips;

        const Doc* mandatory = field(cp, "mandatoryRest");
        const long long planned = integer(cp, "plannedRestMinutes");
        // The planned minutes show only together with the mandatory rest: 480 minutes stored
        // beside a false flag give no line, nor does a mandatory rest with 0 minutes.
        if (mandatory && mandatory->is_boolean() && mandatory->get<bool>() && planned > 0) {
            Doc params = Doc::object();
            params["p1"] = planned;
            parts.push_back(raceui::text(zelvori::tr("ux.geplante_restzeit_min_min_78", "Geplante Restzeit (min): {p1} min", params),
                                         "cpPlannedRest"));
        }
        const std::string notes = str(cp, "notes");
        if (!notes.empty()) parts.push_back(raceui::text(qs(notes), "cpNotes"));
        // Before the start there are no check-in buttons, as this view is the one that brings
        // them.
        if (started) parts.push_back(_cpEventsView(race, id));
        QFrame* card = _card(parts);
        card->setObjectName(QStringLiteral("cpCard"));
        out.push_back(card);
    }
    // One button below all the cards; it names no checkpoint to _dogDrop.
    if (started) {
        auto* drop = styledButton(zelvori::tr("race.dogdrop_report", "Dog Drop melden"), kOutlined);
        drop->setObjectName(QStringLiteral("cpDogDrop"));
        drop->setIcon(zelvIcon("remove_circle", c.danger, 18));
        drop->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(c.danger.name()));
        connect(drop, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _dogDrop(); });
        out.push_back(drop);
    }
    // Hiding the buttons is only half of the rule: _cpForm and _cpDelete ask for the right again
    // when they run.
    if (manager) {
        auto* add = styledButton(zelvori::tr("race.cp_add", "Checkpoint hinzufügen"), kFilled);
        add->setObjectName(QStringLiteral("cpAdd"));
        add->setIcon(zelvIcon("add", c.onAccent(), 18));
        connect(add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _cpForm(); });
        out.push_back(add);
    }
    return out;
}

// Shows the finished stays at one checkpoint and, if there is one, the open stay. The open stay
// also decides the button: with one the team can only check out, and the handler gets the id of
// that stay; without one it can only check in, and the handler gets the id of the checkpoint.
QWidget* RaceDetailScreen::_cpEventsView(const Doc& race, const std::string& checkpointId) {
    (void)race;
    const races::CheckpointStays stays = races::checkpointStays(_cpEvents(), checkpointId);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("cpStays"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(2);
    for (const QString& line : stays.done) v->addWidget(raceui::text(line, "cpStayDone"));
    if (stays.openId) v->addWidget(raceui::text(stays.open, "cpStayOpen"));
    // The layout already belongs to `box`, so the lines added above are its children and are found
    // here. This has to come after the last of them.
    for (QLabel* l : box->findChildren<QLabel*>()) l->setStyleSheet(QStringLiteral("font-size: 12px;"));
    v->addSpacing(4);
    QPushButton* b = nullptr;
    if (stays.openId) {
        b = styledButton(zelvori::tr("race.checkout", "Check-out"), kFilled, box);
        b->setObjectName(QStringLiteral("cpCheckOut"));
        // Copied out of `stays`, which ends with this method, while the button lives on.
        const std::string stayId = *stays.openId;
        connect(b, &QPushButton::clicked, this, [this, stayId] { [[maybe_unused]] auto t = _checkOut(stayId); });
    } else {
        b = styledButton(zelvori::tr("race.checkin", "Check-in"), kOutlined, box);
        b->setObjectName(QStringLiteral("cpCheckIn"));
        const std::string cpId = checkpointId;
        connect(b, &QPushButton::clicked, this, [this, cpId] { [[maybe_unused]] auto t = _checkIn(cpId); });
    }
    v->addWidget(b, 0, Qt::AlignLeft);
    return box;
}

// One form for both uses: with a checkpoint it edits that one, without it adds a new one. The
// argument is taken by value because the coroutine pauses while the dialog is open, and a
// reference could be dead afterwards. The result isn't written here but goes to _change as a
// function that works out the patch.
QCoro::Task<> RaceDetailScreen::_cpForm(std::optional<Doc> cp) {
    if (!mgr()) {
        showToast(this, zelvori::tr("race.no_right", "Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen."),
                  kDefaultBarMs);
        co_return;
    }
    const bool editing = cp.has_value();
    // For a new checkpoint an empty object stands in, so the same reads below give blank fields
    // and unticked boxes, and cpId isn't used.
    const Doc entry = editing ? *cp : Doc::object();
    const std::string cpId = str(entry, "id");
    const QString fromText = cpDistanceText(entry, "distFromStart");
    const QString nextText = cpDistanceText(entry, "distToNext");
    const long long planned = integer(entry, "plannedRestMinutes");
    const Doc* plannedRaw = field(entry, "plannedRestMinutes");
    // A planned rest of 0 opens as a blank field, just as a missing or null one does.
    const QString plannedText = plannedRaw && !plannedRaw->is_null() && planned != 0 ? qs(asText(*plannedRaw)) : QString();
    auto flag = [&entry](const char* key) {
        const Doc* v = field(entry, key);
        return v && v->is_boolean() && v->get<bool>();
    };

    // The dialog is created with the screen as its parent, so it can vanish together with the
    // screen during the wait. The plain pointers to its fields below are good only as long as `d`
    // is.
    QPointer<RaceFormDialog> d = new RaceFormDialog(
        this, editing ? zelvori::tr("man.363", "Checkpoint bearbeiten") : zelvori::tr("race.cp_add", "Checkpoint hinzufügen"),
        "cpDialog");
    QLineEdit* name = d->line(zelvori::tr("field.name", "Name"), qs(str(entry, "name")), "cpNameField");
    QLineEdit* from = d->line(cpDistanceCaption("ui.distanz_vom_start_km_102", "Distanz vom Start (km)"), fromText, "cpFromField");
    QLineEdit* next =
        d->line(cpDistanceCaption("ui.distanz_zum_nachsten_c_103", "Distanz zum nächsten Checkpoint (km)"), nextText, "cpNextField");
    // A hint for on-screen keyboards; it doesn't stop other characters from being typed.
    for (QLineEdit* e : {from, next}) e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QCheckBox* dogDrop = d->check(zelvori::tr("race.cp_dogdrop", "Dog Drop möglich"), flag("dogDropAllowed"), "cpDogDropBox");
    QCheckBox* depot = d->check(zelvori::tr("race.cp_depot", "Depot"), flag("hasDepot"), "cpDepotBox");
    QCheckBox* handler = d->check(zelvori::tr("race.cp_handler", "Handler erlaubt"), flag("handlerAllowed"), "cpHandlerBox");
    QCheckBox* vet = d->check(zelvori::tr("race.cp_vet", "Vet Check"), flag("vetCheck"), "cpVetBox");
    QCheckBox* rest = d->check(zelvori::tr("race.cp_mandatory_rest", "Pflichtpause"), flag("mandatoryRest"), "cpRestBox");
    QLineEdit* plannedEdit = d->line(zelvori::tr("race.cp_planned_rest", "Geplante Restzeit (min)"), plannedText, "cpPlannedField");
    plannedEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    QLineEdit* notes = d->line(zelvori::tr("br.notes", "Notizen"), qs(str(entry, "notes")), "cpNotesField");

    QPointer<RaceDetailScreen> self(this);
    const int result = co_await ZelvDialog::openAndWait(d);
    // Both pointers are tested before anything else is touched. If the dialog was cancelled, or
    // only the screen is gone, the dialog still has to be released here.
    if (!self || !d || result != QDialog::Accepted) {
        if (d) d->deleteLater();
        co_return;
    }
    races::CheckpointInput in;
    in.name = name->text();
    // A distance still showing what it opened with keeps the stored kilometres.
    if (from->text() != fromText) in.distFromStart = from->text();
    if (next->text() != nextText) in.distToNext = next->text();
    in.dogDropAllowed = dogDrop->isChecked();
    in.hasDepot = depot->isChecked();
    in.handlerAllowed = handler->isChecked();
    in.vetCheck = vet->isChecked();
    in.mandatoryRest = rest->isChecked();
    in.plannedRest = plannedEdit->text();
    in.notes = notes->text();
    // All the fields have been read by now, and nothing below uses the dialog any more.
    d->deleteLater();
    // A name of nothing but spaces ends the form here, with nothing saved.
    if (in.name.trimmed().isEmpty()) co_return;

    const Doc fields = races::checkpointFields(in);
    // Applied to the list as stored once the questions are answered.
    std::function<Doc(const Doc&)> compute = [editing, cpId, fields](const Doc& race) -> Doc {
        Doc patch = Doc::object();
        // An edit finds its entry by id, and an addition gets a new id at this point. Either way
        // the patch holds the whole list and no other field of the race.
        patch["checkpoints"] = editing ? races::checkpointsWithEdited(race, cpId, fields)
                                       : races::checkpointsWithAdded(race, races::_id(), fields);
        return patch;
    };
    // The function took copies of all it needs, so it doesn't depend on the dialog or on the
    // document the form was opened with.
    co_await _change(std::move(compute));
}

// Asks in steps, each of which can end the deletion: the right to manage, then _editOk, then the
// confirmation. The screen may be closed during either wait, so `self` is tested after each one
// before a member is used.
QCoro::Task<> RaceDetailScreen::_cpDelete(std::string checkpointId) {
    if (!mgr()) {
        showToast(this, zelvori::tr("race.no_right", "Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen."),
                  kDefaultBarMs);
        co_return;
    }
    QPointer<RaceDetailScreen> self(this);
    const bool ok = co_await _editOk();
    if (!self || !ok) co_return;
    const bool confirmed = co_await confirmDelete(this);
    if (!self || !confirmed) co_return;
    // Looked up only after both answers, because the race may have changed or been removed while
    // the questions were open. From here to the patch there is no further wait, so the list is cut
    // from the document as it stands now.
    const Doc* race = _race();
    if (!race) {
        showToast(this, zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden."), kDefaultBarMs);
        co_return;
    }
    Doc fields = Doc::object();
    // The list is written back whole, without the entry of this id.
    fields["checkpoints"] = races::listWithout(*race, "checkpoints", checkpointId);
    _patch(fields);
}

}  // namespace zelvori::screens
