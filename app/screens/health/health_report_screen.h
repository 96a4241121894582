#pragma once
// A dog's health report for a period the user picks, shown on a page of its
// own and printed or saved as a PDF for the vet.

#include "report/health_report_types.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// A day from the calendar dialog ("datePickDialog"), none when cancelled.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QDate initial, QDate first, QDate last);

class HealthReportScreen : public QWidget {
    Q_OBJECT
public:
    HealthReportScreen(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);

    const std::string& from() const { return _from; }
    const std::string& to() const { return _to; }
    void setPeriod(std::string from, std::string to);
    // The report of the current period, made afresh.
    report::HealthReport buildReport() const;
    // Lets the user choose one end of the period through the date picker.
    QCoro::Task<> pick(bool start);
    void print();

private:
    void _show();
    QPointer<DogRepository> _repo;
    std::string _dogId;
    std::string _from, _to;
    QPushButton* _fromButton = nullptr;
    QPushButton* _toButton = nullptr;
    QVBoxLayout* _body = nullptr;
};

}  // namespace zelvori::screens
