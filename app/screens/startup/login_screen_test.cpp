/*
 * Drives the sign-in form with real key and mouse events against an emulated backend. Each test
 * builds a session, puts a LoginScreen on it and finds the controls by object name through
 * parts(). Faults queued in the emulator delay or replace replies, and its log and mail list show
 * which requests really went out. Session state changes arrive asynchronously, so the tests wait
 * for them before they check the widgets.
 */
#include "screens/startup/login_screen.h"

#include "core/ui/dialog.h"
#include "screens/startup/startup_fixture.h"
#include "screens/startup/startup_ui.h"
#include "testing/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zelvori;
using tests::StartupTest;

namespace {

// Pointers into the screen's widget tree; they are valid only while that screen lives.
struct LoginParts {
    QLineEdit* email;
    QLineEdit* password;
    QPushButton* main;
    QPushButton* modeSwitch;
    QPushButton* forgot;
    QToolButton* eye;
    QLabel* error;
};

// Looks the controls up by object name, so renaming one in the form leaves a null here. Callers
// that matter assert on the result before they use it.
LoginParts parts(LoginScreen& s) {
    return {s.findChild<QLineEdit*>("email"),     s.findChild<QLineEdit*>("password"), s.findChild<QPushButton*>("mainButton"),
            s.findChild<QPushButton*>("modeSwitch"), s.findChild<QPushButton*>("forgot"), s.findChild<QToolButton*>("eye"),
            s.findChild<QLabel*>("errorText")};
}

// Gives an empty string when no toast is up, so a comparison fails cleanly instead of
// dereferencing null.
QString toastText() { return currentToast() ? currentToast()->text() : QString(); }

}  // namespace

// Walks one form through a slow failed sign-in and then a good one. The session is declared before
// the screen and so is destroyed after it, as the screen's reference requires.
TEST_F(StartupTest, SignInIsBusyWhileLoadingAndShowsTheWrongPasswordUnderTheField) {
    member("anna@example.org", {{"role", "guide"}, {"active", true}});
    auto session = makeSession();
    LoginScreen screen(*session);
    screen.resize(600, 760);
    screen.show();
    LoginParts p = parts(screen);
    ASSERT_TRUE(p.email && p.password && p.main && p.modeSwitch && p.forgot && p.eye && p.error);
    EXPECT_EQ(p.main->text(), QStringLiteral("Anmelden"));
    EXPECT_EQ(p.password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(p.eye, Qt::LeftButton);
    EXPECT_EQ(p.password->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(p.eye, Qt::LeftButton);
    EXPECT_TRUE(screen.obscure());

    // A slow sign-in: everything locked, the ring instead of the label, Enter ignored.
    emulator::Fault slow;
    // The 600 ms delay holds the session in the loading state long enough to check the locks.
    slow.path = "accounts:signInWithPassword";
    slow.delayMs = 600;
    cloud.emu().faults.slow.push_back(slow);
    // Emptied here so that the call count further down covers just this sign-in.
    cloud.emu().clearLog();
    QTest::keyClicks(p.email, "anna@example.org");
    QTest::keyClicks(p.password, "falsch1");
    QTest::keyClick(p.password, Qt::Key_Return);
    ASSERT_TRUE(tests::waitUntil([&] { return session->state() == SessionState::loading; }));
    EXPECT_TRUE(screen.busy());
    EXPECT_FALSE(p.main->isEnabled());
    EXPECT_FALSE(p.modeSwitch->isEnabled());
    EXPECT_FALSE(p.forgot->isEnabled());
    EXPECT_TRUE(p.main->text().isEmpty());
    auto* ring = p.main->findChild<startup::BusyRing*>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    // The size is the 20 that the form passes to its BusyButton.
    EXPECT_EQ(ring->width(), 20);
    // The password field stays enabled while loading, so these keys do reach returnPressed.
    // Without the busy check there, the count below would rise above 1.
    QTest::keyClick(p.password, Qt::Key_Return);
    QTest::keyClick(p.password, Qt::Key_Enter);
    ASSERT_TRUE(tests::waitUntil([&] { return session->state() == SessionState::loggedOut; }));
    EXPECT_EQ(calls("signInWithPassword"), 1u);

    EXPECT_TRUE(p.error->isVisible());
    EXPECT_EQ(p.error->text(), QStringLiteral("E-Mail oder Passwort falsch."));
    // Both positions are mapped to the screen, which makes them comparable whatever the nesting of
    // the parents.
    EXPECT_GT(p.error->mapTo(&screen, QPoint()).y(), p.password->mapTo(&screen, QPoint()).y());
    EXPECT_TRUE(p.main->isEnabled());
    EXPECT_EQ(p.main->text(), QStringLiteral("Anmelden"));
    EXPECT_FALSE(ring->isVisible());
    QApplication::processEvents();
    tests::saveScreenshot(&screen, QStringLiteral("signin"));

    // The right password signs in.
    cloud.emu().faults.slow.clear();
    // The field still holds the wrong password, since a failed attempt doesn't clear it; typing
    // without clear() would append to it.
    p.password->clear();
    QTest::keyClicks(p.password, "secret1");
    QTest::mouseClick(p.main, Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return session->state() == SessionState::ready; }));
    settle(*session);
}

// Five characters are one short of the minimum of six. The empty request log shows that the
// session refuses such a password before anything is sent.
TEST_F(StartupTest, SignUpModeHidesTheResetAndChecksThePasswordLength) {
    auto session = makeSession();
    LoginScreen screen(*session);
    screen.show();
    LoginParts p = parts(screen);
    QTest::keyClicks(p.email, "neu@example.org");
    QTest::keyClicks(p.password, "12345");
    QTest::mouseClick(p.modeSwitch, Qt::LeftButton);
    EXPECT_TRUE(screen.signUpMode());
    EXPECT_FALSE(p.forgot->isVisible());
    EXPECT_EQ(p.main->text(), QStringLiteral("Konto erstellen"));
    EXPECT_EQ(p.modeSwitch->text(), QStringLiteral("Schon ein Konto? Anmelden"));
    EXPECT_EQ(p.email->text(), QStringLiteral("neu@example.org"));  // fields keep their text

    // Emptied before the click, so a single request from the attempt would show up in the log.
    cloud.emu().clearLog();
    QTest::mouseClick(p.main, Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !session->error().isEmpty(); }));
    EXPECT_EQ(p.error->text(), QStringLiteral("Das Passwort braucht mindestens 6 Zeichen."));
    EXPECT_TRUE(cloud.emu().log().empty());

    QTest::mouseClick(p.modeSwitch, Qt::LeftButton);
    EXPECT_TRUE(p.forgot->isVisible());
    EXPECT_EQ(p.modeSwitch->text(), QStringLiteral("Neu hier? Konto erstellen"));
}

// Takes sendReset() through its outcomes in turn: no address, success, a server refusal and no
// connection. Each toast text is compared, because the toast is the method's only report to the
// user.
TEST_F(StartupTest, PasswordResetMail) {
    cloud.emu().createAccount("anna@example.org", "secret1");
    auto session = makeSession();
    LoginScreen screen(*session);
    screen.show();
    LoginParts p = parts(screen);

    // Empty field: the hint, nothing sent.
    QTest::keyClicks(p.email, "   ");
    tests::run(screen.sendReset());
    EXPECT_EQ(toastText(), QStringLiteral("Bitte oben deine E-Mail-Adresse eintragen."));
    EXPECT_TRUE(cloud.emu().resetMails().empty());

    // The blanks around the address must be gone in the recorded mail, which proves the trim
    // before sending.
    p.email->setText(QStringLiteral("  anna@example.org "));
    tests::run(screen.sendReset());
    EXPECT_EQ(toastText(), QStringLiteral("Wenn es ein Konto gibt, wurde eine Mail zum Zurücksetzen gesendet."));
    ASSERT_EQ(cloud.emu().resetMails().size(), 1u);
    EXPECT_EQ(cloud.emu().resetMails()[0], "anna@example.org");

    emulator::Fault fail;
    fail.path = "accounts:sendOobCode";
    fail.status = 400;
    // An error reply from the server gets the general text, which doesn't pass on the reason given
    // in the body.
    fail.body = R"({"error":{"code":400,"message":"QUOTA_EXCEEDED"}})";
    cloud.emu().faults.fixed.push_back(fail);
    tests::run(screen.sendReset());
    EXPECT_EQ(toastText(), QStringLiteral("Senden nicht möglich."));

    // The refusing server yields another message than the error reply queued above, so the
    // connection case is told apart from a server answer.
    cloud.refuse();
    tests::run(screen.sendReset());
    EXPECT_EQ(toastText(), QStringLiteral("Keine Verbindung."));
    ASSERT_TRUE(cloud.resume());
}
