// A new user's first run through the root view over the real session against
// the local emulator: account, kennel, agreement, safety notice, shell, and a
// first dog added through the dog form.
#include "core/settings.h"
#include "data/clock.h"
#include "equipment/stock.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "register_screens.h"
#include "screens/app/zelvori_app.h"
#include "screens/backup/backup_block.h"
#include "screens/calendar/calendar_screen.h"
#include "screens/common/page_registry.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dogs/dog_form.h"
#include "screens/health/care_entry.h"
#include "screens/health/health_report_screen.h"
#include "screens/dogs/dogs_screen.h"
#include "screens/kennel/kennel_screen.h"
#include "screens/shell/home_shell.h"
#include "screens/shell/shell_entry.h"
#include "screens/startup/dpa_screen.h"
#include "screens/startup/startup_entry.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

template <typename T>
T* child(QWidget* w, const char* name) {
    return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The visible widget of that name under `w`.
template <typename T>
T* shownChild(QWidget* w, const char* name) {
    if (!w) return nullptr;
    for (auto* c : w->findChildren<T*>(QString::fromLatin1(name)))
        if (c->isVisibleTo(w)) return c;
    return nullptr;
}

void shot(QWidget* w, const char* name) {
    // Let replaced screens go and layouts settle, as between two frames.
    QTest::qWait(50);
    tests::saveScreenshot(w, QString::fromLatin1(name));
}

class FirstRunTest : public ::testing::Test {
protected:
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("e2e");
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};

    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir("e2e_settings"));
        s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
        s.load();
        applyZelvTheme(ThemeMode::light, 1.0);
        // As the app's entry does.
        registerFeatureScreens();
        registerStartupScreens();
        registerShellScreen([](RootSession& root) { return childSession(root); });
    }
    void TearDown() override {
        AppSettings::instance().setAssetsDir({});
        AppSettings::instance().resetForTests();
    }
};

TEST_F(FirstRunTest, TheBuiltScreensAreFoundByName) {
    for (const char* name : {"DogsScreen", "DogDetailScreen", "MemorialScreen", "DogFormScreen", "KennelScreen", "CalendarScreen",
                             "HandoverScreen", "BackupBlock", "RejectedScreen", "DpaCard", "CareEntryScreen", "HealthSection",
                             "TeamsScreen", "MyLeaveScreen", "LeaveInboxScreen", "TrainingHub", "TrainingScreen",
                             "TrackingScreen", "DashboardScreen", "EquipmentScreen"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(hasFeatureScreen(name));
    }
    EXPECT_TRUE(hasScreenAction("safetyNotice"));
    EXPECT_TRUE(hasScreenAction("TrainingScreen::plan"));
    EXPECT_TRUE(hasScreenAction("runForm"));
    EXPECT_TRUE(hasScreenAction("requestLeaveDialog"));
    EXPECT_TRUE(hasScreenAction("TrainingScreen::_remove"));
    EXPECT_TRUE(hasScreenAction("equipmentLink"));
}

TEST_F(FirstRunTest, SignUpCreateKennelAgreeAndAddTheFirstDog) {
    auto session = std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins});
    ZelvoriApp app(std::make_unique<SessionRoot>(std::move(session)));
    app.resize(1000, 760);
    app.show();
    Session* s = app.session().session();
    ASSERT_TRUE(s);

    // Sign-up.
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::login && app.currentView(); }));
    QWidget* login = app.currentView();
    QTest::keyClicks(child<QLineEdit>(login, "email"), QStringLiteral("anna@example.org"));
    QTest::keyClicks(child<QLineEdit>(login, "password"), QStringLiteral("secret1"));
    QTest::mouseClick(child<QPushButton>(login, "modeSwitch"), Qt::LeftButton);
    shot(&app, "e2e_1_signup");
    QTest::mouseClick(child<QPushButton>(login, "mainButton"), Qt::LeftButton);

    // A new account has no kennel yet: create one.
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::noAccess; }, std::chrono::seconds(10)));
    QWidget* onboarding = app.currentView();
    QTest::keyClicks(child<QLineEdit>(onboarding, "ownName"), QStringLiteral("Anna"));
    QTest::keyClicks(child<QLineEdit>(onboarding, "kennelName"), QStringLiteral("Nordlicht"));
    EXPECT_EQ(child<QLineEdit>(onboarding, "kennelId")->text(), QStringLiteral("nordlicht"));
    shot(&app, "e2e_2_onboarding");
    QTest::mouseClick(child<QPushButton>(onboarding, "createKennel"), Qt::LeftButton);

    // The agreement, signed on first run.
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::dpa; }, std::chrono::seconds(10)));
    auto* dpa = qobject_cast<DpaScreen*>(app.currentView());
    ASSERT_TRUE(dpa);
    ASSERT_TRUE(tests::waitUntil([&] { return dpa->contract().has_value(); }));
    child<QCheckBox>(dpa, "avv_check_auth")->setChecked(true);
    child<QCheckBox>(dpa, "avv_check_accept")->setChecked(true);
    shot(&app, "e2e_3_agreement");
    QTest::mouseClick(child<QPushButton>(dpa, "avv_sign"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !dpa->acceptanceId().isEmpty(); }, std::chrono::seconds(10)));
    QTest::mouseClick(child<QPushButton>(dpa, "avv_continue"), Qt::LeftButton);

    // The safety notice, then the shell.
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::safetyNotice; }, std::chrono::seconds(10)));
    QWidget* notice = app.currentView();
    child<QCheckBox>(notice, "notice_check")->setChecked(true);
    shot(&app, "e2e_4_notice");
    QTest::mouseClick(child<QPushButton>(notice, "notice_continue"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::shell && app.currentView(); }, std::chrono::seconds(10)));
    auto* shell = app.currentView()->findChild<HomeShell*>();
    if (!shell) shell = qobject_cast<HomeShell*>(app.currentView());
    ASSERT_TRUE(shell) << "the shell screen is a placeholder";
    ASSERT_TRUE(s->repo());
    EXPECT_EQ(activeSession(), s);
    // The home tab is the dashboard; the admin of a new kennel gets the first steps.
    auto* home = shell->findChild<screens::DashboardScreen*>();
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->body()->findChild<QWidget*>(QStringLiteral("startCard")));
    shot(&app, "e2e_5_shell");

    // The dogs tab holds the real dog list, empty so far.
    QToolButton* dogsTab = shell->tabButton("dogs");
    ASSERT_TRUE(dogsTab);
    QTest::mouseClick(dogsTab, Qt::LeftButton);
    screens::DogsScreen* dogs = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        dogs = shell->findChild<screens::DogsScreen*>();
        return dogs && dogs->isVisible();
    }));
    EXPECT_EQ(dogs->rows()->rowCount(), 0);
    shot(&app, "e2e_6_dogs_empty");

    // "+ Hund" puts the form over the shell's page stack.
    ASSERT_TRUE(dogs->newDogButton());
    const int depth = shell->pages()->depth();
    QTest::mouseClick(dogs->newDogButton(), Qt::LeftButton);
    ASSERT_EQ(shell->pages()->depth(), depth + 1);
    auto* form = qobject_cast<screens::DogFormScreen*>(shell->pages()->top());
    ASSERT_TRUE(form);
    ASSERT_TRUE(tests::waitUntil([&] { return form->isVisible(); }));
    QTest::keyClicks(child<QLineEdit>(form, "input_name"), QStringLiteral("Balu"));
    shot(&app, "e2e_7_dog_form");
    QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);

    // Saved: the form leaves and the list shows the dog, also in the cloud.
    ASSERT_TRUE(tests::waitUntil([&] { return shell->pages()->depth() == depth; }));
    ASSERT_TRUE(tests::waitUntil([&] { return dogs->rows()->rowCount() == 1; }));
    EXPECT_EQ(dogs->rows()->data(dogs->rows()->index(0), Qt::DisplayRole).toString(), QStringLiteral("Balu"));
    // A write made while a run is under way goes with the next one (the 10 s timer).
    ASSERT_TRUE(tests::waitUntil([&] { return !s->repo()->pending(); }, std::chrono::seconds(25)));
    const std::string id = dogs->rows()->idAt(0);
    EXPECT_TRUE(cloud.emu().doc("kennels/nordlicht/dogs/" + id).has_value());
    shot(&app, "e2e_8_dogs_list");

    // Care for several dogs: the care entry page over the shell, left again by its back arrow.
    ASSERT_TRUE(dogs->healthMultiButton());
    QTest::mouseClick(dogs->healthMultiButton(), Qt::LeftButton);
    ASSERT_EQ(shell->pages()->depth(), depth + 1);
    EXPECT_TRUE(qobject_cast<screens::CareEntryScreen*>(shell->pages()->top()));
    shot(&app, "e2e_8b_care_entry");
    QTest::mouseClick(shownChild<QToolButton>(shell->pages()->top(), "pageBack"), Qt::LeftButton);
    EXPECT_EQ(shell->pages()->depth(), depth);

    // Wide enough for the profile beside the list: tapping the row shows it there.
    const QRect rowRect = dogs->list()->visualRect(dogs->rows()->index(0));
    QTest::mouseClick(dogs->list()->viewport(), Qt::LeftButton, {}, rowRect.center());
    ASSERT_TRUE(tests::waitUntil([&] { return dogs->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen")); }));
    shot(&app, "e2e_9_dog_profile");

    // From the profile beside the list: the health report goes over the shell with a way back.
    QWidget* profile = dogs->profilePane();
    QWidget* recordChip = shownChild<QWidget>(profile, "tab_record");
    ASSERT_TRUE(recordChip);
    QTest::mouseClick(recordChip, Qt::LeftButton);
    QPushButton* reportButton = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (reportButton = shownChild<QPushButton>(profile, "reportButton")) != nullptr; }));
    QTest::mouseClick(reportButton, Qt::LeftButton);
    ASSERT_EQ(shell->pages()->depth(), depth + 1);
    EXPECT_TRUE(shell->pages()->top()->findChild<screens::HealthReportScreen*>());
    shot(&app, "e2e_9b_health_report");
    QTest::mouseClick(shownChild<QToolButton>(shell->pages()->top(), "pageBack"), Qt::LeftButton);
    EXPECT_EQ(shell->pages()->depth(), depth);

    // The kennel tab is the real kennel screen; the new dog lives in no pen yet.
    QTest::mouseClick(shell->tabButton("kennel"), Qt::LeftButton);
    screens::KennelScreen* kennel = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        kennel = shell->findChild<screens::KennelScreen*>();
        return kennel && kennel->isVisible();
    }));
    EXPECT_EQ(kennel->unassignedNames(), std::vector<QString>{QStringLiteral("Balu")});
    shot(&app, "e2e_10_kennel");

    // More → Kalender: the real calendar as a page over the shell, with a way back.
    QTest::mouseClick(shell->tabButton("more"), Qt::LeftButton);
    QWidget* calendarRow = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        calendarRow = shownChild<QWidget>(shell, "more_calendar");
        return calendarRow != nullptr;
    }));
    QTest::mouseClick(calendarRow, Qt::LeftButton);
    ASSERT_EQ(shell->pages()->depth(), depth + 1);
    QWidget* calendarPage = shell->pages()->top();
    EXPECT_TRUE(calendarPage->findChild<screens::CalendarScreen*>());
    EXPECT_EQ(shownChild<QLabel>(calendarPage, "pageTitle")->text(), QStringLiteral("Kalender"));
    shot(&app, "e2e_11_calendar");
    QTest::mouseClick(shownChild<QToolButton>(calendarPage, "pageBack"), Qt::LeftButton);
    EXPECT_EQ(shell->pages()->depth(), depth);

    // More → Einstellungen holds the backup block of the account view.
    QWidget* settingsRow = shownChild<QWidget>(shell, "more_settings");
    ASSERT_TRUE(settingsRow);
    QTest::mouseClick(settingsRow, Qt::LeftButton);
    ASSERT_EQ(shell->pages()->depth(), depth + 1);
    EXPECT_TRUE(shell->pages()->top()->findChild<screens::BackupBlock*>());
    shot(&app, "e2e_12_settings");
    QTest::mouseClick(shownChild<QToolButton>(shell->pages()->top(), "pageBack"), Qt::LeftButton);
    EXPECT_EQ(shell->pages()->depth(), depth);
    ASSERT_TRUE(tests::waitUntil([&] { return s->backgroundIdle() && !s->repo()->syncing(); }));

    // Care and stock of the first days, sent with the next run.
    DogRepository& repo = *s->repo();
    repo.put("care", "c1", Doc{{"dogId", id}, {"type", "worming"}, {"date", "2025-03-01"}, {"note", "Box A-1, 2. Reihe"}});
    const Doc feed = {{"name", "Trockenfutter"}, {"consumable", true}, {"qty", 40.0}, {"unit", "kg"}, {"min", 10.0}};
    repo.put("equipment", "feed", feed);
    repo.patch("equipment", "feed", equipment::stockMovePatch(feed, "out", "Abendfutter", "Anna", now(), 2.5), false);
    tests::run(repo.sync(true));
    ASSERT_TRUE(tests::waitUntil([&] { return !repo.syncing() && !repo.pending(); }, std::chrono::seconds(25)));
    EXPECT_EQ(cloud.emu().doc("kennels/nordlicht/equipment/feed")->value("qty", 0.0), 37.5);
    EXPECT_TRUE(cloud.emu().doc("kennels/nordlicht/care/c1"));
    EXPECT_EQ(repo.rejected(), 0);

    // The strict store took every request of the whole first run: no name with
    // an empty segment, nothing refused; only reads of what does not exist yet
    // (the new user's kennel link, the kennel's first markers) found nothing.
    ASSERT_FALSE(cloud.emu().log().empty());
    for (const auto& e : cloud.emu().log()) {
        const std::string what = e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " + e["rawQuery"].get<std::string>();
        EXPECT_EQ(what.find("//"), std::string::npos) << what;
        EXPECT_TRUE(e["status"] == 200 || (e["method"] == "GET" && e["status"] == 404)) << what << " -> " << e["status"];
    }
}

}  // namespace
