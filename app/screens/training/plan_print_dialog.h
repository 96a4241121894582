#pragma once
// Printing the planned trainings and tours of a week, a day or a chosen
// period as a table: the choice dialog, then the print-or-save choice.

#include "core/ui/dialog.h"

#include <QDate>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>

class QButtonGroup;
class QCalendarWidget;
class QCheckBox;
class QPushButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Two calendars for the first and the last day of a period.
class DateRangeDialog : public ZelvDialog {
    Q_OBJECT
public:
    static const QDate kFirst;  // 1 January 2020
    static const QDate kLast;   // 1 January 2100
    DateRangeDialog(QDate from, QDate to, QWidget* parent = nullptr);
    std::pair<QDate, QDate> range() const;
    QCalendarWidget* fromCalendar() const { return _from; }
    QCalendarWidget* toCalendar() const { return _to; }
    QPushButton* okButton() const { return _ok; }
    QPushButton* cancelButton() const { return _cancel; }

private:
    QCalendarWidget* _from = nullptr;
    QCalendarWidget* _to = nullptr;
    QPushButton* _ok = nullptr;
    QPushButton* _cancel = nullptr;
};

class PlanPrintDialog : public ZelvDialog {
    Q_OBJECT
public:
    PlanPrintDialog(QDate selected, QDate weekStart, QWidget* parent = nullptr);

    // "week", "day" or "custom"; "both", "Training" or "Tour".
    const std::string& period() const { return _period; }
    const std::string& kinds() const { return _kinds; }
    bool names() const;
    const std::optional<std::pair<QDate, QDate>>& customRange() const { return _custom; }
    // The first and last day the choices give.
    std::pair<QDate, QDate> days() const;

    QPushButton* periodButton(const std::string& value) const;
    QPushButton* kindButton(const std::string& value) const;
    QCheckBox* namesSwitch() const { return _names; }
    QPushButton* nextButton() const { return _next; }
    QPushButton* cancelButton() const { return _cancel; }
    // The range picker while it is open.
    DateRangeDialog* rangeDialog() const { return _range; }

    // Opens the range picker; the period becomes "custom" only when a range is picked.
    QCoro::Task<> pickCustom();

private:
    void _check();
    QDate _selected, _weekStart;
    std::string _period = "week";
    std::string _kinds = "both";
    std::optional<std::pair<QDate, QDate>> _custom;
    QButtonGroup* _periods = nullptr;
    QButtonGroup* _kindGroup = nullptr;
    QCheckBox* _names = nullptr;
    QPushButton* _next = nullptr;
    QPushButton* _cancel = nullptr;
    QPointer<DateRangeDialog> _range;
};

// Asks for period, kinds and dog names, then prints or saves the table of the
// planned trainings and tours; completes when the user is done.
QCoro::Task<> showPlanPrint(QWidget* context, DogRepository* repo, QDate selected, QDate weekStart);

}  // namespace zelvori::screens
