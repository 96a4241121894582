#pragma once
// What the root view needs of the session: its state, whether the safety
// notice is accepted, a change signal and the start of a saved-login restore.
// SessionRoot puts the real Session behind it; tests may use SimpleSession.

#include "data/session.h"

#include <QObject>
#include <memory>

namespace zelvori {

class RootSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual SessionState state() const = 0;
    virtual bool noticeAccepted() const = 0;
    // Resumes a saved login; started once by the root view without waiting.
    virtual void restore() {}
    // The real session behind this one, or null (test doubles).
    virtual Session* session() const { return nullptr; }

signals:
    void changed();
};

// The root's view of a real Session, which it owns as a child object.
class SessionRoot : public RootSession {
    Q_OBJECT
public:
    explicit SessionRoot(std::unique_ptr<Session> session, QObject* parent = nullptr);
    SessionState state() const override;
    bool noticeAccepted() const override;
    void restore() override;
    Session* session() const override { return _session; }

private:
    Session* _session = nullptr;
};

// A session that only holds a state; a stand-in for tests of the root view.
class SimpleSession : public RootSession {
    Q_OBJECT
public:
    using RootSession::RootSession;
    SessionState state() const override { return _state; }
    bool noticeAccepted() const override { return _noticeAccepted; }
    void restore() override { ++restoreCalls; }
    void set(SessionState state, bool noticeAccepted = false) {
        _state = state;
        _noticeAccepted = noticeAccepted;
        emit changed();
    }
    int restoreCalls = 0;

private:
    SessionState _state = SessionState::loggedOut;
    bool _noticeAccepted = false;
};

}  // namespace zelvori
