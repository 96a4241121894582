#pragma once
// Reads the desktop's light/dark preference and puts it on window title bars.

#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zelvori::host {

class TitleBarTheme : public QObject {
    Q_OBJECT
public:
    static TitleBarTheme& instance();

    // true = dark, false = light, nothing when no preference can be read.
    std::optional<bool> systemPrefersDark();
    // Maps the freedesktop "color-scheme" value (0 none, 1 dark, 2 light).
    static std::optional<bool> fromFreedesktopValue(std::optional<uint> value);
    // Maps a gsettings colour scheme or GTK theme name.
    static std::optional<bool> fromGnomeSetting(const QString& text);

    // Sets the window manager's theme-variant hint on X11; a no-op elsewhere.
    static void apply(QWidget* window, bool dark);

    // Calls `changed` while `window` lives, whenever the preference changes.
    void watch(QWidget* window, std::function<void()> changed);

private slots:
    void onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    TitleBarTheme();
    struct Watcher {
        QPointer<QWidget> window;
        std::function<void()> changed;
    };
    std::vector<Watcher> _watchers;
    bool _subscribed = false;
};

}  // namespace zelvori::host
