#pragma once
// "Kilometer je Hund" on a finished run: the dogs that ran less than the full
// distance, were taken out or swapped in, and the dialog that records them.
// The recorded distances feed every per-dog kilometre figure.

#include "core/doc.h"
#include "core/roles.h"
#include "core/ui/dialog.h"

#include <QFrame>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvori {
class DogRepository;
class SearchPickerField;
}

namespace zelvori::screens {

class DogKmDialog;

class DogKmCard : public QFrame {
    Q_OBJECT
public:
    DogKmCard(DogRepository& repo, std::string trainingId, QWidget* parent = nullptr);

    // Managers always; field roles when they created the run or are assigned to it.
    static bool canEdit(Role role, const std::string& uid, const Doc& training);
    static QString reasonLabel(const std::string& code);

    // The lines of the last build ("" when the card shows nothing).
    const QStringList& lines() const { return _lines; }
    QPushButton* editButton() const { return _button; }
    void rebuild();

    QCoro::Task<> _dialog(QWidget* context, Doc training);
    void _save(const std::string& dogId, bool swappedIn, const std::string& reason, double km);

private:
    QPointer<DogRepository> _repo;
    std::string _trainingId;
    QStringList _lines;
    QPushButton* _button = nullptr;
    QWidget* _content = nullptr;
};

// The dialog "Hund ausspannen / einwechseln"; its state lives while it is open.
class DogKmDialog : public ZelvDialog {
    Q_OBJECT
public:
    DogKmDialog(DogRepository& repo, const Doc& training, QWidget* parent = nullptr);

    bool swappedIn() const { return _in; }
    void setSwappedIn(bool in);
    // The picker's offer for the current mode: (dog id, label).
    std::vector<std::pair<std::string, QString>> offered() const;
    void setDog(const std::optional<std::string>& dogId);
    const std::optional<std::string>& dog() const { return _dog; }
    QLineEdit* distanceField() const { return _distance; }
    QComboBox* reasonBox() const { return _reason; }
    SearchPickerField* dogPicker() const { return _picker; }
    std::string reason() const;
    QString errorText() const;
    // The checked kilometres (rounded to 2 decimals), or none with the error shown.
    std::optional<double> validate();

private:
    void _refresh();
    QPointer<DogRepository> _repo;
    Doc _training;
    double _fullKm = 0;
    std::vector<std::string> _runDogs;
    bool _in = false;
    std::optional<std::string> _dog;
    QPushButton* _outChip = nullptr;
    QPushButton* _inChip = nullptr;
    SearchPickerField* _picker = nullptr;
    QLineEdit* _distance = nullptr;
    QLabel* _error = nullptr;
    QWidget* _reasonRow = nullptr;
    QComboBox* _reason = nullptr;
};

}  // namespace zelvori::screens
