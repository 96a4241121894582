#pragma once
// The app's way to the host's plugins: calls on the engine's named channels.

#include <zelvori/engine.h>

#include <QObject>
#include <qcoro/qcorotask.h>

namespace zelvori {

struct PlatformResult {
    engine::Value value;
    engine::ChannelError error;  // code empty on success
    bool ok() const { return error.code.empty(); }
};

// Set once by the entry; tests install a FakeMessenger.
void setPlatformMessenger(engine::Messenger* messenger);
engine::Messenger* platformMessenger();

// Calls `method` on `channel` and waits for the reply on the event loop. Without
// a messenger the result carries the error code "unavailable".
QCoro::Task<PlatformResult> callPlatform(std::string channel, std::string method, engine::Value args = engine::Value::object());

}  // namespace zelvori
