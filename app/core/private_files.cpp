/*
 * Creates folders and files with owner-only permissions given at creation, so a new one does not
 * start out with wider access.
 */
#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace zelvori {

bool makePrivateDir(const QString& dir) {
    if (dir.isEmpty()) return false;
    const QString absolute = QDir(dir).absolutePath();
    if (QFileInfo(absolute).isDir()) return true;
    // The missing folders, innermost first.
    QStringList missing;
    QString at = absolute;
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        // The root is its own parent; the walk upwards would not end without this.
        if (parent == at) break;
        at = parent;
    }
    // A failed mkdir still counts when the folder is there by now, for instance made by another
    // process.
    for (const QString& folder : missing)
        if (!QDir().mkdir(folder, kOwnerOnlyFolder) && !QFileInfo(folder).isDir()) return false;
    return QFileInfo(absolute).isDir();
}

bool makePrivateFile(const QString& file) {
    if (QFileInfo::exists(file)) return QFile::setPermissions(file, kOwnerOnlyFile);
    QFile f(file);
    // NewOnly fails if the file has appeared since the check above; then only its mode is set and
    // its content stays.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile)) return QFile::setPermissions(file, kOwnerOnlyFile);
    f.close();
    return true;
}

}  // namespace zelvori
