/*
 * Checks the weather block by the texts of its labels. The tests parse a plan from JSON, build the
 * block with weatherInfo on the fixture's repository and compare the label texts in order. The
 * last test draws one block on a card and saves the picture instead of comparing texts.
 */
#include "screens/weather/weather_info.h"

#include "core/ui/theme.h"
#include "testing/screenshot.h"
#include "weather/weather_session_fixture.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using WeatherInfoTest = tests::WeatherSessionTest;

// The labels are direct children of the block, and findChildren lists those in the order they were
// created, so the result reads from top to bottom.
QStringList shown(QWidget* info) {
    QStringList out;
    for (auto* l : info->findChildren<QLabel*>()) out << l->text();
    return out;
}

}  // namespace

TEST_F(WeatherInfoTest, SunLineWeatherWarningsAndByline) {
    struct Case {
        const char* what;
        const char* plan;
        QStringList want;
    };
    // The sun texts depend on the fixture's position, which lies far enough north for a December
    // day without sunrise and a June day without sunset. 06:16 to 17:22 is 11 hours 6 minutes,
    // hence "11.1 h". With only "tmax" set, the line shows a single temperature and no range.
    const Case cases[] = {
        {"only the sun line, decimal point", R"({"date":"2025-03-11"})", {"🌅 06:20–17:19 (11.0 h)"}},
        {"polar night", R"({"date":"2025-12-21"})", {"🌑 Sonne geht nicht auf"}},
        {"midnight sun", R"({"date":"2025-06-21"})", {"☀️ Sonne geht nicht unter"}},
        {"no day, no sun", R"({"date":"11.03.25"})", {}},
        {"weather, sun, warnings and byline",
         R"({"date":"2025-03-12","weather":{"tmin":-30,"tmax":-12,"wind":"Stark","precip":"schnee","trail":"Schlecht","byName":"Anna"}})",
         {"🌡 -30…-12°C · 💨 Starker Wind · ❄️ Schnee · 🛤 Schlecht · 🌅 06:16–17:22 (11.1 h)", "🟡 Kälte: -30°C", "🟡 Starker Wind",
          "🟡 Trail schlecht", "(eingetragen von Anna)"}},
        {"forecast byline", R"({"date":"2025-03-12","weather":{"tmax":16,"auto":true,"byName":"MET Norway"}})",
         {"🌡 16°C · 🌅 06:16–17:22 (11.1 h)", "🔴 Hitze: 16°C", "(eingetragen von MET Norway)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new parent for each case: it destroys the block at the end of the round, so no labels
        // carry over.
        QWidget parent;
        QWidget* info = screens::weatherInfo(&parent, repo(), Doc::parse(c.plan));
        EXPECT_EQ(shown(info), c.want);
    }
}

TEST_F(WeatherInfoTest, WithoutPosition) {
    // Without coordinates the sun part drops out, while the weather line and its warning stay.
    setPosition("", "");
    QWidget parent;
    QWidget* info = screens::weatherInfo(&parent, repo(), Doc::parse(R"({"date":"2025-03-12","weather":{"tmax":12}})"));
    EXPECT_EQ(shown(info), QStringList({"🌡 12°C", "🟡 Warm: 12°C"})) << "weather and warnings, no sun part";
    info = screens::weatherInfo(&parent, repo(), Doc::parse(R"({"date":"2025-03-12","weather":null})"));
    EXPECT_TRUE(shown(info).isEmpty());
    // An empty block returns before a layout is made, so the missing layout tells it apart from a
    // block that merely has no text.
    EXPECT_FALSE(info->layout());
    // A name alone shows nothing.
    info = screens::weatherInfo(&parent, repo(), Doc::parse(R"({"date":"2025-03-12","weather":{"byName":"Anna"}})"));
    EXPECT_TRUE(shown(info).isEmpty());
}

TEST_F(WeatherInfoTest, Screenshot) {
    // Set before the block is built, because weatherInfo writes the muted colour into its style
    // sheets at that moment.
    applyZelvTheme(ThemeMode::light, 1.0);
    QWidget card;
    card.setObjectName(QStringLiteral("card"));
    // The selector names the card, so the white background is not handed down to the labels inside
    // it.
    card.setStyleSheet(QStringLiteral("#card { background: white; }"));
    auto* col = new QVBoxLayout(&card);
    col->setContentsMargins(0, 12, 0, 0);
    auto* title = new QLabel(QStringLiteral("  Di 11.03. 09:30 · Rudel Nord"), &card);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    col->addWidget(title);
    col->addWidget(screens::weatherInfo(&card, repo(),
                                        Doc::parse(R"({"date":"2025-03-11","weather":{"tmin":-27,"tmax":-14,"wind":"Stark","precip":"schnee",
                                                      "trail":"Schlecht","note":"Verwehungen am Pass","byName":"Anna"}})")));
    card.resize(440, 160);
    card.show();
    // The condition never holds, so this waits the full 50 ms and gives the card time to be laid
    // out and painted before the picture is taken.
    tests::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    tests::saveScreenshot(&card, QStringLiteral("weather_info"));
}
