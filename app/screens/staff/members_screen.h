#pragma once
// The kennel's staff roster, read from and written to the cloud directly:
// active and inactive members as cards with today's availability, role,
// qualifications and contact. Managers enter, edit, activate and delete
// members and create invitation codes; in own-profile mode the screen shows
// only the signed-in member's document, which the member completes.

#include "core/roles.h"
#include "staff/members.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "core/firebase_rest.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace zelvori {
class DogRepository;
class Session;
}  // namespace zelvori

namespace zelvori::screens {

class MemberCard;

class MembersScreen : public QWidget {
    Q_OBJECT
public:
    using RepoOf = std::function<DogRepository*()>;

    MembersScreen(Session& session, bool ownOnly, QWidget* parent = nullptr);
    // The cloud client signed in as the viewer, and where the open repository
    // (the viewer's membership and the kennel's absences and plans) is found.
    MembersScreen(FirebaseRest& rest, RepoOf repo, bool ownOnly, QWidget* parent = nullptr);
    ~MembersScreen() override;

    // Reads the list; `afterAction` keeps the message of the action before it.
    QCoro::Task<> _load(bool afterAction = false);
    // The editor for a listed member, or for a new one.
    QCoro::Task<> _edit(std::optional<RemoteDoc> member);
    // Saves what the editor handed back (the editor's "Speichern").
    QCoro::Task<> _save(std::optional<RemoteDoc> member, staff::MemberDraft draft);
    QCoro::Task<> _activate(RemoteDoc member);
    QCoro::Task<> _delete(RemoteDoc member);
    QCoro::Task<std::optional<std::string>> _pickPhoto();
    QCoro::Task<> _invite();

    bool ownOnly() const { return _ownOnly; }
    bool loading() const { return _loading; }
    int loadsDone() const { return _loadsDone; }
    const QString& message() const { return _message; }
    const std::vector<RemoteDoc>& members() const { return _members; }
    staff::MemberViewer viewer() const;
    // Of the last build.
    MemberCard* card(const std::string& uid) const;
    std::vector<MemberCard*> cards() const;
    QLabel* messageLabel() const { return _messageLabel; }
    QLabel* activeHeading() const { return _activeHeading; }
    QLabel* inactiveHeading() const { return _inactiveHeading; }
    QPushButton* inviteButton() const { return _inviteButton; }
    QPushButton* addButton() const { return _addButton; }
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _init();
    void _follow(DogRepository* repo);
    DogRepository* _repoNow() const;
    void _placeButtons();
    QWidget* _section(const std::vector<const RemoteDoc*>& members, QWidget* parent);
    std::string _path(const std::string& uid) const;

    QPointer<FirebaseRest> _rest;
    RepoOf _repo;
    QPointer<Session> _session;
    QPointer<DogRepository> _followed;
    bool _ownOnly = false;
    bool _loading = true;
    int _loadsDone = 0;
    QString _message;
    std::vector<RemoteDoc> _members;
    QScrollArea* _scroll = nullptr;
    QLabel* _messageLabel = nullptr;
    QLabel* _activeHeading = nullptr;
    QLabel* _inactiveHeading = nullptr;
    QPushButton* _inviteButton = nullptr;
    QPushButton* _addButton = nullptr;
    std::vector<MemberCard*> _cards;
    int _pull = 0;
};

}  // namespace zelvori::screens
