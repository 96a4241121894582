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
    void _deleteAccount();
    void _logout();
    void _logoutAndWipe();
    Session& _session;
};

}  // namespace zelvori
