/*
 * Turns the command line into app arguments, runs the main window and connects the plugins to the
 * engine. runHost needs an existing QApplication, because it builds widgets and enters the event
 * loop.
 */
#include "host_main.h"

#include "plugins/plugins.h"

#include <QApplication>
#include <QStringDecoder>

namespace zelvori::host {

std::vector<std::string> entryArguments(int argc, const char* const* argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) {
            // A null entry becomes an empty string, so later arguments keep their positions.
            out.emplace_back();
            continue;
        }
        const QByteArray bytes(arg);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Decoding happens in this conversion to QString, so hasError() is meaningful only after
        // it. The text itself is not used; the original bytes are passed on.
        const QString text = decoder.decode(bytes);
        out.push_back(decoder.hasError() ? std::string() : bytes.toStdString());
    }
    return out;
}

int runHost(const EngineProject& project, const PluginRegistrant& plugins) {
    EngineWindow window(project, plugins);
    // Returns before the event loop starts, since without a window nothing would end it.
    if (!window.open(QStringLiteral("zelvori"), QPoint(10, 10), QSize(1280, 720))) return 1;
    window.setQuitOnClose(true);
    const int code = QApplication::exec();
    return code;
}

void registerHostPlugins(EngineViewController& controller) {
    registerDeepLinksPlugin(controller.registrarForPlugin("deep_links"));
    registerAudioPlugin(controller.registrarForPlugin("audio"));
    registerFileSelectorPlugin(controller.registrarForPlugin("file_selector"));
    registerGeolocationPlugin(controller.registrarForPlugin("geolocation"));
    registerPrintingPlugin(controller.registrarForPlugin("printing"));
    registerUrlLauncherPlugin(controller.registrarForPlugin("url_launcher"));
}

}  // namespace zelvori::host
