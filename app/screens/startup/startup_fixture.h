/*
 * Gives the start-up tests a local cloud, a login store in a temporary folder and a root view over
 * a real session. A test seeds an account with `member`, signs it in with `signedIn`, hands the
 * session to `root` and waits with `settle` before it checks anything.
 */
#pragma once
// Shared set-up of the start-up screen tests: settings in a test folder, the
// emulator, sessions in a test store and the root view with the screens.

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "screens/app/zelvori_app.h"
#include "screens/startup/startup_entry.h"
#include "testing/test_support.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace zelvori::tests {

using Json = emulator::Json;

class StartupTest : public ::testing::Test {
protected:
    LocalCloud cloud;
    QString dir = tempDir("startup");
    // Built from `dir`, so `dir` has to stay declared above it: members are initialised in order
    // of declaration.
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};
    int accounts = 0;

    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tempDir("startup_settings"));
        applyZelvTheme(ThemeMode::light, 1.0);
        registerStartupScreens();
    }
    void TearDown() override {
        // Settings, theme and messenger are shared by the whole process; left as they are, they
        // would leak into the next test.
        setPlatformMessenger(nullptr);
        AppSettings::instance().setAssetsDir({});
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
    }

    std::unique_ptr<Session> makeSession() { return std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins}); }

    // An account that belongs to kennel "nord" with the member fields given.
    std::string member(const std::string& email, Json fields) {
        // The password has to match the one `signedIn` sends. The kennel is seeded again for each
        // account, with the same name.
        const std::string uid = cloud.emu().createAccount(email, "secret1");
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/nord/members/" + uid, fields);
        return uid;
    }
    std::unique_ptr<Session> signedIn(const std::string& email) {
        auto s = makeSession();
        run(s->login(QString::fromStdString(email), "secret1"));
        return s;
    }
    // The root view over a real session.
    std::unique_ptr<ZelvoriApp> root(std::unique_ptr<Session> session) {
        auto app = std::make_unique<ZelvoriApp>(std::make_unique<SessionRoot>(std::move(session)));
        app->resize(900, 760);
        app->show();
        return app;
    }
    static Session& sessionOf(ZelvoriApp& app) { return *app.session().session(); }
    static void settle(Session& s) {
        // A failed ASSERT leaves just this helper; the test that called it runs on.
        ASSERT_TRUE(waitUntil([&] { return s.backgroundIdle() && (!s.repo() || !s.repo()->syncing()); }));
    }
    // Counts log entries whose path contains `part`, so a short part also matches longer paths.
    size_t calls(const std::string& part) {
        size_t n = 0;
        for (const auto& e : cloud.emu().log())
            if (e["path"].get<std::string>().find(part) != std::string::npos) ++n;
        return n;
    }
};

}  // namespace zelvori::tests
