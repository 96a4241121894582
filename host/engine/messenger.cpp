/*
 * Carries method calls between app code and plugins through two handler tables, one for each
 * direction, keyed by channel name. Both directions share one dispatcher, which queues the call on
 * the Qt event loop and looks the handler up only on delivery. A handler set between the call and
 * its delivery therefore still receives it.
 */
#include "engine/messenger.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

namespace zelvori::host {

EngineMessenger::EngineMessenger() : _alive(std::make_shared<bool>(true)) {}
EngineMessenger::~EngineMessenger() { *_alive = false; }

void EngineMessenger::invoke(const std::string& channel, const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
    _dispatch(_plugin, channel, method, args, std::move(reply));
}

void EngineMessenger::setAppHandler(const std::string& channel, engine::MethodHandler handler) {
    if (handler) _app[channel] = std::move(handler);
    else _app.erase(channel);
}

void EngineMessenger::setPluginHandler(const std::string& channel, engine::MethodHandler handler) {
    if (handler) _plugin[channel] = std::move(handler);
    else _plugin.erase(channel);
}

void EngineMessenger::sendToApp(const std::string& channel, const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
    _dispatch(_app, channel, method, args, std::move(reply));
}

void EngineMessenger::_dispatch(std::map<std::string, engine::MethodHandler>& table, const std::string& channel,
                                const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
    // Messages are delivered on a later turn of the event loop, as a channel would,
    // so a caller never re-enters itself. The reply runs at most once.
    auto once = std::make_shared<engine::ReplyFn>(reply ? std::move(reply) : engine::ReplyFn([](const auto&, const auto&) {}));
    auto replyOnce = [once](const engine::Value& result, const engine::ChannelError& error) {
        if (!*once) return;
        // The function is moved out and the slot cleared before the call, so a second reply made
        // from inside it finds nothing to run.
        auto fn = std::move(*once);
        *once = nullptr;
        fn(result, error);
    };
    std::weak_ptr<bool> alive = _alive;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive, &table, channel, method, args, replyOnce] {
        // The table reference points into the messenger, so this check comes before the lookup. A
        // message still queued when the messenger is destroyed is dropped without a reply.
        if (alive.expired()) return;
        auto it = table.find(channel);
        if (it == table.end()) {
            replyOnce(nullptr, {"unimplemented", "no handler on channel " + channel});
            return;
        }
        // A copy, because the handler may replace or remove itself on this channel while it runs.
        auto handler = it->second;
        handler(method, args, replyOnce);
    });
}

}  // namespace zelvori::host
