// The training hub over a signed-in session against the local emulator, one
// member per role.
#include "screens/training/training_hub.h"

#include "core/cloud_settings.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "screens/common/page_registry.h"
#include "screens/training/plan_editor.h"
#include "screens/training/plan_finish_dialog.h"
#include "screens/training/teams_screen.h"
#include "screens/training/tracking_stand_in.h"
#include "screens/training/training_screen.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "training/gespanne.h"
#include "training/track_request.h"
#include "weather/plan_weather.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Fixture with a signed-in session, the hub's parent window and the pages pushed during a test.
// Members are destroyed in reverse order, so `session` goes before the `logins` it was given a
// pointer to and before the `cloud` whose client it uses. Keep that order when adding members.
struct HubTest : ::testing::Test {
    tests::LocalCloud cloud;
    QString dir = tests::tempDir(QStringLiteral("training_hub"));
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + QStringLiteral("/token"))};
    std::unique_ptr<Session> session;
    std::vector<QWidget*> pushed;
    QWidget window;

    // Sets up the process-wide state that the hub reads: settings, clock, cloud, theme, page
    // registry and tracking request. It must run before a test signs in or makes a hub, and what
    // is set here for one test is put back in the destructor.
    HubTest() {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir(QStringLiteral("training_hub_settings")));
        // The fixed day decides which cards have a start button: a plan dated 2025-03-10 covers
        // today, one dated 2025-03-11 does not.
        pinNow(QDateTime(QDate(2025, 3, 10), QTime(10, 0)));
        CloudSettings::setCurrent(cloud.settings());
        weather::resetPlanWeatherRefresh();
        applyZelvTheme(ThemeMode::light, 1.0);
        registerTrackingStandIn();
        training::trackRequest().setValue(std::nullopt);
        // Pushed pages are collected instead of shown, so a test can read their object names. The
        // fixture then owns them and deletes them in the destructor.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
        window.resize(900, 760);
        window.show();
    }
    // The pusher goes first because it captures `this`. The pushed pages follow while the session
    // still lives, since they were opened on its repository.
    ~HubTest() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        // A sync still running would work on a repository that the next step destroys, so it is
        // waited out first.
        if (session && session->repo()) tests::waitUntil([&] { return !session->repo()->syncing(); });
        session.reset();
        registerFeatureScreen("TrackingScreen", {});
        training::trackRequest().setValue(std::nullopt);
        CloudSettings::setCurrent(CloudSettings());
        pinNow(std::nullopt);
        AppSettings::instance().resetForTests();
    }

    // Signs in a member of kennel "nord" with this role.
    void signIn(const std::string& role, const std::string& name) {
        // Account, kennel link and member document are all in the emulator before the login
        // starts, because the session must come out of that login as ready. The role also names
        // the account and the data directory, so a test signs in a given role once.
        const std::string email = role + "@example.org";
        const std::string uid = cloud.emu().createAccount(email, "secret1");
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        cloud.emu().seed("kennels/nord/members/" + uid, {{"role", role}, {"active", true}, {"name", name},
                                                        {"perms", emulator::Json::array()}, {"noticeVersion", 1}});
        session = std::make_unique<Session>(cloud.client(), Session::Options{dir + QString::fromStdString("/" + role), &logins});
        tests::run(session->login(QString::fromStdString(email), QStringLiteral("secret1")));
        ASSERT_EQ(session->state(), SessionState::ready);
        // Waits out the background work and the first sync, so that documents put by a test do not
        // mix with those still arriving.
        ASSERT_TRUE(tests::waitUntil([&] { return session->backgroundIdle() && session->repo() && !session->repo()->syncing(); }));
    }
    DogRepository& repo() { return *session->repo(); }

    // The hub is a child of `window` and is also held by the returned pointer. That works as long
    // as the pointer dies first, which a local in a test does: a destroyed child leaves its
    // parent's list.
    std::unique_ptr<TrainingHub> hub(const char* mode) {
        auto h = std::make_unique<TrainingHub>(*session, mode, &window);
        h->resize(window.size());
        h->show();
        return h;
    }
    // Searches the whole tree below `root`, hidden widgets included. A page that has not been
    // built yet is not found, so a lazy tab must be brought to the front before its content is
    // looked up. A null root gives false.
    static bool has(QWidget* root, const char* name) { return root && root->findChild<QWidget*>(QLatin1String(name)); }
    // A null tab widget gives an empty list, so a comparison fails readably instead of crashing.
    static QStringList labels(QTabWidget* tabs) {
        QStringList out;
        if (tabs)
            for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
        return out;
    }
    // Several rounds, because handling one event may post another that only a later round
    // delivers.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(HubTest, AVetSeesOnlyTheSavedLineups) {
    signIn("vet", "Vera");
    // The vet gets the same single tab in both modes. In "gps" a guide or a manager has no tab bar
    // at all, so this covers the case where the role overrides the mode.
    for (const char* mode : {"all", "gps"}) {
        SCOPED_TRACE(mode);
        auto h = hub(mode);
        EXPECT_EQ(h->tabLabels(), QStringList{"Vurizaz"});
        EXPECT_FALSE(has(h.get(), "opsEntry"));
        EXPECT_FALSE(has(h.get(), "train_plans"));
        EXPECT_TRUE(has(h.get(), "train_teams"));
        // Without a tracking tab there is nothing to switch to, and no switcher is made.
        EXPECT_FALSE(h->findChild<TrackSwitcher*>());
    }
}

TEST_F(HubTest, AGuideHasTrackingAndFinishedRunsButNoPlanner) {
    signIn("guide", "Gustav");
    const std::string me = repo().uid();
    // The two plans differ in their link to the guide: "mine" is assigned to her or him, "other"
    // is merely created by the guide and assigned to "x". Mode "all" lists both, while "tours"
    // keeps "mine" alone, so that filter goes by assignment and not by creator.
    repo().put("trainings", "mine", Doc{{"date", "2025-03-11"}, {"time", "09:00"}, {"timeEnd", "11:00"}, {"status", "geplant"},
                                        {"teamName", "Jungspunde"}, {"assignedTo", {me}}, {"assignedNames", {"Gustav"}}});
    repo().put("trainings", "other", Doc{{"date", "2025-03-11"}, {"time", "14:00"}, {"status", "geplant"}, {"teamName", "Rentner"},
                                         {"createdBy", me}, {"assignedTo", {"x"}}, {"assignedNames", {"Lena"}}});
    auto h = hub("all");
    EXPECT_EQ(h->tabLabels(), (QStringList{"Vurizaz", "Tracking", "Absolviert"}));
    EXPECT_FALSE(has(h.get(), "opsEntry"));
    auto* list = h->teamList()->findChild<TrainingScreen*>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->listed(), (std::vector<std::string>{"mine", "other"}));
    // The tracking tab holds the tracking screen alone, without inner tabs.
    h->tabs()->setCurrentIndex(1);
    // The page exists only after the index change above, since tabs are built when first shown.
    EXPECT_TRUE(h->tabs()->widget(1)->findChild<TrackingStandIn*>());
    EXPECT_FALSE(h->trackingTabs());
    h->tabs()->setCurrentIndex(2);
    auto* done = h->tabs()->widget(2)->findChild<TrainingScreen*>();
    ASSERT_TRUE(done);
    // This wording belongs to the page form of the finished list. The embedded form would say
    // "Keine Trainings.", so the text also shows which form the tab uses.
    EXPECT_EQ(done->emptyLabel()->text(), "Noch keine Läufe protokolliert.");
    h->tabs()->setCurrentIndex(0);
    settle();
    tests::saveScreenshot(h.get(), QStringLiteral("training_hub_guide"));

    // In mode "tours" only the member's own plans.
    auto tours = hub("tours");
    EXPECT_EQ(tours->teamList()->findChild<TrainingScreen*>()->listed(), std::vector<std::string>{"mine"});
    // In mode "gps" the tracking screen alone, no tab bar.
    auto gps = hub("gps");
    EXPECT_FALSE(gps->tabs());
    EXPECT_FALSE(gps->trackingTabs());
    EXPECT_TRUE(gps->findChild<TrackingStandIn*>());
}

TEST_F(HubTest, AManagerSeesFourTabsTheGpsPairAndTheTeamsPage) {
    signIn("kennelmanager", "Mara");
    const std::string me = repo().uid();
    repo().put("trainings", "t1", Doc{{"date", "2025-03-10"}, {"time", "08:00"}, {"timeEnd", "10:00"}, {"status", "geplant"},
                                      {"teamName", "Stamm"}, {"plannedKm", 14.0}, {"assignedTo", {me}}, {"assignedNames", {"Mara"}}});
    // A tour next to the plain training, so the screenshot has both kinds of card, including the
    // buttons that only tours get.
    repo().put("trainings", "t2", Doc{{"kind", "Tour"}, {"tourName", "Seenrunde"}, {"tourType", "Tagestour"}, {"date", "2025-03-11"},
                                      {"time", "10:00"}, {"timeEnd", "15:00"}, {"status", "geplant"}, {"teamName", "Gäste"},
                                      {"assignedTo", {me}}, {"assignedNames", {"Mara"}}, {"note", "Treffpunkt Hof 9:30"}});
    auto h = hub("all");
    EXPECT_EQ(h->tabLabels(), (QStringList{"Vurizaz", "Tracking", "Absolviert", "Woche"}));
    EXPECT_TRUE(has(h->teamList(), "opsEntry"));
    EXPECT_TRUE(has(h->teamList(), "train_plans"));
    EXPECT_EQ(h->teamList()->findChild<QLabel*>("opsSub")->text(), "Touren und Trainings der nächsten Tage je Guide");
    // The planned section is open, the saved line-ups closed.
    EXPECT_TRUE(h->teamList()->findChild<QWidget*>("train_plans")->findChild<QWidget*>("sectionBody")->isVisible());
    EXPECT_FALSE(h->teamList()->findChild<QWidget*>("train_teams")->findChild<QWidget*>("sectionBody")->isVisible());
    settle();
    tests::saveScreenshot(h.get(), QStringLiteral("training_hub_manager"));

    // The click reaches the page pusher before it returns, so the page can be checked without
    // waiting.
    h->teamList()->findChild<QPushButton*>("opsEntry")->click();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), "page_OpsPlanScreen");
    // The week plan shows up as a placeholder carrying the screen's name, which is enough to prove
    // that the fourth tab asks for the right screen.
    h->tabs()->setCurrentIndex(3);
    EXPECT_TRUE(h->tabs()->widget(3)->findChild<QWidget*>("placeholder_WeekPlanScreen"));

    auto gps = hub("gps");
    // In this mode the hub's own tab bar is null and the two labels come from the tracking view's
    // inner tabs instead.
    EXPECT_FALSE(gps->tabs());
    EXPECT_EQ(labels(gps->trackingTabs()), (QStringList{"Tracking", "Live-Karte"}));

    auto teams = hub("teams");
    EXPECT_FALSE(teams->tabs());
    EXPECT_FALSE(has(teams.get(), "opsEntry"));
    EXPECT_FALSE(has(teams.get(), "train_plans"));
    // The manager may plan, but the teams page still has no plan list: here the mode decides, not
    // the role.
    EXPECT_FALSE(teams->findChild<TrainingScreen*>());
    EXPECT_TRUE(teams->findChild<TeamsScreen*>());
}

TEST_F(HubTest, AStartSwitchesToTrackingAndTheRequestIsTaken) {
    signIn("admin", "Anna");
    // The cart is ready, so the start goes through without the question about equipment in repair,
    // which would hold it until answered.
    repo().put("equipment", "cart", Doc{{"name", "Wagen"}, {"type", "cart"}, {"status", "ready"}});
    // The date is the pinned day. With another day the card would have no start button and the
    // lookup below would give null.
    repo().put("trainings", "p1", Doc{{"date", "2025-03-10"}, {"status", "geplant"}, {"teamName", "Stamm"}, {"equipIds", {"cart"}}});
    auto h = hub("all");
    ASSERT_EQ(h->tabs()->currentIndex(), 0);
    auto* list = h->teamList()->findChild<TrainingScreen*>();
    list->card("p1")->findChild<QToolButton*>("startButton")->click();
    ASSERT_TRUE(tests::waitUntil([&] { return h->tabs()->currentIndex() == 1; }));
    auto* tracking = h->tabs()->widget(1)->findChild<TrackingStandIn*>();
    ASSERT_TRUE(tracking);
    // Two steps are checked apart: the switcher brings the tab forward and leaves the request,
    // then the tracking screen takes the plan id and clears it.
    ASSERT_TRUE(tests::waitUntil([&] { return tracking->taken() == "p1"; }));
    EXPECT_FALSE(training::trackRequest().value());
    EXPECT_EQ(str(repo().collection("trainings").at("p1"), "status"), "unterwegs");

    // Setting it back to none does not switch.
    h->tabs()->setCurrentIndex(0);
    // A real request first, then none, then a move to tab 2 and none once more. A jump back to tab
    // 1 after that could only come from the empty value, so staying on 2 proves that it is
    // ignored.
    training::trackRequest().setValue(std::string("p1"));
    settle();
    training::trackRequest().setValue(std::nullopt);
    h->tabs()->setCurrentIndex(2);
    training::trackRequest().setValue(std::nullopt);
    settle();
    EXPECT_EQ(h->tabs()->currentIndex(), 2);
}

// As a new manager would: plan a training in the hub, start it, finish it and open its analysis.
TEST_F(HubTest, PlanStartFinishAndOpenTheAnalysis) {
    // This role gets the planner, the tracking tab and the finished runs, all of which the steps
    // below walk through.
    signIn("admin", "Anna");
    const std::string dog = repo().save(std::nullopt, Doc{{"name", "Balu"}});
    const std::string sled = repo().add("equipment", Doc{{"name", "Schlitten 1"}, {"type", "sled"}, {"status", "ready"}});
    auto h = hub("all");
    auto* list = h->teamList()->findChild<TrainingScreen*>();
    EXPECT_EQ(list->emptyLabel()->text(), "Keine Trainings.");

    QTest::mouseClick(h->teamList()->findChild<QPushButton*>("planButton"), Qt::LeftButton);
    PlanEditor* editor = nullptr;
    // The editor opens without blocking the click, so the test polls for the active modal widget.
    // The condition also stores the pointer, which stays null while another kind of window or none
    // is active.
    ASSERT_TRUE(tests::waitUntil([&] { return (editor = qobject_cast<PlanEditor*>(QApplication::activeModalWidget())); }));
    // The dog is put straight into the draft, and the rebuild brings the editor's widgets in line
    // with it before more fields are filled.
    editor->draft().edited = training::slotsFromDogs({dog});
    editor->rebuild();
    editor->startField()->setText("08:00");
    editor->endField()->setText("12:00");
    editor->toggleEquip(sled, true);
    // The times go into the draft as well as the fields: `setText` emits `textChanged` but not
    // `textEdited`.
    editor->draft().start = "08:00";
    editor->draft().end = "12:00";
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return repo().collection("trainings").size() == 1; }));
    // The repository started without plans, so the first entry is the one just saved.
    const std::string id = repo().collection("trainings").begin()->first;
    ASSERT_TRUE(tests::waitUntil([&] { return list->listed() == std::vector<std::string>{id}; }));

    QTest::mouseClick(list->card(id)->findChild<QToolButton*>("startButton"), Qt::LeftButton);
    // Waits for both halves of the handover, the tab change and the request being taken, before
    // the equipment is checked.
    ASSERT_TRUE(tests::waitUntil([&] { return h->tabs()->currentIndex() == 1 && !training::trackRequest().value(); }));
    EXPECT_EQ(str(repo().collection("equipment").at(sled), "status"), "in_use");

    h->tabs()->setCurrentIndex(0);
    // The card is fetched from the list again each time. Starting changes the plan, so the old
    // card is replaced and a pointer kept from before would dangle. The reset button shows that
    // the new card is in place.
    ASSERT_TRUE(tests::waitUntil([&] { return list->card(id) && list->card(id)->findChild<QToolButton*>("resetButton"); }));
    QTest::mouseClick(list->card(id)->findChild<QToolButton*>("doneButton"), Qt::LeftButton);
    PlanFinishDialog* finish = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (finish = qobject_cast<PlanFinishDialog*>(QApplication::activeModalWidget())); }));
    // The distance is typed with a decimal comma, as a German user would do, and the dialog has to
    // accept it.
    QTest::keyClicks(finish->distField(), "14,2");
    QTest::keyClicks(finish->durationField(), "70");
    QTest::mouseClick(finish->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return str(repo().collection("trainings").at(id), "status") == "durchgeführt"; }));
    // A finished plan leaves the planned list by itself through the change notice; nobody
    // refreshes the list here.
    ASSERT_TRUE(tests::waitUntil([&] { return list->listed().empty(); }));
    EXPECT_EQ(str(repo().collection("equipment").at(sled), "status"), "ready");

    // This tab is built only now, so its list already reads the finished plan.
    h->tabs()->setCurrentIndex(2);
    auto* done = h->tabs()->widget(2)->findChild<TrainingScreen*>();
    ASSERT_TRUE(done);
    ASSERT_EQ(done->listed(), std::vector<std::string>{id});
    QTest::mouseClick(done->card(id)->findChild<QPushButton*>("analysisButton"), Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), "page_TrainingAnalysisScreen");
    // And the cloud has it.
    ASSERT_TRUE(tests::waitUntil([&] { return !repo().pending(); }, std::chrono::seconds(25)));
    // Read from the emulator and not from the repository, whose own copy has the new status before
    // it is sent. That is why the wait for pending writes comes first.
    const auto stored = cloud.emu().doc("kennels/nord/trainings/" + id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["status"], "durchgeführt");
}
