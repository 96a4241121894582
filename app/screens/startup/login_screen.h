/*
 * Declares a form whose busy state is read from the session rather than stored; what it keeps
 * itself is the mode, the hidden-password flag and its widgets.
 */
#pragma once
// Sign-in, account creation and the password-reset mail in one form.

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zelvori {

class Session;
namespace startup {
class BusyButton;
}

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(Session& session, QWidget* parent = nullptr);

    bool signUpMode() const { return _signUp; }
    bool obscure() const { return _obscure; }
    bool busy() const;

    void submit();
    QCoro::Task<> sendReset();

private:
    void _refresh();
    void _setObscure(bool on);
    // Held by reference, so the session must outlive the form.
    Session& _session;
    bool _signUp = false;
    bool _obscure = true;
    // Set once in the constructor; Qt's parent tree owns the widgets.
    QLineEdit* _email = nullptr;
    QLineEdit* _password = nullptr;
    QToolButton* _eye = nullptr;
    QLabel* _error = nullptr;
    startup::BusyButton* _main = nullptr;
    QPushButton* _switch = nullptr;
    QPushButton* _forgot = nullptr;
};

}  // namespace zelvori
