/*
 * Runs wxFetch against the cloud emulator over TLS and checks the day summary, the requests that
 * arrived and what the cache keeps. The settings, time limits, cache and clock belong to the
 * process, so the fixture sets them before a test and puts them back after it. A test then changes
 * the served answer, the clock or the settings, fetches, and reads the emulator's log and
 * wxCachedAt to tell a cached answer from a new request.
 */
#include "weather/forecast.h"

#include "core/cloud_settings.h"
#include "data/clock.h"
#include "emulator_fixture.h"
#include "weather/forecast_fixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::weather;

namespace {

// A fixed local time; tests move the clock by whole seconds from here, so cache ages are exact.
const QDateTime kNow(QDate(2025, 3, 10), QTime(10, 0));

class ForecastTest : public ::testing::Test {
protected:
    tests::LocalCloud cloud;

    void SetUp() override {
        cloud.enableTls();
        CloudSettings s = cloud.settings();
        s.forecastContact = "ops@kennel.example";
        CloudSettings::setCurrent(s);
        // An answer left by an earlier test at the same position would satisfy the fetch and upset
        // the request counts.
        wxClearCache();
        setWxLimits({});
        pinNow(kNow);
        // Nine days cover 10 to 18 March. The half degree matters: -8.4 rounds to -8, and -2.5
        // rounds away from zero to -3.
        tests::serveForecast(cloud.emu(), tests::forecastDays(kNow.date(), 9, -8.4, -2.5).dump());
    }
    void TearDown() override {
        pinNow(std::nullopt);
        wxClearCache();
        setWxLimits({});
        CloudSettings::setCurrent(CloudSettings());
    }

    // Returns the error of a fetch that has to fail. If the fetch succeeds, the test is marked
    // failed and an empty error comes back, so the caller's comparisons still run. Exceptions of
    // another type pass through.
    WxError failure(const char* day = "2025-03-10", double lat = 67.85, double lon = 20.22) {
        try {
            tests::run(wxFetch(day, lat, lon));
        } catch (const WxError& e) {
            return e;
        }
        ADD_FAILURE() << "no WxError";
        return WxError("", "");
    }
};

}  // namespace

TEST_F(ForecastTest, RequestAddressAndUserAgent) {
    // The longitude is rounded to 20.2235 in the query. The summary follows from the fixture: 3
    // m/s is 10.8 km/h, hence "Leicht", and 22 hours of 0.1 mm make 2.2 mm of snow.
    auto s = tests::run(wxFetch("2025-03-12", 67.85, 20.2234567));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->dump(), R"({"tmin":-8,"tmax":-3,"wind":"Leicht","precip":"schnee"})");
    ASSERT_EQ(cloud.emu().log().size(), 1u);
    const auto& e = cloud.emu().log()[0];
    EXPECT_EQ(e["path"], "/weatherapi/locationforecast/2.0/complete");
    EXPECT_EQ(e["rawQuery"], "lat=67.8500&lon=20.2235");
    EXPECT_EQ(e["tls"], true);
    EXPECT_EQ(e["userAgent"], "Zelvori/1.0 ops@kennel.example");
}

TEST_F(ForecastTest, CacheForTenMinutesPerPosition) {
    EXPECT_TRUE(tests::run(wxFetch("2025-03-10", 67.85, 20.22)));
    EXPECT_TRUE(tests::run(wxFetch("2025-03-11", 67.85, 20.22)));
    // Formatted to four decimals these become 67.8500 and 20.2200, the same key as before.
    EXPECT_TRUE(tests::run(wxFetch("2025-03-11", 67.85002, 20.21996))) << "same 4-decimal texts";
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 1);
    EXPECT_EQ(wxCachedAt(67.85, 20.22), kNow);

    // A day the cached answer does not cover is no reason to ask again.
    EXPECT_FALSE(tests::run(wxFetch("2025-03-25", 67.85, 20.22)));
    // 599 seconds old is still fresh; the check further down at exactly 600 seconds asks again, so
    // the limit itself counts as expired.
    pinNow(kNow.addSecs(9 * 60 + 59));
    EXPECT_TRUE(tests::run(wxFetch("2025-03-10", 67.85, 20.22)));
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 1);

    EXPECT_TRUE(tests::run(wxFetch("2025-03-10", 60.0, 20.22))) << "another position";
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 2);

    pinNow(kNow.addSecs(10 * 60));
    EXPECT_TRUE(tests::run(wxFetch("2025-03-10", 67.85, 20.22)));
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 3);
    // The new answer replaces the old entry together with its fetch time.
    EXPECT_EQ(wxCachedAt(67.85, 20.22), kNow.addSecs(10 * 60));
}

TEST_F(ForecastTest, RefusedAndUnreadableAnswersFailAndCacheNothing) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        const char* type;
        // Null where only the type of the failure is checked and the wording is left open.
        const char* text;
    };
    // The nested case is balanced JSON, 5000 arrays deep, and has to end as an ordinary
    // FormatError too.
    const Case cases[] = {
        {"server error", 500, R"({"error":"x"})", "HttpError", "MET Norway antwortet mit Status 500"},
        {"throttled", 429, "", "HttpError", "MET Norway antwortet mit Status 429"},
        {"not UTF-8", 200, "{\"properties\":\"\xff\xfe\"}", "FormatError", nullptr},
        {"not JSON", 200, "<html>Wartung</html>", "FormatError", nullptr},
        {"JSON but no object", 200, "[1,2,3]", "FormatError", nullptr},
        {"nested without end", 200, std::string(5000, '[') + std::string(5000, ']'), "FormatError", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the answer of the previous case, since serveForecast first removes the fixed
        // fault for this path.
        tests::serveForecast(cloud.emu(), c.body, c.status);
        const WxError e = failure();
        EXPECT_EQ(e.type, c.type);
        if (c.text) EXPECT_EQ(e.text, c.text);
        EXPECT_FALSE(wxCachedAt(67.85, 20.22));
    }

    // A valid older answer stays when a later fetch fails.
    tests::serveForecast(cloud.emu(), tests::forecastDays(kNow.date(), 9, -1, 1).dump());
    ASSERT_TRUE(tests::run(wxFetch("2025-03-10", 67.85, 20.22)));
    // Past the ten minutes, so the fetch has to go to the server and meets the 503 instead of the
    // cached answer.
    pinNow(kNow.addSecs(11 * 60));
    tests::serveForecast(cloud.emu(), "", 503);
    EXPECT_EQ(failure().text, "MET Norway antwortet mit Status 503");
    EXPECT_EQ(wxCachedAt(67.85, 20.22), kNow);
}

TEST_F(ForecastTest, HangingServerFailsByItsTimeLimit) {
    // In order: connect, request, head and body. The bound of 5000 ms below lies well under the
    // default of 15000, so passing it shows that the shortened limits are in force.
    setWxLimits({1000, 1000, 400, 400});
    emulator::Fault hang;
    hang.path = "/weatherapi/";
    hang.hang = true;
    cloud.emu().faults.slow.push_back(hang);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failure().type, "TimeoutError");
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(wxCachedAt(67.85, 20.22));
}

TEST_F(ForecastTest, TrustAndConnectionFailures) {
    // Without the carried certificate the test CA is trusted by nobody.
    CloudSettings s = cloud.settings();
    s.forecastCaFile.clear();
    CloudSettings::setCurrent(s);
    EXPECT_EQ(failure().type, "TlsError");

    s.forecastCaFile = "/nonexistent/ca.pem";
    CloudSettings::setCurrent(s);
    EXPECT_EQ(failure().type, "TlsError");

    // Fresh settings bring the test certificate back, which leaves the closed port as the only
    // cause of failure.
    s = cloud.settings();
    s.forecastHost = "127.0.0.1:" + std::to_string(tests::closedPort());
    CloudSettings::setCurrent(s);
    EXPECT_EQ(failure().type, "NetworkError");

    s.forecastHost.clear();
    CloudSettings::setCurrent(s);
    EXPECT_EQ(failure().type, "NetworkError");
    // None of the four attempts got as far as a logged request.
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 0);
    EXPECT_FALSE(wxCachedAt(67.85, 20.22));
}

TEST_F(ForecastTest, EmulatorServesNineDaysAhead) {
    // Without the fixed answer the emulator's own forecast route replies, and the days are counted
    // from the real date.
    cloud.emu().faults.fixed.clear();
    pinNow(std::nullopt);
    const QDate today = QDate::currentDate();
    for (int d : {0, 4, 8}) {
        SCOPED_TRACE(d);
        auto s = tests::run(wxFetch(today.addDays(d).toString(Qt::ISODate).toStdString(), 69.65, 18.96));
        ASSERT_TRUE(s);
        EXPECT_TRUE((*s)["tmin"].is_number_integer());
        EXPECT_LE((*s)["tmin"].get<int>(), (*s)["tmax"].get<int>());
    }
    EXPECT_FALSE(tests::run(wxFetch(today.addDays(11).toString(Qt::ISODate).toStdString(), 69.65, 18.96)));
    // Four fetches, one of them for a day beyond the forecast, share a single answer.
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 1);

    // Over plain HTTP the route is refused.
    const auto plain = cloud.send("GET /weatherapi/locationforecast/2.0/complete?lat=1&lon=2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(plain.status, 403);
}
