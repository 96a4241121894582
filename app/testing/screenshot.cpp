/*
 * Renders a widget into a PNG under the build tree's screenshots folder, which is created first
 * because QPixmap::save makes no missing folders.
 */
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace zelvori::tests {

QString saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = binaryPath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

}  // namespace zelvori::tests
