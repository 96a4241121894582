#pragma once
// The dialog of one member's day in the staff calendar: what the member has
// on that day, and the ways from there into planning and leave. Only the
// removal of a plan changes anything; every other row opens another screen.

#include "core/firebase_rest.h"
#include "core/ui/dialog.h"
#include "staff/staff_calendar.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QLabel;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class StaffCalendarScreen;

// A dense list row with a leading sign or icon; tappable when something listens.
class CellDialogRow : public QFrame {
    Q_OBJECT
public:
    CellDialogRow(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QLabel* lead() const { return _lead; }
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }
    void addTrailing(QWidget* w);
    void setTappable(bool on);
    bool tappable() const { return _tappable; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* _lead = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QWidget* _trailing = nullptr;
    bool _tappable = false;
};

class StaffCellDialog : public ZelvDialog {
    Q_OBJECT
public:
    StaffCellDialog(StaffCalendarScreen& calendar, DogRepository& repo, RemoteDoc member, QString name, staff::DayCell cell,
                    bool manager, std::string viewerUid, QWidget* parent = nullptr);

    const std::vector<CellDialogRow*>& itemRows() const { return _items; }
    // "tour", "training", "task", "absence" or "leave", in the order shown.
    const std::vector<std::pair<std::string, CellDialogRow*>>& actionRows() const { return _actions; }
    QLabel* blockedLabel() const { return _blocked; }
    QLabel* emptyLabel() const { return _empty; }

    // The removal flow of a plan; the dialog closes after it, whatever was answered.
    QCoro::Task<> _deletePlan(std::string planId);

private:
    CellDialogRow* _itemRow(const staff::CalItem& item);
    void _planBtn(const char* icon, const QString& label, const std::string& action, std::function<void()> run);
    // Closes the dialog, then runs `then` while the calendar still shows.
    void _closeThen(std::function<void(StaffCalendarScreen&, DogRepository&)> then);

    QPointer<StaffCalendarScreen> _calendar;
    QPointer<DogRepository> _repo;
    RemoteDoc _member;
    QString _name;
    staff::DayCell _cell;
    bool _manager = false;
    std::string _viewer;
    QWidget* _list = nullptr;
    std::vector<CellDialogRow*> _items;
    std::vector<std::pair<std::string, CellDialogRow*>> _actions;
    QLabel* _blocked = nullptr;
    QLabel* _empty = nullptr;
};

}  // namespace zelvori::screens
