/*
 * Builds race sheets from small JSON races, reads the finished PDF back as text and looks for the
 * German words that must or must not be on the page. The info line and the title are also compared
 * directly as strings, without a PDF. The tests share the dogName lookup and a fixture that resets
 * the application settings first, so the expected labels do not depend on what another test has
 * set. One full sheet is also rendered to an image under the screenshots directory.
 */
#include "print/race_print.h"

#include "core/settings.h"
#include "print/table_pdf.h"
#include "print/testing/pdf_probe.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>
#include <map>
#include <QDir>

using namespace zelvori;
using namespace zelvori::print;

namespace {

using zelvori::tests::j;

// Serves as the nameOf callback. An unknown id gives an empty name, so a missing entry would show
// as a blank cell and not as an error.
std::string dogName(const std::string& id) {
    static const std::map<std::string, std::string> names{{"d1", "Aki"}, {"d2", "Balu"}, {"d3", "Cora"}, {"d4", "Dino"},
                                                          {"d5", "Elli"}, {"d6", "Finn"}, {"d7", "Gina"}};
    auto it = names.find(id);
    return it == names.end() ? std::string() : it->second;
}

// A race with team, checkpoints, rest rules and result.
Doc fullRace() {
    // The data is uneven on purpose of coverage: checkpoints are listed as 25 km, 12.5 km and no
    // distance, so printing them in input order would fail the order check. Some slots and pair
    // sides are empty, the "free" rule has no minutes, and "lunch" is a rule type that is expected
    // to print as its own key.
    return j(R"({"name":"Polar Cup","location":"Røros","country":"NO","startDate":"2026-02-06","distance":30.0,"status":"Laufend",
      "team":{"leadL":"d1","leadR":"d2","swingL":"","swingR":"d3","wheelL":"d4","wheelR":"","team":[{"l":"d5","r":""},{"l":"","r":"d6"}],
              "reserve":["d7"]},
      "checkpoints":[{"id":"c2","name":"Feragen","distFromStart":25,"mandatoryRest":false,"plannedRestMinutes":45},
                     {"id":"c1","name":"Os","distFromStart":12.5,"mandatoryRest":true,"plannedRestMinutes":30},
                     {"id":"c3","name":"Ziel-Camp"}],
      "restRules":[{"ruleType":"fixed","requiredMinutes":120},{"ruleType":"free"},{"ruleType":"lunch","requiredMinutes":20}],
      "result":{"finalStatus":"FINISHED","placement":3,"officialTime":"02:31:10"}})");
}

}  // namespace

struct RacePdf : ::testing::Test {
    // GoogleTest constructs a new fixture object for each test, so the reset runs before every
    // test body here.
    RacePdf() { AppSettings::instance().resetForTests(); }
};

TEST_F(RacePdf, PageTitleInfoAndFooter) {
    Doc race = j(R"({"name":"Polar Cup","location":"Røros","country":"NO","startDate":"2026-02-06","distance":30.0,"status":"Geplant"})");
    const auto pages = tests::readPdf(buildRacePdf(race, dogName));
    ASSERT_EQ(pages.size(), 1u);
    // A4 in points: 210 mm × 72 / 25.4 = 595.28 and 297 mm × 72 / 25.4 = 841.89. The smaller value
    // as width also proves portrait.
    EXPECT_NEAR(pages[0].size.width(), 595.28, 0.01);
    EXPECT_NEAR(pages[0].size.height(), 841.89, 0.01);
    const QString& t = pages[0].text;
    // The strings hold umlauts and dots outside ASCII, hence the explicit conversion from UTF-8
    // for each comparison.
    for (const char* want : {"Zelvori · Rennen: Polar Cup", "Røros, Norwegen · 06.02.2026 · 30.0 km · Status: Geplant",
                             "Vertraulich – Daten dieses Kennels", "Seite 1/1"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(want))) << want << "\n" << t.toStdString();
    // Without checkpoints, rules or result those tables are left out; an empty team still lists its six slots.
    for (const char* gone : {"Checkpoints", "Pflichtpause", "Regel", "Ergebnis", "Team #"})
        EXPECT_FALSE(t.contains(QString::fromUtf8(gone))) << gone;
    for (const char* slot : {"Lead (Links)", "Lead (Rechts)", "Swing (Links)", "Swing (Rechts)", "Wheel (Links)", "Wheel (Rechts)"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(slot))) << slot;
}

TEST_F(RacePdf, InfoLineParts) {
    struct Case { const char* what; const char* race; const char* line; };
    // Each case drops or changes one kind of part. Note the distances: the integer 42 prints as
    // "42 km", the real 42.0 as "42.0 km", and an empty string leaves no stray " km".
    const Case cases[] = {
        {"country alone", R"({"country":"SE","startDate":"2026-01-02","status":"Ready"})", "Schweden · 02.01.2026 · Status: Ready"},
        {"neither place", R"({"startDate":"2026-01-02","distance":42,"status":"DNF"})", "02.01.2026 · 42 km · Status: DNF"},
        {"real number keeps a decimal", R"({"distance":42.0,"status":"Geplant"})", "42.0 km · Status: Geplant"},
        {"no date, empty distance", R"({"location":"Alta","distance":"","status":"Geplant"})", "Alta · Status: Geplant"},
        {"other country named", R"({"country":"OTHER","countryOther":"Lappland","status":"Beendet"})", "Lappland · Status: Beendet"},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure message, since all cases share the same EXPECT line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raceSheetInfo(j(c.race)), QString::fromUtf8(c.line));
    }
}

TEST_F(RacePdf, TeamCheckpointsRestAndResult) {
    const QByteArray pdf = buildRacePdf(fullRace(), dogName);
    const auto pages = tests::readPdf(pdf);
    // This has to be an ASSERT: with no page read back, the access to pages[0] below would be out
    // of range.
    ASSERT_EQ(pages.size(), 1u);
    const QString& t = pages[0].text;
    for (const char* want : {"Team", "Hund", "Lead (Links)", "Aki", "Swing (Rechts)", "Cora", "Team #1 (Links)", "Elli",
                             "Team #1 (Rechts)", "Team #2 (Links)", "Team #2 (Rechts)", "Finn", "Checkpoints", "Distanz vom Start",
                             "Pflichtpause", "12.5 km", "30 min", "25 km", "Rest", "Regel", "Minuten", "Feste Pflichtpause", "120",
                             "Frei wählbare Restzeit", "lunch", "Ergebnis", "Feld", "Wert", "FINISHED", "Platzierung",
                             "Offizielle Zeit", "02:31:10"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(want))) << want << "\n" << t.toStdString();
    // dogName knows d7 as Gina, so her absence shows that the reserve was skipped and not that the
    // lookup failed.
    EXPECT_FALSE(t.contains(QStringLiteral("Gina"))) << "the reserve is not printed";
    // Belongs to Feragen, whose mandatoryRest is false although 45 minutes are planned.
    EXPECT_FALSE(t.contains(QStringLiteral("45 min"))) << "planned minutes without mandatory rest";
    // Checkpoints in route order: the one without a distance first.
    EXPECT_LT(t.indexOf(QStringLiteral("Ziel-Camp")), t.indexOf(QStringLiteral("Os")));
    // 12.5 km comes before 25 km, although the input lists Feragen first.
    EXPECT_LT(t.indexOf(QStringLiteral("Os")), t.indexOf(QStringLiteral("Feragen")));
    // The directory must exist before the save below, because QImage::save does not create it.
    QDir().mkpath(tests::binaryPath(QStringLiteral("screenshots")));
    tests::renderPdfPage(pdf, 0, 96).save(tests::binaryPath(QStringLiteral("screenshots/race_sheet_pdf.png")));
}

// Covers the optional result rows: the missing placement and the empty official time each leave
// out their row while the table itself stays.
TEST_F(RacePdf, ResultWithOnlyStatusAndFileName) {
    Doc race = j(R"({"name":"Polar Cup","status":"DNS","result":{"finalStatus":"DNS","officialTime":""}})");
    const QString t = tests::readPdf(buildRacePdf(race, dogName))[0].text;
    EXPECT_TRUE(t.contains(QStringLiteral("Ergebnis")));
    EXPECT_FALSE(t.contains(QStringLiteral("Platzierung")));
    EXPECT_FALSE(t.contains(QStringLiteral("Offizielle Zeit")));
    EXPECT_EQ(raceSheetTitle(race), QStringLiteral("Zelvori – Rennen Polar Cup"));
    // The dash and the spaces around it become a single underscore in the file name.
    EXPECT_EQ(pdfFileName(raceSheetTitle(race)), QStringLiteral("Zelvori_Rennen_Polar_Cup.pdf"));
    // A result without a final status prints no result table.
    race["result"] = j(R"({"placement":2})");
    // The assignment replaced the whole result object, so its final status is gone. The race's own
    // status is still "DNS" and must not bring the table back.
    EXPECT_FALSE(tests::readPdf(buildRacePdf(race, dogName))[0].text.contains(QStringLiteral("Ergebnis")));
}
