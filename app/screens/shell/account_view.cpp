/*
 * Builds the account page in two parts: a profile row and settings block that are made once, and a
 * lower box that is made again through _buildRest when settings change. The constructor lays out
 * the scrolling column and registers that rebuild. The three rows at the foot of the box start
 * coroutines that ask first and then call the session. Those coroutines hold the view through a
 * QPointer, as it may be gone after a wait, but the session through a plain pointer, so the
 * session must outlive them.
 */
#include "screens/shell/account_view.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/common/leave_guard.h"
#include "screens/shell/about_block.h"
#include "screens/shell/more_screen.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/screen_registry.h"
#include "screens/shell/settings_block.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvori {

AccountView::AccountView(Session& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("accountView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(0);

    // 1. Profile row.
    const auto& m = session.membership();
    const QString email = QString::fromStdString(session.rest().email());
    // Without a membership, or with an empty name in it, the email stands in as title; the
    // subtitle then shows it a second time.
    const QString title = m && !m->name.empty() ? QString::fromStdString(m->name) : email;
    const QString subtitle = roleLabel(session.role()) + QStringLiteral(" · ") + email + QLatin1Char('\n') + zelvori::tr("mem.my_profile", "Mein Profil");
    auto* profileCard = makeCard(content, 0);
    auto* profile = new ListRow("account", title, subtitle, true, profileCard);
    profile->setObjectName(QStringLiteral("accountProfile"));
    // The row is made once; a change of language on this very page reaches it too.
    if (QLabel* sub = profile->subtitleLabel()) {
        Session* who = &session;
        // The role is asked again on each settings change, while the email is the copy taken when
        // the page was made.
        followSettings(sub, [sub, who, email] {
            sub->setText(roleLabel(who->role()) + QStringLiteral(" · ") + email + QLatin1Char('\n') + zelvori::tr("mem.my_profile", "Mein Profil"));
        });
    }
    cardLayout(profileCard)->addWidget(profile);
    Session* s = &session;
    connect(profile, &ListRow::clicked, profile, [profile, s] {
        pushPage(profile, featurePage(*s, "MembersScreen", zelvori::tr("mem.my_profile", "Mein Profil"), false, true, Doc{{"ownProfile", true}}));
    });
    col->addWidget(profileCard);

    // 2. Settings: they re-text themselves in place, where the member just tapped.
    col->addWidget(new SettingsBlock(session, content));
    // _content and the closing stretch must be in place before _buildRest first runs: it takes the
    // layout from _content and inserts above the last item.
    _content = content;
    col->addStretch(1);
    // 3.–11. Made anew after every settings change.
    followSettings(content, [this] { _buildRest(); });
    scroll->setWidget(content);
}

// Builds a complete new box and only then swaps it for the old one at the same place, so the cards
// above it and the scroll area stay as they are.
void AccountView::_buildRest() {
    auto* box = new QWidget(_content);
    box->setObjectName(QStringLiteral("accountRest"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // 3.–5. Backups, version and about.
    if (hasFeatureScreen("BackupBlock")) {
        // The card comes from the screen registry by name; where none is registered the column
        // simply starts with the version card.
        ScreenArgs args{&_session, _session.repo()};
        col->addWidget(buildFeatureScreen("BackupBlock", args, {}, box));
    }
    col->addSpacing(8);
    col->addWidget(new UpdateBlock(_session, box));
    col->addWidget(new AboutBlock(box));

    // 6.–8. User id between dividers.
    col->addWidget(divider(box));
    auto* idBox = new QWidget(box);
    auto* idCol = new QVBoxLayout(idBox);
    idCol->setContentsMargins(0, 0, 0, 0);
    auto* idRow = new ListRow("fingerprint", zelvori::tr("ui.benutzer_id_60", "Benutzer-ID"), {}, false, idBox);
    idCol->addWidget(idRow);
    auto* uid = new QLabel(QString::fromStdString(_session.rest().uid()), idBox);
    uid->setObjectName(QStringLiteral("accountUid"));
    uid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    uid->setContentsMargins(50, 0, 12, 10);
    idCol->addWidget(uid);
    col->addWidget(idBox);
    col->addWidget(divider(box));

    // 9.–11. Delete account, sign out, sign out and wipe.
    auto* del = new ListRow("person_remove", zelvori::tr("acc.delete", "Mein Konto löschen"),
                            zelvori::tr("acc.delete_hint", "Entfernt deinen Zugang und deine Angaben. Bereits erfasste Einträge im Betrieb bleiben erhalten."),
                            false, box);
    del->setObjectName(QStringLiteral("accountDelete"));
    // Passes the palette member, not a finished colour, so the row can look it up in the palette
    // that applies to it.
    del->setIconColor(&ZelvColors::danger);
    connect(del, &ListRow::clicked, this, &AccountView::_deleteAccount);
    col->addWidget(del);
    auto* out = new ListRow("logout", zelvori::tr("ui.abmelden_65", "Abmelden"),
                            zelvori::tr("ui.lokale_daten_bleiben_f_66", "Lokale Daten bleiben für die nächste Anmeldung erhalten."), false, box);
    out->setObjectName(QStringLiteral("accountLogout"));
    connect(out, &ListRow::clicked, this, &AccountView::_logout);
    col->addWidget(out);
    auto* wipe = new ListRow("sweep", zelvori::tr("ui.abmelden_und_lokale_da_67", "Abmelden und lokale Daten löschen"),
                             zelvori::tr("ui.fur_geteilte_gerate_ni_68", "Für geteilte Geräte. Nicht gesendete Änderungen gehen verloren."), false, box);
    wipe->setObjectName(QStringLiteral("accountWipe"));
    connect(wipe, &ListRow::clicked, this, &AccountView::_logoutAndWipe);
    col->addWidget(wipe);
    // The cast relies on the constructor having given _content a QVBoxLayout; another layout type
    // there must be changed here as well.
    auto* outer = static_cast<QVBoxLayout*>(_content->layout());
    if (_rest) {
        // replaceWidget keeps the position but leaves the old box as a visible child of _content,
        // so it is hidden by hand. Deletion waits for the event loop, which lets a handler still
        // running in one of its children return first.
        outer->replaceWidget(_rest, box);
        _rest->hide();
        _rest->deleteLater();
    } else {
        // On the first build the column holds the profile card, the settings block and the
        // stretch: count is 3, so the box goes in at index 2.
        outer->insertWidget(outer->count() - 1, box);  // above the closing stretch
    }
    _rest = box;
}

// Asks for confirmation, then lets the session delete the account. A message that comes back is
// shown as a toast if the view still exists; no message means there is nothing to show.
void AccountView::_deleteAccount() {
    // The lambda captures nothing on purpose: it is destroyed when this method returns, while the
    // coroutine may still be waiting. Parameters are copied into the coroutine's own frame and
    // stay valid; captures would not.
    auto run = [](QPointer<AccountView> self, Session* session) -> QCoro::Task<> {
        const bool yes = co_await confirmDelete(self, zelvori::tr("acc.delete_q", "Dein Konto wird endgültig gelöscht. Das kann nicht rückgängig gemacht werden."));
        // A view closed while the question was open counts as a no.
        if (!yes || !self) co_return;
        auto message = co_await session->deleteMyAccount();
        if (message && self) showToast(self, *message, kDefaultBarMs);
    };
    // Dropping the task does not cancel it: a QCoro task starts at once and runs on after its
    // handle is gone.
    [[maybe_unused]] auto t = run(this, &_session);
}

namespace {

// A progress line while queued writes go out before signing out.
void sayWhileSending(QWidget* host, Session& session) {
    // Stays silent without a host, without a repository or with nothing pending. Otherwise the
    // toast's duration is the session's sign-out wait.
    if (host && session.repo() && session.repo()->pending() > 0)
        showToast(host, zelvori::tr("acc.sending", "Nicht gesendete \u00C4nderungen werden gesendet \u2026"),
                  int(Session::kSignOutWait.count()));
}

// The question before wiping: how many unsent changes, and which recorded runs, would be lost.
QString wipeQuestion(Session& session, std::int64_t unsent) {
    // With no known number of unsent changes, or no repository to look the runs up in, the
    // question stays general.
    if (unsent <= 0 || !session.repo())
        return zelvori::tr("ux.nicht_gesendete_aenderungen__41", "Nicht gesendete \u00C4nderungen gehen verloren. Fortfahren?");
    DogRepository& repo = *session.repo();
    QStringList runs;
    const DocMap& trainings = repo.collection("trainings");
    for (const auto& id : repo.store()->pendingIds("trainings")) {
        // A pending id without a record gives an empty day, and so does a date that does not
        // parse, because an invalid QDate formats to an empty string. Both are left out of the
        // list but still belong to the count. Runs of the same day are named once.
        auto it = trainings.find(id);
        const QString day = it == trainings.end() ? QString()
                                                  : QDate::fromString(QString::fromStdString(textOf(it->second, "date")), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
        if (!day.isEmpty() && !runs.contains(day)) runs << day;
    }
    if (runs.isEmpty())
        return zelvori::trCount("acc.wipe_unsent", unsent, "{n} nicht gesendete \u00C4nderungen gehen verloren. Fortfahren?");
    // The number is the unsent count passed in, not the number of days: 5 unsent changes with two
    // trainings on one day say 5 and name one day.
    return zelvori::trCount("acc.wipe_unsent_run", unsent,
                            "{n} nicht gesendete \u00C4nderungen gehen verloren, darunter der Lauf vom {runs}. Fortfahren?",
                            Doc{{"runs", runs.join(QStringLiteral(", ")).toStdString()}});
}

}  // namespace

void AccountView::_logout() {
    auto run = [](QPointer<AccountView> self, Session* session) -> QCoro::Task<> {
        // A recording asks first and may keep the session.
        const bool leave = co_await mayLeave(self, session);
        if (!leave) co_return;
        // If the view itself sits on a pushed page, popping may remove it. The next call therefore
        // reads self again and accepts null.
        if (self)
            if (auto* stack = PageStack::of(self)) stack->popToFirst();
        sayWhileSending(self, *session);
        // False is the variant for the row that promises to keep local data; _logoutAndWipe passes
        // true.
        co_await session->logout(false);
    };
    [[maybe_unused]] auto t = run(this, &_session);
}

void AccountView::_logoutAndWipe() {
    auto run = [](QPointer<AccountView> self, Session* session) -> QCoro::Task<> {
        const bool leave = co_await mayLeave(self, session);
        if (!leave) co_return;
        // What can still go, goes first; the question names what cannot.
        sayWhileSending(self, *session);
        // The count has to be taken after the sending, so that the question speaks only of what is
        // still left.
        const std::int64_t unsent = co_await session->sendBeforeSignOut();
        // With the view gone the dialog opens without a parent, and the question is still asked.
        auto* dialog = new ZelvDialog(self ? self->window() : nullptr);
        dialog->setObjectName(QStringLiteral("wipeDialog"));
        dialog->setTitle(zelvori::tr("ui.lokale_daten_loschen_69", "Lokale Daten löschen?"));
        auto* text = new QLabel(wipeQuestion(*session, unsent), dialog);
        text->setObjectName(QStringLiteral("wipeText"));
        text->setWordWrap(true);
        dialog->setContent(text);
        auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton, dialog);
        cancel->setObjectName(QStringLiteral("wipeCancel"));
        auto* ok = styledButton(zelvori::tr("btn.delete", "Löschen"), kFilled, dialog);
        ok->setObjectName(QStringLiteral("wipeConfirm"));
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        dialog->addAction(cancel);
        dialog->addAction(ok);
        const int result = co_await ZelvDialog::openAndWait(dialog);
        // The result is already copied, so the dialog can go when the event loop comes round, on
        // acceptance and on refusal alike.
        dialog->deleteLater();
        if (result != QDialog::Accepted) co_return;
        // Pages are closed only after the answer, unlike in _logout: whoever cancels stays where
        // they were, still signed in.
        if (self)
            if (auto* stack = PageStack::of(self)) stack->popToFirst();
        co_await session->logout(true);
    };
    [[maybe_unused]] auto t = run(this, &_session);
}

}  // namespace zelvori
