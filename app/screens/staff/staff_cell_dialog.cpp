/*
 * Shows one member's day as a list: the constructor turns each item of the day into a row, then
 * adds the actions that fit the day's kind and the viewer's rights. Rows that lead elsewhere go
 * through _closeThen, which closes the dialog first and then hands the calendar and the repository
 * to the next page or editor. Removing a plan is the exception: _deletePlan runs with the dialog
 * still open as the parent and closes it at the end. The calendar and the repository are held by
 * guarded pointers, as either may be gone when a click or a coroutine gets back to them.
 */
#include "screens/staff/staff_cell_dialog.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/common/page_registry.h"
#include "screens/staff/absence_editor.h"
#include "screens/staff/absence_manager.h"
#include "screens/staff/leave_request_dialog.h"
#include "screens/staff/staff_calendar_screen.h"
#include "screens/staff/staff_ui.h"
#include "staff/absence_view.h"
#include "staff/availability.h"
#include "staff/leave.h"
#include "staff/staff_calendar_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

constexpr int kCellListWidth = 460;

// The label's own pixel ratio goes along, so the 22 pixel icon stays sharp on a scaled display.
void cellLeadIcon(QLabel* lead, const char* icon, const QColor& color) {
    lead->setPixmap(zelvIconPixmap(icon, color, 22, lead->devicePixelRatioF()));
}

// The label's font is copied and just its size changed, so the sign keeps the family of the row;
// 20 pixels still fit the 26 pixel lead column.
void cellLeadSign(QLabel* lead, const QString& sign) {
    QFont f = lead->font();
    f.setPixelSize(20);
    lead->setFont(f);
    lead->setText(sign);
}

}  // namespace

CellDialogRow::CellDialogRow(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("cellRow"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(8, 6, 4, 6);
    h->setSpacing(12);
    _lead = new QLabel(this);
    _lead->setObjectName(QStringLiteral("cellRowLead"));
    // A fixed lead width makes the titles of all rows start at the same x, whether an icon or a
    // sign stands in front.
    _lead->setFixedWidth(26);
    _lead->setAlignment(Qt::AlignCenter);
    h->addWidget(_lead, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("cellRowTitle"));
    _title->setWordWrap(true);
    texts->addWidget(_title);
    _subtitle = mutedLine(subtitle, 12, this);
    _subtitle->setObjectName(QStringLiteral("cellRowSubtitle"));
    // A hidden label takes no room in the layout, so the action rows, which pass no subtitle, stay
    // one line high.
    _subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(_subtitle);
    h->addLayout(texts, 1);
    _trailing = new QWidget(this);
    auto* t = new QHBoxLayout(_trailing);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(0);
    // Hidden until addTrailing puts something in, so a row without buttons leaves the whole width
    // to its texts.
    _trailing->hide();
    h->addWidget(_trailing, 0, Qt::AlignVCenter);
}

// Buttons stand from left to right in the order of the calls, so a plan's edit button comes before
// its delete button.
void CellDialogRow::addTrailing(QWidget* w) {
    w->setParent(_trailing);
    _trailing->layout()->addWidget(w);
    _trailing->show();
}

// Sets the flag and the cursor but connects nothing. A caller needs both this and a connection to
// clicked(), because without the flag the signal is not emitted.
void CellDialogRow::setTappable(bool on) {
    _tappable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The release reaches the row that was pressed even when the pointer has left it, so the check
// against rect() lets a user slide off to cancel. A tool button in the trailing area takes its own
// clicks, so editing a tour does not also open it.
void CellDialogRow::mouseReleaseEvent(QMouseEvent* event) {
    if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QFrame::mouseReleaseEvent(event);
}

// Member, name and cell are the dialog's own, so it goes on showing the day as it was when opened.
// The parameters are moved from in the initialiser list, which is why the body reads _name, _cell
// and _viewer instead.
StaffCellDialog::StaffCellDialog(StaffCalendarScreen& calendar, DogRepository& repo, RemoteDoc member, QString name,
                                 staff::DayCell cell, bool manager, std::string viewerUid, QWidget* parent)
    : ZelvDialog(parent),
      _calendar(&calendar),
      _repo(&repo),
      _member(std::move(member)),
      _name(std::move(name)),
      _cell(std::move(cell)),
      _manager(manager),
      _viewer(std::move(viewerUid)) {
    setObjectName(QStringLiteral("staffCellDialog"));
    setTitle(_name + QStringLiteral(" · ") + qs(staff::fmtDay(_cell.day)));
    const ZelvColors& c = ZelvColors::of(this);

    _list = new QWidget;
    _list->setObjectName(QStringLiteral("cellList"));
    _list->setFixedWidth(kCellListWidth);
    auto* col = new QVBoxLayout(_list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    // The label exists just for a day without items, so emptyLabel() is null on other days.
    if (_cell.items.empty()) {
        _empty = new QLabel(zelvori::tr("av.available", "Verfügbar"), _list);
        _empty->setObjectName(QStringLiteral("cellEmpty"));
        _empty->setContentsMargins(8, 6, 8, 6);
        col->addWidget(_empty);
    }
    // The rows are made without a parent and become children of _list through the layout; _items
    // holds plain pointers to them in the order of the cell's items.
    for (const auto& item : _cell.items) {
        CellDialogRow* row = _itemRow(item);
        col->addWidget(row);
        _items.push_back(row);
    }
    auto* divider = new QFrame(_list);
    divider->setObjectName(QStringLiteral("cellDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(c.border.name()));
    col->addWidget(divider);

    // A pending request does not count as absent. A day of kind pending therefore still offers
    // planning, while a sick day shows the blocked notice in place of the plan and task rows.
    const bool absent = _cell.kind == staff::CellKind::sick || _cell.kind == staff::CellKind::vacation ||
                        _cell.kind == staff::CellKind::other;
    // Copies for the handlers below. Their inner functions run after the dialog has closed, so
    // they carry values and do not capture this.
    const std::string day = _cell.day;
    const std::string uid = _member.id;
    if (absent) {
        Doc params = Doc::object();
        params["name"] = _name.toStdString();
        _blocked = new QLabel(QStringLiteral("🔴 ") + zelvori::tr("cal.cell_blocked", "Nicht planbar: {name} ist an diesem Tag abwesend.", params),
                              _list);
        _blocked->setObjectName(QStringLiteral("cellBlocked"));
        _blocked->setWordWrap(true);
        _blocked->setContentsMargins(8, 6, 8, 6);
        col->addWidget(_blocked);
    } else {
        // A plan needs a vehicle from the equipment, which only the staff roles reach.
        if (calendar.canPlan()) {
            _planBtn("pets", zelvori::tr("cal.plan_tour", "Tour planen"), "tour", [this, day, uid] {
                _closeThen([day, uid](StaffCalendarScreen& cal, DogRepository&) {
                    // A QCoro task starts at once and runs on when its task object is dropped, so
                    // the handler can return while the planning is still going.
                    [[maybe_unused]] auto t = cal._planFor(day, {uid}, "Tour");
                });
            });
            _planBtn("timer", zelvori::tr("cal.plan_training", "Training eintragen"), "training", [this, day, uid] {
                _closeThen([day, uid](StaffCalendarScreen& cal, DogRepository&) {
                    [[maybe_unused]] auto t = cal._planFor(day, {uid}, "Training");
                });
            });
        }
        // Tasks depend on the manager flag and tours on canPlan(), so a viewer may get one group
        // without the other.
        if (_manager)
            _planBtn("checklist", zelvori::tr("cal.plan_task", "Aufgabe planen"), "task", [this, day, uid] {
                _closeThen([day, uid](StaffCalendarScreen& cal, DogRepository& repo) {
                    Doc args = Doc::object();
                    // The task form takes the day as formatted by fmtDay, unlike the plan and
                    // absence calls, which take it as the cell stores it.
                    args["presetDue"] = staff::fmtDay(day);
                    args["presetAssignee"] = uid;
                    [[maybe_unused]] auto t = runAction(&cal, "TasksScreen::create", repo, args, zelvori::tr("cal.plan_task", "Aufgabe planen"));
                });
            });
    }
    const std::string shownName = _name.toStdString();
    // Offered on absent days too. The manager branch comes first, so a manager enters an absence
    // directly even on their own day. Others get the leave request on their own day alone: viewer
    // u2 sees it on u2's day and no such row on u3's.
    if (_manager) {
        _planBtn("event_busy", zelvori::tr("cal.enter_absence", "Urlaub / Abwesenheit eintragen"), "absence", [this, day, uid, shownName] {
            _closeThen([day, uid, name = shownName](StaffCalendarScreen& cal, DogRepository& repo) {
                [[maybe_unused]] auto t = editAbsence(&cal, repo, name, uid, false, std::nullopt, day, std::nullopt);
            });
        });
    } else if (uid == _viewer) {
        _planBtn("event_busy", zelvori::tr("leave.title", "Urlaub beantragen"), "leave", [this, day] {
            _closeThen([day](StaffCalendarScreen& cal, DogRepository& repo) {
                [[maybe_unused]] auto t = requestLeaveDialog(&cal, repo, Doc(day));
            });
        });
    }
    // _planBtn merely collects the rows. They enter the layout here, below the divider and the
    // blocked notice, and get _list as their parent.
    for (const auto& [action, row] : _actions) col->addWidget(row);
    setContent(_list);

    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    close->setObjectName(QStringLiteral("cellClose"));
    // Closing rejects, as the end of a plan removal does, while following an action accepts.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    addAction(close);
}

// The order of the calls is the order on screen. The action key goes into a property as well as
// into _actions, so a row can be found without its translated label.
void StaffCellDialog::_planBtn(const char* icon, const QString& label, const std::string& action, std::function<void()> run) {
    auto* row = new CellDialogRow(label, {});
    row->setProperty("action", qs(action));
    cellLeadIcon(row->lead(), icon, ZelvColors::of(this).accent);
    row->setTappable(true);
    connect(row, &CellDialogRow::clicked, this, std::move(run));
    _actions.emplace_back(action, row);
}

// The guarded pointers are copied to locals first, because accept() may set off code that destroys
// the dialog; no member is touched after it. A calendar that is hidden by then gets no new page or
// editor on top.
void StaffCellDialog::_closeThen(std::function<void(StaffCalendarScreen&, DogRepository&)> then) {
    QPointer<StaffCalendarScreen> cal = _calendar;
    QPointer<DogRepository> repo = _repo;
    accept();
    if (cal && repo && cal->isVisible()) then(*cal, *repo);
}

// Returns a row without a parent for the caller to place. Whatever is not a plan, a leave or a
// task is shown as an absence.
CellDialogRow* StaffCellDialog::_itemRow(const staff::CalItem& item) {
    const ZelvColors& c = ZelvColors::of(this);
    const QString when = staff::calWhen(item.from, item.to);
    CellDialogRow* row = nullptr;
    if (item.type == "plan") {
        QString title = staff::calKindLabel(item.kind) + QStringLiteral(" · ") + qs(item.label);
        if (!item.time.empty()) title += QLatin1Char(' ') + qs(item.time);
        // The period comes first and the summary, if there is one, on a line of its own below it.
        QString sub = when;
        if (!item.summary.empty()) sub += QLatin1Char('\n') + qs(item.summary);
        row = new CellDialogRow(title, sub);
        // Comparing optionals needs no check for a missing kind: an empty one equals neither name,
        // so such a plan gets the paw icon and cannot be tapped.
        cellLeadIcon(row->lead(), item.kind == std::optional<std::string>("Training") ? "timer" : "pets", c.accent);
        const std::string planId = item.id;
        if (item.kind == std::optional<std::string>("Tour")) {
            row->setTappable(true);
            connect(row, &CellDialogRow::clicked, this, [this, planId] {
                _closeThen([planId](StaffCalendarScreen& cal, DogRepository& repo) {
                    openPage(&cal, "TourOverviewScreen", repo, Doc{{"planId", planId}}, zelvori::tr("kind.tour", "Tour"));
                });
            });
        }
        if (_manager) {
            auto* edit = iconToolButton("edit", zelvori::tr("btn.edit", "Bearbeiten"), "planEdit", c.text);
            connect(edit, &QToolButton::clicked, this, [this, planId] {
                _closeThen([planId](StaffCalendarScreen& cal, DogRepository& repo) {
                    Doc args = Doc::object();
                    args["editId"] = planId;
                    args["mode"] = "all";
                    [[maybe_unused]] auto t = runAction(&cal, "TrainingScreen::plan", repo, args, zelvori::tr("btn.edit", "Bearbeiten"));
                });
            });
            row->addTrailing(edit);
            auto* del = iconToolButton("delete", zelvori::tr("btn.delete", "Löschen"), "planDelete", c.danger);
            // Does not go through _closeThen, because the removal needs the dialog as its parent
            // while it runs.
            connect(del, &QToolButton::clicked, this, [this, planId] { [[maybe_unused]] auto t = _deletePlan(planId); });
            row->addTrailing(del);
        }
    } else if (item.type == "leave") {
        // A request without a kind is labelled as vacation.
        row = new CellDialogRow(zelvori::tr("leave.pending_short", "Urlaubsantrag offen") + QStringLiteral(" · ") +
                                    staff::leaveKindLabel(item.kind ? *item.kind : std::string("vacation")),
                                when);
        cellLeadSign(row->lead(), QStringLiteral("⏳"));
        if (_manager) {
            row->setTappable(true);
            connect(row, &CellDialogRow::clicked, this, [this] {
                // Nothing is captured: the inbox opens with empty arguments and is not told which
                // request was tapped.
                _closeThen([](StaffCalendarScreen& cal, DogRepository& repo) {
                    openPage(&cal, "LeaveInboxScreen", repo, Doc::object(), zelvori::tr("leave.inbox", "Urlaubsanträge"));
                });
            });
        }
    } else if (item.type == "task") {
        // A task shows its first day instead of a period, and the row has neither a tap nor a
        // button.
        row = new CellDialogRow(zelvori::tr("cal.task", "Aufgabe") + QStringLiteral(": ") + qs(item.label),
                                qs(staff::fmtDay(item.from)));
        cellLeadIcon(row->lead(), "checklist", c.accent);
    } else {
        // A missing kind gives the general title, while the sign is looked up with an empty
        // string.
        const std::string kind = item.kind.value_or(std::string());
        const QString title = item.kind ? staff::absenceKindLabel(kind) : zelvori::tr("av.absent", "Nicht verfügbar");
        // An absence without end shows only its first day.
        const QString sub = item.to == staff::kOpenEnd ? qs(staff::fmtDay(item.from)) : when;
        row = new CellDialogRow(title, sub);
        cellLeadSign(row->lead(), staff::absenceKindSign(kind));
        auto* manage = iconToolButton("edit", zelvori::tr("av.manage", "Verfügbarkeit / Abwesenheit"), "absenceManage", c.text);
        const std::string uid = _member.id;
        const std::string name = _name.toStdString();
        connect(manage, &QToolButton::clicked, this, [this, uid, name] {
            // The manager is given the member, not the id of this absence.
            _closeThen([uid, name](StaffCalendarScreen& cal, DogRepository& repo) {
                [[maybe_unused]] auto t = absenceManager(&cal, repo, name, uid);
            });
        });
        row->addTrailing(manage);
    }
    // Set after the branches so that rows of every type carry them.
    row->setProperty("itemType", qs(item.type));
    row->setProperty("itemId", qs(item.id));
    return row;
}

// The id is taken by value because the coroutine outlives the click handler that started it.
QCoro::Task<> StaffCellDialog::_deletePlan(std::string planId) {
    QPointer<StaffCellDialog> self(this);
    QPointer<DogRepository> repo = _repo;
    if (!repo) co_return;
    Doc args = Doc::object();
    args["planId"] = planId;
    // Name, title and arguments are locals of the coroutine, so they stay valid until runAction
    // has finished, even where it takes them by reference.
    const std::string name = "TrainingScreen::_remove";
    const QString title = zelvori::tr("btn.delete", "Löschen");
    co_await runAction(this, name, *repo, args, title);
    // The dialog may have been closed or destroyed during the wait, hence the guard before any
    // member is used.
    if (self && self->isVisible()) self->reject();
}

}  // namespace zelvori::screens
