/*
 * Runs workplace screens against a local emulator with a real session. The constructor brings
 * settings, clock, theme and cloud access into a known state and seeds the kennel; signIn then
 * creates the account and its membership and opens the session. repo(), me() and dog() use that
 * session, so they may be called only after signIn has succeeded. Pages a screen pushes are
 * collected in `pushed`, and the destructor deletes them. Much of what is set here is shared by
 * the whole process, so the destructor puts it back for the next test.
 */
#pragma once
// The workplace screens' tests: a member of kennel "nord" signed in through
// a Session against the local emulator, and the pages the screens push.
#include "core/cloud_settings.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "screens/common/page_registry.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace zelvori::screens::testing {

struct Workplace : ::testing::Test {
    tests::LocalCloud cloud;
    QString dir = tests::tempDir(QStringLiteral("workplace"));
    // Built from `dir`, so it has to be declared after it. The session receives a pointer to it
    // and must be gone before it is.
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + QStringLiteral("/token"))};
    std::unique_ptr<Session> session;
    std::vector<QWidget*> pushed;
    QWidget window;

    Workplace() {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir(QStringLiteral("workplace_settings")));
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        CloudSettings::setCurrent(cloud.settings());
        applyZelvTheme(ThemeMode::light, 1.0);
        // Pages are recorded but not shown. The function captures this fixture, so the destructor
        // takes it out first.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
    }
    ~Workplace() override {
        setPagePusher({});
        // The pages go before the session, since they may still refer to its repository.
        for (auto* p : pushed) delete p;
        // A sync in progress is given the chance to finish before its session is destroyed.
        if (session && session->repo()) tests::waitUntil([&] { return !session->repo()->syncing(); });
        session.reset();
        CloudSettings::setCurrent(CloudSettings());
        pinNow(std::nullopt);
        AppSettings::instance().resetForTests();
    }

    // Signs in a member of kennel "nord" with this role (replacing any session before).
    void signIn(const std::string& role, const std::string& name) {
        if (session && session->repo()) tests::waitUntil([&] { return !session->repo()->syncing(); });
        session.reset();
        const std::string email = role + "." + name + "@example.org";
        const std::string uid = cloud.emu().createAccount(email, "secret1");
        // Both documents are in place before the login: one links the account to the kennel, the
        // other gives its role there.
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        cloud.emu().seed("kennels/nord/members/" + uid, {{"role", role}, {"active", true}, {"name", name},
                                                        {"perms", emulator::Json::array()}, {"noticeVersion", 1}});
        // The directory is named after role and member, so two different members signed in one
        // after the other do not share local data.
        session = std::make_unique<Session>(cloud.client(), Session::Options{dir + QString::fromStdString("/" + role + name), &logins});
        tests::run(session->login(QString::fromStdString(email), QStringLiteral("secret1")));
        // A failed ASSERT leaves signIn but not the test that called it.
        ASSERT_EQ(session->state(), SessionState::ready);
        ASSERT_TRUE(tests::waitUntil([&] { return session->backgroundIdle() && session->repo() && !session->repo()->syncing(); }));
    }
    DogRepository& repo() { return *session->repo(); }
    std::string me() { return repo().uid(); }

    std::string dog(const std::string& id, const char* name, Doc extra = Doc::object()) {
        Doc d = extra;
        // Set last, so `name` wins over a name given in `extra`.
        d["name"] = name;
        return repo().save(id, d);
    }
    static void settle() {
        // Handling an event can post further ones, so a few rounds are run instead of one.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // The pages pushed since `from`, by object name.
    QStringList pageNames(std::size_t from = 0) const {
        // A test notes pushed.size() before an action and passes it as `from` to see just the
        // pages that action opened; the list is empty when there were none.
        QStringList out;
        for (std::size_t i = from; i < pushed.size(); ++i) out << pushed[i]->objectName();
        return out;
    }
};

}  // namespace zelvori::screens::testing
