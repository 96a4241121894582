/*
 * Checks the text of trainingCsv cell by cell, with small local callbacks for dog and member
 * names. Two helpers take the result apart again: dataLines drops the byte-order mark and the
 * header, and fields splits a line and undoes the quoting, so most checks compare plain values by
 * column number. The call counter of memberName is a global and the units live in the shared
 * AppSettings, so the fixture resets both before each test.
 */
#include "export/training_csv.h"

#include "core/settings.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::exporting;

namespace {

// The header for reset settings, with German texts and kilometres. The tests count columns from 0,
// so the distance is 2, the notes are 7 and the member is 10.
const QString kHeader = QStringLiteral(
    "\"Datum\";\"Art\";\"Strecke (km)\";\"Zeit (min)\";\"Team\";\"Wetter\";\"Hunde\";\"Notizen\";\"Status\";\"Enddatum\";\"Durchgeführt von\"");

// Any other id gives an empty name, which is how a dog that cannot be found looks to the export.
QString dogName(const std::string& id) {
    if (id == "d1") return QStringLiteral("Aki");
    if (id == "d2") return QStringLiteral("Bo");
    return {};
}

// Lets a test prove that the callback was not asked at all.
int memberCalls = 0;
QString memberName(const std::string& uid) {
    ++memberCalls;
    return uid == "u1" ? QStringLiteral("Eva Berg") : QString();
}

// The first mid(1) drops the byte-order mark, which is a single QChar, the second the header line.
// Splitting at line feeds works because the rows tested here have none inside a cell.
QStringList dataLines(const QString& csv) { return csv.mid(1).split(QLatin1Char('\n')).mid(1); }

// The fields of a CSV line (every field quoted, no ";" inside).
QStringList fields(QString line) {
    QStringList out;
    // The outer quotes are cut before the doubled ones are halved. The other way round, a cell
    // holding one quote, written as four, would shrink to two and then be cut to nothing.
    for (QString f : line.split(QLatin1Char(';'))) out << f.mid(1, f.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return out;
}

}  // namespace

class TrainingCsv : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings::instance().resetForTests();
        memberCalls = 0;
    }
    // One test switches to "us" units, which would otherwise stay set after it.
    void TearDown() override { AppSettings::instance().resetForTests(); }
};

TEST_F(TrainingCsv, EmptyListIsBomAndHeaderWithoutLineFeed) {
    const QString csv = trainingCsv({}, dogName, memberName);
    EXPECT_EQ(csv, QChar(0xFEFF) + kHeader);
    // In UTF-8 the mark U+FEFF becomes the three bytes EF BB BF, so this checks what a file would
    // begin with.
    EXPECT_TRUE(csv.toUtf8().startsWith("\xEF\xBB\xBF"));
}

TEST_F(TrainingCsv, FieldsOfOneTraining) {
    // Fills all columns at once. The id "gone" has no name and must vanish from the dogs, the
    // second guest has no owner, and the note holds both a line break and quotes.
    const Doc training = {
        {"date", "2025-01-12"}, {"type", "Schlitten"}, {"distKm", 12.5}, {"durationMin", 55}, {"teamName", "Team A"},
        {"dogIds", {"d1", "d2", "gone"}}, {"guests", {{{"name", "Max"}, {"owner", "Eva"}}, {{"name", "Lu"}}}},
        {"note", "erste Zeile\r\nzweite \"gute\" Zeile"}, {"status", "durchgeführt"}, {"dateEnd", "2025-01-13"}, {"doneBy", "u1"},
        {"weather", {{"tmin", -8}, {"tmax", -2}, {"wind", "Leicht"}, {"precip", "schnee"}, {"trail", "Gut"}}},
    };
    const QString csv = trainingCsv({training}, dogName, memberName);
    EXPECT_FALSE(csv.endsWith(QLatin1Char('\n')));
    const QStringList lines = dataLines(csv);
    ASSERT_EQ(lines.size(), 1);
    // Looks at the raw line, because fields() would hide whether the inner quotes were doubled.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"erste Zeile zweite \"\"gute\"\" Zeile\"")));
    const QStringList f = fields(lines[0]);
    // An assertion that stops the test, since the checks below index up to 10.
    ASSERT_EQ(f.size(), 11);
    EXPECT_EQ(f[0], QStringLiteral("2025-01-12"));
    EXPECT_EQ(f[1], QStringLiteral("Schlitten"));
    EXPECT_EQ(f[2], QStringLiteral("12,50"));
    EXPECT_EQ(f[3], QStringLiteral("55"));
    EXPECT_EQ(f[4], QStringLiteral("Team A"));
    EXPECT_EQ(f[5], QStringLiteral("🌡 -8…-2°C · 💨 Leichter Wind · ❄️ Schnee · 🛤 Gut"));
    EXPECT_EQ(f[6], QStringLiteral("Aki/Bo/Max [Leihhund: Eva]/Lu [Leihhund]"));
    EXPECT_EQ(f[7], QStringLiteral("erste Zeile zweite \"gute\" Zeile"));
    EXPECT_EQ(f[8], QStringLiteral("durchgeführt"));
    EXPECT_EQ(f[9], QStringLiteral("2025-01-13"));
    EXPECT_EQ(f[10], QStringLiteral("Eva Berg"));
}

TEST_F(TrainingCsv, DistanceKindNoteAndMemberVariants) {
    struct Case { const char* what; Doc training; int field; const char* expected; };
    // The number is the column to compare. A formula sign gets an apostrophe only at the start of
    // a cell, so "=SUMME(A1)" changes and "a=b" does not. The three break characters in the result
    // note become one space.
    const Case cases[] = {
        {"text distance with comma", Doc{{"distKm", "8,25 km"}}, 2, "8,25"},
        {"distance missing", Doc{{"date", "x"}}, 2, ""},
        {"distance no number", Doc{{"distKm", "weit"}}, 2, ""},
        {"kind before type", Doc{{"kind", "Rad"}, {"type", "Schlitten"}}, 1, "Rad"},
        {"result note before note", Doc{{"resultNote", "gut\n\n\rgelaufen"}, {"note", "alt"}}, 7, "gut gelaufen"},
        {"no weather", Doc{{"date", "x"}}, 5, ""},
        {"empty doneBy", Doc{{"doneBy", ""}}, 10, ""},
        {"formula in note", Doc{{"note", "=SUMME(A1)"}}, 7, "'=SUMME(A1)"},
        {"plus in team", Doc{{"teamName", "+49 Team"}}, 4, "'+49 Team"},
        {"minus in team", Doc{{"teamName", "-Nord"}}, 4, "'-Nord"},
        {"at in kind", Doc{{"kind", "@cmd"}}, 1, "'@cmd"},
        {"tab in team", Doc{{"teamName", "\tX"}}, 4, "'\tX"},
        {"apostrophe inside stays", Doc{{"note", "a=b"}}, 7, "a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList f = fields(dataLines(trainingCsv({c.training}, dogName, memberName))[0]);
        EXPECT_EQ(f[c.field], QString::fromUtf8(c.expected));
    }
    // No row has a "doneBy" with content, so the counter must still be 0, even after the row where
    // it is empty.
    EXPECT_EQ(memberCalls, 0);
}

TEST_F(TrainingCsv, UsUnitsConvertDistanceAndHeader) {
    AppSettings::instance().setUnits("us");
    const QString csv = trainingCsv({Doc{{"distKm", 12.5}}}, dogName, memberName);
    EXPECT_TRUE(csv.contains(QStringLiteral("\"Strecke (mi)\"")));
    // 12.5 km times 0.621371 is about 7.767 miles, rounded to 7,77.
    EXPECT_EQ(fields(dataLines(csv)[0])[2], QStringLiteral("7,77"));
}

TEST_F(TrainingCsv, OldestFirstWithoutReorderingTheCallersList) {
    // The input is neither sorted nor exactly reversed, so returning it as it is or turning it
    // round would both fail.
    const std::vector<Doc> trainings = {Doc{{"date", "2025-02-01"}}, Doc{{"date", "2024-12-31"}}, Doc{{"date", "2025-01-15"}}};
    const QStringList lines = dataLines(trainingCsv(trainings, dogName, memberName));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"2024-12-31\"")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\"2025-02-01\"")));
    EXPECT_EQ(trainings[0]["date"], "2025-02-01");
}
