#pragma once
#include <QString>

class QWidget;

namespace zelvori::tests {

// Grabs the widget into build/screenshots/<name>.png and returns the path.
QString saveScreenshot(QWidget* widget, const QString& name);

}  // namespace zelvori::tests
