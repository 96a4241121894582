#include "screens/app/root_session.h"

namespace zelvori {

SessionRoot::SessionRoot(std::unique_ptr<Session> session, QObject* parent) : RootSession(parent), _session(session.release()) {
    _session->setParent(this);
    connect(_session, &Session::changed, this, &RootSession::changed);
}

SessionState SessionRoot::state() const { return _session->state(); }

bool SessionRoot::noticeAccepted() const { return _session->noticeAccepted(); }

void SessionRoot::restore() {
    // Runs on; the session reports its progress through changed().
    [[maybe_unused]] auto task = _session->restore();
}

}  // namespace zelvori
