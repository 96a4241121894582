/*
 * Brings up a signed-in session for tests that need weather on stored plans. SetUp first resets
 * the process-wide state (settings, clock, forecast cache), then serves the forecast and seeds the
 * account, and only then logs in and waits for background work to end. Tests store plans through
 * addPlan and read the result back through weatherOf. TearDown ends the session before it resets
 * the shared state again, so the next test starts from defaults.
 */
#pragma once
// A signed-in admin ("Anna") of kennel "nord" against the emulator with TLS,
// the clock pinned to 10.03.2025 10:00 local, the kennel at 67.85 N 20.22 E
// and a forecast of nine days (-8.4 … -2.5 °C, light wind, snow) served.

#include "core/cloud_settings.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "weather/forecast.h"
#include "weather/forecast_fixture.h"
#include "weather/plan_weather.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvori::tests {

class WeatherSessionTest : public ::testing::Test {
protected:
    static inline const QDateTime kNow{QDate(2025, 3, 10), QTime(10, 0)};

    LocalCloud cloud;
    QString dir = tempDir(QStringLiteral("weather_session"));
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + QStringLiteral("/token"))};
    std::unique_ptr<Session> session;

    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tempDir(QStringLiteral("weather_settings")));
        pinNow(kNow);
        cloud.enableTls();
        CloudSettings cs = cloud.settings();
        cs.forecastContact = "ops@kennel.example";
        CloudSettings::setCurrent(cs);
        // Process-wide like the settings: without this a forecast kept by an earlier test could
        // answer instead of the one served below.
        weather::wxClearCache();
        weather::resetPlanWeatherRefresh();
        serveForecast(cloud.emu(), forecastDays(kNow.date(), 9, -8.4, -2.5).dump());

        const std::string uid = cloud.emu().createAccount("anna@example.org", "secret1");
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/nord/members/" + uid,
                         {{"role", "admin"}, {"active", true}, {"name", "Anna"}, {"perms", emulator::Json::array()}, {"noticeVersion", 1}});
        session = std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins});
        run(session->login(QStringLiteral("anna@example.org"), QStringLiteral("secret1")));
        ASSERT_EQ(session->state(), SessionState::ready);
        // setPosition below dereferences the repository, so it has to exist first. A failed
        // assertion returns from SetUp, and the test body is skipped.
        ASSERT_TRUE(waitUntil([&] { return session->backgroundIdle() && session->repo() && !session->repo()->syncing(); }));
        setPosition("67.85", "20.22");
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that stopped early, when the session or its repository
        // may still be null.
        if (session && session->repo()) waitUntil([&] { return !session->repo()->syncing(); });
        session.reset();
        pinNow(std::nullopt);
        weather::wxClearCache();
        weather::resetPlanWeatherRefresh();
        CloudSettings::setCurrent(CloudSettings());
        AppSettings::instance().resetForTests();
    }

    DogRepository& repo() { return *session->repo(); }
    void setPosition(const char* lat, const char* lon) { repo().put("settings", "cfg", {{"lat", lat}, {"lon", lon}}); }
    // ISO day counted from the pinned date: day(1) is "2025-03-11".
    static std::string day(int offset) { return kNow.date().addDays(offset).toString(Qt::ISODate).toStdString(); }
    std::string addPlan(const std::string& id, Doc plan) {
        repo().put("trainings", id, plan);
        return id;
    }
    const Doc& plan(const std::string& id) { return repo().collection("trainings").at(id); }
    // Null both for a plan without `weather` and for one that stores null; the plan itself must
    // exist.
    const Doc* weatherOf(const std::string& id) {
        const Doc* w = field(plan(id), "weather");
        return w && !w->is_null() ? w : nullptr;
    }
};

}  // namespace zelvori::tests
