#pragma once
// The version and update card and the about card of the account view.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/update_check.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvori {

class Session;

// The installed version as the about and update cards show it.
inline constexpr const char* kAppVersion = "1.0.2";
inline constexpr int kAppBuild = 10;

class UpdateBlock : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBlock(Session& session, QWidget* parent = nullptr);
    ~UpdateBlock() override;

    // The manual check; completes when its message or update is shown.
    QCoro::Task<> check();
    bool checking() const { return _checking; }
    const QString& messageText() const { return _message; }
    const std::optional<UpdateInfo>& found() const { return _found; }
    QPushButton* checkButton() const { return _checkButton; }

    // The manifest address (tests point it at the emulator).
    void setManifestUrl(const QString& url) { _url = url; }

private:
    void _rebuild();
    Session& _session;
    QVBoxLayout* _host = nullptr;
    QWidget* _card = nullptr;
    QPushButton* _checkButton = nullptr;
    QString _url;
    bool _checking = false;
    QString _message;
    std::optional<UpdateInfo> _found;
};

class AboutBlock : public QWidget {
    Q_OBJECT
public:
    explicit AboutBlock(QWidget* parent = nullptr);
};

}  // namespace zelvori
