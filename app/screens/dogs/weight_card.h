#pragma once
// Records a dog's weight in one step and lists its weight history.

#include "core/roles.h"

#include <QFrame>
#include <QPointer>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class FlowLayout;
}

namespace zelvori::screens {

class QuickWeightCard : public QFrame {
    Q_OBJECT
public:
    // `enabled` false shows the history only (a deceased dog). Managers may delete entries.
    QuickWeightCard(DogRepository& repo, Role role, std::string dogId, bool enabled, QWidget* parent = nullptr);

    QLineEdit* input() const { return _input; }
    QPushButton* saveButton() const { return _saveButton; }
    // The difference line ("" when none) and the chip texts, newest first.
    QString diffText() const;
    QLabel* diffLabel() const { return _diff; }
    std::vector<QString> chipTexts() const;

    // Records the typed weight; nothing happens without a positive number.
    void _save();
    void _delete(const std::string& entryId);

private:
    void _rebuild();
    DogRepository& _repo;
    Role _role;
    std::string _dogId;
    bool _enabled;
    QLineEdit* _input = nullptr;
    QPushButton* _saveButton = nullptr;
    QWidget* _history = nullptr;
    QVBoxLayout* _historyLayout = nullptr;
    QLabel* _diff = nullptr;
    std::vector<QLabel*> _chips;
};

}  // namespace zelvori::screens
