#pragma once
// What the root view needs of the session: its state, whether the safety
// notice is accepted, a change signal and the start of a saved-login restore.

#include <QObject>

namespace zelvori {

enum class SessionState { loggedOut, loading, ready, noAccess, dpaPending };

class RootSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual SessionState state() const = 0;
    virtual bool noticeAccepted() const = 0;
    // Resumes a saved login; started once by the root view without waiting.
    virtual void restore() {}

signals:
    void changed();
};

// A session that only holds a state; stands in until the real one exists.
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
