/*
 * Ties the engine's life to the window: the controller is created with the native window, its view
 * becomes the content, and it goes when the window does. Closing takes two passes. The first close
 * event is held back while the app is asked; unless it says no, the window closes itself again and
 * that second pass goes through.
 */
#include "window/engine_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace zelvori::host {

EngineWindow::EngineWindow(EngineProject project, PluginRegistrant registerPlugins)
    : _project(std::move(project)), _registerPlugins(std::move(registerPlugins)) {}

EngineWindow::~EngineWindow() {
    *_alive = false;
    _controller.reset();
    destroy();
}

bool EngineWindow::onWindowCreated() {
    if (!Win32Window::onWindowCreated()) return false;
    const QRect frame = clientArea();
    _controller = std::make_unique<EngineViewController>(frame.width(), frame.height(), _project);
    if (!_controller->hasEngine() || !_controller->hasView()) return false;
    if (_registerPlugins) _registerPlugins(*_controller);
    attachContent(_controller->view());
    // Set before forceRedraw, so that the frame requested there is the one that reveals the
    // window.
    _controller->setNextFrameCallback([this] { reveal(); });
    _controller->setFailureCallback([] { QCoreApplication::exit(1); });
    _controller->forceRedraw();
    return true;
}

bool EngineWindow::processMessage(const Message& message) {
    if (message.kind == WindowMessage::FontChange && _controller) _controller->reloadSystemFonts();
    // The user's close goes to the app first: it may have work to keep (a
    // recording) and answer that the window stays.
    if (message.kind == WindowMessage::Destroy && message.event && !_closeAgreed && _controller) {
        message.event->ignore();
        // Further close attempts while the question is open are swallowed, so the app is asked
        // once at a time.
        if (_askingToClose) return true;
        _askingToClose = true;
        std::weak_ptr<bool> alive = _alive;
        _controller->messenger()->sendToApp(engine::kLifecycleChannel, "closeRequested", engine::Value::object(),
                                            [this, alive](const engine::Value& result, const engine::ChannelError&) {
                                                // The reply can come after the window object is
                                                // gone; nothing of this may be touched before this
                                                // check.
                                                if (alive.expired()) return;
                                                _askingToClose = false;
                                                // Only a plain "no" keeps the window; an app without an answer lets it go.
                                                if (result.is_boolean() && !result.get<bool>()) return;
                                                // Must be set before close(), which comes back
                                                // through processMessage and would otherwise ask the
                                                // app again.
                                                _closeAgreed = true;
                                                if (QWidget* w = handle()) w->close();
                                            });
        return true;
    }
    return Win32Window::processMessage(message);
}

void EngineWindow::onWindowDestroyed() {
    _controller.reset();
}

}  // namespace zelvori::host
