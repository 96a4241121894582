#pragma once
// The page that creates a dog or edits one: the catalogue's fields, the photo
// and the two parents. Only managers may save.

#include "core/doc.h"
#include "core/roles.h"
#include "dogs/dog_fields.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zelvori {
class DogRepository;
class SearchPickerField;
}

namespace zelvori::screens {

class DogAvatar;

class DogFormScreen : public QWidget {
    Q_OBJECT
public:
    // `dogId` none for a new dog.
    DogFormScreen(DogRepository& repo, Role role, std::optional<std::string> dogId, QWidget* parent = nullptr);

    // The working copy the inputs of kind date, select and toggle, the photo
    // and the parent choices write to.
    const Doc& workingCopy() const { return _d; }
    // Sets a key of the working copy as picking a date, a choice or a switch
    // does (a null value removes it), and updates the page.
    void setValue(const std::string& key, const Doc& value);

    // Inputs, for the page's owner and tests.
    QLineEdit* lineInput(const std::string& key) const;
    QPlainTextEdit* multiInput(const std::string& key) const;
    QComboBox* selectInput(const std::string& key) const;
    QCheckBox* toggleInput(const std::string& key) const;
    QLineEdit* dateInput(const std::string& key) const;
    QComboBox* parentMode(const std::string& side) const;
    SearchPickerField* parentPicker(const std::string& side) const;
    // The error shown under a text input ("" when none).
    QString errorText(const std::string& key) const;
    // Whether the field's row is shown.
    bool fieldShown(const std::string& key) const;
    QPushButton* saveButton() const { return _saveButton; }
    QPushButton* photoButton() const { return _photoButton; }
    QToolButton* photoDeleteButton() const { return _photoDelete; }
    DogAvatar* avatar() const { return _avatar; }
    QString title() const;
    bool saving() const { return _saving; }

    QCoro::Task<> _save();
    QCoro::Task<> _pickPhoto();
    QCoro::Task<> _pickDate(std::string key);

signals:
    void saved(QString dogId);
    // The page is done (after a save); the owner removes it.
    void closed();

private:
    struct Side {
        QComboBox* mode = nullptr;
        SearchPickerField* picker = nullptr;
        QWidget* extBox = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* kennel = nullptr;
        QLineEdit* reg = nullptr;
    };
    QWidget* _field(const dogs::FieldSpec& spec, QWidget* parent);
    QWidget* _parent(const std::string& side, const QString& label, QWidget* parent);
    QWidget* _photoRow(QWidget* parent);
    void _refresh();
    QString _controllerText(const std::string& key) const;
    bool _validateInputs();
    // The document the inputs describe, before the parents are read.
    Doc _buildDoc() const;
    struct Parents {
        std::optional<QString> error;
        Doc fields;
    };
    Parents _readParents(const Doc& d) const;
    QCoro::Task<> _showRemainingUses(std::string dogId, Doc dog);

    DogRepository& _repo;
    Role _role;
    std::optional<std::string> _dogId;
    Doc _d;
    Doc _stored;                          // the document as the page opened (null for a new dog)
    Doc _baseline;                        // _buildDoc() of the untouched inputs
    std::optional<Doc> _baselineParents;  // parent keys of the untouched inputs, none when they did not read
    std::map<std::string, QLineEdit*> _lines;
    std::map<std::string, QPlainTextEdit*> _multis;
    std::map<std::string, QComboBox*> _selects;
    std::map<std::string, QCheckBox*> _toggles;
    std::map<std::string, QLineEdit*> _dates;
    std::map<std::string, QToolButton*> _dateButtons;
    std::map<std::string, QLabel*> _errors;
    std::map<std::string, QWidget*> _rows;
    std::map<std::string, Side> _sides;
    DogAvatar* _avatar = nullptr;
    QPushButton* _photoButton = nullptr;
    QToolButton* _photoDelete = nullptr;
    QPushButton* _saveButton = nullptr;
    QLabel* _title = nullptr;
    bool _saving = false;
};

}  // namespace zelvori::screens
