/*
 * Shows one team training week, either as a calendar or as cards with weekly distance goals, and
 * lets managers set those goals. Nothing is built until the page is first shown. After that,
 * navigation, a view switch or a crossed width limit goes through rebuild(), which replaces the
 * whole content. Repository changes arrive in _onChanges and go to update(), which compares
 * _sharedKey() with the key of the last build and either rebuilds or refreshes in place. In the
 * goals view that refresh is _fillGoals, which keeps the cards that did not change. Goal edits run
 * as coroutines that hold guarded pointers across their dialogs and check the store again before
 * writing.
 */
#include "screens/training/week_plan_screen.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/settings_epoch.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "core/ids.h"
#include "core/units.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "handover/handover.h"
#include "screens/common/page_registry.h"
#include "screens/common/weekday.h"
#include "screens/handover/handover_screen.h"
#include "screens/training/elide_text.h"
#include "screens/training/plan_print_dialog.h"
#include "screens/training/training_calendar.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include "screens/training/week_parts.h"
#include "core/lang_forms.h"

#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace zelvori::screens {

using training::TeamWeek;
using training::WeekItem;

namespace {


void weekColor(QLabel* l, const QColor& c) { l->setStyleSheet(QStringLiteral("color:%1;").arg(c.name())); }

// The goal's progress: a rounded track with the bar filled to `fraction`.
class GoalBar : public QWidget {
public:
    // The fraction is clamped here, so a team at 60 of 50 km arrives as 1.2 and is stored, painted
    // and exposed in the property as 1.0. The caller's percent text is computed separately and is
    // not capped.
    GoalBar(double fraction, QColor bar, QColor track, QWidget* parent)
        : QWidget(parent), _fraction(std::clamp(fraction, 0.0, 1.0)), _bar(bar), _track(track) {
        setObjectName(QStringLiteral("goalBar"));
        setProperty("fraction", _fraction);
        setProperty("barColor", bar.name());
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal r = height() / 2.0;
        p.setBrush(_track);
        p.drawRoundedRect(rect(), r, r);
        // Nothing done leaves the bare track; without this return the minimum width below would
        // paint a dot of progress.
        if (_fraction <= 0) return;
        // The filled part is at least as wide as it is high, so its rounded ends keep their shape.
        // With a height of 16 and a width of 300, a fraction of 0.02 would be 6 px and is drawn as
        // 16.
        QRectF filled(0, 0, std::max<qreal>(height(), width() * _fraction), height());
        p.setBrush(_bar);
        p.drawRoundedRect(filled, r, r);
    }

private:
    double _fraction;
    QColor _bar, _track;
};

// The icon is drawn in the theme's text colour of this moment and does not follow a later theme
// change by itself; the arrows are made anew with the page.
QPushButton* weekArrow(const char* icon, const QString& tip, int size, QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setIcon(zelvIcon(icon, ZelvColors::of(parent).text, size));
    b->setIconSize(QSize(size, size));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border:none; padding:6px; }"));
    return b;
}

// A column of at most `width` px, centred, at the top of a vertical scroll area.
std::pair<QScrollArea*, QVBoxLayout*> weekScroll(QWidget* parent, int width, const char* name) {
    // Returns the scroll area for the page's layout and the column's layout for the content. The
    // column has the only stretch factor and takes the width up to its maximum; what is left
    // beyond that goes to the empty stretches on both sides, which centres it.
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QLatin1String(name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(12, 4, 12, 16);
    row->addStretch(0);
    auto* column = new QWidget(inner);
    column->setObjectName(QStringLiteral("weekColumn"));
    column->setMaximumWidth(width);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    row->addWidget(column, 1, Qt::AlignTop);
    row->addStretch(0);
    scroll->setWidget(inner);
    return {scroll, col};
}

}  // namespace

WeekPlanScreen::WeekPlanScreen(Session& session, QWidget* parent) : QWidget(parent), _session(&session) {
    setObjectName(QStringLiteral("weekPlanScreen"));
    _day = _today = now().date();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The session's repository as the page is made: a new one comes with a new page (the shell builds it).
    _follow(session.repo());
}

// Without a session, _session stays null and the manager check has to decide from the repository
// alone.
WeekPlanScreen::WeekPlanScreen(DogRepository& repo, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weekPlanScreen"));
    _day = _today = now().date();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _follow(&repo);
}

// The filter sits on a window this page does not own and which may outlive it, so it is taken off
// here if that window still exists.
WeekPlanScreen::~WeekPlanScreen() {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
}

// The old repository is disconnected first, so its late signals cannot refresh a page that already
// shows another one. A null repo is allowed and gives a page without content.
void WeekPlanScreen::_follow(DogRepository* repo) {
    if (_repo) disconnect(_repo, nullptr, this, nullptr);
    _repo = repo;
    if (repo) connect(repo, &DogRepository::changes, this, &WeekPlanScreen::_onChanges);
    // Built when first shown, at the width it is shown at, not once before at another.
    if (_content || isVisible()) rebuild();
}

void WeekPlanScreen::_onChanges(const Changes& what) {
    // Plans, line-ups with their goals, and the dog names on the entries; today's
    // mark and the way back to today move at midnight, with no document changed,
    // and a page on today moves on with it, as a page opened now would stand.
    if (what.newDay) {
        // _day must be compared with the old _today before that is overwritten. A page opened on
        // 10.03. has both on 10.03. and moves to 11.03. at midnight; one paged back to 03.03.
        // stays there and just gets the new _today.
        const QDate today = now().date();
        if (_day == _today) _day = today;
        _today = today;
    }
    // A new day needs no special path: today's date is part of _sharedKey(), so update() finds a
    // different key and rebuilds.
    if (what.newDay || what.touchesAny({"trainings", "teams", "dogs"})) update();
}

// Holds what the page depends on apart from the documents themselves. An in-place refresh leaves
// title, buttons and the calendar's construction arguments as they are, so a new input to any of
// those must be added here or the page will keep showing the old state.
QString WeekPlanScreen::_sharedKey() const {
    // A settings change (language, units, look) builds the page anew too.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(int(_manager()))
        .arg(int(_wide))
        .arg(int(_calendarView))
        .arg(_day.toString(Qt::ISODate), now().date().toString(Qt::ISODate))
        .arg(settingsEpoch());
}

void WeekPlanScreen::update() {
    if (!_content && !isVisible()) return;  // built when shown
    // The key still carries the _shared value of the last _build(), so a changed role, day or
    // setting ends in a rebuild. The last two conditions cover a view whose own part does not
    // exist, which the code below would otherwise dereference.
    if (!_repo || !_content || _sharedKey() != _shared || (_calendarView && !_calendar) || (!_calendarView && !_goalBody)) {
        rebuild();
        return;
    }
    ++_updates;
    if (_calendarView) {
        _calendar->update();
        return;
    }
    const QDate monday = training::weekStartOf(_day);
    // The rows are computed from the current collections each time; just the cards are replaced,
    // while the title, actions and scroll area stay, and with them the scroll area itself.
    _fillGoals(training::weekOverview(_day, _repo->collection("teams"), _repo->collection("trainings")),
               training::weekKey(monday));
}

bool WeekPlanScreen::_manager() const { return _repo && weekManager(_session, *_repo); }

// Measures the whole window, not this page, so a side panel that narrows the page does not change
// the mode. 860 px is already wide, 859 is not.
bool WeekPlanScreen::_wideNow() const { return window()->width() >= 860; }

void WeekPlanScreen::_checkWide() {
    // Two cases in one: without content, build as soon as the page is visible; with content,
    // rebuild just when the limit is crossed. Going from 900 to 1000 px does nothing, from 900 to
    // 800 px rebuilds.
    if (!_content ? isVisible() : _wideNow() != _wide) rebuild();
}

void WeekPlanScreen::showEvent(QShowEvent* event) {
    // The page can be moved into another window between two shows, so the filter moves along with
    // it. If the page is a window itself, no filter is needed, since resizeEvent reports the same
    // change.
    QWidget* w = window();
    if (w != this && w != _watchedWindow) {
        if (_watchedWindow) _watchedWindow->removeEventFilter(this);
        _watchedWindow = w;
        w->installEventFilter(this);
    }
    // On the first show this is what builds the page: Qt already counts the widget as visible
    // here, and there is no content yet.
    _checkWide();
    QWidget::showEvent(event);
}

void WeekPlanScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _checkWide();
}

// Catches window resizes that leave this page's own size alone and so never reach resizeEvent. The
// event is passed on, since the window still has to handle it.
bool WeekPlanScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow && event->type() == QEvent::Resize) _checkWide();
    return QWidget::eventFilter(watched, event);
}

// An invalid date is ignored and the old day stays. While the page has never been shown, the day
// is just stored and the first build picks it up.
void WeekPlanScreen::setDay(const QDate& day) {
    if (!day.isValid()) return;
    _day = day;
    if (_content || isVisible()) rebuild();
}

void WeekPlanScreen::setCalendarView(bool on) {
    _calendarView = on;
    if (_content || isVisible()) rebuild();
}

QString WeekPlanScreen::_dm(const QDate& date) { return date.toString(QStringLiteral("dd.MM.")); }

// In week mode, 12.03.2025 gives Monday 10.03. and Sunday 16.03., so with the German texts "KW 11
// · 10.03.–16.03.2025". The year is the Sunday's, so the week from 30.12.2024 ends in
// "05.01.2025".
QString WeekPlanScreen::title() const {
    if (dayMode()) return TrainingCalendar::longDate(_day);
    const QDate monday = training::weekStartOf(_day);
    const QDate sunday = monday.addDays(6);
    return zelvori::tr("week.kw", "KW") + QLatin1Char(' ') + QString::number(training::isoWeek(monday)) +
           QStringLiteral(" · ") + _dm(monday) + QStringLiteral("–") + _dm(sunday) + QString::number(sunday.year());
}

void WeekPlanScreen::rebuild() {
    _build();
    // Shown now, not when the layout gets round to it, so what a click
    // finds right after a rebuild is the new content.
    if (isVisible()) _content->show();
}

void WeekPlanScreen::_build() {
    ++_builds;
    // Must be set before _sharedKey() is stored below, because the key contains _wide. With the
    // old value in it, the next update() would see a difference and rebuild once more for nothing.
    _wide = _wideNow();
    if (_content) {
        // The old content is deleted later, not now: a rebuild is often started by a click on one
        // of its own buttons, or by the calendar's day callback, and that code is still running.
        layout()->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _calendar = nullptr;
    _goalBody = nullptr;
    _goalEmpty = nullptr;
    // The cards are children of the old content and go with it, so they are forgotten here without
    // being deleted. If they stayed in the map, _fillGoals would put widgets of the discarded page
    // into the new one.
    _goalCards.clear();
    _shared = _sharedKey();
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("weekContent"));
    layout()->addWidget(_content);
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(6);
    // _calendar and _goalBody stay null here; update() rebuilds whenever there is no repository,
    // so it does not reach them.
    if (!_repo) {
        col->addStretch(1);
        return;
    }
    DogRepository& repo = *_repo;
    const auto& c = ZelvColors::of(this);
    const bool manager = _manager();
    const QDate monday = training::weekStartOf(_day);
    const std::string key = training::weekKey(monday);
    const QDate today = now().date();
    const bool currentWeek = training::weekKey(today) == key;
    QPointer<WeekPlanScreen> self = this;

    // The view switch.
    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(12, 0, 12, 0);
    switchRow->setSpacing(0);
    switchRow->addStretch(1);
    // The group is exclusive by default, so a click on the active view leaves it checked. That
    // click still emits the signal, which is why the handler compares the views before it
    // rebuilds.
    auto* group = new QButtonGroup(_content);
    const std::pair<bool, QString> views[] = {{true, zelvori::tr("week.view_cal", "Kalender")},
                                              {false, zelvori::tr("week.view_goals", "Wochenziele")}};
    for (const auto& [value, text] : views) {
        auto* b = styledButton(text, kChip, _content);
        b->setObjectName(value ? QStringLiteral("viewCal") : QStringLiteral("viewGoals"));
        b->setCheckable(true);
        b->setChecked(value == _calendarView);
        b->setMinimumWidth(120);
        group->addButton(b);
        const bool v = value;
        connect(b, &QPushButton::clicked, this, [self, v] {
            if (self && self->_calendarView != v) self->setCalendarView(v);
        });
        switchRow->addWidget(b);
    }
    switchRow->addStretch(1);
    col->addLayout(switchRow);

    // Back, title, forward.
    const bool dm = dayMode();
    const int arrow = dm ? 32 : 24;
    auto* nav = new QHBoxLayout;
    nav->setContentsMargins(12, 0, 12, 0);
    auto* back = weekArrow("back", zelvori::tr("week.back", "Zurück"), arrow, _content, "weekBack");
    auto* forward = weekArrow("chevron", zelvori::tr("week.next", "Weiter"), arrow, _content, "weekForward");
    _title = weekparts::label(title(), _content, "weekTitle", 16, QFont::Bold);
    _title->setAlignment(Qt::AlignCenter);
    nav->addWidget(back);
    nav->addWidget(_title, 1);
    nav->addWidget(forward);
    col->addLayout(nav);
    // The step is fixed for this build, while the day is read at the click. Both handlers go
    // through setDay, so the arrows they belong to are replaced as well.
    const int step = this->step();
    connect(back, &QPushButton::clicked, this, [self, step] {
        if (self) self->setDay(self->_day.addDays(-step));
    });
    connect(forward, &QPushButton::clicked, this, [self, step] {
        if (self) self->setDay(self->_day.addDays(step));
    });

    // Actions.
    auto* actionsBox = new QWidget(_content);
    actionsBox->setObjectName(QStringLiteral("weekActions"));
    auto* actions = new FlowLayout(actionsBox, 6);
    actions->setContentsMargins(12, 0, 12, 0);
    // In day mode another day of this week already counts as away. With today on Wednesday 12.03.
    // and the page on Monday 10.03., the button is offered in day mode but not in week mode.
    const bool away = dm ? _day != today : !currentWeek;
    if (away) {
        auto* toNow = styledButton(dm ? zelvori::tr("cal.today", "Heute") : zelvori::tr("week.this", "Diese Woche"), kTextButton,
                                  actionsBox);
        toNow->setObjectName(QStringLiteral("weekNow"));
        connect(toNow, &QPushButton::clicked, this, [self] {
            if (self) self->setDay(now().date());
        });
        actions->addWidget(toNow);
    }
    if (_calendarView) {
        auto* print = styledButton(zelvori::tr("plan.print", "Drucken"), kTextButton, actionsBox);
        print->setObjectName(QStringLiteral("weekPrint"));
        print->setIcon(zelvIcon("print", c.accent, 18));
        connect(print, &QPushButton::clicked, this, [self] {
            if (!self || !self->_repo) return;
            [[maybe_unused]] auto t =
                showPlanPrint(self, self->_repo.data(), self->_day, training::weekStartOf(self->_day));
        });
        actions->addWidget(print);
    } else if (manager) {
        auto* plan = styledButton(zelvori::tr("section.plan_training", "Training planen"), kTextButton, actionsBox);
        plan->setObjectName(QStringLiteral("weekPlanTraining"));
        plan->setIcon(zelvIcon("add", c.accent, 18));
        // Today is preset when the current week is shown, otherwise the shown week's Monday: on
        // 12.03. with the week from 17.03. open, it is 17.03. The handler may keep this value, as
        // a change of day or date rebuilds the page.
        const std::string presetDate = training::isoOf(currentWeek ? today : monday);
        connect(plan, &QPushButton::clicked, this, [self, presetDate] {
            if (!self || !self->_repo) return;
            Doc args = Doc::object();
            args["presetKind"] = "Training";
            args["presetDate"] = presetDate;
            [[maybe_unused]] auto t = runAction(self, "TrainingScreen::plan", *self->_repo, args,
                                                zelvori::tr("section.plan_training", "Training planen"));
        });
        actions->addWidget(plan);
    }
    col->addWidget(actionsBox);

    if (_calendarView) {
        auto [scroll, body] = weekScroll(_content, 1400, "weekBody");
        // The callback leads to setDay and so replaces the very calendar that is calling it. _wide
        // is handed over once, at construction, which is one reason why crossing the width limit
        // needs a rebuild.
        _calendar = new TrainingCalendar(_session, repo, _day, _day, [self](QDate d) {
            if (self) self->setDay(d);
        }, _wide);
        _calendar->setAnchor(this);
        body->addWidget(_calendar);
        // Made without a parent; adding it to the layout gives it one.
        auto* legend = weekparts::label(zelvori::tr("cal.legend", "Touren stehen im Kalender, zählen aber nicht zu den Wochenkilometern."),
                                 nullptr, "weekLegend", 12);
        legend->setWordWrap(true);
        weekColor(legend, c.muted);
        body->addWidget(legend);
        body->addStretch(1);
        col->addWidget(scroll, 1);
        return;
    }

    const auto rows = training::weekOverview(_day, repo.collection("teams"), repo.collection("trainings"));
    if (manager) {
        auto* other = styledButton(zelvori::tr("week.goal_other", "Wochenziel für weiteres Vurizaz"), kTextButton, actionsBox);
        other->setObjectName(QStringLiteral("weekGoalOther"));
        other->setIcon(zelvIcon("flag", c.accent, 18));
        // _shownKeys is read at the click and not captured, so teams that gained or lost a card
        // through an in-place refresh are taken into account. The week key can be captured, since
        // it changes just with a rebuild.
        connect(other, &QPushButton::clicked, this, [self, key] {
            if (!self || !self->_repo) return;
            [[maybe_unused]] auto t = _addTeam(self, self->_repo.data(), self->_session.data(), self->_shownKeys, key);
        });
        actions->addWidget(other);
    }
    auto [scroll, body] = weekScroll(_content, 900, "weekBody");
    // Must be set before _fillGoals, which inserts into it. The cards go in at the front, so the
    // note and the stretch added afterwards stay below them on later refreshes too.
    _goalBody = body;
    _fillGoals(rows, key);
    auto* note = weekparts::label(zelvori::tr("week.tours_note", "Touren sind hier nicht eingerechnet."), nullptr, "weekToursNote", 12);
    weekColor(note, c.muted);
    body->addWidget(note);
    body->addStretch(1);
    col->addWidget(scroll, 1);
}

// Matches the new rows against the cards on screen by teamId, so rows need distinct ids. With
// cards A and B and new rows B (changed) and C, A is dropped, B is dropped and built again, and C
// is built. Unchanged cards keep their widget.
void WeekPlanScreen::_fillGoals(const std::vector<TeamWeek>& rows, const std::string& weekKey) {
    _shownKeys.clear();
    for (const auto& r : rows) _shownKeys.insert(r.teamId);
    // After these two branches the label exists exactly when there are no rows. It is kept over
    // repeated empty refreshes instead of being made again.
    if (rows.empty() && !_goalEmpty) {
        _goalEmpty = weekparts::label(zelvori::tr("week.empty", "Keine Trainings in dieser Woche."), nullptr, "weekEmpty");
        _goalEmpty->setAlignment(Qt::AlignCenter);
        _goalEmpty->setContentsMargins(0, 24, 0, 24);
        _goalBody->insertWidget(0, _goalEmpty);
    } else if (!rows.empty() && _goalEmpty) {
        weekparts::drop(_goalBody, _goalEmpty);
        _goalEmpty = nullptr;
    }
    std::map<std::string, std::pair<QWidget*, GoalFace>> next;
    std::vector<QWidget*> order;
    for (const auto& row : rows) {
        // Only the free row names its dogs.
        GoalFace face{row, row.teamId == "#free" && _repo ? TrainingCalendar::_dogNames(*_repo, row) : std::vector<std::string>{}};
        QWidget* w = nullptr;
        // A card also depends on the manager role, the week key and the settings, which are not
        // part of GoalFace. That works because those are covered by _sharedKey() and a rebuild
        // empties _goalCards. Anything else a new card element reads must go into one of the two.
        if (auto it = _goalCards.find(row.teamId); it != _goalCards.end()) {
            if (it->second.second == face) w = it->second.first;
            else weekparts::drop(_goalBody, it->second.first);
            // A matched entry leaves the map whether its widget was kept or dropped, so what
            // remains after the loop are the cards of teams that no longer have a row.
            _goalCards.erase(it);
        }
        if (!w) {
            // The card has no parent yet; placeInOrder inserts it into the layout, which gives it
            // one, and then shows it.
            w = _card(row, weekKey, nullptr);
            ++_cardsBuilt;
        }
        order.push_back(w);
        next.emplace(row.teamId, std::make_pair(w, std::move(face)));
    }
    for (auto& [id, entry] : _goalCards) weekparts::drop(_goalBody, entry.first);
    _goalCards = std::move(next);
    weekparts::placeInOrder(_goalBody, _goalEmpty ? 1 : 0, order);
}

// A null color keeps the normal text colour. The pointer is used just during this call, so it may
// point to a local value.
QWidget* WeekPlanScreen::_stat(const QString& label, const QString& value, const QColor* color, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("stat"));
    box->setProperty("label", label);
    box->setMinimumWidth(96);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 12, 0);
    col->setSpacing(2);
    auto* l = weekparts::label(label, box, "statLabel", 12);
    weekColor(l, ZelvColors::of(this).muted);
    auto* v = weekparts::label(value, box, "statValue", 20, QFont::Black);
    if (color) weekColor(v, *color);
    col->addWidget(l);
    col->addWidget(v);
    return box;
}

QWidget* WeekPlanScreen::_card(const TeamWeek& row, const std::string& weekKey, QWidget* parent) {
    const auto& c = ZelvColors::of(this);
    const bool manager = _manager();
    const bool teamRow = !training::noGoalRow(row.teamId);
    const double done = row.doneKm();
    // Reaching the goal exactly counts as reached. Without a goal this is false, and the branches
    // that read it further down are not entered.
    const bool reached = row.goalKm && done >= *row.goalKm;
    QPointer<WeekPlanScreen> self = this;

    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("goalCard"));
    card->setProperty("card", true);
    card->setProperty("teamId", qs(row.teamId));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);

    const QString titleText = TrainingCalendar::_rowName(row);
    auto* head = new QHBoxLayout;
    auto* title = new ElideText(titleText, 1, card);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    head->addWidget(title, 1);
    if (manager && teamRow) {
        auto* goal = styledButton(row.goalKm ? zelvori::tr("week.goal_change", "Ziel ändern")
                                             : zelvori::tr("week.goal_set", "Wochenziel setzen"),
                                  kTextButton, card);
        goal->setObjectName(QStringLiteral("goalButton"));
        goal->setIcon(zelvIcon("flag", c.accent, 18));
        // The id is copied because row belongs to the caller's list, which is gone by the time of
        // the click.
        const std::string teamId = row.teamId;
        connect(goal, &QPushButton::clicked, this, [self, teamId, titleText, weekKey] {
            if (!self || !self->_repo) return;
            // The coroutine goes on after this task handle goes out of scope at the end of the
            // handler.
            [[maybe_unused]] auto t = _editGoal(self, self->_repo.data(), self->_session.data(), teamId, titleText, weekKey);
        });
        head->addWidget(goal);
    }
    col->addLayout(head);

    auto mutedLine = [&](const QString& text, const char* name) {
        auto* l = weekparts::label(text, card, name);
        l->setWordWrap(true);
        weekColor(l, c.muted);
        col->addWidget(l);
    };
    // The order of the branches matters: the free row is no team row either, so it has to be
    // tested before the general case. The last branch may then dereference goalKm.
    if (row.teamId == "#free") {
        mutedLine(zelvori::tr("cal.free_note", "Spontan zusammengestellte Teams – kein Wochenziel.") + QLatin1Char(' ') +
                      zelvori::tr("week.driven", "Schon gefahren") + QStringLiteral(": ") + weekparts::km(done),
                  "cardNote");
    } else if (!teamRow) {
        mutedLine(zelvori::tr("week.unassigned_note", "Diese Trainings zählen für kein Wochenziel."), "cardNote");
    } else if (!row.goalKm) {
        mutedLine(manager ? zelvori::tr("week.no_goal_hint", "Wochenziel setzen, um den Fortschritt zu sehen.")
                          : zelvori::tr("week.no_goal", "Kein Wochenziel"),
                  "cardNote");
        col->addWidget(_stat(zelvori::tr("week.driven", "Schon gefahren"), weekparts::km(done), nullptr, card), 0, Qt::AlignLeft);
    } else {
        const double goal = *row.goalKm;
        auto* stats = new QHBoxLayout;
        stats->setSpacing(8);
        stats->addWidget(_stat(zelvori::tr("week.goal", "Wochenziel"), weekparts::km(goal), nullptr, card));
        stats->addWidget(_stat(zelvori::tr("week.driven", "Schon gefahren"), weekparts::km(done), nullptr, card));
        const double over = row.overKm().value_or(0);
        // A reached goal shows the surplus with a plus sign, or a tick if there is none; otherwise
        // the distance still missing is shown.
        const QString remaining = reached ? (over > 0 ? QStringLiteral("+") + weekparts::km(over) : QStringLiteral("✓"))
                                          : weekparts::km(row.remainingKm().value_or(0));
        stats->addWidget(_stat(zelvori::tr("week.remaining", "Noch bis zum Ziel"), remaining, reached ? &weekparts::kDone : nullptr, card));
        stats->addStretch(1);
        col->addLayout(stats);

        auto* barRow = new QHBoxLayout;
        barRow->setSpacing(10);
        barRow->addWidget(new GoalBar(done / goal, reached ? weekparts::kDone : c.accent, c.border, card), 1);
        // The percent is rounded, while reached compares the exact distances. 49.8 of 50 km is
        // 99.6 and reads "100 %", yet the bar keeps the accent colour and no "reached" line
        // appears. 60 of 50 km reads "120 %" next to a full bar.
        const long long percent = std::llround(done / goal * 100.0);
        auto* pct = weekparts::label(QString::number(percent) + QStringLiteral(" %"), card, "goalPercent", 0, QFont::DemiBold);
        if (reached) weekColor(pct, weekparts::kDone);
        barRow->addWidget(pct);
        col->addLayout(barRow);
        if (reached) {
            auto* ok = weekparts::label(zelvori::tr("week.reached", "Ziel erreicht"), card, "goalReached", 0, QFont::DemiBold);
            weekColor(ok, weekparts::kDone);
            col->addWidget(ok);
        }
    }

    // Both conditions are needed: if the open trainings add up to no distance, the line would
    // announce 0 km, so it is left out.
    if (row.openCount() > 0 && row.openKm() > 0)
        mutedLine(zelvori::trCount("week.still_planned", row.openCount(), "Noch geplant: {km} in {n} Trainings",
                                   Doc{{"km", weekparts::km(row.openKm()).toStdString()}}),
                  "stillPlanned");

    // A row without trainings ends here, so that no divider stands below it with nothing to
    // divide.
    if (row.items.empty()) return card;
    auto* divider = new QFrame(card);
    divider->setProperty("divider", true);
    col->addWidget(divider);
    for (const WeekItem& item : row.items) {
        auto* line = new TapFrame(card);
        line->setObjectName(QStringLiteral("goalItem"));
        line->setProperty("planId", qs(item.planId));
        auto* lc = new QVBoxLayout(line);
        lc->setContentsMargins(0, 4, 0, 4);
        lc->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);

        const QColor badgeColor = item.done ? weekparts::kDone : c.muted;
        auto* badge = new QFrame(line);
        badge->setObjectName(QStringLiteral("itemBadge"));
        badge->setAttribute(Qt::WA_StyledBackground, true);
        // The rule names the badge because QLabel is a QFrame too; a plain QFrame rule would also
        // give the icon and the word inside their own tinted background. A done item gets
        // rgba(76,195,138,0.16).
        badge->setStyleSheet(QStringLiteral("QFrame#itemBadge { background:%1; border-radius:10px; border:none; }")
                                 .arg(weekparts::rgba(badgeColor, 0.16)));
        auto* br = new QHBoxLayout(badge);
        br->setContentsMargins(8, 2, 10, 2);
        br->setSpacing(4);
        auto* icon = new QLabel(badge);
        // Rendered for the screen's pixel ratio so that it stays sharp on dense displays, while
        // the label keeps its 14 px.
        icon->setPixmap(zelvIconPixmap(item.done ? "check_circle" : "event", badgeColor, 14, devicePixelRatioF()));
        icon->setFixedSize(14, 14);
        br->addWidget(icon);
        // The done flag wins over the status text, and any status other than "unterwegs" reads as
        // planned.
        const QString word = item.done ? zelvori::tr("week.st_done", "Abgeschlossen")
                             : item.status == "unterwegs" ? zelvori::tr("week.st_running", "Unterwegs")
                                                          : zelvori::tr("week.st_planned", "Geplant");
        auto* wl = weekparts::label(word, badge, "badgeText", 12, QFont::DemiBold);
        weekColor(wl, badgeColor);
        br->addWidget(wl);
        top->addWidget(badge);

        // A date that cannot be read is shown as stored, without the time, so the entry stays
        // visible and can still be tapped. A valid one becomes weekday, 12.03. and, if set, the
        // time.
        const QDate date = dayFromIso(item.date);
        QString dayText = qs(item.date);
        if (date.isValid()) {
            dayText = shortWeekday(date.dayOfWeek()) + QLatin1Char(' ') + _dm(date);
            if (!item.time.empty()) dayText += QStringLiteral(" · ") + qs(item.time);
        }
        top->addWidget(weekparts::label(dayText, line, "itemDay", 0, QFont::DemiBold));
        top->addStretch(1);
        lc->addLayout(top);

        QString km;
        // A finished training without a recorded distance shows a dash, not 0, so that missing
        // data is not taken for a run of no length. Its planned distance follows in brackets if
        // there is one.
        if (item.done) {
            km = zelvori::tr("week.driven_s", "Gefahren") + QStringLiteral(": ") +
                 (item.distKm ? weekparts::km(*item.distKm) : QStringLiteral("–"));
            if (item.plannedKm)
                km += QStringLiteral(" (") + zelvori::tr("week.planned_short", "geplant") + QLatin1Char(' ') +
                      weekparts::km(*item.plannedKm) + QLatin1Char(')');
        } else if (!item.plannedKm) {
            km = zelvori::tr("week.no_plan_km", "Keine Planstrecke hinterlegt");
        } else {
            km = zelvori::tr("week.planned", "Geplant") + QStringLiteral(": ") + weekparts::km(*item.plannedKm);
        }
        auto* kl = weekparts::label(km, line, "itemKm");
        weekColor(kl, c.muted);
        lc->addWidget(kl);
        if (row.teamId == "#free" && !item.dogIds.empty() && _repo) {
            QStringList names;
            for (const auto& id : item.dogIds) {
                const std::string n = _repo->nameOf(id);
                // Ids for which the repository has no name are left out of the list.
                if (!n.empty()) names << qs(n);
            }
            auto* dl = weekparts::label(QStringLiteral("🐕 ") + names.join(QStringLiteral(", ")), line, "itemDogs");
            dl->setWordWrap(true);
            weekColor(dl, c.muted);
            lc->addWidget(dl);
        }
        const std::string planId = item.planId;
        connect(line, &TapFrame::tapped, this, [self, planId] {
            if (!self || !self->_repo) return;
            handover::HandoverLine hl;
            hl.level = 1;
            hl.target = "training";
            hl.id = planId;
            openHandoverTarget(self, *self->_repo, hl);
        });
        col->addWidget(line);
    }
    return card;
}

// The strings are taken by value because the coroutine outlives the handler that starts it;
// references would dangle at the first wait. For the same reason the raw pointers become guarded
// ones before the dialog opens.
QCoro::Task<> WeekPlanScreen::_editGoal(QWidget* context, DogRepository* repoIn, Session* sessionIn, std::string teamId,
                                        QString name, std::string weekKey) {
    QPointer<DogRepository> repo = repoIn;
    QPointer<Session> session = sessionIn;
    if (!repo) co_return;
    // The reference and the iterator are for the time before the dialog. The collection may change
    // while it is open, so the code after the wait looks the team up again.
    const auto& teams = repo->collection("teams");
    const auto it = teams.find(teamId);
    const std::optional<double> current = training::goalKm(it != teams.end() ? &it->second : nullptr, weekKey);

    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("goalDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(zelvori::tr("week.goal", "Wochenziel") + QStringLiteral(" · ") + name);
    auto* box = new QWidget;
    auto* bc = new QVBoxLayout(box);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(4);
    auto* label = new QLabel(zelvori::tr("week.goal", "Wochenziel") + QStringLiteral(" (") + units::unitLabel("dist") +
                             QLatin1Char(')'));
    label->setObjectName(QStringLiteral("goalFieldLabel"));
    bc->addWidget(label);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("goalField"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (current) field->setText(units::unitN("dist", Doc(*current)));
    label->setBuddy(field);
    bc->addWidget(field);
    d->setContent(box);
    d->setScrollable(true);

    // Shared by the buttons and the coroutine. It stays unset when the dialog is cancelled or
    // closed, which is told apart from a saved empty field.
    auto result = std::make_shared<std::optional<QString>>();
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("goalCancel"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    d->addAction(cancel);
    if (current) {
        // Offered just when the week has a goal. It sends "-" down the same path as typed text, so
        // goalInput has to keep understanding that sign.
        auto* remove = styledButton(zelvori::tr("week.goal_remove", "Ziel entfernen"), kTextButton);
        remove->setObjectName(QStringLiteral("goalRemove"));
        QObject::connect(remove, &QPushButton::clicked, d, [d, result] {
            *result = QStringLiteral("-");
            d->accept();
        });
        d->addAction(remove);
    }
    auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    save->setObjectName(QStringLiteral("goalSave"));
    save->setDefault(true);
    // The text is copied before accept(), because accepting closes the dialog, and with
    // WA_DeleteOnClose the field is deleted along with it.
    QObject::connect(save, &QPushButton::clicked, d, [d, field, result] {
        *result = field->text();
        d->accept();
    });
    d->addAction(save);
    field->setFocus();
    co_await ZelvDialog::openAndWait(d);

    // From here on the dialog must not be touched. The repository may have gone during the wait,
    // and input that goalInput does not accept ends without a write.
    if (!*result || !repo) co_return;
    const std::optional<Doc> value = training::goalInput(**result);
    if (!value) co_return;
    // The role is checked at the write, not only by the buttons offered.
    if (!weekManager(session && session->repo() == repo ? session.data() : nullptr, *repo)) co_return;
    // A line-up deleted meanwhile is not brought back as a stub holding only the goal.
    if (!repo->collection("teams").count(teamId)) co_return;
    // Patches the one field that holds this week's goal. The page is not refreshed from here; it
    // follows the repository's changes signal.
    repo->patch("teams", teamId, Doc{{training::goalField(weekKey), *value}});
}

// Picks a team that has no card this week and passes it on to _editGoal. It writes nothing itself,
// so the role check and the check for a deleted team stay in one place.
QCoro::Task<> WeekPlanScreen::_addTeam(QWidget* context, DogRepository* repoIn, Session* sessionIn,
                                       std::set<std::string> shown, std::string weekKey) {
    QPointer<DogRepository> repo = repoIn;
    QPointer<Session> session = sessionIn;
    QPointer<QWidget> guard = context;
    if (!repo) co_return;
    std::vector<std::pair<QString, std::string>> candidates;
    for (const auto& [id, team] : repo->collection("teams"))
        if (!shown.count(id)) candidates.emplace_back(qs(str(team, "name")), id);
    // If every team already has a card, no dialog opens.
    if (candidates.empty()) co_return;
    // Sorted by name; teams with equal names keep the order of the collection.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return nameLess(a.first, b.first); });

    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("teamPicker"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(zelvori::tr("week.pick_team", "Vurizaz wählen"));
    auto* box = new QWidget;
    auto* bc = new QVBoxLayout(box);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(2);
    auto chosen = std::make_shared<std::string>();
    for (const auto& [label, id] : candidates) {
        // A team without a name is offered under its id, so that it can still be chosen.
        auto* b = styledButton(label.isEmpty() ? qs(id) : label, kTextButton);
        b->setObjectName(QStringLiteral("teamOption"));
        b->setProperty("id", qs(id));
        b->setStyleSheet(QStringLiteral("QPushButton { text-align:left; }"));
        const std::string v = id;
        QObject::connect(b, &QPushButton::clicked, d, [d, chosen, v] {
            *chosen = v;
            d->accept();
        });
        bc->addWidget(b);
    }
    d->setContent(box);
    d->setScrollable(true);
    co_await ZelvDialog::openAndWait(d);
    // An empty id means that nothing was picked. The context is checked as well, since the page
    // may have been closed meanwhile and the next dialog needs it as its parent.
    if (chosen->empty() || !guard || !repo) co_return;
    const auto& teams = repo->collection("teams");
    // Looked up again after the wait, so a name changed meanwhile is shown as it is now. If the
    // team is gone, the id stands in for the name and _editGoal ends without writing.
    const auto it = teams.find(*chosen);
    QString name = it != teams.end() ? qs(str(it->second, "name")) : QString();
    if (name.isEmpty()) name = qs(*chosen);
    co_await _editGoal(guard, repo, session, *chosen, name, weekKey);
}

}  // namespace zelvori::screens
