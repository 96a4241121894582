// The backup page as the dashboard's warning opens it: framed like the other
// pages, with its title bar, margins, and the block kept at the top.
#include "backup/backup_store.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "register_screens.h"
#include "screens/backup/backup_block.h"
#include "screens/common/page_registry.h"
#include "screens/dashboard/dashboard_screen.h"
#include "testing/screenshot.h"
#include "testing/signed_in_member.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Signs in an admin against a local cloud and catches the pages that get opened. The folder is
// declared before the login storage because the storage's initializer uses it.
class BackupPageByName : public ::testing::Test {
protected:
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("e2e_backup_page");
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};
    std::vector<QWidget*> pushed;

    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir("e2e_backup_page_settings"));
        applyZelvTheme(ThemeMode::light, 1.0);
        // Points at a folder inside the test's own temporary one, so backups saved elsewhere on
        // the machine cannot silence the warning.
        backup::setBackupsDir(dir + "/backups");
        registerFeatureScreens();
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    void TearDown() override {
        // The clock, the page pusher, the backup folder and the settings are process-wide and
        // would leak into the next test. The pusher is removed before the caught pages are
        // deleted.
        pinNow(std::nullopt);
        setPagePusher({});
        for (auto* p : pushed) delete p;
        backup::setBackupsDir({});
        AppSettings::instance().resetForTests();
    }

    std::unique_ptr<Session> admin() { return tests::signedInMember(cloud, dir, &logins, "admin"); }
};

}  // namespace

TEST_F(BackupPageByName, TheWarningOpensAFramedPage) {
    auto s = admin();
    ASSERT_TRUE(s->repo());
    // A kennel three weeks old with dogs and no backup file saved: the warning shows.
    ASSERT_FALSE(s->repo()->kennelCreated().empty());
    // Moved forward only after the sign-in has created the kennel, so its creation date stays at
    // the real present and the kennel looks 21 days old.
    pinNow(QDateTime::currentDateTimeUtc().addDays(21));
    s->repo()->save(std::nullopt, Doc{{"name", "Balu"}});
    screens::DashboardScreen dash(*s->repo(), {}, {}, s.get());
    dash.resize(800, 1000);
    dash.show();
    QWidget* warning = nullptr;
    // The warning is looked up anew on each try, as it may not exist yet or may still be hidden
    // when the dashboard first appears.
    ASSERT_TRUE(tests::waitUntil([&] {
        warning = dash.findChild<QWidget*>(QStringLiteral("backupWarning"));
        return warning && warning->isVisible();
    }));
    QTest::mouseClick(warning, Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    QWidget* page = pushed[0];
    page->resize(800, 1000);
    page->show();
    // Lets the layout settle; the positions and heights read below would otherwise be those from
    // before the resize.
    QApplication::processEvents();

    auto* bar = page->findChild<QWidget*>(QStringLiteral("pageBar"));
    ASSERT_TRUE(bar) << "a title bar with the way back";
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Einstellungen"));
    EXPECT_TRUE(bar->findChild<QToolButton*>(QStringLiteral("pageBack")));
    auto* block = page->findChild<screens::BackupBlock*>();
    ASSERT_TRUE(block);
    // Inside a scrolling page with margins, the block as high as it needs: not
    // spread over the page's height.
    EXPECT_TRUE(page->findChild<QScrollArea*>());
    // The block's top left corner in page coordinates: at least 16 pixels from the left edge and 8
    // below the title bar.
    const QPoint at = block->mapTo(page, QPoint());
    EXPECT_GE(at.x(), 16);
    EXPECT_GE(at.y(), bar->height() + 8);
    // One pixel of tolerance for rounding. A block stretched over the 1000 pixel page would be far
    // above its size hint.
    EXPECT_LE(block->height(), block->sizeHint().height() + 1);
    tests::saveScreenshot(page, QStringLiteral("backup_page_from_dashboard"));
}
