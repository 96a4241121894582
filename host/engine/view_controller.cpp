/*
 * Loads the application library, finds its entry function and draws the view that the entry fills.
 * The constructor only prepares: on failure it stores an error text and leaves the entry and view
 * null. The app's entry runs later, in the first frame requested through forceRedraw, so plugins
 * can register their handlers before it.
 */
#include "engine/view_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "version.h"

namespace zelvori::host {

QString EngineProject::resolve(const QString& path) const {
    // With baseDir "/opt/x", "data/app.so" becomes "/opt/x/data/app.so"; an absolute path ignores
    // baseDir.
    if (QDir::isAbsolutePath(path)) return path;
    const QString base = baseDir.isEmpty() ? QCoreApplication::applicationDirPath() : baseDir;
    return QDir(base).absoluteFilePath(path);
}

// The engine's view: the single child of the main window, parent of the app's root view.
class EngineView : public QWidget {
public:
    using QWidget::QWidget;
};

EngineViewController::EngineViewController(int width, int height, const EngineProject& project) : _project(project) {
    const QString path = _project.resolve(_project.appLibraryPath);
    if (!QFileInfo::exists(path)) {
        _error = QStringLiteral("application code not found: ") + path;
        return;
    }
    _library.setFileName(path);
    if (!_library.load()) {
        _error = _library.errorString();
        return;
    }
    // The cast checks no signature: the library must export this symbol with exactly the type
    // EntryFn.
    _entry = reinterpret_cast<engine::EntryFn>(_library.resolve(engine::kEntrySymbol));
    if (!_entry) {
        _error = QStringLiteral("application code has no entry: ") + path;
        return;
    }
    _view = new EngineView;
    _view->resize(width, height);
    auto* layout = new QVBoxLayout(_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _context.arguments = _project.entryArguments;
    _context.assetsDir = _project.resolve(_project.assetsPath).toStdString();
    _context.version = kVersionText;
    // Points into this controller, so the app may use the context's messenger only while the
    // controller lives.
    _context.messenger = &_messenger;
}

EngineViewController::~EngineViewController() {
    // The library stays mapped: objects it registered with Qt may outlive the view.
    delete _view.data();
}

QWidget* EngineViewController::view() const { return _view; }

void EngineViewController::setNextFrameCallback(std::function<void()> callback) {
    _nextFrame.push_back(std::move(callback));
}

void EngineViewController::forceRedraw() {
    // Requests made before the pending frame runs are merged into that one frame.
    if (!_view || _framePending) return;
    _framePending = true;
    QTimer::singleShot(0, _view, [this] { _frame(); });
}

void EngineViewController::reloadSystemFonts() {
    if (_view) _view->update();
}

PluginRegistrar* EngineViewController::registrarForPlugin(const std::string& name) {
    auto& slot = _registrars[name];
    if (!slot) slot = std::make_unique<PluginRegistrar>(name, &_messenger, _view);
    return slot.get();
}

void EngineViewController::_frame() {
    // Cleared first, so a redraw requested while this frame runs schedules another one.
    _framePending = false;
    if (!_view) return;
    if (!_started) {
        // Set before the call, so a failed entry is not tried again by later frames.
        _started = true;
        QWidget* root = _entry(&_context, _view);
        if (!root) {
            _error = QStringLiteral("application entry failed");
            // A failed entry ends the frame here: nothing is counted as drawn and the next-frame
            // callbacks stay queued.
            if (_onFailure) _onFailure();
            return;
        }
        _view->layout()->addWidget(root);
    }
    // Draw a frame even while the window is hidden, so it is shown with content.
    _view->ensurePolished();
    if (_view->layout()) _view->layout()->activate();
    // An image without pixels cannot be painted on, so an empty view still gets 1 by 1.
    QImage frame(_view->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    _view->render(&frame);
    ++_frames;
    // The list is taken out before it runs, so a callback that registers another one defers it to
    // the next frame instead of changing the list being walked.
    auto callbacks = std::move(_nextFrame);
    _nextFrame.clear();
    for (auto& cb : callbacks) cb();
}

}  // namespace zelvori::host
