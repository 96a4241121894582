/*
 * Offers a form for role and name and, once the invitation is stored, the code in its place. Both
 * views and their buttons are built up front, and _refresh() chooses between them by whether _code
 * is empty. create() writes the document under a fresh code and sets _code after the write has
 * succeeded, so a code on display is one that was stored. A failed write keeps the form with a
 * message and allows another attempt.
 */
#include "screens/staff/invite_dialog.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "screens/staff/staff_ui.h"
#include "staff/members.h"

#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

// The entries of the role box follow the order of _roles, so an index in one is an index in the
// other; sorting or filtering the box alone would break that.
InviteDialog::InviteDialog(FirebaseRest& rest, std::string kennelId, std::vector<Role> roles, QWidget* parent)
    : ZelvDialog(parent), _rest(&rest), _kennelId(std::move(kennelId)), _roles(std::move(roles)) {
    setObjectName(QStringLiteral("inviteDialog"));
    setFixedWidth(360);
    setTitle(zelvori::tr("inv.create", "Einladung erstellen"));
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);

    _form = new QWidget(content);
    auto* col = new QVBoxLayout(_form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(mutedLine(zelvori::tr("inv.role", "Rolle"), 12, _form));
    _roleBox = new QComboBox(_form);
    _roleBox->setObjectName(QStringLiteral("inviteRole"));
    // Tab and click give the box the focus, the mouse wheel does not.
    _roleBox->setFocusPolicy(Qt::StrongFocus);
    for (Role r : _roles) _roleBox->addItem(roleLabel(r), QString::fromStdString(roleName(r)));
    for (size_t i = 0; i < _roles.size(); ++i)
        if (_roles[i] == _role) _roleBox->setCurrentIndex(static_cast<int>(i));
    // activated reports choices of the user, not setCurrentIndex(), so the preselection above does
    // not write back to _role. The range check covers an index of -1.
    connect(_roleBox, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(_roles.size())) _role = _roles[static_cast<size_t>(i)];
    });
    col->addWidget(_roleBox);
    col->addWidget(mutedLine(zelvori::tr("inv.name", "Name (optional)"), 12, _form));
    _name = new QLineEdit(_form);
    _name->setObjectName(QStringLiteral("inviteName"));
    col->addWidget(_name);
    _messageLabel = new QLabel(_form);
    _messageLabel->setObjectName(QStringLiteral("inviteMessage"));
    _messageLabel->setWordWrap(true);
    _messageLabel->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(this).danger.name()));
    col->addWidget(_messageLabel);
    outer->addWidget(_form);

    _shown = new QWidget(content);
    auto* codeCol = new QVBoxLayout(_shown);
    codeCol->setContentsMargins(0, 0, 0, 0);
    codeCol->setSpacing(10);
    _codeLabel = new QLabel(_shown);
    _codeLabel->setObjectName(QStringLiteral("inviteCode"));
    _codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(22);
    mono.setBold(true);
    _codeLabel->setFont(mono);
    // One piece: a code broken at its hyphen reads as two.
    _codeLabel->setWordWrap(false);
    codeCol->addWidget(_codeLabel);
    auto* share = new QLabel(zelvori::tr("inv.share", "Gib diesen Code der Person. Er gilt 7 Tage und nur einmal."), _shown);
    share->setObjectName(QStringLiteral("inviteShare"));
    share->setWordWrap(true);
    codeCol->addWidget(share);
    outer->addWidget(_shown);
    setContent(content);

    _cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _cancel->setObjectName(QStringLiteral("inviteCancel"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(_cancel);
    _create = styledButton(zelvori::tr("inv.create", "Einladung erstellen"), kFilled);
    _create->setObjectName(QStringLiteral("inviteCreate"));
    connect(_create, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = create(); });
    addAction(_create);
    _copy = styledButton(zelvori::tr("inv.copy", "Code kopieren"), kTextButton);
    _copy->setObjectName(QStringLiteral("inviteCopy"));
    // Copies the same shared form that the label shows, built from kennel id and code, not the
    // bare code. The notice goes over the parent where there is one, so it does not depend on this
    // dialog staying open.
    connect(_copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(staff::inviteSharedForm(_kennelId, _code));
        showToast(parentWidget() ? parentWidget() : this, zelvori::tr("inv.copied", "Code kopiert"));
    });
    addAction(_copy);
    _close = styledButton(zelvori::tr("btn.close", "Schließen"), kFilled);
    _close->setObjectName(QStringLiteral("inviteClose"));
    connect(_close, &QPushButton::clicked, this, &QDialog::accept);
    addAction(_close);
    _refresh();
}

// Brings all widgets in line with _code, _message and _busy, and has to be called after any of
// them changes. The size is adjusted last, since the two views differ in height.
void InviteDialog::_refresh() {
    const bool code = showsCode();
    _form->setVisible(!code);
    _shown->setVisible(code);
    _cancel->setVisible(!code);
    _create->setVisible(!code);
    _copy->setVisible(code);
    _close->setVisible(code);
    _messageLabel->setText(_message);
    _messageLabel->setVisible(!_message.isEmpty());
    _codeLabel->setText(code ? staff::inviteSharedForm(_kennelId, _code) : QString());
    _create->setEnabled(!_busy);
    adjustSize();
}

// The guard makes a second click harmless while a write is running, and ends the matter once a
// code is shown. _busy is set before the first suspension, otherwise two clicks could store two
// invitations.
QCoro::Task<> InviteDialog::create() {
    if (_busy || showsCode() || !_rest) co_return;
    QPointer<InviteDialog> self(this);
    _busy = true;
    _refresh();
    // A new code for every attempt; it is a credential and goes nowhere but into the document.
    const std::string code = staff::newInviteCode();
    // Role, name and author are read before the wait, so changes made in the form during the write
    // do not reach this invitation.
    const Doc invite = staff::inviteDocument(_role, _name->text(), _rest->uid(), zelvori::now().toMSecsSinceEpoch());
    // Carries the error out of the handler, because members may be touched only after the check of
    // self below.
    std::optional<QString> failure;
    try {
        co_await _rest->setDoc("kennels/" + _kennelId + "/invites/" + code, invite);
    } catch (const RestException& e) {
        // Code 0 is shown as a missing connection; another code, such as 403, shows the
        // exception's own text.
        failure = e.code == 0 ? zelvori::tr("ux.s087", "Keine Verbindung.") : e.text();
    }
    // Closing the dialog during the write deletes it, and then neither the flag nor the labels
    // exist any more.
    if (!self) co_return;
    _busy = false;
    if (failure) {
        _message = *failure;
    } else {
        _message.clear();
        // From here on showsCode() is true: _refresh() swaps the form for the code and create()
        // returns at its guard.
        _code = code;
    }
    _refresh();
}

// The dialog deletes itself on closing; the QPointer then turns null instead of dangling.
QCoro::Task<> inviteDialog(QWidget* context, FirebaseRest& rest, std::string kennelId, std::vector<Role> roles) {
    QPointer<InviteDialog> d = new InviteDialog(rest, std::move(kennelId), std::move(roles), context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

}  // namespace zelvori::screens
