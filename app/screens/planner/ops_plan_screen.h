#pragma once
// The operations planner ("Einsatzplan"): the kennel's trainings and tours of
// the coming days on an hour axis, one row per day, coloured by guide, with
// double bookings, overdue plans and live-tracking marks. Read only: a tile
// opens its plan.

#include "planner/ops_plan.h"
#include "training/tour_members.h"

#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <tuple>
#include <vector>

class QLabel;
class QScrollArea;
class QScrollBar;
class QTimer;

namespace zelvori {
class DogRepository;
struct Changes;
}

namespace zelvori::screens {

class OpsTile;

class OpsPlanScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 30000;

    explicit OpsPlanScreen(DogRepository& repo, QWidget* parent = nullptr);
    ~OpsPlanScreen() override;

    // Builds the page content anew from the documents and the live marks.
    void rebuild();
    // Brings the page up to the documents, names and live marks: day rows
    // whose tiles did not change keep their widgets, and so do navigation and
    // scroll positions. A changed hour axis or text size builds anew.
    void update();
    // Reloads the live marks; keeps them when the cloud cannot be read.
    QCoro::Task<> _loadLive();
    // Opens the block's plan as a page of its own.
    void _open(const planner::OpsBlock& block);

    void setMembers(MemberNames members);
    void setDirectory(DirectoryNames directory);

    // The guide's name for legend and tile: as stored in the plans, else the
    // member list's or the directory's; "" when nobody knows it.
    std::string guideName(const std::string& uid) const;

    QDate from() const { return _from; }
    int dayCount() const { return _dayCount; }
    const std::map<std::string, bool>& liveMarks() const { return _live; }
    const std::vector<planner::OpsBlock>& blocks() const { return _blocks; }
    planner::OpsHours hours() const { return _hours; }
    double scale() const { return _x; }
    QScrollBar* hbar() const;
    QTimer* pollTimer() const { return _timer; }
    int pollsFinished() const { return _pollsFinished; }
    QWidget* content() const { return _content; }
    // The tiles of the last build, timed and untimed, in block order.
    std::vector<OpsTile*> tiles() const;
    int builds() const { return _builds; }
    int updates() const { return _updates; }
    // Day rows built (first build and updates alike).
    int rowsBuilt() const { return _rowsBuilt; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What one tile shows: its block with the guide's colour and name and the live mark.
    struct TileFace {
        planner::OpsBlock block;
        QColor background;
        std::string name;
        std::optional<bool> live;
        bool operator==(const TileFace&) const = default;
    };
    // One day of the grid: its timeline row and label, and what they show.
    struct DayRow {
        std::string day;
        int height = 0;
        int dogs = 0;
        std::vector<TileFace> tiles;
        QWidget* row = nullptr;
        QWidget* label = nullptr;
        std::vector<OpsTile*> timed;
        std::vector<OpsTile*> all;
    };
    // The legend's entries: colour, text, icon.
    using LegendEntries = std::vector<std::tuple<QColor, QString, QString>>;

    void _onChanges(const Changes& what);
    DayRow _dayRow(const std::string& day) const;
    LegendEntries _legendEntries() const;
    void _collectTiles();
    QCoro::Task<> _loadNames();
    void _shiftBy(int days);
    void _setDayCount(int n);
    void _jumpSoon();
    void _followScroll(int value);
    QWidget* _navigation();
    QWidget* _legend(const LegendEntries& entries);
    QWidget* _grid(const std::vector<std::string>& days);
    QWidget* _label(const DayRow& row);
    QWidget* _timelineRow(DayRow& row);
    OpsTile* _blockTile(const TileFace& face);
    int _rowHeight(const std::string& day) const;
    QColor _colorOf(const std::string& guide) const;

    QPointer<DogRepository> _repo;
    QDate _from;
    QDate _today;  // the day the page last took as today: a page starting on it moves on at midnight
    int _dayCount = 5;
    std::map<std::string, bool> _live;
    std::string _scrollKey;
    std::optional<int> _pendingJump;
    QTimer* _timer = nullptr;
    QScrollArea* _page = nullptr;
    QScrollArea* _hArea = nullptr;
    QWidget* _content = nullptr;
    int _hpos = 0;
    bool _building = false;
    int _pollsFinished = 0;
    MemberNames _members;
    DirectoryNames _directory;

    // Of the last build.
    std::vector<planner::OpsBlock> _blocks;
    std::vector<std::pair<std::string, std::string>> _guides;
    planner::OpsHours _hours;
    double _x = 1.0;
    std::vector<OpsTile*> _timedTiles;
    std::vector<OpsTile*> _allTiles;
    std::vector<DayRow> _rows;
    LegendEntries _legendShown;
    QWidget* _legendBox = nullptr;
    QWidget* _timeline = nullptr;
    QWidget* _labels = nullptr;
    int _headerH = 0;
    int _builds = 0;
    int _updates = 0;
    int _rowsBuilt = 0;
};

// One block as a focusable button: background in the guide's colour, two
// lines of text, and the live, running, done and warning marks.
class OpsTile : public QAbstractButton {
    Q_OBJECT
public:
    struct Mark {
        QString icon;
        QColor color;
        QString tip;
        bool operator==(const Mark&) const = default;
    };

    OpsTile(QColor background, QColor border, QString line1, QString line2, std::vector<Mark> marks,
            QWidget* parent = nullptr);

    const QString& line1() const { return _line1; }
    const QString& line2() const { return _line2; }
    const std::vector<Mark>& marks() const { return _marks; }
    QColor background() const { return _bg; }
    QColor border() const { return _border; }
    // How far the text stands right of its place, so it stays in view while scrolled.
    int textShift() const { return _shift; }
    void setTextShift(int shift);
    // The tooltip shown over that point of the tile, "" when none.
    QString tipAt(QPoint pos) const;
    QRect markRect(size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Geometry {
        int textLeft = 0;
        int textWidth = 0;
        int marksLeft = 0;
    };
    Geometry _geometry() const;
    // Measuring the texts is the costly part: callers work out the geometry once.
    QRect _markRect(const Geometry& geo, size_t index) const;
    QFont _titleFont() const;
    QFont _subFont() const;

    QColor _bg;
    QColor _border;
    QString _line1;
    QString _line2;
    std::vector<Mark> _marks;
    int _shift = 0;
};

}  // namespace zelvori::screens
