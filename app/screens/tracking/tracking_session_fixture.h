/*
 * Runs a Session and its TrackingService against a local emulator, with position and time under
 * the test's control. SetUp prepares process-wide settings, theme, caches and the account but no
 * session, so a test calls signIn() before repo(), svc() or the helpers built on them. From then
 * on advance() moves the clock, fix() stamps positions with it, and start() and liveSettled() wait
 * for asynchronous work. TearDown ends the session first and then clears the shared state for the
 * next test.
 */
#pragma once
// A member of kennel "nord" signed in against the emulator, the clock pinned
// to 07.03.2025 14:30, the tracking service fed by a scripted position
// source: the tracking tab's tests and the saving tests share it.
#include "core/cloud_settings.h"
#include "core/firebase_rest.h"
#include "core/settings.h"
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
#include "screens/tracking/tracking_service.h"
#include "testing/scripted_location.h"
#include "testing/test_support.h"
#include "training/track_request.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <numbers>

namespace zelvori::screens::testing {

using tracking::LocFix;
using tracking::LocPermission;

inline Doc j(const char* text) { return Doc::parse(text); }

constexpr double kLat = 67.85;
constexpr double kLon = 20.22;
// Turns an arc length on a sphere into degrees of latitude: 1000 m is 1000 / 6,371,000 rad, about
// 0.00899 degrees. fix() keeps the longitude at kLon, so no correction for the latitude is needed.
inline double north(double metres) { return kLat + metres / 6'371'000.0 * 180.0 / std::numbers::pi; }

class TrackingScreens : public ::testing::Test {
protected:
    static inline const QDateTime kNow{QDate(2025, 3, 7), QTime(14, 30)};

    tests::LocalCloud cloud;
    QString dir = tests::tempDir(QStringLiteral("tracking_session"));
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + QStringLiteral("/token"))};
    std::unique_ptr<Session> session;
    tests::ScriptedLocation loc;
    std::string uid;
    // The test's own copy of the pinned time; advance() changes both together, which keeps the
    // time in a fix equal to the application's.
    QDateTime clock = kNow;
    bool tls = false;  // set before SetUp: the forecast needs TLS

    void SetUp() override {
        if (tls) cloud.enableTls();
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir(QStringLiteral("tracking_settings")));
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(kNow);
        CloudSettings cs = cloud.settings();
        cs.appId = "org.kennel.test";
        CloudSettings::setCurrent(cs);
        TileLayer::setCacheDir(tests::tempDir(QStringLiteral("tracking_tiles")));
        TileLayer::clearMemory();
        // The request outlives a single test, so one left behind could otherwise be taken up here.
        training::trackRequest().setValue(std::nullopt);
        uid = cloud.emu().createAccount("mia@example.org", "secret1");
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
    }
    void TearDown() override {
        // Lets a running sync finish before the session is destroyed.
        if (session && session->repo()) tests::waitUntil([&] { return !session->repo()->syncing(); });
        session.reset();
        training::trackRequest().setValue(std::nullopt);
        registerLeaveGuard("tracking", {});
        setActiveSession(nullptr);
        TileLayer::clearMemory();
        CloudSettings::setCurrent(CloudSettings());
        AppSettings::instance().resetForTests();
        pinNow(std::nullopt);
    }

    // The member document is seeded before the login, so role and name are in place when the
    // session looks for them. A failed ASSERT returns from this helper only, not from the calling
    // test.
    void signIn(const char* role = "guide", const char* name = "Mia") {
        cloud.emu().seed("kennels/nord/members/" + uid,
                         {{"role", role}, {"active", true}, {"name", name}, {"perms", emulator::Json::array()}, {"noticeVersion", 1}});
        session = std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins});
        tests::run(session->login(QStringLiteral("mia@example.org"), QStringLiteral("secret1")));
        ASSERT_EQ(session->state(), SessionState::ready);
        ASSERT_TRUE(tests::waitUntil([&] { return session->backgroundIdle() && session->repo() && !session->repo()->syncing(); }));
        // Has to come before any start: without a source set, the service makes one itself from
        // the settings or the platform.
        svc().setLocation(&loc);
    }
    DogRepository& repo() { return *session->repo(); }
    TrackingService& svc() { return TrackingService::of(*session); }
    const Doc& doc(const char* coll, const std::string& id) { return repo().collection(coll).at(id); }

    // Moves the pinned time only; the service's one-second QTimer still runs in real time.
    void advance(int seconds) {
        clock = clock.addSecs(seconds);
        pinNow(clock);
    }
    // A fix `metres` north of the start, now.
    LocFix fix(double metres, double speedMs = 3.0) { return {clock.toMSecsSinceEpoch(), north(metres), kLon, 4, 400, speedMs}; }

    void start() {
        // The end of starting() says only that the sequence is over; recording() and status() tell
        // how it went.
        [[maybe_unused]] auto t = svc()._start();
        ASSERT_TRUE(tests::waitUntil([&] { return !svc().starting(); }));
    }
    // Reads what reached the emulator. Live writes are queued, so call liveSettled() first to see
    // the latest one.
    std::optional<Doc> live() { return cloud.emu().doc("kennels/nord/live/" + uid); }
    void liveSettled() { ASSERT_TRUE(tests::waitUntil([&] { return svc().liveIdle(); })); }

    void vehicle(const char* id, const char* type = "sled", const char* status = "ready", const char* name = "Schlitten") {
        repo().put("equipment", id, {{"name", name}, {"type", type}, {"status", status}});
    }
    static QString label(QWidget& w, const char* name) {
        auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
        // The marker tells a missing label from one with empty text.
        return l ? l->text() : QStringLiteral("<none>");
    }
    // The shown widget of that name; new widgets of a shown view show on the next turn.
    template <class T>
    static T* child(QWidget& w, const char* name) {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        // isHidden() rather than isVisible(), so a child also counts when its window was never
        // shown.
        for (auto* c : w.findChildren<T*>(QString::fromLatin1(name)))
            if (c->parent() && !c->isHidden()) return c;
        return nullptr;
    }
};


}  // namespace zelvori::screens::testing
