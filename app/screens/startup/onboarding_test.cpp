// Onboarding, agreement and safety notice, driven through the root view.
#include "screens/startup/dpa_screen.h"
#include "testing/test_support.h"
#include "screens/startup/no_access_screen.h"
#include "screens/startup/safety_notice.h"

#include "core/firebase_rest.h"
#include "core/ui/dialog.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "screens/shell/page_stack.h"
#include "screens/startup/startup_fixture.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

using namespace zelvori;
using tests::StartupTest;
using tests::Json;

namespace {

// Passes a null parent through as null, so lookups can be chained and one assertion at the end
// catches a failure at either step.
template <typename T>
T* child(QWidget* w, const char* name) {
    return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// A visible widget of that name somewhere under `w`.
bool shown(QWidget* w, const char* name) {
    // isVisibleTo() asks whether the widget would show if `w` did, so the answer doesn't depend on
    // `w` being on screen. A null `w` gives a null child and ends in false.
    auto* c = child<QWidget>(w, name);
    return c && c->isVisibleTo(w);
}

// Types `text` key by key, also letters outside ASCII (which QTest::keyClicks refuses).
void typeText(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        // Qt's key codes for Latin letters equal the upper-case code points: 'a' gives 0x41,
        // Key_A, and 'ä' gives 0xC4, Key_Adiaeresis. The text argument keeps the original case,
        // and that is what the field inserts.
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

}  // namespace

// Follows a new account from the empty form to the agreement. It covers the ID proposals, a
// refusal by the session and the locks during creation, in that order, because each part builds on
// the field contents left by the one before.
TEST_F(StartupTest, OnboardingProposesTheIdAndCreatingLeadsToTheAgreementWithoutBack) {
    cloud.emu().createAccount("neu@example.org", "secret1");
    auto app = root(signedIn("neu@example.org"));
    ASSERT_EQ(app->currentScreen(), RootScreen::noAccess);
    auto* screen = qobject_cast<NoAccessScreen*>(app->currentView());
    ASSERT_TRUE(screen);
    auto* name = child<QLineEdit>(screen, "kennelName");
    auto* id = child<QLineEdit>(screen, "kennelId");
    ASSERT_TRUE(name && id);
    // Typed as key events, since the proposal hangs on textEdited, which setText() wouldn't fire.
    // The result shows lower case, a hyphen for the blank and the plain letter for the umlaut.
    typeText(name, QStringLiteral("Nordlicht Ä-Team"));
    EXPECT_EQ(id->text(), QStringLiteral("nordlicht-a-team"));

    // A hand edit of the id ends the proposals, also once it is emptied again.
    QTest::keyClick(id, Qt::Key_Backspace);
    EXPECT_TRUE(screen->idEdited());
    id->selectAll();
    QTest::keyClick(id, Qt::Key_Delete);
    // The name grows while the ID is empty. A rule based on an empty field would propose again
    // here; the flag doesn't.
    typeText(name, QStringLiteral(" Süd"));
    EXPECT_EQ(id->text(), QString());
    QTest::keyClicks(id, QStringLiteral("nordlicht-a-team"));

    auto* uid = child<QLabel>(screen, "uid");
    ASSERT_TRUE(uid);
    EXPECT_EQ(uid->text().toStdString(), sessionOf(*app).rest().uid());
    EXPECT_TRUE(uid->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Without an own name the session refuses and the text shows on the screen.
    QTest::mouseClick(child<QPushButton>(screen, "createKennel"), Qt::LeftButton);
    // The click has already set busy, so this waits for the refusal to come back and unlock the
    // form.
    ASSERT_TRUE(tests::waitUntil([&] { return !screen->busy(); }));
    EXPECT_TRUE(shown(screen, "errorText"));
    EXPECT_EQ(child<QLabel>(screen, "errorText")->text(), sessionOf(*app).error());

    QTest::keyClicks(child<QLineEdit>(screen, "ownName"), QStringLiteral("Anna"));
    QApplication::processEvents();
    tests::saveScreenshot(app.get(), QStringLiteral("onboarding"));

    // Slow writes: both actions locked, signing out is not.
    emulator::Fault slow;
    // Delays the commit request of the creation by 400 ms, which leaves time to check the buttons.
    slow.path = ":commit";
    slow.delayMs = 400;
    cloud.emu().faults.slow.push_back(slow);
    QTest::mouseClick(child<QPushButton>(screen, "createKennel"), Qt::LeftButton);
    // Holds without waiting: the coroutine runs inside the click handler up to its first
    // suspension, and by then the lock is set.
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(child<QPushButton>(screen, "createKennel")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(screen, "redeem")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(screen, "logout")->isEnabled());
    // From here on the root shows another view, so `screen` and the fields found in it aren't used
    // again.
    ASSERT_TRUE(tests::waitUntil([&] { return app->currentScreen() == RootScreen::dpa; }, std::chrono::seconds(10)));
    EXPECT_EQ(kennelId(), "nordlicht-a-team");
    QWidget* dpa = app->currentView();
    EXPECT_TRUE(qobject_cast<DpaScreen*>(dpa));
    // The page of a first run offers signing out in place of a back button, as there is no earlier
    // page to return to.
    EXPECT_FALSE(child<QToolButton>(dpa, "pageBack"));
    EXPECT_TRUE(child<QPushButton>(dpa, "avv_logout"));
    settle(sessionOf(*app));
}

// The typed code joins kennel ID and invitation code with a hyphen. "Nordlicht-abcd2345" must find
// the invitation ABCD2345 of the kennel nordlicht, so upper and lower case may differ in both
// parts. A guide then gets the safety notice, not the agreement.
TEST_F(StartupTest, JoiningWithACodeLeadsToTheSafetyNotice) {
    // Times are in milliseconds: the invitation was created one second ago and runs out in one
    // hour, 3600000 ms.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    cloud.emu().seed("kennels/nordlicht", {{"name", "Nordlicht"}});
    cloud.emu().seed("kennels/nordlicht/invites/ABCD2345", {{"role", "guide"}, {"perms", Json::array()}, {"name", "Neu"}, {"active", true},
                                                           {"createdBy", "boss"}, {"createdAt", nowMs - 1000}, {"expiresAt", nowMs + 3600000}});
    cloud.emu().createAccount("neu@example.org", "secret1");
    auto app = root(signedIn("neu@example.org"));
    auto* screen = qobject_cast<NoAccessScreen*>(app->currentView());
    ASSERT_TRUE(screen);
    QTest::keyClicks(child<QLineEdit>(screen, "ownName"), QStringLiteral("Bea"));
    QTest::keyClicks(child<QLineEdit>(screen, "inviteCode"), QStringLiteral("Nordlicht-abcd2345"));
    QTest::mouseClick(child<QPushButton>(screen, "redeem"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return app->currentScreen() == RootScreen::safetyNotice; }, std::chrono::seconds(10)));
    EXPECT_TRUE(qobject_cast<SafetyNoticeScreen*>(app->currentView()));
    settle(sessionOf(*app));
}

// Takes an admin with a pending agreement the whole way: read, tick, accept, download the receipt,
// confirm the safety notice, reach the shell. Every stage is entered through the button of the one
// before, so a broken step stops the test there.
TEST_F(StartupTest, AgreementFirstRunToSafetyNoticeToShell) {
    const std::string uid = member("admin@example.org", {{"role", "admin"}, {"active", false}, {"pendingDpa", true}, {"name", "Anna"}});
    // Declared before the app, so it is destroyed after it and stays reachable as long as the app
    // can call it.
    tests::FakeMessenger messenger;
    setPlatformMessenger(&messenger);
    const QString target = dir + QStringLiteral("/beleg.pdf");
    // Plays the save dialog: whatever name is proposed, the user picks the target path in the test
    // folder.
    messenger.answer(engine::kFileSelectorChannel, "saveFile", [&](const engine::Value&) { return engine::Value(target.toStdString()); });

    auto app = root(signedIn("admin@example.org"));
    ASSERT_EQ(app->currentScreen(), RootScreen::dpa);
    auto* screen = qobject_cast<DpaScreen*>(app->currentView());
    ASSERT_TRUE(screen);
    // The check boxes and the sign button are looked up only after the contract has arrived.
    ASSERT_TRUE(tests::waitUntil([&] { return screen->contract().has_value(); }));
    EXPECT_FALSE(child<QLabel>(screen, "avv_draft"));
    auto* sign = child<QPushButton>(screen, "avv_sign");
    auto* auth = child<QCheckBox>(screen, "avv_check_auth");
    auto* accept = child<QCheckBox>(screen, "avv_check_accept");
    ASSERT_TRUE(sign && auth && accept);
    const std::string sha = str(*screen->contract(), "sha256");
    // A SHA-256 digest has 32 bytes, so 64 hex digits; the version line shows the first 16 and an
    // ellipsis.
    ASSERT_EQ(sha.size(), 64u);
    EXPECT_EQ(child<QLabel>(screen, "avv_version")->text().toStdString(), "Version 1.0 · SHA-256 " + sha.substr(0, 16) + "…");
    // The steps cover no tick, the first alone, both, and the second alone. Only both together
    // free the button, and taking one away locks it again.
    EXPECT_FALSE(sign->isEnabled());
    auth->setChecked(true);
    EXPECT_FALSE(sign->isEnabled());
    accept->setChecked(true);
    EXPECT_TRUE(sign->isEnabled());
    auth->setChecked(false);
    EXPECT_FALSE(sign->isEnabled());
    auth->setChecked(true);
    QApplication::processEvents();
    tests::saveScreenshot(app.get(), QStringLiteral("dpa"));

    QTest::mouseClick(sign, Qt::LeftButton);
    // The lock is already set when the click returns, and it covers the check boxes too.
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(auth->isEnabled());
    ASSERT_TRUE(tests::waitUntil([&] { return !screen->acceptanceId().isEmpty(); }));
    const std::string acceptance = screen->acceptanceId().toStdString();
    // The ID on the screen must be the one the server stored with the kennel, not one made up by
    // the client.
    EXPECT_EQ(acceptance, cloud.emu().doc("kennels/nord")->at("dpa").value("acceptanceId", ""));
    auto* body = child<QLabel>(screen, "avv_done_body");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->text().contains(QString::fromStdString(acceptance)));
    QApplication::processEvents();
    tests::saveScreenshot(app.get(), QStringLiteral("dpa_done"));

    // The receipt goes through the host's save dialog under a plain name.
    QTest::mouseClick(child<QPushButton>(screen, "avv_receipt"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return QFile::exists(target); }));
    // One platform call means that the dialog was opened once and nothing else went to the host.
    ASSERT_EQ(messenger.calls.size(), 1u);
    EXPECT_EQ(messenger.calls[0].args.value("suggestedName", ""), "AVV_Beleg_nord.pdf");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Checks the PDF signature at the start, so an error page saved under the name would fail.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));

    QTest::mouseClick(child<QPushButton>(screen, "avv_continue"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return app->currentScreen() == RootScreen::safetyNotice; }));
    Session& session = sessionOf(*app);
    settle(session);

    auto* notice = qobject_cast<SafetyNoticeScreen*>(app->currentView());
    ASSERT_TRUE(notice);
    auto* go = child<QPushButton>(notice, "notice_continue");
    auto* check = child<QCheckBox>(notice, "notice_check");
    ASSERT_TRUE(go && check);
    EXPECT_FALSE(go->isEnabled());
    // Untranslated sections show their id and no body.
    auto* s1 = child<QWidget>(notice, "notice_s1");
    ASSERT_TRUE(s1);
    EXPECT_EQ(child<QLabel>(s1, "title")->text(), QStringLiteral("s1"));
    EXPECT_FALSE(child<QLabel>(s1, "body")->isVisibleTo(s1));
    // Clicks the text next to the box, which must tick it as well.
    QTest::mouseClick(child<QLabel>(notice, "notice_check_text"), Qt::LeftButton);
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(go->isEnabled());
    QTest::mouseClick(go, Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return app->currentScreen() == RootScreen::shell; }));
    // The local record is there at once; the member document on the server follows later and is
    // waited for below.
    EXPECT_EQ(session._localNoticeVersion(), 1);
    ASSERT_TRUE(tests::waitUntil([&] { return cloud.emu().doc("kennels/nord/members/" + uid)->value("noticeVersion", 0) == 1; }));
    settle(session);
}

// Covers the notice on its own, with a callback that counts its calls, and then the same content
// as a dialog. The screen has to lock on the first click and remain locked after the callback is
// done.
TEST_F(StartupTest, SafetyNoticeLocksWhileAcceptingAndShowsTranslatedSections) {
    // The folder has to be set before load() can read from it. With the texts present, section s1
    // shows its real title instead of its ID.
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    AppSettings::instance().setLang("en");
    int accepted = 0;
    bool release = false;
    // A coroutine lambda reaches its captures through the lambda object, not a copy in its frame.
    // The named variable therefore has to live until the last call has finished; a temporary would
    // be gone at the first resume.
    auto acceptFn = [&]() -> QCoro::Task<> {
        ++accepted;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        release = true;
    };
    SafetyNoticeScreen screen([&]() { return acceptFn(); });
    screen.resize(900, 760);
    screen.show();
    auto* go = child<QPushButton>(&screen, "notice_continue");
    auto* check = child<QCheckBox>(&screen, "notice_check");
    check->setChecked(true);
    // Lets the layout and pending events run before the labels are checked.
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>(child<QWidget>(&screen, "notice_s1"), "title")->text(), QStringLiteral("What Zelvori is for"));
    EXPECT_TRUE(child<QLabel>(child<QWidget>(&screen, "notice_s1"), "body")->isVisibleTo(&screen));
    screen.resize(900, 1280);
    QApplication::processEvents();
    tests::saveScreenshot(&screen, QStringLiteral("safety_notice"));
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_TRUE(screen.busy());
    EXPECT_FALSE(go->isEnabled());
    EXPECT_FALSE(check->isEnabled());
    // A click on the disabled button must not reach the callback; the count of 1 below proves it.
    QTest::mouseClick(go, Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return release; }));
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(screen.busy());  // stays locked until the root replaces it

    // The dialog shows the same sections and records nothing.
    auto t = showSafetyNotice(&screen);
    ZelvDialog* dialog = nullptr;
    // The assignment inside the condition is meant: the wait ends once the search returns a
    // dialog, and the pointer is then kept. The search starts at the window, because the dialog
    // need not be a child of the screen.
    ASSERT_TRUE(tests::waitUntil([&] { return (dialog = screen.window()->findChild<ZelvDialog*>("safetyNoticeDialog")); }));
    for (const char* id : noticeSectionIds()) EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("notice_") + id)) << id;
    QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    // The task must finish once the dialog is closed with its button.
    ASSERT_TRUE(tests::waitUntil([&] { return t.isReady(); }));
}

// Changes the contract state in the emulator between steps and checks what the screen makes of
// each answer: a draft, a failed load with retry, a refused acceptance and an empty reply. The
// screens start loading when built, so the state is set before each one is made.
TEST_F(StartupTest, AgreementDraftAndRefusals) {
    member("admin@example.org", {{"role", "admin"}, {"active", false}, {"pendingDpa", true}});
    auto session = signedIn("admin@example.org");
    ASSERT_EQ(session->state(), SessionState::dpaPending);

    cloud.emu().faults.dpa = "draft";
    {
        DpaScreen screen(*session, true, false);
        ASSERT_TRUE(tests::waitUntil([&] { return screen.contract().has_value(); }));
        // A draft still loads as a contract, but it carries a mark that the final version doesn't
        // have.
        EXPECT_TRUE(child<QLabel>(&screen, "avv_draft"));
    }
    cloud.emu().faults.dpa = "unreleased";
    DpaScreen screen(*session, true, false);
    ASSERT_TRUE(tests::waitUntil([&] { return !screen.errorText().isEmpty(); }));
    EXPECT_EQ(screen.errorText(), QStringLiteral("Der Vertrag konnte nicht geladen werden."));
    auto* retry = child<QPushButton>(&screen, "avv_retry");
    ASSERT_TRUE(retry);
    // Set before the click, because the retry loads again at once. Success must also clear the
    // message of the first attempt.
    cloud.emu().faults.dpa = "final";
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return screen.contract().has_value(); }));
    EXPECT_TRUE(screen.errorText().isEmpty());

    // A refused acceptance keeps the ticks and frees the button again.
    child<QCheckBox>(&screen, "avv_check_auth")->setChecked(true);
    child<QCheckBox>(&screen, "avv_check_accept")->setChecked(true);
    // The contract on the screen is already loaded, so now it is the acceptance that fails, and
    // with its own message.
    cloud.emu().faults.dpa = "unreleased";
    tests::run(screen._sign());
    EXPECT_EQ(screen.errorText(), QStringLiteral("Der Abschluss war nicht möglich."));
    EXPECT_TRUE(child<QLabel>(&screen, "errorText")->isVisible() || !screen.isVisible());
    // The button is enabled only with both boxes ticked and no request running, so this one check
    // covers the kept ticks and the lifted lock.
    EXPECT_TRUE(child<QPushButton>(&screen, "avv_sign")->isEnabled());
    EXPECT_TRUE(screen.acceptanceId().isEmpty());

    // A 200 reply without an acceptance id keeps the reading view without a message.
    cloud.emu().faults.dpa = "final";
    emulator::Fault empty;
    empty.path = "acceptDpa";
    empty.status = 200;
    empty.body = "{}";
    cloud.emu().faults.fixed.push_back(empty);
    tests::run(screen._sign());
    // The message of the refusal before this attempt must be gone as well, so a new attempt clears
    // the old text.
    EXPECT_TRUE(screen.errorText().isEmpty());
    EXPECT_TRUE(screen.acceptanceId().isEmpty());
    EXPECT_TRUE(child<QPushButton>(&screen, "avv_sign"));
    cloud.emu().faults.fixed.clear();

    // "Abmelden" in first-run mode signs out.
    QTest::mouseClick(child<QPushButton>(&screen, "avv_logout"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return session->state() == SessionState::loggedOut; }));
}

// Checks the file name rules and the version line without a session or a screen.
TEST_F(StartupTest, SafePdfNames) {
    struct Case { const char* in; const char* out; };
    // Both kinds of slash count as separators, so "../../etc/passwd" leaves "passwd" and then
    // gains ".pdf". An existing ending is kept in its own case. Names with nothing left, such as
    // "..", the empty one or a path ending in a slash, become "AVV.pdf".
    const Case cases[] = {
        {"AVV_Zelvori_1.0.pdf", "AVV_Zelvori_1.0.pdf"},
        {"../../etc/passwd", "passwd.pdf"},
        {"C:\\Windows\\x.PDF", "x.PDF"},
        {"..", "AVV.pdf"},
        {"", "AVV.pdf"},
        {".hidden.pdf", "hidden.pdf"},
        {"beleg\n\t\x01.pdf", "beleg.pdf"},
        {"vertrag", "vertrag.pdf"},
        {"/abs/dir/", "AVV.pdf"},
    };
    // The input is streamed into the failure message, so a failing entry of the table can be told
    // from the others.
    for (const auto& c : cases) EXPECT_EQ(safePdfName(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;

    Doc contract = Doc::object();
    // A number is accepted as the version, too, and printed without decimals. The short digest
    // "abc" comes out whole and without an ellipsis.
    contract["version"] = 2;
    contract["sha256"] = "abc";
    EXPECT_EQ(dpaVersionLine(contract).toStdString(), "Version 2 · SHA-256 abc");
}

// Tries the card against role, stored agreement and the hide option. Each card reads the kennel
// document when it is created, so a change in the data needs a new card here. Loaded and shown are
// separate: a card can have read its data and still stay hidden.
TEST_F(StartupTest, AgreementCardByRoleAndRecord) {
    const std::string admin = member("admin@example.org", {{"role", "admin"}, {"active", true}, {"noticeVersion", 1}});
    member("km@example.org", {{"role", "kennelmanager"}, {"active", true}, {"noticeVersion", 1}});
    auto session = signedIn("admin@example.org");
    settle(*session);

    // Valid only after the card has loaded and is shown, since it uses the label without a null
    // check.
    auto cardText = [](DpaCard& card) { return child<QLabel>(&card, "avv_card_subtitle")->text().toStdString(); };
    {
        DpaCard card(*session, false);
        EXPECT_FALSE(card.shown());  // nothing before the kennel document was read
        ASSERT_TRUE(tests::waitUntil([&] { return card.loaded(); }));
        EXPECT_TRUE(card.shown());
        EXPECT_EQ(child<QPushButton>(&card, "avv_card_open")->text(), QStringLiteral("Abschließen"));
        EXPECT_EQ(cardText(card),
                  "Noch nicht abgeschlossen. Bitte als Admin den AVV abschließen. Die App bleibt bis dahin unverändert nutzbar.");
    }
    // The card cuts the stored time to its date: "2025-03-01T08:15:30.123Z" is shown as
    // 2025-03-01.
    Json dpa = {{"version", "1.0"}, {"acceptedAtUtc", "2025-03-01T08:15:30.123Z"}, {"acceptanceId", "AVV-X"}};
    cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}, {"dpa", dpa}});
    {
        DpaCard card(*session, false);
        ASSERT_TRUE(tests::waitUntil([&] { return card.loaded(); }));
        EXPECT_EQ(cardText(card), "Abgeschlossen: Version 1.0, 2025-03-01");
        EXPECT_EQ(child<QPushButton>(&card, "avv_card_open")->text(), QStringLiteral("Ansehen"));
        EXPECT_EQ(child<QLabel>(&card, "avv_card_icon")->property("iconName").toString(), QStringLiteral("verified"));
        // Same user and same record; only the hide option differs, and it alone makes the card
        // vanish.
        DpaCard hidden(*session, true);
        ASSERT_TRUE(tests::waitUntil([&] { return hidden.loaded(); }));
        EXPECT_FALSE(hidden.shown());
    }
    tests::run(session->logout());
    auto km = signedIn("km@example.org");
    settle(*km);
    DpaCard card(*km, false);
    ASSERT_TRUE(tests::waitUntil([&] { return card.loaded(); }));
    // The kennel manager doesn't get the card although hiding is off and the record exists, so the
    // role decides here.
    EXPECT_FALSE(card.shown());
}

// Opens the agreement from the card on a page stack, accepts it there and returns. The card on the
// page below must notice the new record without being built again.
TEST_F(StartupTest, DashboardCardVanishesAfterAcceptingOnItsPage) {
    member("admin@example.org", {{"role", "admin"}, {"active", true}, {"noticeVersion", 1}});
    auto session = signedIn("admin@example.org");
    settle(*session);
    PageStack stack;
    stack.resize(900, 760);
    auto* home = new QWidget;
    auto* col = new QVBoxLayout(home);
    auto* card = new DpaCard(*session, true, home);
    col->addWidget(card);
    col->addStretch(1);
    stack.setRoot(home);
    stack.show();
    ASSERT_TRUE(tests::waitUntil([&] { return card->loaded(); }));
    ASSERT_TRUE(card->shown());

    QTest::mouseClick(child<QPushButton>(card, "avv_card_open"), Qt::LeftButton);
    // Home page and agreement make a depth of 2; the agreement is on top.
    ASSERT_EQ(stack.depth(), 2);
    auto* screen = qobject_cast<DpaScreen*>(stack.top());
    ASSERT_TRUE(screen);
    // Opened from the card, the page has a back button and no sign-out, the reverse of the first
    // run.
    EXPECT_TRUE(child<QToolButton>(screen, "pageBack"));
    EXPECT_FALSE(child<QPushButton>(screen, "avv_logout"));
    ASSERT_TRUE(tests::waitUntil([&] { return screen->contract().has_value(); }));
    child<QCheckBox>(screen, "avv_check_auth")->setChecked(true);
    child<QCheckBox>(screen, "avv_check_accept")->setChecked(true);
    // Calls the coroutine directly and runs it to its end, so the acceptance ID can be checked
    // without a separate wait.
    tests::run(screen->_sign());
    ASSERT_FALSE(screen->acceptanceId().isEmpty());
    bool result = false;
    // Connected before the click, because the signal is sent while the click is handled and the
    // page is closed right after.
    QObject::connect(screen, &DpaScreen::finished, [&](bool r) { result = r; });
    QTest::mouseClick(child<QPushButton>(screen, "avv_continue"), Qt::LeftButton);
    EXPECT_TRUE(result);
    EXPECT_EQ(stack.depth(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the popped page goes
    ASSERT_TRUE(tests::waitUntil([&] { return !card->shown(); }));
    // The record must come from a new read by the card: when it was first loaded there was none,
    // and it was shown for that reason.
    EXPECT_TRUE(card->dpa().has_value());
}
