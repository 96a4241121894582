#pragma once
// The two dialogs of the health section that add a document: the manual duty
// status a manager sets over the automatic traffic light, and an observation
// any staff member reports.

#include "core/ui/dialog.h"
#include "health/health.h"

#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The signed-in member's name, else the account's e-mail.
std::string myName(const DogRepository& repo);

class ManualStatusDialog : public ZelvDialog {
    Q_OBJECT
public:
    ManualStatusDialog(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);

    int level() const { return _level; }
    void setLevel(int level);
    QPlainTextEdit* reasonField() const { return _reason; }
    QString errorText() const;
    QPushButton* resetButton() const { return _reset; }
    QPushButton* saveButton() const { return _saveButton; }
    const health::AmpelResult& result() const { return _result; }

    // "Entscheidung speichern" and "Auf automatisch zurücksetzen".
    QCoro::Task<> saveDecision();
    QCoro::Task<> resetToAuto();

private:
    void _add(std::optional<int> level, const std::string& note);
    DogRepository& _repo;
    std::string _dogId;
    std::string _name;
    health::AmpelResult _result;
    int _level = 0;
    QButtonGroup* _options = nullptr;
    QPlainTextEdit* _reason = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _reset = nullptr;
    QPushButton* _saveButton = nullptr;
};

class ObservationDialog : public ZelvDialog {
    Q_OBJECT
public:
    ObservationDialog(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);
    QPlainTextEdit* textField() const { return _text; }
    QPushButton* problemButton() const { return _problem; }
    QPushButton* sendButton() const { return _send; }
    std::string severity() const;
    // "Melden": adds the observation and closes; an empty text does nothing.
    void report();

private:
    DogRepository& _repo;
    std::string _dogId;
    QPlainTextEdit* _text = nullptr;
    QPushButton* _note = nullptr;
    QPushButton* _problem = nullptr;
    QPushButton* _send = nullptr;
};

QCoro::Task<> manualStatusDialog(QWidget* context, DogRepository* repo, std::string dogId);
QCoro::Task<> observationDialog(QWidget* context, DogRepository* repo, std::string dogId);

}  // namespace zelvori::screens
