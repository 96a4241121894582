#pragma once
// The week tab of the training hub: the training calendar of one week (or one
// day on a narrow window), or the weekly goals, one card per line-up with
// its goal, the km driven so far and the week's entries. Managers set the
// goals and start new plans here.

#include "training/week_plan.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <map>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
struct Changes;
}

namespace zelvori::screens {

class TrainingCalendar;

class WeekPlanScreen : public QWidget {
    Q_OBJECT
public:
    // Follows the session's repository when it is replaced.
    explicit WeekPlanScreen(Session& session, QWidget* parent = nullptr);
    explicit WeekPlanScreen(DogRepository& repo, QWidget* parent = nullptr);
    ~WeekPlanScreen() override;

    // "03.03."
    static QString _dm(const QDate& date);

    // The goal dialog for one line-up; writes only for managers and only
    // while the line-up exists.
    static QCoro::Task<> _editGoal(QWidget* context, DogRepository* repo, Session* session, std::string teamId,
                                   QString name, std::string weekKey);
    // Picks a line-up without a card this week, then runs the goal dialog.
    static QCoro::Task<> _addTeam(QWidget* context, DogRepository* repo, Session* session, std::set<std::string> shown,
                                  std::string weekKey);

    // Builds the page anew.
    void rebuild();
    // Brings the shown week up to the documents: rows and cards whose
    // entries did not change keep their widgets; the rest of the page stays.
    void update();
    void setDay(const QDate& day);
    void setCalendarView(bool on);
    QDate day() const { return _day; }
    bool calendarView() const { return _calendarView; }
    // Of the last build.
    bool wide() const { return _wide; }
    bool dayMode() const { return _calendarView && !_wide; }
    int step() const { return dayMode() ? 1 : 7; }
    QString title() const;
    TrainingCalendar* calendar() const { return _calendar; }
    QWidget* content() const { return _content; }
    int builds() const { return _builds; }
    int updates() const { return _updates; }
    // Goal cards built (first build and updates alike).
    int cardsBuilt() const { return _cardsBuilt; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct GoalFace {
        training::TeamWeek row;
        std::vector<std::string> dogs;
        bool operator==(const GoalFace&) const = default;
    };
    void _follow(DogRepository* repo);
    void _onChanges(const Changes& what);
    // What the whole page depends on (view, width, day, role, today); a change builds it anew.
    QString _sharedKey() const;
    void _build();
    void _fillGoals(const std::vector<training::TeamWeek>& rows, const std::string& weekKey);
    void _checkWide();
    bool _manager() const;
    bool _wideNow() const;
    QWidget* _card(const training::TeamWeek& row, const std::string& weekKey, QWidget* parent);
    QWidget* _stat(const QString& label, const QString& value, const QColor* color, QWidget* parent);

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    QPointer<QWidget> _watchedWindow;
    QDate _day;
    QDate _today;  // the day the page last took as today: a page on it moves on at midnight
    bool _calendarView = true;
    bool _wide = true;
    QWidget* _content = nullptr;
    TrainingCalendar* _calendar = nullptr;
    QLabel* _title = nullptr;
    QString _shared;
    // The goals view: its column, the empty text, the cards by row key, the rows shown.
    QVBoxLayout* _goalBody = nullptr;
    QLabel* _goalEmpty = nullptr;
    std::map<std::string, std::pair<QWidget*, GoalFace>> _goalCards;
    std::set<std::string> _shownKeys;
    int _builds = 0;
    int _updates = 0;
    int _cardsBuilt = 0;
};

}  // namespace zelvori::screens
