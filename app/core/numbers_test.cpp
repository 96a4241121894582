/*
 * Checks that numbers are read and written the same way whatever the process locale. One table
 * runs through readNumber and through asNumber on a document string, which must accept and refuse
 * the same texts. Writing and rounding follow, and the last test repeats a few values after making
 * sure, when the environment asks for it, that a comma locale is in force.
 */
#include "core/doc.h"
#include "core/numbers.h"

#include <QLocale>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace zelvori;

TEST(Numbers, ReadTypedAndStoredTexts) {
    struct Case { const char* text; std::optional<double> want; };
    const Case cases[] = {
        {"1.5", 1.5},     {"1,5", 1.5},       {"24,3", 24.3},   {" 24.3 ", 24.3}, {"+2", 2.0},  {"-0,25", -0.25},
        {"1e3", 1000.0},  {"7", 7.0},         {"", std::nullopt}, {"  ", std::nullopt}, {"12kg", std::nullopt},
        {"1.000,5", std::nullopt}, {"1,2,3", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"0x10", std::nullopt}, {"1e999", std::nullopt}, {"++1", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = readNumber(c.text);
        // Both must agree on having a value before *c.want may be read; ASSERT leaves the test
        // here if they do not.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) EXPECT_DOUBLE_EQ(*got, *c.want);
        EXPECT_EQ(asNumber(Doc(c.text)).has_value(), c.want.has_value());
    }
    EXPECT_EQ(readInteger(" 42 "), 42);
    EXPECT_EQ(readInteger("-7"), -7);
    EXPECT_FALSE(readInteger("4.2").has_value());
    // Too large for long long: overflow gives none, not the nearest limit.
    EXPECT_FALSE(readInteger("99999999999999999999").has_value());
}

TEST(Numbers, WriteWithAPointAndRoundThroughText) {
    EXPECT_EQ(writeNumber(1.5, 1), "1.5");
    EXPECT_EQ(writeNumber(2.0, 3), "2.000");
    // -0.125 is exact in binary and so a true tie, which goes to the even digit: -0.12, not -0.13.
    EXPECT_EQ(writeNumber(-0.125, 2), "-0.12");
    EXPECT_EQ(writeNumber(1e300 * 10 * 1e10, 2), "0");  // not finite
    EXPECT_DOUBLE_EQ(roundDecimals(0.1 + 0.2, 3), 0.3);
    // Stricter than the line above: 0.30000000000000004 is written as "0.300" and read back as
    // exactly the double that 0.3 denotes.
    EXPECT_EQ(roundDecimals(0.1 + 0.2, 3), 0.3);
}

// ctest runs this program a second time under de_DE.UTF-8 with ZELV_EXPECT_DECIMAL_COMMA set:
// the locale must then really be in force, or that run would prove nothing.
TEST(Numbers, IndependentOfTheProcessLocale) {
    if (std::getenv("ZELV_EXPECT_DECIMAL_COMMA")) {
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "de_DE.UTF-8 is not generated on this machine";
        // Qt keeps a default locale of its own beside the C library's, so both are checked.
        EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    }
    EXPECT_EQ(asNumber(Doc("24,3")), 24.3);
    EXPECT_EQ(asNumber(Doc("24.3")), 24.3);
    EXPECT_EQ(asNumber(Doc("1.5")), 1.5);
    EXPECT_EQ(writeNumber(24.3, 1), "24.3");
    // JSON keeps its point too.
    EXPECT_EQ(Doc(12.5).dump(), "12.5");
    EXPECT_DOUBLE_EQ(Doc::parse("12.5").get<double>(), 12.5);
}
