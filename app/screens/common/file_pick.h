#pragma once
// Asking the host's file selector for one file to open.

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zelvori::screens {

// The chosen file's path; none when the user cancels or the selector fails
// (logged as "<what> selection failed"). `filters` as "Name (*.a *.b)".
QCoro::Task<std::optional<QString>> pickFileToOpen(QString title, QStringList filters = {}, const char* what = "file");

}  // namespace zelvori::screens
