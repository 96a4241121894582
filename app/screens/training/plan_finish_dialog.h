#pragma once
// Finishing a plan by hand: distance, duration, a note, a quick rating of
// each dog and the check of the vehicles that went out. The dialog only
// collects; the writes are the training screen's.

#include "core/doc.h"
#include "core/ui/dialog.h"
#include "equipment/eq_check.h"
#include "load/load.h"

#include <QPointer>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class PlanFinishDialog : public ZelvDialog {
    Q_OBJECT
public:
    PlanFinishDialog(DogRepository& repo, std::string planId, const Doc& plan, QWidget* parent = nullptr);

    // The distance typed, in km; none while it is no number or below zero.
    std::optional<double> km() const;
    // "Speichern": closes with yes once the distance reads; otherwise says
    // under the field that it is required or no number.
    void trySave();

    // Sets a dog's rating or one of its details and redraws the ratings.
    void rate(const std::string& dogId, const std::string& status);
    void toggleDetail(const std::string& dogId, const std::string& detail, bool on);

    const std::vector<std::string>& dogs() const { return _dogs; }
    const std::map<std::string, load::Assessment>& assessments() const { return _assess; }
    const equipment::EqChecks& checks() const { return _checks; }
    const std::vector<std::string>& vehicleIds() const { return _vehicleIds; }
    QString durationText() const;
    QString noteText() const;

    QLineEdit* distField() const { return _dist; }
    QLabel* distError() const { return _distError; }
    QLineEdit* durationField() const { return _duration; }
    QPlainTextEdit* noteField() const { return _note; }
    QPushButton* saveButton() const { return _save; }
    QPushButton* cancelButton() const { return _cancel; }
    QWidget* ratings() const { return _ratings; }

private:
    QWidget* _buildRatings();
    void _redrawRatings();

    QPointer<DogRepository> _repo;
    std::string _planId;
    std::vector<std::string> _dogs;
    std::map<std::string, load::Assessment> _assess;
    equipment::EqChecks _checks;
    std::vector<std::string> _vehicleIds;

    QVBoxLayout* _col = nullptr;
    QLineEdit* _dist = nullptr;
    QLabel* _distError = nullptr;
    QLineEdit* _duration = nullptr;
    QPlainTextEdit* _note = nullptr;
    QWidget* _ratings = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _cancel = nullptr;
};

}  // namespace zelvori::screens
