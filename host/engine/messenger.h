#pragma once
// The engine's channels: named routes between app code and plugins.

#include <zelvori/engine.h>

#include <map>
#include <string>

namespace zelvori::host {

class EngineMessenger : public engine::Messenger {
public:
    EngineMessenger();
    ~EngineMessenger() override;

    // App -> plugin.
    void invoke(const std::string& channel, const std::string& method, const engine::Value& args, engine::ReplyFn reply) override;
    void setAppHandler(const std::string& channel, engine::MethodHandler handler) override;

    // Plugin side.
    void setPluginHandler(const std::string& channel, engine::MethodHandler handler);
    // Plugin -> app; without an app handler the reply says "unimplemented".
    void sendToApp(const std::string& channel, const std::string& method, const engine::Value& args, engine::ReplyFn reply = {});

    bool hasPluginHandler(const std::string& channel) const { return _plugin.count(channel) > 0; }

private:
    void _dispatch(std::map<std::string, engine::MethodHandler>& table, const std::string& channel, const std::string& method,
                   const engine::Value& args, engine::ReplyFn reply);
    std::map<std::string, engine::MethodHandler> _plugin;
    std::map<std::string, engine::MethodHandler> _app;
    std::shared_ptr<bool> _alive;
};

}  // namespace zelvori::host
