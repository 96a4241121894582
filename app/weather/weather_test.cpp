/*
 * Pins down the reduction of a forecast to one day, the texts made from a stored weather map, and
 * the sun times. The reduction tests write short entry lists, which forecast() turns into a
 * forecast document, and compare the summary with its exact JSON. The text and warning tests start
 * from stored JSON and run in a fixture, because the temperature unit is a process-wide setting.
 * The expected local times hold only when the process runs in Berlin time: UTC+1 in March and
 * December, UTC+2 in June.
 */
#include "weather/weather.h"

#include "core/settings.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::weather;

namespace {

// One forecast entry: UTC time, temperature (none: left out), wind in m/s,
// precipitation of the next hour with its symbol.
struct Entry {
    const char* time;
    std::optional<double> temp;
    // None leaves the key out of the document; no null is written.
    std::optional<double> wind = std::nullopt;
    std::optional<double> amount = std::nullopt;
    const char* symbol = "cloudy";
    bool sixHours = false;
};

// Wraps the entries in the nesting of the served document, properties / timeseries / data, in the
// order given. Order matters, since the reach of a forecast is judged by its last entry.
Doc forecast(const std::vector<Entry>& entries) {
    Doc series = Doc::array();
    for (const auto& e : entries) {
        Doc details = Doc::object();
        if (e.temp) details["air_temperature"] = *e.temp;
        if (e.wind) details["wind_speed"] = *e.wind;
        Doc data = {{"instant", {{"details", details}}}};
        if (e.amount) data[e.sixHours ? "next_6_hours" : "next_1_hours"] = {{"summary", {{"symbol_code", e.symbol}}}, {"details", {{"precipitation_amount", *e.amount}}}};
        series.push_back({{"time", e.time}, {"data", data}});
    }
    return {{"type", "Feature"}, {"properties", {{"timeseries", series}}}};
}

// 10.03.2025 in Berlin (UTC+1): the local day runs 09T23:00Z .. 10T23:00Z.
const char* kDay = "2025-03-10";
// Its -1 °C is the lowest value in the reductions that end with it, hence their tmin of -1.
const Entry kEvening{"2025-03-10T17:00:00Z", -1.0};  // 18:00 local: the forecast reaches far enough

// WxLine switches the unit to Fahrenheit; without the reset in TearDown later tests would format
// their temperatures in it too.
struct WeatherSettings : ::testing::Test {
    void SetUp() override {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir(tests::tempDir("weather_settings"));
    }
    void TearDown() override { AppSettings::instance().resetForTests(); }
};

}  // namespace

// The limit is inclusive: 17:00Z is 18:00 local and is enough, 16:00Z is not. Comparing the dump
// also fixes the key order and whole-number temperatures, 1 and not 1.0.
TEST(WxFromMet, ForecastMustReachSixPmLocal) {
    EXPECT_FALSE(wxFromMet(forecast({{"2025-03-10T08:00:00Z", 2.0}, {"2025-03-10T16:00:00Z", 1.0}}), kDay)) << "last entry 17:00 local";
    auto s = wxFromMet(forecast({{"2025-03-10T08:00:00Z", 2.0}, {"2025-03-10T17:00:00Z", 1.0}}), kDay);
    ASSERT_TRUE(s) << "last entry 18:00 local";
    EXPECT_EQ(s->dump(), R"({"tmin":1,"tmax":2,"wind":"Windstill","precip":"kein"})");
}

// A window of the UTC day would lose the -5 and take in the 9, giving -1 and 9 instead of -5 and
// -1.
TEST(WxFromMet, DayWindowIsTheLocalDay) {
    // 23:00Z of the 9th is local midnight of the 10th; 23:00Z of the 10th belongs to the 11th.
    auto s = wxFromMet(forecast({{"2025-03-09T22:00:00Z", -20.0}, {"2025-03-09T23:00:00Z", -5.0}, kEvening, {"2025-03-10T23:00:00Z", 9.0}}), kDay);
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["tmin"], -5);
    EXPECT_EQ((*s)["tmax"], -1);
}

TEST(WxFromMet, NothingForUncoveredDaysAndBadInput) {
    const Doc doc = forecast({{"2025-03-10T06:00:00Z", 1.0}, kEvening, {"2025-03-11T20:00:00Z", 1.0}});
    // Shows that the document itself is usable, so the refusals of other days below come from the
    // day asked for.
    EXPECT_TRUE(wxFromMet(doc, kDay));
    EXPECT_FALSE(wxFromMet(doc, "2025-03-09")) << "a day in the past has no entry";
    // The last entry is 21:00 local on the 11th, short of 18:00 on the 12th.
    EXPECT_FALSE(wxFromMet(doc, "2025-03-12")) << "beyond the forecast";
    EXPECT_FALSE(wxFromMet(doc, "10.03.2025"));
    EXPECT_FALSE(wxFromMet(doc, "2025-13-01"));
    EXPECT_FALSE(wxFromMet(Doc::object(), kDay));
    EXPECT_FALSE(wxFromMet(Doc::parse(R"({"properties":{"timeseries":"x"}})"), kDay));
    EXPECT_FALSE(wxFromMet(forecast({{"2025-03-10T06:00:00Z", 1.0}, {"gestern", 1.0}}), kDay)) << "last time unreadable";
    // Entries without a temperature count for nothing, so a day of only those has no summary.
    EXPECT_FALSE(wxFromMet(forecast({{"2025-03-10T06:00:00Z", std::nullopt, 9.0, 4.0, "snow"}, {"2025-03-10T17:00:00Z", std::nullopt}}), kDay));
}

TEST(WxFromMet, Reduction) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* want;
    };
    // Each row sits on a limit. Rounding -3.5 to -4 and 2.5 to 3 rules out both half-up and
    // half-to-even. The strongest wind of the day decides, so a later 1.0 does not soften 8.4.
    // Snow amounts are added up: 0.1 + 0.1 is 0.2 and must be exceeded, while 0.3 beats even 5.0
    // of rain. Rain needs more than 0.5, and sleet counts as rain.
    const Case cases[] = {
        {"half away from zero", {{"2025-03-10T06:00:00Z", -3.5}, {"2025-03-10T17:00:00Z", 2.5}},
         R"({"tmin":-4,"tmax":3,"wind":"Windstill","precip":"kein"})"},
        {"2.7 m/s is calm", {{"2025-03-10T06:00:00Z", 0.0, 2.7}, kEvening}, R"({"tmin":-1,"tmax":0,"wind":"Windstill","precip":"kein"})"},
        {"2.8 m/s is light", {{"2025-03-10T06:00:00Z", 0.0, 2.8}, kEvening}, R"({"tmin":-1,"tmax":0,"wind":"Leicht","precip":"kein"})"},
        {"8.4 m/s is strong", {{"2025-03-10T06:00:00Z", 0.0, 8.4}, {"2025-03-10T07:00:00Z", 0.0, 1.0}, kEvening},
         R"({"tmin":-1,"tmax":0,"wind":"Stark","precip":"kein"})"},
        {"snow of exactly 0.2 loses to rain 0.6",
         {{"2025-03-10T06:00:00Z", 0.0, std::nullopt, 0.1, "lightsnow"}, {"2025-03-10T07:00:00Z", 0.0, std::nullopt, 0.1, "snowshowers_day"},
          {"2025-03-10T08:00:00Z", 0.0, std::nullopt, 0.6, "rain"}, kEvening},
         R"({"tmin":-1,"tmax":0,"wind":"Windstill","precip":"regen"})"},
        {"snow 0.3 wins over rain 5",
         {{"2025-03-10T06:00:00Z", 0.0, std::nullopt, 0.3, "heavysnow"}, {"2025-03-10T08:00:00Z", 0.0, std::nullopt, 5.0, "rain"}, kEvening},
         R"({"tmin":-1,"tmax":0,"wind":"Windstill","precip":"schnee"})"},
        {"rain of 0.5 is none", {{"2025-03-10T06:00:00Z", 0.0, std::nullopt, 0.5, "rain"}, kEvening},
         R"({"tmin":-1,"tmax":0,"wind":"Windstill","precip":"kein"})"},
        {"six-hour period when the hour is missing", {{"2025-03-10T06:00:00Z", 0.0, std::nullopt, 0.6, "sleet", true}, kEvening},
         R"({"tmin":-1,"tmax":0,"wind":"Windstill","precip":"regen"})"},
        {"entry without temperature adds no snow or wind",
         {{"2025-03-10T06:00:00Z", std::nullopt, 20.0, 3.0, "snow"}, {"2025-03-10T07:00:00Z", 5.0}, kEvening},
         R"({"tmin":-1,"tmax":5,"wind":"Windstill","precip":"kein"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = wxFromMet(forecast(c.entries), kDay);
        // Has to be fatal, as the next line dereferences the summary; it ends the whole test, so
        // later rows do not run.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->dump(), c.want);
    }
}

TEST(WxRequest, PositionKeyAndAddress) {
    EXPECT_EQ(wxPosKey(67.85, 20.2234567), "67.8500,20.2235");
    // 67.85001 and 20.22349 round to 67.8500 and 20.2235, so tiny shifts of a position do not
    // cause another request.
    EXPECT_EQ(wxPosKey(67.85001, 20.22349), wxPosKey(67.85, 20.2235)) << "equal 4-decimal texts share an entry";
    EXPECT_EQ(wxForecastUri(-33.9, 151.2, "api.met.example").toStdString(),
              "https://api.met.example/weatherapi/locationforecast/2.0/complete?lat=-33.9000&lon=151.2000");
}

TEST_F(WeatherSettings, WxLine) {
    struct Case {
        const char* what;
        const char* weather;
        const char* want;
    };
    // A part that is missing, null, empty or not a number drops out together with its separator.
    // "kein" is a value of its own and still gives a text. Numbers stored as text are read and
    // rounded, "-3.4" to -3, and unknown classes appear as stored.
    const Case cases[] = {
        {"full", R"({"tmin":-8,"tmax":-2,"wind":"Leicht","precip":"schnee","trail":"Gut"})", "🌡 -8…-2°C · 💨 Leichter Wind · ❄️ Schnee · 🛤 Gut"},
        {"only high", R"({"tmax":5})", "🌡 5°C"},
        {"texts as numbers, note last", R"({"tmin":"-3.4","wind":"Stark","precip":"regen","note":"Eis am Hang"})",
         "🌡 -3°C · 💨 Starker Wind · 🌧 Regen · Eis am Hang"},
        {"unknown classes", R"({"wind":"Sturm","precip":"hagel","trail":"Matsch"})", "💨 Sturm · ☁️ hagel · 🛤 Matsch"},
        {"empty and null parts", R"({"tmin":"kalt","wind":"","precip":"kein","trail":null,"note":""})", "☁️ Kein Niederschlag"},
        {"calm", R"({"wind":"Windstill"})", "💨 Windstill"},
        {"null", "null", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc w = Doc::parse(c.weather);
        EXPECT_EQ(wxLine(&w).toStdString(), c.want);
    }
    EXPECT_EQ(wxLine(nullptr), QString());
    const Doc w = Doc::parse(R"({"precip":"kein","trail":"Schlecht"})");
    EXPECT_EQ(wxLine(&w, {{"wx.p_none", "Trocken"}, {"trail.bad", "Schlecht!"}}).toStdString(), "☁️ Trocken · 🛤 Schlecht!");
    // In a language that translates the classes an unknown one stays itself,
    // never the word of another class.
    const WxLabels english{{"wx.wind_light", "Light wind"}, {"wx.p_snow", "Snow"}, {"trail.medium", "Medium"}};
    const Doc odd = Doc::parse(R"({"wind":"Sturm","precip":"hagel","trail":"Matsch"})");
    EXPECT_EQ(wxLine(&odd, english).toStdString(), "💨 Sturm · ☁️ hagel · 🛤 Matsch");
    const Doc known = Doc::parse(R"({"wind":"Leicht","precip":"schnee","trail":"Mittel"})");
    EXPECT_EQ(wxLine(&known, english).toStdString(), "💨 Light wind · ❄️ Snow · 🛤 Medium");

    // Stored values stay in °C and are converted only for display: -10 × 1.8 + 32 = 14.
    AppSettings::instance().setTempUnit("f");
    const Doc both = Doc::parse(R"({"tmin":-10,"tmax":0})");
    EXPECT_EQ(wxLine(&both).toStdString(), "🌡 14…32°F");
}

TEST_F(WeatherSettings, WxWarn) {
    Cfg cfg;  // warm 10, hot 15, cold -25
    struct Case {
        const char* what;
        const char* weather;
        std::vector<std::string> want;
    };
    // Limits are inclusive and compared before rounding, so 9.9 gives no warning although it would
    // display as 10. Heat replaces warmth: 15 gives one line, not two. A single stored temperature
    // stands for both ends of the day, so a lone low of -30 must not raise heat, nor a lone high
    // of 16 cold.
    const Case cases[] = {
        {"hot at the threshold", R"({"tmin":3,"tmax":15})", {"🔴 Hitze: 15°C"}},
        {"warm", R"({"tmax":12})", {"🟡 Warm: 12°C"}},
        {"just below warm", R"({"tmax":9.9})", {}},
        {"cold at the threshold", R"({"tmin":-25,"tmax":-20})", {"🟡 Kälte: -25°C"}},
        {"only a low of -30: cold, no heat", R"({"tmin":-30})", {"🟡 Kälte: -30°C"}},
        {"only a high of 16 counts as the low too", R"({"tmax":16})", {"🔴 Hitze: 16°C"}},
        {"order", R"({"tmin":-26,"tmax":11,"wind":"Stark","trail":"Schlecht"})",
         {"🟡 Warm: 11°C", "🟡 Kälte: -26°C", "🟡 Starker Wind", "🟡 Trail schlecht"}},
        {"nothing stored", "{}", {}},
        {"null", "null", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc w = Doc::parse(c.weather);
        std::vector<std::string> got;
        for (const QString& s : wxWarn(&w, cfg)) got.push_back(s.toStdString());
        EXPECT_EQ(got, c.want);
    }
    // 19 °C would be heat under the defaults but stays below the new warm limit of 20, while -10
    // meets the new cold limit exactly. The label replaces only the word, not the marker or the
    // value.
    cfg.hotC = 30;
    cfg.warmC = 20;
    cfg.coldC = -10;
    const Doc w = Doc::parse(R"({"tmin":-10,"tmax":19})");
    EXPECT_EQ(wxWarn(&w, cfg, {{"wx.cold", "Frost"}}), QStringList({"🟡 Frost: -10°C"}));
}

TEST(SunTimes, PolarAndOrdinaryDays) {
    struct Case {
        const char* what;
        const char* day;
        double lat, lon;
        const char* kind;
        const char* rise;
        const char* set;
        // Counted from the times with their seconds, not from the shown minutes: 07:04 to 19:11
        // looks like 727 minutes, but 726 are expected, 12.1 hours. It is 0 for midnight sun as
        // well as polar night, so `kind` must be read first.
        double hours;
    };
    const Case cases[] = {
        {"polar night", "2025-12-21", 69.6, 18.9, "night", "", "", 0},
        {"midnight sun", "2025-06-21", 69.6, 18.9, "day", "", "", 0},
        // 04:42:33 and 21:32:51 local: seconds are dropped, not rounded.
        {"Berlin at midsummer", "2025-06-21", 52.52, 13.405, "", "04:42", "21:32", 1010 / 60.0},
        // 07:04:50 local (UTC+1).
        {"near the equator at the equinox", "2025-03-20", 0.5, 0.0, "", "07:04", "19:11", 12.1},
        {"Lapland in early December", "2025-12-05", 67.85, 20.22, "", "10:28", "12:31", 122 / 60.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SunTimes s = sunTimes(c.day, c.lat, c.lon);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.rise, c.rise);
        EXPECT_EQ(s.set, c.set);
        EXPECT_NEAR(s.hours, c.hours, 1e-9);
    }
}
