/*
 * Pins down how Cfg::from reads the configuration document, with or without values in it, and
 * which fields the form offers. Numbers may come as numbers or as text; they are rounded, some are
 * clamped to a range, and what cannot be read falls back to the default. Text is taken as it
 * stands.
 */
#include "settings/cfg.h"

#include <gtest/gtest.h>

using namespace zelvori;

TEST(Cfg, DefaultsWithoutDocument) {
    // Without a document the kennel name is the one the caller passes; a Cfg made without from()
    // has an empty name.
    const Cfg c = Cfg::from(nullptr, "Nordwind");
    EXPECT_EQ(c.kennelName, "Nordwind");
    EXPECT_EQ(c.closetime, "18:00");
    EXPECT_EQ(c.seasonMonth, 10);
    EXPECT_EQ(c.loadFactor, 150);
    EXPECT_EQ(c.heatDays, 21);
    EXPECT_EQ(c.obsDays, 7);
    EXPECT_EQ(c.lat, "");
    EXPECT_EQ(c.lon, "");
    EXPECT_EQ(c.warmC, 10);
    EXPECT_EQ(c.hotC, 15);
    EXPECT_EQ(c.coldC, -25);
    EXPECT_EQ(Cfg().kennelName, "");
}

TEST(Cfg, NumberFieldsParseRoundAndClamp) {
    struct Case { const char* what; const char* key; Doc value; int expected; };
    // Three rules meet here. Unreadable input gives the default, so "abc", empty text and null
    // leave heatDays at 21. Values outside a range move to its edge, as 90 becomes 60 and month 13
    // becomes 12. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    const Case cases[] = {
        {"below month range", "seasonMonth", 0, 1},
        {"above month range", "seasonMonth", 13, 12},
        {"month as text", "seasonMonth", "3", 3},
        {"month fraction rounds", "seasonMonth", 10.6, 11},
        {"heat above range", "heatDays", 90, 60},
        {"heat no number", "heatDays", "abc", 21},
        {"heat empty text", "heatDays", "", 21},
        {"heat null", "heatDays", nullptr, 21},
        {"half rounds away", "loadFactor", 2.5, 3},
        {"negative half rounds away", "coldC", -2.5, -3},
        {"no clamp on load", "loadFactor", 0, 0},
        {"negative text", "coldC", "-30", -30},
        {"decimal text", "obsDays", "4.5", 5},
        {"not finite", "warmC", "nan", 10},
        {"boolean", "hotC", true, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d;
        // The document holds just the key under test.
        d[c.key] = c.value;
        const Cfg cfg = Cfg::from(&d, "K");
        const std::string key = c.key;
        // The last branch takes whatever key is left as hotC, so a case for a new key needs a
        // branch of its own.
        const int got = key == "seasonMonth" ? cfg.seasonMonth
                        : key == "heatDays"  ? cfg.heatDays
                        : key == "loadFactor" ? cfg.loadFactor
                        : key == "coldC"     ? cfg.coldC
                        : key == "obsDays"   ? cfg.obsDays
                        : key == "warmC"     ? cfg.warmC
                                             : cfg.hotC;
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Cfg, TextFields) {
    // A number is accepted for a text field and becomes "47.5". An empty kennel name gives way to
    // the caller's, but one of two spaces is kept, since nothing is trimmed.
    const Cfg a = Cfg::from(Doc::parse(R"({"lat":47.5,"lon":"","kennelName":"","closetime":"17:30"})"), "Caller");
    EXPECT_EQ(a.lat, "47.5");
    EXPECT_EQ(a.lon, "");
    EXPECT_EQ(a.kennelName, "Caller");
    EXPECT_EQ(a.closetime, "17:30");
    EXPECT_EQ(Cfg::from(Doc::parse(R"({"kennelName":"  "})"), "Caller").kennelName, "  ");
}

TEST(Cfg, FieldsInFormOrder) {
    const auto fields = cfgFields();
    std::vector<std::string> keys;
    for (const auto& f : fields) keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"kennelName", "heatDays", "obsDays", "loadFactor", "seasonMonth", "closetime", "lat", "lon", "warmC", "hotC", "coldC"}));
    // The positions below rely on the order just checked. The expected units are German, so the
    // test needs German as the current language.
    EXPECT_TRUE(fields[0].text);
    EXPECT_FALSE(fields[1].text);
    EXPECT_EQ(fields[1].unit, QStringLiteral("Tage"));
    EXPECT_EQ(fields[5].unit, QStringLiteral("Uhr"));
    EXPECT_EQ(fields[3].unit, QStringLiteral("%"));
    EXPECT_EQ(fields[4].unit, QString());
}
