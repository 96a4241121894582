/*
 * Shows the trainings and tours of one week, either as a grid of teams by days or, when narrow, as
 * cards for one chosen day. The constructor asks for the week's rows, lays out the fixed header or
 * day chips, and lets one shared routine fill in the rows below. A later update reads the rows
 * again through that same routine, which keeps the widgets whose content did not change. Tapping
 * an entry opens its plan; managers can also tap a cell or a button to create one, which runs as a
 * coroutine and must allow for widgets vanishing while it waits.
 */
#include "screens/training/training_calendar.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "handover/handover.h"
#include "screens/common/page_registry.h"
#include "screens/common/weekday.h"
#include "screens/handover/handover_screen.h"
#include "screens/training/bottom_sheet.h"
#include "screens/training/elide_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include "screens/training/week_parts.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zelvori::screens {

using training::TeamWeek;
using training::WeekItem;

namespace {



// The pixmap is made for the parent's pixel ratio, so it stays sharp on dense displays, while the
// label keeps its size in logical pixels. Without a parent a ratio of 1 is used.
QLabel* calIcon(const char* icon, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(zelvIconPixmap(icon, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    l->setFixedSize(size, size);
    return l;
}

}  // namespace

// The session's role counts only if the session is about this very repository. With no session, or
// one that has another repository open, the role comes from the membership stored with the
// repository, so rights in one place do not leak into another.
bool weekManager(const Session* session, const DogRepository& repo) {
    if (session && session->repo() == &repo) return isManager(session->role());
    return isManager(repo.membership().role);
}

TapFrame::TapFrame(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

// A frame that is switched off passes mouse events to the base class, which ignores them, so they
// travel on to the parent widget. The cursor follows, to show whether a tap does anything.
void TapFrame::setTappable(bool on) {
    _tappable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Accepting the press matters because entries lie inside day cells that are tappable as well. An
// accepted press stays with the entry; if it were passed on, the cell would react too and offer to
// create something new.
void TapFrame::mousePressEvent(QMouseEvent* event) {
    if (_tappable && event->button() == Qt::LeftButton) {
        _down = true;
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TapFrame::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is cleared before anything else, so a press that ends outside the frame, or with
    // another button, does not linger and turn a later release into a tap.
    const bool was = _down;
    _down = false;
    if (was && _tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        // Emitted as the last step. A handler may lead to the frame being replaced, so no member
        // is read after it.
        emit tapped();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

// The order matters here: the layout and the rows must exist before the week or day view is built,
// as both views add to the one and end by filling in the other.
TrainingCalendar::TrainingCalendar(Session* session, DogRepository& repo, QDate week, QDate day,
                                   std::function<void(QDate)> onDay, bool wide, QWidget* parent)
    : QWidget(parent), _session(session), _repo(&repo), _weekDate(week), _dayDate(day), _onDay(std::move(onDay)),
      _wide(wide), _anchor(this) {
    setObjectName(QStringLiteral("trainingCalendar"));
    // Worked out once for the life of the widget; it decides which cells and buttons are offered.
    // The creation step asks again, so a role that has changed in the meantime is respected there.
    _manager = weekManager(session, repo);
    // One style sheet for all cells and entries: one per widget costs a lot over a full week.
    const auto& c = ZelvColors::of(this);
    // The rules match on object names and on the properties kind, today and reached, so renaming
    // one of them in the code below silently loses its colours. The properties are set before a
    // widget is first shown; changing one later would also need the style to be applied again.
    setStyleSheet(QStringLiteral(
                      "QFrame#calRow { border:1px solid %1; border-radius:10px; background:%2; }"
                      "QFrame#calCell { border:none; border-left:1px solid %1; background:transparent; }"
                      "QFrame#calHead[today=\"true\"] { background:%3; border-radius:8px; }"
                      "QFrame#calEntry { border:none; border-radius:8px; }"
                      "QFrame#calEntry[kind=\"tour\"] { background:%4; }"
                      "QFrame#calEntry[kind=\"done\"] { background:%5; }"
                      "QFrame#calEntry[kind=\"running\"] { background:%6; }"
                      "QFrame#calEntry[kind=\"planned\"] { background:%7; }"
                      "QLabel#calHeadDate, QLabel#cellSum, QLabel#rowGoal, QLabel#rowSum, QLabel#calNothing { color:%8; }"
                      "QLabel#rowGoal[reached=\"true\"] { color:%9; }")
                      .arg(c.border.name(), c.surface.name(), weekparts::rgba(c.accent, 0.18), weekparts::rgba(c.accent2, 0.16),
                           weekparts::rgba(weekparts::kDone, 0.16), weekparts::rgba(c.warn, 0.16), weekparts::rgba(c.muted, 0.16), c.muted.name(),
                           weekparts::kDone.name()) +
                  QStringLiteral("QLabel#cellPlus { color:%1; }").arg(weekparts::rgba(c.muted, 0.4)));
    // The wide view takes the week from the week date, the narrow one from the chosen day.
    // update() repeats this call with the same arguments, and the two have to stay alike for rows
    // to be comparable.
    _rows = training::weekOverview(wide ? week : day, repo.collection("teams"), repo.collection("trainings"), true, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (_wide) _week(this);
    else _day(this);
}

QString TrainingCalendar::longDate(const QDate& date) {
    return shortWeekday(date.dayOfWeek()) + QLatin1Char(' ') + date.toString(QStringLiteral("dd.MM.")) +
           QString::number(date.year());
}

// An empty id and the two ids starting with # are not teams but collecting rows, which get a
// translated title. Any other row shows its own name.
QString TrainingCalendar::_rowName(const TeamWeek& row) {
    if (row.teamId.empty()) return zelvori::tr("week.no_team", "Nicht zugeordnet");
    if (row.teamId == "#tours") return zelvori::tr("cal.tours", "Touren");
    if (row.teamId == "#free") return zelvori::tr("cal.free", "Individuelle Vurizaze");
    return qs(row.name);
}

// Walks up the parents to the nearest tab widget, or gives null if the calendar stands elsewhere.
// The result can change when the widget is moved, so it is asked for when needed and not stored.
QTabWidget* TrainingCalendar::_tabView() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
    return nullptr;
}

void TrainingCalendar::showEvent(QShowEvent* event) {
    // Whether a tab view holds the calendar is known once it is placed.
    if (_goButton) _goButton->setVisible(_manager && _tabView());
    QWidget::showEvent(event);
}

// The placeholder for a week without rows. Managers also get a button that leads to the first tab,
// but it makes sense only inside a tab view.
QWidget* TrainingCalendar::_noTeams(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("calNoTeams"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 24, 0, 24);
    col->setSpacing(10);
    auto* text = weekparts::label(zelvori::tr("cal.no_teams", "Noch keine Vurizaze angelegt."), box, "calNoTeamsText");
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    if (_manager) {
        const auto& c = ZelvColors::of(this);
        auto* go = styledButton(zelvori::tr("cal.no_teams_go", "Vurizaz anlegen"), kTextButton, box);
        go->setObjectName(QStringLiteral("calNoTeamsGo"));
        go->setIcon(zelvIcon("add", c.accent, 18));
        go->setStyleSheet(QStringLiteral("QPushButton { background:%1; color:%2; border:none; border-radius:18px; padding:8px 16px; }")
                              .arg(weekparts::rgba(c.accent, 0.18), c.text.name()));
        // Hidden at first, because while the constructor runs the calendar may not have its final
        // place yet. showEvent and _fillRows decide about it later.
        go->setVisible(false);
        QPointer<TrainingCalendar> self = this;
        connect(go, &QPushButton::clicked, this, [self] {
            if (!self) return;
            // The tab view is looked up again at the click, and nothing happens if there is none.
            if (QTabWidget* tabs = self->_tabView()) tabs->setCurrentIndex(0);
        });
        col->addWidget(go, 0, Qt::AlignHCenter);
        _goButton = go;
    }
    return box;
}

// Lists up to the given number of names and counts the rest: five names with a limit of three read
// "A, B, C +2". Dogs whose id gives no name are left out first, so they are missing from the count
// as well.
QString TrainingCalendar::_dogs(const WeekItem& item, int most) const {
    QStringList names;
    for (const auto& id : item.dogIds) {
        const std::string name = _repo ? _repo->nameOf(id) : std::string();
        if (!name.empty()) names << qs(name);
    }
    if (names.size() <= most) return names.join(QStringLiteral(", "));
    return names.mid(0, most).join(QStringLiteral(", ")) + QStringLiteral(" +") + QString::number(names.size() - most);
}

// Builds one entry for both views. Being a tour is checked first, so a tour looks the same whether
// it is planned, running or done; after that comes done, then running, and whatever is left counts
// as planned.
QWidget* TrainingCalendar::_chip(const WeekItem& item, bool showDogs, bool big, QWidget* parent) {
    const auto& c = ZelvColors::of(this);
    QColor color;
    const char* kind = "planned";
    const char* icon = "event";
    QString word, km;
    if (item.isTour) {
        color = c.accent2;
        kind = "tour";
        icon = "alt_route";
        // For a tour this variable holds the name instead of a distance, and the status word stays
        // empty. The text is then the time and the name.
        km = item.tourName.empty() ? zelvori::tr("kind.tour", "Tour") : qs(item.tourName);
    } else if (item.done) {
        color = weekparts::kDone;
        kind = "done";
        icon = "check_circle";
        word = zelvori::tr("week.st_done", "Abgeschlossen");
        // A finished training without a distance shows a dash, which keeps its text from being
        // empty. The other states simply leave a missing distance out.
        km = item.distKm ? weekparts::km(*item.distKm) : QStringLiteral("–");
    } else if (item.status == "unterwegs") {
        color = c.warn;
        kind = "running";
        icon = "run";
        word = zelvori::tr("week.st_running", "Unterwegs");
        if (item.plannedKm) km = weekparts::km(*item.plannedKm);
    } else {
        color = c.muted;
        word = zelvori::tr("week.st_planned", "Geplant");
        if (item.plannedKm) km = weekparts::km(*item.plannedKm);
    }
    // In a small cell the status shows through icon and colour alone, so a planned entry reads as
    // time and distance. The large form puts the word in front. With neither time nor distance the
    // word is used in both sizes, as in "Geplant · –", since the entry would otherwise be blank.
    QStringList parts;
    if (!item.time.empty()) parts << qs(item.time);
    if (!km.isEmpty()) parts << km;
    const QString main = parts.join(QStringLiteral(" · "));
    QString text = main;
    if (!word.isEmpty()) {
        if (main.isEmpty())
            text = big ? word + QStringLiteral(" · ") + zelvori::tr("week.no_plan_km_short", "ohne Strecke")
                       : word + QStringLiteral(" · –");
        else if (big)
            text = word + QStringLiteral(" · ") + main;
    }

    auto* chip = new TapFrame(parent);
    chip->setObjectName(QStringLiteral("calEntry"));
    chip->setProperty("planId", qs(item.planId));
    // Selects the background in the constructor's style sheet. The four values used here have to
    // match the rules there.
    chip->setProperty("kind", QLatin1String(kind));
    chip->setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(chip);
    col->setContentsMargins(8, big ? 12 : 4, 8, big ? 12 : 4);
    col->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(big ? 8 : 4);
    row->addWidget(calIcon(icon, color, big ? 22 : 14, chip), 0, Qt::AlignVCenter);
    auto* label = new ElideText(text, 1, chip);
    label->setObjectName(QStringLiteral("entryText"));
    QFont f = label->font();
    f.setPixelSize(big ? 16 : 12);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    row->addWidget(label, 1);
    col->addLayout(row);
    // Tours and entries without dogs get no second line. The large form names up to five dogs, the
    // small one three, but the small one may use more lines because a cell is narrow.
    if (showDogs && !item.isTour && !item.dogIds.empty()) {
        auto* dogs = new ElideText(QStringLiteral("🐕 ") + _dogs(item, big ? 5 : 3), big ? 2 : 3, chip);
        dogs->setObjectName(QStringLiteral("entryDogs"));
        QFont df = dogs->font();
        df.setPixelSize(big ? 13 : 11);
        dogs->setFont(df);
        dogs->setColor(c.muted);
        col->addWidget(dogs);
    }
    QPointer<TrainingCalendar> self = this;
    // Copied into the handler because the item belongs to _rows, which update() replaces while the
    // entry may still be on screen.
    const std::string planId = item.planId;
    connect(chip, &TapFrame::tapped, this, [self, planId] {
        if (self) self->_open(planId);
    });
    return chip;
}

// Opens a plan through the same route that handover lines take, for tours as well as trainings.
// The anchor falls back to the calendar itself if its widget is gone.
void TrainingCalendar::_open(const std::string& planId) {
    if (!_repo) return;
    handover::HandoverLine line;
    line.level = 1;
    line.target = "training";
    line.id = planId;
    openHandoverTarget(_anchor ? _anchor.data() : this, *_repo, line);
}

// Gives null when there is nothing to say, and the caller must check for it. A row with a goal
// shows the kilometres done against it; the row for individual runs has no goal and shows its
// weekly sum instead.
QWidget* TrainingCalendar::_goalLine(const TeamWeek& row, QWidget* parent) {
    QLabel* line = nullptr;
    if (row.goalKm) {
        const double done = row.doneKm();
        line = weekparts::label(weekparts::km(done) + QLatin1Char(' ') + zelvori::tr("week.of", "von") + QLatin1Char(' ') + weekparts::km(*row.goalKm),
                        parent, "rowGoal", 11);
        // Meeting the goal exactly counts as reached and switches the label to the colour for
        // done.
        line->setProperty("reached", done >= *row.goalKm);
    } else if (row.teamId == "#free" && row.doneKm() + row.openKm() > 0) {
        line = weekparts::label(zelvori::tr("cal.week_sum", "Woche") + QStringLiteral(": ") + weekparts::km(row.doneKm()), parent, "rowGoal", 11);
    }
    if (line) line->setWordWrap(true);
    return line;
}

// The header becomes the first item of the layout, and _fillRows places the rows from position 1
// on. Another fixed widget above the rows would need that position changed.
void TrainingCalendar::_week(QWidget* host) {
    auto* col = static_cast<QVBoxLayout*>(host->layout());
    const QDate monday = training::weekStartOf(_weekDate);
    const std::string today = training::isoOf(now().date());

    auto* header = new QWidget(host);
    header->setObjectName(QStringLiteral("calHeader"));
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(0, 0, 0, 0);
    hrow->setSpacing(0);
    auto* corner = new QWidget(header);
    // Must equal the width of the title column in _weekRow, or the day names no longer stand above
    // their cells.
    corner->setFixedWidth(150);
    hrow->addWidget(corner);
    for (int i = 0; i < 7; ++i) {
        const QDate d = monday.addDays(i);
        auto* cell = new QFrame(header);
        cell->setObjectName(QStringLiteral("calHead"));
        cell->setProperty("day", qs(training::isoOf(d)));
        cell->setMinimumWidth(0);
        // With its own width ignored, each day gets the same share of the row. Otherwise a cell
        // with longer text would push the columns out of line with those of other rows.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* hc = new QVBoxLayout(cell);
        hc->setContentsMargins(2, 4, 2, 4);
        hc->setSpacing(0);
        auto* wd = weekparts::label(shortWeekday(d.dayOfWeek()), cell, "calHeadDay", 0, QFont::Bold);
        wd->setAlignment(Qt::AlignCenter);
        auto* dm = weekparts::label(d.toString(QStringLiteral("dd.MM.")), cell, "calHeadDate", 11);
        dm->setAlignment(Qt::AlignCenter);
        hc->addWidget(wd);
        hc->addWidget(dm);
        if (training::isoOf(d) == today) {
            // Set on today's cell alone, by comparing ISO dates with the application clock. The
            // style sheet looks for the value true, so the other cells need no property.
            cell->setProperty("today", true);
            cell->setAttribute(Qt::WA_StyledBackground, true);
        }
        hrow->addWidget(cell, 1);
    }
    col->addWidget(header);

    _fillRows();
}

// Builds one line of the grid from a title column and seven day cells. It reads nothing but the
// row, the week date and the manager flag, which is what lets _fillRows keep an old widget while
// the row's content is the same.
QWidget* TrainingCalendar::_weekRow(const TeamWeek& row) {
    QWidget* host = this;
    const QDate monday = training::weekStartOf(_weekDate);
    auto* box = new QFrame(host);
    box->setObjectName(QStringLiteral("calRow"));
    box->setProperty("rowKey", qs(row.teamId));
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);

    auto* title = new QWidget(box);
    title->setObjectName(QStringLiteral("calRowTitle"));
    title->setFixedWidth(150);
    auto* tc = new QVBoxLayout(title);
    tc->setContentsMargins(8, 8, 8, 8);
    tc->setSpacing(2);
    auto* name = new ElideText(_rowName(row), 2, title);
    name->setObjectName(QStringLiteral("rowTitle"));
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    tc->addWidget(name);
    if (QWidget* goal = _goalLine(row, title)) tc->addWidget(goal);
    tc->addStretch(1);
    line->addWidget(title);

    // In a team's row the dogs are left out. The rows without a team need the names, because
    // nothing else there tells the entries apart.
    const bool dogs = row.teamId.empty() || row.teamId == "#free";
    for (int i = 0; i < 7; ++i) {
        const QDate d = monday.addDays(i);
        const std::string day = training::isoOf(d);
        auto* cell = new TapFrame(box);
        cell->setObjectName(QStringLiteral("calCell"));
        cell->setProperty("day", qs(day));
        cell->setProperty("rowKey", qs(row.teamId));
        cell->setMinimumHeight(64);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cell->setTappable(_manager);
        auto* cc = new QVBoxLayout(cell);
        cc->setContentsMargins(4, 4, 4, 4);
        cc->setSpacing(4);
        // Two counts with different uses: any entry, tours included, removes the plus sign, while
        // only trainings count towards the need for a daily sum.
        int entries = 0, trainings = 0;
        for (const WeekItem& item : row.items) {
            if (item.date != day) continue;
            ++entries;
            if (!item.isTour) ++trainings;
            cc->addWidget(_chip(item, dogs, false, cell));
        }
        if (entries == 0 && _manager) {
            auto* plus = weekparts::label(QStringLiteral("+"), cell, "cellPlus", 18);
            plus->setAlignment(Qt::AlignCenter);
            cc->addWidget(plus, 1);
        }
        // A single training already shows its own distance, so the sum appears from the second one
        // on, and not when the day's total is zero.
        if (trainings >= 2 && row.dayKm(day) > 0) {
            auto* sum = weekparts::label(QStringLiteral("Σ ") + weekparts::km(row.dayKm(day)), cell, "cellSum", 11, QFont::Bold);
            sum->setAlignment(Qt::AlignCenter);
            // A cell of a narrow week is narrower than a long sum: it breaks, not cut off on both sides.
            sum->setWordWrap(true);
            cc->addWidget(sum);
        }
        // In an empty manager cell the plus sign takes all the height and stays centred. In the
        // other cases the stretch fills the rest and keeps the entries at the top.
        cc->addStretch(entries == 0 && _manager ? 0 : 1);
        if (_manager) {
            QPointer<TrainingCalendar> self = this;
            const std::string key = row.teamId;
            connect(cell, &TapFrame::tapped, this, [self, d, key] {
                if (!self) return;
                // The handler does not wait for the coroutine. A QCoro task starts at once and
                // runs on after its handle is gone, so dropping the variable here does not end the
                // dialog.
                [[maybe_unused]] auto t = self->create(self, d, key);
            });
        }
        line->addWidget(cell, 1);
    }
    return box;
}

// The chips cover the week around the shown day, Monday to Sunday. They take the first place in
// the layout, as the header does in the wide view.
void TrainingCalendar::_day(QWidget* host) {
    auto* col = static_cast<QVBoxLayout*>(host->layout());
    const std::string shown = training::isoOf(_dayDate);
    const QDate monday = training::weekStartOf(_dayDate);

    auto* chips = new QScrollArea(host);
    chips->setObjectName(QStringLiteral("dayChips"));
    chips->setWidgetResizable(true);
    chips->setFrameShape(QFrame::NoFrame);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* strip = new QWidget;
    auto* srow = new QHBoxLayout(strip);
    srow->setContentsMargins(0, 0, 0, 0);
    srow->setSpacing(6);
    for (int i = 0; i < 7; ++i) {
        const QDate d = monday.addDays(i);
        auto* chip = styledButton(shortWeekday(d.dayOfWeek()) + QLatin1Char(' ') + QString::number(d.day()), kChip, strip);
        chip->setObjectName(QStringLiteral("dayChip"));
        chip->setProperty("day", qs(training::isoOf(d)));
        chip->setCheckable(true);
        chip->setChecked(training::isoOf(d) == shown);
        QPointer<TrainingCalendar> self = this;
        connect(chip, &QPushButton::clicked, this, [self, d, chip] {
            // A click on a checkable button flips it, so tapping the day already shown would
            // switch its chip off. It is set back first, before the callback, which may replace
            // the calendar and the chip with it.
            chip->setChecked(true);
            // The calendar does not change its own day; it reports the date and leaves the change
            // to its owner.
            if (self && self->_onDay) self->_onDay(d);
        });
        srow->addWidget(chip);
    }
    srow->addStretch(1);
    chips->setWidget(strip);
    // Measured after the chips were added, since the height depends on them. The scroll area would
    // otherwise claim more height than one line of chips needs.
    chips->setFixedHeight(strip->sizeHint().height() + 14);
    col->addWidget(chips);

    _fillRows();
}

// The narrow counterpart of _weekRow: one card per row for the chosen day, with large entries that
// name the dogs in every row, not just in those without a team.
QWidget* TrainingCalendar::_dayCard(const TeamWeek& row) {
    QWidget* host = this;
    const auto& c = ZelvColors::of(this);
    const std::string shown = training::isoOf(_dayDate);
    auto* card = new QFrame(host);
    card->setObjectName(QStringLiteral("calDayCard"));
    card->setProperty("card", true);
    card->setProperty("rowKey", qs(row.teamId));
    auto* cc = new QVBoxLayout(card);
    cc->setContentsMargins(14, 12, 14, 12);
    cc->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* title = new ElideText(_rowName(row), 1, card);
    title->setObjectName(QStringLiteral("rowTitle"));
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    head->addWidget(title, 1);
    // Counted before the entries are added, because the sum belongs in the heading above them. As
    // in the grid, tours count as entries but not as trainings.
    int trainings = 0, entries = 0;
    for (const WeekItem& item : row.items)
        if (item.date == shown) {
            ++entries;
            if (!item.isTour) ++trainings;
        }
    if (trainings >= 2 && row.dayKm(shown) > 0) {
        auto* sum = weekparts::label(QStringLiteral("Σ ") + weekparts::km(row.dayKm(shown)), card, "rowSum", 0, QFont::Bold);
        head->addWidget(sum);
    }
    cc->addLayout(head);
    // The goal covers the whole week even though the card shows one day. Unlike the grid, there is
    // no weekly sum for rows without a goal.
    if (row.goalKm) {
        auto* goal = weekparts::label(zelvori::tr("week.goal", "Wochenziel") + QStringLiteral(": ") + weekparts::km(row.doneKm()) +
                                  QLatin1Char(' ') + zelvori::tr("week.of", "von") + QLatin1Char(' ') + weekparts::km(*row.goalKm),
                              card, "rowGoal");
        cc->addWidget(goal);
    }
    for (const WeekItem& item : row.items)
        if (item.date == shown) cc->addWidget(_chip(item, true, true, card));
    if (entries == 0) {
        auto* nothing = weekparts::label(zelvori::tr("cal.nothing", "Nichts geplant."), card, "calNothing");
        cc->addWidget(nothing);
    }
    if (_manager) {
        auto* add = styledButton(zelvori::tr("cal.add", "Training oder Tour"), kOutlined, card);
        add->setObjectName(QStringLiteral("calAdd"));
        add->setIcon(zelvIcon("add", c.text, 18));
        add->setFixedHeight(52);
        QPointer<TrainingCalendar> self = this;
        // Date and row are copied so that the button keeps the values it was built with,
        // independent of later changes to the calendar's rows.
        const QDate d = _dayDate;
        const std::string key = row.teamId;
        connect(add, &QPushButton::clicked, this, [self, d, key] {
            if (!self) return;
            [[maybe_unused]] auto t = self->create(self, d, key);
        });
        cc->addWidget(add);
    }
    return card;
}

// Part of what _fillRows compares. The row itself holds only dog ids, so without the names a
// renamed dog would leave the old text standing.
std::vector<std::string> TrainingCalendar::_dogNames(const DogRepository& repo, const TeamWeek& row) {
    std::vector<std::string> out;
    for (const WeekItem& item : row.items)
        for (const auto& id : item.dogIds) out.push_back(repo.nameOf(id));
    return out;
}

// Reads the same week again and refreshes the rows, leaving header and chips alone. The name hides
// QWidget::update(), so a call through this class rebuilds content and does not merely schedule a
// repaint.
void TrainingCalendar::update() {
    if (!_repo) return;
    _rows = training::weekOverview(_wide ? _weekDate : _dayDate, _repo->collection("teams"), _repo->collection("trainings"),
                                   true, true);
    _fillRows();
}

// Brings the row widgets in line with _rows. A widget is kept if its content is equal, replaced if
// it differs, and removed if its row is gone, so an update with one changed training rebuilds one
// row and leaves the others as they are.
void TrainingCalendar::_fillRows() {
    auto* col = static_cast<QVBoxLayout*>(layout());
    if (_rows.empty()) {
        for (auto& [key, entry] : _rowWidgets) weekparts::drop(col, entry.first);
        _rowWidgets.clear();
        // The placeholder stays if it is already there, so repeated updates of an empty week do
        // not stack up several.
        if (!_noTeamsBox) {
            _noTeamsBox = _noTeams(this);
            col->addWidget(_noTeamsBox);
            // showEvent handles the first display. If the calendar is already visible when the
            // last row disappears, no such event follows, so the button is decided on here.
            if (_goButton && isVisible()) _goButton->setVisible(_manager && _tabView());
        }
        return;
    }
    if (_noTeamsBox) {
        weekparts::drop(col, _noTeamsBox);
        _noTeamsBox = nullptr;
        // The button sits inside the box that was just removed, so its pointer has to go as well;
        // showEvent would otherwise still use it.
        _goButton = nullptr;
    }
    // Collects the widgets for the new state while the old map is emptied row by row. The order is
    // kept separately, because the map sorts by id and not by the order on screen.
    std::map<std::string, std::pair<QWidget*, RowFace>> next;
    std::vector<QWidget*> order;
    for (const TeamWeek& row : _rows) {
        // Everything a row's look depends on: its data and the dogs' names. New displayed content
        // has to be added here too, or a change in it will not trigger a rebuild.
        RowFace face{row, _repo ? _dogNames(*_repo, row) : std::vector<std::string>{}};
        QWidget* w = nullptr;
        if (auto it = _rowWidgets.find(row.teamId); it != _rowWidgets.end()) {
            if (it->second.second == face) w = it->second.first;
            else weekparts::drop(col, it->second.first);
            // Taken out whether the widget was kept or dropped, so what remains in the old map
            // after the loop are the rows that no longer exist.
            _rowWidgets.erase(it);
        }
        if (!w) {
            w = _wide ? _weekRow(row) : _dayCard(row);
            // Counts rows really built, not rows shown; an update without changes leaves it as it
            // was.
            ++_rowsBuilt;
        }
        order.push_back(w);
        // Relies on each row having an id of its own. The map holds one widget per id, and later
        // updates find a row through it.
        next.emplace(row.teamId, std::make_pair(w, std::move(face)));
    }
    for (auto& [key, entry] : _rowWidgets) weekparts::drop(col, entry.first);
    _rowWidgets = std::move(next);
    // After the day header (wide) or the day chips (narrow).
    weekparts::placeInOrder(col, 1, order);
}

// Asks whether to create a training or a tour and then starts the planning page with the date
// filled in. Date and row id are taken by value, because the coroutine outlives the tap that
// started it.
QCoro::Task<> TrainingCalendar::create(QWidget* context, QDate date, std::string rowKey) {
    // The cells and buttons are only offered to managers; the check stands here too.
    if (!_repo || !weekManager(_session, *_repo)) co_return;
    // While the sheet is open, the repository or the calendar may go away. These pointers then
    // turn null, and after the wait the code uses them and its local copies, no longer the
    // calendar's own members.
    QPointer<DogRepository> repo = _repo;
    QPointer<QWidget> anchor = _anchor ? _anchor.data() : this;
    std::string preset;
    // The team is preset only for a row that stands for an existing team. The collecting rows, and
    // a team deleted since the row was drawn, leave it empty and the choice to the planning page.
    if (!training::noGoalRow(rowKey) && repo->collection("teams").count(rowKey)) preset = rowKey;

    auto* sheet = new BottomSheet(context ? context : this);
    sheet->setObjectName(QStringLiteral("createSheet"));
    const auto& c = ZelvColors::of(this);
    auto* title = new QLabel(longDate(date));
    title->setObjectName(QStringLiteral("createTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:700; font-size:16px; padding:4px 8px;"));
    sheet->body()->addWidget(title);
    // The first word of each choice is a fixed value and not display text: it names the button,
    // comes back as the answer and becomes the preset kind. It must not be translated; the label
    // beside it is.
    const std::pair<const char*, std::pair<const char*, QString>> choices[] = {
        {"Training", {"run", zelvori::tr("cal.create_training", "Training erstellen")}},
        {"Tour", {"alt_route", zelvori::tr("cal.create_tour", "Tour erstellen")}},
    };
    for (const auto& [value, look] : choices) {
        auto* b = styledButton(look.second, kTextButton);
        b->setObjectName(QStringLiteral("create") + QLatin1String(value));
        b->setIcon(zelvIcon(look.first, c.text, 20));
        b->setIconSize(QSize(20, 20));
        b->setStyleSheet(QStringLiteral("QPushButton { text-align:left; color:%1; padding:10px 8px; }").arg(c.text.name()));
        const std::string v = value;
        // Finishing the sheet hands the value to the waiting coroutine, which carries on after the
        // co_await below.
        connect(b, &QPushButton::clicked, sheet, [sheet, v] { sheet->finish(v); });
        sheet->body()->addWidget(b);
    }
    const auto choice = co_await BottomSheet::open(sheet);
    // No choice means that the sheet was closed without picking anything. That case and a vanished
    // calendar or repository end quietly, with nothing created.
    if (!choice || !anchor || !repo) co_return;
    Doc args = Doc::object();
    args["presetDate"] = training::isoOf(date);
    args["presetKind"] = *choice;
    // A tour does not take over the team of the row in which it was started; it gets just the date
    // and the kind.
    if (*choice == "Training" && !preset.empty()) args["presetTeamId"] = preset;
    // The page is reached by its action name instead of a direct call, so this name and the preset
    // keys must match what the planning page registers and reads.
    co_await runAction(anchor, "TrainingScreen::plan", *repo, args, zelvori::tr("section.plan_training", "Training planen"));
}

}  // namespace zelvori::screens
