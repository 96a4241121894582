/*
 * Answers the file selector channel by showing a dialog and replying with the chosen path, or null
 * when nothing was chosen. Arguments are read leniently: a missing or wrongly typed value counts
 * as empty. The dialogs sit behind replaceable backend functions, and the Qt versions fill in for
 * those left empty.
 */
#include "plugins/plugins.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QWidget>

namespace zelvori::host {

namespace {
// The type is checked before reading, so a wrong value from the app gives an empty string instead
// of an exception.
QString text(const engine::Value& args, const char* key) {
    return args.is_object() && args.contains(key) && args[key].is_string() ? QString::fromStdString(args[key].get<std::string>()) : QString();
}
QString filterOf(const engine::Value& args) {
    QStringList parts;
    if (args.is_object() && args.contains("filters") && args["filters"].is_array())
        for (const auto& f : args["filters"])
            if (f.is_string()) parts << QString::fromStdString(f.get<std::string>());
    // Qt separates filters with two semicolons: "Images (*.png)" and "All (*)" become "Images
    // (*.png);;All (*)". Entries that are not strings are skipped.
    return parts.join(QStringLiteral(";;"));
}
// Where a dialog opens when the app names no folder: the user's documents.
QString documentsFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty path when it cannot determine the location; the home folder is used
    // then.
    return docs.isEmpty() ? QDir::homePath() : docs;
}
engine::Value pathOrNull(const QString& path) {
    // Qt's dialogs return an empty string on cancel, which the app receives as null.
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
    // This dialog takes only a title; the default version starts in the documents folder whatever
    // directory the app names.
    if (!backend.directory)
        backend.directory = [parent](const QString& title) { return QFileDialog::getExistingDirectory(parent, title, documentsFolder()); };

    registrar->setMethodHandler(engine::kFileSelectorChannel, [backend](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        if (method == "openFile") {
            QString dir = text(args, "directory");
            if (dir.isEmpty()) dir = documentsFolder();
            // The dialog call returns only once the user has finished, so the reply waits for
            // that.
            reply(pathOrNull(backend.openFile(text(args, "title"), dir, filterOf(args))), {});
        } else if (method == "saveFile") {
            QString suggested = text(args, "suggestedName");
            QString dir = text(args, "directory");
            if (dir.isEmpty()) dir = documentsFolder();
            // Folder and name travel as one path: "/home/mia" and "a.pdf" give "/home/mia/a.pdf".
            suggested = dir + QLatin1Char('/') + suggested;
            reply(pathOrNull(backend.saveFile(text(args, "title"), suggested, filterOf(args))), {});
        } else if (method == "getDirectory") reply(pathOrNull(backend.directory(text(args, "title"))), {});
        else reply(nullptr, {"unimplemented", method});
    });
}

}  // namespace zelvori::host
