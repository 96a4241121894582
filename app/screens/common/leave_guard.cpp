/*
 * Keeps named guards in one map for the whole process and asks them in name order, stopping at the
 * first refusal. The close handler puts the same question when the host wants to close, and
 * replies with the result.
 */
#include "screens/common/leave_guard.h"

#include "screens/common/page_registry.h"

#include <zelvori/engine.h>

#include <map>

namespace zelvori {

namespace {

std::map<std::string, LeaveGuard>& leaveGuards() {
    static std::map<std::string, LeaveGuard> guards;
    return guards;
}

}  // namespace

void registerLeaveGuard(const std::string& name, LeaveGuard guard) {
    // An empty guard removes the name; a second one under the same name replaces the first.
    if (guard) leaveGuards()[name] = std::move(guard);
    else leaveGuards().erase(name);
}

QCoro::Task<bool> mayLeave(QWidget* context, Session* session) {
    if (!session) co_return true;
    QPointer<QWidget> ctx(context);
    // A copy: a guard may register or remove guards while it asks.
    const auto guards = leaveGuards();
    for (const auto& [name, guard] : guards) {
        const bool ok = co_await guard(ctx, *session);
        if (!ok) co_return false;
    }
    co_return true;
}

void installCloseGuard(engine::Messenger* messenger, QPointer<QWidget> context) {
    if (!messenger) return;
    messenger->setAppHandler(engine::kLifecycleChannel, [context](const std::string& method, const engine::Value&, engine::ReplyFn reply) {
        if (method != "closeRequested") return reply(nullptr, {"unimplemented", method});
        // Captures nothing: the pointer and the reply are parameters, which the coroutine keeps
        // across its waits, independent of the handler.
        auto ask = [](QPointer<QWidget> context, engine::ReplyFn reply) -> QCoro::Task<> {
            bool close = true;
            try {
                close = co_await mayLeave(context, activeSession());
            } catch (...) {
                // A guard that throws does not hold up closing, and the host still gets its reply.
                close = true;
            }
            reply(close, {});
        };
        [[maybe_unused]] auto t = ask(context, reply);
    });
}

}  // namespace zelvori
