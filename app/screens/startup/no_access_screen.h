#pragma once
// The screen of a signed-in user without an active membership: join a kennel
// with an invitation code, found a new kennel, or sign out.

#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvori {

class Session;

class NoAccessScreen : public QWidget {
    Q_OBJECT
public:
    explicit NoAccessScreen(Session& session, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    bool idEdited() const { return _idEdited; }

    QCoro::Task<> _redeem();
    QCoro::Task<> _create();

private:
    void _refresh();
    void _setBusy(bool busy);
    Session& _session;
    bool _busy = false;
    bool _idEdited = false;
    QLineEdit* _name = nullptr;
    QLineEdit* _code = nullptr;
    QLineEdit* _kennelName = nullptr;
    QLineEdit* _kennelId = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _join = nullptr;
    QPushButton* _createButton = nullptr;
};

}  // namespace zelvori
