#include "screens/app/zelvori_app.h"

#include "core/settings.h"
#include "core/ui/qt_language.h"
#include "core/ui/theme.h"

#include <QVBoxLayout>

namespace zelvori {

ZelvoriApp::ZelvoriApp(std::unique_ptr<RootSession> session, QWidget* parent) : QWidget(parent), _session(std::move(session)) {
    setObjectName(QStringLiteral("rootView"));
    setAttribute(Qt::WA_StyledBackground);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _session->setParent(nullptr);
    connect(_session.get(), &RootSession::changed, this, [this] { _showScreen(); });
    _settingsListener = AppSettings::instance().addListener([this] { _applySettings(); });
    _applySettings();
    _showScreen();
}

ZelvoriApp::~ZelvoriApp() {
    AppSettings::instance().removeListener(_settingsListener);
    // Screens hold references to the session: they go first.
    delete _view;
}

void ZelvoriApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window()) window()->setWindowTitle(QStringLiteral("Zelvori"));
    if (!_restored) {
        _restored = true;
        _session->restore();
    }
}

void ZelvoriApp::_applySettings() {
    const AppSettings& s = AppSettings::instance();
    // In place: the root screen stays (the shell keeps its tab, pages and
    // input); screens that show texts or units follow the settings themselves.
    applyZelvTheme(s.themeMode(), s.zoom());
    applyQtLanguage(s.lang());
}

void ZelvoriApp::_showScreen() {
    const RootScreen next = rootScreenFor(_session->state(), _session->noticeAccepted());
    if (_hasView && next == _current && _view) return;
    if (_view) {
        _layout->removeWidget(_view);
        // Out of sight at once; it is deleted only when the event loop comes round.
        _view->hide();
        _view->deleteLater();
    }
    _current = next;
    _view = buildRootScreen(next, *_session, this);
    _layout->addWidget(_view);
    _view->show();
    _hasView = true;
}

}  // namespace zelvori
