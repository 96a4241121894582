#pragma once
// The root view: owns the session for the whole run and shows the screen its
// state calls for, with the theme and zoom of the user settings.

#include "screens/app/root_screens.h"
#include "screens/app/root_session.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace zelvori {

class ZelvoriApp : public QWidget {
    Q_OBJECT
public:
    explicit ZelvoriApp(std::unique_ptr<RootSession> session, QWidget* parent = nullptr);
    ~ZelvoriApp() override;

    RootSession& session() const { return *_session; }
    RootScreen currentScreen() const { return _current; }
    QWidget* currentView() const { return _view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _applySettings();
    void _showScreen();
    std::unique_ptr<RootSession> _session;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _view;
    RootScreen _current = RootScreen::login;
    bool _hasView = false;
    bool _restored = false;
    int _settingsListener = 0;
};

}  // namespace zelvori
