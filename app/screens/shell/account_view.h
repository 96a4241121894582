#pragma once
// The account view: profile, settings, backups, version and about cards,
// the user id, account deletion and signing out.

#include <QWidget>

namespace zelvori {

class Session;

class AccountView : public QWidget {
    Q_OBJECT
public:
    explicit AccountView(Session& session, QWidget* parent = nullptr);

private:
    // Backups, version, about, the user id and the account rows, made anew on a settings change.
    void _buildRest();
    void _deleteAccount();
    void _logout();
    void _logoutAndWipe();
    Session& _session;
    QWidget* _content = nullptr;
    QWidget* _rest = nullptr;
};

}  // namespace zelvori
