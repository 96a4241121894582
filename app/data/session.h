#pragma once
// The signed-in state of the application and the owner of everything that
// belongs to one user in one kennel: the cloud client, the local store, the
// repository and the membership. The root view shows a screen per state.

#include "core/cloud_settings.h"
#include "core/doc.h"
#include "core/roles.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

namespace zelvori {

class DogRepository;
class FirebaseRest;
class LocalStore;
class LoginStorage;
class RestException;

enum class SessionState { loggedOut, loading, ready, noAccess, dpaPending };
const char* sessionStateName(SessionState state);

class Session : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString storeDir;              // local databases; empty = application-support directory
        LoginStorage* logins = nullptr;  // saved login; null = the system's
    };

    explicit Session(QObject* parent = nullptr);
    Session(std::unique_ptr<FirebaseRest> rest, Options options, QObject* parent = nullptr);
    ~Session() override;

    // --- read access
    SessionState state() const { return _state; }
    const QString& error() const { return _error; }
    FirebaseRest& rest() const { return *_rest; }
    const std::optional<Membership>& membership() const { return _membership; }
    LocalStore* store() const { return _store.get(); }
    DogRepository* repo() const { return _repo.get(); }
    // The member's role; a session without membership counts as other.
    Role role() const { return _membership ? _membership->role : Role::other; }
    bool noticeAccepted() const;
    // The membership's name, else the account's e-mail.
    QString myName() const;
    // True while no background work (revalidation, directory entry, notice push) runs.
    bool backgroundIdle() const { return _background == 0; }

    // --- operations (all report through state/error and notify)
    QCoro::Task<> restore();
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> signUp(QString email, QString password);
    // Sends the outbox first (sendBeforeSignOut). Writes still unsent are
    // kept with the local data for this member's next sign-in on this
    // machine, and error() then says how many; wiping loses them.
    QCoro::Task<> logout(bool wipeLocal = false);
    // Sends what is queued, for at most kSignOutWait (sendingBeforeSignOut()
    // meanwhile); the number of writes still unsent.
    QCoro::Task<std::int64_t> sendBeforeSignOut();
    bool sendingBeforeSignOut() const { return _sendingBeforeSignOut; }
    static constexpr std::chrono::milliseconds kSignOutWait{15000};
    // None on success, else the message to show.
    QCoro::Task<std::optional<QString>> deleteMyAccount();
    QCoro::Task<> acceptNotice();
    QCoro::Task<> dpaDone();
    QCoro::Task<> registerDevice(std::string token);
    // Founds a kennel with the user as pending admin (kennel_onboarding.cpp).
    QCoro::Task<> createKennel(QString kennelName, QString userName, QString typedId);
    // Joins a kennel with an invitation code "<kennel>-<CODE>" (kennel_onboarding.cpp).
    QCoro::Task<> redeemInvite(QString code, QString userName);

    // The user-facing text of a failed sign-in or sign-up.
    static QString _friendly(const RestException& e);

    // --- building blocks (tests drive them directly)
    QCoro::Task<> _revalidate();
    QCoro::Task<> _loadMembership();
    int _localNoticeVersion() const;

signals:
    void changed();
    // Signing out is under way and the repository still takes writes: work
    // left open (a recorded run) is closed through it now.
    void ending();

private:
    // Tells the listeners, then lets go of a repository taken out before.
    void _notify();
    void _openRepo(const std::string& kennelName);
    // Stops the repository and keeps it, stopped, until the next notification,
    // so that screens holding it see the change while it still exists.
    QCoro::Task<> _dropRepo();
    // A sign-out the member chose sends first; one forced on them (access
    // lost, account deleted) cannot.
    QCoro::Task<> _signOut(bool wipeLocal, bool sendFirst);
    QCoro::Task<> _resolveKennel();
    void _saveLogin();
    void _rememberNotice(int version);
    void _syncNotice();
    QCoro::Task<> _pushNotice(std::string at);
    QCoro::Task<> _writeDirectory();
    QCoro::Task<> _background_revalidate();
    void _fail(const QString& text);
    std::string _memberPath() const;
    std::string _nowIso() const;
    LoginStorage& _logins() const;

    std::unique_ptr<FirebaseRest> _rest;
    Options _options;
    SessionState _state = SessionState::loggedOut;
    QString _error;
    std::optional<Membership> _membership;
    std::unique_ptr<LocalStore> _store;
    std::unique_ptr<DogRepository> _repo;
    std::unique_ptr<DogRepository> _retired;  // stopped, deleted after the next notification
    int _background = 0;
    bool _sendingBeforeSignOut = false;
    // Raised by every sign-in and sign-out, so background work started for
    // an earlier login sees that it is stale after its await.
    int _generation = 0;
};

// Collections that a member with `to` no longer fetches although `from` did
// (and whose local copies would otherwise stay readable).
std::vector<std::string> collectionsLostOnChange(const Membership& from, const Membership& to);

}  // namespace zelvori
