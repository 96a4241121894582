#pragma once
#include <QString>
#include <functional>
#include <chrono>

namespace zelvori::tests {

// A fresh, empty folder under the build tree that is removed at process end.
QString tempDir(const QString& name);

// Runs the event loop until `done` holds or the timeout passes; true when done.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace zelvori::tests
