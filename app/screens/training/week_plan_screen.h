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
#include <set>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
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

    void rebuild();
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

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _follow(DogRepository* repo);
    void _build();
    void _checkWide();
    bool _manager() const;
    bool _wideNow() const;
    QWidget* _card(const training::TeamWeek& row, const std::string& weekKey, QWidget* parent);
    QWidget* _stat(const QString& label, const QString& value, const QColor* color, QWidget* parent);

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    QPointer<QWidget> _watchedWindow;
    QDate _day;
    bool _calendarView = true;
    bool _wide = true;
    QWidget* _content = nullptr;
    TrainingCalendar* _calendar = nullptr;
    QLabel* _title = nullptr;
    int _builds = 0;
};

}  // namespace zelvori::screens
