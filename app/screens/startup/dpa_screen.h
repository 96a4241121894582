#pragma once
// The data-processing agreement: the screen that reads, accepts and downloads
// it, and the settings card that shows whether the kennel has one.

#include "core/doc.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace zelvori {

class Session;
namespace startup {
class BusyButton;
}

// The proposed file name of a downloaded PDF, reduced to a plain base name:
// no directory parts, no control characters, no leading dots, ending in ".pdf".
QString safePdfName(const QString& proposed);
// "Version <v> · SHA-256 <first 16>…"; a shorter digest is shown whole.
QString dpaVersionLine(const Doc& contract);

class DpaScreen : public QWidget {
    Q_OBJECT
public:
    DpaScreen(Session& session, bool firstRun, bool accepted, QWidget* parent = nullptr);

    const std::optional<Doc>& contract() const { return _contract; }
    const QString& errorText() const { return _error; }
    const QString& acceptanceId() const { return _acceptanceId; }
    bool busy() const { return _busy; }
    bool firstRun() const { return _firstRun; }

    QCoro::Task<> _load();
    QCoro::Task<> _sign();
    QCoro::Task<> _save(std::string kind);
    QCoro::Task<> _finish();

signals:
    // Normal mode: "Weiter" (true) or back (false); the page is then closed.
    void finished(bool result);

private:
    void _rebuild();
    void _refreshReading();
    void _close(bool result);
    QWidget* _readingView();
    QWidget* _doneView();
    QWidget* _loadingView();
    Session& _session;
    bool _firstRun;
    bool _accepted;
    std::optional<Doc> _contract;
    QString _error;
    bool _confirmAuth = false;
    bool _confirmAccept = false;
    bool _busy = false;
    QString _acceptanceId;
    QVBoxLayout* _host = nullptr;
    QPointer<QWidget> _view;
    QPointer<QCheckBox> _auth;
    QPointer<QCheckBox> _accept;
    QPointer<startup::BusyButton> _signButton;
    QPointer<QLabel> _errorLabel;
};

class DpaCard : public QWidget {
    Q_OBJECT
public:
    DpaCard(Session& session, bool hideWhenDone, QWidget* parent = nullptr);

    bool loaded() const { return _loaded; }
    const std::optional<Doc>& dpa() const { return _dpa; }
    // Whether the card is shown by its rules (visibility also needs a shown parent).
    bool shown() const { return _shown; }

    QCoro::Task<> _read();
    void _open();

signals:
    void readDone();

private:
    void _rebuild();
    Session& _session;
    bool _hideWhenDone;
    bool _loaded = false;
    bool _shown = false;
    std::optional<Doc> _dpa;
    QVBoxLayout* _host = nullptr;
    QPointer<QWidget> _card;
};

}  // namespace zelvori
