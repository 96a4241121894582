#pragma once
// The dialogs of the race tabs that collect a few fields (checkpoint, rest
// rule, depot, dog drop, vet entry): a title, captioned fields in a scrolling
// column, "Abbrechen" and "Speichern".

#include "core/ui/dialog.h"

#include <QPointer>
#include <QString>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori::screens {

class RaceFormDialog : public ZelvDialog {
    Q_OBJECT
public:
    // `redSave` draws "Speichern" in the danger colour.
    RaceFormDialog(QWidget* context, const QString& title, const char* objectName, bool redSave = false);

    QLineEdit* line(const QString& label, const QString& initial, const char* name);
    // Items are value and label; the one whose value is `initial` is chosen (else the first).
    QComboBox* choice(const QString& label, const std::vector<std::pair<std::string, QString>>& items,
                      const std::string& initial, const char* name);
    QCheckBox* check(const QString& label, bool on, const char* name);

    QPushButton* saveButton() const { return _save; }

private:
    QVBoxLayout* _col = nullptr;
    QPushButton* _save = nullptr;
};

// The chosen item's value.
std::string choiceValue(const QComboBox* box);

}  // namespace zelvori::screens
