#pragma once
// Asked before the signed-in time ends, by signing out or by closing the
// window: an area with work in progress (a recording) may ask the user first
// and keep the session.

#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>
#include <string>

class QWidget;

namespace zelvori {

class Session;

namespace engine {
class Messenger;
}

// True lets the session end; false keeps it (the user chose to stay).
using LeaveGuard = std::function<QCoro::Task<bool>(QWidget* context, Session& session)>;
// An empty guard removes the name.
void registerLeaveGuard(const std::string& name, LeaveGuard guard);
// Every guard in name order; stops at the first that keeps the session. True without session.
QCoro::Task<bool> mayLeave(QWidget* context, Session* session);

// The host asks before its window closes ("closeRequested" on the lifecycle
// channel); the answer is mayLeave over the active session.
void installCloseGuard(engine::Messenger* messenger, QPointer<QWidget> context);

}  // namespace zelvori
