#pragma once
// Every plan and tour of one week by line-up: on a wide window a grid of rows
// by seven days, on a narrow one the cards of one day. Managers create a
// training or a tour for a row and a day from it. It holds no state: the
// screen that embeds it builds it anew.

#include "training/week_plan.h"

#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <qcoro/qcorotask.h>
#include <string>

class QLabel;
class QPushButton;
class QTabWidget;

namespace zelvori {
class DogRepository;
class Session;
}

namespace zelvori::screens {

// Admin or kennel manager: the session's role where there is one, else the repository's.
bool weekManager(const Session* session, const DogRepository& repo);

// A frame that reports a left click (an entry, a cell, a line).
class TapFrame : public QFrame {
    Q_OBJECT
public:
    explicit TapFrame(QWidget* parent = nullptr);
    void setTappable(bool on);
    bool tappable() const { return _tappable; }

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _tappable = true;
    bool _down = false;
};

class TrainingCalendar : public QWidget {
    Q_OBJECT
public:
    TrainingCalendar(Session* session, DogRepository& repo, QDate week, QDate day, std::function<void(QDate)> onDay,
                     bool wide, QWidget* parent = nullptr);

    // "Mo 03.03.2025".
    static QString longDate(const QDate& date);
    static QString _rowName(const training::TeamWeek& row);

    // Asks Training or Tour for the day and opens the plan editor with the
    // row's line-up (trainings only). Managers only.
    QCoro::Task<> create(QWidget* context, QDate date, std::string rowKey);

    // The widget whose life the editor waits for after the choice (the
    // embedding screen outlives the calendar's rebuilds); the calendar itself by default.
    void setAnchor(QWidget* anchor) { _anchor = anchor; }

    const std::vector<training::TeamWeek>& rows() const { return _rows; }
    bool wide() const { return _wide; }

    // Reads the week again; rows whose plans, goal and dog names did not change keep their widgets.
    void update();
    // Row widgets built (first build and updates alike).
    int rowsBuilt() const { return _rowsBuilt; }
    // The names of the dogs of the row's entries, in order: what the row shows of the dogs.
    static std::vector<std::string> _dogNames(const DogRepository& repo, const training::TeamWeek& row);

    QWidget* _goalLine(const training::TeamWeek& row, QWidget* parent);
    QWidget* _chip(const training::WeekItem& item, bool showDogs, bool big, QWidget* parent);
    QString _dogs(const training::WeekItem& item, int most) const;
    QWidget* _noTeams(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct RowFace {
        training::TeamWeek row;
        std::vector<std::string> dogs;
        bool operator==(const RowFace&) const = default;
    };
    void _week(QWidget* host);
    void _day(QWidget* host);
    void _fillRows();
    QWidget* _weekRow(const training::TeamWeek& row);
    QWidget* _dayCard(const training::TeamWeek& row);
    QTabWidget* _tabView() const;
    void _open(const std::string& planId);

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    QDate _weekDate, _dayDate;
    std::function<void(QDate)> _onDay;
    bool _wide = true;
    bool _manager = false;
    std::vector<training::TeamWeek> _rows;
    QPointer<QWidget> _anchor;
    QPushButton* _goButton = nullptr;
    QWidget* _noTeamsBox = nullptr;
    std::map<std::string, std::pair<QWidget*, RowFace>> _rowWidgets;
    int _rowsBuilt = 0;
};

}  // namespace zelvori::screens
