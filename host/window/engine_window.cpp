#include "window/engine_window.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace zelvori::host {

EngineWindow::EngineWindow(EngineProject project, PluginRegistrant registerPlugins)
    : _project(std::move(project)), _registerPlugins(std::move(registerPlugins)) {}

EngineWindow::~EngineWindow() {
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
    _controller->setNextFrameCallback([this] { reveal(); });
    _controller->setFailureCallback([] { QCoreApplication::exit(1); });
    _controller->forceRedraw();
    return true;
}

bool EngineWindow::processMessage(const Message& message) {
    if (message.kind == WindowMessage::FontChange && _controller) _controller->reloadSystemFonts();
    return Win32Window::processMessage(message);
}

void EngineWindow::onWindowDestroyed() {
    _controller.reset();
}

}  // namespace zelvori::host
