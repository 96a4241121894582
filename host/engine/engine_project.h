#pragma once
// What the engine needs to know to run the application code.

#include <QString>
#include <string>
#include <vector>

namespace zelvori::host {

struct EngineProject {
    // Paths relative to the program's folder; the engine resolves them.
    QString assetsPath = QStringLiteral("data/assets");
    QString icuDataPath = QStringLiteral("data/icudtl.dat");  // kept for layout parity; Qt brings its own ICU
    QString appLibraryPath = QStringLiteral("data/app.so");
    std::vector<std::string> entryArguments;
    // Where relative paths start; the program's folder unless set (tests set it).
    QString baseDir;

    QString resolve(const QString& path) const;
};

}  // namespace zelvori::host
