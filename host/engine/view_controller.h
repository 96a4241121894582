#pragma once
// Loads the app library, runs its entry and owns the view it draws into.

#include "engine/engine_project.h"
#include "engine/messenger.h"
#include "engine/plugin_registrar.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zelvori::host {

class EngineView;

class EngineViewController {
public:
    // A view of the given pixel size for the project. When the library cannot be
    // loaded or has no entry, `hasEngine()` is false.
    EngineViewController(int width, int height, const EngineProject& project);
    ~EngineViewController();

    bool hasEngine() const { return _entry != nullptr; }
    bool hasView() const { return _view != nullptr; }
    QWidget* view() const;
    const QString& loadError() const { return _error; }

    // Runs once, after the next frame has been drawn.
    void setNextFrameCallback(std::function<void()> callback);
    // Asks for a frame now (the first frame also runs the app's entry).
    void forceRedraw();
    void reloadSystemFonts();
    // Called when the app's entry fails to build its view.
    void setFailureCallback(std::function<void()> callback) { _onFailure = std::move(callback); }

    PluginRegistrar* registrarForPlugin(const std::string& name);
    EngineMessenger* messenger() { return &_messenger; }
    int framesDrawn() const { return _frames; }

private:
    void _frame();

    EngineProject _project;
    QLibrary _library;
    engine::EntryFn _entry = nullptr;
    EngineMessenger _messenger;
    engine::EntryContext _context;
    QPointer<QWidget> _view;
    bool _started = false;
    bool _framePending = false;
    int _frames = 0;
    QString _error;
    std::vector<std::function<void()>> _nextFrame;
    std::function<void()> _onFailure;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> _registrars;
};

}  // namespace zelvori::host
