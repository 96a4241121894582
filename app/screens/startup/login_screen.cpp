/*
 * Builds the sign-in form and hands its input to the session, which owns the sign-in state. Enter
 * and the main button lead to submit(), which starts a session task and does not wait for it. The
 * session's changed signal then runs _refresh(), which derives texts, locks and the error line
 * from the session and the _signUp flag. The password reset takes another path: sendReset() calls
 * the REST client itself and answers with a toast. When no logo image can be loaded, a mark is
 * painted in its place.
 */
#include "screens/startup/login_screen.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/session.h"
#include "screens/startup/startup_ui.h"

#include <QFile>
#include <algorithm>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori {

namespace {

// The logo asset at `height` px; a drawn mark with the name when it is missing.
QPixmap logo(int height, qreal dpr) {
    const QString dir = AppSettings::instance().assetsDir();
    QPixmap file;
    // A file that exists but can't be decoded makes load() return false, so it ends in the drawn
    // mark below as well.
    if (!dir.isEmpty() && QFile::exists(dir + QStringLiteral("/logo.png")) && file.load(dir + QStringLiteral("/logo.png"))) {
        // Scales to device pixels and then tags the pixmap with the ratio: height 150 at ratio 2
        // gives 300 pixel rows shown as 150 logical ones. Without the tag the logo would come out
        // twice as tall.
        QPixmap scaled = file.scaledToHeight(qRound(height * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        return scaled;
    }
    // With height 150 the mark gets side 100, the font 150 - 100 - 10 = 40 pixels, and the name a
    // strip 46 high from y = 104.
    const int side = height * 2 / 3;
    QFont f;
    f.setPixelSize(height - side - 10);
    f.setWeight(QFont::Bold);
    const QString name = QStringLiteral("Zelvori");
    const int width = std::max(side, QFontMetrics(f).horizontalAdvance(name) + 8);
    QPixmap pm(QSize(width, height) * dpr);
    pm.fill(Qt::transparent);
    // The ratio is set before the painter opens, so the drawing below works in logical
    // coordinates.
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark is laid out on a grid of 32 units; side 100 makes one unit 3.125 and the stroke 10
    // wide.
    const qreal s = side / 32.0;
    p.translate((width - side) / 2.0, 0);
    QPainterPath box;
    box.addRoundedRect(QRectF(1, 1, side - 2, side - 2), 8 * s, 8 * s);
    p.fillPath(box, QColor(0xFF1F6FB8));
    p.setPen(QPen(Qt::white, 3.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(9 * s, 10 * s), QPointF(23 * s, 10 * s), QPointF(9 * s, 22 * s), QPointF(23 * s, 22 * s)}));
    // Drops the centring shift of the mark, because the text rectangle already spans the whole
    // width from x = 0.
    p.resetTransform();
    p.setFont(f);
    p.setPen(QColor(0xFF1F6FB8));
    p.drawText(QRectF(0, side + 4, width, height - side - 4), Qt::AlignCenter, name);
    return pm;
}

}  // namespace

LoginScreen::LoginScreen(Session& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("loginScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    // centeredColumn() hands the column layout back through col; the widget that carries it
    // becomes the parent of the controls below.
    outer->addWidget(startup::centeredColumn(this, 420, 24, &col));
    QWidget* box = col->parentWidget();
    col->addStretch(1);

    auto* logoLabel = new QLabel(box);
    logoLabel->setObjectName(QStringLiteral("logo"));
    logoLabel->setAlignment(Qt::AlignCenter);
    logoLabel->setPixmap(logo(150, devicePixelRatioF()));
    col->addWidget(logoLabel);
    col->addSpacing(8);
    auto* subtitle = startup::textLabel(zelvori::tr("app.subtitle", "Die Kennel-App für Schlittenhundebetriebe"), box, 15);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setProperty("muted", true);
    col->addWidget(subtitle);
    col->addSpacing(24);

    col->addWidget(new QLabel(zelvori::tr("field.email", "E-Mail"), box));
    col->addSpacing(4);
    _email = new QLineEdit(box);
    _email->setObjectName(QStringLiteral("email"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    col->addWidget(_email);
    col->addSpacing(12);

    col->addWidget(new QLabel(zelvori::tr("ui.passwort_73", "Passwort"), box));
    col->addSpacing(4);
    _password = new QLineEdit(box);
    _password->setObjectName(QStringLiteral("password"));
    _eye = new QToolButton(_password);
    _eye->setObjectName(QStringLiteral("eye"));
    _eye->setCursor(Qt::PointingHandCursor);
    _eye->setAutoRaise(true);
    _eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0 6px; }"));
    auto* eyeRow = new QHBoxLayout(_password);
    eyeRow->setContentsMargins(0, 0, 2, 0);
    eyeRow->addStretch(1);
    eyeRow->addWidget(_eye);
    // Keeps typed text from running under the eye button, which lies inside the field.
    _password->setTextMargins(0, 0, 34, 0);
    connect(_eye, &QToolButton::clicked, this, [this] { _setObscure(!_obscure); });
    // Enter doesn't pass through the main button, so the button's disabled state can't stop a
    // second request; the busy check does.
    connect(_password, &QLineEdit::returnPressed, this, [this] {
        if (!busy()) submit();
    });
    col->addWidget(_password);
    col->addSpacing(8);
    _error = startup::errorLabel(box);
    col->addWidget(_error);
    col->addSpacing(12);

    _main = new startup::BusyButton(QString(), kFilled, 20, box);
    _main->button()->setObjectName(QStringLiteral("mainButton"));
    connect(_main->button(), &QPushButton::clicked, this, [this] {
        if (!busy()) submit();
    });
    col->addWidget(_main);
    col->addSpacing(8);
    _switch = styledButton(QString(), kTextButton, box);
    _switch->setObjectName(QStringLiteral("modeSwitch"));
    connect(_switch, &QPushButton::clicked, this, [this] {
        _signUp = !_signUp;
        _refresh();
    });
    col->addWidget(_switch, 0, Qt::AlignHCenter);
    _forgot = styledButton(zelvori::tr("auth.forgot", "Passwort vergessen?"), kTextButton, box);
    _forgot->setObjectName(QStringLiteral("forgot"));
    connect(_forgot, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = sendReset(); });
    col->addWidget(_forgot, 0, Qt::AlignHCenter);
    col->addStretch(2);

    // This call and _refresh() below touch the widgets made above, so they come last. They fill in
    // the echo mode, icon, texts and locks that were left open.
    _setObscure(true);
    connect(&_session, &Session::changed, this, &LoginScreen::_refresh);
    _refresh();
}

bool LoginScreen::busy() const { return _session.state() == SessionState::loading; }

// Keeps the flag, echo mode, input hints and icon in step. The icon stands for what a click will
// do: "visibility" while the text is hidden.
void LoginScreen::_setObscure(bool on) {
    _obscure = on;
    _password->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    // No predictive text or substitutions while hidden.
    _password->setInputMethodHints(on ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                                      : Qt::ImhNoAutoUppercase);
    const QColor c = ZelvColors::of(this).muted;
    _eye->setIcon(zelvIcon(on ? "visibility" : "visibility_off", c, 20));
    _eye->setIconSize(QSize(20, 20));
}

// Recomputes the controls from the session and _signUp, so it can run after a change in either.
// The two text fields are left alone: they keep their content across a mode switch or a failed
// sign-in and stay editable while busy.
void LoginScreen::_refresh() {
    const bool b = busy();
    startup::setErrorText(_error, _session.error());
    _main->setText(_signUp ? zelvori::tr("auth.signup", "Konto erstellen") : zelvori::tr("ui.anmelden_74", "Anmelden"));
    _main->setBusy(b);
    _main->button()->setEnabled(!b);
    _switch->setText(_signUp ? zelvori::tr("auth.login_link", "Schon ein Konto? Anmelden")
                             : zelvori::tr("auth.signup_link", "Neu hier? Konto erstellen"));
    _switch->setEnabled(!b);
    _forgot->setVisible(!_signUp);
    _forgot->setEnabled(!b);
    _eye->setEnabled(!b);
}

// Doesn't check busy() itself; the two handlers in the constructor do. The address goes on as
// typed, while sendReset() trims it.
void LoginScreen::submit() {
    const QString email = _email->text();
    const QString password = _password->text();
    // The session reports through its state and error; the root swaps screens.
    if (_signUp) {
        [[maybe_unused]] auto t = _session.signUp(email, password);
    } else {
        [[maybe_unused]] auto t = _session.login(email, password);
    }
}

// The address is read before the first suspension, because the form may be gone when the reply
// arrives. After co_await the code uses only locals and tests the QPointer before showing the
// toast.
QCoro::Task<> LoginScreen::sendReset() {
    QPointer<LoginScreen> self(this);
    const QString email = _email->text().trimmed();
    if (email.isEmpty()) {
        showToast(this, zelvori::tr("auth.forgot_mail", "Bitte oben deine E-Mail-Adresse eintragen."));
        co_return;
    }
    FirebaseRest& rest = _session.rest();
    QString text;
    try {
        co_await rest.sendPasswordReset(email.toStdString());
        text = zelvori::tr("auth.forgot_sent", "Wenn es ein Konto gibt, wurde eine Mail zum Zurücksetzen gesendet.");
    } catch (const RestException& e) {
        // Code 0 is reported as a missing connection, every other code as a failed send.
        text = e.code == 0 ? zelvori::tr("ux.s087", "Keine Verbindung.") : zelvori::tr("auth.forgot_fail", "Senden nicht möglich.");
    } catch (const std::exception&) {
        text = zelvori::tr("auth.forgot_fail", "Senden nicht möglich.");
    }
    if (self) showToast(self, text);
}

}  // namespace zelvori
