/*
 * Exercises the equipment rules with small JSON items and fixed points in time, mostly as tables
 * whose rows name the rule they stand for. No test reads the clock: `now` is passed in, which
 * allows cases at midnight and across the spring clock change. The patches are compared as
 * complete dumps, so an extra or missing field fails too. Labels depend on the shared AppSettings
 * object, which the label tests reset before use and the language test also resets at its end.
 */
#include "equipment/equipment_model.h"

#include "core/settings.h"
#include "testing/doc_json.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::equipment;

namespace {

using zelvori::tests::j;

// Local noon of a day (the tests run in Europe/Berlin).
QDateTime on(int y, int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The entries are numbered from 0, so a test can tell which ones were dropped when the log is cut.
Doc logOf(int n) {
    Doc log = Doc::array();
    for (int i = 0; i < n; ++i) log.push_back(Doc{{"n", i}});
    return log;
}

}  // namespace

TEST(EquipmentModel, Labels) {
    // The settings are one shared object. Resetting them keeps a language chosen by another test
    // from changing the words expected here.
    AppSettings::instance().resetForTests();
    EXPECT_EQ(eqTypeLabel("sled"), QStringLiteral("Schlitten"));
    EXPECT_EQ(eqTypeLabel("spareparts"), QStringLiteral("Ersatzteile"));
    // A type without a label of its own is shown as stored, while a null gives an empty label. For
    // a status the null case differs: it reads as ready.
    EXPECT_EQ(eqTypeLabel("hundebox"), QStringLiteral("hundebox"));
    EXPECT_EQ(eqTypeLabel(nullptr), QString());
    EXPECT_EQ(eqStatusLabel("needs_repair"), QStringLiteral("Reparatur nötig"));
    EXPECT_EQ(eqStatusLabel(nullptr), QStringLiteral("Einsatzbereit"));
    EXPECT_EQ(eqStatusLabel("retired"), QStringLiteral("retired"));
}

TEST(EquipmentModel, CheckDue) {
    struct Case { const char* what; const char* item; QDateTime now; bool due; };
    // The rows come in groups: intervals that switch the check off, last checks that cannot be
    // read, the rounding of the interval, the borders of a day, and items exempt from the check.
    // Rows without "lastCheck" are due as soon as the interval is positive, so they show the
    // interval being read or the exemption applied, without any day arithmetic.
    const Case cases[] = {
        {"no interval", R"({"checkEvery":0,"lastCheck":"2020-01-01"})", on(2025, 3, 15), false},
        {"missing interval", R"({"lastCheck":"2020-01-01"})", on(2025, 3, 15), false},
        {"interval text abc", R"({"checkEvery":"abc"})", on(2025, 3, 15), false},
        {"negative interval", R"({"checkEvery":-3})", on(2025, 3, 15), false},
        {"never checked", R"({"checkEvery":14})", on(2025, 3, 15), true},
        {"unreadable last check", R"({"checkEvery":14,"lastCheck":"gestern"})", on(2025, 3, 15), true},
        {"impossible day", R"({"checkEvery":14,"lastCheck":"2025-02-30"})", on(2025, 3, 15), true},
        {"7.9 counts 7: day 7", R"({"checkEvery":7.9,"lastCheck":"2025-03-01"})", on(2025, 3, 8), true},
        {"7.9 counts 7: day 6", R"({"checkEvery":7.9,"lastCheck":"2025-03-01"})", on(2025, 3, 7), false},
        {"text 7: day 7", R"({"checkEvery":"7","lastCheck":"2025-03-01"})", on(2025, 3, 8), true},
        {"text 7.5 counts 0", R"({"checkEvery":"7.5"})", on(2025, 3, 8), false},
        {"14 days: day 13", R"({"checkEvery":14,"lastCheck":"2025-03-01"})", on(2025, 3, 14, 23, 59), false},
        {"14 days: day 14", R"({"checkEvery":14,"lastCheck":"2025-03-01"})", on(2025, 3, 15, 0, 1), true},
        {"over the spring clock change", R"({"checkEvery":14,"lastCheck":"2025-03-20"})", on(2025, 4, 3, 0, 30), true},
        {"day before, over the change", R"({"checkEvery":14,"lastCheck":"2025-03-20"})", on(2025, 4, 2, 23, 30), false},
        {"last check as an instant", R"({"checkEvery":1,"lastCheck":"2025-03-14T23:30:00Z"})", on(2025, 3, 15, 10), false},
        {"future last check", R"({"checkEvery":1,"lastCheck":"2025-04-01"})", on(2025, 3, 15), false},
        {"retired and overdue", R"({"status":"retired","checkEvery":1})", on(2025, 3, 15), false},
        {"stock item", R"({"consumable":true,"checkEvery":1})", on(2025, 3, 15), false},
        {"consumable as text is equipment", R"({"consumable":"true","checkEvery":1})", on(2025, 3, 15), true},
    };
    // The trace puts the row's name into a failure message, since all rows fail at the same place
    // in the code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkDue(j(c.item), c.now), c.due);
    }
}

TEST(EquipmentModel, DaysSinceCheck) {
    EXPECT_EQ(daysSinceCheck(j(R"({"lastCheck":"2025-03-01"})"), on(2025, 3, 15, 0, 5)), 14);
    EXPECT_EQ(daysSinceCheck(j(R"({"lastCheck":"2025-03-20"})"), on(2025, 3, 15)), -5);
    // The clocks go forward on 30 March 2025, so one of these two days is an hour short. Dividing
    // hours by 24 would lose a day here, and counting calendar days does not.
    EXPECT_EQ(daysSinceCheck(j(R"({"lastCheck":"2025-03-29"})"), on(2025, 3, 31, 1)), 2);  // 47 hours
    EXPECT_FALSE(daysSinceCheck(j(R"({"lastCheck":""})"), on(2025, 3, 15)));
    // A day written as a number is not taken for a date, even though its digits would spell one.
    EXPECT_FALSE(daysSinceCheck(j(R"({"lastCheck":20250301})"), on(2025, 3, 15)));
    EXPECT_FALSE(daysSinceCheck(Doc::object(), on(2025, 3, 15)));
}

TEST(EquipmentModel, TrafficLightAndRank) {
    const QDateTime now = on(2025, 3, 15);
    struct Case { const char* what; const char* item; int ampel; int rank; };
    // Light and rank are checked side by side because they treat the same item differently. An
    // item without a status has a green light but the last rank, although its label reads as
    // ready. Empty stock without a minimum is not low, so its light stays green while its status
    // "out" still puts it first in the list.
    const Case cases[] = {
        {"out and due", R"({"status":"out","checkEvery":7})", 2, 0},
        {"needs repair", R"({"status":"needs_repair"})", 1, 1},
        {"ready and due", R"({"status":"ready","checkEvery":7})", 1, 2},
        {"in use", R"({"status":"in_use"})", 0, 3},
        {"ready", R"({"status":"ready","checkEvery":7,"lastCheck":"2025-03-14"})", 0, 4},
        {"retired and overdue", R"({"status":"retired","checkEvery":1})", 0, 5},
        {"missing status", R"({})", 0, 5},
        {"low stock", R"({"consumable":true,"status":"ready","qty":1,"minQty":2,"checkEvery":1})", 1, 2},
        {"stock not low", R"({"consumable":true,"status":"ready","qty":3,"minQty":2,"checkEvery":1})", 0, 4},
        {"empty stock without minimum", R"({"consumable":true,"status":"out","qty":0})", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eqAmpel(j(c.item), now), c.ampel);
        EXPECT_EQ(eqPriority(j(c.item), now), c.rank);
    }
}

TEST(EquipmentModel, ReportPatch) {
    const QDateTime at = on(2025, 3, 7, 9, 5);
    // The item starts in use and with a pending post-run check, so the patch has to show that a
    // report ends both.
    Doc item = j(R"({"name":"Lampe","status":"in_use","inUse":{"planId":"p1"},"postRun":true})");
    const Doc p = eqReportPatch(item, "Anna", at, "repair", "Lampe flackert");
    // Comparing dumps instead of values is stricter with numbers and checks the complete set of
    // fields. The log text carries the resulting status, not the severity "repair".
    EXPECT_EQ(p.dump(), Doc::parse(R"J({"status":"needs_repair","inUse":null,"postRun":false,"issue":"Lampe flackert",
        "issueBy":"Anna","issueDate":"2025-03-07","issueSev":"repair",
        "log":[{"date":"2025-03-07","time":"09:05","by":"Anna","type":"report","text":"Lampe flackert (needs_repair)"}]})J").dump());
    // The bracket holds "out" for this severity, and an empty reporter is accepted.
    EXPECT_EQ(eqReportPatch(item, "", at, "out", "Kufe gebrochen")["log"][0]["text"], "Kufe gebrochen (out)");
    EXPECT_EQ(eqReportPatch(item, "", at, "out", "x")["status"], "out");

    // A full log stays at 60: the oldest goes, the report is last.
    item["log"] = logOf(60);
    // 60 old entries and the report make 61. Entry 0 is cut, so the list now starts with number 1
    // and the report holds index 59.
    const Doc full = eqReportPatch(item, "Anna", at, "out", "Kufe")["log"];
    ASSERT_EQ(full.size(), 60u);
    EXPECT_EQ(full[0]["n"], 1);
    EXPECT_EQ(full[59]["type"], "report");
    // A log that is a text and not a list is replaced by a new list with the one entry.
    EXPECT_EQ(eqLogAdd(j(R"({"log":"kaputt"})"), "check", "", "A", at).size(), 1u);
}

TEST(EquipmentModel, RepairAndCheckPatches) {
    const QDateTime at = on(2025, 3, 7, 9, 5);
    const Doc plain = j(R"({"status":"out","issue":"Kufe","kmSinceService":120.5})");
    const Doc repaired = eqRepairedPatch(plain, "Ben", at);
    EXPECT_EQ(repaired.dump(), Doc::parse(R"({"status":"ready","issue":"","issueBy":"","issueDate":"","issueSev":"",
        "inUse":null,"postRun":false,"lastCheck":"2025-03-07","kmSinceService":0.0,
        "log":[{"date":"2025-03-07","time":"09:05","by":"Ben","type":"repair","text":""}]})").dump());
    // The distance is written as a floating-point zero, so the field keeps the kind of number it
    // had with 120.5.
    EXPECT_TRUE(repaired["kmSinceService"].is_number_float());
    // This item has no job, so completion is not mentioned at all. The next line gives it one and
    // expects the field.
    EXPECT_FALSE(repaired.contains("done"));
    EXPECT_EQ(eqRepairedPatch(j(R"({"job":"Bremse prüfen"})"), "Ben", at)["done"], true);

    // The item needs repair, yet the expected patch has no status: a check leaves the damage
    // standing. The entry already in the log is carried over in front of the new one.
    const Doc checked = eqCheckedPatch(j(R"({"status":"needs_repair","log":[{"n":0}]})"), "Ben", at);
    EXPECT_EQ(checked.dump(), Doc::parse(R"({"lastCheck":"2025-03-07","postRun":false,"kmSinceService":0.0,
        "log":[{"n":0},{"date":"2025-03-07","time":"09:05","by":"Ben","type":"check","text":""}]})").dump());

    // The local day and time, also just after midnight UTC of another day.
    const QDateTime utc = QDateTime(QDate(2025, 3, 6), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(_day(utc), "2025-03-07");
    EXPECT_EQ(_time(utc), "00:30");
}

TEST(EquipmentModel, Emoji) {
    EXPECT_EQ(eqEmoji("gps"), QStringLiteral("📍"));
    EXPECT_EQ(eqEmoji("trailer"), QStringLiteral("🚚"));
    EXPECT_EQ(eqEmoji("sled"), QString(QChar(0xE903)));
    EXPECT_EQ(eqEmoji("cart"), QString(QChar(0xE902)));
    EXPECT_EQ(eqEmoji("atv"), QString(QChar(0xE905)));
    EXPECT_EQ(eqEmoji("vehicle"), QStringLiteral("🚐"));
    EXPECT_EQ(eqEmoji("lamp"), QStringLiteral("🔦"));
    EXPECT_EQ(eqEmoji("harness"), QStringLiteral("🧰"));
    // A null type must give the general icon and not throw, just like a type that has none of its
    // own.
    EXPECT_EQ(eqEmoji(nullptr), QStringLiteral("🧰"));
}

TEST(EquipmentModel, DamageTextFromTextOrMap) {
    // Damage is stored in two shapes, a plain text or a map with "text" in it, and both must give
    // the same result. Blanks, a map without the text, null and a missing field all count as no
    // damage.
    EXPECT_EQ(eqIssueText({{"issue", " Kufe gebrochen "}}), "Kufe gebrochen");
    EXPECT_EQ(eqIssueText({{"issue", {{"text", "Kufe gebrochen"}, {"by", "Anna"}}}}), "Kufe gebrochen");
    EXPECT_FALSE(eqIssueText({{"issue", "  "}}));
    EXPECT_FALSE(eqIssueText({{"issue", {{"by", "Anna"}}}}));
    EXPECT_FALSE(eqIssueText({{"issue", nullptr}}));
    EXPECT_FALSE(eqIssueText(Doc::object()));
    EXPECT_EQ(eqIssueText({{"issue", {{"text", "Bremse"}}}}), "Bremse");
}

TEST(EquipmentModel, KilometreFigures) {
    struct Case { const char* what; Doc value; double km; };
    // "5e2" and "inf" are spellings a number parser may accept, and they must still give 0, as
    // must a figure with its unit behind it. A bool is not taken for 1.
    const Case cases[] = {
        {"number", 500, 500},       {"fraction", 7.125, 7.125}, {"text", "500", 500},     {"trimmed", " 500 ", 500},
        {"comma", "7,5", 7.5},      {"with unit", "500 km", 0}, {"word", "viel", 0},      {"empty", "", 0},
        {"exponent", "5e2", 0},     {"null", nullptr, 0},       {"bool", true, 0},        {"infinity", "inf", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(eqKm(c.value), c.km);
    }
    // The interval follows the same reading rules as any other distance, so a text works and a
    // missing or unreadable one gives 0.
    EXPECT_DOUBLE_EQ(eqServiceKm({{"serviceKm", "500"}}), 500);
    EXPECT_DOUBLE_EQ(eqServiceKm(Doc::object()), 0);
    EXPECT_DOUBLE_EQ(eqServiceKm({{"serviceKm", "abc"}}), 0);
}

// A report's log line names its new status in the chosen language; the
// stored text keeps the status value.
TEST(EquipmentModel, LogEntryTextNamesTheStatusInTheLanguage) {
    AppSettings& s = AppSettings::instance();
    s.resetForTests();
    // The translations come from the app's own assets, so the expected words below have to match
    // those files.
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    s.load();
    // One stored entry serves several rows. That is the point of the test: the text is written
    // once and the language is chosen when it is shown.
    const Doc report = eqReportPatch(Doc::object(), "u1", on(2025, 3, 1), "repair", "Bremse schleift")["log"][0];
    const Doc out = eqReportPatch(Doc::object(), "u1", on(2025, 3, 1), "out", "Kufe gebrochen")["log"][0];
    ASSERT_EQ(report["text"], "Bremse schleift (needs_repair)");
    struct Case { const char* what; const char* lang; Doc entry; QString shown; };
    // The last three rows must come back unchanged: brackets that hold no status, a line of
    // another type that merely ends like a report, and a report without a text.
    const Case cases[] = {
        {"german repair", "de", report, QStringLiteral("Bremse schleift (Reparatur nötig)")},
        {"english repair", "en", report, QStringLiteral("Bremse schleift (Needs repair)")},
        {"swedish repair", "sv", report, QStringLiteral("Bremse schleift (Behöver repareras)")},
        {"english out", "en", out, QStringLiteral("Kufe gebrochen (Out of service)")},
        {"no status at the end", "en", j(R"j({"type":"report","text":"alt (ohne Status)"})j"), QStringLiteral("alt (ohne Status)")},
        {"not a report", "en", j(R"j({"type":"check","text":"x (out)"})j"), QStringLiteral("x (out)")},
        {"missing text", "en", j(R"({"type":"report"})"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each row, because the label is looked up at the moment of the call.
        s.setLang(c.lang);
        EXPECT_EQ(eqLogEntryText(c.entry), c.shown);
    }
    // Puts the shared settings back, so the last language of the table does not reach the tests
    // that follow.
    s.resetForTests();
}

// The register stores the reporter's user id, the post-run check a name.
TEST(EquipmentModel, ReporterShownByName) {
    // The first id has 28 letters and digits and a name. The second key has an entry but an empty
    // name, which must be treated like no name.
    const std::map<std::string, std::string> names = {{"Xk3s9QpL2mN8vT4wR7yZ1aB5cD6e", "Gustav"}, {"u_nameless", ""}};
    struct Case { const char* what; const char* issueBy; QString shown; };
    // An id nobody names is hidden because it is long and purely letters and digits. "u_nameless"
    // is too short for that and has an underscore, and "Mia Sommer" has a blank, so both are shown
    // as stored.
    const Case cases[] = {
        {"user id of a member", "Xk3s9QpL2mN8vT4wR7yZ1aB5cD6e", QStringLiteral("Gustav")},
        {"user id nobody names", "Qw8e7r6t5y4u3i2o1pAsDfGhJk9L", QString()},
        {"member without a name", "u_nameless", QStringLiteral("u_nameless")},
        {"a name from the post-run check", "Mia Sommer", QStringLiteral("Mia Sommer")},
        {"nobody", "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eqReporterName(Doc{{"issueBy", c.issueBy}}, names), c.shown);
    }
    // An item without the field gives the same empty result as one with an empty reporter.
    EXPECT_EQ(eqReporterName(Doc::object(), names), QString());
}
