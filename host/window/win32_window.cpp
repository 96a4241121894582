/*
 * Creates, shows and tears down one top-level Qt window per Win32Window and turns its Qt events
 * into Message values. Events enter through HostFrame::event, pass through _deliver and end in the
 * virtual processMessage, which resizes or focuses the content, reapplies the title bar theme or
 * closes the window. Screen and colour scheme changes join the same path from callbacks set up in
 * open(). Content has to be attached after open(), because open() starts with destroy(), which
 * forgets any earlier child.
 */
#include "window/win32_window.h"

#include "window/title_bar_theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace zelvori::host {

namespace {
int g_liveCount = 0;
bool g_classRegistered = false;
}  // namespace

// The Qt widget behind a Win32Window: turns events into window messages.
class HostFrame : public QWidget {
public:
    explicit HostFrame(Win32Window* owner) : _owner(owner) {
        // Closing must not free the frame; destroy() does that itself.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // Once detached, the frame handles its remaining events, such as the hide and deferred delete
    // in destroy(), as a plain widget.
    void detach() { _owner = nullptr; }

protected:
    bool event(QEvent* e) override {
        if (!_owner) return QWidget::event(e);
        Message m;
        m.event = e;
        switch (e->type()) {
        case QEvent::Close: m.kind = WindowMessage::Destroy; break;
        case QEvent::Resize: m.kind = WindowMessage::Size; break;
        case QEvent::WindowActivate: m.kind = WindowMessage::Activate; break;
        case QEvent::ApplicationFontChange:
        case QEvent::FontChange: m.kind = WindowMessage::FontChange; break;
        default: return QWidget::event(e);
        }
        // Qt processes the event first, so handlers see the updated widget state. The event
        // pointer in the message is valid only during this call.
        QWidget::event(e);
        _owner->_deliver(m);
        return true;
    }

private:
    Win32Window* _owner;
};

QRect scaledWindowRect(QPoint origin, QSize size, double dpi) {
    const double scale = dpi / 96.0;
    // Truncation drops the fraction towards zero: at 144 dpi the scale is 1.5, so 101 becomes 151
    // and -101 becomes -151.
    auto t = [scale](int v) { return static_cast<int>(std::trunc(v * scale)); };
    return QRect(t(origin.x()), t(origin.y()), t(size.width()), t(size.height()));
}

Win32Window::Win32Window() { ++g_liveCount; }

Win32Window::~Win32Window() {
    // The count drops before destroy() so that the last window sees zero there and clears
    // g_classRegistered. An onWindowDestroyed override no longer runs from this destructor, since
    // the subclass part is already gone.
    --g_liveCount;
    destroy();
}

int Win32Window::liveCount() { return g_liveCount; }
bool Win32Window::classRegistered() { return g_classRegistered; }

bool Win32Window::open(const QString& title, QPoint origin, QSize size) {
    destroy();
    g_classRegistered = true;

    QScreen* screen = QGuiApplication::screenAt(origin);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    const QRect rect = scaledWindowRect(origin, size, screen->logicalDotsPerInch());

    auto* frame = new HostFrame(this);
    frame->setWindowTitle(title);
    frame->setWindowIcon(QApplication::windowIcon());
    frame->setGeometry(rect);
    frame->winId();  // create the native window now, hidden
    _window = frame;

    // The handle exists only because winId() has just created the native window.
    if (QWindow* w = frame->windowHandle()) {
        QObject::connect(w, &QWindow::screenChanged, frame, [this, frame](QScreen* s) {
            if (!s) return;
            // Keep the logical size on the new screen; Qt already scales by its pixel ratio.
            Message m;
            m.kind = WindowMessage::DpiChanged;
            m.suggested = frame->geometry();
            _deliver(m);
        });
    }
    TitleBarTheme::instance().watch(frame, [this] {
        Message m;
        m.kind = WindowMessage::ColorSchemeChanged;
        _deliver(m);
    });
    applyTitleBarTheme();
    return onWindowCreated();
}

bool Win32Window::reveal() {
    if (!_window) return false;
    _window->showNormal();
    return _window->isVisible();
}

void Win32Window::attachContent(QWidget* child) {
    _child = child;
    if (!_window || !child) return;
    child->setParent(_window);
    child->setGeometry(clientArea());
    child->show();
    child->setFocus();
}

QRect Win32Window::clientArea() const {
    return _window ? _window->rect() : QRect();
}

void Win32Window::destroy() {
    // Runs on each call, even with no window open, so overrides must tolerate repeats.
    onWindowDestroyed();
    if (_window) {
        auto* frame = static_cast<HostFrame*>(_window.data());
        frame->detach();
        frame->hide();
        // Deletion is deferred because a close event reaches this point from inside the frame's
        // own event().
        frame->deleteLater();
        _window = nullptr;
    }
    _child = nullptr;
    if (g_liveCount == 0) g_classRegistered = false;
}

void Win32Window::applyTitleBarTheme() {
    if (!_window) return;
    // Tests whether a preference exists, not whether it is dark; without one the title bar stays
    // as it is.
    if (auto dark = TitleBarTheme::instance().systemPrefersDark()) TitleBarTheme::apply(_window, *dark);
}

void Win32Window::_deliver(const Message& message) { processMessage(message); }

bool Win32Window::processMessage(const Message& message) {
    switch (message.kind) {
    case WindowMessage::Destroy: {
        const bool quit = _quitOnClose;
        destroy();
        // The exit waits for the event loop, letting the close event finish first.
        if (quit) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return true;
    }
    case WindowMessage::Size:
        if (_child && _window) _child->setGeometry(clientArea());
        return true;
    case WindowMessage::Activate:
        if (_child) _child->setFocus();
        return true;
    case WindowMessage::DpiChanged:
        if (_window && message.suggested.isValid()) _window->setGeometry(message.suggested);
        return true;
    case WindowMessage::ColorSchemeChanged:
        applyTitleBarTheme();
        return true;
    case WindowMessage::FontChange:
    case WindowMessage::Other:
        return false;
    }
    return false;
}

}  // namespace zelvori::host
