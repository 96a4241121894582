#include "plugins/plugins.h"

#include <QFileDialog>
#include <QWidget>

namespace zelvori::host {

namespace {
QString text(const engine::Value& args, const char* key) {
    return args.is_object() && args.contains(key) && args[key].is_string() ? QString::fromStdString(args[key].get<std::string>()) : QString();
}
QString filterOf(const engine::Value& args) {
    QStringList parts;
    if (args.is_object() && args.contains("filters") && args["filters"].is_array())
        for (const auto& f : args["filters"])
            if (f.is_string()) parts << QString::fromStdString(f.get<std::string>());
    return parts.join(QStringLiteral(";;"));
}
engine::Value pathOrNull(const QString& path) {
    return path.isEmpty() ? engine::Value(nullptr) : engine::Value(path.toStdString());
}
}  // namespace

void registerFileSelectorPlugin(PluginRegistrar* registrar, FileSelectorBackend backend) {
    QWidget* parent = registrar->view();
    if (!backend.openFile)
        backend.openFile = [parent](const QString& title, const QString& dir, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, title, dir, filter);
        };
    if (!backend.saveFile)
        backend.saveFile = [parent](const QString& title, const QString& suggested, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, title, suggested, filter);
        };
    if (!backend.directory)
        backend.directory = [parent](const QString& title) { return QFileDialog::getExistingDirectory(parent, title); };

    registrar->setMethodHandler(engine::kFileSelectorChannel, [backend](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        if (method == "openFile") reply(pathOrNull(backend.openFile(text(args, "title"), text(args, "directory"), filterOf(args))), {});
        else if (method == "saveFile") {
            QString suggested = text(args, "suggestedName");
            const QString dir = text(args, "directory");
            if (!dir.isEmpty()) suggested = dir + QLatin1Char('/') + suggested;
            reply(pathOrNull(backend.saveFile(text(args, "title"), suggested, filterOf(args))), {});
        } else if (method == "getDirectory") reply(pathOrNull(backend.directory(text(args, "title"))), {});
        else reply(nullptr, {"unimplemented", method});
    });
}

}  // namespace zelvori::host
