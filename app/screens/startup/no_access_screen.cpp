/*
 * Lays out the ways on for a user without access: join with a code, found a kennel, pass the user
 * ID to an admin, or sign out. The own name at the top serves both joining and founding. _redeem()
 * and _create() lock the two action buttons, wait for the session and unlock them again. Errors
 * don't come back as results: the session keeps the text, and its changed signal makes _refresh()
 * copy it into the error line.
 */
#include "screens/startup/no_access_screen.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "data/kennel_onboarding.h"
#include "data/session.h"
#include "screens/shell/page_stack.h"
#include "screens/startup/startup_ui.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvori {

namespace {

// Adds label, 4 px gap, edit field and 12 px gap to the column and returns the field. The name
// becomes the object name, by which the tests find it.
QLineEdit* field(const char* name, const QString& label, QVBoxLayout* col, QWidget* parent) {
    col->addWidget(new QLabel(label, parent));
    col->addSpacing(4);
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    col->addWidget(e);
    col->addSpacing(12);
    return e;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = startup::textLabel(text, parent, 16, QFont::DemiBold);
    l->setProperty("heading", true);
    return l;
}

}  // namespace

NoAccessScreen::NoAccessScreen(Session& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("noAccessScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    QWidget* body = new QWidget(this);
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    // centeredColumn() sets col, so the parent widget for the controls can be read only after this
    // call.
    bodyCol->addWidget(startup::centeredColumn(body, 520, 24, &col));
    outer->addWidget(titledPage(zelvori::tr("ui.kein_zugang_84", "Kein Zugang"), body, false, this));
    QWidget* box = col->parentWidget();

    _name = field("ownName", zelvori::tr("ui.dein_name_88", "Dein Name"), col, box);
    col->addSpacing(8);
    col->addWidget(heading(zelvori::tr("inv.have", "Ich habe einen Einladungscode"), box));
    col->addSpacing(8);
    _code = field("inviteCode", zelvori::tr("inv.code", "Einladungscode"), col, box);
    _code->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _join = styledButton(zelvori::tr("inv.redeem", "Beitreten"), kFilled, box);
    _join->setObjectName(QStringLiteral("redeem"));
    connect(_join, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _redeem(); });
    col->addWidget(_join);
    col->addSpacing(24);
    col->addWidget(divider(box));
    col->addSpacing(12);

    col->addWidget(heading(zelvori::tr("inv.new_biz", "Neuen Betrieb anlegen"), box));
    col->addSpacing(8);
    _kennelName = field("kennelName", zelvori::tr("inv.biz_name", "Betriebsname"), col, box);
    _kennelId = field("kennelId", zelvori::tr("inv.biz_id", "Betriebs-ID (a–z, 0–9, Bindestrich)"), col, box);
    _kennelId->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // textEdited fires for the user's typing only, not for setText.
    connect(_kennelName, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Proposes an ID with each keystroke: "Nordlicht Ä-Team" gives "nordlicht-a-team". As
        // setText() doesn't fire textEdited, the proposal isn't mistaken for a hand edit.
        if (!_idEdited) _kennelId->setText(_slug(text));
    });
    // Nothing sets the flag back, so even an emptied ID field gets no new proposals.
    connect(_kennelId, &QLineEdit::textEdited, this, [this] { _idEdited = true; });

    _error = startup::errorLabel(box);
    col->addWidget(_error);
    col->addSpacing(8);
    _createButton = styledButton(zelvori::tr("ui.kennel_anlegen_und_mic_89", "Kennel anlegen und mich als Admin eintragen"), kFilled, box);
    _createButton->setObjectName(QStringLiteral("createKennel"));
    // The tonal variant: the accent as a light surface.
    const auto& c = ZelvColors::of(this);
    // The alpha lets the page colour shine through; the dark theme takes 0.30 instead of 0.16.
    // HexArgb below is needed because the plain name() would drop the alpha.
    QColor tonal = c.accent;
    tonal.setAlphaF(c.isDark ? 0.30 : 0.16);
    _createButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; }"
                                                "QPushButton:disabled { color: %3; }")
                                     .arg(tonal.name(QColor::HexArgb), c.text.name(), c.muted.name()));
    connect(_createButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _create(); });
    col->addWidget(_createButton);
    col->addSpacing(24);

    auto* ask = startup::textLabel(
        zelvori::tr("ui.bitte_einen_admin_dich_86", "Bitte einen Admin, dich mit folgender Benutzer-ID als Mitglied einzutragen:"), box, 12);
    ask->setProperty("muted", true);
    col->addWidget(ask);
    col->addSpacing(4);
    // Read once when the screen is built; later changes don't update the label.
    auto* uid = new QLabel(QString::fromStdString(_session.rest().uid()), box);
    uid->setObjectName(QStringLiteral("uid"));
    uid->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    uid->setFont(mono);
    uid->setWordWrap(true);
    col->addWidget(uid);
    col->addSpacing(16);
    auto* logout = styledButton(zelvori::tr("ui.abmelden_65", "Abmelden"), kOutlined, box);
    logout->setObjectName(QStringLiteral("logout"));
    // _setBusy() leaves this button alone, so signing out stays possible while a join or creation
    // is under way.
    connect(logout, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _session.logout(false); });
    col->addWidget(logout);
    col->addStretch(1);

    connect(&_session, &Session::changed, this, &NoAccessScreen::_refresh);
    _refresh();
}

void NoAccessScreen::_refresh() { startup::setErrorText(_error, _session.error()); }

// The handlers don't test _busy themselves; disabling both buttons is what keeps a second join or
// creation from starting. The text fields stay editable.
void NoAccessScreen::_setBusy(bool busy) {
    _busy = busy;
    _join->setEnabled(!busy);
    _createButton->setEnabled(!busy);
}

// The lock is set before the first suspension, so it holds as soon as the click handler returns. A
// successful join can replace this screen while the coroutine waits, hence the QPointer test
// before unlocking.
QCoro::Task<> NoAccessScreen::_redeem() {
    QPointer<NoAccessScreen> self(this);
    _setBusy(true);
    co_await _session.redeemInvite(_code->text(), _name->text());
    if (self) _setBusy(false);
}

// Works like _redeem(). Kennel name and own name are trimmed here, while the ID is handed over
// just as it stands in the field.
QCoro::Task<> NoAccessScreen::_create() {
    QPointer<NoAccessScreen> self(this);
    _setBusy(true);
    co_await _session.createKennel(_kennelName->text().trimmed(), _name->text().trimmed(), _kennelId->text());
    if (self) _setBusy(false);
}

}  // namespace zelvori
