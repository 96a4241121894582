// The tracking tab and the session's tracking service: start statuses, plan
// and vehicle start, the training of a run without plan, the tracking
// request, live publishing, pause and stop, the figures, and leaving while
// recording.
#include "screens/tracking/tracking_screen.h"

#include "core/cloud_settings.h"
#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "screens/common/leave_guard.h"
#include "screens/common/page_registry.h"
#include "screens/tracking/tile_layer.h"
#include "screens/tracking/track_map.h"
#include "screens/tracking/tracking_service.h"
#include "screens/tracking/tracking_session_fixture.h"
#include "testing/fake_messenger.h"
#include "testing/scripted_location.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "training/track_request.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <numbers>

using namespace zelvori;
using namespace zelvori::screens;
using tracking::LocFix;
using tracking::LocPermission;

using namespace zelvori::screens::testing;

// The scripted location source decides what each start() meets, and its counters show what the
// service asked of it. The obstacles are cleared one after the other, so each status is traced to
// a single cause, until the last start succeeds.
TEST_F(TrackingScreens, StartStatusesFromTheLocationService) {
    signIn();
    TrackingScreen view(*session);
    view.resize(420, 900);
    view.show();

    loc.enabled = false;
    start();
    EXPECT_EQ(svc().status(), QStringLiteral("Kein GPS-Signal."));
    EXPECT_EQ(label(view, "trkStatus"), QStringLiteral("Kein GPS-Signal."));
    EXPECT_FALSE(svc().recording());

    // Denied: asked exactly once; still denied, or denied for good.
    loc.enabled = true;
    for (LocPermission after : {LocPermission::denied, LocPermission::deniedForever}) {
        // Set anew in each round, along with the counter, so that both outcomes begin from a plain
        // denial and the count covers one start.
        loc.permission = LocPermission::denied;
        loc.afterRequest = after;
        loc.requests = 0;
        start();
        EXPECT_EQ(loc.requests, 1);
        EXPECT_EQ(svc().status(), QStringLiteral("Standortzugriff verweigert – bitte in den Geräte-Einstellungen erlauben."));
    }
    // Denied for good before the start: the service does not ask again, yet the user reads the
    // same status.
    loc.permission = LocPermission::deniedForever;
    loc.requests = 0;
    start();
    EXPECT_EQ(loc.requests, 0);
    EXPECT_EQ(svc().status(), QStringLiteral("Standortzugriff verweigert – bitte in den Geräte-Einstellungen erlauben."));

    loc.permission = LocPermission::granted;
    // An exception from the source must end in a status, not leave the start. The flag is taken
    // back below, or the vehicle check would not be reached.
    loc.throws = true;
    start();
    EXPECT_EQ(svc().status(), QStringLiteral("GPS wird von diesem Gerät nicht unterstützt."));
    loc.throws = false;

    // A sled exists but none is picked or known from earlier runs.
    vehicle("e1");
    start();
    EXPECT_EQ(svc().status(), QStringLiteral("Bitte Schlitten, ATV oder Trainingswagen wählen."));
    EXPECT_FALSE(svc().recording());
    // The counter has not been reset since the beginning, so zero covers the earlier attempts as
    // well: no refused start opened the position stream, and none left a training behind.
    EXPECT_EQ(loc.starts, 0);
    EXPECT_TRUE(repo().collection("trainings").empty());

    // The pick is the only thing changed since the refusal, so it alone lets the start through.
    svc().setPickedVehicle("e1");
    start();
    ASSERT_TRUE(svc().recording());
    EXPECT_EQ(svc().status(), QStringLiteral("GPS-Signal wird gesucht …"));
    EXPECT_TRUE(loc.listening);
    EXPECT_TRUE(loc.lastSettings.bestAccuracy);
    EXPECT_EQ(loc.lastSettings.distanceFilterM, 0);
    EXPECT_FALSE(loc.lastSettings.timeLimit);
    EXPECT_TRUE(svc().clockRunning());
    // The first fix clears it; a stream error shows until the next fix.
    ASSERT_TRUE(view.map()->ready());
    EXPECT_EQ(view.map()->camera().zoom, 4);  // laid out before the run had a point
    loc.send(fix(0));
    EXPECT_TRUE(svc().status().isEmpty());
    // rebuild() hides the label when the status is empty, and child() then returns null for it.
    EXPECT_TRUE(child<QLabel>(view, "trkStatus") == nullptr);
    // The first fix brings the map close; later ones only move it along.
    EXPECT_EQ(view.map()->camera(), (tracking::MapCamera{north(0), kLon, 15}));
    // A stream error is only reported. The source goes on listening and the run continues, so the
    // next fix can clear the message.
    loc.fail(QStringLiteral("Zeitüberschreitung"));
    EXPECT_EQ(label(view, "trkStatus"), QStringLiteral("GPS-Fehler: Zeitüberschreitung"));
    EXPECT_TRUE(loc.listening);
    advance(5);
    loc.send(fix(20));
    EXPECT_TRUE(svc().status().isEmpty());
    // The fixes at 0 and 20 m; the error between them added no point.
    EXPECT_EQ(svc().recorder()->points().size(), 2u);
    // A second start while recording changes nothing.
    start();
    EXPECT_EQ(loc.starts, 1);
}

TEST_F(TrackingScreens, APlanGetsItsVehicleAndStartsOrIsBlocked) {
    signIn();
    vehicle("sled", "sled", "ready", "Großer Schlitten");
    vehicle("broken", "lamp", "out", "Stirnlampe");
    // The plan lists a lamp, which is no vehicle, so the picked sled is still needed and gets
    // added to the list.
    repo().put("trainings", "p1", j(R"({"date":"2025-03-07","time":"15:00","kind":"Training","status":"geplant","equipIds":["broken"]})"));
    repo().patch("trainings", "p1", {{"createdBy", uid}});
    svc().setPlanId("p1");
    svc().setPickedVehicle("sled");
    start();
    // The vehicle went in before the check, and stays although the lamp blocks the start.
    EXPECT_EQ(svc().status(), QStringLiteral("Stirnlampe kann nicht verwendet werden."));
    EXPECT_FALSE(svc().recording());
    EXPECT_EQ(doc("trainings", "p1")["equipIds"], j(R"(["broken","sled"])"));
    EXPECT_EQ(doc("trainings", "p1")["status"], "geplant");
    // Being listed in the plan is not being in use: the blocked start leaves the sled's status
    // alone.
    EXPECT_EQ(doc("equipment", "sled")["status"], "ready");

    // Without the lamp it starts: start fields, the sled in use by the plan.
    repo().patch("trainings", "p1", {{"equipIds", Doc::array({"sled"})}});
    start();
    ASSERT_TRUE(svc().recording());
    const Doc& plan = doc("trainings", "p1");
    EXPECT_EQ(plan["status"], "unterwegs");
    EXPECT_EQ(plan["startedAt"], kNow.toMSecsSinceEpoch());
    EXPECT_EQ(plan["startedBy"], "Mia");
    EXPECT_EQ(plan["equipIds"], j(R"(["sled"])"));  // a vehicle is listed: nothing added
    EXPECT_EQ(doc("equipment", "sled")["status"], "in_use");
    EXPECT_EQ(doc("equipment", "sled")["inUse"], (Doc{{"planId", "p1"}, {"by", "Mia"}, {"since", kNow.toMSecsSinceEpoch()}}));
    // A run with a plan is recorded into that plan; no training of its own is created beside it.
    EXPECT_EQ(repo().collection("trainings").size(), 1u);
}

TEST_F(TrackingScreens, APlanUnderwaySkipsTheCheckButTakesItsEquipmentAgain) {
    signIn();
    vehicle("sled");
    vehicle("other", "sled", "ready", "Zweiter");
    // Started from the plan list an hour ago; its sled was released since, and a
    // second plan at the same time holds it too (a start check would block).
    repo().put("trainings", "p1", j(R"({"date":"2025-03-07","time":"13:30","status":"unterwegs","startedAt":1,"startedBy":"Ben","equipIds":["sled"]})"));
    repo().patch("trainings", "p1", {{"createdBy", uid}});
    // 13:00 to 18:00 covers the pinned time of 14:30, so the sled is claimed twice at the moment
    // of the start.
    repo().put("trainings", "p2", j(R"({"date":"2025-03-07","time":"13:00","timeEnd":"18:00","equipIds":["sled"]})"));
    // No tab exists here, so the request is handed to the service directly. The start is
    // asynchronous, hence the wait.
    training::requestTracking("p1");
    svc()._onRequest();
    ASSERT_TRUE(tests::waitUntil([&] { return svc().recording(); }));
    EXPECT_FALSE(training::trackRequest().value());
    // The plan was already underway, so who started it and when stay as they were.
    EXPECT_EQ(doc("trainings", "p1")["startedBy"], "Ben");
    EXPECT_EQ(doc("trainings", "p1")["startedAt"], 1);
    // The sled, by contrast, is taken again with the present time, while the second sled, which
    // the plan does not list, stays free.
    EXPECT_EQ(doc("equipment", "sled")["inUse"]["since"], kNow.toMSecsSinceEpoch());
    EXPECT_EQ(doc("equipment", "other")["status"], "ready");
}

TEST_F(TrackingScreens, WithoutAnyVehicleTheRunStartsAndTheTabSaysSo) {
    signIn();
    // Sleds that are out or in use are not selectable.
    vehicle("out", "sled", "out");
    vehicle("busy", "atv", "in_use");
    TrackingScreen view(*session);
    view.show();
    EXPECT_EQ(label(view, "trkNoVehicle"), QStringLiteral("Noch kein Schlitten, ATV oder Trainingswagen im Equipment. Bitte dort anlegen."));
    EXPECT_FALSE(child<QComboBox>(view, "trkVehicle"));
    // Goes through the real button, whose handler only sets the start in motion, so the recording
    // has to be waited for.
    QTest::mouseClick(child<QPushButton>(view, "trkStart"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return svc().recording(); }));
    // After a start without plan, planId() names the training that the run created for itself.
    const Doc& t = doc("trainings", svc().planId());
    // With nothing to select the key is left out altogether, not written as an empty list.
    EXPECT_FALSE(t.contains("equipIds"));
    EXPECT_EQ(doc("equipment", "out")["status"], "out");
    // Recording: pause and stop instead of the fields.
    EXPECT_TRUE(child<QPushButton>(view, "trkPause"));
    EXPECT_TRUE(child<QPushButton>(view, "trkStop"));
    EXPECT_FALSE(child<QPushButton>(view, "trkStart"));
    EXPECT_FALSE(child<QLabel>(view, "trkNoVehicle"));
}

TEST_F(TrackingScreens, ARunWithoutPlanBecomesATrainingOfItsOwn) {
    signIn("guide", "");
    vehicle("cart", "cart");
    repo().put("guests", "g1", j(R"({"name":"Gast"})"));
    repo().put("teams", "t1", j(R"({"name":"Blitz","slots":{"leaderL":"d1","leaderR":"g1","wheelL":"d2"}})"));

    // Without team: no dogs, no team keys; one time reading for day, time, start and the cart's since.
    svc().setPickedVehicle("cart");
    start();
    ASSERT_TRUE(svc().recording());
    const std::string first = svc().planId();
    const Doc& a = doc("trainings", first);
    EXPECT_EQ(a["dogIds"], Doc::array());
    EXPECT_FALSE(a.contains("teamId"));
    EXPECT_EQ(a["auto"], true);
    EXPECT_EQ(a["date"], "2025-03-07");
    EXPECT_EQ(a["time"], "14:30");
    EXPECT_EQ(a["startedAt"], kNow.toMSecsSinceEpoch());
    EXPECT_EQ(a["assignedNames"], Doc::array({""}));
    EXPECT_EQ(a["startedBy"], "");
    EXPECT_EQ(a["equipIds"], Doc::array({"cart"}));
    EXPECT_EQ(doc("equipment", "cart")["inUse"], (Doc{{"planId", first}, {"by", ""}, {"since", kNow.toMSecsSinceEpoch()}}));
    // Stopping leaves a result that takes the place of the controls; it has to be cleared before
    // the next run can begin.
    svc()._stop();
    svc().clearResult();

    // With a team, later: its own dogs without the guest dog; the cart (freed by
    // the cancel) is busy on another run, so none is selectable and none is added.
    EXPECT_EQ(doc("equipment", "cart")["status"], "ready");
    repo().patch("equipment", "cart", Doc{{"status", "in_use"}});
    // The argument is in seconds: 3600 moves the clock from 14:30 to 15:30, the time expected in
    // the second training.
    advance(3600);
    // Without a plan, the chosen team is what the new training is made from.
    svc().setPlanId("");
    svc().setTeamId("t1");
    start();
    ASSERT_TRUE(svc().recording());
    const Doc& b = doc("trainings", svc().planId());
    // The guest dog g1 is missing from the dogs but keeps its place in the positions below. There
    // leaderL and leaderR both become Leader, and wheelL becomes Wheel.
    EXPECT_EQ(b["dogIds"], j(R"(["d1","d2"])"));
    EXPECT_EQ(b["teamId"], "t1");
    EXPECT_EQ(b["teamName"], "Blitz");
    EXPECT_EQ(b["positions"], j(R"({"d1":"Leader","g1":"Leader","d2":"Wheel"})"));
    EXPECT_EQ(b["time"], "15:30");
    EXPECT_FALSE(b.contains("equipIds"));
}

TEST_F(TrackingScreens, TheIdleTabOffersPlanTeamAndVehicle) {
    signIn();
    vehicle("e1", "sled", "ready", "Großer Schlitten");
    vehicle("e2", "atv", "ready", "Quad");
    vehicle("e3", "cart", "needs_repair", "Trainingswagen");
    repo().put("trainings", "p1", j(R"({"date":"2025-03-07","time":"15:00","teamName":"Blitz","kind":"Training"})"));
    repo().put("trainings", "p2", j(R"({"date":"2025-03-06","kind":"Tour","status":"unterwegs"})"));
    repo().put("trainings", "p3", j(R"({"date":"2025-03-09","teamName":"Später"})"));
    for (const char* p : {"p1", "p2", "p3"}) repo().patch("trainings", p, {{"createdBy", uid}});
    // An earlier run of the member used the ATV: it is the preset.
    repo().put("trainings", "old", j(R"({"date":"2025-03-01","status":"durchgeführt","equipIds":["e2"]})"));
    repo().patch("trainings", "old", {{"createdBy", uid}});
    repo().put("guests", "g1", j(R"({"name":"Gast"})"));
    repo().put("teams", "t1", j(R"({"name":"Blitz","slots":{"leaderL":"d1","leaderR":"d2"}})"));
    repo().put("teams", "t2", j(R"({"name":"Mit Gast","slots":{"leaderL":"g1","wheelL":"d5"}})"));
    repo().put("teams", "t3", j(R"({"name":"Besetzt","slots":{"leaderL":"d7"}})"));
    // Another member's plan holds the guest dog and d7 right now.
    repo().put("trainings", "x", j(R"({"date":"2025-03-07","time":"14:00","timeEnd":"16:00","dogIds":["g1","d7"],"createdBy":"ben"})"));

    TrackingScreen view(*session);
    view.resize(460, 1100);
    view.show();
    auto* plan = child<QComboBox>(view, "trkPlan");
    ASSERT_TRUE(plan);
    QStringList items;
    for (int i = 0; i < plan->count(); ++i) items << plan->itemText(i);
    // Today is 2025-03-07. p2 is from the day before but still underway, so it is listed with the
    // mark; p3 lies two days ahead and is left out. So are the finished run and the plan of the
    // other member.
    EXPECT_EQ(items, (QStringList{QStringLiteral("–"), QStringLiteral("2025-03-06 · Tour ▶"), QStringLiteral("2025-03-07 15:00 · Blitz")}));
    auto* team = child<QComboBox>(view, "trkTeam");
    ASSERT_TRUE(team);
    items.clear();
    for (int i = 0; i < team->count(); ++i) items << team->itemText(i);
    // The third team drops out because its only dog, d7, is in the other plan from 14:00 to 16:00
    // and it is 14:30 now. The guest dog g1 is in that plan too, yet its team stays on offer.
    EXPECT_EQ(items, (QStringList{QStringLiteral("— ohne Vurizaz —"), QStringLiteral("Blitz"), QStringLiteral("Mit Gast")}));
    auto* veh = child<QComboBox>(view, "trkVehicle");
    ASSERT_TRUE(veh);
    // Three vehicles and no empty entry, unlike the plan and team boxes.
    EXPECT_EQ(veh->count(), 3);  // needing repair does not keep a vehicle off the list
    EXPECT_EQ(veh->currentText(), QStringLiteral("Quad"));
    EXPECT_FALSE(veh->itemIcon(veh->currentIndex()).isNull());  // the ATV pictogram
    EXPECT_TRUE(child<QPushButton>(view, "trkImport"));
    EXPECT_EQ(label(view, "trkDist"), QStringLiteral("0,00"));
    EXPECT_EQ(label(view, "trkDuration"), QStringLiteral("0:00"));
    // A desktop program: no word of a phone's notification.
    EXPECT_FALSE(label(view, "trkAppNote").contains(QStringLiteral("Android")));
    EXPECT_EQ(label(view, "trkSpeedCaption"), QStringLiteral("km/h aktuell"));
    EXPECT_EQ(label(view, "trkAvgCaption"), QStringLiteral("km/h Ø"));
    // Looked up afresh because a redraw replaces the boxes; a pointer kept from before it may no
    // longer be the one on screen.
    team = child<QComboBox>(view, "trkTeam");
    team->setCurrentIndex(2);
    // setCurrentIndex() does not send activated, the signal the tab listens to, so the user's
    // choice is imitated by sending it by hand.
    emit team->activated(2);
    EXPECT_EQ(svc().teamId(), "t2");
    ASSERT_TRUE(child<QComboBox>(view, "trkVehicle"));
    // Painting makes the map ask for its tiles. Repainting until none is in flight or queued gives
    // a screenshot with a finished map.
    ASSERT_TRUE(tests::waitUntil([&] {
        view.map()->repaint();
        return view.map()->tiles().inFlight() == 0 && view.map()->tiles().queued() == 0;
    }));
    tests::saveScreenshot(&view, QStringLiteral("tracking_idle"));

    // Choosing a plan hides the team field; the plan lists no vehicle, so the field stays.
    plan = child<QComboBox>(view, "trkPlan");
    // Entry 2 is p1, after the empty entry and p2. The box is found again because choosing the
    // team redrew the controls.
    emit plan->activated(2);
    EXPECT_EQ(svc().planId(), "p1");
    QApplication::processEvents();
    EXPECT_FALSE(child<QComboBox>(view, "trkTeam"));
    // This is a new box; its index comes from the plan id held by the service.
    EXPECT_EQ(child<QComboBox>(view, "trkPlan")->currentIndex(), 2);
    EXPECT_TRUE(child<QComboBox>(view, "trkVehicle"));
}

TEST_F(TrackingScreens, ARequestRaisedBeforeTheTabIsTakenUpAfterItsFirstFrame) {
    signIn();
    repo().put("trainings", "p1", j(R"({"date":"2025-03-07","status":"unterwegs"})"));
    repo().patch("trainings", "p1", {{"createdBy", uid}});
    // Raised before the tab is made, so the change signal finds no tab to receive it. Only the
    // look at the pending request in showEvent() can pick it up.
    training::requestTracking("p1");
    auto view = std::make_unique<TrackingScreen>(*session);
    EXPECT_TRUE(training::trackRequest().value());  // not before it is shown
    view->show();
    ASSERT_TRUE(tests::waitUntil([&] { return svc().recording(); }));
    EXPECT_EQ(svc().planId(), "p1");
    EXPECT_FALSE(training::trackRequest().value());

    // While recording, another request is consumed and ignored.
    repo().put("trainings", "p2", j(R"({"date":"2025-03-07"})"));
    training::requestTracking("p2");
    QApplication::processEvents();
    // An ignored request must still be used up, otherwise it would start a run at some later
    // moment.
    EXPECT_FALSE(training::trackRequest().value());
    EXPECT_EQ(svc().planId(), "p1");
    // And while a result waits.
    svc()._stop();
    // A stopped run that has not been saved yet blocks a new one just as a recording does.
    ASSERT_TRUE(svc().result());
    training::requestTracking("p2");
    QApplication::processEvents();
    EXPECT_FALSE(training::trackRequest().value());
    EXPECT_FALSE(svc().recording());
    EXPECT_TRUE(svc().result());
}

TEST_F(TrackingScreens, LivePositionsEveryFifteenSecondsAtMost) {
    signIn("doghandler", "Mia");
    repo().put("trainings", "p1", j(R"({"date":"2025-03-07","status":"unterwegs","teamName":"Blitz","kind":"Training","dogIds":["a","b"]})"));
    repo().patch("trainings", "p1", {{"createdBy", uid}});
    svc().setPlanId("p1");
    start();
    ASSERT_TRUE(svc().recording());
    std::vector<long long> published;
    // Fixes come at 0, 10, 20, 30 and 40 s. The one at 10 s is too soon after the first; at 20 s
    // the gap is 20 s and it is written; at 30 s only 10 s have passed again; at 40 s the next is
    // due. That makes three writes.
    for (int i = 0; i < 5; ++i) {
        if (i) advance(10);
        loc.send(fix(i * 30.0));
        liveSettled();
        const long long at = (*live())["atMs"].get<long long>();
        // The document keeps its old time when a fix is not published, so only changed times are
        // collected.
        if (published.empty() || published.back() != at) published.push_back(at);
    }
    const long long t0 = kNow.toMSecsSinceEpoch();
    EXPECT_EQ(published, (std::vector<long long>{t0, t0 + 20000, t0 + 40000}));
    EXPECT_EQ(svc().liveWrites(), 3);
    Doc d = *live();
    EXPECT_EQ(d["ownerUid"], uid);
    EXPECT_EQ(d["name"], "Mia");
    EXPECT_EQ(d["team"], "Blitz");
    EXPECT_EQ(d["planId"], "p1");
    EXPECT_EQ(d["planName"], "Training");
    // The number of the plan's dogs, not their ids.
    EXPECT_EQ(d["dogs"], 2);
    EXPECT_EQ(d["paused"], false);
    EXPECT_EQ(d["startMs"], t0);
    // The last fix lies 4 times 30 m north of the start and was published, so the document holds
    // that position.
    EXPECT_NEAR(d["lat"].get<double>(), north(120), 1e-12);

    // Pausing publishes at once, though the last write was 0 s ago.
    svc()._pause();
    liveSettled();
    EXPECT_EQ((*live())["paused"], true);
    EXPECT_EQ(svc().liveWrites(), 4);
    EXPECT_FALSE(loc.listening);
    // Resumed, the next fix within 15 s of the pause's write waits.
    svc()._pause();
    EXPECT_TRUE(loc.listening);
    advance(5);
    loc.send(fix(130));
    liveSettled();
    // Still four: neither resuming nor a fix 5 s after the pause's write publishes anything.
    EXPECT_EQ(svc().liveWrites(), 4);
    // Stop deletes the document.
    svc()._stop();
    liveSettled();
    EXPECT_FALSE(live());
    // The position and the time of the last write belong to the ended run and must not carry over
    // to the next.
    EXPECT_FALSE(svc().lastPosition());
    EXPECT_FALSE(svc().lastPublishMs());
}

TEST_F(TrackingScreens, VetsRecordButNeverPublish) {
    for (const char* role : {"vet", "other"}) {
        SCOPED_TRACE(role);
        signIn(role);
        start();
        ASSERT_TRUE(svc().recording());
        loc.send(fix(0));
        // 20 s is longer than the publishing interval, so a role allowed to publish would have
        // written twice by now.
        advance(20);
        loc.send(fix(50));
        EXPECT_EQ(svc().recorder()->points().size(), 2u);
        liveSettled();
        EXPECT_EQ(svc().liveWrites(), 0);
        svc()._stop();
        liveSettled();
        // The deletion went out and answered without error.
        EXPECT_EQ(svc().liveWrites(), 1);
        EXPECT_FALSE(live());
        ASSERT_TRUE(svc().result());
        // The session is destroyed next, so pending repository writes are given time to finish
        // first.
        tests::waitUntil([&] { return !session->repo()->syncing(); });
        session.reset();
        // The scripted source is shared by both rounds; its state is set back so the second role
        // begins like the first.
        loc.listening = false;
        loc.starts = 0;
    }
}

TEST_F(TrackingScreens, FiguresInTheUsersUnitsAndAStopWhilePausedKeepsThePause) {
    AppSettings::instance().setUnits("us");
    signIn();
    TrackingScreen view(*session);
    view.show();
    start();
    loc.send(fix(0, 0));
    advance(60);
    // 1609.344 m in 60 s makes an average of 60 mph. The current speed comes from the fix itself:
    // 5 m/s is 18 km/h, or 11.2 mph.
    loc.send(fix(1609.344, 5.0));  // one mile in a minute
    EXPECT_EQ(label(view, "trkDist"), QStringLiteral("1,00"));
    EXPECT_EQ(label(view, "trkDistCaption"), QStringLiteral("mi"));
    EXPECT_EQ(label(view, "trkSpeed"), QStringLiteral("11,2"));  // 18 km/h
    EXPECT_EQ(label(view, "trkSpeedCaption"), QStringLiteral("mph aktuell"));
    EXPECT_EQ(label(view, "trkAvg"), QStringLiteral("60,0"));
    EXPECT_EQ(label(view, "trkAvgCaption"), QStringLiteral("mph Ø"));
    EXPECT_EQ(label(view, "trkDuration"), QStringLiteral("1:00"));
    // The clock moves the duration.
    advance(30);
    // The pinned clock stands at 90 s now, but the label changes only with the service's next
    // tick, so it is waited for.
    ASSERT_TRUE(tests::waitUntil([&] { return label(view, "trkDuration") == QStringLiteral("1:30"); }, std::chrono::seconds(3)));
    svc()._pause();
    EXPECT_EQ(child<QPushButton>(view, "trkPause")->text(), QStringLiteral("Weiter"));
    // The pause is still open when the run is stopped. Its 600 s must be taken off all the same:
    // 90 s of running round to 2 minutes, where 690 s would be 11.5.
    advance(600);
    svc()._stop();
    ASSERT_TRUE(svc().result());
    EXPECT_EQ(svc().result()->run.minutes, 2);  // 90 s, not 11.5 minutes
    EXPECT_EQ(svc().result()->source, "gps");
    EXPECT_FALSE(svc().clockRunning());
    // The cards read the recorder, which is gone after the stop, so they show zero even though a
    // result is waiting.
    EXPECT_EQ(label(view, "trkDist"), QStringLiteral("0,00"));
    EXPECT_FALSE(child<QPushButton>(view, "trkStart"));  // the result takes the controls' place
    // A fix after the stop changes nothing.
    loc.listening = true;
    loc.send(fix(2000));
    EXPECT_FALSE(svc().recording());
}

TEST_F(TrackingScreens, ARecordingOutlivesItsViewAndShowsAgain) {
    signIn();
    auto view = std::make_unique<TrackingScreen>(*session);
    view->show();
    start();
    loc.send(fix(0));
    // Destroys the tab in the middle of the run. The next fix reaches the service with no view
    // there to show it.
    view.reset();
    advance(10);
    loc.send(fix(60));
    EXPECT_EQ(svc().recorder()->points().size(), 2u);
    EXPECT_TRUE(svc().clockRunning());
    // The new tab draws itself in its constructor, so both points are on the map, including the
    // one recorded while no tab existed.
    TrackingScreen again(*session);
    again.show();
    EXPECT_TRUE(child<QPushButton>(again, "trkStop"));
    EXPECT_EQ(again.map()->points().size(), 2u);
}

TEST_F(TrackingScreens, LeavingWhileRecordingAsksFirst) {
    signIn("admin");
    // find() only looks for a service the session already has; without one there is no run to ask
    // about and leaving is allowed.
    registerLeaveGuard("tracking", [](QWidget* context, Session& s) -> QCoro::Task<bool> {
        TrackingService* service = TrackingService::find(s);
        if (!service) co_return true;
        co_return co_await service->confirmLeave(context);
    });
    QWidget window;
    window.resize(500, 700);
    window.show();
    // Nothing recorded: no question.
    EXPECT_TRUE(tests::run(mayLeave(&window, session.get())));

    start();
    loc.send(fix(0));
    liveSettled();
    ASSERT_TRUE(live());
    // The host's close goes through the same question.
    tests::FakeMessenger messenger;
    installCloseGuard(&messenger, &window);
    setActiveSession(session.get());
    // Stays empty until the handler replies. The reply comes later through the callback, because
    // the question has to be answered first.
    std::optional<engine::Value> closeAnswer;
    messenger.appHandlers[engine::kLifecycleChannel]("closeRequested", engine::Value::object(),
                                                      [&](const engine::Value& v, const engine::ChannelError&) { closeAnswer = v; });
    // The dialog opens asynchronously, so the button is polled for. Only a visible dialog counts,
    // since one already closed may still be a child of the window; on a timeout the result is
    // null.
    auto button = [&](const char* name) -> QPushButton* {
        QPushButton* found = nullptr;
        tests::waitUntil([&] {
            for (auto* d : window.findChildren<ZelvDialog*>(QStringLiteral("trackLeaveDialog")))
                if (d->isVisible()) found = d->findChild<QPushButton*>(QString::fromLatin1(name));
            return found != nullptr;
        });
        return found;
    };
    QPushButton* cancel = button("trackLeaveCancel");
    ASSERT_TRUE(cancel);
    tests::saveScreenshot(cancel->window(), QStringLiteral("tracking_leave_question"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return closeAnswer.has_value(); }));
    // Cancelling answers the close request with false, and the run and its live document go on
    // untouched.
    EXPECT_EQ(*closeAnswer, false);
    EXPECT_TRUE(svc().recording());
    EXPECT_TRUE(live());

    // Save: the run is stopped and saved into its training, the session may end.
    const std::string spont = svc().spontaneousId();
    bool left = false;
    bool done = false;
    // left and done are captured by reference, so both have to outlive the coroutine. done tells a
    // finished question apart from one that answered false.
    auto ask = [&]() -> QCoro::Task<> {
        left = co_await mayLeave(&window, session.get());
        done = true;
    };
    // The call runs as far as the open question and comes back, so the click below can answer it.
    // The task is kept in a variable until then.
    [[maybe_unused]] auto t1 = ask();
    QTest::mouseClick(button("trackLeaveSave"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    EXPECT_TRUE(left);
    EXPECT_FALSE(svc().recording());
    EXPECT_FALSE(svc().result());
    EXPECT_EQ(doc("trainings", spont)["status"], "durchgeführt");
    EXPECT_FALSE(live());

    // Discard: nothing kept, the session may end.
    left = false;
    start();
    loc.send(fix(0));
    liveSettled();
    ASSERT_TRUE(live());
    done = false;
    [[maybe_unused]] auto t2 = ask();
    QTest::mouseClick(button("trackLeaveDiscard"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    EXPECT_TRUE(left);
    EXPECT_FALSE(svc().recording());
    EXPECT_FALSE(svc().result());
    EXPECT_FALSE(live());

    // Signing out resets the service.
    start();
    ASSERT_TRUE(svc().recording());
    // The logout has to stop the position source and forget the plan id as well as the run, so
    // nothing reaches whoever signs in next.
    tests::run(session->logout(false));
    EXPECT_FALSE(svc().recording());
    EXPECT_FALSE(loc.listening);
    EXPECT_TRUE(svc().planId().empty());
}

TEST_F(TrackingScreens, RecordingAReplayedTrack) {
    signIn();
    vehicle("e1", "sled", "ready", "Großer Schlitten");
    // A loop of about 1.7 km, a fix every 5 s.
    QByteArray gpx = "<gpx><trk><trkseg>\n";
    const QDateTime t0(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    // 81 points with 80 gaps of 5 s make 400 s. The angle runs once round to 2 pi, so the last
    // point lies on the first and the track closes.
    for (int i = 0; i <= 80; ++i) {
        const double a = i / 80.0 * 2 * std::numbers::pi;
        const double lat = kLat + 0.0016 * std::sin(a) + 0.0006 * std::sin(3 * a);
        const double lon = kLon + 0.005 * (1 - std::cos(a));
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>%4</time></trkpt>\n")
                   .arg(lat, 0, 'f', 6)
                   .arg(lon, 0, 'f', 6)
                   .arg(400 + 20 * std::sin(a), 0, 'f', 1)
                   .arg(t0.addSecs(i * 5).toString(Qt::ISODate))
                   .toUtf8();
    }
    gpx += "</trkseg></trk></gpx>\n";
    const QString path = tests::tempDir(QStringLiteral("tracking_replay")) + QStringLiteral("/loop.gpx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gpx);
    // Closing writes out what is buffered; the replay reads the file by its path afterwards.
    f.close();
    // The settings' file is the source when none is set.
    AppSettings::instance().setGpsReplayFile(path.toStdString());
    // Takes the scripted source away, so that the service must choose one itself. The cast below
    // shows that it became the replay of the file named in the settings.
    svc().setLocation(nullptr);
    svc().setPickedVehicle("e1");
    start();
    ASSERT_TRUE(svc().recording());
    auto* fromSettings = dynamic_cast<tracking::ReplayLocation*>(svc().location());
    ASSERT_TRUE(fromSettings);
    // Ends this first run without a result, so that the second can start from an idle service.
    svc()._discard();
    liveSettled();
    pinNow(kNow);

    // The same file, faster.
    tracking::ReplayLocation replayed(tracking::readReplayFile(path), [] { return zelvori::now().toMSecsSinceEpoch(); });
    auto* replay = &replayed;
    // At its own pace the loop would take 400 s, far beyond the ten seconds waited below.
    replay->setRate(500);
    // The clock follows the file's pace, so the figures read like a real run.
    QObject::connect(replay, &tracking::LocationService::position, replay,
                     [](const tracking::LocFix& f) { pinNow(QDateTime::fromMSecsSinceEpoch(f.timeMs)); });
    svc().setLocation(replay);
    TrackingScreen view(*session);
    view.resize(460, 1000);
    view.show();
    start();
    ASSERT_TRUE(svc().recording());
    // Waits for the last of the 81 fixes and for the end of playback, so the figures below are
    // final.
    ASSERT_TRUE(tests::waitUntil([&] { return replay->played() == 81 && !replay->playing(); }, std::chrono::seconds(10)));
    QApplication::processEvents();
    EXPECT_EQ(svc().recorder()->points().size(), 81u);
    // A loose lower bound for a loop of about 1.7 km, leaving room for how the recorder measures.
    EXPECT_GT(svc().recorder()->distKm(), 1.2);
    // 80 gaps of 5 s are 400 s, which is 6:40. It holds only because the clock followed the times
    // in the file.
    EXPECT_EQ(label(view, "trkDuration"), QStringLiteral("6:40"));
    ASSERT_TRUE(tests::waitUntil([&] {
        view.map()->repaint();
        return view.map()->tiles().inFlight() == 0 && view.map()->tiles().queued() == 0;
    }, std::chrono::seconds(10)));
    tests::saveScreenshot(&view, QStringLiteral("tracking_recording"));
    svc()._stop();
    liveSettled();
}
