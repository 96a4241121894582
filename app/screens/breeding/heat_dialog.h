#pragma once
// Entering, editing, ending and deleting a female's heat. Only members with
// the breeding right may change heats.

#include "breeding/breeding.h"
#include "core/ui/dialog.h"

#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace zelvori {
class DogRepository;
class SearchPickerField;
}

namespace zelvori::screens {

class BrDateField;

// The heat form; closes Accepted with input() once the checks pass.
class HeatDialog : public ZelvDialog {
    Q_OBJECT
public:
    HeatDialog(DogRepository& repo, const std::optional<std::string>& dogId, const std::optional<std::string>& id,
               bool endOnly, QWidget* parent = nullptr);
    const breeding::HeatInput& input() const { return _in; }
    QString error() const;
    // "Speichern": reads and checks the form; closes when it passes.
    void save();

    SearchPickerField* dogField() const { return _dog; }
    BrDateField* startField() const { return _start; }
    BrDateField* endField() const { return _end; }
    QComboBox* kindBox() const { return _kind; }
    QPlainTextEdit* noteField() const { return _note; }

private:
    DogRepository& _repo;
    breeding::HeatInput _in;
    SearchPickerField* _dog = nullptr;
    BrDateField* _start = nullptr;
    BrDateField* _end = nullptr;
    QComboBox* _kind = nullptr;
    QPlainTextEdit* _note = nullptr;
    QLabel* _error = nullptr;
};

// Adds a heat (dogId preselects the female), edits entry id, or ends it
// (endOnly). Completes after the dialog closed and every write was made.
QCoro::Task<> brHeatDialog(QWidget* context, DogRepository* repo, std::optional<std::string> dogId = std::nullopt,
                           std::optional<std::string> id = std::nullopt, bool endOnly = false);
// Asks, then deletes the heat entry with exactly one audit entry.
QCoro::Task<> brHeatDelete(QWidget* context, DogRepository* repo, std::string id);

}  // namespace zelvori::screens
