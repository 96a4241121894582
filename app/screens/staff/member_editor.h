#pragma once
// The member editor: a new member by user id, another member's access and
// profile, or the signed-in member's own profile. It only edits its working
// copy; the members screen writes what "Speichern" hands back.

#include "core/roles.h"
#include "core/ui/dialog.h"
#include "staff/members.h"

#include <QDate>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zelvori::screens {

class MemberAvatar;

class MemberEditor : public ZelvDialog {
    Q_OBJECT
public:
    // Gives the chosen photo's data URL, or none.
    using PhotoPicker = std::function<QCoro::Task<std::optional<std::string>>()>;

    MemberEditor(staff::EditorMode mode, staff::MemberDraft draft, std::vector<Role> roles, PhotoPicker pickPhoto,
                 QWidget* parent = nullptr);

    // The working copy with what is typed in the fields.
    staff::MemberDraft draft() const;
    staff::EditorMode mode() const { return _mode; }

    QLineEdit* uidField() const { return _uid; }
    QLineEdit* nameField() const { return _name; }
    QLineEdit* contactField() const { return _contact; }
    QLineEdit* emailField() const { return _email; }
    QComboBox* roleBox() const { return _role; }
    QCheckBox* breedingSwitch() const { return _breeding; }
    QCheckBox* activeSwitch() const { return _active; }
    QCheckBox* trailerSwitch() const { return _trailer; }
    QCheckBox* firstAidSwitch() const { return _firstAid; }
    QPushButton* photoButton() const { return _photoButton; }
    QPushButton* photoDelete() const { return _photoDelete; }
    QPushButton* birthButton() const { return _birth; }
    QPushButton* birthClear() const { return _birthClear; }
    QPushButton* validUntilButton() const { return _until; }
    QPushButton* validUntilClear() const { return _untilClear; }
    QPushButton* languageChip(const std::string& code) const;
    QPushButton* licenseChip(const std::string& cls) const;
    QPushButton* saveButton() const { return _save; }
    QPushButton* cancelButton() const { return _cancel; }
    MemberAvatar* avatar() const { return _avatar; }

    QCoro::Task<> pickPhoto();
    QCoro::Task<> pickBirth();
    QCoro::Task<> pickValidUntil();
    void setBirth(std::optional<QDate> day);
    void setValidUntil(std::optional<QDate> day);

private:
    void _refresh();

    staff::EditorMode _mode;
    staff::MemberDraft _draft;
    std::vector<Role> _roles;
    PhotoPicker _pickPhoto;
    QLineEdit* _uid = nullptr;
    QLineEdit* _name = nullptr;
    QLineEdit* _contact = nullptr;
    QLineEdit* _email = nullptr;
    QComboBox* _role = nullptr;
    QCheckBox* _breeding = nullptr;
    QCheckBox* _active = nullptr;
    QCheckBox* _trailer = nullptr;
    QCheckBox* _firstAid = nullptr;
    MemberAvatar* _avatar = nullptr;
    QPushButton* _photoButton = nullptr;
    QPushButton* _photoDelete = nullptr;
    QPushButton* _birth = nullptr;
    QPushButton* _birthClear = nullptr;
    QWidget* _untilRow = nullptr;
    QPushButton* _until = nullptr;
    QPushButton* _untilClear = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _cancel = nullptr;
    std::map<std::string, QPushButton*> _languageChips;
    std::map<std::string, QPushButton*> _licenseChips;
};

// Opens the editor over `context`; the working copy when "Speichern" closed it, else none.
QCoro::Task<std::optional<staff::MemberDraft>> editMemberDialog(QWidget* context, staff::EditorMode mode, staff::MemberDraft draft,
                                                                std::vector<Role> roles, MemberEditor::PhotoPicker pickPhoto);

}  // namespace zelvori::screens
