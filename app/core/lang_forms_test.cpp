/*
 * Checks day forms, day counts and name order with the texts in the source tree's app/assets, one
 * table of cases per test. The settings are a process-wide singleton, so the LangForms fixture
 * resets them around each test and loads them from a temporary folder. The tests then switch the
 * language with setLang as they walk their cases.
 */
#include "core/lang_forms.h"

#include "core/settings.h"
#include "testing/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

class LangForms : public ::testing::Test {
protected:
    AppSettings& s = AppSettings::instance();
    void SetUp() override {
        // The reset and both folders come before load(), so it runs with this test's paths and not
        // with what an earlier test left behind.
        s.resetForTests();
        s.setSettingsDir(tests::tempDir("lang_forms_settings"));
        s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
        s.load();
    }
    // The singleton outlives the fixture, so the paths are emptied as well; later tests in the
    // same program would otherwise inherit them.
    void TearDown() override {
        s.resetForTests();
        s.setAssetsDir({});
        s.setSettingsDir({});
    }
};

TEST_F(LangForms, ADayInEachLanguagesForm) {
    struct Case { const char* lang; const char* day; const char* dayMonth; };
    const Case cases[] = {
        {"de", "18.12.2026", "18.12."}, {"cs", "18.12.2026", "18.12."}, {"no", "18.12.2026", "18.12."},
        {"fi", "18.12.2026", "18.12."}, {"fr", "18/12/2026", "18/12"},  {"en", "18/12/2026", "18/12"},
        {"sv", "2026-12-18", "12-18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        s.setLang(c.lang);
        EXPECT_EQ(showDay(QDate(2026, 12, 18)), QString::fromUtf8(c.day));
        // The text overload has to agree with the QDate overload for the same day.
        EXPECT_EQ(showDay(std::string_view("2026-12-18")), QString::fromUtf8(c.day));
        EXPECT_EQ(showDayMonth(QDate(2026, 12, 18)), QString::fromUtf8(c.dayMonth));
    }
    // Texts that are no ISO day stay as they are; an invalid day shows nothing.
    s.setLang("fr");
    // Each text misses the shape in its own way: a one-digit month, points for dashes, a time
    // behind the day, nothing at all, a word.
    for (const char* text : {"2024-3-05", "05.03.2024", "2024-03-05T10:00", "", "bald"})
        EXPECT_EQ(showDay(std::string_view(text)), QString::fromUtf8(text)) << text;
    EXPECT_EQ(showDay(QDate()), QString());
    // The year is filled to four digits, day and month to two.
    EXPECT_EQ(showDay(QDate(987, 1, 2)), QStringLiteral("02/01/0987"));
}

TEST_F(LangForms, DaysAgoSayTodayForNoDay) {
    struct Case { const char* lang; long long days; const char* text; };
    // The counts reach different plural forms: French "jour" for 1 and "jours" for 3, Czech "dny"
    // for 2. Zero has a text of its own.
    const Case cases[] = {
        {"fr", 0, "aujourd'hui"}, {"fr", 1, "il y a 1 jour"}, {"fr", 3, "il y a 3 jours"},
        {"cs", 0, "dnes"},        {"cs", 2, "před 2 dny"},     {"de", 0, "heute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.days));
        s.setLang(c.lang);
        EXPECT_EQ(daysAgoText(c.days), QString::fromUtf8(c.text));
    }
}

// Names in the order the member's language gives them, not by code point.
TEST_F(LangForms, NamesSortAsTheLanguageOrdersThem) {
    struct Case { const char* lang; std::vector<const char*> names; std::vector<const char*> sorted; };
    // By code point "Étoile" would come after "Neige", and "Hund 10" before "Hund 9". Every input
    // differs from its sorted form, so a comparison that found all names equal would leave the
    // order as given and fail.
    const Case cases[] = {
        {"fr", {"Neige", "Étoile", "éclair", "Azur"}, {"Azur", "éclair", "Étoile", "Neige"}},
        {"de", {"Zorro", "Ölsen", "Ole", "apollo"}, {"apollo", "Ole", "Ölsen", "Zorro"}},
        // Swedish puts Å and Ö after Z, Czech puts Č after C.
        {"sv", {"Åsa", "Zorro", "Anna"}, {"Anna", "Zorro", "Åsa"}},
        {"cs", {"Čert", "Dora", "Cyril"}, {"Cyril", "Čert", "Dora"}},
        // Numbers by value.
        {"de", {"Hund 10", "Hund 9"}, {"Hund 9", "Hund 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        s.setLang(c.lang);
        std::vector<QString> names;
        for (const char* n : c.names) names.push_back(QString::fromUtf8(n));
        // The same names are sorted a second time by key, since a list sorted by nameSortKey must
        // come out as one sorted by nameLess.
        std::vector<QString> keyed = names;
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return nameLess(a, b); });
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const QString& a, const QString& b) { return nameSortKey(a).compare(nameSortKey(b)) < 0; });
        std::vector<QString> want;
        for (const char* n : c.sorted) want.push_back(QString::fromUtf8(n));
        EXPECT_EQ(names, want);
        EXPECT_EQ(keyed, want);
    }
}

}  // namespace
