/*
 * Builds the start page for staff: a scrolling column of cards with a grid of tiles among them.
 * rebuild() makes the whole content from a fixed list of keyed slots, and _update() later refills
 * only the slots a repository change touches, while the tiles stay and get new counts.
 * _buildPart() makes the widget for a key, or null when there is nothing to show, and _setPart()
 * puts it in its place. The medication card is kept across rebuilds of the same repository. Taps
 * on tiles lead through _open(), which turns a key into a page.
 */
#include "screens/work/work_screen.h"

#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/common/page_registry.h"
#include "screens/health/care_day_items.h"
#include "screens/health/med_due_card.h"
#include "screens/shell/shell_rules.h"
#include "screens/work/work_widgets.h"
#include "staff/leave_view.h"
#include "work/messages.h"
#include "work/tasks.h"
#include "work/workplace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvori::screens {

namespace {

// Places its widgets in equal columns (by the available width) with a fixed
// width-to-height ratio, so the scrolling page knows the grid's height.
class WorkGridLayout : public QLayout {
public:
    // _place() uses the full rectangle and doesn't look at margins, so they are set to zero.
    explicit WorkGridLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // QLayout leaves the items to the subclass that stores them. Deleting an item doesn't delete
    // its widget, which belongs to the parent widget.
    ~WorkGridLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return static_cast<int>(_items.size()); }
    // value() gives null for an index out of range, which is how Qt's loops over a layout find the
    // end.
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // The same calculation as the real placement, only without moving anything, so the height
    // asked for and the height used can't drift apart.
    int heightForWidth(int width) const override { return _place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {440, heightForWidth(440)}; }
    // Room for two tiles of 60 pixels and the gap between them. The height is left at 0 because it
    // follows from the width.
    QSize minimumSize() const override { return {2 * 60 + work::kTileGap, 0}; }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        _place(rect, true);
    }

private:
    // Returns the height the tiles need at this width and, with apply set, moves them there row by
    // row. In three columns, tile 4 (counted from 0) lands in column 1 of row 1. The column count
    // is a divisor here, so wkColumns() must give at least 1.
    int _place(const QRect& rect, bool apply) const {
        const int n = static_cast<int>(_items.size());
        if (n == 0) return 0;
        const int cols = work::wkColumns(rect.width());
        const int gap = work::kTileGap;
        // On a very narrow rectangle the gaps can take more than the whole width; the lower bound
        // keeps the tile width positive. The integer division may leave a few pixels free at the
        // right edge.
        const int w = std::max(1, (rect.width() - gap * (cols - 1)) / cols);
        const int h = static_cast<int>(std::lround(w / work::wkTileRatio(cols)));
        // Rounds up, so a partly filled last row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3
        // rows.
        const int rows = (n + cols - 1) / cols;
        if (apply)
            for (int i = 0; i < n; ++i)
                _items[i]->setGeometry(QRect(rect.x() + (i % cols) * (w + gap), rect.y() + (i / cols) * (h + gap), w, h));
        // There is a gap between rows but none after the last one.
        return rows * h + (rows - 1) * gap;
    }
    QList<QLayoutItem*> _items;
};

// The texts of one tile: a heading and a smaller title, each as a translation key with the German
// text that goes to tr() beside it.
struct TileSpec {
    const char* key;
    const char* icon;
    const char* headKey;
    const char* head;
    const char* titleKey;
    const char* title;
};

// The pointer leads into a static table and stays valid as long as the program runs. An unknown
// key gives null, and _grid() then leaves that tile out.
const TileSpec* tileSpec(const std::string& key) {
    static const TileSpec specs[] = {
        {"prep", "🐾", "dash.prep_teams", "Teams vorbereiten", "wk.s.prep", "Touren & Hunde"},
        {"find", "🔍", "wk.h.find", "Hund finden", "wk.s.find", "Hund & Standort"},
        {"health", "💓", "dogtab.health", "Gesundheit", "wk.s.health", "Gesundheit melden"},
        {"tours", "🧭", "wk.h.tours", "Meine Touren", "wk.s.tours", "Touren & Training"},
        {"gps", "📍", "wk.h.gps", "GPS", "wk.s.gps", "Live-Position"},
        {"tasks", "✅", "nav.tasks", "Aufgaben", "wk.s.tasks", "Meine Aufgaben"},
        {"handover", "📋", "nav.handover", "Übergabe", "wk.s.handover", "Schichtübergabe"},
        {"equipment", "🎒", "ui.equipment_28", "Equipment", "wk.s.equipment", "Ausrüstung"},
        {"messages", "💬", "nav.messages", "Nachrichten", "wk.s.messages", "Nachrichten"},
    };
    for (const auto& s : specs)
        if (key == s.key) return &s;
    return nullptr;
}

// Shrinks the label's font (never grows it past `basePt`) until its text fits `width`.
void fitLabelWidth(QLabel* label, double basePt, int width) {
    // Starts from basePt each time and not from the label's current size, so a text that was
    // shrunk grows back when the tile gets wider.
    QFont f = label->font();
    f.setPointSizeF(basePt);
    const int natural = QFontMetrics(f).horizontalAdvance(label->text());
    // Text width grows about in step with the point size, so one division is enough: 200 pixels at
    // 12 pt in a room of 150 gives 9 pt. Below 6 pt it stops shrinking, and a long text may then
    // still be too wide.
    if (natural > width && natural > 0) f.setPointSizeF(std::max(6.0, basePt * width / natural));
    label->setFont(f);
}

// A leave card: the pictogram beside a bold title and one line below it.
WorkTapCard* workLeaveCard(const char* name, const QString& icon, const QString& title, const char* titleName,
                           const QString& line, const char* lineName, std::function<void()> onTap, QWidget* parent) {
    // Either label name may be null: the inbox card names only its title, the leave card only its
    // line.
    auto* card = new WorkTapCard(std::move(onTap), parent);
    card->setObjectName(QLatin1String(name));
    styleWorkCard(card, false);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(workLabel(icon, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(workLabel(title, card, titleName, kWorkBold));
    texts->addWidget(workLabel(line, card, lineName));
    row->addLayout(texts, 1);
    return card;
}

}  // namespace

// --- WorkTile

WorkTile::WorkTile(const QString& icon, const QString& head, const QString& title, int badge, bool urgent,
                   std::function<void()> onTap, QWidget* parent)
    : WorkTapCard(std::move(onTap), parent) {
    setObjectName(QStringLiteral("workTile"));
    // The grid sets the tile's size from the column width, so the hints of the labels, which grow
    // with their text, must not count.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    styleWorkCard(this, false);
    const auto& c = ZelvColors::of(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(4);
    // This stretch and the one after the last label share the spare height, which keeps the three
    // labels in the middle.
    col->addStretch(1);
    _icon = workLabel(icon, this, "tileIcon");
    _icon->setAlignment(Qt::AlignCenter);
    col->addWidget(_icon);
    _head = workLabel(head, this, "tileHead", kWorkBold);
    _head->setAlignment(Qt::AlignCenter);
    col->addWidget(_head);
    _title = workLabel(title, this, "tileTitle", QStringLiteral("color: %1;").arg(c.muted.name()));
    _title->setAlignment(Qt::AlignCenter);
    col->addWidget(_title);
    col->addStretch(1);
    setBadge(badge, urgent);
}

// Reuses the badge label while there is something to count and removes it at 0 or below. The label
// lies outside the tile's column layout, so its size and place are set by hand, here and in
// resizeEvent().
void WorkTile::setBadge(int count, bool urgent) {
    if (count <= 0) {
        if (_badge) {
            // Detached at once, so a search through the tile's children no longer finds it, and
            // deleted later by the event loop. The pointer must become null, or the next count
            // would write to a deleted label.
            _badge->hide();
            _badge->setParent(nullptr);
            _badge->deleteLater();
            _badge = nullptr;
        }
        return;
    }
    // _update() calls this for every tile when one of several collections changes, so an unchanged
    // badge returns before its style sheet is set again.
    if (_badge && _badge->text() == QString::number(count) && _badge->property("urgent").toBool() == urgent) return;
    const auto& c = ZelvColors::of(this);
    if (!_badge) {
        _badge = new QLabel(this);
        _badge->setObjectName(QStringLiteral("tileBadge"));
        _badge->setAlignment(Qt::AlignCenter);
        _badge->setMinimumSize(22, 22);
    }
    _badge->setText(QString::number(count));
    // Kept on the label so that the next call can tell whether the colour has to change while the
    // number stays the same.
    _badge->setProperty("urgent", urgent);
    const QColor fill = urgent ? c.danger : c.warn;
    const QColor ink = urgent ? QColor(Qt::white) : QColor(Qt::black);
    // The radius is half the minimum size of 22, which makes a short number a circle; a longer one
    // stretches into a pill.
    _badge->setStyleSheet(QStringLiteral("QLabel#tileBadge { background: %1; color: %2; border-radius: 11px; font-weight: 700;"
                                         " padding: 0 6px; }")
                              .arg(fill.name(), ink.name()));
    _badge->adjustSize();
    // While the tile is being constructed its width isn't the final one yet; resizeEvent() moves
    // the badge to its real corner once the grid has placed the tile.
    if (width() > 0) {
        _badge->move(width() - _badge->width() - 8, 8);
        _badge->raise();
    }
    _badge->show();
}

void WorkTile::resizeEvent(QResizeEvent* event) {
    WorkTapCard::resizeEvent(event);
    // The 16 are the left and right margins of 8 each. A tile of 150 gives its texts 134 pixels;
    // from 186 on the room stays at 170, so wide tiles don't get wider texts.
    const int room = std::min(170, width() - 16);
    // pointSizeF() is -1 for a font whose size was set in pixels; 10 pt then serves as the base.
    const double base = QWidget::font().pointSizeF() > 0 ? QWidget::font().pointSizeF() : 10.0;
    fitLabelWidth(_icon, base * 3.4, room);
    fitLabelWidth(_head, base * 1.25, room);
    fitLabelWidth(_title, base * 0.95, room);
    if (_badge) {
        _badge->adjustSize();
        _badge->move(width() - _badge->width() - 8, 8);
        _badge->raise();
    }
}

// --- WorkScreen

WorkScreen::WorkScreen(Session& session, std::function<void()> onExit, std::function<void()> onSettings, QWidget* parent)
    : QWidget(parent), _session(&session), _onExit(std::move(onExit)), _onSettings(std::move(onSettings)) {
    // The scroll area must exist first, because _follow() ends in rebuild(), which reads its
    // scroll bar.
    _frame();
    // The session's repository as the page is made: a new one, or a new name, comes with a new page (the shell builds it).
    _follow(session.repo());
}

// Without a session, role and name come from the repository's membership, and the medication card
// is made from the repository too.
WorkScreen::WorkScreen(DogRepository& repo, std::function<void()> onExit, std::function<void()> onSettings, QWidget* parent)
    : QWidget(parent), _onExit(std::move(onExit)), _onSettings(std::move(onSettings)) {
    _frame();
    _follow(&repo);
}

// Runs once per page. rebuild() later replaces only the widget inside the scroll area.
void WorkScreen::_frame() {
    setObjectName(QStringLiteral("workScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("workScroll"));
    // The content takes the width of the viewport, from which the tile grid works out its columns
    // and height.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
}

// The session has the first word, then the repository's membership; with neither, the role is
// other.
Role WorkScreen::_role() const {
    if (_session) return _session->role();
    return _repo ? _repo->membership().role : Role::other;
}

QString WorkScreen::_name() const {
    if (_session) return _session->myName();
    if (!_repo) return {};
    // A membership without a name shows the e-mail address instead.
    return qs(_repo->membership().name.empty() ? _repo->email() : _repo->membership().name);
}

void WorkScreen::_follow(DogRepository* repo) {
    // Otherwise changes in the repository left behind would go on redrawing this page.
    if (_repo) disconnect(_repo, nullptr, this, nullptr);
    if (_meds) _meds->deleteLater();  // it reads the repository it was made with
    // With null here, rebuild() makes a new card instead of carrying the old one over.
    _meds = nullptr;
    _repo = repo;
    if (repo) {
        // The medication card's shared items follow the repository before this page reads them.
        CareDayItems::of(*repo);
        connect(repo, &DogRepository::changes, this, &WorkScreen::_update);
    }
    // Also runs for a null repository, which leaves an empty page in place of the old cards.
    rebuild();
}

// Replaces the whole content. All slots are laid out empty first, then the cards above the
// medication card are filled, then that card is placed, then the rest, since each position is
// found by counting what already stands before it.
void WorkScreen::rebuild() {
    ++_builds;
    _partBuilds = 0;
    // Read before the old content is taken out, because the scroll bar's range changes with it;
    // the value is put back at the end.
    const int scrollY = _scroll->verticalScrollBar()->value();
    // The click that led here may still run inside the old content.
    if (QWidget* old = _scroll->takeWidget()) {
        // The medication card follows the repository by itself and moves on to the new content.
        if (_meds && old->isAncestorOf(_meds)) _meds->setParent(nullptr);
        old->hide();
        old->deleteLater();
    }
    // These lists point at widgets inside the old content, which is about to be deleted, so
    // nothing may reach them from here on.
    _tiles.clear();
    _parts.clear();
    _gridBox = nullptr;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("workContent"));
    _content = content;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    if (!_repo) {
        col->addStretch(1);
        _scroll->setWidget(content);
        return;
    }
    // The stretch is the column's last entry. Cards are inserted by index before it, so it takes
    // up the free space below them and keeps them at the top.
    col->addStretch(1);
    // The order of these keys is the order on the page. "meds" holds only a place: its slot stays
    // null and _meds is the card.
    for (const char* key : {"header", "urgent", "suspended", "meds", "tasks", "leaveInbox", "grid", "leave"}) _addPart(col, key);
    for (const char* key : {"header", "urgent", "suspended"}) _setPart(key, _buildPart(key, content));
    if (!_meds) _meds = _session ? new MedsDueCard(*_session, content) : new MedsDueCard(_repo, _repo->membership(), content);
    // Only the slots above the medication card are filled by now, so their number is its position:
    // with a header and an urgent card but no suspended dogs it is 2.
    int at = 0;
    for (const auto& [key, w] : _parts)
        if (w) ++at;
    // Inserting it also gives a carried-over card its new parent, the new content.
    col->insertWidget(at, _meds);
    // With nothing due the card is hidden but stays in the column, so it keeps its index there.
    _meds->setVisible(!_meds->items().empty());
    for (const char* key : {"tasks", "leaveInbox", "grid", "leave"}) _setPart(key, _buildPart(key, content));
    // Filling the slots above counted as well; from here on the number tells how many parts
    // updates have redone.
    _partBuilds = 0;
    _scroll->setWidget(content);
    // The bar limits the value to its range, so a page that became shorter doesn't scroll past its
    // end.
    _scroll->verticalScrollBar()->setValue(scrollY);
}

// Adds an empty slot and no widget. _setPart() finds only keys that were added here.
void WorkScreen::_addPart(QVBoxLayout* into, const std::string& key) {
    _column = into;
    _parts.emplace_back(key, nullptr);
}

// Swaps the widget of one slot and takes over the new one; null leaves the slot empty. The slot's
// position in the column is the number of widgets that stand in slots before it.
void WorkScreen::_setPart(const std::string& key, QWidget* content) {
    // The cards stand straight in the column, in the order of _parts; the
    // medication card, which follows the repository by itself, among them.
    int at = 0;
    for (auto& [k, w] : _parts) {
        if (k != key) {
            // The medication card counts even while hidden, because it still has an index in the
            // column. With a header, no urgent or suspended card and a medication card, the tasks
            // card goes to index 2.
            if (k == "meds" ? _meds != nullptr : w != nullptr) ++at;
            continue;
        }
        ++_partBuilds;
        if (w) {
            // A tap that led here may still be running in it.
            _column->removeWidget(w);
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // w refers to the entry in _parts, so this also records the new widget for the next swap.
        w = content;
        if (content) {
            _column->insertWidget(at, content);
            content->show();
        }
        return;
    }
    // No slot has this key. Left alone, the widget would stay in the page as a loose child outside
    // the column.
    delete content;
}

// Null means the slot stays empty, which is also the answer for a key not listed here. The
// repository is used without a check, so callers must make sure there is one, as rebuild() and
// _update() do.
QWidget* WorkScreen::_buildPart(const std::string& key, QWidget* parent) {
    DogRepository& repo = *_repo;
    const Role role = _role();
    // A guarded pointer for the tap handlers: it turns null when the page is deleted, and a
    // handler that still runs then does nothing.
    QPointer<WorkScreen> self(this);
    if (key == "header") return _header(parent);
    if (key == "urgent") {
        const DocList urgent = work::wkUrgentObs(repo.collection("observations"), repo.dogs());
        if (urgent.empty()) return nullptr;
        return urgentReportsCard(static_cast<int>(urgent.size()), work::wkUrgentNames(urgent, repo),
                                 [self] { if (self) self->_open("health"); }, parent);
    }
    if (key == "suspended") {
        const std::vector<std::string> suspended = work::wkSuspended(repo);
        return suspended.empty() ? nullptr : _suspendedCard(suspended, parent);
    }
    // This card is there even with no open tasks; it then says so in its line.
    if (key == "tasks") return _tasksCard(work::wkMyOpenTasks(repo.collection("tasks"), isManager(repo.membership().role), repo.uid()), parent);
    if (key == "leaveInbox") {
        const int leaves = staff::openLeaveCount(repo);
        // Shown to managers only, and only while at least one request is open.
        if (!isManager(role) || leaves <= 0) return nullptr;
        return workLeaveCard(
            "leaveInboxCard", QStringLiteral("⏳"), zelvori::tr("leave.inbox", "Urlaubsanträge") + QStringLiteral(" (%1)").arg(leaves),
            "leaveInboxTitle", zelvori::tr("leave.inbox_hint", "Offene Anträge entscheiden"), nullptr,
            [self] {
                if (self && self->_repo)
                    openPage(self, "LeaveInboxScreen", *self->_repo, Doc::object(), zelvori::tr("leave.inbox", "Urlaubsanträge"));
            },
            parent);
    }
    if (key == "grid") return _grid(parent);
    if (key == "leave") {
        // Here the role alone decides. The count changes just the line: at 0 it names the page, at
        // 2 it shows the pending label followed by ": 2".
        if (!shell::wkDefaultWork(role)) return nullptr;
        const int leaves = staff::openLeaveCount(repo);
        return workLeaveCard(
            "leaveCard", QStringLiteral("🏖"), zelvori::tr("leave.title", "Urlaub beantragen"), nullptr,
            leaves == 0 ? zelvori::tr("leave.mine", "Meine Urlaubsanträge")
                        : zelvori::tr("leave.s_pending", "Beantragt") + QStringLiteral(": %1").arg(leaves),
            "leaveLine",
            [self] {
                if (self && self->_repo)
                    openPage(self, "MyLeaveScreen", *self->_repo, Doc::object(), zelvori::tr("leave.mine", "Meine Urlaubsanträge"));
            },
            parent);
    }
    return nullptr;
}

// Maps a change to the slots that read the changed data. The header and the medication card are
// not redone here: the first waits for the next rebuild, the second follows the repository by
// itself.
void WorkScreen::_update(const Changes& what) {
    if (!_repo || !_content) return;
    // A new day moves what is due (the preparation badge counts today's tours) with no document changed.
    if (what.all || what.newDay) {
        rebuild();
        return;
    }
    const int scrollY = _scroll->verticalScrollBar()->value();
    bool any = false;
    // Builds the new widget before _setPart() takes out the old one, and notes that the column has
    // changed.
    const auto redo = [&](const char* key) {
        _setPart(key, _buildPart(key, _content));
        any = true;
    };
    if (what.touchesAny({"observations", "dogs"})) redo("urgent");
    // A dog's light can change without a change to the dogs themselves, so both are asked for.
    if (what.touches("dogs") || what.lightsChanged()) redo("suspended");
    if (what.touches("tasks")) redo("tasks");
    // Both leave cards show the number of open requests, so they are redone together.
    if (what.touches("leaveRequests")) {
        redo("leaveInbox");
        redo("leave");
    }
    // The tiles stay; only their counts follow.
    if (what.touchesAny({"observations", "dogs", "tasks", "messages", "notes", "trainings"}))
        for (const auto& [key, tile] : _tiles) {
            // A badge that counts from another collection needs that collection in the condition
            // above as well, or it keeps its old number until the next rebuild.
            const auto b = _badgeOf(key);
            tile->setBadge(b.first, b.second);
        }
    // Exchanging cards above the visible part can shift the page, so the old position is set
    // again; changes to badges alone don't need it.
    if (any) _scroll->verticalScrollBar()->setValue(scrollY);
}

// Role and name are read as the header is built, so a change to either shows only after a rebuild.
QWidget* WorkScreen::_header(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("workHeader"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(zelvori::tr("wk.title", "Mein Arbeitsplatz"), box);
    title->setObjectName(QStringLiteral("workTitle"));
    title->setProperty("heading", true);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    title->setFont(f);
    texts->addWidget(title);
    auto* who = new QLabel(work::wkRoleLabel(_role()) + QStringLiteral(" · ") + _name(), box);
    who->setObjectName(QStringLiteral("workWho"));
    who->setProperty("muted", true);
    texts->addWidget(who);
    row->addLayout(texts, 1);
    auto* settings = new QToolButton(box);
    settings->setObjectName(QStringLiteral("workSettings"));
    settings->setText(QStringLiteral("⚙"));
    settings->setToolTip(zelvori::tr("nav.backup", "Einstellungen"));
    settings->setAutoRaise(true);
    // The page is the context of the connection, so the handler is disconnected when the page goes
    // and may use this directly. Calling an empty std::function throws, hence the check; the same
    // holds for the exit button.
    connect(settings, &QToolButton::clicked, this, [this] {
        if (_onSettings) _onSettings();
    });
    row->addWidget(settings, 0, Qt::AlignVCenter);
    auto* exit = styledButton(QStringLiteral("🖥 ") + zelvori::tr("wk.to_dash", "Verwaltung"), kOutlined, box);
    exit->setObjectName(QStringLiteral("workExit"));
    connect(exit, &QPushButton::clicked, this, [this] {
        if (_onExit) _onExit();
    });
    row->addWidget(exit, 0, Qt::AlignVCenter);
    return box;
}

// The title counts all the dogs, but only the first four get a row: six dogs show "(6)" above four
// rows.
QWidget* WorkScreen::_suspendedCard(const std::vector<std::string>& dogIds, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("suspendedCard"));
    styleWorkCard(card, true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);
    col->addWidget(workLabel(QStringLiteral("⚡ ") + zelvori::tr("amp.conflict_head", "Manuelle Freigabe pausiert") +
                                 QStringLiteral(" (%1)").arg(dogIds.size()),
                             card, "suspendedTitle", kWorkBold));
    QPointer<WorkScreen> self(this);
    for (std::size_t i = 0; i < dogIds.size() && i < 4; ++i) {
        // Copied into the handler, since the list of ids is gone by the time someone taps the row.
        const std::string id = dogIds[i];
        auto* row = new WorkTapCard(
            [self, id] {
                // The page may have been deleted or have lost its repository between building the
                // row and the tap.
                if (!self || !self->_repo) return;
                Doc args = Doc::object();
                args["dogId"] = id;
                openPage(self, "DogDetailScreen", *self->_repo, args, qs(self->_repo->nameOf(id)));
            },
            card);
        row->setObjectName(QStringLiteral("suspendedRow"));
        row->setProperty("dogId", qs(id));
        // Each row is a tap card inside a card, so its own background and border are switched off.
        row->setStyleSheet(QStringLiteral("QFrame#suspendedRow { background: transparent; border: none; }"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->addWidget(workLabel(qs(_repo->nameOf(id)) + QStringLiteral(" › ") + zelvori::tr("amp.conflict_short", "Neue Warnung"),
                                   row, "suspendedText"));
        line->addStretch(1);
        col->addWidget(row);
    }
    return card;
}

// The count covers all the open tasks while at most three titles are listed: with five it shows 5
// beside three lines.
QWidget* WorkScreen::_tasksCard(const DocList& mine, QWidget* parent) {
    QPointer<WorkScreen> self(this);
    auto* card = new WorkTapCard([self] { if (self) self->_open("tasks"); }, parent);
    card->setObjectName(QStringLiteral("tasksCard"));
    styleWorkCard(card, false);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->addWidget(workLabel(work::ownTasksTitle(isManager(_repo->membership().role)), card, "tasksTitle", kWorkBold), 1);
    head->addWidget(workLabel(QString::number(mine.size()) + QStringLiteral(" ") + zelvori::trCount("wk.open", static_cast<long long>(mine.size()), "offen"), card, "tasksCount"));
    col->addLayout(head);
    QStringList lines;
    for (std::size_t i = 0; i < mine.size() && i < 3; ++i) lines << QStringLiteral("• ") + qs(str(mine[i].second, "title"));
    if (lines.isEmpty())
        col->addWidget(workLabel(zelvori::tr("wk.tasks_none", "Keine offenen Aufgaben"), card, "tasksLines",
                                 QStringLiteral("color: %1;").arg(ZelvColors::of(card).muted.name()), true));
    else
        col->addWidget(workLabel(lines.join(QStringLiteral("\n")), card, "tasksLines", {}, true));
    return card;
}

// (count, urgent) of a tile's badge, counted only for the tiles the role shows.
std::pair<int, bool> WorkScreen::_badgeOf(const std::string& key) const {
    // The flag picks the danger colour in setBadge(); only the health tile sets it. Needs a
    // repository, like _buildPart().
    DogRepository& repo = *_repo;
    if (key == "health") return {static_cast<int>(work::wkUrgentObs(repo.collection("observations"), repo.dogs()).size()), true};
    if (key == "tasks") return {static_cast<int>(work::wkMyOpenTasks(repo.collection("tasks"), isManager(repo.membership().role), repo.uid()).size()), false};
    if (key == "messages") return {static_cast<int>(work::unreadMessages(repo, repo.uid()).size()), false};
    if (key == "handover") return {work::wkOpenNotes(repo.collection("notes")), false};
    // Depends on today's date as well as on the trainings, so the number can change at midnight
    // without a write.
    if (key == "prep") return {work::wkPrepCount(repo.collection("trainings"), isoDay(now()), _role()), false};
    // The remaining tiles have nothing to count, and setBadge() shows no badge for 0.
    return {0, false};
}

QWidget* WorkScreen::_grid(QWidget* parent) {
    const Role role = _role();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("workGrid"));
    auto* grid = new WorkGridLayout(box);
    QPointer<WorkScreen> self(this);
    // The old entries may point at tiles of a content that is on its way out.
    _tiles.clear();
    // The role decides which tiles there are and in what order; _tiles keeps the same order.
    for (const std::string& key : work::wkTiles(role)) {
        const TileSpec* s = tileSpec(key);
        if (!s) continue;
        const auto b = _badgeOf(key);
        auto* t = new WorkTile(QString::fromUtf8(s->icon), zelvori::tr(s->headKey, s->head), zelvori::tr(s->titleKey, s->title),
                               b.first, b.second, [self, key] { if (self) self->_open(key); }, box);
        t->setProperty("tileKey", qs(key));
        // QLayout wraps the tile in an item and passes it to addItem(), which puts it after the
        // ones before.
        grid->addWidget(t);
        _tiles.emplace_back(key, t);
    }
    _gridBox = box;
    return box;
}

// The urgent card and the tasks card come through here too, with the keys of their tiles. A key
// without a branch opens nothing.
void WorkScreen::_open(const std::string& key) {
    if (!_repo) return;
    DogRepository& repo = *_repo;
    Doc args = Doc::object();
    if (key == "prep") {
        openPage(this, "PrepToursScreen", repo, args, zelvori::tr("dash.prep_teams", "Teams vorbereiten"));
    } else if (key == "find") {
        openPage(this, "WorkFindScreen", repo, args, QStringLiteral("🔍 ") + zelvori::tr("wk.s.find", "Hund & Standort"));
    } else if (key == "health") {
        openPage(this, "WorkHealthScreen", repo, args, QStringLiteral("💓 ") + zelvori::tr("wh.title", "Gesundheit melden"));
    } else if (key == "tours" || key == "gps") {
        // Both tiles open the same page; the key itself goes along as the mode and tells them
        // apart.
        args["mode"] = key;
        openPage(this, "TrainingHub", repo, args,
                 key == "tours" ? zelvori::tr("wk.h.tours", "Meine Touren") : zelvori::tr("wk.h.gps", "GPS"));
    } else if (key == "tasks") {
        openPage(this, "TasksScreen", repo, args, zelvori::tr("nav.tasks", "Aufgaben"));
    } else if (key == "handover") {
        openPage(this, "HandoverScreen", repo, args, zelvori::tr("nav.handover", "Übergabe"));
    } else if (key == "equipment") {
        args["search"] = "";
        openPage(this, "EquipmentScreen", repo, args, zelvori::tr("nav.equipment_care", "Equipment & Wartung"));
    } else if (key == "messages") {
        openPage(this, "MessagesScreen", repo, args, zelvori::tr("nav.messages", "Nachrichten"));
    }
}

std::vector<std::string> WorkScreen::tileKeys() const {
    std::vector<std::string> out;
    for (const auto& [key, t] : _tiles) out.push_back(key);
    return out;
}

// Null when the current role has no such tile or the grid hasn't been built.
WorkTile* WorkScreen::tile(const std::string& key) const {
    for (const auto& [k, t] : _tiles)
        if (k == key) return t;
    return nullptr;
}

// Asks the same function with the same width as the grid layout, so the answer matches what is on
// screen once the grid has been laid out. Without tiles it is 0.
int WorkScreen::columns() const {
    if (!_gridBox || _tiles.empty()) return 0;
    const int w = _gridBox->width();
    return work::wkColumns(w);
}

}  // namespace zelvori::screens
