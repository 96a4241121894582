/*
 * Tests the root view in two ways: with a SimpleSession whose state is set by hand, and with a
 * real Session signing in against a local cloud. The view takes ownership of its session, so the
 * tests keep a raw pointer from before the move and drive the state through it. A state change
 * reaches the view through the changed signal, and the shown screen is checked right after it.
 * Settings, theme and registered screens are shared by the whole process and have to be put back.
 */
#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "emulator_fixture.h"
#include "screens/app/zelvori_app.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

class RootViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("root")));
    }
    void TearDown() override {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir({});
        // Theme and zoom act on the whole application, so a dark or enlarged look would otherwise
        // carry over into the next test.
        applyZelvTheme(ThemeMode::light, 1.0);
    }
};

}  // namespace

TEST_F(RootViewTest, ShowsTheScreenTheSessionStateCallsFor) {
    auto owned = std::make_unique<SimpleSession>();
    // Stays valid after the move because app owns the session until the end of the test.
    SimpleSession* session = owned.get();
    ZelvoriApp app(std::move(owned));
    app.resize(800, 600);
    app.show();
    EXPECT_EQ(session->restoreCalls, 1);

    struct Case { SessionState state; bool notice; RootScreen screen; const char* name; };
    const Case cases[] = {
        {SessionState::loggedOut, false, RootScreen::login, "placeholder_login"},
        {SessionState::loading, true, RootScreen::login, "placeholder_login"},
        {SessionState::ready, false, RootScreen::safetyNotice, "placeholder_safetyNotice"},
        {SessionState::ready, true, RootScreen::shell, "placeholder_shell"},
        {SessionState::noAccess, true, RootScreen::noAccess, "placeholder_noAccess"},
        {SessionState::dpaPending, false, RootScreen::dpa, "placeholder_dpa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->set(c.state, c.notice);
        EXPECT_EQ(app.currentScreen(), c.screen);
        ASSERT_TRUE(app.currentView());
        EXPECT_EQ(app.currentView()->objectName(), QString::fromLatin1(c.name));
    }
    // A second show event must not start the restore again; the view remembers that it has run.
    app.hide();
    app.show();
    EXPECT_EQ(session->restoreCalls, 1);  // restored once only
}

TEST_F(RootViewTest, RegisteredScreenReplacesThePlaceholder) {
    registerRootScreen(RootScreen::noAccess, [](RootSession&, QWidget* parent) {
        auto* w = new QLabel(QStringLiteral("Kein Zugang"), parent);
        w->setObjectName(QStringLiteral("noAccessScreen"));
        return w;
    });
    auto owned = std::make_unique<SimpleSession>();
    SimpleSession* session = owned.get();
    ZelvoriApp app(std::move(owned));
    session->set(SessionState::noAccess);
    EXPECT_EQ(app.currentView()->objectName(), QStringLiteral("noAccessScreen"));
    // The builders outlive the test. Without this empty one, a later test that expects
    // placeholder_noAccess would get this label instead.
    registerRootScreen(RootScreen::noAccess, {});
}

TEST_F(RootViewTest, SettingsChangesReapplyThemeAndZoomInPlace) {
    ZelvoriApp app(std::make_unique<SimpleSession>());
    app.resize(640, 400);
    app.show();
    // Read after the constructor has applied the settings, so the factor 1.3 is measured against
    // the size the app itself starts with.
    const double base = QApplication::font().pointSizeF();
    QPointer<QWidget> before = app.currentView();
    AppSettings::instance().setTheme(ThemeMode::dark);
    EXPECT_TRUE(ZelvColors::of(&app).isDark);
    AppSettings::instance().setTextScale(1.3);
    EXPECT_NEAR(QApplication::font().pointSizeF(), base * 1.3, 0.01);
    AppSettings::instance().setLang("en");
    AppSettings::instance().setUnits("us");
    QApplication::processEvents();
    // The screen shown stays: what it holds (typed input, open pages) is kept.
    EXPECT_EQ(app.currentView(), before.data());
    // The QPointer turns null when its widget is deleted. This check also rules out that the
    // comparison above passed with null on both sides.
    EXPECT_TRUE(before && before->isVisible());
    tests::saveScreenshot(&app, QStringLiteral("root_dark"));
    AppSettings::instance().setTheme(ThemeMode::light);
    EXPECT_FALSE(ZelvColors::of(&app).isDark);
}

TEST_F(RootViewTest, FollowsTheRealSessionFromSignInToTheShell) {
    tests::LocalCloud cloud;
    const QString dir = tests::tempDir(QStringLiteral("root_session"));
    // Declared before app and so destroyed after it, because the session inside app is given the
    // address of this object.
    LoginStorage logins(dir, std::make_unique<FileSecretStore>(dir + QStringLiteral("/token")));
    // The account comes first, as its uid is part of two of the document paths seeded below.
    const std::string uid = cloud.emu().createAccount("anna@example.org", "secret1");
    cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
    cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
    cloud.emu().seed("kennels/nord/members/" + uid, {{"role", "guide"}, {"active", true}, {"name", "Anna"}});

    auto owned = std::make_unique<SessionRoot>(std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins}));
    // The Session is a child object of the SessionRoot, so this pointer holds while app owns that
    // root.
    Session* session = owned->session();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->parent(), owned.get());
    ZelvoriApp app(std::move(owned));
    app.show();  // restore finds no saved login and stays signed out
    EXPECT_EQ(app.currentScreen(), RootScreen::login);

    tests::run(session->login(QStringLiteral("anna@example.org"), QStringLiteral("secret1")));
    EXPECT_EQ(app.currentScreen(), RootScreen::safetyNotice);
    tests::run(session->acceptNotice());
    EXPECT_EQ(app.currentScreen(), RootScreen::shell);
    tests::run(session->logout());
    EXPECT_EQ(app.currentScreen(), RootScreen::login);
    // Lets the session's background work end before the session, the login storage and the cloud
    // are torn down.
    ASSERT_TRUE(tests::waitUntil([&] { return session->backgroundIdle(); }));
}
