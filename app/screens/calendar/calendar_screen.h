#pragma once
// The kennel's shared calendar: a month grid marking plans, appointments and
// care entries per day, the selected day's entries below it, and the
// appointments ("events") kept with the generic list editor.

#include "core/doc.h"

#include <QColor>
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelvori {
class CrudScreen;
class DogRepository;
struct ZelvColors;
}  // namespace zelvori

namespace zelvori::screens {

// Empty cells before the 1st in a Monday-first week, and the grid's rows.
int calendarLead(const QDate& firstOfMonth);
int calendarRows(const QDate& firstOfMonth);
// The colour of a care type's dot and card.
QColor careColor(const std::string& type, const ZelvColors& c);

class CalendarScreen : public QWidget {
    Q_OBJECT
public:
    CalendarScreen(DogRepository& repo, std::optional<std::string> openId = std::nullopt,
                   std::optional<std::string> initialDay = std::nullopt, QWidget* parent = nullptr);

    const QDate& day() const { return _day; }
    const QDate& month() const { return _month; }
    void setDay(const QDate& day);
    void previousMonth();
    void nextMonth();
    CrudScreen* crud() const { return _crud; }

    // The colours of the dots of one day of the shown month (empty off the grid).
    std::vector<QColor> dots(const QDate& day) const;
    int rows() const { return calendarRows(_month); }

private:
    QWidget* _header();
    Doc _newDefaults() const;
    QWidget* _monthView();
    QWidget* _dayCards();
    QWidget* _tourButton(const std::string& id, const Doc& event);
    std::map<std::string, std::vector<const Doc*>> _careByDay() const;

    DogRepository& _repo;
    QDate _day;
    QDate _month;
    CrudScreen* _crud = nullptr;
};

}  // namespace zelvori::screens
