/*
 * Answers the audio channel: it plays a WAV sent as Base64 text or sounds the system alert.
 * Playing and alerting go through a backend whose functions can be replaced one by one; an empty
 * one gets the Qt version.
 */
#include "plugins/plugins.h"

#include <QApplication>
#include <QDir>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>

namespace zelvori::host {

namespace {
bool playWithQt(const QByteArray& wav) {
    // QSoundEffect plays files; the generated sound is written to a temporary one.
    static QTemporaryFile* file = nullptr;
    static QSoundEffect* effect = nullptr;
    delete effect;
    delete file;
    file = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/zelvori-sound-XXXXXX.wav"));
    if (!file->open() || file->write(wav) != wav.size()) return false;
    // The effect opens the file by name, so buffered bytes must be written out first.
    file->flush();
    effect = new QSoundEffect;
    effect->setSource(QUrl::fromLocalFile(file->fileName()));
    effect->play();
    // Loading may still be going on, so true means only that no error is known yet.
    return effect->status() != QSoundEffect::Error;
}
}  // namespace

void registerAudioPlugin(PluginRegistrar* registrar, AudioBackend backend) {
    if (!backend.play) backend.play = playWithQt;
    if (!backend.alert) backend.alert = [] { QApplication::beep(); };
    registrar->setMethodHandler(engine::kAudioChannel, [backend](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        if (method == "playWav") {
            const std::string data = args.is_object() && args.contains("data") && args["data"].is_string() ? args["data"].get<std::string>() : "";
            const QByteArray wav = QByteArray::fromBase64(QByteArray::fromStdString(data));
            // Data that is absent, not a string or decodes to nothing gives false without calling
            // the backend. "UklGRg==" decodes to the four bytes "RIFF" and would be passed on.
            reply(!wav.isEmpty() && backend.play(wav), {});
        } else if (method == "alert") {
            backend.alert();
            reply(true, {});
        } else {
            reply(nullptr, {"unimplemented", method});
        }
    });
}

}  // namespace zelvori::host
