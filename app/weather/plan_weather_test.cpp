/*
 * Checks the rules for a plan's weather first as plain functions on JSON tables, then through
 * whole refreshes of a session against the emulator. Many expectations compare dumped text, so the
 * order of keys and the form of numbers (-5 or -5.0) are part of what is tested. The refresh tests
 * tell skipped, repeated and failed runs apart by the number of forecast requests, the time of the
 * last refresh and the "at" of the stored weather.
 */
#include "weather/plan_weather.h"

#include "weather/weather_session_fixture.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::weather;

namespace {

// Handed in as the save time and expected back unchanged under "at", so these tests need no clock.
const qint64 kAt = 1741600000000;

// Parsing keeps the kind of a number: -5 stays an integer and -5.0 a decimal, a difference the
// cases below rely on.
Doc stored(const char* json) { return Doc::parse(json); }

}  // namespace

TEST(DialogWeather, BuildsTheMapTheDialogSaves) {
    struct Case {
        const char* what;
        const char* before;
        // Filled by position: tmin, tmax, wind, precip, trail, note.
        WeatherEntry entry;
        const char* want;  // without "at"
    };
    // In the untouched case the stored integers -5 and -1 equal the entered -5.0 and -1.0, so
    // "auto" stays although trail and note are new. The last case changes no value either, but its
    // stored map has no "auto", so the weather passes from Bert to the member who saves.
    const Case cases[] = {
        {"high below low swapped, one decimal as doubles", "null", {2.0, -10.0, "", "", "", ""}, R"({"tmin":-10.0,"tmax":2.0,"byName":"Anna"})"},
        {"one decimal kept", "null", {-3.96, 2.54, "Leicht", "", "Gut", "  Eis am Hang "},
         R"({"tmin":-4.0,"tmax":2.5,"wind":"Leicht","trail":"Gut","note":"Eis am Hang","byName":"Anna"})"},
        {"forecast untouched keeps its provenance", R"({"tmin":-5,"tmax":-1,"wind":"Leicht","precip":"schnee","auto":true,"byName":"MET Norway","at":1})",
         {-5.0, -1.0, "Leicht", "schnee", "Mittel", "Spur gezogen"},
         R"({"tmin":-5.0,"tmax":-1.0,"wind":"Leicht","precip":"schnee","trail":"Mittel","note":"Spur gezogen","auto":true,"byName":"MET Norway"})"},
        {"provenance without a name is the forecast's", R"({"tmax":3,"auto":true})", {std::nullopt, 3.0, "", "", "", ""},
         R"({"tmax":3.0,"auto":true,"byName":"MET Norway"})"},
        {"changed wind is the member's", R"({"tmin":-5,"tmax":-1,"wind":"Leicht","precip":"schnee","auto":true,"byName":"MET Norway"})",
         {-5.0, -1.0, "Stark", "schnee", "", ""}, R"({"tmin":-5.0,"tmax":-1.0,"wind":"Stark","precip":"schnee","byName":"Anna"})"},
        {"a removed value is a change", R"({"tmin":-5,"tmax":-1,"wind":"Leicht","precip":"schnee","auto":true,"byName":"MET Norway"})",
         {-5.0, -1.0, "Leicht", "", "", ""}, R"({"tmin":-5.0,"tmax":-1.0,"wind":"Leicht","byName":"Anna"})"},
        {"hand weather stays the member's", R"({"tmin":-5,"byName":"Bert"})", {-5.0, std::nullopt, "", "", "", ""},
         R"({"tmin":-5.0,"byName":"Anna"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc got = dialogWeather(stored(c.before), c.entry, "Anna", kAt);
        ASSERT_TRUE(got.is_object());
        EXPECT_EQ(got["at"], kAt);
        // The time is checked on its own and taken out, so that `want` can be compared as a whole
        // text.
        got.erase("at");
        EXPECT_EQ(got.dump(), c.want);
    }
    // A note of blanks is trimmed to nothing. With the temperature gone as well the result is
    // null, even though the stored map came from the forecast.
    EXPECT_TRUE(dialogWeather(stored(R"({"tmin":1,"auto":true})"), {std::nullopt, std::nullopt, "", "", "", "   "}, "Anna", kAt).is_null())
        << "nothing set removes the weather";
}

TEST(ForecastWeather, OverlayAndComparison) {
    // Integers, the form in which wxFromMet delivers temperatures.
    const Doc summary = stored(R"({"tmin":-8,"tmax":-3,"wind":"Leicht","precip":"schnee"})");
    const Doc before = stored(R"({"tmin":-1,"tmax":2,"wind":"Stark","precip":"kein","trail":"Gut","note":"Spur","auto":true,"byName":"MET Norway","at":1})");
    // The four values are replaced where they stand, trail and note keep their places, and "at"
    // moves from 1 to kAt.
    EXPECT_EQ(forecastWeather(&before, summary, kAt).dump(),
              R"({"tmin":-8,"tmax":-3,"wind":"Leicht","precip":"schnee","trail":"Gut","note":"Spur","auto":true,"byName":"MET Norway","at":1741600000000})");
    EXPECT_EQ(forecastWeather(nullptr, summary, kAt).dump(),
              R"({"tmin":-8,"tmax":-3,"wind":"Leicht","precip":"schnee","auto":true,"byName":"MET Norway","at":1741600000000})");
    // Another time, and a trail and note the summary lacks, must not count as a difference.
    const Doc same = forecastWeather(&before, summary, 5);
    EXPECT_TRUE(sameForecast(&same, summary));
    EXPECT_FALSE(sameForecast(&before, summary));
    EXPECT_FALSE(sameForecast(nullptr, summary));
    // The form a dialog save leaves behind: the same temperature, but written as a decimal.
    const Doc dialogKind = stored(R"({"tmin":-8.0,"tmax":-3,"wind":"Leicht","precip":"schnee","auto":true})");
    EXPECT_FALSE(sameForecast(&dialogKind, summary)) << "text forms differ: -8.0 and -8";

    struct Case {
        const char* what;
        const char* plan;
        bool may;
    };
    // Only the JSON value true marks the forecast; the text "true" counts as weather entered by
    // hand. A plan under way may still be written, unlike one that is done or closed.
    const Case cases[] = {
        {"planned, no weather", R"({"status":"geplant"})", true},
        {"no status", R"({})", true},
        {"under way with forecast weather", R"({"status":"unterwegs","weather":{"auto":true}})", true},
        {"null weather", R"({"weather":null})", true},
        {"done", R"({"status":"durchgeführt"})", false},
        {"closed", R"({"status":"geplant","closed":true})", false},
        {"hand weather", R"({"weather":{"tmin":1}})", false},
        {"auto not true", R"({"weather":{"tmin":1,"auto":"true"}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(forecastMayWrite(stored(c.plan)), c.may);
    }
}

TEST(ForecastWeather, WeatherLeftToForecast) {
    struct Case {
        const char* training;
        bool mayWrite;
    };
    // The weather rule alone, without status or "closed": an explicit false blocks the forecast
    // just as a missing "auto" does.
    const Case cases[] = {
        {R"({})", true},
        {R"({"weather":null})", true},
        {R"({"weather":{"tmin":-5,"auto":true}})", true},
        {R"({"weather":{"tmin":-5,"byName":"Mia"}})", false},
        {R"({"weather":{"tmin":-5,"auto":false}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(weatherLeftToForecast(stored(c.training)), c.mayWrite) << c.training;
}

using PlanWeatherRefresh = tests::WeatherSessionTest;

// One plan for each side of every condition: the first and last day of the window, the days just
// outside it, the two ways of being finished, and weather by hand and by forecast.
TEST_F(PlanWeatherRefresh, WritesTheComingPlansOnly) {
    addPlan("today", {{"date", day(0)}, {"status", "geplant"}, {"closed", false}});
    addPlan("in8", {{"date", day(8)}, {"status", "geplant"}});
    addPlan("in9", {{"date", day(9)}, {"status", "geplant"}});
    addPlan("past", {{"date", day(-1)}, {"status", "geplant"}});
    addPlan("done", {{"date", day(1)}, {"status", "durchgeführt"}});
    addPlan("closed", {{"date", day(1)}, {"status", "unterwegs"}, {"closed", true}});
    addPlan("hand", {{"date", day(2)}, {"weather", {{"tmin", 1.5}, {"byName", "Bert"}, {"at", 1}}}});
    // Its four forecast values are to be replaced, while trail and note must come through.
    addPlan("auto", {{"date", day(3)}, {"kind", "Tour"},
                     {"weather", {{"tmin", 4}, {"tmax", 9}, {"wind", "Stark"}, {"precip", "kein"}, {"trail", "Schlecht"}, {"note", "Eis"},
                                  {"auto", true}, {"byName", "MET Norway"}, {"at", 1}}}});
    tests::run(refreshPlanWeather(*session));

    const Doc want = Doc::parse(R"({"tmin":-8,"tmax":-3,"wind":"Leicht","precip":"schnee","auto":true,"byName":"MET Norway"})");
    for (const char* id : {"today", "in8"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(weatherOf(id));
        // A copy, so taking out "at" does not touch the stored plan.
        Doc w = *weatherOf(id);
        EXPECT_EQ(w["at"], kNow.toMSecsSinceEpoch());
        w.erase("at");
        EXPECT_EQ(w, want);
    }
    for (const char* id : {"in9", "past", "done", "closed"}) EXPECT_FALSE(weatherOf(id)) << id;
    // The exact text shows that the map was not rewritten, not even its time.
    EXPECT_EQ(weatherOf("hand")->dump(), R"({"tmin":1.5,"byName":"Bert","at":1})");
    EXPECT_EQ(weatherOf("auto")->dump(),
              R"({"tmin":-8,"tmax":-3,"wind":"Leicht","precip":"schnee","trail":"Schlecht","note":"Eis","auto":true,"byName":"MET Norway","at":)" +
                  std::to_string(kNow.toMSecsSinceEpoch()) + "}");
    // Three plans pass the filters and fetch a summary each; the cache answers the second and
    // third.
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 1) << "one answer serves every day";
    EXPECT_EQ(lastPlanWeatherRefresh(), kNow);
}

TEST_F(PlanWeatherRefresh, ThrottledForThirtyMinutesUnlessForced) {
    addPlan("p", {{"date", day(1)}});
    tests::run(refreshPlanWeather(*session));
    ASSERT_EQ((*weatherOf("p"))["tmin"], -8);

    // 29 minutes later with a changed forecast: nothing happens.
    tests::serveForecast(cloud.emu(), tests::forecastDays(kNow.date(), 9, -1.0, 3.0).dump());
    // By now the cached answer has expired too, so only the throttle can hold the request back.
    pinNow(kNow.addSecs(29 * 60));
    tests::run(refreshPlanWeather(*session));
    EXPECT_EQ((*weatherOf("p"))["tmin"], -8);
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 1);
    EXPECT_EQ(lastPlanWeatherRefresh(), kNow);

    // Forcing skips the throttle but still sets the time of the last refresh, so the next 30
    // minutes count from minute 29.
    tests::run(refreshPlanWeather(*session, true));
    EXPECT_EQ((*weatherOf("p"))["tmin"], -1);
    EXPECT_EQ((*weatherOf("p"))["at"], kNow.addSecs(29 * 60).toMSecsSinceEpoch());
    EXPECT_EQ(lastPlanWeatherRefresh(), kNow.addSecs(29 * 60));

    // 30 minutes after that, the same forecast: asked again, nothing written.
    pinNow(kNow.addSecs(59 * 60));
    // Minute 59 is exactly 30 minutes after the forced run and passes. The forecast is asked a
    // third time, but its values match the stored ones, so "at" stays at minute 29.
    tests::run(refreshPlanWeather(*session));
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 3);
    EXPECT_EQ((*weatherOf("p"))["at"], kNow.addSecs(29 * 60).toMSecsSinceEpoch());
}

TEST_F(PlanWeatherRefresh, FirstFailureEndsQuietlyAndNoPositionDoesNothing) {
    addPlan("a", {{"date", day(0)}});
    addPlan("b", {{"date", day(1)}});
    tests::serveForecast(cloud.emu(), "", 500);
    tests::run(refreshPlanWeather(*session));
    EXPECT_FALSE(weatherOf("a"));
    EXPECT_FALSE(weatherOf("b"));
    // A failed answer is not cached, so going on to the second plan would have shown up as a
    // second request.
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 1) << "the first failure ends the refresh";
    EXPECT_EQ(lastPlanWeatherRefresh(), kNow) << "a failed refresh counts";

    // Cleared so that the last check can show that a refresh without a position leaves no time
    // behind, even when forced.
    resetPlanWeatherRefresh();
    setPosition("", "20.22");
    tests::run(refreshPlanWeather(*session, true));
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), 1);
    EXPECT_FALSE(lastPlanWeatherRefresh()) << "without a position the refresh does not count";
}

TEST_F(PlanWeatherRefresh, KeepsWeatherEnteredWhileTheFetchRan) {
    addPlan("hand", {{"date", day(1)}});
    addPlan("done", {{"date", day(2)}});
    // The delay holds the answer back long enough for the edits below to land while the fetch is
    // under way.
    emulator::Fault slow;
    slow.path = "/weatherapi/";
    slow.delayMs = 400;
    cloud.emu().faults.slow.push_back(slow);

    bool finished = false;
    // The lambda outlives its coroutine: a coroutine reads its captures through the lambda object.
    auto body = [&]() -> QCoro::Task<> {
        co_await refreshPlanWeather(*session);
        finished = true;
    };
    // The task starts at once and runs until it first has to wait.
    auto refresh = body();
    // Once the request is logged, the refresh has already taken its copy of the plans, in which
    // both may still be written. Only the second check after the fetch can keep the edits.
    ASSERT_TRUE(tests::waitUntil([&] { return tests::forecastRequests(cloud.emu()) == 1; }));
    // Meanwhile a member saves weather by hand and another plan is finished.
    repo().patch("trainings", "hand", {{"weather", {{"tmin", 2.0}, {"byName", "Anna"}, {"at", 5}}}});
    repo().patch("trainings", "done", {{"status", "durchgeführt"}, {"closed", true}});
    // Waits for the end of the coroutine itself; checking earlier could pass before the refresh
    // had a chance to write.
    ASSERT_TRUE(tests::waitUntil([&] { return finished; }));
    EXPECT_EQ(weatherOf("hand")->dump(), R"({"tmin":2.0,"byName":"Anna","at":5})");
    EXPECT_FALSE(weatherOf("done"));
}
