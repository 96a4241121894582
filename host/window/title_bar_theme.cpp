/*
 * Finds out whether the desktop prefers dark, marks X11 windows accordingly and tells watchers
 * when the setting changes. Sources are asked in turn, the portal first and then two GNOME
 * settings, each giving yes, no or no answer. A change signal carries no value to the watchers;
 * their callbacks have to query again.
 */
#include "window/title_bar_theme.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define ZELV_HAVE_XCB 1
#endif

namespace zelvori::host {

namespace {
constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kPortalInterface = "org.freedesktop.portal.Settings";

std::optional<uint> readPortalColorScheme() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusInterface portal(kPortalService, kPortalPath, kPortalInterface, bus);
    if (!portal.isValid()) return std::nullopt;
    // Half a second instead of the much longer D-Bus default, because the call blocks the caller.
    portal.setTimeout(500);
    QDBusReply<QVariant> reply = portal.call(QStringLiteral("Read"), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
    if (!reply.isValid()) return std::nullopt;
    QVariant v = reply.value();
    // The portal wraps the value in one or two variants.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    bool ok = false;
    uint n = v.toUInt(&ok);
    return ok ? std::optional<uint>(n) : std::nullopt;
}

std::optional<QString> readGsettings(const QString& key) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), key});
    // Blocks for up to 300 ms to start and 500 ms to finish. A missing program, a time-out or a
    // failing exit code all count as no answer.
    if (!p.waitForStarted(300) || !p.waitForFinished(500) || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
}  // namespace

TitleBarTheme& TitleBarTheme::instance() {
    // Allocated once and not deleted, so the object stays valid while other statics are torn down
    // at exit.
    static TitleBarTheme* theme = new TitleBarTheme;
    return *theme;
}

TitleBarTheme::TitleBarTheme() = default;

// Only 1 means dark. Any other number, 0 included, is a definite "not dark"; just a missing value
// leaves the question open.
std::optional<bool> TitleBarTheme::fromFreedesktopValue(std::optional<uint> value) {
    if (!value) return std::nullopt;
    return *value == 1;
}

// Serves both GNOME keys: 'prefer-dark' and 'Adwaita-dark' give true, 'Adwaita' gives false, and
// nothing but quotes gives no answer.
std::optional<bool> TitleBarTheme::fromGnomeSetting(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char('\''));
    if (t.isEmpty()) return std::nullopt;
    return t.contains(QStringLiteral("dark"), Qt::CaseInsensitive);
}

std::optional<bool> TitleBarTheme::systemPrefersDark() {
    // The condition tests whether there is an answer, not what it is: a false from the portal is
    // returned too and ends the search.
    if (auto v = fromFreedesktopValue(readPortalColorScheme())) return v;
    // 'default' states no preference, so the theme name decides. The quotes belong to the
    // comparison because readGsettings leaves them in.
    if (auto s = readGsettings(QStringLiteral("color-scheme")); s && *s != QStringLiteral("'default'")) return fromGnomeSetting(*s);
    if (auto s = readGsettings(QStringLiteral("gtk-theme"))) return fromGnomeSetting(*s);
    return std::nullopt;
}

void TitleBarTheme::apply(QWidget* window, bool dark) {
#ifdef ZELV_HAVE_XCB
    if (!window || QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    static const char name[] = "_GTK_THEME_VARIANT";
    static const char utf8[] = "UTF8_STRING";
    auto atom = [c](const char* n, size_t len) -> xcb_atom_t {
        // The 0 makes the server create the atom if it does not exist yet. The reply is allocated
        // by xcb and has to be freed by the caller.
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(len), n), nullptr);
        if (!r) return XCB_ATOM_NONE;
        xcb_atom_t a = r->atom;
        free(r);
        return a;
    };
    // The atom's length excludes the closing zero byte: 11 for "UTF8_STRING".
    const xcb_atom_t prop = atom(name, sizeof name - 1);
    const xcb_atom_t type = atom(utf8, sizeof utf8 - 1);
    if (prop == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return;
    const QByteArray value = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    // With 8-bit units the length is counted in bytes, 4 for "dark" and 5 for "light". winId()
    // creates the native window if there is none yet.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), prop, type, 8,
                        static_cast<uint32_t>(value.size()), value.constData());
    // xcb buffers requests; without the flush the change could sit unsent.
    xcb_flush(c);
#else
    Q_UNUSED(window);
    Q_UNUSED(dark);
#endif
}

void TitleBarTheme::watch(QWidget* window, std::function<void()> changed) {
    _watchers.push_back({window, std::move(changed)});
    // One bus subscription serves all watchers; later calls only add to the list.
    if (_subscribed) return;
    _subscribed = true;
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
}

void TitleBarTheme::onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant&) {
    if (ns != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme")) return;
    // Works on a copy, since a callback may call watch() and grow the list during the loop.
    auto watchers = _watchers;
    for (auto& w : watchers)
        if (w.window) w.changed();
    // Entries without a window are dropped only here, so they stay in the list until the next
    // change of the colour scheme.
    std::erase_if(_watchers, [](const Watcher& w) { return !w.window; });
}

}  // namespace zelvori::host
