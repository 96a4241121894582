/*
 * Gives tests temporary folders, a wait that keeps events flowing, and a look at the real data
 * folder.
 */
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

namespace zelvori::tests {

QString tempDir(const QString& name) {
    // The static list owns the folders, so they last until static destruction deletes them at
    // process end.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    QDir().mkpath(binaryPath(QStringLiteral("test-tmp")));
    auto dir = std::make_unique<QTemporaryDir>(binaryPath(QStringLiteral("test-tmp/")) + name + QStringLiteral("-XXXXXX"));
    QString path = dir->path();
    dirs.push_back(std::move(dir));
    return path;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents can return at once when nothing is pending, so a short sleep keeps the
        // loop from spinning.
        if (!done()) QThread::msleep(2);
    }
    return true;
}

QString userDataFolder() {
    const bool testMode = QStandardPaths::isTestModeEnabled();
    // Test mode is process-wide, so the previous value is restored after the lookup.
    QStandardPaths::setTestModeEnabled(false);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QStandardPaths::setTestModeEnabled(testMode);
    return folder;
}

}  // namespace zelvori::tests
