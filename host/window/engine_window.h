#pragma once
// The main window that hosts the engine's view.

#include "engine/engine_project.h"
#include "engine/view_controller.h"
#include "window/win32_window.h"

#include <functional>
#include <memory>

namespace zelvori::host {

// Registers the host's plugins with an engine; the program passes the real
// set, tests pass fakes.
using PluginRegistrant = std::function<void(EngineViewController&)>;

class EngineWindow : public Win32Window {
public:
    EngineWindow(EngineProject project, PluginRegistrant registerPlugins);
    ~EngineWindow() override;

    bool processMessage(const Message& message) override;
    bool onWindowCreated() override;
    void onWindowDestroyed() override;

    EngineViewController* controller() const { return _controller.get(); }
    // True while the app is being asked whether the window may close.
    bool askingToClose() const { return _askingToClose; }

private:
    EngineProject _project;
    PluginRegistrant _registerPlugins;
    std::unique_ptr<EngineViewController> _controller;
    bool _askingToClose = false;
    bool _closeAgreed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace zelvori::host
