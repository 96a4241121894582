#pragma once
// The contract between the engine layer (in the host program) and the app
// library it loads. Nothing else is shared between the two: the app reaches
// the platform only through the named channels of the messenger.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class QWidget;

namespace zelvori::engine {

// Messages on a channel use the engine's standard codec: JSON values.
using Value = nlohmann::ordered_json;

struct ChannelError {
    std::string code;
    std::string message;
};

// Called exactly once with the result, or with an error (code not empty).
using ReplyFn = std::function<void(const Value& result, const ChannelError& error)>;
// Receives a method call on a channel; must call reply once.
using MethodHandler = std::function<void(const std::string& method, const Value& args, ReplyFn reply)>;

// Carries calls between the application code and the plugins.
class Messenger {
public:
    virtual ~Messenger() = default;
    // Calls `method` on the plugin side of `channel`. Without a plugin the
    // reply carries the error code "unimplemented".
    virtual void invoke(const std::string& channel, const std::string& method, const Value& args, ReplyFn reply) = 0;
    // Sets (or clears, with an empty handler) the app-side receiver of calls
    // that a plugin makes on `channel` (deep links, position updates, ...).
    virtual void setAppHandler(const std::string& channel, MethodHandler handler) = 0;
};

// Standard channel names of the host's plugins.
inline constexpr const char* kDeepLinksChannel = "zelvori/deep_links";
inline constexpr const char* kAudioChannel = "zelvori/audio";
inline constexpr const char* kFileSelectorChannel = "zelvori/file_selector";
inline constexpr const char* kGeolocationChannel = "zelvori/geolocation";
inline constexpr const char* kPrintingChannel = "zelvori/printing";
inline constexpr const char* kUrlLauncherChannel = "zelvori/url_launcher";
// Host -> app: "closeRequested" before the main window closes; the app answers
// true to close or false to keep the window. Without an answer the window closes.
inline constexpr const char* kLifecycleChannel = "zelvori/lifecycle";

inline constexpr int kEntryApiVersion = 1;

// What the engine hands the app's entry.
struct EntryContext {
    int apiVersion = kEntryApiVersion;
    std::vector<std::string> arguments;  // command-line arguments, program path left out
    std::string assetsDir;               // absolute path of the asset directory
    std::string version;                 // "1.0.2+10"
    Messenger* messenger = nullptr;      // lives as long as the view
};

// The app library exports this symbol. It builds the app's root view as a child
// of `parent` (the engine's view) and returns it, or nullptr on failure.
using EntryFn = QWidget* (*)(const EntryContext* context, QWidget* parent);
inline constexpr const char* kEntrySymbol = "zelvori_app_entry";

}  // namespace zelvori::engine
