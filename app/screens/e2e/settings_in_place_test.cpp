// Settings changed while a member works: the shell, its tab and the open
// profile stay and show the new language and units.
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "register_screens.h"
#include "screens/app/zelvori_app.h"
#include "screens/dogs/dogs_screen.h"
#include "screens/shell/home_shell.h"
#include "screens/shell/shell_entry.h"
#include "screens/shell/top_bar.h"
#include "screens/startup/startup_entry.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Every text the widget shows in labels and buttons.
QStringList shownTexts(QWidget* w) {
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << l->text();
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(w)) out << b->text() << b->toolTip();
    return out;
}

class SettingsInPlaceTest : public ::testing::Test {
protected:
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("e2e_settings_place");
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};

    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir("e2e_settings_place_settings"));
        s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
        s.load();
        applyZelvTheme(ThemeMode::light, 1.0);
        registerFeatureScreens();
        registerStartupScreens();
        registerShellScreen([](RootSession& root) { return childSession(root); });
    }
    void TearDown() override {
        AppSettings::instance().setAssetsDir({});
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
    }

    std::unique_ptr<Session> member() {
        const std::string uid = cloud.emu().createAccount("anna@example.org", "secret1");
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/nord/members/" + uid,
                         {{"role", "admin"}, {"active", true}, {"name", "Anna"}, {"perms", emulator::Json::array()}, {"noticeVersion", 1}});
        auto s = std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins});
        tests::run(s->login(QStringLiteral("anna@example.org"), QStringLiteral("secret1")));
        EXPECT_EQ(s->state(), SessionState::ready);
        EXPECT_TRUE(tests::waitUntil([&] { return s->backgroundIdle() && s->repo() && !s->repo()->syncing(); }));
        return s;
    }
};

}  // namespace

TEST_F(SettingsInPlaceTest, LanguageAndUnitsChangeUnderAnOpenProfile) {
    auto owned = member();
    Session* s = owned.get();
    const std::string balu = s->repo()->save(std::nullopt, Doc{{"name", "Balu"}, {"weight", 24.5}, {"status", "Aktiv"}});
    ZelvoriApp app(std::make_unique<SessionRoot>(std::move(owned)));
    app.resize(1000, 760);
    app.show();
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::shell && app.currentView(); }, std::chrono::seconds(10)));
    QWidget* root = app.currentView();
    auto* shell = root->findChild<HomeShell*>();
    if (!shell) shell = qobject_cast<HomeShell*>(root);
    ASSERT_TRUE(shell);
    // The first sync of the new dog and the session's checks after sign-in settle first.
    ASSERT_TRUE(tests::waitUntil([&] { return s->backgroundIdle() && s->repo() && !s->repo()->pending() && !s->repo()->syncing(); },
                                 std::chrono::seconds(25)));
    QTest::qWait(50);
    shell->selectTab("dogs");
    screens::DogsScreen* dogs = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (dogs = shell->findChild<screens::DogsScreen*>()) && dogs->isVisible(); }));
    dogs->tapDog(balu);
    QWidget* profile = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (profile = dogs->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen"))); }));
    QTest::qWait(50);
    const QString german = shownTexts(profile).join(QLatin1Char('|'));
    EXPECT_TRUE(german.contains(QStringLiteral("24,5 kg"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("Bearbeiten")));

    AppSettings::instance().setLang("en");
    AppSettings::instance().setUnits("us");
    // The change reaches the screens after a short pause, longer on a busy machine.
    tests::waitUntil([&] {
        QWidget* w = dogs->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen"));
        return w && shownTexts(w).join(QLatin1Char('|')).contains(QStringLiteral(" lb"));
    });

    // Nothing was replaced: the same root screen, shell, tab and dog list with the same profile open.
    EXPECT_EQ(app.currentView(), root);
    EXPECT_EQ(shell->tab(), "dogs");
    EXPECT_EQ(shell->findChild<screens::DogsScreen*>(), dogs);
    EXPECT_EQ(dogs->selectedDog(), std::optional<std::string>(balu));
    QWidget* shown = dogs->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen"));
    ASSERT_TRUE(shown);
    const QString english = shownTexts(shown).join(QLatin1Char('|'));
    EXPECT_TRUE(english.contains(QStringLiteral("54 lb")) || english.contains(QStringLiteral("54,0 lb"))) << english.toStdString();
    EXPECT_FALSE(english.contains(QStringLiteral(" kg"))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Edit")));
    EXPECT_FALSE(english.contains(QStringLiteral("Bearbeiten")));
    EXPECT_EQ(shell->topBar()->langButton()->text(), QStringLiteral("EN"));
    tests::saveScreenshot(&app, QStringLiteral("settings_in_place_en_us"));
}

TEST_F(SettingsInPlaceTest, SignInAndTopBarShowTheOneTagline) {
    ZelvoriApp app(std::make_unique<SessionRoot>(std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins})));
    app.resize(1000, 760);
    app.show();
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::login && app.currentView(); }));
    auto* subtitle = app.currentView()->findChild<QLabel*>(QStringLiteral("subtitle"));
    ASSERT_TRUE(subtitle);
    TopBar bar(nullptr);
    auto* brandSubtitle = bar.findChild<QLabel*>(QStringLiteral("brandSubtitle"));
    ASSERT_TRUE(brandSubtitle);
    EXPECT_EQ(brandSubtitle->text(), subtitle->text());
    EXPECT_EQ(brandSubtitle->text(), QStringLiteral("Die Kennel-App für Schlittenhundebetriebe"));
}
