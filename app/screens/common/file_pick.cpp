/*
 * Sends the title and filters to the platform's file selector and turns its answer into a path or
 * nothing.
 */
#include "screens/common/file_pick.h"

#include "core/platform.h"

#include <QDebug>

namespace zelvori::screens {

// `what` is a bare pointer read after the wait, so its text must live until then; title and
// filters are held by the coroutine.
QCoro::Task<std::optional<QString>> pickFileToOpen(QString title, QStringList filters, const char* what) {
    engine::Value args = engine::Value::object();
    args["title"] = title.toStdString();
    args["filters"] = engine::Value::array();
    for (const QString& f : filters) args["filters"].push_back(f.toStdString());
    const PlatformResult picked = co_await callPlatform(engine::kFileSelectorChannel, "openFile", args);
    if (!picked.ok()) {
        qWarning() << what << "selection failed:" << QString::fromStdString(picked.error.code);
        co_return std::nullopt;
    }
    // No string or an empty one counts as no choice and is not logged.
    if (!picked.value.is_string() || picked.value.get<std::string>().empty()) co_return std::nullopt;
    co_return QString::fromStdString(picked.value.get<std::string>());
}

}  // namespace zelvori::screens
