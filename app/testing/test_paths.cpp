#include "testing/test_support.h"

// The only file that carries the checkout's absolute paths: keeping them out
// of every test source lets clones in other folders share the compiler cache.
namespace zelvori::tests {

QString sourcePath(const QString& rel) { return QStringLiteral(ZELV_SOURCE_DIR "/") + rel; }
QString binaryPath(const QString& rel) { return QStringLiteral(ZELV_BINARY_DIR "/") + rel; }

}  // namespace zelvori::tests
