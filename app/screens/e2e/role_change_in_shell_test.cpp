// A role change through the session while the shell shows a page: the app
// started from the saved login with the old role, and the revalidation finds
// the new one. Whatever page was open then shows what a page built afresh for
// the new role shows; pages and dialogs opened over it are closed.
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "register_screens.h"
#include "screens/common/page_registry.h"
#include "screens/shell/home_shell.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/screen_registry.h"
#include "screens/work/work_find_screen.h"
#include "testing/page_dump.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using Json = emulator::Json;

class RoleChangeInShell : public ::testing::Test {
protected:
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("e2e_role_change");
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};
    std::string uid;

    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir("e2e_role_change_settings"));
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        registerFeatureScreens();
    }
    void TearDown() override {
        AppSettings::instance().resetForTests();
        pinNow(std::nullopt);
    }

    // The kennel "nord" with dogs, a pen, plans, an absence and a second member.
    void kennel() {
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/nord/members/m1", {{"role", "guide"}, {"active", true}, {"name", "Ben Berg"}});
        cloud.emu().seed("kennels/nord/directory/m1", {{"name", "Ben Berg"}, {"role", "guide"}});
        const char* names[] = {"Aki", "Balu", "Cora", "Dina", "Enzo"};
        for (int i = 0; i < 5; ++i)
            cloud.emu().seed("kennels/nord/dogs/d" + std::to_string(i),
                             {{"name", names[i]}, {"status", "Aktiv"}, {"sex", i % 2 ? "m" : "w"}, {"chip", "2760" + std::to_string(i)}});
        cloud.emu().seed("kennels/nord/pens/p1", {{"name", "Zwinger Nord"}, {"dogIds", {"d0", "d1"}}});
        cloud.emu().seed("kennels/nord/trainings/t1", {{"date", "2025-03-11"}, {"time", "09:00"}, {"status", "geplant"},
                                                       {"assignedTo", {"m1"}}, {"dogIds", {"d0", "d1"}}, {"teamName", "Stamm"}});
        cloud.emu().seed("kennels/nord/absences/a1", {{"uid", "m1"}, {"from", "2025-03-11"}, {"to", "2025-03-12"}, {"kind", "Urlaub"}});
    }

    // Signs in once as `role` (the saved login keeps it), then turns the
    // member into `next` on the server and starts a session from the saved login.
    std::unique_ptr<Session> restoredAs(const std::string& role) {
        kennel();
        uid = cloud.emu().createAccount("anna@example.org", "secret1");
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        member(role);
        {
            Session first(cloud.client(), Session::Options{dir, &logins});
            tests::run(first.login(QStringLiteral("anna@example.org"), QStringLiteral("secret1")));
            EXPECT_EQ(first.state(), SessionState::ready);
            EXPECT_TRUE(tests::waitUntil([&] { return first.backgroundIdle() && !first.repo()->syncing(); }));
            tests::run(first.repo()->stop());
        }
        auto s = std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins});
        tests::run(s->restore());
        EXPECT_EQ(s->state(), SessionState::ready);
        EXPECT_TRUE(tests::waitUntil([&] { return s->backgroundIdle() && s->repo() && !s->repo()->syncing(); }));
        return s;
    }
    void member(const std::string& role, const std::string& name = "Anna") {
        cloud.emu().seed("kennels/nord/members/" + uid,
                         {{"role", role}, {"active", true}, {"name", name}, {"perms", Json::array()}, {"noticeVersion", 1}});
    }
    // The revalidation of a restored login, answered with the member's new role.
    void revalidateAs(Session& s, const std::string& role) {
        DogRepository* before = s.repo();
        member(role);
        tests::run(s._revalidate());
        ASSERT_NE(s.repo(), before);
        ASSERT_EQ(roleName(s.role()), role);
        ASSERT_TRUE(tests::waitUntil([&] { return !s.repo()->syncing(); }));
    }

    static std::unique_ptr<HomeShell> shown(Session& s) {
        auto shell = std::make_unique<HomeShell>(s);
        shell->setAttribute(Qt::WA_DontShowOnScreen);
        shell->resize(1100, 800);
        shell->show();
        return shell;
    }
    // The page the shell shows, once it looks as a shell built now shows it
    // (pages load names and members from the cloud after they are built).
    static void expectAsFresh(Session& s, HomeShell& shell, const std::string& tab) {
        auto fresh = shown(s);
        if (!fresh->inWorkMode()) fresh->selectTab(tab);
        std::string got, want;
        const bool same = tests::waitUntil(
            [&] {
                QApplication::processEvents();
                got = tests::pageDump(shell.tabPage());
                want = tests::pageDump(fresh->tabPage());
                return got == want;
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(same) << "shown:\n" << got << "\nfresh:\n" << want;
        fresh.reset();
        setActiveSession(&s);  // the reference shell let go of it
    }
    template <class T>
    static int alive() {
        int n = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<T*>(w) && w->isVisible()) ++n;
        return n;
    }
};

}  // namespace

TEST_F(RoleChangeInShell, TheDogListShowsTheNewRolesButtonsAndDots) {
    AppSettings::instance().setStartMode("dashboard");  // the guide keeps the tabs
    auto s = restoredAs("admin");
    auto shell = shown(*s);
    shell->selectTab("dogs");
    ASSERT_TRUE(tests::waitUntil([&] { return shell->tabPage() && shell->tabPage()->isVisible(); }));
    const auto manages = [&] { return tests::pageDump(shell->tabPage()).find("Hunde importieren") != std::string::npos; };
    ASSERT_TRUE(manages());
    revalidateAs(*s, "guide");
    EXPECT_EQ(shell->tab(), "dogs");
    EXPECT_FALSE(manages());
    expectAsFresh(*s, *shell, "dogs");
    revalidateAs(*s, "admin");
    EXPECT_TRUE(manages());
    expectAsFresh(*s, *shell, "dogs");
}

TEST_F(RoleChangeInShell, TheTrainingHubAndItsPlannedListFollowTheRole) {
    auto s = restoredAs("vet");
    auto shell = shown(*s);
    shell->selectTab("training");
    ASSERT_TRUE(tests::waitUntil([&] { return shell->tabPage() && shell->tabPage()->isVisible(); }));
    revalidateAs(*s, "admin");
    // The manager's entry to the operations planner, and the plans naming Ben by his name.
    ASSERT_TRUE(shell->tabPage()->findChild<QWidget*>(QStringLiteral("opsEntry")));
    expectAsFresh(*s, *shell, "training");
    revalidateAs(*s, "vet");
    EXPECT_FALSE(shell->tabPage()->findChild<QWidget*>(QStringLiteral("opsEntry")));
    expectAsFresh(*s, *shell, "training");
}

TEST_F(RoleChangeInShell, APinnedStaffCalendarShowsTheNewRolesCalendar) {
    AppSettings::instance().setPinned("staff", true);
    AppSettings::instance().setStartMode("dashboard");
    auto s = restoredAs("admin");
    auto shell = shown(*s);
    shell->selectTab("mod_staff");
    ASSERT_EQ(shell->tab(), "mod_staff");
    ASSERT_TRUE(tests::waitUntil([&] { return shell->tabPage()->findChild<QWidget*>(QStringLiteral("staffCalendar")); }));
    // The manager's calendar beside the member list.
    ASSERT_TRUE(shell->tabPage()->findChild<QWidget*>(QStringLiteral("staffTabs")));
    revalidateAs(*s, "guide");
    EXPECT_EQ(shell->tab(), "mod_staff");
    EXPECT_FALSE(shell->tabPage()->findChild<QWidget*>(QStringLiteral("staffTabs")));
    expectAsFresh(*s, *shell, "mod_staff");
}

TEST_F(RoleChangeInShell, TheFinderOverTheWorkplaceGoesAndTheWorkplaceIsTheNewRoles) {
    AppSettings::instance().setStartMode("work");
    auto s = restoredAs("admin");
    auto shell = shown(*s);
    ASSERT_TRUE(shell->inWorkMode());
    ScreenArgs args{s.get(), s->repo()};
    pushPage(shell->pages()->root(), buildFeatureScreen("WorkFindScreen", args, QStringLiteral("Hund & Standort")));
    ASSERT_EQ(shell->pages()->depth(), 2);
    auto* finder = shell->findChild<screens::WorkFindScreen*>();
    ASSERT_TRUE(finder);
    finder->setSearch(QStringLiteral("a"));
    ASSERT_FALSE(finder->shownIds().empty());
    revalidateAs(*s, "guide");
    // Closed with the repository it searched; no card is left over anywhere.
    EXPECT_EQ(shell->pages()->depth(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alive<screens::WorkFindScreen>(), 0);
    ASSERT_TRUE(shell->inWorkMode());
    expectAsFresh(*s, *shell, "work");
}

TEST_F(RoleChangeInShell, ADialogOpenOverTheShellIsClosed) {
    auto s = restoredAs("admin");
    auto shell = shown(*s);
    QPointer<ZelvDialog> dialog = new ZelvDialog(shell->tabPage());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(QStringLiteral("Training planen"));
    std::optional<int> answer;
    auto open = [](QPointer<ZelvDialog> d, std::optional<int>& out) -> QCoro::Task<> { out = co_await ZelvDialog::openAndWait(d); };
    [[maybe_unused]] auto t = open(dialog, answer);
    ASSERT_TRUE(tests::waitUntil([&] { return dialog && dialog->isVisible(); }));
    revalidateAs(*s, "guide");
    EXPECT_TRUE(tests::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional<int>(QDialog::Rejected));
    EXPECT_FALSE(dialog && dialog->isVisible());
}

TEST_F(RoleChangeInShell, ANewNameWithTheSameRightsShowsInTheWorkplace) {
    AppSettings::instance().setStartMode("work");
    auto s = restoredAs("guide");
    auto shell = shown(*s);
    ASSERT_TRUE(shell->inWorkMode());
    DogRepository* repo = s->repo();
    member("guide", "Anna Lind");
    tests::run(s->_revalidate());
    // The same rights fetch the same: the repository stays, the page shows the new name.
    ASSERT_EQ(s->repo(), repo);
    const QStringList texts = [&] {
        QStringList out;
        for (auto* l : shell->tabPage()->findChildren<QLabel*>())
            if (l->isVisibleTo(shell->tabPage())) out << l->text();
        return out;
    }();
    EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("Anna Lind"))) << texts.join(QLatin1Char('|')).toStdString();
    expectAsFresh(*s, *shell, "work");
}
