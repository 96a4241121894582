/*
 * Checks formatting, parsing and conversion against the unit settings in the shared AppSettings
 * singleton. The fixture resets that singleton around each test, and a test picks its units
 * through system() before it converts anything. Some tests switch units midway to show that the
 * next call follows the new setting.
 */
#include "core/settings.h"
#include "core/units.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::units;

namespace {

// Unit settings without touching any file on disk.
class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir(QStringLiteral("/nonexistent-dir-for-units/x"));
    }
    // The singleton outlives the test, so the reset and the cleared directory keep these units
    // from leaking into later tests.
    void TearDown() override {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir({});
    }
    // With "auto" the temperature follows the unit system; passing "f" or another unit separates
    // the two.
    void system(const char* units, const char* temp = "auto") {
        AppSettings::instance().setUnits(units);
        AppSettings::instance().setTempUnit(temp);
    }
};

}  // namespace

TEST_F(UnitsTest, MetricFormatting) {
    system("metric");
    EXPECT_EQ(unitF("dist", 12.5), QStringLiteral("12,5 km"));
    EXPECT_EQ(unitN("dist", 10.0), QStringLiteral("10"));
    // An explicit decimal count keeps the zeros that the default in the line above trims.
    EXPECT_EQ(unitN("dist", 10, 2), QStringLiteral("10,00"));
    EXPECT_EQ(unitN("dist", 100.0), QStringLiteral("100"));
    EXPECT_EQ(unitN("dist", 10.5), QStringLiteral("10,5"));
    // 1.005 has no exact binary form, so the expected text comes from the same Qt rounding instead
    // of a literal.
    EXPECT_EQ(unitN("dist", 1.005, 2), QString::number(1.005, 'f', 2).replace('.', ','));
    EXPECT_EQ(unitF("temp", 20), QStringLiteral("20 °C"));
    EXPECT_EQ(tempStr(-2.5), QStringLiteral("-3°C"));
}

TEST_F(UnitsTest, UsFormatting) {
    system("us");
    EXPECT_EQ(unitF("dist", 10), QStringLiteral("6,21 mi"));
    // 20 / 0.45359237 = 44.092, cut to the single decimal that US weights get; elevation below
    // gets none, so 328.08 becomes 328.
    EXPECT_EQ(unitF("weight", 20), QStringLiteral("44,1 lb"));
    EXPECT_EQ(unitF("elev", 100), QStringLiteral("328 ft"));
    // Pace multiplies: 5 * 1.609344 = 8.047, rounded to 8,05.
    EXPECT_EQ(unitN("pace", 5), QStringLiteral("8,05"));
    EXPECT_EQ(unitLabel("speed"), QStringLiteral("mph"));
    EXPECT_EQ(unitLabel("pace"), QStringLiteral("min/mi"));
    EXPECT_EQ(unitLabel("temp"), QStringLiteral("°F"));  // auto follows the unit system
}

TEST_F(UnitsTest, FahrenheitWithMetricSystem) {
    system("metric", "f");
    EXPECT_EQ(unitF("temp", 20), QStringLiteral("68 °F"));
    EXPECT_EQ(unitF("dist", 20), QStringLiteral("20 km"));
    EXPECT_EQ(tempStr(20), QStringLiteral("68°F"));
    // The way back uses the temperature setting too: (68 - 32) * 5 / 9 = 20.
    EXPECT_NEAR(unitFrom("temp", 68), 20.0, 1e-9);
}

TEST_F(UnitsTest, ParseTypedText) {
    system("us");
    // 6.2 * 1.609344 = 9.9779328; the comma is read as a point and the " mi" after the number is
    // ignored.
    EXPECT_NEAR(*unitParse("dist", "6,2 mi"), 9.9779328, 1e-9);
    EXPECT_NEAR(*unitParse("pace", "8.05"), 8.05 / 1.609344, 1e-12);
    EXPECT_FALSE(unitParse("dist", "mi").has_value());
    system("metric");
    // The typed unit has no say: under metric settings the same text stays 6.2 although it says
    // "mi".
    EXPECT_DOUBLE_EQ(*unitParse("dist", "6,2 mi"), 6.2);
}

TEST_F(UnitsTest, OverrideBeatsSetting) {
    system("metric");
    EXPECT_NEAR(unitTo("dist", 10, true), 6.2137119, 1e-6);
    // For "temp" the override selects Fahrenheit, although the settings here are metric.
    EXPECT_DOUBLE_EQ(unitTo("temp", 20, true), 68.0);
    system("us");
    EXPECT_DOUBLE_EQ(unitTo("dist", 10, false), 10.0);
}

TEST_F(UnitsTest, LenientNumber) {
    struct Case { Doc value; std::optional<double> expected; };
    // Covers signs, surrounding spaces, text after the number, and input that must give no value
    // rather than 0.
    const Case cases[] = {
        {"-3,5°", -3.5}, {".5", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", 1.2},
        {"  7  ", 7.0},  {"", std::nullopt},   {nullptr, std::nullopt}, {4, 4.0}, {"+2", 2.0}, {"1.", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(_num(c.value), c.expected);
    }
    // No number gives an empty text, so unitF must not leave a label standing alone.
    EXPECT_EQ(unitN("dist", ""), QString());
    EXPECT_EQ(unitF("dist", nullptr), QString());
    EXPECT_EQ(unitLabel("volume"), QString());
}

TEST_F(UnitsTest, TrimRemovesOnlyTrailingZeros) {
    EXPECT_EQ(_trim(2, 10.0), QStringLiteral("10"));
    EXPECT_EQ(_trim(2, 100.0), QStringLiteral("100"));
    EXPECT_EQ(_trim(2, 10.5), QStringLiteral("10.5"));
    // Guards the zeros of a whole number: with no decimals there is no point, and nothing may be
    // trimmed.
    EXPECT_EQ(_trim(0, 100.0), QStringLiteral("100"));
}
