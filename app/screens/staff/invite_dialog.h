#pragma once
// The invitation dialog: the manager picks the role the person will get,
// optionally notes the name, and gets a one-time code that is valid for
// seven days, in the form the person types when joining.

#include "core/roles.h"
#include "core/ui/dialog.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvori {
class FirebaseRest;
}

namespace zelvori::screens {

class InviteDialog : public ZelvDialog {
    Q_OBJECT
public:
    // `roles`: the roles the invitation may carry (never admin).
    InviteDialog(FirebaseRest& rest, std::string kennelId, std::vector<Role> roles, QWidget* parent = nullptr);

    // Draws a new code and writes the invitation; the code view follows on success.
    QCoro::Task<> create();

    Role role() const { return _role; }
    // Empty until an invitation is written.
    const std::string& code() const { return _code; }
    const QString& message() const { return _message; }
    bool showsCode() const { return !_code.empty(); }
    QComboBox* roleBox() const { return _roleBox; }
    QLineEdit* nameField() const { return _name; }
    QLabel* messageLabel() const { return _messageLabel; }
    QLabel* codeLabel() const { return _codeLabel; }
    QPushButton* createButton() const { return _create; }
    QPushButton* copyButton() const { return _copy; }
    QPushButton* closeButton() const { return _close; }

private:
    void _refresh();

    QPointer<FirebaseRest> _rest;
    std::string _kennelId;
    std::vector<Role> _roles;
    Role _role = Role::guide;
    std::string _code;
    QString _message;
    bool _busy = false;
    QWidget* _form = nullptr;
    QWidget* _shown = nullptr;
    QComboBox* _roleBox = nullptr;
    QLineEdit* _name = nullptr;
    QLabel* _messageLabel = nullptr;
    QLabel* _codeLabel = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _create = nullptr;
    QPushButton* _copy = nullptr;
    QPushButton* _close = nullptr;
};

// Opens the dialog over `context`; completes when it is closed.
QCoro::Task<> inviteDialog(QWidget* context, FirebaseRest& rest, std::string kennelId, std::vector<Role> roles);

}  // namespace zelvori::screens
