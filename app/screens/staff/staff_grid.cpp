/*
 * Paints the staff calendar as a single widget of fixed size, with a head row, a name column and
 * one line per member. A row's cells are indexed by day, and its runs join neighbouring days into
 * one box; painting, tooltips and taps work on runs and let the first cell speak for the whole
 * run. runRect turns a run into pixels and runAt turns a point back into a run, so both must keep
 * using the same column and row measures. setRows swaps the data in place and repaints no more
 * than the changed rows while view, days and row count stay the same.
 */
#include "screens/staff/staff_grid.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "screens/common/weekday.h"
#include "staff/availability.h"

#include <QDate>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <map>
#include <tuple>

namespace zelvori::screens {

namespace {

using staff::CellKind;

// runRect takes half of it at the left and right but the whole at top and bottom, so boxes stand 2
// pixels apart sideways and 4 pixels apart between rows.
constexpr int kGridGap = 2;
constexpr int kAvatarRadius = 14;

// Drawing an icon from its SVG for every cell is the slow part of a month view; each is drawn once per process.
const QPixmap& gridIcon(const char* name, const QColor& color, int size, qreal dpr) {
    // Entries are not removed, and a std::map keeps its elements in place when it grows, so the
    // returned reference stays valid. There is no lock: pixmaps belong to the GUI thread.
    static std::map<std::tuple<std::string, QRgb, int, int>, QPixmap> drawn;
    // The pixel ratio is stored in hundredths, 1.25 as 125, so screens of different scaling get
    // their own pixmaps.
    const auto key = std::make_tuple(std::string(name), color.rgba(), size, static_cast<int>(dpr * 100));
    auto it = drawn.find(key);
    if (it == drawn.end()) it = drawn.emplace(key, zelvIconPixmap(name, color, size, dpr)).first;
    return it->second;
}

}  // namespace

const char* cellIconName(const staff::DayCell& cell) {
    switch (cell.kind) {
    case CellKind::available: return "check";
    case CellKind::plan:
    case CellKind::multi: {
        // The first plan decides: a training ahead of a tour gives the timer. With no plan among
        // the items the pointer is null and the paw is used.
        const staff::CalItem* plan = staff::calFirstOf(cell, "plan");
        return plan && plan->kind == std::optional<std::string>("Training") ? "timer" : "pets";
    }
    case CellKind::sick: return "medical";
    case CellKind::vacation: return "flight";
    case CellKind::other: return "no_entry";
    case CellKind::pending: return "hourglass";
    }
    return "check";
}

// Any other view name gets the week's width. Seven days then take 868 pixels, and a month of 31
// days takes 1178, both without the name column.
int StaffGrid::columnWidth(const std::string& view) {
    if (view == "day") return 320;
    if (view == "month") return 38;
    return 124;
}

// Plan and multi share a fill, as do vacation and other, so the latter two differ by icon and text
// alone.
QColor StaffGrid::fillOf(CellKind kind) {
    switch (kind) {
    case CellKind::available: return QColor(0x2F, 0x8F, 0x63);
    case CellKind::plan:
    case CellKind::multi: return QColor(0xF2, 0xC1, 0x4E);
    case CellKind::sick: return QColor(0xC8, 0x53, 0x4A);
    case CellKind::vacation:
    case CellKind::other: return QColor(0x3F, 0x86, 0xD6);
    case CellKind::pending: return QColor(0xB8, 0x8A, 0xE0);
    }
    return {};
}

// Dark ink goes on the yellow and violet fills, white on the rest. _paintRun also picks the colour
// of the warning icon by comparing this ink with white.
QColor StaffGrid::inkOf(CellKind kind) {
    const bool dark = kind == CellKind::plan || kind == CellKind::multi || kind == CellKind::pending;
    return dark ? QColor(0x2B, 0x21, 0x00) : QColor(Qt::white);
}

StaffGrid::StaffGrid(std::string view, std::vector<std::string> days, std::string today, std::vector<StaffGridRow> rows,
                     QWidget* parent)
    : QWidget(parent), _view(std::move(view)), _days(std::move(days)), _today(std::move(today)), _rows(std::move(rows)) {
    setObjectName(QStringLiteral("staffGrid"));
    // sizeHint() reads the view, days and rows, so this has to follow their initialisation.
    setFixedSize(sizeHint());
}

void StaffGrid::setRows(std::string view, std::vector<std::string> days, std::string today, std::vector<StaffGridRow> rows) {
    // The comparison must come before the moves below, which overwrite the old rows. Rows are
    // compared by position, so two members changing places count as two changed rows.
    const bool sameFrame = view == _view && days == _days && today == _today && rows.size() == _rows.size();
    std::vector<int> changed;
    if (sameFrame)
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!(rows[i] == _rows[i])) changed.push_back(static_cast<int>(i));
    _view = std::move(view);
    _days = std::move(days);
    _today = std::move(today);
    _rows = std::move(rows);
    if (!sameFrame) {
        // The remembered press is a pair of indexes into the old rows and means nothing in a new
        // frame; a release after the swap then taps nothing.
        _pressed.reset();
        setFixedSize(sizeHint());
        update();
        return;
    }
    // The strip covers the full width, because the name or role may have changed as well as the
    // runs.
    for (int row : changed) update(QRect(0, kHeadHeight + row * rowHeight(), width(), rowHeight()));
}

QSize StaffGrid::sizeHint() const {
    const int w = kNameWidth + columnWidth(_view) * static_cast<int>(_days.size());
    const int h = kHeadHeight + rowHeight() * static_cast<int>(_rows.size());
    return {w, h};
}

// Indexes out of range give an empty rectangle. In the month view a run from day index 4 over 3
// days starts 152 pixels right of the name column and is 114 wide, 112 after the gap.
QRect StaffGrid::runRect(int row, int run) const {
    if (row < 0 || row >= static_cast<int>(_rows.size())) return {};
    const auto& runs = _rows[row].runs;
    if (run < 0 || run >= static_cast<int>(runs.size())) return {};
    const int col = columnWidth(_view);
    const int x = kNameWidth + runs[run].first * col;
    const int y = kHeadHeight + row * rowHeight();
    return QRect(x, y, runs[run].span * col, rowHeight()).adjusted(kGridGap / 2, kGridGap, -kGridGap / 2, -kGridGap);
}

std::optional<std::pair<int, int>> StaffGrid::runAt(const QPoint& at) const {
    // Tested before dividing, since integer division rounds towards zero: a point 10 pixels left
    // of the first column would otherwise count as day 0.
    if (at.x() < kNameWidth || at.y() < kHeadHeight) return std::nullopt;
    const int row = (at.y() - kHeadHeight) / rowHeight();
    if (row >= static_cast<int>(_rows.size())) return std::nullopt;
    // In the week view, 300 pixels past the name column is 300 / 124 = 2, which a run from 1 over
    // 3 days contains. The gaps between boxes count as part of their cells, and a day outside the
    // runs gives no hit.
    const int day = (at.x() - kNameWidth) / columnWidth(_view);
    const auto& runs = _rows[row].runs;
    for (int i = 0; i < static_cast<int>(runs.size()); ++i)
        if (day >= runs[i].first && day < runs[i].first + runs[i].span) return std::make_pair(row, i);
    return std::nullopt;
}

// Unlike runRect this does not check its indexes, so pass ones that come from runAt or from a loop
// over the rows.
staff::CellLines StaffGrid::linesOf(int row, int run) const {
    const staff::CellRun& r = _rows[row].runs[run];
    return staff::cellLines(_rows[row].cells[r.first], r.span > 1);
}

// Names the first day of the run, and carries in full the text that the painted box may have to
// elide.
QString StaffGrid::tooltipOf(int row, int run) const {
    const staff::CellRun& r = _rows[row].runs[run];
    const staff::CellLines lines = linesOf(row, run);
    QString tip = _rows[row].name + QStringLiteral(" · ") + qs(staff::fmtDay(_rows[row].cells[r.first].day)) +
                  QLatin1Char('\n') + lines.main;
    if (!lines.second.isEmpty()) tip += QLatin1Char(' ') + lines.second;
    return tip;
}

// The 7th of March is "7" in the month view, whose columns are narrow, and "7.03." otherwise: the
// month is padded to two digits, the day is not.
std::pair<QString, QString> StaffGrid::headOf(int day) const {
    const QDate d = dayFromIso(_days[day]);
    const QString date = _view == "month" ? QString::number(d.day())
                                          : QStringLiteral("%1.%2.").arg(d.day()).arg(d.month(), 2, 10, QLatin1Char('0'));
    return {shortWeekday(d.dayOfWeek()), date};
}

bool StaffGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto hit = runAt(help->pos())) {
            // With the run's rectangle given, Qt hides the tip once the pointer leaves that box,
            // so the next run can show its own.
            QToolTip::showText(help->globalPos(), tooltipOf(hit->first, hit->second), this, runRect(hit->first, hit->second));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void StaffGrid::mousePressEvent(QMouseEvent* event) {
    // A press with another button, or outside the runs, clears what an earlier press left behind.
    _pressed = event->button() == Qt::LeftButton ? runAt(event->position().toPoint()) : std::nullopt;
    QWidget::mousePressEvent(event);
}

// The press is copied and cleared before the signal goes out, so whatever a slot does starts from
// a clean state. The signal carries the first day of the run: a tap on the last day of a run from
// 3 to 5 reports 3.
void StaffGrid::mouseReleaseEvent(QMouseEvent* event) {
    const auto hit = runAt(event->position().toPoint());
    const auto pressed = _pressed;
    _pressed.reset();
    // A tap: pressed and released on the same cell, so a drag to scroll opens nothing.
    if (event->button() == Qt::LeftButton && hit && hit == pressed)
        emit cellTapped(hit->first, _rows[hit->first].runs[hit->second].first);
    QWidget::mouseReleaseEvent(event);
}

void StaffGrid::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZelvColors& c = ZelvColors::of(this);
    // This is the bounding box of the dirty region, so when rows 1 and 4 change, the rows between
    // them are gone through as well.
    const QRect dirty = event->rect();
    const int col = columnWidth(_view);

    // Head row.
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(13);
    QFont small = font();
    small.setPixelSize(11);
    p.setPen(c.text);
    p.setFont(bold);
    p.drawText(QRect(8, 0, kNameWidth - 8, kHeadHeight), Qt::AlignVCenter | Qt::AlignLeft,
               zelvori::tr("cal.tab_staff", "Mitarbeiter"));
    for (int d = 0; d < static_cast<int>(_days.size()); ++d) {
        const QRect head(kNameWidth + d * col, 0, col, kHeadHeight);
        if (!head.intersects(dirty)) continue;
        if (_days[d] == _today) {
            QColor tint = c.accent;
            tint.setAlphaF(0.16);
            p.fillRect(head.adjusted(1, 2, -1, -2), tint);
        }
        const auto [weekday, date] = headOf(d);
        p.setPen(c.text);
        p.setFont(bold);
        // The weekday sits at the bottom of the upper half and the date at the top of the lower
        // one, so the two meet in the middle of the head.
        p.drawText(head.adjusted(0, 4, 0, -kHeadHeight / 2), Qt::AlignHCenter | Qt::AlignBottom, weekday);
        p.setPen(_view == "month" ? c.text : c.muted);
        p.setFont(small);
        p.drawText(head.adjusted(0, kHeadHeight / 2, 0, -4), Qt::AlignHCenter | Qt::AlignTop, date);
    }

    QFont nameFont = font();
    nameFont.setBold(true);
    nameFont.setPixelSize(13);
    QFont avatarFont = font();
    avatarFont.setBold(true);
    avatarFont.setPixelSize(11);
    for (int r = 0; r < static_cast<int>(_rows.size()); ++r) {
        const QRect line(0, kHeadHeight + r * rowHeight(), width(), rowHeight());
        if (!line.intersects(dirty)) continue;
        const StaffGridRow& row = _rows[r];
        // Name column: avatar, name, role.
        const QRect nameBox(0, line.y(), kNameWidth, rowHeight());
        if (nameBox.intersects(dirty)) {
            const QPoint centre(8 + kAvatarRadius, line.center().y());
            p.setPen(Qt::NoPen);
            p.setBrush(c.surface2);
            p.drawEllipse(centre, kAvatarRadius, kAvatarRadius);
            p.setPen(c.text);
            p.setFont(avatarFont);
            p.drawText(QRect(centre.x() - kAvatarRadius, centre.y() - kAvatarRadius, 2 * kAvatarRadius, 2 * kAvatarRadius),
                       Qt::AlignCenter, staff::nameInitials(row.name));
            // The text starts at 8 + 28 + 8 = 44, right of the avatar, and ends 6 pixels before
            // the first day column.
            const int textX = 8 + 2 * kAvatarRadius + 8;
            const int textW = kNameWidth - textX - 6;
            p.setFont(nameFont);
            // Name and role meet two pixels below the middle of the row, which gives the larger
            // name font more room.
            p.drawText(QRect(textX, line.y(), textW, rowHeight() / 2 + 2), Qt::AlignLeft | Qt::AlignBottom,
                       QFontMetrics(nameFont).elidedText(row.name, Qt::ElideRight, textW));
            p.setPen(c.muted);
            p.setFont(small);
            p.drawText(QRect(textX, line.y() + rowHeight() / 2 + 2, textW, rowHeight() / 2 - 2), Qt::AlignLeft | Qt::AlignTop,
                       QFontMetrics(small).elidedText(row.role, Qt::ElideRight, textW));
        }
        for (int i = 0; i < static_cast<int>(row.runs.size()); ++i)
            if (runRect(r, i).intersects(dirty)) _paintRun(p, r, i);
    }
}

// Fill, icon, text and conflict border come from the first cell, so the days joined in a run have
// to look alike.
void StaffGrid::_paintRun(QPainter& p, int row, int run) const {
    const staff::CellRun& r = _rows[row].runs[run];
    const staff::DayCell& cell = _rows[row].cells[r.first];
    // The inset is half of the 2.5 pixel conflict pen. A stroke is centred on its path, so its
    // outer edge ends on runRect and stays out of the neighbouring boxes.
    const QRectF box = QRectF(runRect(row, run)).adjusted(1.25, 1.25, -1.25, -1.25);
    const QColor ink = inkOf(cell.kind);
    const qreal dpr = devicePixelRatioF();
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.fillPath(shape, fillOf(cell.kind));
    if (cell.conflict) p.strokePath(shape, QPen(kConflictBorder, 2.5));

    const char* icon = cellIconName(cell);
    if (_view == "month") {
        // A free day in the month view is its fill alone. This branch returns before the warning
        // icon, so a conflict shows there just by its border.
        if (cell.kind == CellKind::available) return;
        const QPixmap& pm = gridIcon(icon, ink, 16, dpr);
        p.drawPixmap(QPointF(box.center().x() - 8, box.center().y() - 8), pm);
        return;
    }
    // Both edges move inwards as icons take their place. A one-day week box is 119.5 wide inside;
    // the margins leave 105.5 for text, and a kind icon with a warning leaves 59.5.
    qreal left = box.left() + 8;
    qreal right = box.right() - 6;
    if (cell.kind != CellKind::available) {
        p.drawPixmap(QPointF(left, box.center().y() - 9), gridIcon(icon, ink, 18, dpr));
        left += 24;
    }
    if (cell.conflict) {
        // Dark red stands out on the yellow and violet fills; on the darker ones the warning is
        // white like the text.
        const QColor warn = ink == QColor(Qt::white) ? QColor(Qt::white) : QColor(0x8A, 0x1F, 0x14);
        p.drawPixmap(QPointF(right - 18, box.center().y() - 9), gridIcon("warning", warn, 18, dpr));
        right -= 22;
    }
    const staff::CellLines lines = staff::cellLines(cell, r.span > 1);
    QFont main = font();
    main.setBold(true);
    main.setPixelSize(13);  // 12.5 in the design; pixel sizes are whole
    QFont second = font();
    second.setPixelSize(11);
    // Clamped at zero, because in a narrow box the icons and margins can use up more than the
    // width.
    const int w = std::max(0, static_cast<int>(right - left));
    p.setPen(ink);
    const qreal mid = box.center().y();
    // A single line is centred over the full height. With two, the main line rests on the middle
    // and the second starts one pixel below it.
    if (lines.second.isEmpty()) {
        p.setFont(main);
        p.drawText(QRectF(left, box.top(), w, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(main).elidedText(lines.main, Qt::ElideRight, w));
        return;
    }
    p.setFont(main);
    p.drawText(QRectF(left, box.top(), w, mid - box.top()), Qt::AlignBottom | Qt::AlignLeft,
               QFontMetrics(main).elidedText(lines.main, Qt::ElideRight, w));
    p.setFont(second);
    p.drawText(QRectF(left, mid + 1, w, box.bottom() - mid - 1), Qt::AlignTop | Qt::AlignLeft,
               QFontMetrics(second).elidedText(lines.second, Qt::ElideRight, w));
}

}  // namespace zelvori::screens
