/*
 * Turns the messenger's callbacks into something a coroutine can await: callPlatform sends the
 * call, and a ReplyWaiter shared with the callback keeps the answer and signals its arrival. A
 * reply that comes before invoke returns is noticed through a flag, as a signal emitted before
 * anyone waits would be lost.
 */
#include "core/platform.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>
#include <QTimer>
#include <memory>

namespace zelvori {

namespace {
engine::Messenger* g_messenger = nullptr;

// Turns one channel reply into a signal a coroutine can wait on.
class ReplyWaiter : public QObject {
    Q_OBJECT
public:
    PlatformResult result;
signals:
    void done();
};
}  // namespace

void setPlatformMessenger(engine::Messenger* messenger) { g_messenger = messenger; }
engine::Messenger* platformMessenger() { return g_messenger; }

QCoro::Task<PlatformResult> callPlatform(std::string channel, std::string method, engine::Value args) {
    if (!g_messenger) co_return PlatformResult{nullptr, {"unavailable", "no platform"}};
    auto waiter = std::make_shared<ReplyWaiter>();
    bool replied = false;
    auto flag = std::make_shared<bool>(false);
    // The callback shares ownership of waiter and flag, so both still exist if the reply comes
    // after the coroutine is gone.
    g_messenger->invoke(channel, method, args, [waiter, flag](const engine::Value& value, const engine::ChannelError& error) {
        // The result is stored before done() is emitted, because the signal may resume the
        // coroutine that reads it.
        waiter->result = {value, error};
        *flag = true;
        emit waiter->done();
    });
    replied = *flag;
    if (!replied) co_await qCoro(waiter.get(), &ReplyWaiter::done);
    co_return waiter->result;
}

}  // namespace zelvori

#include "platform.moc"
