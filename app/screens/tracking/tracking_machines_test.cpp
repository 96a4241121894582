// A recorded run between two machines of one kennel: the recorder's (a
// guide's session with the tracking service) and a manager's, both synced
// through the local cloud emulator. Signing out and cancelling leave the
// spontaneous training and its sled as the user chose, on the server too.
#include "core/ui/dialog.h"
#include "data/local_store.h"
#include "screens/tracking/tracking_session_fixture.h"
#include "training/plan_equipment.h"

#include <QPushButton>
#include <QTest>
#include <algorithm>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;

namespace {

struct ManagerMachine {
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
};

class RunMachines : public TrackingScreens {
protected:
    QWidget window;
    ManagerMachine manager;

    void SetUp() override {
        TrackingScreens::SetUp();
        cloud.emu().seed("kennels/nord/equipment/sled", {{"name", "Nordwind"}, {"type", "sled"}, {"status", "ready"}});
        window.resize(500, 700);
        window.show();
        registerLeaveGuard("tracking", [](QWidget* context, Session& s) -> QCoro::Task<bool> {
            TrackingService* service = TrackingService::find(s);
            if (!service) co_return true;
            co_return co_await service->confirmLeave(context);
        });
    }
    void TearDown() override {
        if (manager.repo) {
            tests::waitUntil([&] { return !manager.repo->syncing(); });
            tests::run(manager.repo->stop());
        }
        manager.repo.reset();
        manager.store.reset();
        manager.rest.reset();
        TrackingScreens::TearDown();
    }

    void startManager() {
        manager.rest = cloud.signedIn("lena@example.org");
        const std::string id = manager.rest->uid();
        cloud.emu().seed("kennels/nord/members/" + id, {{"role", "kennelmanager"}, {"active", true}, {"name", "Lena"}});
        manager.store = LocalStore::open("nord", id, tests::tempDir(QStringLiteral("run_machines_manager")));
        Membership m;
        m.role = Role::kennelmanager;
        m.active = true;
        m.name = "Lena";
        manager.repo = std::make_unique<DogRepository>(manager.rest.get(), manager.store.get(), m, id, "lena@example.org");
        manager.repo->start();
        settle(*manager.repo);
    }
    // Everything sent, then a full pull.
    static void settle(DogRepository& r) {
        ASSERT_TRUE(tests::waitUntil([&] { return !r.syncing(); }, std::chrono::seconds(20)));
        tests::run(r.sync(true));
        EXPECT_EQ(r.pending(), 0);
    }
    std::optional<Doc> onServer(const std::string& path) {
        auto d = cloud.emu().doc("kennels/nord/" + path);
        if (!d) return std::nullopt;
        return Doc::parse(d->dump());
    }
    // A run of 200 m, recorded and synced; the id of its spontaneous training.
    std::string recordRun() {
        svc().setPickedVehicle("sled");
        start();
        const std::string spont = svc().spontaneousId();
        loc.send(fix(0));
        advance(60);
        loc.send(fix(200));
        settle(repo());
        return spont;
    }
    // Signs out through the leave question answered with `button` (none: no
    // question expected); true when the session ended.
    bool signOut(const char* button) {
        bool done = false, left = false;
        auto leave = [&]() -> QCoro::Task<> {
            left = co_await mayLeave(&window, session.get());
            if (left) co_await session->logout(false);
            done = true;
        };
        [[maybe_unused]] auto t = leave();
        if (button) {
            QPushButton* found = nullptr;
            tests::waitUntil([&] {
                for (auto* d : window.findChildren<ZelvDialog*>(QStringLiteral("trackLeaveDialog")))
                    if (d->isVisible()) found = d->findChild<QPushButton*>(QString::fromLatin1(button));
                return found != nullptr;
            });
            EXPECT_TRUE(found) << "no question with " << button;
            if (!found) return false;
            QTest::mouseClick(found, Qt::LeftButton);
        }
        EXPECT_TRUE(tests::waitUntil([&] { return done; }));
        return left;
    }
    void signInAgain() {
        tests::run(session->login(QStringLiteral("mia@example.org"), QStringLiteral("secret1")));
        ASSERT_EQ(session->state(), SessionState::ready);
        ASSERT_TRUE(tests::waitUntil([&] { return session->backgroundIdle() && session->repo() && !session->repo()->syncing(); }));
        svc().setLocation(&loc);
        settle(repo());
    }
    // The sled as the server, the manager's machine and the recorder's hold it.
    void sledFreeEverywhere() {
        settle(*manager.repo);
        auto server = onServer("equipment/sled");
        ASSERT_TRUE(server);
        EXPECT_EQ((*server)["status"], "ready");
        EXPECT_TRUE(!server->contains("inUse") || (*server)["inUse"].is_null());
        EXPECT_EQ(manager.repo->collection("equipment").at("sled")["status"], "ready");
        EXPECT_EQ(doc("equipment", "sled")["status"], "ready");
        // Offered again at the next start.
        const DocList offered = training::selectableVehicles(repo().collection("equipment"));
        EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [](const auto& e) { return e.first == "sled"; }));
    }
};

}  // namespace

// Signing out with a run open asks; "Verwerfen" drops the run as the card's
// cancel does, "Speichern" saves it into its training, "Abbrechen" stays
// signed in; a sign-out that cannot ask drops it. Either way nothing stays
// underway and the sled is free on every machine.
TEST_F(RunMachines, SigningOutWithARunOpenLeavesTrainingAndSledAsChosen) {
    signIn("guide", "Mia");
    startManager();

    // The result card pending, answered "Verwerfen".
    std::string spont = recordRun();
    ASSERT_FALSE(spont.empty());
    ASSERT_EQ((*onServer("trainings/" + spont))["status"], "unterwegs");
    ASSERT_EQ((*onServer("equipment/sled"))["status"], "in_use");
    svc()._stop();
    ASSERT_TRUE(svc().result());
    // "Abbrechen" keeps the session and the run.
    EXPECT_FALSE(signOut("trackLeaveCancel"));
    EXPECT_EQ(session->state(), SessionState::ready);
    ASSERT_TRUE(svc().result());
    ASSERT_TRUE(signOut("trackLeaveDiscard"));
    EXPECT_EQ(session->state(), SessionState::loggedOut);
    signInAgain();
    EXPECT_FALSE(onServer("trainings/" + spont));
    EXPECT_FALSE(repo().collection("trainings").count(spont));
    sledFreeEverywhere();
    EXPECT_FALSE(manager.repo->collection("trainings").count(spont));

    // Recording, answered "Speichern": the run is the training's, done.
    advance(600);
    spont = recordRun();
    ASSERT_TRUE(svc().recording());
    ASSERT_TRUE(signOut("trackLeaveSave"));
    signInAgain();
    auto saved = onServer("trainings/" + spont);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["status"], "durchgeführt");
    EXPECT_EQ((*saved)["closed"], true);
    EXPECT_EQ((*saved)["source"], "gps");
    EXPECT_EQ((*saved)["doneBy"], uid);
    EXPECT_GT((*saved)["distKm"].get<double>(), 0.15);
    sledFreeEverywhere();
    EXPECT_EQ((*onServer("equipment/sled"))["postRun"], true);
    EXPECT_EQ(manager.repo->collection("trainings").at(spont)["status"], "durchgeführt");

    // A sign-out that does not ask (the session ends from elsewhere): dropped as cancel drops it.
    advance(600);
    spont = recordRun();
    svc()._stop();
    tests::run(session->logout(false));
    EXPECT_FALSE(svc().result());
    signInAgain();
    EXPECT_FALSE(onServer("trainings/" + spont));
    sledFreeEverywhere();
}

// Cancelling a recorded run removes its spontaneous training only while
// nobody changed it: one a manager edited meanwhile stays, put back to
// planned, and its sled is free.
TEST_F(RunMachines, CancelKeepsASpontaneousTrainingAManagerChanged) {
    signIn("guide", "Mia");
    startManager();

    // Synced and pulled back with only a forecast a machine filled in on its
    // own: still the run's own, it goes.
    std::string spont = recordRun();
    settle(*manager.repo);
    manager.repo->patch("trainings", spont, Doc{{"weather", {{"tmin", -7}, {"tmax", -2}, {"auto", true}, {"byName", "MET Norway"}}}});
    settle(*manager.repo);
    settle(repo());
    ASSERT_EQ(doc("trainings", spont)["weather"]["tmin"], -7);
    svc()._stop();
    svc().clearResult();
    settle(repo());
    EXPECT_FALSE(onServer("trainings/" + spont));
    sledFreeEverywhere();

    // The manager adds a note while the run is out.
    advance(600);
    spont = recordRun();
    settle(*manager.repo);
    ASSERT_TRUE(manager.repo->collection("trainings").count(spont));
    manager.repo->patch("trainings", spont, Doc{{"note", "Trail am See vereist"}});
    settle(*manager.repo);
    settle(repo());
    ASSERT_EQ(doc("trainings", spont)["note"], "Trail am See vereist");
    svc()._stop();
    svc().clearResult();
    const Doc& kept = doc("trainings", spont);
    EXPECT_EQ(kept["note"], "Trail am See vereist");
    EXPECT_EQ(kept["status"], "geplant");
    EXPECT_EQ(kept["startedAt"], "");
    EXPECT_EQ(kept["startedBy"], "");
    settle(repo());
    auto server = onServer("trainings/" + spont);
    ASSERT_TRUE(server);
    EXPECT_EQ((*server)["note"], "Trail am See vereist");
    EXPECT_EQ((*server)["status"], "geplant");
    sledFreeEverywhere();
    EXPECT_EQ(manager.repo->collection("trainings").at(spont)["status"], "geplant");
}

// A recorder out of reach cancels a run whose training a manager noted on
// meanwhile, unseen here: the delete meets that change, so the training
// stays with the note, put back to planned, and the recorder is told.
TEST_F(RunMachines, CancelDoesNotDeleteATrainingChangedUnseen) {
    signIn("guide", "Mia");
    startManager();
    const std::string spont = recordRun();
    settle(*manager.repo);
    manager.repo->patch("trainings", spont, Doc{{"note", "Trail am See vereist"}});
    settle(*manager.repo);
    ASSERT_FALSE(doc("trainings", spont).contains("note"));  // not pulled here
    svc()._stop();
    svc().clearResult();
    ASSERT_TRUE(tests::waitUntil([&] { return !repo().syncing(); }, std::chrono::seconds(20)));
    tests::run(repo().sync());  // the delete, kept
    settle(repo());             // the reset written instead
    auto server = onServer("trainings/" + spont);
    ASSERT_TRUE(server);
    EXPECT_EQ((*server)["note"], "Trail am See vereist");
    EXPECT_EQ((*server)["status"], "geplant");
    EXPECT_EQ(doc("trainings", spont)["note"], "Trail am See vereist");
    const auto& told = repo().notices();
    EXPECT_NE(std::find(told.begin(), told.end(), "\u201E" + spont + "\u201C wurde inzwischen von jemand anderem ge\u00E4ndert \u2013 nicht gel\u00F6scht."),
              told.end());
    sledFreeEverywhere();
}
