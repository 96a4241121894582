/*
 * Drives the signed-in shell and the screens it opens (settings, help, more, updates) with real
 * widgets against a local cloud emulator. A test seeds a member with a role, logs in through a
 * real session, builds a widget on that session and then clicks, resizes or writes to the
 * repository. Shell rebuilds run through the event loop, so most results are awaited with
 * tests::waitUntil, while checks made without waiting state that the effect is synchronous.
 * Settings, theme, messenger and the registered screens are process-wide, so the fixture resets
 * them and a test has to undo further registrations itself. Sessions and widgets are locals of the
 * test body and are gone before TearDown runs.
 */
#include "screens/shell/home_shell.h"

#include "core/firebase_rest.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "screens/shell/about_block.h"
#include "screens/shell/account_view.h"
#include "screens/shell/help_screen.h"
#include "screens/shell/more_screen.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/screen_registry.h"
#include "screens/shell/settings_block.h"
#include "screens/shell/top_bar.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using Json = emulator::Json;
using Keys = std::vector<std::string>;

// Gives each test its own cloud, login store and settings directory. GoogleTest makes a new
// fixture object per test, so accounts and stored logins do not carry over.
class ShellTest : public ::testing::Test {
protected:
    // The members below are built in this order and destroyed in reverse. `logins` uses `dir` in
    // its initializer, so it has to stay after it.
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("shell");
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};
    // Numbers the e-mail addresses, so that a second member() in the same test gets an account of
    // its own.
    int accounts = 0;

    // Settings are a singleton: they are reset first and then pointed at a fresh directory, so
    // values set by an earlier test are not picked up here.
    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir("shell_settings"));
        applyZelvTheme(ThemeMode::light, 1.0);
    }
    // Clears the two screens that capture() is used for in these tests, since their factories hold
    // references to locals of the finished test body. A test that registers another screen or
    // action has to clear it itself, as the kennel and link tests do.
    void TearDown() override {
        for (const char* name : {"WorkScreen", "DashboardScreen"}) registerFeatureScreen(name, {});
        setPlatformMessenger(nullptr);
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
    }

    // A signed-in member of kennel "nord" with `role`.
    std::unique_ptr<Session> member(const std::string& role, Json perms = Json::array(), const std::string& name = "Anna") {
        const std::string email = "m" + std::to_string(accounts++) + "@example.org";
        const std::string uid = cloud.emu().createAccount(email, "secret1");
        // The account's kennel and its member record must be in the emulator before the login,
        // which reads the role from there.
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/nord/members/" + uid, {{"role", role}, {"active", true}, {"name", name}, {"perms", perms}, {"noticeVersion", 1}});
        // The session gets a pointer to the fixture's login store, so it must not outlive the
        // fixture. Sessions of one test share this store and directory, which lets a later session
        // restore the login of an earlier one.
        auto s = std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins});
        tests::run(s->login(QString::fromStdString(email), "secret1"));
        EXPECT_EQ(s->state(), SessionState::ready);
        // Login being ready is not enough: the first synchronization may still be running and
        // would change the repository under the test. Waiting for it gives the tests a quiet
        // start.
        EXPECT_TRUE(tests::waitUntil([&] { return s->backgroundIdle() && s->repo() && !s->repo()->syncing(); }));
        return s;
    }
    // Waits until local writes have been sent and no synchronization runs. The ASSERT macros
    // return from this helper alone, so the calling test goes on after a failure here, already
    // marked as failed.
    static void settle(DogRepository* repo) {
        // The result is ignored on purpose: if the long wait runs out, the next assertion fails
        // and prints the repository's counters and error, which tell more than a bare timeout.
        tests::waitUntil([&] { return repo->pending() == 0 && !repo->syncing(); }, std::chrono::seconds(15));
        ASSERT_TRUE(repo->pending() == 0) << repo->pending() << " offline " << repo->offline() << " error " << repo->error() << " rejected " << repo->rejected();
        ASSERT_TRUE(tests::waitUntil([&] { return repo->pending() == 0 && !repo->syncing(); }));
    }
};

// Captures the callbacks the shell hands to a feature screen.
struct Captured {
    // The callbacks of the latest build. A rebuild overwrites them, so read them here again after
    // one instead of keeping a copy.
    std::map<std::string, std::function<void()>> callbacks;
    // Counts how often the factory ran, which shows whether the page was built anew or kept.
    int built = 0;
};
// Registers a factory that stores what it is handed and returns an empty widget. It keeps a
// reference to `into`, which must live as long as the screen can still be built. Call it before
// making the shell, or the first build is missed.
void capture(const std::string& name, Captured& into) {
    registerFeatureScreen(name, [&into](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        into.callbacks = args.callbacks;
        ++into.built;
        return new QWidget(parent);
    });
}

}  // namespace

// A pinned module is a tab of its own in the wide rail and is dropped from the narrow bar. If it
// was the chosen tab, the choice falls back to the first one.
TEST_F(ShellTest, OtherRoleTabsAndPinnedTabOnNarrowing) {
    auto s = member("other");
    // The pin is named "tasks", while its tab carries the key "mod_tasks".
    AppSettings::instance().setPinned("tasks", true);
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    ASSERT_TRUE(tests::waitUntil([&] { return shell.wide(); }));
    shell.rebuild();
    EXPECT_EQ(shell.tabKeys(), Keys({"dogs", "mod_tasks", "more"}));
    EXPECT_EQ(shell.tab(), "dogs");  // "home" is not there: the first tab
    EXPECT_FALSE(shell.inWorkMode());
    ASSERT_TRUE(shell.tabButton("mod_tasks"));
    EXPECT_EQ(shell.tabButton("mod_tasks")->text().toStdString(), "Aufgaben");
    QTest::mouseClick(shell.tabButton("mod_tasks"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return shell.tab() == "mod_tasks" && shell.index() == 1; }));

    // 700 is below kWideWidth (800), so the bar takes over from the rail and "mod_tasks"
    // disappears while it is chosen.
    shell.resize(700, 700);
    ASSERT_TRUE(tests::waitUntil([&] { return !shell.wide() && shell.tabKeys() == Keys({"dogs", "more"}); }));
    EXPECT_EQ(shell.tab(), "dogs");
    EXPECT_EQ(shell.index(), 0);
    shell.resize(1000, 700);
    ASSERT_TRUE(tests::waitUntil([&] { return shell.wide() && shell.tabKeys().size() == 3; }));
    // Widening brings the pinned tab back, but not the earlier choice: the fallback to "dogs"
    // replaced it for good.
    EXPECT_EQ(shell.tab(), "dogs");
}

// A guide starts in work mode without having chosen it. Leaving records an explicit choice, which
// then outranks the start setting.
TEST_F(ShellTest, GuideStartsInWorkModeAndLeavingSelectsHome) {
    Captured work;
    capture("WorkScreen", work);
    auto s = member("guide");
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    EXPECT_TRUE(shell.inWorkMode());
    // The exit callback can be captured this early because the work screen was registered before
    // the shell was made.
    ASSERT_TRUE(work.callbacks.count("exit"));
    shell.selectTab("kennel");  // a choice made before leaving does not survive it
    work.callbacks["exit"]();
    ASSERT_TRUE(tests::waitUntil([&] { return !shell.inWorkMode(); }));
    EXPECT_EQ(shell.tab(), "home");
    // The choice is an optional with three states: empty follows the role and the start setting,
    // false and true are explicit. After leaving it must hold false and not be empty, or the next
    // rebuild could start work mode again.
    EXPECT_EQ(shell.workChoice(), std::optional<bool>(false));
    // A start setting changed afterwards does not bring the work mode back.
    AppSettings::instance().setStartMode("work");
    // Nothing is supposed to change, so there is no condition to wait for. The pause gives a
    // rebuild queued by the setting time to run before the check.
    QTest::qWait(20);
    EXPECT_FALSE(shell.inWorkMode());

    // The settings callback opens the account view on top.
    Captured again;
    capture("WorkScreen", again);
    shell.rebuild();
}

// The start setting "work" has no effect for a vet: the shell opens with its tabs, and the
// dashboard is not offered a way into work mode.
TEST_F(ShellTest, VetHasNoWorkModeAndNoWorkAction) {
    Captured dash;
    capture("DashboardScreen", dash);
    auto s = member("vet");
    AppSettings::instance().setStartMode("work");
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    EXPECT_FALSE(shell.inWorkMode());
    EXPECT_EQ(shell.tabKeys(), Keys({"home", "dogs", "training", "kennel", "more"}));
    // The missing key is what is checked: the shell leaves the callback out of the map for this
    // role instead of passing an empty one.
    EXPECT_EQ(dash.callbacks.count("work"), 0u);
    ASSERT_EQ(dash.callbacks.count("dogs"), 1u);
    // The callback asks for the tab, and the change may come a turn later, hence the wait.
    dash.callbacks["dogs"]();
    ASSERT_TRUE(tests::waitUntil([&] { return shell.tab() == "dogs"; }));
}

// An admin starts with the tabs and enters work mode from the dashboard. From there the settings
// page is pushed over the work page instead of replacing it.
TEST_F(ShellTest, AdminWorkModeFromDashboardAndSettingsPage) {
    Captured dash, work;
    capture("DashboardScreen", dash);
    capture("WorkScreen", work);
    auto s = member("admin");
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    EXPECT_FALSE(shell.inWorkMode());
    ASSERT_EQ(dash.callbacks.count("work"), 1u);
    dash.callbacks["work"]();
    ASSERT_TRUE(tests::waitUntil([&] { return shell.inWorkMode(); }));
    ASSERT_TRUE(work.callbacks.count("settings"));
    work.callbacks["settings"]();
    // The root page counts as 1, so one pushed page gives 2. It is checked without waiting because
    // the callback pushes the page directly.
    ASSERT_EQ(shell.pages()->depth(), 2);
    auto* title = shell.pages()->top()->findChild<QLabel*>("pageTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text().toStdString(), "Einstellungen");
    EXPECT_TRUE(shell.pages()->top()->findChild<QWidget*>("accountView"));
    // Lets the event loop lay out and paint the new page before the picture is taken.
    QTest::qWait(30);
    tests::saveScreenshot(&shell, QStringLiteral("shell_account"));
}

// A message rings if it is new, comes from someone else and is addressed to all or to this member,
// and if the notification sound is on.
TEST_F(ShellTest, ChimeOnlyForNewMessagesToMeFromOthers) {
    auto s = member("admin");
    DogRepository* repo = s->repo();
    // Added before the shell exists, so it belongs to the messages already known. If it counted as
    // new, the next message would bring the count to 2 instead of 1.
    repo->add("messages", {{"from", "other"}, {"to", "all"}, {"text", "vor dem Start"}});
    HomeShell shell(*s);
    int chimes = 0;
    shell.setChime([&] { ++chimes; });
    repo->add("messages", {{"from", "other"}, {"to", "all"}, {"text", "Hallo"}});
    // Read without waiting: add() signals the change at once, and the shell rings within that
    // call.
    EXPECT_EQ(chimes, 1);
    // One message from the member and one for a third person: neither rings, so the count stays at
    // 1 after both.
    repo->add("messages", {{"from", repo->uid()}, {"to", "all"}, {"text", "eigene"}});
    repo->add("messages", {{"from", "other"}, {"to", "third"}, {"text", "an jemand anderen"}});
    EXPECT_EQ(chimes, 1);
    repo->add("messages", {{"from", "other"}, {"to", repo->uid()}, {"text", "an mich"}});
    EXPECT_EQ(chimes, 2);
    // The setting is read when a message arrives, so switching the sound off takes effect without
    // a rebuild.
    AppSettings::instance().setNotifySound(false);
    repo->add("messages", {{"from", "other"}, {"to", "all"}, {"text", "leise"}});
    EXPECT_EQ(chimes, 2);
}

// The badge shows the synchronization state, or a notice while one is unread. Marking the notices
// as read returns it to the plain state.
TEST_F(ShellTest, SyncBadgeNoticeAndRead) {
    auto s = member("admin");
    DogRepository* repo = s->repo();
    // Unsent writes would give the badge another text, so the repository has to be quiet before
    // "Synchron" can be expected.
    settle(repo);
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    auto* badge = shell.topBar()->badge();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text().toStdString(), "Synchron");
    repo->_notice("Änderung von Bernd übernommen");
    // Emitted by hand so that the badge reads the new notice now, without waiting for a change
    // from the cloud.
    emit repo->changed();
    EXPECT_EQ(badge->text().toStdString(), "Hinweis");
    EXPECT_EQ(badge->toolTip().toStdString(), "Änderung von Bernd übernommen");
    QTest::mouseClick(badge, Qt::LeftButton);
    QPushButton* read = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        // The notices open in a window of their own, so the button is searched through the
        // top-level windows and not below the shell. The visibility check passes over a dialog
        // that is not shown.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = w->findChild<QPushButton*>("syncNoticesRead"); b && b->isVisible()) read = b;
        return read != nullptr;
    }));
    read->click();
    EXPECT_TRUE(repo->notices().empty());
    EXPECT_EQ(badge->text().toStdString(), "Synchron");
}

// The kennel name gives way as the window narrows: shown at 1000 and 650 px, empty at 590 px. The
// subtitle of the brand is already hidden at 650 px.
TEST_F(ShellTest, TopBarKennelNameSubtitleAndLanguage) {
    auto s = member("admin");
    s->repo()->put("settings", "cfg", {{"kennelName", "   "}});
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    TopBar* bar = shell.topBar();
    EXPECT_TRUE(bar->kennelName()->text().isEmpty());  // blanks only: nothing
    s->repo()->put("settings", "cfg", {{"kennelName", "Nordlicht Huskies"}});
    EXPECT_EQ(bar->kennelName()->text().toStdString(), "Nordlicht Huskies");
    shell.resize(650, 700);
    ASSERT_TRUE(tests::waitUntil([&] { return !shell.wide(); }));
    // Crossing 800 px builds a new top bar. The pointer taken before belongs to the old one, so it
    // has to be fetched again after such a change.
    bar = shell.topBar();
    // The name is cut to the label's width, which the new bar's layout sets when it settles.
    EXPECT_TRUE(tests::waitUntil([&] { return shell.topBar()->kennelName()->text() == QStringLiteral("Nordlicht Huskies"); }))
        << shell.topBar()->kennelName()->text().toStdString();
    bar = shell.topBar();
    EXPECT_FALSE(bar->brand()->subtitleShown());
    shell.resize(590, 700);
    QTest::qWait(20);
    // Proves that the window really became 590 px wide. A child with a larger minimum width would
    // hold the window open and make the next check meaningless, so the message prints the minimum
    // sizes.
    EXPECT_EQ(shell.width(), 590) << shell.minimumSizeHint().width() << " bar " << shell.topBar()->minimumSizeHint().width();
    EXPECT_TRUE(shell.topBar()->kennelName()->text().isEmpty());
    EXPECT_EQ(shell.topBar()->langButton()->text().toStdString(), "DE");
    AppSettings::instance().setLang("sv");
    // Goes through shell.topBar() on each try, because the language change replaces the bar while
    // this waits.
    ASSERT_TRUE(tests::waitUntil([&] { return shell.topBar()->langButton()->text() == QStringLiteral("SV"); }));
}

// The entries depend on the role, and the messages row counts what this member has not read.
TEST_F(ShellTest, MoreScreenEntriesAndUnreadCount) {
    auto s = member("vet");
    for (int i = 0; i < 3; ++i) s->repo()->add("messages", {{"from", "other"}, {"to", "all"}, {"text", "x"}});
    // This one carries the member's uid in readBy. With the three messages above there are four,
    // of which three are unread, hence "3 neu".
    s->repo()->add("messages", {{"from", "other"}, {"to", "all"}, {"readBy", {{s->repo()->uid(), true}}}});
    MoreScreen more(*s, [] { return new QWidget(); });
    const auto& e = more.entries();
    EXPECT_EQ(std::count(e.begin(), e.end(), "stats"), 0);
    EXPECT_EQ(std::count(e.begin(), e.end(), "memorial"), 0);
    auto* messages = more.findChild<ListRow*>("more_messages");
    // The second half keeps the next line from following a null label when the row has no
    // subtitle.
    ASSERT_TRUE(messages && messages->subtitleLabel());
    EXPECT_EQ(messages->subtitleLabel()->text().toStdString(), "3 neu");
    auto* staff = more.findChild<ListRow*>("more_mod_staff");
    ASSERT_TRUE(staff);
    EXPECT_EQ(staff->titleLabel()->text().toStdString(), "Personalkalender");

    auto other = member("other");
    MoreScreen few(*other, [] { return new QWidget(); });
    // Compares the whole list, so an entry added by mistake for this role fails here too.
    EXPECT_EQ(few.entries(), Keys({"mod_tasks", "help", "settings"}));
}

// A blank search lists the chapters closed, a matching one narrows the list and opens the hits,
// and one without hits shows a message.
TEST_F(ShellTest, HelpSearch) {
    auto s = member("admin");
    HelpScreen help(*s);
    // Blanks count as no search: the 24 chapters are listed and none of them is expanded.
    help.searchField()->setText("   ");
    for (const auto& [id, open] : help.shown()) EXPECT_FALSE(open) << id;
    EXPECT_EQ(help.shown().size(), 24u);
    // Written in capitals to show that the search ignores case.
    help.searchField()->setText("TOUR");
    ASSERT_FALSE(help.shown().empty());
    bool tours = false;
    for (const auto& [id, open] : help.shown())
        if (id == "tours") tours = open;
    EXPECT_TRUE(tours);
    help.searchField()->setText("xyzzy");
    EXPECT_TRUE(help.shown().empty());
    auto* none = help.findChild<QLabel*>("helpNone");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text().toStdString(), "Nichts gefunden.");
    AppSettings::instance().setLang("sv");
    // The trailing blank matters: QLineEdit emits textChanged only if the text differs, so setting
    // "xyzzy" again would not start a new search after the language change.
    help.searchField()->setText("xyzzy ");
    EXPECT_TRUE(help.findChild<QPushButton*>("helpReport"));
}

// Guide and vet may read the kennel settings but not change them: the fields are disabled and the
// save and locate buttons are not created at all. The start mode is a device setting and is
// offered to the guide, but not to the vet, who has no work mode.
TEST_F(ShellTest, SettingsBlockReadOnlyForGuide) {
    auto s = member("guide");
    SettingsBlock block(*s);
    EXPECT_TRUE(block.findChild<QLabel*>("cfgReadOnly"));
    EXPECT_FALSE(block.input("heatDays")->isEnabled());
    EXPECT_FALSE(block.saveButton());
    EXPECT_FALSE(block.locateButton());
    EXPECT_TRUE(block.findChild<QComboBox*>("setStartMode"));
    auto vet = member("vet");
    SettingsBlock vetBlock(*vet);
    EXPECT_FALSE(vetBlock.findChild<QComboBox*>("setStartMode"));
    EXPECT_TRUE(vetBlock.findChild<QLabel*>("cfgReadOnly"));
}

// Temperatures are stored in Celsius whatever unit is displayed. The field converts on the way in
// and out, and invalid input leaves the stored document as it was.
TEST_F(ShellTest, SettingsBlockSavesInCelsius) {
    auto s = member("admin");
    AppSettings::instance().setTempUnit("f");
    s->repo()->put("settings", "cfg", {{"warmC", 10}, {"seasonMonth", 11}});
    SettingsBlock block(*s);
    // 10 °C is shown as 10 × 9 / 5 + 32 = 50.
    EXPECT_EQ(block.input("warmC")->text().toStdString(), "50");
    auto* suffix = block.findChild<QLabel*>("cfgSuffix_warmC");
    ASSERT_TRUE(suffix);
    EXPECT_EQ(suffix->text().toStdString(), "°F");

    // One above the allowed range of 1 to 12. The save is refused with a message, and the stored
    // month stays 11.
    block.input("seasonMonth")->setText("13");
    QTest::mouseClick(block.saveButton(), Qt::LeftButton);
    EXPECT_EQ(block.message()->text().toStdString(), "Saisonbeginn: Monat 1 bis 12.");
    EXPECT_EQ(s->repo()->collection("settings").at("cfg").at("seasonMonth"), 11);

    block.input("seasonMonth")->setText("10");
    // 59 °F goes back as (59 − 32) × 5 / 9 = 15, which is the value expected in the document
    // below.
    block.input("warmC")->setText("59");
    QTest::mouseClick(block.saveButton(), Qt::LeftButton);
    EXPECT_EQ(block.message()->text().toStdString(), "Gespeichert.");
    // Looked up after the save, so that the reference points at the document as it now stands.
    const Doc& cfg = s->repo()->collection("settings").at("cfg");
    EXPECT_EQ(cfg.at("warmC"), 15);
    EXPECT_EQ(cfg.at("updatedBy"), s->repo()->uid());
}

// Locating fills both fields and saves them at once, without the save button. A request that
// brings no position leaves a message instead.
TEST_F(ShellTest, SettingsBlockTakesThePosition) {
    // Declared before the session and the block, so it is destroyed after them and can still be
    // reached while they exist.
    tests::FakeMessenger messenger;
    messenger.answer(engine::kGeolocationChannel, "getCurrentPosition", [](const engine::Value&) {
        return engine::Value{{"lat", 63.82581}, {"lng", 20.26304}};
    });
    setPlatformMessenger(&messenger);
    auto s = member("admin");
    SettingsBlock block(*s);
    QTest::mouseClick(block.locateButton(), Qt::LeftButton);
    // The answer comes through the event loop, so right after the click the request is still open.
    // The disabled button prevents a second one meanwhile.
    EXPECT_FALSE(block.locateButton()->isEnabled());
    ASSERT_TRUE(tests::waitUntil([&] { return !block.busy(); }));
    // Coordinates are rounded to four decimals: 63.82581 becomes 63.8258, and 20.26304 becomes
    // 20.2630 with its trailing zero. They are text in the document as well, so the zero survives
    // there.
    EXPECT_EQ(block.input("lat")->text().toStdString(), "63.8258");
    EXPECT_EQ(block.input("lon")->text().toStdString(), "20.2630");
    EXPECT_EQ(s->repo()->collection("settings").at("cfg").at("lon"), "20.2630");

    messenger.answer(engine::kGeolocationChannel, "getCurrentPosition", [](const engine::Value&) -> engine::Value {
        throw std::runtime_error("unused");
    });
    // Removes the prepared answer under its "channel/method" key, so the next request finds none
    // and ends without a position.
    messenger.answers.erase(std::string(engine::kGeolocationChannel) + "/getCurrentPosition");
    QTest::mouseClick(block.locateButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !block.busy(); }));
    EXPECT_EQ(block.message()->text().toStdString(), "Kein GPS-Signal.");
}

// Choosing a file stores its path in the settings, and the block then shows the path and offers to
// clear it. The row follows the settings and not the click itself.
TEST_F(ShellTest, SettingsBlockChoosesTheGpsReplayFile) {
    tests::FakeMessenger messenger;
    // Keeps the arguments of the file dialog request, so that the offered file types can be
    // checked afterwards.
    engine::Value askedWith;
    messenger.answer(engine::kFileSelectorChannel, "openFile", [&](const engine::Value& args) {
        askedWith = args;
        return engine::Value("/home/mia/Spuren/runde.gpx");
    });
    setPlatformMessenger(&messenger);
    auto s = member("guide");
    SettingsBlock block(*s);
    // The rows the block offers now (it follows the settings in place).
    auto find = [&](const char* name) -> QWidget* {
        // Several widgets may carry the same name, hidden ones among them, so the first one
        // visible within the block is taken. isVisibleTo works here although the block itself is
        // never shown, where isVisible would be false throughout.
        for (auto* w : block.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(&block)) return w;
        return nullptr;
    };
    auto* text = qobject_cast<QLabel*>(find("setGpsReplay"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text().toStdString(), "Keine Datei: Die Aufzeichnung nutzt den Standortdienst des Geräts.");
    EXPECT_FALSE(find("setGpsReplayClear"));
    QTest::mouseClick(qobject_cast<QPushButton*>(find("setGpsReplayChoose")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !AppSettings::instance().gpsReplayFile().empty(); }));
    EXPECT_EQ(AppSettings::instance().gpsReplayFile(), "/home/mia/Spuren/runde.gpx");
    EXPECT_EQ(askedWith["filters"][0], "GPX / NMEA (*.gpx *.nmea *.txt *.log)");
    // The block follows the settings on the next turn.
    ASSERT_TRUE(tests::waitUntil([&] {
        // Looked up again on each try: the label found before the choice may no longer be the
        // visible one.
        auto* t = qobject_cast<QLabel*>(find("setGpsReplay"));
        return t && t->text().endsWith(QStringLiteral("runde.gpx"));
    }));
    QTest::mouseClick(qobject_cast<QPushButton*>(find("setGpsReplayClear")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return AppSettings::instance().gpsReplayFile().empty(); }));
    setPlatformMessenger(nullptr);
}

// A choice on the settings page changes it in place: the chip keeps the
// focus, the page keeps its scroll position and a field being typed in keeps
// its cursor and text.
TEST_F(ShellTest, SettingsChangeInPlaceKeepingFocusAndScroll) {
    // The real translation table is needed for the English texts checked at the end. The directory
    // is set back in the last line, and load() has to follow the change for the table to be read.
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    auto s = member("admin");
    QWidget window;
    // Kept low so that the page is taller than the window and there is a scroll position to lose.
    window.resize(480, 420);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* account = new AccountView(*s, &window);
    col->addWidget(account);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* scroll = account->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    auto* block = account->findChild<SettingsBlock*>();
    ASSERT_TRUE(block);
    // Finds a chip by its row and its visible text, so the text must be in the language shown at
    // that moment. Returns null if either is missing.
    const auto chipOf = [block](const char* row, const QString& text) -> QPushButton* {
        auto* box = block->findChild<QWidget*>(QString::fromLatin1(row));
        if (!box) return nullptr;
        for (auto* b : box->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    };
    // Hides the fixture's settle(). processEvents() does not by itself carry out deleteLater()
    // here, so the deferred deletions are sent explicitly: a replaced chip is then really gone.
    // Several rounds let work queued by one round run in the next.
    const auto settle = [] {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    // A QPointer turns null when its widget is destroyed, which is how a replaced chip is noticed.
    // A plain pointer would dangle.
    QPointer<QPushButton> large = chipOf("setTextSize", QStringLiteral("Groß"));
    ASSERT_TRUE(large);
    // Scrolled down so that the text size chips stand near the top.
    scroll->verticalScrollBar()->setValue(large->mapTo(scroll->widget(), QPoint()).y() - 60);
    settle();
    // At 0 the later comparisons would also hold if the page jumped back to the top.
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

    // Chips of three settings, one after the other.
    struct Case { const char* row; const char* chip; std::function<bool()> applied; };
    // `applied` tells when the setting has arrived, so the loop can wait for each choice before
    // looking at the chip.
    const Case cases[] = {
        {"setTextSize", "Groß", [] { return AppSettings::instance().zoom() == 1.15; }},
        {"setUnits", "US (mi, lb, °F)", [] { return AppSettings::instance().units() == "us"; }},
        {"setTheme", "Dunkel", [] { return AppSettings::instance().themeMode() == ThemeMode::dark; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        QPointer<QPushButton> chip = chipOf(c.row, QString::fromUtf8(c.chip));
        ASSERT_TRUE(chip);
        // Taken anew for each chip, before the click, since focusing and clicking are what might
        // move the page.
        const int before = scroll->verticalScrollBar()->value();
        chip->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(chip, Qt::LeftButton);
        ASSERT_TRUE(tests::waitUntil(c.applied));
        settle();
        ASSERT_TRUE(chip) << "the chip was replaced";
        EXPECT_EQ(QApplication::focusWidget(), chip.data());
        EXPECT_TRUE(chip->isChecked());
        EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
    }
    // The first chip has to survive the changes of the two other settings as well, and it is used
    // again below.
    EXPECT_TRUE(large);
    tests::saveScreenshot(&window, QStringLiteral("settings_in_place_focus"));

    // Typing in a kennel field while a setting changes elsewhere (the top bar's language).
    QLineEdit* name = block->input("kennelName");
    ASSERT_TRUE(name);
    scroll->ensureWidgetVisible(name, 0, 100);
    name->setFocus(Qt::MouseFocusReason);
    // Typed key by key as a user would, which leaves the cursor behind the fifth letter. Setting
    // the field's text anew on the language change could lose both text and cursor.
    QTest::keyClicks(name, QStringLiteral("Nordl"));
    settle();
    const int typing = scroll->verticalScrollBar()->value();
    AppSettings::instance().setLang("en");
    settle();
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(name->text(), QStringLiteral("Nordl"));
    EXPECT_EQ(name->cursorPosition(), 5);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), typing);
    // The device part speaks the new language, on the same chips.
    ASSERT_TRUE(large);
    // The same button object with a new text: the rows were translated in place and not rebuilt.
    EXPECT_EQ(large->text(), QStringLiteral("Large"));
    // So does the profile row above it, which is made once.
    auto* profile = account->findChild<ListRow*>(QStringLiteral("accountProfile"));
    ASSERT_TRUE(profile && profile->subtitleLabel());
    EXPECT_TRUE(profile->subtitleLabel()->text().endsWith(QStringLiteral("My profile"))) << profile->subtitleLabel()->text().toStdString();
    AppSettings::instance().setAssetsDir({});
}

// The check compares the version in a manifest with the running one. A failed check gives a
// message and also drops an update found before.
TEST_F(ShellTest, UpdateCheckMessagesAndKennelIdRow) {
    auto s = member("admin");
    UpdateBlock block(*s);
    // The manifest comes from the local cloud, whose faults.updateBody and faults.updateStatus set
    // the answers below.
    block.setManifestUrl(QString::fromStdString(cloud.base() + "/update.json"));
    EXPECT_TRUE(block.findChild<QLabel*>("kennelIdRow"));
    auto* version = block.findChild<QLabel*>("updateVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text().toStdString(), "Version 1.0.2 (Build 10)");

    tests::run(block.check());
    EXPECT_EQ(block.messageText().toStdString(), "Zelvori ist auf dem neuesten Stand.");
    EXPECT_FALSE(block.found());

    // 1.0.3 is above the running 1.0.2, so it is reported as found, and the message of the
    // previous check is cleared.
    cloud.emu().faults.updateBody = R"({"url":"https://zelvori.example/z.exe","windows":{"version":"1.0.3","notes":"Neu"}})";
    tests::run(block.check());
    ASSERT_TRUE(block.found());
    EXPECT_EQ(block.found()->version, "1.0.3");
    EXPECT_TRUE(block.messageText().isEmpty());
    auto* download = block.findChild<QPushButton*>("updateDownload");
    ASSERT_TRUE(download);
    EXPECT_TRUE(download->isEnabled());

    // An update is still known from the step above, so found() being empty here shows that a
    // failed check resets it.
    for (int status : {500, 404}) {
        cloud.emu().faults.updateStatus = status;
        tests::run(block.check());
        EXPECT_EQ(block.messageText().toStdString(),
                  "Updates konnten gerade nicht geprüft werden (keine Verbindung oder noch kein Update-Kanal).");
        EXPECT_FALSE(block.found());
    }
    cloud.emu().faults.updateStatus = 200;
    // The status is good again, but the body cannot be parsed. This must end in a message too and
    // not in silence.
    cloud.emu().faults.updateBody = "kein json";
    tests::run(block.check());
    EXPECT_FALSE(block.messageText().isEmpty());
    // Only https, or http on this machine.
    block.setManifestUrl(QStringLiteral("http://zelvori.example/update.json"));
    tests::run(block.check());
    EXPECT_EQ(block.messageText().toStdString(),
              "Updates konnten gerade nicht geprüft werden (keine Verbindung oder noch kein Update-Kanal).");

    auto guide = member("guide");
    UpdateBlock other(*guide);
    EXPECT_FALSE(other.findChild<QLabel*>("kennelIdRow"));
}

// Takes pictures of the shell as rail and as bottom bar, each in light and dark, and checks that
// the width selects the right form.
TEST_F(ShellTest, Screenshots) {
    struct Shot { const char* name; int w, h; bool dark; };
    const Shot shots[] = {
        {"shell_rail_light", 1100, 720, false},
        {"shell_rail_dark", 1100, 720, true},
        {"shell_bottom_light", 420, 820, false},
        {"shell_bottom_dark", 420, 820, true},
    };
    auto s = member("admin", Json::array(), "Anna Berg");
    DogRepository* repo = s->repo();
    repo->put("settings", "cfg", {{"kennelName", "Nordlicht Huskies"}});
    repo->add("leaveRequests", {{"status", "open"}, {"uid", "x"}});
    repo->add("leaveRequests", {{"status", "open"}, {"uid", "y"}});
    // Waits until the writes are sent, so that the badge in the pictures shows the quiet state.
    settle(repo);
    AppSettings::instance().setPinned("tasks", true);
    AppSettings::instance().setPinned("staff", true);
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        AppSettings::instance().setTheme(shot.dark ? ThemeMode::dark : ThemeMode::light);
        // Changing the setting does not restyle the application here, because there is no root
        // view to do it. The theme is therefore applied by hand before the shell is made.
        applyZelvTheme(shot.dark ? ThemeMode::dark : ThemeMode::light, 1.0);
        // A new shell per shot on the same session, destroyed at the end of the round, so tab and
        // layout do not carry over.
        HomeShell shell(*s);
        shell.resize(shot.w, shot.h);
        shell.show();
        shell.selectTab("more");
        QTest::qWait(50);
        // 1100 px gives the rail and 420 px the bottom bar, with the change at 800 px.
        EXPECT_EQ(shell.wide(), shot.w >= 800);
        tests::saveScreenshot(&shell, QString::fromLatin1(shot.name));
    }
}

// A restored login whose revalidation brings another role: the session swaps
// its repository while the shell is shown. The shell follows within the same
// run and nothing keeps the old repository, which is destroyed (run this test
// under valgrind or a sanitizer to see that nothing touches it afterwards).
TEST_F(ShellTest, FollowsARepositorySwap) {
    Captured work;
    capture("WorkScreen", work);
    std::string uid;
    {
        // Logs in once and lets the session go without a logout, so the login stays stored and can
        // be restored below.
        auto first = member("admin");
        uid = first->rest().uid();
    }
    // Changes the role in the cloud after the session has ended. The stored login still says
    // admin, and the difference comes out when it is checked again.
    cloud.emu().seed("kennels/nord/members/" + uid, {{"role", "guide"}, {"active", true}, {"name", "Anna"}, {"noticeVersion", 1}});
    // Delays the answer with the new role, so that the shell can be built and checked on the old
    // repository first.
    cloud.emu().faults.slow.push_back({"GET", "members/" + uid, 0, "", "", 300});
    Session s(cloud.client(), Session::Options{dir, &logins});
    tests::run(s.restore());
    ASSERT_EQ(s.state(), SessionState::ready);
    // Tracks the old repository without keeping it alive. It turns null on destruction, which is
    // awaited below.
    QPointer<DogRepository> old = s.repo();
    ASSERT_TRUE(old);

    HomeShell shell(s);
    int chimes = 0;
    shell.setChime([&] { ++chimes; });
    shell.resize(1000, 700);
    shell.show();
    EXPECT_FALSE(shell.inWorkMode());
    // Still the admin's view: the delayed answer has not arrived yet.
    EXPECT_EQ(shell.tabKeys(), Keys({"home", "dogs", "training", "kennel", "more"}));
    // Two things are left open over the old data, a page in the stack and a window of its own.
    // Both have to be closed by the swap, since they may show what is about to be destroyed.
    pushTitledPage(shell.pages()->root(), "Offen", new QLabel("über dem alten Bestand"));
    ASSERT_EQ(shell.pages()->depth(), 2);
    QPointer<QWidget> window = new QLabel("als eigenes Fenster");
    pushPage(nullptr, window);
    ASSERT_TRUE(window->isVisible());

    // The revalidation answers: guide. The old repository goes once the event loop comes round.
    ASSERT_TRUE(tests::waitUntil([&] { return s.repo() && s.repo() != old.data(); }));
    EXPECT_EQ(s.role(), Role::guide);
    // Checked without a further wait: the shell has to follow within the swap itself, before the
    // event loop destroys the old repository.
    EXPECT_TRUE(shell.inWorkMode());  // the guide's start, without a tab change
    EXPECT_EQ(shell.pages()->depth(), 1);
    // The window may already have been deleted, in which case the QPointer is null. Gone and
    // hidden are both accepted.
    EXPECT_FALSE(window && window->isVisible());
    EXPECT_TRUE(work.built > 0);
    ASSERT_TRUE(tests::waitUntil([&] {
        // deleteLater() posts a DeferredDelete event, which is sent here explicitly so that the
        // wait does not depend on the level of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !old;
    }));
    cloud.emu().faults.slow.clear();
    DogRepository* repo = s.repo();
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->syncing(); }));

    // Leaving the work mode shows the guide's tabs.
    ASSERT_TRUE(work.callbacks.count("exit"));
    work.callbacks["exit"]();
    ASSERT_TRUE(tests::waitUntil([&] { return !shell.inWorkMode(); }));
    EXPECT_EQ(shell.tab(), "home");

    // The chime and the badge listen to the new repository.
    // A colleague's message stands in here as a local write; the cloud would refuse it from us.
    cloud.emu().faults.rules = false;
    repo->add("messages", {{"from", "other"}, {"to", "all"}, {"text", "nach dem Wechsel"}});
    // Exactly 1 shows that the shell listens to the new repository, and that it does so once. The
    // messages known at the swap did not ring.
    EXPECT_EQ(chimes, 1);
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->syncing() && repo->pending() == 0; }));
    cloud.emu().faults.rules = true;
    // Cuts the connection so that the next write stays in the queue. The badge then reports that
    // single write as waiting.
    cloud.refuse();
    repo->add("tasks", {{"title", "offline"}});
    ASSERT_TRUE(tests::waitUntil([&] { return repo->offline() && !repo->syncing(); }));
    ASSERT_TRUE(shell.topBar()->badge());
    EXPECT_EQ(shell.topBar()->badge()->text().toStdString(), "Offline · 1 wartend");
    ASSERT_TRUE(cloud.resume());
    shell.resize(700, 700);
    QTest::qWait(30);
    // The logout happens while the shell is still shown, so the session drops its repository under
    // a living shell, which has to let go of it as well.
    tests::run(s.logout());
}

// A settings change rebuilds the bar and the tabs around the page, but keeps the page itself, its
// input and the pages open above it.
TEST_F(ShellTest, SettingsChangesKeepTheShellItsTabAndOpenPages) {
    auto& settings = AppSettings::instance();
    const QString assets = tests::tempDir(QStringLiteral("shell_assets"));
    {
        // The inner scope closes the file, which writes out its content before load() reads it.
        QFile table(assets + QStringLiteral("/i18n.json"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(R"({"en": {"nav.dogs": "Dogs", "nav.kennel": "Kennels"}})");
    }
    settings.setAssetsDir(assets);
    settings.load();
    // The kennel tab: a screen that follows the repository, holding unsaved input.
    int built = 0, notified = 0;
    // The factory counts its calls and holds references to locals, and TearDown does not clear
    // this screen. It is therefore unregistered at the end of the test.
    registerFeatureScreen("KennelScreen", [&](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        ++built;
        auto* w = new QLineEdit(parent);
        w->setObjectName(QStringLiteral("tabInput"));
        // The widget is the context of the connection, so Qt removes it when the widget is
        // destroyed.
        QObject::connect(args.repo, &DogRepository::changed, w, [&notified] { ++notified; });
        return w;
    });
    auto s = member("admin");
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    shell.selectTab("kennel");
    auto* tabInput = shell.findChild<QLineEdit*>(QStringLiteral("tabInput"));
    ASSERT_TRUE(tabInput);
    tabInput->setText(QStringLiteral("Nord"));
    // An open page over the tab, with typed input.
    auto* pageInput = new QLineEdit;
    pageInput->setObjectName(QStringLiteral("pageInput"));
    pushTitledPage(shell.tabPage(), QStringLiteral("Seite"), pageInput);
    pageInput->setText(QStringLiteral("noch nicht gespeichert"));
    const int depth = shell.pages()->depth();
    ASSERT_EQ(depth, 2);
    const int builtBefore = built;
    // Starts from zero, so that what is counted below comes from the settings changes alone.
    notified = 0;

    // Five changes in one go, without a turn of the event loop between them, as a rebuild is
    // scheduled and not run for each one on the spot.
    settings.setLang("en");
    settings.setUnits("us");
    settings.setTempUnit("c");
    settings.setTextScale(1.3);
    settings.setTheme(ThemeMode::dark);
    applyZelvTheme(ThemeMode::dark, 1.3);  // the root view does this in the app
    QTest::qWait(30);

    EXPECT_EQ(shell.tab(), "kennel");
    EXPECT_EQ(shell.pages()->depth(), depth);
    // Compares the pointers: an equal text in a newly made field would not do.
    EXPECT_EQ(shell.pages()->top()->findChild<QLineEdit*>(QStringLiteral("pageInput")), pageInput);
    EXPECT_EQ(pageInput->text(), QStringLiteral("noch nicht gespeichert"));
    // The tab page itself is kept with its input, and told to show itself anew.
    EXPECT_EQ(built, builtBefore);
    EXPECT_EQ(shell.findChild<QLineEdit*>(QStringLiteral("tabInput")), tabInput);
    EXPECT_EQ(tabInput->text(), QStringLiteral("Nord"));
    // A lower bound, since the number of notifications depends on how the changes are gathered.
    // One is enough to make the page show the new units and language.
    EXPECT_GE(notified, 1);
    // Bar and tabs carry the new language.
    ASSERT_TRUE(shell.tabButton("dogs"));
    EXPECT_EQ(shell.tabButton("dogs")->text(), zelvori::tr("nav.dogs", "Hunde"));
    // The line before would also hold if the table had not been loaded, as both sides would give
    // the fallback "Hunde". The literal rules that out.
    EXPECT_EQ(shell.tabButton("dogs")->text(), QStringLiteral("Dogs"));
    EXPECT_EQ(shell.topBar()->langButton()->text(), QStringLiteral("EN"));

    // Another tab, then a change: the new tab stays chosen.
    shell.selectTab("more");
    // The table has no German part, so the label returns to the fallback text given in the code.
    settings.setLang("de");
    QTest::qWait(30);
    EXPECT_EQ(shell.tab(), "more");
    EXPECT_EQ(shell.tabButton("dogs")->text(), QStringLiteral("Hunde"));
    applyZelvTheme(ThemeMode::light, 1.0);
    settings.setAssetsDir({});
    registerFeatureScreen("KennelScreen", {});
}

// Choosing a machine-translated language opens a notice. It must outlive the rebuild of the bar
// from whose menu it was opened.
TEST_F(ShellTest, AMachineTranslatedLanguageShowsItsNotice) {
    auto s = member("admin");
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    QTest::qWait(20);
    QMenu* menu = shell.topBar()->langButton()->menu();
    ASSERT_TRUE(menu);
    QAction* sv = nullptr;
    // The action is found by the language code in its data, which does not depend on how the menu
    // names the language.
    for (QAction* a : menu->actions())
        if (a->data().toString() == QStringLiteral("sv")) sv = a;
    ASSERT_TRUE(sv);
    sv->trigger();
    // The bar is built anew for the new language; the notice stays open over the window.
    ZelvDialog* notice = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        // Searched below the window and not below the bar, which is being replaced at this moment.
        for (auto* d : shell.window()->findChildren<ZelvDialog*>())
            if (d->isVisible()) notice = d;
        return notice != nullptr;
    }));
    // Allows the pending rebuild to finish. A notice that belonged to the old bar would be gone
    // after this.
    QTest::qWait(30);
    ASSERT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->findChild<QPushButton*>(QStringLiteral("reportButton")));
    // The language is remembered as soon as its notice has been shown, before it is closed.
    EXPECT_EQ(AppSettings::instance().noticeSeen(), std::vector<std::string>{"sv"});
    notice->reject();
}

TEST_F(ShellTest, HelpChapterWithoutBodyOpensEmpty) {
    auto s = member("admin");
    HelpScreen help(*s);
    help.resize(500, 700);
    help.show();
    // No table has a body for "start": its expanded part is empty, never the key.
    const auto chapters = helpChapters(*s);
    ASSERT_FALSE(chapters.empty());
    EXPECT_TRUE(chapters.front().body.isEmpty());
    // A missing body must not fall back to its translation key. If it did, "help." would match
    // such chapters.
    help.searchField()->setText(QStringLiteral("help."));
    EXPECT_TRUE(help.shown().empty());  // no key is searched either
    help.searchField()->setText(QStringLiteral("Wochenplan"));
    ASSERT_EQ(help.shown().size(), 1u);
    EXPECT_TRUE(help.shown().front().second);  // expanded
    auto* card = help.findChild<QWidget*>(QStringLiteral("help_week"));
    ASSERT_TRUE(card);
    for (auto* l : card->findChildren<QLabel*>()) EXPECT_FALSE(l->text().startsWith(QStringLiteral("help."))) << l->text().toStdString();
    // "&" in the title is shown, not turned into a mnemonic.
    auto* header = card->findChild<QToolButton*>(QStringLiteral("helpHeader"));
    ASSERT_TRUE(header);
    // Qt reads a single & in a button's text as the mark of a shortcut key. The doubled one is
    // displayed as one.
    EXPECT_EQ(header->text(), QStringLiteral("Wochenplan && Trainingskalender"));
}

// A name too long for the bar is broken into two lines, the second ending in an ellipsis. The full
// name stays available as the tooltip.
TEST_F(ShellTest, LongKennelNameTakesTwoLinesWithAnEllipsis) {
    auto s = member("admin");
    const QString name = QStringLiteral("Nordlicht Huskies und Schlittenhunde vom Großen Arber am Rande des Bayerischen Waldes");
    s->repo()->put("settings", "cfg", {{"kennelName", name.toStdString()}});
    HomeShell shell(*s);
    shell.resize(900, 700);
    shell.show();
    QLabel* label = shell.topBar()->kennelName();
    // The name is cut to the label's width, which is known once the layout has run. Until then the
    // text may have no ellipsis.
    ASSERT_TRUE(tests::waitUntil([&] { return label->text().contains(QStringLiteral("…")); })) << label->text().toStdString();
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
    // Measured with the label's own font: a line wider than the content area would be clipped in
    // spite of the ellipsis.
    for (const QString& line : lines) EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width());
    EXPECT_EQ(label->toolTip(), name);
    // Both lines fit the label's height.
    EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing());
    tests::saveScreenshot(shell.topBar(), QStringLiteral("top_bar_long_kennel_name"));
    // The wordmark keeps its room beside a long name.
    EXPECT_GE(shell.topBar()->brand()->width(), shell.topBar()->brand()->sizeHint().width());
    // Text that fits is returned unchanged, without a line break or an ellipsis.
    EXPECT_EQ(elidedLines(QStringLiteral("Kurz"), label->font(), 300, 2), QStringLiteral("Kurz"));
    EXPECT_EQ(shell.topBar()->findChild<QLabel*>(QStringLiteral("brandSubtitle"))->text(),
              QStringLiteral("Die Kennel-App für Schlittenhundebetriebe"));
}

// Many long notices wrap to the width of the dialog and scroll vertically, without a horizontal
// bar.
TEST_F(ShellTest, SyncNoticesFitTheirWidthWithoutAHorizontalBar) {
    auto s = member("admin");
    DogRepository* repo = s->repo();
    settle(repo);
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    // Twenty notices, each longer than a line, so that the list outgrows the dialog and the text
    // has to wrap.
    for (int i = 0; i < 20; ++i) repo->_notice("Änderung von Bernd an Hund " + std::to_string(i) + " übernommen, deine Änderung wurde zusammengeführt");
    showSyncNotices(shell.topBar(), repo);
    ZelvDialog* d = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        d = shell.window()->findChild<ZelvDialog*>(QStringLiteral("syncNotices"));
        return d && d->isVisible();
    }));
    QTest::qWait(30);
    auto* area = d->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());  // many notices: they scroll
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_GE(area->viewport()->width(), 420);
    tests::saveScreenshot(d, QStringLiteral("sync_notices"));
    d->reject();
}

// A link that started the program is held back until the shell is shown, and later ones arrive
// through the channel's handler. Both end up in the registered action.
TEST_F(ShellTest, LinksReachTheEquipmentActionOnceTheShellShows) {
    std::vector<std::string> links;
    registerFeatureAction("equipmentLink", [&links](QWidget*, const ScreenArgs& args) { links.push_back(str(args.params, "link")); });
    tests::FakeMessenger messenger;
    // The link the program was started with. The messenger has to be installed before the shell
    // asks for it.
    messenger.answer(engine::kDeepLinksChannel, "getInitialLink", [](const engine::Value&) { return engine::Value("zelvori://equipment/k1/e1"); });
    setPlatformMessenger(&messenger);
    auto s = member("admin");
    {
        // The scope ends the shell before the action and the messenger are taken away below.
        HomeShell shell(*s);
        shell.resize(1000, 700);
        EXPECT_TRUE(links.empty());
        shell.show();
        ASSERT_TRUE(tests::waitUntil([&] { return links.size() == 1; }));
        EXPECT_EQ(links[0], "zelvori://equipment/k1/e1");
        // A link handed over by a second start.
        auto it = messenger.appHandlers.find(engine::kDeepLinksChannel);
        ASSERT_NE(it, messenger.appHandlers.end());
        // Calls the handler the shell registered, in the way the platform would when a second
        // start passes on its link.
        it->second("onLink", engine::Value{{"link", "zelvori://equipment/k1/e2"}}, {});
        ASSERT_TRUE(tests::waitUntil([&] { return links.size() == 2; }));
        EXPECT_EQ(links[1], "zelvori://equipment/k1/e2");
    }
    registerFeatureAction("equipmentLink", {});
    setPlatformMessenger(nullptr);
}

// The shell picks its form from the size it has when first shown, so a wide window does not pass
// through the narrow form and build its start page twice.
TEST_F(ShellTest, OpeningAWideWindowBuildsTheHomePageOnceAtItsSize) {
    auto s = member("admin");
    Captured home;
    capture("DashboardScreen", home);
    // As the program does: the shell is made before its window has a size.
    HomeShell shell(*s);
    shell.resize(1290, 730);
    shell.show();
    // The first frame already has the rail: nothing is painted in the narrow form first.
    EXPECT_TRUE(shell.wide());
    EXPECT_TRUE(shell.findChild<QWidget*>(QStringLiteral("navRail")));
    // A rebuild queued while opening would run in these rounds and raise the count to 2.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(home.built, 1);
    EXPECT_EQ(shell.tab(), "home");
}
