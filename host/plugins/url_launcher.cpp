#include "plugins/plugins.h"

#include <QDesktopServices>
#include <QUrl>

namespace zelvori::host {

namespace {
// Only schemes the app has a reason to open; anything else is refused.
bool allowedScheme(const QUrl& url) {
    static const QStringList schemes = {"http", "https", "mailto", "tel", "file", "geo", "sms"};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}
}  // namespace

void registerUrlLauncherPlugin(PluginRegistrar* registrar, UrlLauncherBackend backend) {
    if (!backend.open) backend.open = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    registrar->setMethodHandler(engine::kUrlLauncherChannel, [backend](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        const QString text = args.is_object() && args.contains("url") && args["url"].is_string() ? QString::fromStdString(args["url"].get<std::string>()) : QString();
        const QUrl url(text);
        if (method == "canLaunch") reply(allowedScheme(url), {});
        else if (method == "launch") reply(allowedScheme(url) && backend.open(text), {});
        else reply(nullptr, {"unimplemented", method});
    });
}

}  // namespace zelvori::host
