/*
 * Shows the staff calendar for a day, week or month, and the hub that switches between it and the
 * member list. Members are fetched over REST by _load(), while absences, leave requests, plans and
 * tasks are read from the repository on each rebuild(). Changed filters, a moved anchor, relevant
 * repository changes and finished loads all end in rebuild(), which works out cells, figures and
 * conflicts and then replaces only the parts of the page whose signature differs. Dialogs and
 * actions are coroutines started without waiting for them; where one goes on using the page after
 * a wait, it first checks through a QPointer that the page still lives.
 */
#include "screens/staff/staff_calendar_screen.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/pickers.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "screens/common/page_registry.h"
#include "screens/staff/absence_editor.h"
#include "screens/staff/leave_request_dialog.h"
#include "screens/staff/members_screen.h"
#include "screens/staff/staff_cell_dialog.h"
#include "screens/staff/staff_grid.h"
#include "staff/absences.h"
#include "staff/availability.h"
#include "staff/leave_view.h"
#include "staff/members.h"
#include "staff/staff_calendar_view.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <map>
#include <set>

namespace zelvori::screens {

namespace {

using staff::CalConflict;
using staff::CellKind;
using staff::DayCell;

// Two notches of the wheel upwards at the top: the desktop's pull-to-refresh.
constexpr int kCalPullDelta = 240;
constexpr int kConflictListWidth = 460;

// Fixed colours of the four figures, independent of the theme. The conflict card borrows the first
// for its calm state and the second for its warning.
const QColor kFigureFree{0x4C, 0xC3, 0x8A};
const QColor kFigureBusy{0xE8, 0xA3, 0x3D};
const QColor kFigureSick{0xE0, 0x71, 0x5A};
const QColor kFigureOff{0x3F, 0x86, 0xD6};

// Shared by the view switch and the hub's tabs. The rounded ends hang on the object names segFirst
// and segLast, so the outer buttons must carry them. The order of the arg calls matters: the first
// fills %1 to %3 together, and each later one takes the lowest number left, so the red, green and
// blue parts must come before the accent's name.
QString calSegmentStyle(const ZelvColors& c) {
    return QStringLiteral(
               "QPushButton { border: 1px solid %1; border-radius: 0; padding: 5px 14px; background: %2; }"
               "QPushButton:hover { background: %3; }"
               "QPushButton:checked { background: rgba(%4,%5,%6,60); border-color: %7; font-weight: 600; }"
               "QPushButton#segFirst { border-top-left-radius: 8px; border-bottom-left-radius: 8px; }"
               "QPushButton#segLast { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }")
        .arg(c.border.name(), c.surface.name(), c.surface2.name())
        .arg(c.accent.red())
        .arg(c.accent.green())
        .arg(c.accent.blue())
        .arg(c.accent.name());
}

// The absences and leave requests as the model wants them: each with its document id under "id".
std::vector<Doc> calWithIds(const DocMap& docs) {
    std::vector<Doc> out;
    out.reserve(docs.size());
    for (const auto& [id, d] : docs) {
        // The id goes into a copy, so the collection's own document does not gain a field.
        Doc copy = d;
        copy["id"] = id;
        out.push_back(std::move(copy));
    }
    return out;
}

// Tests for the three closed states and not for "pending", so a request with an unknown status
// counts as open.
bool calOpenRequest(const Doc& request) {
    const std::string status = textOf(request, "status");
    return status != "approved" && status != "rejected" && status != "withdrawn";
}

// One member's share of the collections. Every rule of the model looks at one
// member at a time, so handing it only that member's documents (and only the
// plans and tasks of the shown days) gives the same cells at a fraction of the work.
struct CalMemberDocs {
    // Not cut down to the shown days, unlike plans and tasks; which days they touch is left to
    // cellFor and calendarConflicts.
    std::vector<Doc> absences;
    std::vector<Doc> pending;
    // Keyed by document id. A plan with several members is copied into the share of each of them.
    DocMap plans;
    DocMap tasks;
};

// Deals the collections out to the given members in one pass over each. Both ends of the range
// count as inside it. Days are compared as strings, so they must be in a form that sorts by date,
// with the year first.
std::map<std::string, CalMemberDocs> calSplit(const std::set<std::string>& uids, const std::string& from, const std::string& to,
                                              const std::vector<Doc>& absences, const std::vector<Doc>& pending,
                                              const DocMap& plans, const DocMap& tasks) {
    std::map<std::string, CalMemberDocs> out;
    // Makes an empty share for each member up front, so that rebuild() can use at() even for
    // someone without a single document.
    for (const auto& uid : uids) out[uid];
    // Gives nullptr for anyone outside the wanted set; documents of members filtered out are
    // dropped that way.
    auto mine = [&](const std::string& uid) -> CalMemberDocs* {
        auto it = out.find(uid);
        return it == out.end() ? nullptr : &it->second;
    };
    for (const auto& a : absences)
        if (auto* m = mine(textOf(a, "uid"))) m->absences.push_back(a);
    for (const auto& l : pending)
        if (auto* m = mine(textOf(l, "uid"))) m->pending.push_back(l);
    for (const auto& [id, plan] : plans) {
        // A plan without a readable range is left out, and so is one that lies wholly before or
        // after the days shown. With 6 to 12 May on show, a plan from 4 to 6 May stays because its
        // last day is the first one shown, while one starting on 13 May goes.
        const auto r = staff::planRange(plan);
        if (!r || r->to < from || r->from > to) continue;
        // A plan that names the same member twice is still kept once, as emplace leaves an
        // existing id alone.
        for (const auto& uid : textList(plan, "assignedTo"))
            if (auto* m = mine(uid)) m->plans.emplace(id, plan);
    }
    for (const auto& [id, task] : tasks) {
        // Done tasks do not occupy a member, and a task without a due day has no cell to stand in.
        if (boolean(task, "done")) continue;
        const std::string day = staff::fieldDay(task, "due");
        if (day.empty() || day < from || day > to) continue;
        if (auto* m = mine(textOf(task, "assignee"))) m->tasks.emplace(id, task);
    }
    return out;
}

// The grid's rows of the shown members, with their cells.
std::vector<StaffGridRow> calGridRows(const std::vector<const RemoteDoc*>& shown, std::vector<std::vector<DayCell>> cells) {
    std::vector<StaffGridRow> rows;
    rows.reserve(shown.size());
    // shown[i] and cells[i] belong to the same member, so the caller must pass both lists in the
    // same order and of the same length. The cells are moved out of the list.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const RemoteDoc& m = *shown[i];
        StaffGridRow row;
        row.uid = m.id;
        row.name = StaffCalendarScreen::nameOf(m);
        // A role that does not parse is shown as the raw text of the document instead of being
        // left blank.
        const auto role = roleParse(textOf(m.fields, "role"));
        row.role = role ? roleLabel(*role) : qtextOf(m.fields, "role");
        row.cells = std::move(cells[i]);
        // Must follow the line above: the runs are worked out from the cells already moved into
        // the row.
        row.runs = staff::mergeRuns(row.cells);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A scroll area puts its widget into a viewport, so the area itself is two parents up from the
// grid. Gives nullptr while there is no grid or it does not sit in such an area, and callers then
// leave the scroll position alone.
QScrollArea* calGridScrollOf(StaffGrid* grid) {
    return grid && grid->parentWidget() ? qobject_cast<QScrollArea*>(grid->parentWidget()->parentWidget()) : nullptr;
}

QFrame* calCard(const char* name, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QLatin1String(name));
    return card;
}

}  // namespace

// --- the calendar

StaffCalendarScreen::StaffCalendarScreen(Session& session, QWidget* parent)
    : QWidget(parent),
      _rest(&session.rest()),
      // The session's repository as the page is made: a new one comes with a new page (the shell builds it).
      _repo([r = QPointer<DogRepository>(session.repo())]() -> DogRepository* { return r.data(); }),
      _session(&session) {
    _init();
}

// Works without a session: the role then comes from the repository's membership, and the
// repository from the function passed in, which is asked anew each time one is needed.
StaffCalendarScreen::StaffCalendarScreen(FirebaseRest& rest, RepoOf repo, QWidget* parent)
    : QWidget(parent), _rest(&rest), _repo(std::move(repo)) {
    _init();
}

StaffCalendarScreen::~StaffCalendarScreen() = default;

// Sets the page up in a fixed order: column and controls first, then the repository's signals,
// then the first load. rebuild() reads the controls, so nothing may call it before they exist.
void StaffCalendarScreen::_init() {
    setObjectName(QStringLiteral("staffCalendar"));
    _anchor = zelvori::now();
    _today = _anchor.date();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("calScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events reach the viewport and not this widget, so the filter for the pull-to-refresh
    // sits there.
    _scroll->viewport()->installEventFilter(this);
    outer->addWidget(_scroll);
    auto* content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 12, 16, 16);
    _column->setSpacing(12);
    _controlsBox = _controls();
    _controlsBox->setParent(content);
    // The column holds the controls at index 0 and a stretch at the end. rebuild() relies on this
    // when it inserts the loading bar or the body at index 1.
    _column->addWidget(_controlsBox);
    _column->addStretch(1);
    _scroll->setWidget(content);

    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, [this] { [[maybe_unused]] auto t = _load(); });

    _follow(_repoNow());
    // The task starts at once and runs on after the returned object is dropped; its result arrives
    // through the rebuild() at its end.
    [[maybe_unused]] auto first = _load();
    if (manager()) {
        // The kinds of older absences are repaired once, after the first frame.
        QTimer::singleShot(0, this, [this] {
            // The repository is asked for again here, as it may be gone by the time the timer
            // fires. The timer itself is tied to the page and does not fire once the page is
            // destroyed.
            if (DogRepository* repo = _repoNow()) staff::backfillAbsenceKinds(*repo);
        });
    }
}

// Null when no function was given or when the function has no repository to offer, so callers must
// check.
DogRepository* StaffCalendarScreen::_repoNow() const { return _repo ? _repo() : nullptr; }

// Switches the page to the signals of another repository, or of none. All connections from the
// earlier one to this page are cut first, or its changes would still trigger rebuilds.
void StaffCalendarScreen::_follow(DogRepository* repo) {
    if (_followed) disconnect(_followed, nullptr, this, nullptr);
    _followed = repo;
    if (repo) connect(repo, &DogRepository::changes, this, &StaffCalendarScreen::_update);
    rebuild();
}

void StaffCalendarScreen::_update(const Changes& what) {
    if (what.all) {
        // The language may have changed too: the body is made anew.
        _dropBody();
        rebuild();
        return;
    }
    // Today's column is marked, and the shortcuts take today: both turn at midnight,
    // and a page on today moves on with it, as a page opened now would stand.
    if (what.newDay) {
        const QDateTime now = zelvori::now();
        // Compared before _today is overwritten: only a page standing on the old today moves
        // along. Someone who had paged to next week at midnight stays there.
        if (_anchor.date() == _today) _anchor = now;
        _today = now.date();
    }
    // These are the collections the page draws from; a change to others costs no rebuild. Members
    // are not among them, as they come from _load().
    if (what.newDay || what.touchesAny({"absences", "availability", "absenceKinds", "leaveRequests", "trainings", "tasks"})) rebuild();
}

// Takes the whole body off the page. With _body null, the next rebuild() makes all six parts anew
// whatever their signatures say.
void StaffCalendarScreen::_dropBody() {
    if (!_body) return;
    // A sync or a new language builds the grid again; the days scrolled to stay in view.
    if (auto* scroll = calGridScrollOf(_grid)) _across = scroll->horizontalScrollBar()->value();
    _column->removeWidget(_body);
    _body->hide();
    _body->deleteLater();
    _body = nullptr;
    // The grid and the parts are children of the body, so the pointers to them must not outlast
    // it.
    _grid = nullptr;
    _parts.clear();
}

// The session's role comes first, then that of the repository's membership. With neither the
// answer is Role::other.
Role StaffCalendarScreen::_role() const {
    if (_session) return _session->role();
    if (DogRepository* repo = _repoNow()) return repo->membership().role;
    return Role::other;
}

bool StaffCalendarScreen::manager() const { return isManager(_role()); }

bool StaffCalendarScreen::canPlan() const {
    const Role role = _role();
    return isManager(role) || isField(role);
}

QString StaffCalendarScreen::nameOf(const RemoteDoc& member) { return staff::memberShownName(member.fields, member.id); }

// Falls back to the bare uid when the member is not in the loaded list.
QString StaffCalendarScreen::nameOfUid(const std::string& uid) const {
    for (const auto& m : _members)
        if (m.id == uid) return nameOf(m);
    return qs(uid);
}

// Fetches the members and rebuilds the page. Managers read the whole collection, everyone else
// just their own document, so their calendar has at most one row. Several loads may run at once,
// as the refresh key and the wheel can start one at any time.
QCoro::Task<> StaffCalendarScreen::_load() {
    QPointer<StaffCalendarScreen> self(this);
    QPointer<FirebaseRest> rest = _rest;
    if (!rest) co_return;
    // Each load takes a number, and only the newest may touch the page. If a refresh starts load 2
    // while load 1 is waiting, load 1 finds 1 against 2 when it resumes and ends without changing
    // anything.
    const int serial = ++_loadSerial;
    const bool all = manager();
    std::optional<std::vector<RemoteDoc>> listed;
    try {
        // Named, not temporaries: GCC 12 may destroy a temporary inside a co_await twice.
        const std::string collection = "kennels/" + kennelId() + "/members";
        if (all) {
            listed = co_await rest->listDocs(collection);
        } else {
            const std::string own_path = collection + "/" + rest->uid();
            auto own = co_await rest->getDocTimed(own_path);
            // Set before looking at the answer: a missing own document gives an empty list, which
            // is a finished load and not a failed one.
            listed.emplace();
            if (own) listed->push_back(std::move(*own));
        }
    } catch (const RestException&) {
        // An empty optional marks the failure for the code below, also when the error came after
        // the list had been created.
        listed.reset();
    }
    // A later load replaces the list of an earlier one, whichever answers first.
    if (!self || serial != self->_loadSerial) co_return;
    if (listed) {
        std::vector<RemoteDoc> active;
        // Inactive members drop out here, so neither the grid nor the member picker offers them.
        for (auto& m : *listed)
            if (staff::memberActive(m.fields)) active.push_back(std::move(m));
        self->_members = staff::sortedMembers(std::move(active));
        self->_loadFailed = false;
    } else {
        // The members of an earlier load stay in place, so after a failed refresh the page keeps
        // its rows and adds the offline line.
        self->_loadFailed = true;
    }
    // Cleared after a failure too; otherwise the loading bar would stay for good.
    self->_loading = false;
    ++self->_loadsDone;
    self->rebuild();
}

// Takes "day" and "month" as they are; any other text, an empty one included, means the week.
void StaffCalendarScreen::setView(const std::string& view) {
    _view = view == "day" || view == "month" ? view : "week";
    rebuild();
}

void StaffCalendarScreen::setAnchor(const QDateTime& anchor) {
    _anchor = anchor;
    rebuild();
}

// An empty text stands for no filter, the same as "all". Other values are compared with the role
// field as it is stored, not with its translated label.
void StaffCalendarScreen::setRoleFilter(const std::string& role) {
    _roleFilter = role.empty() ? "all" : role;
    rebuild();
}

void StaffCalendarScreen::setStatusFilter(const std::string& status) {
    _statusFilter = status.empty() ? "all" : status;
    rebuild();
}

// Builds the controls once; they live outside the body, so search text and chosen filters survive
// when the body is dropped. The box has no parent yet: _init() puts it into the content widget.
QWidget* StaffCalendarScreen::_controls() {
    const ZelvColors& c = ZelvColors::of(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calControls"));
    auto* flow = new FlowLayout(box, 10);
    flow->setContentsMargins(0, 0, 0, 0);

    auto* segments = new QWidget(box);
    segments->setObjectName(QStringLiteral("calViewSwitch"));
    segments->setStyleSheet(calSegmentStyle(c));
    auto* segLine = new QHBoxLayout(segments);
    segLine->setContentsMargins(0, 0, 0, 0);
    segLine->setSpacing(0);
    _viewGroup = new QButtonGroup(segments);
    _viewGroup->setExclusive(true);
    const std::pair<const char*, QString> views[] = {
        {"day", zelvori::tr("cal.day", "Tag")}, {"week", zelvori::tr("cal.week", "Woche")}, {"month", zelvori::tr("cal.month", "Monat")}};
    for (std::size_t i = 0; i < std::size(views); ++i) {
        auto* b = new QPushButton(views[i].second, segments);
        b->setCheckable(true);
        // The names pick the rounded corners in calSegmentStyle; the middle button keeps square
        // ones.
        b->setObjectName(i == 0 ? QStringLiteral("segFirst") : i + 1 == std::size(views) ? QStringLiteral("segLast") : QStringLiteral("segMid"));
        b->setProperty("view", QLatin1String(views[i].first));
        b->setCursor(Qt::PointingHandCursor);
        b->setChecked(_view == views[i].first);
        _viewGroup->addButton(b);
        segLine->addWidget(b);
        const std::string v = views[i].first;
        connect(b, &QPushButton::clicked, this, [this, v] { setView(v); });
    }
    flow->addWidget(segments);

    auto* nav = new QWidget(box);
    nav->setObjectName(QStringLiteral("calNav"));
    auto* navLine = new QHBoxLayout(nav);
    navLine->setContentsMargins(0, 0, 0, 0);
    navLine->setSpacing(2);
    auto* back = iconToolButton("back", QString(), "calBack", c.text);
    connect(back, &QToolButton::clicked, this, [this] { setAnchor(staff::shiftAnchor(_view, _anchor, -1)); });
    // Left without text here: rebuild() writes the shown range on it, so the button both names the
    // range and leads back to today.
    _todayButton = styledButton(QString(), kTextButton, nav);
    _todayButton->setObjectName(QStringLiteral("calToday"));
    _todayButton->setIcon(zelvIcon("event", c.accent, 18));
    connect(_todayButton, &QPushButton::clicked, this, [this] { setAnchor(zelvori::now()); });
    auto* forward = iconToolButton("forward", QString(), "calForward", c.text);
    connect(forward, &QToolButton::clicked, this, [this] { setAnchor(staff::shiftAnchor(_view, _anchor, 1)); });
    navLine->addWidget(back);
    navLine->addWidget(_todayButton);
    navLine->addWidget(forward);
    flow->addWidget(nav);

    _roleBox = new QComboBox(box);
    _roleBox->setObjectName(QStringLiteral("calRole"));
    // As wide as its texts in the language shown, not those it first showed.
    _roleBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _roleBox->addItem(zelvori::tr("cal.all_roles", "Alle Rollen"), QStringLiteral("all"));
    // Item 0 is "all", followed by the roles in the order of allRoles(). The settings callback
    // below renames the items by position and depends on this order.
    for (Role r : allRoles()) _roleBox->addItem(roleLabel(r), qs(roleName(r)));
    // Connected after the items are added. Adding the first item to an empty box selects it and
    // emits currentIndexChanged, which would run rebuild() before the remaining controls exist.
    connect(_roleBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setRoleFilter(_roleBox->itemData(i).toString().toStdString()); });
    flow->addWidget(_roleBox);

    _statusBox = new QComboBox(box);
    _statusBox->setObjectName(QStringLiteral("calStatus"));
    _statusBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _statusBox->addItem(zelvori::tr("cal.all_status", "Alle Status"), QStringLiteral("all"));
    // The data of these items are the keys that rebuild() passes to staff::hasStatus; the texts
    // are only for show.
    _statusBox->addItem(zelvori::tr("av.available", "Verfügbar"), QStringLiteral("available"));
    _statusBox->addItem(zelvori::tr("cal.sum_busy", "Im Einsatz"), QStringLiteral("busy"));
    _statusBox->addItem(zelvori::tr("av.sick", "Krank"), QStringLiteral("sick"));
    _statusBox->addItem(zelvori::tr("cal.sum_off", "Urlaub / Frei"), QStringLiteral("off"));
    connect(_statusBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setStatusFilter(_statusBox->itemData(i).toString().toStdString()); });
    flow->addWidget(_statusBox);

    _search = new QLineEdit(box);
    _search->setObjectName(QStringLiteral("calSearch"));
    _search->setFixedWidth(300);
    QAction* lens = _search->addAction(QIcon(), QLineEdit::LeadingPosition);
    // Runs on each keystroke. This stays bearable because rebuild() keeps the parts of the page
    // that look the same.
    connect(_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    flow->addWidget(_search);
    // The controls stay while the body is made anew: their texts and colours follow the settings.
    followSettings(box, [this, segments, back, forward, lens] {
        // The colours are asked for again inside the callback, so that a change of theme reaches
        // icons and style sheet.
        const ZelvColors& c = ZelvColors::of();
        segments->setStyleSheet(calSegmentStyle(c));
        for (QAbstractButton* b : _viewGroup->buttons()) {
            const QString v = b->property("view").toString();
            b->setText(v == QLatin1String("day")    ? zelvori::tr("cal.day", "Tag")
                       : v == QLatin1String("week") ? zelvori::tr("cal.week", "Woche")
                                                     : zelvori::tr("cal.month", "Monat"));
        }
        back->setIcon(zelvIcon("back", c.text, 20));
        forward->setIcon(zelvIcon("forward", c.text, 20));
        _todayButton->setIcon(zelvIcon("event", c.accent, 18));
        // Renaming keeps each item's data and the current choice, so a new language leaves the
        // filter as it was and causes no index change.
        _roleBox->setItemText(0, zelvori::tr("cal.all_roles", "Alle Rollen"));
        int i = 1;
        for (Role r : allRoles()) _roleBox->setItemText(i++, roleLabel(r));
        // Must stand in the order in which the items were added above, as they are matched by
        // index alone.
        const QString statuses[] = {zelvori::tr("cal.all_status", "Alle Status"), zelvori::tr("av.available", "Verfügbar"),
                                    zelvori::tr("cal.sum_busy", "Im Einsatz"), zelvori::tr("av.sick", "Krank"),
                                    zelvori::tr("cal.sum_off", "Urlaub / Frei")};
        for (int s = 0; s < int(std::size(statuses)); ++s) _statusBox->setItemText(s, statuses[s]);
        _search->setPlaceholderText(zelvori::tr("cal.search", "Mitarbeiter suchen …"));
        lens->setIcon(zelvIcon("search", c.muted, 18));
    });
    return box;
}

// Brings the whole page in line with the present state: members, filters, view, anchor and
// repository. It may be called as often as needed, since it works from scratch and replaces only
// widgets that have to look different. Before the column exists it does nothing.
void StaffCalendarScreen::rebuild() {
    if (!_column) return;
    DogRepository* repo = _repoNow();
    // Without members or a repository there is nothing to work out: the body goes, the controls
    // hide and a bar with the range 0 to 0 shows endless motion. The bar is made once and kept
    // over repeated calls until the data are there.
    if (_loading || !repo) {
        _dropBody();
        _controlsBox->hide();
        if (!_busy) {
            _busy = new QWidget(_scroll->widget());
            _busy->setObjectName(QStringLiteral("calLoading"));
            auto* l = new QVBoxLayout(_busy);
            auto* bar = new QProgressBar(_busy);
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedWidth(120);
            l->addStretch(1);
            l->addWidget(bar, 0, Qt::AlignCenter);
            l->addStretch(1);
            _column->insertWidget(1, _busy, 1);
        }
        return;
    }
    if (_busy) {
        _column->removeWidget(_busy);
        _busy->deleteLater();
        _busy = nullptr;
    }
    _controlsBox->show();
    ++_updates;

    // 1. Range and days.
    const auto [from, to] = staff::viewRange(_view, _anchor);
    const std::vector<std::string> days = staff::daysBetween(from, to);
    _todayButton->setText(staff::calRangeLabel(_view, _anchor, from, to));
    // setChecked emits no clicked signal, so this does not lead back into setView. In an exclusive
    // group the button that is checked cannot be unchecked directly; it gives way when the new one
    // is checked.
    for (auto* b : _viewGroup->buttons()) b->setChecked(b->property("view").toString().toStdString() == _view);

    // 2. Members by role and search (A); the documents they need.
    const QString needle = _search->text().trimmed().toLower();
    // Points into _members, which nothing changes while rebuild() runs. The pointers must not be
    // kept beyond it, as the next load replaces the list.
    std::vector<const RemoteDoc*> listA;
    for (const auto& m : _members) {
        if (_roleFilter != "all" && textOf(m.fields, "role") != _roleFilter) continue;
        if (!needle.isEmpty() && !nameOf(m).toLower().contains(needle)) continue;
        listA.push_back(&m);
    }
    std::vector<Doc> pending;
    // Closed requests are left out before the split, so only open ones can show up in the cells as
    // pending.
    for (const auto& [id, l] : staff::leaveDocs(*repo))
        if (calOpenRequest(l)) {
            Doc copy = l;
            copy["id"] = id;
            pending.push_back(std::move(copy));
        }
    std::set<std::string> uidsA;
    for (const RemoteDoc* m : listA) uidsA.insert(m->id);
    const auto split = calSplit(uidsA, from, to, calWithIds(staff::absenceDocs(*repo)), pending,
                                repo->collection("trainings"), repo->collection("tasks"));

    // 3. Figures over A; 4. the status filter gives B; 5. its conflicts.
    _counts = {};
    std::vector<const RemoteDoc*> listB;
    std::vector<std::vector<DayCell>> cellsB;
    _conflicts.clear();
    // The figures count all members of A, before the status filter. Choosing "sick" therefore
    // shortens the grid but leaves the four numbers as they were.
    for (const RemoteDoc* m : listA) {
        const CalMemberDocs& d = split.at(m->id);
        std::vector<DayCell> cells;
        cells.reserve(days.size());
        // A set, so each kind counts once per member however many days it covers: three days on a
        // plan and four free ones in a week leave two kinds.
        std::set<CellKind> kinds;
        for (const auto& day : days) {
            cells.push_back(staff::cellFor(m->id, day, d.absences, d.plans, d.tasks, d.pending));
            kinds.insert(cells.back().kind);
        }
        staff::countMember(_counts, kinds);
        if (!staff::hasStatus(kinds, _statusFilter)) continue;
        listB.push_back(m);
        cellsB.push_back(std::move(cells));
        // Asked for one member at a time with that member's documents, and only for those who pass
        // the status filter. Open requests are not handed over, so they cause no conflict here.
        for (auto& c : staff::calendarConflicts({m->id}, from, to, d.absences, d.plans, d.tasks)) _conflicts.push_back(std::move(c));
    }
    // Sorted by first day over all members. Being stable, the sort keeps conflicts that start on
    // the same day in the order of the members.
    std::stable_sort(_conflicts.begin(), _conflicts.end(), [](const CalConflict& a, const CalConflict& b) { return a.from < b.from; });
    _shown = static_cast<int>(listB.size());

    // 6. The page below the controls, part by part; a part that shows the same stays.
    const bool fresh = !_body;
    if (fresh) {
        _body = new QWidget(_scroll->widget());
        _body->setObjectName(QStringLiteral("calBody"));
        auto* col = new QVBoxLayout(_body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        // Six empty parts to match the six of next below; both must grow together when a part is
        // added.
        _parts.assign(6, CalPart{});
    }
    QWidget* body = _body;
    const Role role = _role();
    const std::string roleSig = std::to_string(static_cast<int>(role));
    // A signature must cover whatever the part's builder reads, unless the value is brought up to
    // date in place further down; otherwise the part goes stale. If the open requests go from 2 to
    // 3, only the banner's signature changes and only the banner is made again.
    std::vector<CalPart> next(6);
    next[0].sig = roleSig + "|" + std::to_string(staff::openLeaveCount(*repo));
    next[1].sig = _loadFailed ? "failed" : "";
    // The figures take new numbers in place; the conflict card looks different with and without conflicts.
    next[2].sig = _conflicts.empty() ? "calm" : "conflicts";
    // View and days are not in the signature: going from week to month keeps the same grid, which
    // gets them through setRows below.
    next[3].sig = listB.empty() ? "none" : "grid";
    next[4].sig = roleSig;
    next[5].sig = roleSig;
    std::vector<QWidget*> gone;
    bool moved = false;
    bool gridMade = false;
    for (std::size_t i = 0; i < next.size(); ++i) {
        // Same signature, so the widget is carried over with its state, such as focus or scroll
        // position.
        if (!fresh && next[i].sig == _parts[i].sig) {
            next[i].widget = _parts[i].widget;
            continue;
        }
        if (_parts[i].widget) gone.push_back(_parts[i].widget);
        // Noted before the old panel goes, so that a grid made later can return to the same days.
        // For a fresh body _dropBody() has already done this.
        if (i == 3)
            if (auto* scroll = calGridScrollOf(_grid)) _across = scroll->horizontalScrollBar()->value();
        moved = true;
        switch (i) {
        // May be null, when the role or the number of requests calls for no banner. The layout
        // step below skips parts without a widget.
        case 0: next[i].widget = _leaveBanner(body); break;
        case 1:
            if (_loadFailed) {
                auto* offline = new QLabel(zelvori::tr("cal.offline", "Mitglieder konnten nicht geladen werden (Verbindung?)."), body);
                offline->setObjectName(QStringLiteral("calOffline"));
                offline->setWordWrap(true);
                offline->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(this).danger.name()));
                next[i].widget = offline;
            }
            break;
        case 2: next[i].widget = _summary(body); break;
        case 3:
            if (listB.empty()) {
                // The old grid leaves with its panel, so nothing may reach it through this pointer
                // any more.
                _grid = nullptr;
                auto* none = new QLabel(zelvori::tr("cal.no_staff", "Keine Mitarbeiter gefunden."), body);
                none->setObjectName(QStringLiteral("calNoStaff"));
                none->setAlignment(Qt::AlignCenter);
                none->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(this).muted.name()));
                none->setMinimumHeight(60);
                next[i].widget = none;
            } else {
                // The days scrolled to stay in view when the grid comes back.
                next[i].widget = _gridPanel(body, days, listB, std::move(cellsB));
                gridMade = true;
                if (auto* scroll = next[i].widget->findChild<QScrollArea*>(QStringLiteral("calGridScroll"))) {
                    // The new area has not been laid out yet, and its bar would cut the value down
                    // to its initial range. A provisional range lets the old position through: a
                    // grid 1400 wide allows 0 to 1399. The layout sets the proper range later.
                    scroll->horizontalScrollBar()->setRange(0, std::max(0, _grid->width() - 1));
                    scroll->horizontalScrollBar()->setValue(_across);
                }
            }
            break;
        case 4: next[i].widget = _legendAndActions(body); break;
        case 5: next[i].widget = _quick(body); break;
        }
    }
    // A summary that was kept still shows the old numbers; one made just now already has the new
    // ones.
    if (!fresh && next[2].widget == _parts[2].widget) _fillSummary(next[2].widget);
    // The cells are moved away either here or into _gridPanel, never both, which gridMade makes
    // sure of.
    if (!gridMade && next[3].sig == "grid" && _grid) {
        // The grid stays: it takes the new rows and paints again what differs.
        _grid->setRows(_view, days, isoDay(zelvori::now()), calGridRows(listB, std::move(cellsB)));
        if (auto* scroll = calGridScrollOf(_grid))
            scroll->setFixedHeight(_grid->height() + scroll->horizontalScrollBar()->sizeHint().height() + 2);
    }
    if (moved) {
        // Emptied and filled again so that the parts stand in their fixed order whichever of them
        // is new. Deleting a layout item does not delete the widget it holds.
        auto* col = static_cast<QVBoxLayout*>(body->layout());
        while (QLayoutItem* item = col->takeAt(0)) delete item;
        for (const auto& part : next)
            if (part.widget) {
                col->addWidget(part.widget);
                part.widget->raise();  // children in the order shown
                part.widget->show();
            }
    }
    for (QWidget* old : gone) {
        // Out of the page at once; deleted later, as it may be the sender of what called us.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Only now, as the loops above still compare with the old parts.
    _parts = std::move(next);
    // A body that was kept is in the column already; a fresh one goes in below the controls, ahead
    // of the stretch.
    if (fresh) _column->insertWidget(1, body);
}

// Builds the leave line for the role: managers get a button to the inbox while requests are open,
// field roles get one to ask for leave and one to their own requests. All others get nullptr and
// so no line at all.
QWidget* StaffCalendarScreen::_leaveBanner(QWidget* parent) {
    DogRepository* repo = _repoNow();
    if (!repo) return nullptr;
    const ZelvColors& c = ZelvColors::of(this);
    const int n = staff::openLeaveCount(*repo);
    const Role role = _role();
    if (isManager(role)) {
        if (n == 0) return nullptr;
        auto* inbox = styledButton(zelvori::tr("leave.inbox", "Urlaubsanträge") + QStringLiteral(" (%1)").arg(n), kChip, parent);
        inbox->setObjectName(QStringLiteral("calLeaveInbox"));
        inbox->setIcon(zelvIcon("hourglass", c.accent, 18));
        inbox->setStyleSheet(QStringLiteral("QPushButton { background: rgba(%1,%2,%3,40); border: none; padding: 8px 14px; }")
                                 .arg(c.accent.red())
                                 .arg(c.accent.green())
                                 .arg(c.accent.blue()));
        // The repository is looked up at the click and not captured, since the button can outlive
        // the one it was made with.
        connect(inbox, &QPushButton::clicked, this, [this] {
            if (DogRepository* r = _repoNow())
                openPage(this, "LeaveInboxScreen", *r, Doc::object(), zelvori::tr("leave.inbox", "Urlaubsanträge"));
        });
        auto* box = new QWidget(parent);
        box->setObjectName(QStringLiteral("calLeaveBanner"));
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        inbox->setParent(box);
        h->addWidget(inbox);
        h->addStretch(1);
        return box;
    }
    if (!isField(role)) return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("calLeaveBanner"));
    auto* flow = new FlowLayout(box, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* ask = styledButton(zelvori::tr("leave.title", "Urlaub beantragen"), kFilled, box);
    ask->setObjectName(QStringLiteral("calLeaveAsk"));
    ask->setIcon(zelvIcon("flight", c.onAccent(), 18));
    connect(ask, &QPushButton::clicked, this, [this] {
        if (DogRepository* r = _repoNow()) [[maybe_unused]] auto t = requestLeaveDialog(this, *r);
    });
    flow->addWidget(ask);
    QString mine = zelvori::tr("leave.mine", "Meine Urlaubsanträge");
    // With no open request the button still shows, just without a number, because the page behind
    // it lists more than the open ones.
    if (n >= 1) mine += QStringLiteral(" (%1)").arg(n);
    auto* list = styledButton(mine, kOutlined, box);
    list->setObjectName(QStringLiteral("calLeaveMine"));
    list->setIcon(zelvIcon("list", c.accent, 18));
    connect(list, &QPushButton::clicked, this, [this] {
        if (DogRepository* r = _repoNow())
            openPage(this, "MyLeaveScreen", *r, Doc::object(), zelvori::tr("leave.mine", "Meine Urlaubsanträge"));
    });
    flow->addWidget(list);
    return box;
}

// Builds the four figures and the conflict card. _fillSummary() later finds the labels by their
// object names and fills the numbers by position, so names and order must match there.
QWidget* StaffCalendarScreen::_summary(QWidget* parent) {
    const ZelvColors& c = ZelvColors::of(this);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("calSummary"));
    auto* flow = new FlowLayout(box, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    const QString cardStyle = QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }");
    struct Figure {
        const char* name;
        QColor colour;
        int value;
        QString title;
    };
    const Figure figures[] = {
        {"figureAvailable", kFigureFree, _counts.available, zelvori::tr("av.available", "Verfügbar")},
        {"figureBusy", kFigureBusy, _counts.planned, zelvori::tr("cal.sum_busy", "Im Einsatz")},
        {"figureSick", kFigureSick, _counts.sick, zelvori::tr("av.sick", "Krank")},
        {"figureOff", kFigureOff, _counts.away, zelvori::tr("cal.sum_off", "Urlaub / Frei")},
    };
    const QString of = zelvori::trCount("cal.of", _shown, "von {n} Mitarbeitern");
    for (const auto& f : figures) {
        QFrame* card = calCard(f.name, box);
        card->setStyleSheet(cardStyle.arg(QLatin1String(f.name), c.surface.name(), c.border.name()));
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(12, 10, 16, 10);
        h->setSpacing(10);
        auto* circle = new QLabel(QString::number(f.value), card);
        circle->setObjectName(QStringLiteral("figureValue"));
        // A radius of 18, half the side of 36, turns the square label into a circle.
        circle->setFixedSize(36, 36);
        circle->setAlignment(Qt::AlignCenter);
        circle->setStyleSheet(QStringLiteral("background:%1; color:white; border-radius:18px; font-weight:700; font-size:15px;")
                                  .arg(f.colour.name()));
        h->addWidget(circle);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new QLabel(f.title, card);
        title->setObjectName(QStringLiteral("figureTitle"));
        title->setStyleSheet(QStringLiteral("font-weight:700;"));
        auto* sub = new QLabel(of, card);
        sub->setObjectName(QStringLiteral("figureOf"));
        sub->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(c.muted.name()));
        texts->addWidget(title);
        texts->addWidget(sub);
        h->addLayout(texts);
        flow->addWidget(card);
    }

    // The conflict card.
    const bool any = !_conflicts.empty();
    auto* card = new CellDialogRow(any ? zelvori::trCount("av.conflict_n", static_cast<long long>(_conflicts.size()), "{n} Konflikt(e)")
                                       : zelvori::tr("cal.no_conflict", "Keine Konflikte"),
                                   {}, box);
    card->setObjectName(QStringLiteral("conflictCard"));
    card->setStyleSheet(QStringLiteral("QFrame#conflictCard { background: %1; border: %2px solid %3; border-radius: 12px; }")
                            .arg(c.surface.name(), any ? QStringLiteral("1.6") : QStringLiteral("1"),
                                 any ? kFigureBusy.name() : c.border.name()));
    card->lead()->setPixmap(zelvIconPixmap(any ? "warning" : "check_circle", any ? kFigureBusy : kFigureFree, 24, devicePixelRatioF()));
    // Only a card with conflicts can be tapped, which is why the change between none and some
    // builds the summary anew instead of just changing the text.
    if (any) {
        card->titleLabel()->setStyleSheet(QStringLiteral("font-weight:700;"));
        auto* chevron = new QLabel;
        chevron->setPixmap(zelvIconPixmap("chevron", c.muted, 18, devicePixelRatioF()));
        card->addTrailing(chevron);
        card->setTappable(true);
        connect(card, &CellDialogRow::clicked, this, [this] { [[maybe_unused]] auto t = _showConflicts(); });
    }
    card->titleLabel()->setWordWrap(false);
    flow->addWidget(card);
    return box;
}

// Puts new numbers into a summary that stays. The values come in the order in which _summary()
// created the labels: available, planned, sick, away.
void StaffCalendarScreen::_fillSummary(QWidget* box) {
    const auto values = box->findChildren<QLabel*>(QStringLiteral("figureValue"));
    const int figures[] = {_counts.available, _counts.planned, _counts.sick, _counts.away};
    for (int i = 0; i < values.size() && i < 4; ++i) values[i]->setText(QString::number(figures[i]));
    const QString of = zelvori::trCount("cal.of", _shown, "von {n} Mitarbeitern");
    for (auto* sub : box->findChildren<QLabel*>(QStringLiteral("figureOf"))) sub->setText(of);
    // The text is enough: border, icon and tapping depend on whether there are conflicts at all,
    // and when that changes the signature has already led to a new card.
    if (auto* card = box->findChild<CellDialogRow*>(QStringLiteral("conflictCard"))) {
        card->titleLabel()->setText(_conflicts.empty() ? zelvori::tr("cal.no_conflict", "Keine Konflikte")
                                                       : zelvori::trCount("av.conflict_n", static_cast<long long>(_conflicts.size()), "{n} Konflikt(e)"));
    }
}

// Lists the conflicts as they stand at the moment of opening. All lines are made before the wait,
// so a rebuild() while the dialog is open changes nothing in it.
QCoro::Task<> StaffCalendarScreen::_showConflicts() {
    QPointer<ZelvDialog> d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("conflictList"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(QStringLiteral("⚠️ ") + zelvori::trCount("av.conflict_n", static_cast<long long>(_conflicts.size()), "{n} Konflikt(e)"));
    auto* list = new QWidget;
    list->setFixedWidth(kConflictListWidth);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    for (const auto& conflict : _conflicts) {
        auto* line = new QLabel(QStringLiteral("• ") + staff::calConflictText(conflict, nameOfUid(conflict.uid)), list);
        line->setObjectName(QStringLiteral("conflictLine"));
        line->setWordWrap(true);
        col->addWidget(line);
    }
    d->setContent(list);
    d->setScrollable(true);
    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(close);
    co_await ZelvDialog::openAndWait(d);
}

// Makes the grid inside an area that scrolls sideways and sets _grid, which rebuild() uses right
// after the call.
QWidget* StaffCalendarScreen::_gridPanel(QWidget* parent, const std::vector<std::string>& days,
                                         const std::vector<const RemoteDoc*>& shown,
                                         std::vector<std::vector<DayCell>> cells) {
    const ZelvColors& c = ZelvColors::of(this);
    std::vector<StaffGridRow> rows = calGridRows(shown, std::move(cells));
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("calGridPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#calGridPanel { border: 1px solid %1; border-radius: 12px; background: %2; }")
                             .arg(c.border.name(), c.surface.name()));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 4, 4, 4);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("calGridScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The area is as high as the whole grid, so up and down is left to the page's own scrolling.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The grid keeps its own width instead of being squeezed into the area; a wide one is
    // scrolled.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    _grid = new StaffGrid(_view, days, isoDay(zelvori::now()), std::move(rows));
    scroll->setWidget(_grid);
    // Room for the horizontal bar is reserved whether or not it shows, so that it cannot cover the
    // last row. A grid 300 high with a bar of 14 gives 316. rebuild() repeats this sum when the
    // number of rows changes.
    scroll->setFixedHeight(_grid->height() + scroll->horizontalScrollBar()->sizeHint().height() + 2);
    v->addWidget(scroll);
    QPointer<StaffCalendarScreen> self(this);
    connect(_grid, &StaffGrid::cellTapped, this, [self, grid = _grid](int row, int day) {
        if (!self) return;
        // Looked up in the grid's rows at the moment of the tap, as setRows may have replaced
        // those of the time of connecting.
        const StaffGridRow& r = grid->rows()[row];
        // Matched by uid, because the filtered rows do not line up with _members. If the member is
        // no longer listed, the tap does nothing.
        for (const auto& m : self->_members)
            if (m.id == r.uid) {
                [[maybe_unused]] auto t = self->_cellDialog(m, r.cells[day]);
                return;
            }
    });
    return panel;
}

// The label follows what the "absence" action does in _quickAction(): managers enter one directly,
// others can only ask for leave.
QString StaffCalendarScreen::_absenceLabel() const {
    return manager() ? zelvori::tr("cal.enter_absence", "Urlaub / Abwesenheit eintragen") : zelvori::tr("leave.title", "Urlaub beantragen");
}

QWidget* StaffCalendarScreen::_legendAndActions(QWidget* parent) {
    const ZelvColors& c = ZelvColors::of(this);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("calLegend"));
    auto* flow = new FlowLayout(box, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    struct Entry {
        QString fill;
        QString label;
    };
    // The colours are taken from the grid itself, so legend and cells cannot drift apart. The
    // empty fill of the last entry makes the loop draw a bordered square, as a conflict is a
    // border and not a colour of its own.
    const Entry entries[] = {
        {StaffGrid::fillOf(CellKind::available).name(), zelvori::tr("av.available", "Verfügbar")},
        {StaffGrid::fillOf(CellKind::plan).name(), zelvori::tr("cal.legend_busy", "Tour / Training")},
        {StaffGrid::fillOf(CellKind::sick).name(), zelvori::tr("av.sick", "Krank")},
        {StaffGrid::fillOf(CellKind::vacation).name(), zelvori::tr("cal.sum_off", "Urlaub / Frei")},
        {StaffGrid::fillOf(CellKind::pending).name(), zelvori::tr("leave.legend", "Antrag offen")},
        {QString(), zelvori::tr("cal.legend_conflict", "Konflikt")},
    };
    for (const auto& e : entries) {
        auto* item = new QWidget(box);
        item->setObjectName(QStringLiteral("legendItem"));
        auto* h = new QHBoxLayout(item);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto* square = new QLabel(item);
        square->setFixedSize(14, 14);
        square->setStyleSheet(e.fill.isEmpty()
                                  ? QStringLiteral("border: 2px solid %1; border-radius: 4px;").arg(StaffGrid::kConflictBorder.name())
                                  : QStringLiteral("background: %1; border-radius: 4px;").arg(e.fill));
        auto* label = new QLabel(e.label, item);
        label->setObjectName(QStringLiteral("legendLabel"));
        label->setStyleSheet(QStringLiteral("font-size:12px;"));
        h->addWidget(square);
        h->addWidget(label);
        flow->addWidget(item);
    }
    auto* chip = styledButton(zelvori::tr("cal.new_entry", "Neuen Eintrag erstellen"), kChip, box);
    chip->setObjectName(QStringLiteral("calNewEntry"));
    chip->setIcon(zelvIcon("add", c.accent, 18));
    auto* menu = new QMenu(chip);
    menu->setObjectName(QStringLiteral("calNewEntryMenu"));
    const std::pair<const char*, QString> actions[] = {
        {"tour", zelvori::tr("cal.plan_tour", "Tour planen")},
        {"training", zelvori::tr("cal.plan_training", "Training eintragen")},
        {"task", zelvori::tr("cal.plan_task", "Aufgabe planen")},
        {"absence", _absenceLabel()},
    };
    for (const auto& [action, label] : actions) {
        // The menu holds only what the role may do. The role is part of this part's signature, so
        // a changed role builds the menu anew.
        if (!canPlan() && (std::string_view(action) == "tour" || std::string_view(action) == "training")) continue;
        // Tasks are planned for members picked from the member list, which only managers may read.
        if (!manager() && std::string_view(action) == "task") continue;
        QAction* a = menu->addAction(label);
        a->setData(QLatin1String(action));
        const std::string act = action;
        connect(a, &QAction::triggered, this, [this, act] { [[maybe_unused]] auto t = _quickAction(act); });
    }
    chip->setMenu(menu);
    flow->addWidget(chip);
    return box;
}

// The same actions as the menu above as large buttons, without the task. For roles that cannot
// plan only the absence button is left.
QWidget* StaffCalendarScreen::_quick(QWidget* parent) {
    const ZelvColors& c = ZelvColors::of(this);
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("calQuick"));
    panel->setStyleSheet(QStringLiteral("QFrame#calQuick { border: 1px solid %1; border-radius: 12px; }").arg(c.border.name()));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(14, 12, 14, 14);
    v->setSpacing(10);
    auto* title = new QLabel(zelvori::tr("cal.quick", "Schnellaktionen"), panel);
    title->setStyleSheet(QStringLiteral("font-weight:700;"));
    v->addWidget(title);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const std::tuple<const char*, const char*, QString> buttons[] = {
        {"tour", "pets", zelvori::tr("cal.plan_tour", "Tour planen")},
        {"training", "timer", zelvori::tr("cal.plan_training", "Training eintragen")},
        {"absence", "flight", _absenceLabel()},
    };
    for (const auto& [action, icon, label] : buttons) {
        if (!canPlan() && std::string_view(action) != "absence") continue;
        auto* b = styledButton(label, kOutlined, panel);
        b->setObjectName(QStringLiteral("quick_") + QLatin1String(action));
        b->setIcon(zelvIcon(icon, c.accent, 18));
        b->setMinimumHeight(40);
        const std::string act = action;
        connect(b, &QPushButton::clicked, this, [this, act] { [[maybe_unused]] auto t = _quickAction(act); });
        row->addWidget(b, 1);
    }
    v->addLayout(row);
    return panel;
}

// Carries out an action from the menu or the quick buttons. The name is taken by value because the
// coroutine can outlast the button that started it. An unknown name does nothing.
QCoro::Task<> StaffCalendarScreen::_quickAction(std::string action) {
    QPointer<StaffCalendarScreen> self(this);
    DogRepository* repo = _repoNow();
    if (!repo) co_return;
    const QDateTime current = zelvori::now();
    // Picks the day to start with: the anchor if it lies ahead or a single day is shown, else
    // today. On 8 May a week view anchored at 15 May gives 15 May and one anchored at 1 May gives
    // 8 May, while the day view of 1 May keeps 1 May.
    const std::string day = _anchor >= current || _view == "day" ? isoDay(_anchor) : isoDay(current);
    if (action == "tour" || action == "training") {
        // Asked again here, as the role may have changed since the button was made.
        if (!canPlan()) co_return;
        const std::vector<std::string> nobody;
        const std::string kind = action == "tour" ? "Tour" : "Training";
        co_await _planFor(day, nobody, kind);
    } else if (action == "task") {
        if (!manager()) co_return;
        Doc args = Doc::object();
        args["presetDue"] = staff::fmtDay(day);
        const std::string name = "TasksScreen::create";
        const QString title = zelvori::tr("cal.plan_task", "Aufgabe planen");
        co_await runAction(this, name, *repo, args, title);
    } else if (action == "absence") {
        // Without the manager role the action becomes a request for oneself, with the chosen day
        // filled in.
        if (!manager()) {
            const Doc preset(day);
            co_await requestLeaveDialog(this, *repo, preset);
            co_return;
        }
        const std::optional<std::string> uid = co_await _pickMember();
        // The page may have been closed while the picker was open, so self is tested before any
        // member is touched. No uid means the picker was left without a choice.
        if (!self || !uid) co_return;
        // Fetched again after the wait; the pointer from the start may no longer be the current
        // one.
        DogRepository* now = self->_repoNow();
        if (!now) co_return;
        const std::string name = self->nameOfUid(*uid).toStdString();
        const std::optional<std::string> from = day;
        const std::optional<std::string> kind = std::string("vacation");
        co_await editAbsence(self, *now, name, *uid, false, std::nullopt, from, kind);
    }
}

// Offers all loaded members, whatever role or search the calendar is filtered by. Gives no value
// when the dialog is cancelled or the page is gone.
QCoro::Task<std::optional<std::string>> StaffCalendarScreen::_pickMember() {
    std::vector<PickItem> items;
    for (const auto& m : _members) items.push_back({m.id, nameOf(m), {}});
    auto* d = new PickDialog(zelvori::tr("cal.pick_person", "Mitarbeiter wählen"), std::move(items), false, this);
    d->setObjectName(QStringLiteral("pickMember"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when chosen: the dialog may be gone by the time the wait resumes.
    auto chosen = std::make_shared<std::optional<std::string>>();
    connect(d, &QDialog::accepted, d, [chosen, d] { *chosen = d->chosen(); });
    QPointer<StaffCalendarScreen> self(this);
    co_await ZelvDialog::openAndWait(d);
    if (!self) co_return std::nullopt;
    co_return *chosen;
}

// Opens the planner with day, staff and kind filled in. The parameters are copies, as the
// coroutine may still need them after the caller's own are gone. Any kind other than "Tour" gets
// the training title.
QCoro::Task<> StaffCalendarScreen::_planFor(std::string day, std::vector<std::string> who, std::string kind) {
    DogRepository* repo = _repoNow();
    if (!repo) co_return;
    Doc args = Doc::object();
    args["presetDate"] = day;
    // An empty list starts without staff; the editor would otherwise take the signed-in member.
    args["presetWho"] = Doc::array();
    for (const auto& uid : who) args["presetWho"].push_back(uid);
    args["presetKind"] = kind;
    args["mode"] = "all";
    args["embedded"] = false;
    args["mineOnly"] = false;
    const std::string name = "TrainingScreen::plan";
    const QString title = kind == "Tour" ? zelvori::tr("cal.plan_tour", "Tour planen") : zelvori::tr("cal.plan_training", "Training eintragen");
    co_await runAction(this, name, *repo, args, title);
}

// Takes member and cell by value: a load or rebuild during the dialog replaces the lists they came
// from.
QCoro::Task<> StaffCalendarScreen::_cellDialog(RemoteDoc member, DayCell cell) {
    DogRepository* repo = _repoNow();
    if (!repo) co_return;
    // Read before the member is moved into the dialog.
    const QString name = nameOf(member);
    auto* d = new StaffCellDialog(*this, *repo, std::move(member), name, std::move(cell), manager(), repo->uid(), this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

// Adds up upward turns of the wheel while the page stands at its top and reloads the members at
// the threshold: two notches of 120 make 240, and the sum starts again at 0. A turn downwards, or
// one further down the page, also resets it. The event is passed on in each case, so scrolling
// works as usual.
bool StaffCalendarScreen::eventFilter(QObject* watched, QEvent* event) {
    if (_scroll && watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const bool atTop = _scroll->verticalScrollBar()->value() == _scroll->verticalScrollBar()->minimum();
        if (wheel->angleDelta().y() > 0 && atTop) {
            _pull += wheel->angleDelta().y();
            if (_pull >= kCalPullDelta) {
                _pull = 0;
                [[maybe_unused]] auto t = _load();
            }
        } else {
            _pull = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the hub

StaffHubScreen::StaffHubScreen(Session& session, QWidget* parent)
    : QWidget(parent),
      _rest(&session.rest()),
      _repo([s = QPointer<Session>(&session)]() -> DogRepository* { return s ? s->repo() : nullptr; }),
      _session(&session) {
    // The role counts at this moment only; the tabs neither appear nor vanish when it changes
    // later.
    _init(isManager(session.role()));
}

StaffHubScreen::StaffHubScreen(FirebaseRest& rest, StaffCalendarScreen::RepoOf repo, QWidget* parent)
    : QWidget(parent), _rest(&rest), _repo(std::move(repo)) {
    DogRepository* r = _repo ? _repo() : nullptr;
    // Without a repository there is no role to go by, and the hub opens without tabs.
    _init(r && isManager(r->membership().role));
}

// Builds the tab line for managers alone; for others the hub is just the calendar, and setTab()
// has no effect because _tabs stays null.
void StaffHubScreen::_init(bool manager) {
    setObjectName(QStringLiteral("staffHub"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (manager) {
        const ZelvColors& c = ZelvColors::of(this);
        _tabs = new QWidget(this);
        _tabs->setObjectName(QStringLiteral("staffTabs"));
        _tabs->setStyleSheet(calSegmentStyle(c));
        auto* line = new QHBoxLayout(_tabs);
        line->setContentsMargins(16, 10, 16, 4);
        line->setSpacing(0);
        auto* group = new QButtonGroup(_tabs);
        const std::tuple<const char*, const char*, QString> tabs[] = {
            {"segFirst", "date_range", zelvori::tr("cal.title", "Personalkalender")},
            {"segLast", "groups", zelvori::tr("cal.tab_staff", "Mitarbeiter")},
        };
        int i = 0;
        for (const auto& [name, icon, label] : tabs) {
            auto* b = new QPushButton(zelvIcon(icon, c.text, 18), label, _tabs);
            b->setObjectName(QLatin1String(name));
            b->setCheckable(true);
            b->setChecked(i == 0);
            b->setCursor(Qt::PointingHandCursor);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The id is the tab number that setTab() and _make() expect: 0 for the calendar, 1 for
            // the member list.
            group->addButton(b, i);
            line->addWidget(b, 1);
            ++i;
        }
        connect(group, &QButtonGroup::idClicked, this, [this](int id) { setTab(id); });
        _column->addWidget(_tabs);
    }
    _current = _make(0);
    _column->addWidget(_current, 1);
}

// Makes the view for a tab from the session if there is one, else from the REST client. With
// neither, a blank widget keeps the layout and _current filled.
QWidget* StaffHubScreen::_make(int tab) {
    if (tab == 1) {
        if (_session) return new MembersScreen(*_session, false, this);
        if (_rest) return new MembersScreen(*_rest, _repo, false, this);
    }
    if (_session) return new StaffCalendarScreen(*_session, this);
    if (_rest) return new StaffCalendarScreen(*_rest, _repo, this);
    return new QWidget(this);
}

// Clicking the tab already open is ignored, so its filters and position are not lost. Numbers
// other than 0 and 1 are ignored as well.
void StaffHubScreen::setTab(int tab) {
    if (!_tabs || tab == _tab || tab < 0 || tab > 1) return;
    _tab = tab;
    // Needed when the call does not come from a click. Checking a button this way emits no
    // idClicked, so it does not call setTab() again.
    if (auto* group = _tabs->findChild<QButtonGroup*>())
        if (auto* b = group->button(tab)) b->setChecked(true);
    // A new view each time: the calendar starts afresh (week, no filters, members read again).
    QWidget* next = _make(tab);
    _column->replaceWidget(_current, next);
    _current->hide();
    // Deleted later and not at once. A load still waiting in the old calendar finds its QPointer
    // empty when it resumes and stops there.
    _current->deleteLater();
    _current = next;
}

// Null while the member list is the open tab, and no longer valid after the next change of tab.
StaffCalendarScreen* StaffHubScreen::calendar() const { return qobject_cast<StaffCalendarScreen*>(_current); }

}  // namespace zelvori::screens
