#pragma once
// The staff calendar's grid: a head row of days, then one row per member with
// its name and its day cells. One widget paints all of it, so a month of a
// large kennel stays quick; cells keep their tooltips and taps.

#include "staff/staff_calendar.h"
#include "staff/staff_calendar_view.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::screens {

struct StaffGridRow {
    std::string uid;
    QString name;
    QString role;
    std::vector<staff::DayCell> cells;  // one per shown day
    std::vector<staff::CellRun> runs;   // how the cells are drawn

    bool operator==(const StaffGridRow&) const = default;
};

class StaffGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameWidth = 170;
    static constexpr int kHeadHeight = 44;
    static int columnWidth(const std::string& view);
    static QColor fillOf(staff::CellKind kind);
    static QColor inkOf(staff::CellKind kind);
    static inline const QColor kConflictBorder{0xE0, 0x71, 0x5A};

    StaffGrid(std::string view, std::vector<std::string> days, std::string today, std::vector<StaffGridRow> rows,
              QWidget* parent = nullptr);

    // New content for the same widget: with the same days and as many rows, only the rows that differ are painted again.
    void setRows(std::string view, std::vector<std::string> days, std::string today, std::vector<StaffGridRow> rows);

    const std::string& view() const { return _view; }
    const std::vector<std::string>& days() const { return _days; }
    const std::vector<StaffGridRow>& rows() const { return _rows; }
    int cellHeight() const { return _view == "month" ? 38 : 54; }
    int rowHeight() const { return cellHeight() + 4; }
    // Where a run of a row is drawn, and which run lies under a point.
    QRect runRect(int row, int run) const;
    std::optional<std::pair<int, int>> runAt(const QPoint& at) const;
    // The two lines a run shows (none in the month view) and its tooltip.
    staff::CellLines linesOf(int row, int run) const;
    QString tooltipOf(int row, int run) const;
    // The head's texts of a day: weekday and date.
    std::pair<QString, QString> headOf(int day) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The first day of the tapped run.
    void cellTapped(int row, int day);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _paintRun(QPainter& p, int row, int run) const;

    std::string _view;
    std::vector<std::string> _days;
    std::string _today;
    std::vector<StaffGridRow> _rows;
    std::optional<std::pair<int, int>> _pressed;
};

// The icon a cell shows: check, stopwatch, paw, bag, plane, no-entry or hourglass.
const char* cellIconName(const staff::DayCell& cell);

}  // namespace zelvori::screens
