#pragma once
#include <QString>
#include <functional>
#include <chrono>

namespace zelvori::tests {

// Paths inside the checkout and the build tree.
QString sourcePath(const QString& rel);
QString binaryPath(const QString& rel);

// A fresh, empty folder under the build tree that is removed at process end.
QString tempDir(const QString& name);

// Runs the event loop until `done` holds or the timeout passes; true when done.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The user's own data folder of this program, as it would be outside the tests.
QString userDataFolder();

}  // namespace zelvori::tests
