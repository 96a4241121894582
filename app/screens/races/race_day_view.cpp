// The race day view: where the dog team is heading, how many dogs still run,
// whether it rests and what mandatory rest is due; six buttons for the day's
// actions, the dogs dropped so far and the latest notes.

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "races/race_day.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace zelvori::screens {

namespace {

// The text arrives already translated, while the object name is a fixed Latin-1 literal by which
// the tests find and press the button. Width expands and height is fixed, so the two grid columns
// share the room without the buttons growing tall.
QPushButton* dayButton(const QString& text, const char* kind, const char* name) {
    auto* b = styledButton(text, kind);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(52);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

}  // namespace

QWidget* RaceDetailScreen::_dayButtons(const ZelvColors& c) {
    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("dayButtons"));
    auto* grid = new QGridLayout(buttons);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setSpacing(8);
    auto* checkIn = dayButton(zelvori::tr("ux.check_in_228", "Check-in"), kFilled, "dayCheckIn");
    auto* checkOut = dayButton(zelvori::tr("ux.check_out_229", "Check-out"), kOutlined, "dayCheckOut");
    auto* drop = dayButton(zelvori::tr("ux.dog_drop_melden_230", "⛔ Dog Drop melden"), kOutlined, "dayDrop");
    // The danger colour is written into the style sheet as text, so a theme change needs a new
    // button. That is why the colour is part of the row signature in _raceDay.
    drop->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(c.danger.name()));
    auto* vet = dayButton(zelvori::tr("ux.vet_notiz_231", "🩺 Vet-Notiz"), kOutlined, "dayVet");
    auto* restStart = dayButton(zelvori::tr("ux.rest_start_232", "Rest Start"), kOutlined, "dayRestStart");
    auto* restEnd = dayButton(zelvori::tr("ux.rest_ende_233", "Rest Ende"), kOutlined, "dayRestEnd");
    QPushButton* const order[] = {checkIn, checkOut, drop, vet, restStart, restEnd};
    // Fills two columns row by row, so the array order is the layout: vet has index 3 and lands in
    // row 1, column 1, next to drop. The bound 6 must match the array.
    for (int i = 0; i < 6; ++i) grid->addWidget(order[i], i / 2, i % 2);
    // Each button looks at the race as it is when pressed, not as it was drawn.
    connect(checkIn, &QPushButton::clicked, this, [this] {
        const Doc* now = _race();
        if (!now) return;
        const auto next = races::nextCheckpoint(*now, _cpEvents());
        // Empty when the race has no checkpoints and also when all of them are passed; both end in
        // the same message and write nothing.
        if (!next) {
            showToast(this, zelvori::tr("ux.s081", "Noch keine Checkpoints angelegt."), kDefaultBarMs);
            return;
        }
        [[maybe_unused]] auto t = _checkIn(next->first);
    });
    connect(checkOut, &QPushButton::clicked, this, [this] {
        // openStay returns a pointer, so the list is kept in a named local until the id has been
        // read through it.
        const DocList current = _cpEvents();
        const auto* open = races::openStay(current);
        if (!open) {
            showToast(this, zelvori::tr("ux.s082", "Kein offener Check-in an diesem Checkpoint."), kDefaultBarMs);
            return;
        }
        // Hands on the id of the stay event, not of the checkpoint. With stays opened at 10:00 and
        // 10:05, the one from 10:00 is closed first.
        [[maybe_unused]] auto t = _checkOut(open->first);
    });
    connect(drop, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _dogDrop(); });
    connect(vet, &QPushButton::clicked, this, [this] { setView("vetlog"); });
    connect(restStart, &QPushButton::clicked, this, &RaceDetailScreen::_restStart);
    connect(restEnd, &QPushButton::clicked, this, &RaceDetailScreen::_restEnd);
    return buttons;
}

// Returns the widgets from top to bottom. Blocks made through _row or _keep carry a key to be
// found again; titles, drop lines and notes are built anew on each call. Without a repository the
// list is empty.
std::vector<QWidget*> RaceDetailScreen::_raceDay(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> out;
    if (!_repo) return out;
    const DocList stays = _cpEvents();
    const DocList rests = _restLog();
    const races::RaceDayStatus st = races::raceDayStatus(race, _activeIds(race).size(), stays, rests);

    // The signature must hold everything the card shows, or the card could keep outdated text. A
    // race without checkpoints and with three dogs gives "Nächster Checkpoint: –|Laufende Hunde:
    // 3|Ruhestatus: Kein Rest aktiv|-|" and the colour name; the "-" marks a missing mandatory
    // rest.
    const QString statusSig = st.next + u'|' + st.running + u'|' + st.rest + u'|' + st.mandatory.value_or(QStringLiteral("-")) + u'|' +
                              c.accent2.name();
    out.push_back(_row("dayStatus", statusSig.toStdString(), [&] {
        std::vector<QWidget*> lines{raceui::text(st.next, "dayNext"), raceui::text(st.running, "dayRunning"),
                                    raceui::text(st.rest, "dayRest")};
        if (st.mandatory) lines.push_back(raceui::text(*st.mandatory, "dayMandatory"));
        QFrame* status = _card(lines, c.accent2);
        status->setObjectName(QStringLiteral("dayStatus"));
        return status;
    }));
    // The buttons look at the race when pressed: they stay as they are.
    out.push_back(_row("dayButtons", c.danger.name().toStdString() + c.onAccent().name().toStdString(), [&] { return _dayButtons(c); }));

    out.push_back(_title(zelvori::tr("ux.ausgeschiedene_hunde_234", "Ausgeschiedene Hunde")));
    DocList drops = races::raceEvents(*_repo, _raceId, "drop");
    // Events come oldest first; reversing puts the latest drop at the top.
    std::reverse(drops.begin(), drops.end());
    if (drops.empty()) out.push_back(raceui::muted(zelvori::tr("race.dropped_none", "Noch keine Hunde ausgeschieden."), "dropsNone"));
    // The event holds only ids: the dog's name comes from the repository and the checkpoint's from
    // the race, as in "Aki – Nord · Erschöpfung".
    for (const auto& [id, d] : drops) out.push_back(raceui::text(races::dropLine(d, race, _repo->nameOf(str(d, "dogId"))), "dropLine"));

    out.push_back(_title(zelvori::tr("ux.notizen_235", "Notizen")));
    // Kept across rebuilds: the only state of the view is what is being typed.
    auto* edit = static_cast<QLineEdit*>(_keep("raceNote", [] {
        auto* e = new QLineEdit;
        e->setObjectName(QStringLiteral("noteField"));
        e->setPlaceholderText(QStringLiteral("…"));
        return e;
    }));
    // The signature is empty because nothing in this row depends on the race or the theme colours
    // passed in.
    out.push_back(_row("dayNoteRow", "", [&] {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(edit, 1);
        auto* add = styledButton(QStringLiteral("✏️"), kOutlined, row);
        add->setObjectName(QStringLiteral("noteButton"));
        QPointer<QLineEdit> field = edit;
        connect(add, &QPushButton::clicked, this, [this, field] {
            // The field is cleared only if _addNote reports a write, so refused input stays in
            // place. The QPointer turns null if the field is destroyed before the button.
            if (field && _addNote(field->text())) field->clear();
        });
        h->addWidget(add);
        return row;
    }));

    DocList notes = races::raceEvents(*_repo, _raceId, "note");
    std::reverse(notes.begin(), notes.end());
    // Cutting after the reversal keeps the newest: of notes 1 to 7, the list shows 7 down to 3.
    if (notes.size() > 5) notes.resize(5);
    if (notes.empty()) out.push_back(raceui::muted(zelvori::tr("note.none", "Noch keine Notizen."), "notesNone"));
    for (const auto& [id, n] : notes) out.push_back(raceui::muted(races::noteLine(n), "noteLine", true));
    return out;
}

}  // namespace zelvori::screens
