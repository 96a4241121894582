#pragma once
// The main window of the program. Named after the native window class it
// stands in for; built on a Qt top-level widget. Events reach `processMessage`
// as window messages so subclasses (the engine window) can take them first.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QEvent;
class QWidget;

namespace zelvori::host {

enum class WindowMessage {
    Destroy,             // the window is closing
    Size,                // the client area changed size
    Activate,            // the window became active
    DpiChanged,          // moved to a screen with another scale; `suggested` holds the new rectangle
    ColorSchemeChanged,  // the system switched between light and dark
    FontChange,          // system fonts changed
    Other,
};

struct Message {
    WindowMessage kind = WindowMessage::Other;
    QEvent* event = nullptr;  // the underlying event, if any
    QRect suggested;          // DpiChanged only
};

// Origin and size scaled by dpi / 96, each truncated towards zero.
QRect scaledWindowRect(QPoint origin, QSize size, double dpi);

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the (hidden) window at origin and size scaled to the screen nearest the origin.
    bool open(const QString& title, QPoint origin, QSize size);
    // Shows the window normally.
    bool reveal();
    // Makes `child` the window's only content, filling the client area, with the focus.
    void attachContent(QWidget* child);
    QRect clientArea() const;
    void setQuitOnClose(bool quit) { _quitOnClose = quit; }
    bool quitOnClose() const { return _quitOnClose; }
    // Runs onWindowDestroyed, destroys the window if it still exists and forgets it.
    void destroy();

    QWidget* handle() const { return _window; }
    QWidget* content() const { return _child; }

    virtual bool processMessage(const Message& message);
    virtual bool onWindowCreated() { return true; }
    virtual void onWindowDestroyed() {}

    static int liveCount();
    static bool classRegistered();

    // Applies the system's light or dark preference to the title bar.
    void applyTitleBarTheme();

private:
    friend class HostFrame;
    void _deliver(const Message& message);

    bool _quitOnClose = false;
    QPointer<QWidget> _window;
    QPointer<QWidget> _child;
};

}  // namespace zelvori::host
