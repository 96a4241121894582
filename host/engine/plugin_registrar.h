/*
 * Gives a plugin a narrow way to the shared messenger: handlers go into the plugin table, and
 * messages to the app go out without a reply function.
 */
#pragma once

#include "engine/messenger.h"

#include <string>

class QWidget;

namespace zelvori::host {

// What one plugin gets from the engine: its channels and the view it serves.
class PluginRegistrar {
public:
    // Messenger and view are borrowed, not owned, so both must outlive their use through this
    // object. The view is null when the engine failed to load.
    PluginRegistrar(std::string pluginName, EngineMessenger* messenger, QWidget* view)
        : _name(std::move(pluginName)), _messenger(messenger), _view(view) {}

    const std::string& pluginName() const { return _name; }
    EngineMessenger* messenger() const { return _messenger; }
    QWidget* view() const { return _view; }

    void setMethodHandler(const std::string& channel, engine::MethodHandler handler) {
        _messenger->setPluginHandler(channel, std::move(handler));
    }
    void sendToApp(const std::string& channel, const std::string& method, const engine::Value& args) {
        _messenger->sendToApp(channel, method, args);
    }

private:
    std::string _name;
    EngineMessenger* _messenger;
    QWidget* _view;
};

}  // namespace zelvori::host
