#pragma once
// The host's platform plugins. Each answers calls on its channel (see
// zelvori/engine.h for the names) and has a backend that tests replace.

#include "engine/plugin_registrar.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QGeoPositionInfoSource;
class QObject;

namespace zelvori::host {

// Deep links "zelvori://...": "getInitialLink" -> text or null; later links
// arrive at the app as "onLink" {"link": text}.
void registerDeepLinksPlugin(PluginRegistrar* registrar);
// The first zelvori:// argument of the command line, if any.
std::optional<QString> initialDeepLink(const std::vector<std::string>& arguments);

// Audio: "playWav" {"data": base64 WAV} -> true when playback started;
// "alert" plays the system alert sound.
struct AudioBackend {
    std::function<bool(const QByteArray& wav)> play;
    std::function<void()> alert;
};
void registerAudioPlugin(PluginRegistrar* registrar, AudioBackend backend = {});

// File selection: "openFile" {"title","filters":[...],"directory"} -> path or null;
// "saveFile" {"title","suggestedName","filters","directory"} -> path or null;
// "getDirectory" {"title"} -> path or null.
struct FileSelectorBackend {
    std::function<QString(const QString& title, const QString& directory, const QString& filter)> openFile;
    std::function<QString(const QString& title, const QString& suggested, const QString& filter)> saveFile;
    std::function<QString(const QString& title)> directory;
};
void registerFileSelectorPlugin(PluginRegistrar* registrar, FileSelectorBackend backend = {});

// Geolocation: "getCurrentPosition" {"timeoutMs"} -> {"lat","lng","accuracy","altitude","speed","time"}
// or error "unavailable"; "status" and "requestPermission" -> "granted", "off" (no
// source), "denied" (access refused) or "unsupported"; "startUpdates"/"stopUpdates";
// updates arrive as "position", stream failures as "error" {"code","message"}.
struct GeolocationBackend {
    std::function<QGeoPositionInfoSource*(QObject* parent)> create;  // null: the system's default source
};
void registerGeolocationPlugin(PluginRegistrar* registrar, GeolocationBackend backend = {});

// Printing: "printPdf" {"path","name"} -> true when sent to a printer, false when cancelled.
struct PrintingBackend {
    std::function<bool(const QString& path, const QString& name)> printPdf;
};
void registerPrintingPlugin(PluginRegistrar* registrar, PrintingBackend backend = {});

// URL launching: "launch" {"url"} -> bool; "canLaunch" {"url"} -> bool;
// "reveal" {"path"} -> bool: shows an existing file (absolute path) in the
// file manager, or else opens its folder.
struct UrlLauncherBackend {
    std::function<bool(const QString& url)> open;
    std::function<void(const QString& path, std::function<void(bool shown)> done)> reveal;
};
void registerUrlLauncherPlugin(PluginRegistrar* registrar, UrlLauncherBackend backend = {});

}  // namespace zelvori::host

namespace zelvori::host {
// Hands `link` to an already running zelvori; true when one took it.
bool forwardLinkToRunningInstance(const QString& link);
}
