/*
 * Opens URLs and shows files in the file manager on behalf of the app. The handler checks each
 * request first and only then calls the backend; the defaults use the desktop's services, and the
 * file manager's answer may arrive after the handler has returned.
 */
#include "plugins/plugins.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace zelvori::host {

namespace {
// Only schemes the app has a reason to open; anything else is refused.
bool allowedScheme(const QUrl& url) {
    static const QStringList schemes = {"http", "https", "mailto", "tel", "file", "geo", "sms"};
    // An empty URL fails isValid(); "javascript:alert(1)" may parse but is not in the list.
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

constexpr int kRevealTimeoutMs = 5000;

bool openFolderOf(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// Asks the desktop's file manager (freedesktop interface on the session bus)
// to show the file selected; where none answers in time, opens its folder.
void revealInFileManager(const QString& path, std::function<void(bool)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus done is called at once, before this function returns.
    if (!bus.isConnected()) return done(openFolderOf(path));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kRevealTimeoutMs));
    // The watcher has no parent, so this handler must release it. It does so with deleteLater
    // because it runs inside the watcher's own signal.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path, done] {
        // A missing service and a time-out both count as errors here and lead to the folder.
        const bool shown = !watcher->isError();
        watcher->deleteLater();
        done(shown || openFolderOf(path));
    });
}
}  // namespace

void registerUrlLauncherPlugin(PluginRegistrar* registrar, UrlLauncherBackend backend) {
    if (!backend.open) backend.open = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    // Each empty member is filled on its own, so a test can replace one and keep the other.
    if (!backend.reveal) backend.reveal = revealInFileManager;
    registrar->setMethodHandler(engine::kUrlLauncherChannel, [backend](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        auto text = [&args](const char* key) {
            return args.is_object() && args.contains(key) && args[key].is_string() ? QString::fromStdString(args[key].get<std::string>()) : QString();
        };
        if (method == "reveal") {
            // Only an existing file given by its absolute path.
            const QString path = text("path");
            const QFileInfo info(path);
            if (path.isEmpty() || !QDir::isAbsolutePath(path) || !info.isFile()) return reply(false, {});
            // The callback holds its own copy of reply, since it may run after this handler has
            // ended.
            backend.reveal(info.absoluteFilePath(), [reply](bool shown) { reply(shown, {}); });
            return;
        }
        const QString raw = text("url");
        const QUrl url(raw);
        // Tells only whether the scheme is allowed, not whether a program for it is installed.
        if (method == "canLaunch") reply(allowedScheme(url), {});
        else if (method == "launch") reply(allowedScheme(url) && backend.open(raw), {});
        else reply(nullptr, {"unimplemented", method});
    });
}

}  // namespace zelvori::host
