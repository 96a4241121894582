// The settings file read at every start, and the kennel configuration.
#include "fuzz_target.h"

#include "core/json_input.h"
#include "core/settings.h"
#include "settings/cfg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zelvori;

ZELV_FUZZ_TARGET(settings) {
    fuzz::ensureApp();
    // One directory serves the whole process; each input overwrites the same file, and Truncate
    // removes the tail of a longer one before it.
    static QTemporaryDir dir;
    auto& settings = AppSettings::instance();
    settings.setSettingsDir(dir.path());
    {
        // The block closes the file, which flushes the bytes to disk before load() reads them.
        QFile f(settings.settingsPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    settings.resetForTests();
    settings.load();
    (void)settings.toJson().dump();
    const auto doc = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (doc) (void)Cfg::from(&*doc, "Nordlicht");
    return 0;
}
