/*
 * Shows the planned trainings and tours as a timeline with a row per day, hours running across and
 * a clickable tile per block. rebuild() derives blocks, guides and hour range from the repository
 * and makes the whole page anew, while update() derives them again and replaces just the rows,
 * labels and legend that differ. Repository changes, polled live marks and loaded names end in one
 * of these two. A single horizontal scroll area moves from page to page, and its position also
 * shifts the tile texts so they stay readable. Loads run as coroutines that check whether the
 * screen still exists after waiting.
 */
#include "screens/planner/ops_plan_screen.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "screens/common/page_registry.h"
#include "screens/common/weekday.h"
#include "training/live.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace zelvori::screens {

using planner::OpsBlock;
using planner::kOpsPxPerHour;

namespace {

// The guides' colours by their place in the sorted guide list.
const QColor kOpsPalette[] = {QColor(0x3A74C9), QColor(0x2E8B6E), QColor(0xB87A2E),
                              QColor(0x8A5CC9), QColor(0xC9546F), QColor(0x3F9AA8)};
const QColor kOpsNoGuide(0x6B7A85);
// This amber marks a conflict in the legend; the lighter one below is used for marks on the
// coloured tiles.
const QColor kOpsAmber(0xE8A33D);
const QColor kOpsLightAmber(0xFFD27A);
constexpr int kOpsMark = 16;
constexpr int kOpsPad = 6;
constexpr int kOpsUntimedWidth = 170;
constexpr int kOpsUntimedGap = 6;

// The few mark icons drawn once per colour and pixel ratio; kept until the
// process ends, as pixmaps must not outlive the application object's cleanup.
const QPixmap& opsMarkPixmap(const QString& icon, const QColor& color, qreal dpr) {
    // The pixel ratio is part of the key, so a window moved to a screen with another ratio gets a
    // pixmap drawn for it. The returned reference stays valid as the map grows, since std::map
    // does not move its entries.
    static auto* drawn = new std::map<std::tuple<QString, QRgb, qreal>, QPixmap>;
    const auto key = std::make_tuple(icon, color.rgba(), dpr);
    auto it = drawn->find(key);
    if (it == drawn->end()) it = drawn->emplace(key, zelvIconPixmap(icon.toStdString(), color, kOpsMark, dpr)).first;
    return it->second;
}

QDate opsToday() { return zelvori::now().date(); }

// A row of the timeline: a line on top and a thin line at every hour.
class OpsRowArea : public QWidget {
public:
    OpsRowArea(int hours, QColor line, QWidget* parent = nullptr) : QWidget(parent), _hours(hours), _line(line) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(_line);
        p.drawLine(0, 0, width(), 0);
        QColor faint = _line;
        faint.setAlphaF(0.6f);
        p.setPen(faint);
        for (int h = 0; h <= _hours; ++h) {
            // The closing line would fall at x = width(), one pixel outside the widget, so it is
            // drawn on the last column instead.
            const int x = std::min(h * kOpsPxPerHour, width() - 1);
            p.drawLine(x, 0, x, height());
        }
    }

private:
    // A number of hours (h1 - h0 of the axis), not a time of day.
    int _hours;
    QColor _line;
};

// A day label cell with its line on top.
class OpsDayCell : public QWidget {
public:
    OpsDayCell(QColor line, QWidget* parent = nullptr) : QWidget(parent), _line(line) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(_line);
        p.drawLine(0, 0, width(), 0);
    }

private:
    QColor _line;
};

}  // namespace

// --- tile ---

OpsTile::OpsTile(QColor background, QColor border, QString line1, QString line2, std::vector<Mark> marks, QWidget* parent)
    : QAbstractButton(parent), _bg(background), _border(border), _line1(std::move(line1)), _line2(std::move(line2)),
      _marks(std::move(marks)) {
    setObjectName(QStringLiteral("opsTile"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_line2.isEmpty() ? _line1 : _line1 + QStringLiteral(", ") + _line2);
}

void OpsTile::setTextShift(int shift) {
    // Scrolling calls this for the timed tiles at every step; a tile whose text does not move is
    // not repainted.
    if (shift == _shift) return;
    _shift = shift;
    update();
}

QFont OpsTile::_titleFont() const {
    QFont f = font();
    f.setBold(true);
    return f;
}

QFont OpsTile::_subFont() const {
    QFont f = font();
    // Qt reports a pixel size of -1 for a font set in points, so the unit in use has to be found
    // first. In pixels 20 becomes 17, and the result does not go below 8.
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(8, int(f.pixelSize() * 0.85)));
    else
        f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}

// The text as wide as it needs (at most what is left), the marks right after it.
OpsTile::Geometry OpsTile::_geometry() const {
    const int n = int(_marks.size());
    const int gap = n ? 4 : 0;
    Geometry g;
    g.textLeft = kOpsPad + _shift;
    // What is left for text after padding, shift and marks. A 200 px tile with two marks and no
    // shift has 200 - 6 - 6 - 32 - 4 = 152; a text measuring 100 is then given 102, and the marks
    // start at 6 + 102 + 4 = 112. A tile too narrow for its marks gets width 0, not a negative
    // one.
    const int room = std::max(0, width() - g.textLeft - kOpsPad - n * kOpsMark - gap);
    const int natural = std::max(QFontMetrics(_titleFont()).horizontalAdvance(_line1),
                                 QFontMetrics(_subFont()).horizontalAdvance(_line2));
    // A pixel or two more than measured, so a text that fits is never cut.
    g.textWidth = std::min(natural + 2, room);
    g.marksLeft = g.textLeft + g.textWidth + gap;
    return g;
}

// Painting and tooltips both take their rectangles from here, so the spot that answers the mouse
// is the spot where the icon is drawn.
QRect OpsTile::_markRect(const Geometry& geo, size_t index) const {
    return QRect(geo.marksLeft + int(index) * kOpsMark, (height() - kOpsMark) / 2, kOpsMark, kOpsMark);
}

QRect OpsTile::markRect(size_t index) const { return _markRect(_geometry(), index); }

// Empty both when no mark lies under the position and when the mark there has no tip; event()
// treats the two alike.
QString OpsTile::tipAt(QPoint pos) const {
    const Geometry geo = _geometry();
    for (size_t i = 0; i < _marks.size(); ++i)
        if (_markRect(geo, i).contains(pos)) return _marks[i].tip;
    return {};
}

bool OpsTile::event(QEvent* e) {
    // Handled here and not by the base class, because the tip depends on which mark is under the
    // mouse and not on the tile as a whole.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = tipAt(help->pos());
        if (tip.isEmpty()) {
            // Takes down a tip still showing from a mark the mouse has left; the ignored event may
            // then go on to the parent widget.
            QToolTip::hideText();
            e->ignore();
        } else {
            const Geometry geo = _geometry();
            // A tip that is not empty proves there is at least one mark, so size() - 1 cannot
            // wrap. The rectangle spans the whole run of marks, and Qt hides the tip once the
            // mouse leaves it.
            QToolTip::showText(help->globalPos(), tip, this, _markRect(geo, 0).united(_markRect(geo, _marks.size() - 1)));
        }
        return true;
    }
    return QAbstractButton::event(e);
}

void OpsTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border pen is 2 px wide and centred on this outline, so one pixel of inset keeps it from
    // being cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, _bg);
    // A default-made QColor is invalid, which is how _blockTile() asks for no border.
    if (_border.isValid()) {
        p.setPen(QPen(_border, 2));
        p.drawPath(path);
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 1, Qt::DashLine));
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 4, 4);
    }
    const Geometry geo = _geometry();
    const int left = geo.textLeft;
    const int textWidth = geo.textWidth;
    const QFont f1 = _titleFont();
    const QFont f2 = _subFont();
    const QFontMetrics m1(f1), m2(f2);
    const int total = m1.height() + (_line2.isEmpty() ? 0 : m2.height());
    // Centres one or two lines as a block. If they are taller than the tile, they start 2 px from
    // the top and lose their lower part.
    int y = std::max(2, (height() - total) / 2);
    p.setFont(f1);
    p.setPen(Qt::white);
    p.drawText(QRect(left, y, textWidth, m1.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m1.elidedText(_line1, Qt::ElideRight, textWidth));
    y += m1.height();
    if (!_line2.isEmpty()) {
        p.setFont(f2);
        p.setPen(QColor(255, 255, 255, 178));
        p.drawText(QRect(left, y, textWidth, m2.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m2.elidedText(_line2, Qt::ElideRight, textWidth));
    }
    for (size_t i = 0; i < _marks.size(); ++i)
        p.drawPixmap(_markRect(geo, i), opsMarkPixmap(_marks[i].icon, _marks[i].color, devicePixelRatioF()));
}

// --- screen ---

OpsPlanScreen::OpsPlanScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(&repo), _from(opsToday()), _today(_from) {
    setObjectName(QStringLiteral("opsPlanScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:bold; font-size:18px; padding:12px 12px 0 12px;"));
    followSettings(title, [title] { title->setText(zelvori::tr("ops.title", "Einsatzplan")); });
    col->addWidget(title);
    _page = new QScrollArea(this);
    _page->setObjectName(QStringLiteral("opsPage"));
    _page->setWidgetResizable(true);
    _page->setFrameShape(QFrame::NoFrame);
    _page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(_page, 1);

    // The one horizontal position of hour header, rows and tile texts; it
    // outlives every rebuild.
    _hArea = new QScrollArea;
    _hArea->setObjectName(QStringLiteral("opsTimeline"));
    _hArea->setFrameShape(QFrame::NoFrame);
    _hArea->setWidgetResizable(false);
    _hArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar shows up only when the hours do not fit, yet its height is reserved under the rows
    // either way.
    _hArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(_hArea->horizontalScrollBar(), &QScrollBar::valueChanged, this, &OpsPlanScreen::_followScroll);

    connect(&repo, &DogRepository::changes, this, &OpsPlanScreen::_onChanges);
    // The page stands at once with what the repository holds now. Live marks and names arrive
    // later and come in through update().
    rebuild();

    _timer = new QTimer(this);
    _timer->setInterval(kPollMs);
    // Dropping the returned task does not stop the coroutine; it runs on by itself, which is why
    // it guards its access to the screen with a QPointer.
    connect(_timer, &QTimer::timeout, this, [this] { [[maybe_unused]] auto t = _loadLive(); });
    _timer->start();
    // The timer fires for the first time after a full interval, so the first poll is started by
    // hand.
    [[maybe_unused]] auto first = _loadLive();
    [[maybe_unused]] auto names = _loadNames();
}

// Inside a page, or hidden under this screen, the scroll area is freed by Qt together with its
// parent.
OpsPlanScreen::~OpsPlanScreen() {
    // The shared position may still sit in no page at all.
    if (_hArea && !_hArea->parent()) delete _hArea;
}

QScrollBar* OpsPlanScreen::hbar() const { return _hArea->horizontalScrollBar(); }

// The pointers hold until the next rebuild() or update(), which may replace the tiles behind them.
std::vector<OpsTile*> OpsPlanScreen::tiles() const { return _allTiles; }

QCoro::Task<> OpsPlanScreen::_loadNames() {
    // Both pointers live in the coroutine and turn null if their object dies during a wait. After
    // a co_await the screen may be reached only through self, once it has been tested.
    QPointer<OpsPlanScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    if (!repo || !repo->rest()) co_return;
    auto members = co_await tourMembers(repo->rest(), kennelId(), std::optional<Membership>(repo->membership()),
                                        repo->uid(), repo->email());
    if (!self) co_return;
    // Set before the directory is asked for, so names known from the members show without waiting
    // for the second answer.
    self->setMembers(std::move(members));
    if (!repo || !repo->rest()) co_return;
    auto directory = co_await memberDirectory(repo->rest(), kennelId());
    if (self) self->setDirectory(std::move(directory));
}

void OpsPlanScreen::setMembers(MemberNames members) {
    _members = std::move(members);
    // This is the screen's own update(), which hides QWidget::update() and does more than ask for
    // a repaint. A changed name alters tile faces or legend entries, so the rows showing it are
    // made again.
    update();
}

void OpsPlanScreen::setDirectory(DirectoryNames directory) {
    _directory = std::move(directory);
    update();
}

std::string OpsPlanScreen::guideName(const std::string& uid) const {
    // The name stored with the shown blocks, empty for a uid that is not among their guides.
    // personName() gets it together with the member list and the directory.
    std::string stored;
    for (const auto& [g, name] : _guides)
        if (g == uid) stored = name;
    return personName(uid, stored, _members, _directory);
}

QCoro::Task<> OpsPlanScreen::_loadLive() {
    QPointer<OpsPlanScreen> self = this;
    FirebaseRest* rest = _repo ? _repo->rest() : nullptr;
    // Without a cloud client there is nothing to mark.
    if (!rest) co_return;
    // Tells a failed poll from an empty answer: with no value the old marks stay, while an empty
    // map clears them. In the map true means that a plan's tracking has gone silent, false that it
    // reports.
    std::optional<std::map<std::string, bool>> marks;
    try {
        const auto docs = co_await rest->listDocs("kennels/" + kennelId() + "/live");
        if (!self) co_return;
        marks = planner::opsLiveMarks(training::livePositions(docs), zelvori::now().toMSecsSinceEpoch());
    } catch (...) {
        // The marks stay as they were; the next poll comes with the timer.
    }
    if (!self) co_return;
    // Counts failed polls too, but not those that end early for want of a cloud client or a
    // screen.
    ++_pollsFinished;
    if (!marks) co_return;
    // An answer equal to the last one stops here, so a quiet poll costs no work on the page.
    if (*marks == _live) co_return;
    _live = std::move(*marks);
    update();
}

void OpsPlanScreen::_open(const OpsBlock& block) {
    if (!_repo) return;
    openPage(this, block.isTour ? "TourOverviewScreen" : "PlanViewScreen", *_repo, Doc{{"planId", block.planId}});
}

void OpsPlanScreen::_shiftBy(int days) {
    // A moved range needs rebuild(), since update() takes its days from the rows already there.
    // The same holds for a new day count.
    _from = _from.addDays(days);
    rebuild();
}

void OpsPlanScreen::_setDayCount(int n) {
    // Clicking the chip that is already chosen still sends a click; it changes nothing and costs
    // no rebuild.
    if (n == _dayCount) return;
    _dayCount = n;
    rebuild();
}

void OpsPlanScreen::_followScroll(int value) {
    // A rebuild moves the bar through 0; the position it keeps is the user's.
    if (!_building) _hpos = value;
    for (auto* t : _timedTiles) {
        const int left = t->property("left").toInt();
        // Moves the text right by as much of the tile as has scrolled out on the left, but keeps
        // 150 px of tile for it. A tile at 100 that is 400 wide shifts by 150 at scroll value 250
        // and by at most 250 further on. The inner max keeps the upper bound from going below 0,
        // so tiles under 150 px do not shift.
        t->setTextShift(std::clamp(value - left, 0, std::max(0, t->width() - 150)));
    }
}

void OpsPlanScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A jump asked for while the screen was hidden is still pending, because the delayed call
    // gives up on an invisible screen without clearing it.
    if (_pendingJump) _jumpSoon();
}

void OpsPlanScreen::_jumpSoon() {
    QPointer<OpsPlanScreen> self = this;
    // Waits for the event loop, so that layout can give the scroll bar its range first; before
    // that the target could be cut to a maximum that is too small.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible() || !self->_pendingJump || !self->_hArea->widget()) return;
        QScrollBar* bar = self->hbar();
        // Moving the bar calls _followScroll(), which records the new place in _hpos. Later
        // rebuilds of the same range therefore return here.
        bar->setValue(std::min(*self->_pendingJump, bar->maximum()));
        self->_pendingJump.reset();
    });
}

int OpsPlanScreen::_rowHeight(const std::string& day) const {
    int lanes = 1;
    bool untimed = false;
    for (const auto& b : _blocks) {
        if (b.day != day) continue;
        if (b.timed())
            lanes = std::max(lanes, b.lanes);
        else
            untimed = true;
    }
    // At scale 1, two lanes and an untimed strip give 108 + 8 + 46 = 162. One lane alone gives 62
    // and is raised to 72. _timelineRow() places tiles with the same 54 and 46, so these figures
    // must change together.
    const int h = lanes * qRound(54 * _x) + 8 + (untimed ? qRound(46 * _x) : 0);
    return std::max(h, qRound(72 * _x));
}

QColor OpsPlanScreen::_colorOf(const std::string& guide) const {
    if (guide.empty()) return kOpsNoGuide;
    // The place in _guides picks the colour, so the seventh guide shares the first one's. As
    // _guides covers just the shown blocks, a guide may change colour when the range or the plans
    // change; the legend uses the same rule.
    for (size_t i = 0; i < _guides.size(); ++i)
        if (_guides[i].first == guide) return kOpsPalette[i % 6];
    return kOpsNoGuide;
}

void OpsPlanScreen::_onChanges(const Changes& what) {
    // A page starting today moves on at midnight, as a page opened now would start.
    if (what.newDay) {
        const QDate today = opsToday();
        // Moves a page that started on the old today. Opened on the 12th, it starts on the 13th
        // after midnight, while a page the user has turned to the 15th stays there.
        const bool moved = _from == _today && _from != today;
        // Taken over even when the page stays, so the next midnight compares with the right day.
        _today = today;
        if (moved) {
            _from = today;
            rebuild();
            return;
        }
    }
    // Everything (a new language, units, look or text size): the whole grid anew.
    if (what.all) {
        rebuild();
        return;
    }
    // Blocks past their time are marked by the clock: a new day may mark more.
    if (what.newDay || what.touches("trainings")) update();
}

void OpsPlanScreen::rebuild() {
    if (!_repo) return;
    ++_builds;
    // Kept from 1 to 2, so a small text setting does not shrink rows and labels. update() works
    // out the same value and rebuilds when it differs.
    _x = std::clamp(textScaleFactor(1.0, AppSettings::instance().zoom()), 1.0, 2.0);
    const QDate last = _from.addDays(_dayCount - 1);
    const auto days = planner::opsDays(isoDay(_from), isoDay(last));
    _blocks = planner::opsBlocks(_repo->collection("trainings"), isoDay(_from), isoDay(last), zelvori::now());
    _guides = planner::opsGuides(_blocks);
    _hours = planner::opsHours(_blocks);
    // Emptied before the old widgets go: a move of the scroll bar during the build runs
    // _followScroll() over _timedTiles, which must not hold tiles of the old page.
    _timedTiles.clear();
    _allTiles.clear();
    _rows.clear();
    _legendBox = nullptr;
    _legendShown.clear();
    _timeline = nullptr;
    _labels = nullptr;

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("opsBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(10);
    col->addWidget(_navigation());
    if (!_blocks.empty()) {
        _legendShown = _legendEntries();
        _legendBox = _legend(_legendShown);
        col->addWidget(_legendBox);
    }

    // Set before the old timeline is taken out, since losing its content may throw the bar back to
    // 0, and that must not count as the user's scrolling.
    _building = true;
    // Taken out by hand because QScrollArea::setWidget() would delete the old timeline at once,
    // perhaps while one of its tiles is still handling a click.
    if (QWidget* old = _hArea->takeWidget()) old->deleteLater();
    if (_blocks.empty()) {
        _hArea->hide();
        // Brings the shared scroll area out of the old page, which would otherwise take it along
        // when deleted. With blocks, _grid() does the same by adding it to the new page.
        _hArea->setParent(this);
        auto* empty = new QLabel(zelvori::tr("ops.empty", "Keine Einsätze in diesem Zeitraum."));
        empty->setObjectName(QStringLiteral("opsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color:%1; padding:24px;").arg(ZelvColors::of(this).muted.name()));
        col->addWidget(empty);
    } else {
        col->addWidget(_grid(days));
    }
    auto* hint = new QLabel(zelvori::tr("ops.hint", "Nur Ansicht. Antippen öffnet den Einsatz."));
    hint->setObjectName(QStringLiteral("opsHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(ZelvColors::of(this).muted.name()));
    col->addWidget(hint);
    col->addStretch(1);

    // The old content goes as a whole, later: a button of it may be calling.
    if (QWidget* old = _page->takeWidget()) old->deleteLater();
    _page->setWidget(body);
    _content = body;
    // False on an empty page, where there is no timeline to position.
    if (_hArea->widget()) {
        // With _hpos at 600 and a maximum of 480 so far, the bar stops at 480. _hpos stays 600,
        // because _building is still set, and the delayed call below can try again.
        hbar()->setValue(std::min(_hpos, hbar()->maximum()));
        _followScroll(hbar()->value());
        // Once laid out the bar may reach further than it did just now.
        QPointer<OpsPlanScreen> self = this;
        QTimer::singleShot(0, this, [self] {
            if (!self || self->_pendingJump || !self->_hArea->widget() || self->hbar()->value() == self->_hpos) return;
            // Set again for the second try, so that a bar still too short does not overwrite the
            // kept position.
            self->_building = true;
            self->hbar()->setValue(std::min(self->_hpos, self->hbar()->maximum()));
            self->_building = false;
            self->_followScroll(self->hbar()->value());
        });
    }
    _building = false;

    // The first view of a range starts an hour before its earliest start.
    const std::string key = isoDay(_from) + "|" + std::to_string(_dayCount);
    // The key is the first day plus the day count, so a rebuild of the same range leaves the
    // user's position alone. An empty page does not store it, and the jump still comes when the
    // range gets its first block.
    if (key != _scrollKey && !_blocks.empty()) {
        _scrollKey = key;
        if (const auto target = planner::opsScrollTarget(_blocks, _hours.h0)) {
            _pendingJump = target;
            _jumpSoon();
        }
    }
}

// Expects _from and _dayCount to be as they were at the last rebuild(), because the rows keep
// their days. It may be called at any time, as it falls back to rebuild() where the grid cannot be
// kept.
void OpsPlanScreen::update() {
    if (!_repo) return;
    const double x = std::clamp(textScaleFactor(1.0, AppSettings::instance().zoom()), 1.0, 2.0);
    const QDate last = _from.addDays(_dayCount - 1);
    auto blocks = planner::opsBlocks(_repo->collection("trainings"), isoDay(_from), isoDay(last), zelvori::now());
    // A page without tiles, a new hour axis or text size: nothing of the grid can stay.
    if (!_content || !_timeline || blocks.empty() || x != _x || planner::opsHours(blocks) != _hours) {
        rebuild();
        return;
    }
    ++_updates;
    // Stored before legend and rows are compared: row heights, colours and guide names are read
    // from _blocks and _guides.
    _blocks = std::move(blocks);
    _guides = planner::opsGuides(_blocks);

    if (LegendEntries entries = _legendEntries(); entries != _legendShown) {
        auto* col = static_cast<QVBoxLayout*>(_content->layout());
        // The new legend goes back to the old one's place, between navigation and grid.
        const int at = col->indexOf(_legendBox);
        col->removeWidget(_legendBox);
        // deleteLater() leaves the widget on screen until the event loop runs, so it is hidden now
        // to keep old and new from showing together.
        _legendBox->hide();
        _legendBox->deleteLater();
        _legendShown = std::move(entries);
        _legendBox = _legend(_legendShown);
        col->insertWidget(at, _legendBox);
        _legendBox->show();
    }

    const int width = (_hours.h1 - _hours.h0) * kOpsPxPerHour;
    auto* labelCol = static_cast<QVBoxLayout*>(_labels->layout());
    int y = _headerH;
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        DayRow& old = _rows[i];
        // Holds data alone, no widgets yet, so an unchanged day costs a comparison and creates
        // nothing.
        DayRow next = _dayRow(old.day);
        // Besides the day, which stays, a label shows just its height and dog count; a change in
        // the tiles alone leaves it in place.
        if (next.height != old.height || next.dogs != old.dogs) {
            labelCol->removeWidget(old.label);
            old.label->hide();
            old.label->deleteLater();
            old.label = _label(next);
            // One further than the row's number, because the corner cell beside the hour header is
            // at index 0.
            labelCol->insertWidget(int(i) + 1, old.label);
            old.label->show();
        }
        if (next.height != old.height || next.tiles != old.tiles) {
            // Deleted later: a tile of it may be calling.
            old.row->hide();
            old.row->deleteLater();
            // next carries no label, so moving it over old would lose the one on screen. It is put
            // aside and set again after the move.
            QWidget* label = old.label;
            old = std::move(next);
            old.label = label;
            _timelineRow(old)->setParent(_timeline);
            // A widget given a new parent is hidden by Qt until it is shown.
            old.row->show();
            ++_rowsBuilt;
        }
        // Also done for unchanged rows, as a row further up may have grown or shrunk.
        old.row->setGeometry(0, y, width, old.height);
        y += old.height;
    }
    _timeline->setFixedSize(width, y);
    // The scroll bar's height is added so that the bar does not cover the last row.
    _hArea->setFixedHeight(y + _hArea->horizontalScrollBar()->sizeHint().height());
    _labels->setFixedHeight(y);
    // Drops the tiles of replaced rows from the lists before _followScroll() walks over them. That
    // call is needed because new tiles start without a shift.
    _collectTiles();
    _followScroll(hbar()->value());
}

void OpsPlanScreen::_collectTiles() {
    _timedTiles.clear();
    _allTiles.clear();
    for (const DayRow& r : _rows) {
        _timedTiles.insert(_timedTiles.end(), r.timed.begin(), r.timed.end());
        _allTiles.insert(_allTiles.end(), r.all.begin(), r.all.end());
    }
}

// Gathers what a day shows without making widgets. update() compares these values to decide
// whether a row is replaced, so anything new that a tile displays from data has to go into
// TileFace, or its changes will not appear.
OpsPlanScreen::DayRow OpsPlanScreen::_dayRow(const std::string& day) const {
    DayRow row;
    row.day = day;
    row.height = _rowHeight(day);
    row.dogs = planner::opsDogsOnDay(_blocks, day);
    for (const auto& b : _blocks) {
        if (b.day != day) continue;
        TileFace face{b, _colorOf(b.guide), b.guideName, std::nullopt};
        // The name in the block comes first and the lookup fills in when it is empty. A block
        // without a guide keeps an empty name, which _blockTile() turns into its own wording.
        if (face.name.empty() && !b.guide.empty()) face.name = guideName(b.guide);
        // No entry leaves live unset, which means no tracking mark at all; that differs from
        // false, which gives the mark for active tracking.
        if (const auto it = _live.find(b.planId); it != _live.end()) face.live = it->second;
        row.tiles.push_back(std::move(face));
    }
    return row;
}

OpsPlanScreen::LegendEntries OpsPlanScreen::_legendEntries() const {
    LegendEntries out;
    for (size_t i = 0; i < _guides.size(); ++i) {
        const std::string name = guideName(_guides[i].first);
        // A guide with no known name is listed by uid, so a colour on the page does not go without
        // an entry.
        out.emplace_back(kOpsPalette[i % 6], qs(name.empty() ? _guides[i].first : name), QString());
    }
    const bool noGuide = std::any_of(_blocks.begin(), _blocks.end(), [](const OpsBlock& b) { return b.guide.empty(); });
    if (noGuide) out.emplace_back(kOpsNoGuide, zelvori::tr("ops.no_guide", "Ohne Guide"), QString());
    const bool conflict =
        std::any_of(_blocks.begin(), _blocks.end(), [](const OpsBlock& b) { return b.guideConflict || b.dogConflict; });
    // The third value names an icon, which _legend() draws in place of the round dot.
    if (conflict) out.emplace_back(kOpsAmber, zelvori::tr("cal.legend_conflict", "Konflikt"), QStringLiteral("warning"));
    return out;
}

QWidget* OpsPlanScreen::_navigation() {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* nav = new QHBoxLayout;
    auto* prev = new QToolButton;
    prev->setObjectName(QStringLiteral("opsPrev"));
    prev->setText(QStringLiteral("‹"));
    auto* next = new QToolButton;
    next->setObjectName(QStringLiteral("opsNext"));
    next->setText(QStringLiteral("›"));
    for (auto* b : {prev, next}) {
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("font-size:22px; padding:0 10px;"));
    }
    const QDate last = _from.addDays(_dayCount - 1);
    // The year is added once, from the last day, also when the range starts in the year before.
    auto* range = new QLabel(planner::opsDm(isoDay(_from)) + QStringLiteral(" – ") + planner::opsDm(isoDay(last)) +
                             QString::number(last.year()));
    range->setObjectName(QStringLiteral("opsRange"));
    range->setAlignment(Qt::AlignCenter);
    range->setStyleSheet(QStringLiteral("font-weight:600;"));
    QPointer<OpsPlanScreen> self = this;
    connect(prev, &QToolButton::clicked, this, [self] {
        // Turns a whole page: seven days starting on the 12th go back to the 5th, so pages neither
        // overlap nor leave a gap.
        if (self) self->_shiftBy(-self->_dayCount);
    });
    connect(next, &QToolButton::clicked, this, [self] {
        if (self) self->_shiftBy(self->_dayCount);
    });
    nav->addWidget(prev);
    nav->addWidget(range, 1);
    nav->addWidget(next);
    col->addLayout(nav);

    auto* choice = new QHBoxLayout;
    auto* today = styledButton(zelvori::tr("cal.today", "Heute"), kTextButton);
    today->setObjectName(QStringLiteral("opsToday"));
    connect(today, &QPushButton::clicked, this, [self] {
        if (!self) return;
        // Changes the start alone; the chosen number of days stays.
        self->_from = opsToday();
        self->rebuild();
    });
    choice->addWidget(today);
    choice->addStretch(1);
    // Owned by the box, so it goes with the page it belongs to.
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int n : {1, 3, 5, 7}) {
        auto* b = styledButton(QString::number(n), kChip);
        b->setObjectName(QStringLiteral("opsDays_%1").arg(n));
        b->setCheckable(true);
        b->setChecked(n == _dayCount);
        group->addButton(b);
        // clicked comes from a press or from click(), not from setChecked() above, so making the
        // chips cannot set off another rebuild.
        connect(b, &QPushButton::clicked, this, [self, n] {
            if (self) self->_setDayCount(n);
        });
        choice->addWidget(b);
    }
    col->addLayout(choice);
    return box;
}

QWidget* OpsPlanScreen::_legend(const LegendEntries& entries) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("opsLegend"));
    auto* flow = new FlowLayout(box, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [color, text, icon] : entries) {
        auto* item = new QWidget;
        item->setObjectName(QStringLiteral("opsLegendItem"));
        item->setProperty("text", text);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* dot = new QLabel;
        dot->setObjectName(QStringLiteral("opsLegendDot"));
        if (!icon.isEmpty()) {
            dot->setPixmap(zelvIconPixmap(icon.toStdString(), color, 14, devicePixelRatioF()));
        } else {
            dot->setFixedSize(12, 12);
            dot->setStyleSheet(QStringLiteral("background:%1; border-radius:6px;").arg(color.name()));
        }
        dot->setProperty("color", color.name());
        row->addWidget(dot);
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("opsLegendText"));
        row->addWidget(label);
        flow->addWidget(item);
    }
    return box;
}

QWidget* OpsPlanScreen::_grid(const std::vector<std::string>& days) {
    const ZelvColors& c = ZelvColors::of(this);
    const int headerH = qRound(24 * _x);
    const int width = (_hours.h1 - _hours.h0) * kOpsPxPerHour;

    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("opsGrid"));
    auto* row = new QHBoxLayout(grid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* labels = new QWidget;
    labels->setObjectName(QStringLiteral("opsLabels"));
    labels->setFixedWidth(qRound(76 * _x));
    auto* labelCol = new QVBoxLayout(labels);
    labelCol->setContentsMargins(0, 0, 0, 0);
    labelCol->setSpacing(0);
    auto* corner = new QWidget;
    corner->setFixedHeight(headerH);
    labelCol->addWidget(corner);

    auto* timeline = new QWidget;
    timeline->setObjectName(QStringLiteral("opsTimelineContent"));
    auto* header = new QWidget(timeline);
    header->setObjectName(QStringLiteral("opsHourHeader"));
    header->setGeometry(0, 0, width, headerH);
    // One style for all hour labels: a sheet per label costs a polish each.
    header->setStyleSheet(QStringLiteral("QLabel { color:%1; font-size:11px; }").arg(c.muted.name()));
    // Stops before h1, whose label would begin at the right edge of the timeline. The rows still
    // draw their closing line there.
    for (int h = _hours.h0; h < _hours.h1; ++h) {
        auto* l = new QLabel(planner::opsHm(h * 60), header);
        l->setObjectName(QStringLiteral("opsHour"));
        l->adjustSize();
        l->move((h - _hours.h0) * kOpsPxPerHour + 3, std::max(0, (headerH - l->height()) / 2));
    }
    int y = headerH;
    for (const auto& day : days) {
        DayRow r = _dayRow(day);
        // The label and the timeline row take the same height from r, which keeps the two columns
        // level although they lie in different parents.
        r.label = _label(r);
        labelCol->addWidget(r.label);
        _timelineRow(r)->setParent(timeline);
        r.row->setGeometry(0, y, width, r.height);
        y += r.height;
        ++_rowsBuilt;
        _rows.push_back(std::move(r));
    }
    // Must come before _hArea->setWidget() below, which can move the bar and so call
    // _followScroll().
    _collectTiles();
    _timeline = timeline;
    _labels = labels;
    _headerH = headerH;
    labelCol->addStretch(1);
    // The scroll area does not resize its content, so this fixed size is what gives the bar its
    // range.
    timeline->setFixedSize(width, y);
    _hArea->setWidget(timeline);
    _hArea->setFixedHeight(y + _hArea->horizontalScrollBar()->sizeHint().height());
    labels->setFixedHeight(y);

    row->addWidget(labels, 0, Qt::AlignTop);
    row->addWidget(_hArea, 1, Qt::AlignTop);
    // The empty page hides the scroll area explicitly, and adding it to a layout does not undo
    // that.
    _hArea->show();
    return grid;
}

QWidget* OpsPlanScreen::_label(const DayRow& row) {
    const std::string& day = row.day;
    const int height = row.height;
    const ZelvColors& c = ZelvColors::of(this);
    auto* cell = new OpsDayCell(c.border);
    cell->setObjectName(QStringLiteral("opsDayLabel"));
    cell->setProperty("day", qs(day));
    cell->setFixedHeight(height);
    auto* col = new QVBoxLayout(cell);
    col->setContentsMargins(4, 6, 4, 4);
    col->setSpacing(0);
    const QDate d = dayFromIso(day);
    // dayOfWeek() gives 0 for an invalid date, which is no weekday; such a day is labelled as day
    // 1, Monday.
    auto* weekday = new QLabel(shortWeekday(d.isValid() ? d.dayOfWeek() : 1));
    weekday->setObjectName(QStringLiteral("opsWeekday"));
    weekday->setStyleSheet(QStringLiteral("font-weight:bold;"));
    col->addWidget(weekday);
    auto* date = new QLabel(planner::opsDm(day));
    date->setObjectName(QStringLiteral("opsDate"));
    col->addWidget(date);
    const int dogs = row.dogs;
    if (dogs > 0) {
        // "1 Hunde" reads wrong: one dog takes the singular.
        const QString noun = dogs == 1 ? zelvori::tr("gt.dog1", "Hund") : zelvori::tr("nav.dogs", "Hunde");
        auto* count = new QLabel(QString::number(dogs) + QLatin1Char(' ') + noun);
        count->setObjectName(QStringLiteral("opsDogs"));
        count->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(c.muted.name()));
        col->addWidget(count);
    }
    col->addStretch(1);
    return cell;
}

// Makes the row widget with its tiles from day.tiles and fills day.row, day.timed and day.all. The
// row comes back without a parent, and the caller has to give it one and place it.
QWidget* OpsPlanScreen::_timelineRow(DayRow& day) {
    const ZelvColors& c = ZelvColors::of(this);
    const int width = (_hours.h1 - _hours.h0) * kOpsPxPerHour;
    const int laneH = qRound(54 * _x);
    const int height = day.height;
    auto* row = new OpsRowArea(_hours.h1 - _hours.h0, c.border);
    row->setObjectName(QStringLiteral("opsRow"));
    row->setProperty("day", qs(day.day));
    day.row = row;
    day.timed.clear();
    day.all.clear();
    // Points into day.tiles, which is not changed while this runs; the pointers are not kept
    // afterwards.
    std::vector<const TileFace*> untimed;
    for (const auto& face : day.tiles) {
        const OpsBlock& b = face.block;
        if (!b.timed()) {
            untimed.push_back(&face);
            continue;
        }
        // Start and end are minutes after midnight. With h0 at 6, a start of 570 (9:30) lies 3.5
        // hours in. The 1 added here and the 2 taken off below leave 2 px between blocks that
        // follow each other directly.
        const double leftF = (*b.start / 60.0 - _hours.h0) * kOpsPxPerHour + 1;
        const double widthF = (*b.end - *b.start) / 60.0 * kOpsPxPerHour - 2;
        const int left = int(std::lround(leftF));
        // Very short blocks are widened to 40 px so that they can still be seen and clicked.
        const int w = int(std::lround(std::clamp(widthF, 40.0, 100000.0)));
        OpsTile* tile = _blockTile(face);
        tile->setParent(row);
        // At scale 1, lane 1 starts at 54 + 4 = 58 and is 50 high, which leaves 4 px between
        // lanes.
        tile->setGeometry(left, b.lane * laneH + 4, w, laneH - 4);
        // The place on the time axis, read back by _followScroll() to work out the text shift.
        tile->setProperty("left", left);
        day.timed.push_back(tile);
        day.all.push_back(tile);
    }
    if (!untimed.empty()) {
        const int stripH = qRound(46 * _x) - 4;
        auto* strip = new QScrollArea(row);
        strip->setObjectName(QStringLiteral("opsUntimed"));
        strip->setFrameShape(QFrame::NoFrame);
        strip->setWidgetResizable(false);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        // Placed from the bottom of the row, in the extra height that _rowHeight() adds for
        // untimed blocks, so it lies below the lanes.
        strip->setGeometry(4, height - 4 - stripH, width - 8, stripH);
        const int n = int(untimed.size());
        const int stripWidth = n * kOpsUntimedWidth + (n - 1) * kOpsUntimedGap;
        // Three tiles need 3 * 170 + 2 * 6 = 522 px. If that is more than the strip has, its
        // scroll bar takes some of the height and the tiles are made lower by as much.
        const int tileH = stripWidth > width - 8 ? stripH - strip->horizontalScrollBar()->sizeHint().height() : stripH;
        auto* inner = new QWidget;
        inner->setFixedSize(stripWidth, tileH);
        for (int i = 0; i < n; ++i) {
            OpsTile* tile = _blockTile(*untimed[size_t(i)]);
            // Left out of day.timed, because tiles in the strip have no place on the hour axis and
            // their text does not follow the main scroll bar.
            day.all.push_back(tile);
            tile->setParent(inner);
            tile->setGeometry(i * (kOpsUntimedWidth + kOpsUntimedGap), 0, kOpsUntimedWidth, tileH);
        }
        strip->setWidget(inner);
    }
    return row;
}

OpsTile* OpsPlanScreen::_blockTile(const TileFace& face) {
    const OpsBlock& b = face.block;
    const ZelvColors& c = ZelvColors::of(this);
    QColor bg = face.background;
    // Finished blocks let the row show through but keep the guide's colour.
    if (b.done()) bg.setAlphaF(0.45f);
    QColor border;
    if (b.status == planner::OpsStatus::overdue)
        border = c.danger;
    else if (b.status == planner::OpsStatus::running)
        border = Qt::white;

    const std::string& name = face.name;
    QString line1 = name.empty() ? zelvori::tr("ops.no_guide", "Ohne Guide") : qs(name);
    if (!b.teamName.empty()) line1 += QStringLiteral(" · ") + qs(b.teamName);
    QString label = qs(b.tourLabel);
    if (label.isEmpty()) label = b.isTour ? zelvori::tr("kind.tour", "Tour") : zelvori::tr("kind.training", "Training");
    const QString time = planner::opsTimeText(b);
    const QString line2 = time.isEmpty() ? label : time + QStringLiteral(" · ") + label;

    std::vector<OpsTile::Mark> marks;
    // Marks are added in a fixed order: tracking, then running or done, then the warning. Those
    // for running and done carry an empty tip, so hovering over them shows nothing.
    if (face.live) {
        if (*face.live)
            marks.push_back({QStringLiteral("location_off"), kOpsLightAmber,
                             zelvori::tr("ops.live_silent", "Live-Tracking: keine aktuelle Meldung")});
        else
            marks.push_back({QStringLiteral("my_location"), Qt::white, zelvori::tr("ops.live", "Live-Tracking aktiv")});
    }
    if (b.status == planner::OpsStatus::running) marks.push_back({QStringLiteral("play"), Qt::white, {}});
    if (b.done()) marks.push_back({QStringLiteral("check"), Qt::white, {}});
    const bool overdue = b.status == planner::OpsStatus::overdue;
    // Guide conflict, dog conflict and overdue share one warning mark, with a line in the tip for
    // each that applies. Overdue decides the colour when several do.
    if (b.guideConflict || b.dogConflict || overdue) {
        QStringList why;
        if (b.guideConflict) why << zelvori::tr("ops.conflict_guide", "Guide ist zur gleichen Zeit in einem anderen Einsatz");
        if (b.dogConflict) why << zelvori::tr("ops.conflict_dog", "Hund ist zur gleichen Zeit in einem anderen Einsatz");
        if (overdue) why << zelvori::tr("ops.overdue", "Überfällig");
        marks.push_back({QStringLiteral("warning"), overdue ? QColor(Qt::white) : kOpsLightAmber, why.join(QLatin1Char('\n'))});
    }
    auto* tile = new OpsTile(bg, border, line1, line2, std::move(marks));
    tile->setProperty("planId", qs(b.planId));
    tile->setProperty("day", qs(b.day));
    tile->setProperty("guide", qs(b.guide));
    // The handler keeps its own copy, since the row data this block comes from can be replaced
    // while the tile is still waiting to be deleted.
    const OpsBlock copy = b;
    QPointer<OpsPlanScreen> self = this;
    connect(tile, &QAbstractButton::clicked, this, [self, copy] {
        if (self) self->_open(copy);
    });
    return tile;
}

}  // namespace zelvori::screens
