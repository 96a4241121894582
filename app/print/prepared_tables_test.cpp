/*
 * Checks the prepared tables on small hand-made collections, mostly by running every column
 * function of a row and comparing the texts. The helpers supply five dogs, a fixed level for each
 * and a fixed moment, so that the expected strings do not depend on the day of the run. Two
 * further tests pass the dog register through the PDF builder and read the pages back, to check
 * page format, text and the position of words. These also save an image of the page in the
 * screenshots folder.
 */
#include "print/prepared_tables.h"
#include "testing/test_support.h"

#include "core/settings.h"
#include "print/table_pdf.h"
#include "print/testing/pdf_probe.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::print;
using health::Ampel;

namespace {

// "Today" for the tests is 2025-03-07; the care dates below lie just before, on and after it.
const QDateTime kNow(QDate(2025, 3, 7), QTime(10, 0));

// Runs every column function for the row with this id and returns the texts by column id. An
// unknown row gives an empty map, and reading an unknown column with [] gives an empty QString, so
// a check for empty text alone does not prove that the column exists.
std::map<std::string, QString> cellsOf(const PrintTable& t, const std::string& rowId) {
    std::map<std::string, QString> out;
    for (const auto& [id, doc] : t.rows)
        if (id == rowId)
            for (const auto& c : t.columns) out[c.id] = c.cell(id, doc);
    return out;
}

std::vector<std::string> rowIds(const PrintTable& t) {
    std::vector<std::string> ids;
    for (const auto& [id, doc] : t.rows) ids.push_back(id);
    return ids;
}

// Three of the five dogs are still in the kennel: d3 was given away and d4 has died. "bo" is in
// lower case on purpose, as a plain byte order would put it after "Carl". d5 has only a name, to
// show what the cells do with missing fields.
DocMap kennelDogs() {
    return {
        {"d1", Doc{{"name", "bo"}, {"breed", "Alaskan Husky"}, {"gender", "Rüde"}, {"birth", "2019-04-03"}, {"weight", 24.5}, {"chip", "276"}}},
        {"d2", Doc{{"name", "Aki"}, {"breed", "Sonstige"}, {"breedName", " Eurohound "}, {"gender", "Hündin"}}},
        {"d3", Doc{{"name", "Cleo"}, {"status", "Abgegeben"}}},
        {"d4", Doc{{"name", "Dax"}, {"death", "2024-01-01"}}},
        {"d5", Doc{{"name", "Carl"}}},
    };
}

// Red for d1, yellow for d2 and green for every other id, so the three active dogs cover all
// levels.
LevelFn levels() {
    return [](const std::string& id) { return id == "d1" ? Ampel::red : id == "d2" ? Ampel::yellow : Ampel::green; };
}

}  // namespace

// The expected texts are compared letter by letter, including German words, dates and units, so
// each test starts from reset settings.
class PreparedTables : public ::testing::Test {
protected:
    void SetUp() override { AppSettings::instance().resetForTests(); }
};

TEST_F(PreparedTables, DogRegisterLeavesOutDogsThatLeftAndSortsByName) {
    // d1 is in both pens, d2 in one and d5 in none, which covers a joined, a single and an empty
    // kennel cell.
    const DocMap pens = {{"p1", Doc{{"name", "Zwinger 1"}, {"dogIds", {"d1", "d2"}}}}, {"p2", Doc{{"name", "Hütte"}, {"dogIds", {"d1"}}}}};
    const PrintTable t = dogsTable(levels(), kennelDogs(), pens);
    EXPECT_EQ(t.title, QStringLiteral("Hunde (3)"));
    // Aki, bo, Carl: sorted by name without regard to case, not by id.
    EXPECT_EQ(rowIds(t), (std::vector<std::string>{"d2", "d1", "d5"}));
    // ASSERT rather than EXPECT, since the cell checks below make little sense with other columns.
    ASSERT_EQ(t.columns.size(), 8u);

    auto bo = cellsOf(t, "d1");
    EXPECT_EQ(bo["name"], QStringLiteral("bo"));
    EXPECT_EQ(bo["breed"], QStringLiteral("Alaskan Husky"));
    EXPECT_EQ(bo["sex"], QStringLiteral("Rüde"));
    EXPECT_EQ(bo["dob"], QStringLiteral("03.04.2019"));
    EXPECT_EQ(bo["weight"], QStringLiteral("24,5 kg"));
    EXPECT_EQ(bo["amp"], QStringLiteral("Nicht einsatzbereit"));
    EXPECT_EQ(bo["chip"], QStringLiteral("276"));
    EXPECT_EQ(bo["kennel"], QStringLiteral("Zwinger 1, Hütte"));

    auto aki = cellsOf(t, "d2");
    // For the breed "Sonstige" the entered breed name is shown, without the spaces around it.
    EXPECT_EQ(aki["breed"], QStringLiteral("Eurohound"));
    EXPECT_EQ(aki["amp"], QStringLiteral("Nur nach Prüfung einsatzbereit"));
    EXPECT_EQ(aki["kennel"], QStringLiteral("Zwinger 1"));

    auto carl = cellsOf(t, "d5");
    // Missing fields give empty cells, not a zero or a placeholder.
    EXPECT_EQ(carl["dob"], QString());
    EXPECT_EQ(carl["weight"], QString());
    EXPECT_EQ(carl["sex"], QString());
    EXPECT_EQ(carl["amp"], QStringLiteral("Einsatzbereit"));
}

TEST_F(PreparedTables, HealthOverviewOpenIssuesAndRunningMedications) {
    // For d1 only c1 and c4 remain as open injuries: c2 is dated tomorrow and e1 resolves c3. Of
    // the medications c5 runs without an end and c6 is for today, while c7 was for yesterday. c8
    // is active but has no category and so no label.
    const DocMap care = {
        {"c1", Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"date", "2025-03-01"}, {"note", "Pfote links"}}},
        {"c2", Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"date", "2025-03-08"}, {"note", "morgen"}}},
        {"c3", Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"date", "2025-02-01"}, {"note", "verheilt"}}},
        {"c4", Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"date", "2025-02-02"}}},
        {"c5", Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"medCategory", "Cortison"}, {"date", "2025-03-01"}, {"recurrence", "daily"}}},
        {"c6", Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"medCategory", "Sonstige"}, {"date", "2025-03-07"}}},
        {"c7", Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"medCategory", "Antibiotikum"}, {"date", "2025-03-06"}}},
        {"c8", Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"medName", "ohne Kategorie"}, {"date", "2025-03-09"}}},
        {"c9", Doc{{"dogId", "d2"}, {"type", "Verletzung"}, {"date", "2025-03-01"}}},
    };
    // One event of each closing kind: "resolved" for c3 and "lifted" for c9, the only injury of
    // d2.
    const DocMap events = {{"e1", Doc{{"careId", "c3"}, {"kind", "resolved"}}}, {"e2", Doc{{"careId", "c9"}, {"kind", "lifted"}}}};
    // o1 has no text and shows as the bare word, o2 is closed by its own flag, and o3 must appear
    // with d2 and not with d1.
    const DocMap obs = {
        {"o1", Doc{{"dogId", "d1"}, {"text", ""}}},
        {"o2", Doc{{"dogId", "d1"}, {"text", "hustet"}, {"resolved", true}}},
        {"o3", Doc{{"dogId", "d2"}, {"text", "frisst schlecht"}}},
    };
    const PrintTable t = healthTable(levels(), care, events, kennelDogs(), kNow, obs);
    EXPECT_EQ(t.title, QStringLiteral("Gesundheit / Medikamente (3)"));
    ASSERT_EQ(t.columns.size(), 4u);
    auto bo = cellsOf(t, "d1");
    // Injuries come before observations; c4 has no note and so no colon.
    EXPECT_EQ(bo["open"], QStringLiteral("Verletzung: Pfote links; Verletzung; Beobachtung"));
    EXPECT_EQ(bo["meds"], QStringLiteral("Cortison, Sonstige"));
    auto aki = cellsOf(t, "d2");
    EXPECT_EQ(aki["open"], QStringLiteral("Beobachtung: frisst schlecht"));
    // d2 has no medication at all, and d1's must not show up here.
    EXPECT_EQ(aki["meds"], QString());
}

// Runs both functions on each case, because they answer separately: an entry can be active without
// a label, or have a label and no longer be active.
TEST(MedRules, ActiveAndLabel) {
    struct Case { const char* what; Doc care; bool active; const char* label; };
    // The boundary is the 7th: an end date or a one-off date on that day is still active, one on
    // the 6th is not. "daily ended yesterday" has no start date, so only its end date can decide.
    // "no category" is active with an empty label, and "not a medication" fails both although it
    // has a category.
    const Case cases[] = {
        {"daily without end", Doc{{"type", "Medikament"}, {"medCategory", "Cortison"}, {"date", "2025-01-01"}, {"recurrence", "daily"}}, true, "Cortison"},
        {"daily ended yesterday", Doc{{"type", "Medikament"}, {"medCategory", "Cortison"}, {"recurrence", "daily"}, {"endDate", "2025-03-06"}}, false, "Cortison"},
        {"daily ends today", Doc{{"type", "Medikament"}, {"medCategory", "Cortison"}, {"recurrence", "weekly"}, {"endDate", "2025-03-07"}}, true, "Cortison"},
        {"one-off yesterday", Doc{{"type", "Medikament"}, {"medCategory", "X"}, {"date", "2025-03-06"}}, false, "X"},
        {"one-off in future", Doc{{"type", "Medikament"}, {"medCategory", "X"}, {"date", "2025-04-01"}, {"recurrence", "none"}}, true, "X"},
        {"empty recurrence is one-off", Doc{{"type", "Medikament"}, {"medCategory", "X"}, {"date", "2025-03-01"}, {"recurrence", ""}}, false, "X"},
        {"Sonstige with name", Doc{{"type", "Medikament"}, {"medCategory", "Sonstige"}, {"medName", "Salbe"}, {"date", "2025-03-07"}}, true, "Salbe"},
        {"Sonstige without name", Doc{{"type", "Medikament"}, {"medCategory", "Sonstige"}, {"date", "2025-03-07"}}, true, "Sonstige"},
        {"no category", Doc{{"type", "Medikament"}, {"medName", "Salbe"}, {"date", "2025-03-07"}}, true, ""},
        {"not a medication", Doc{{"type", "Impfung"}, {"medCategory", "X"}, {"date", "2025-03-07"}}, false, ""},
    };
    for (const auto& c : cases) {
        // Names the failing case in the test output, as all cases share the same two checks.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(medActive(c.care, "2025-03-07"), c.active);
        EXPECT_EQ(medLabel(c.care), QString::fromUtf8(c.label));
    }
}

TEST_F(PreparedTables, GuestsGroupedByTrimmedOwnerWithTotal) {
    // g1 and g2 differ only in the spaces around the owner, g3 has no owner, and "bernd" in lower
    // case checks the sorting by name.
    const DocMap guests = {
        {"g1", Doc{{"name", "Max"}, {"owner", " Anna "}}},
        {"g2", Doc{{"name", "Bello"}, {"owner", "Anna"}}},
        {"g3", Doc{{"name", "Rex"}}},
        {"g4", Doc{{"name", "Zora"}, {"owner", "bernd"}}},
    };
    const PrintTable t = guestsTable(guests);
    EXPECT_EQ(t.title, QStringLiteral("Leihhunde (4)"));
    // Four guests make three owner rows; the one without an owner follows the named ones and the
    // total closes the table.
    EXPECT_EQ(rowIds(t), (std::vector<std::string>{"Anna", "bernd", "–", "_total"}));
    auto anna = cellsOf(t, "Anna");
    // Max comes first in the map, so this order shows that the names are sorted within the group.
    EXPECT_EQ(anna["names"], QStringLiteral("Bello, Max"));
    EXPECT_EQ(anna["n"], QStringLiteral("2"));
    auto total = cellsOf(t, "_total");
    EXPECT_EQ(total["owner"], QStringLiteral("Gesamt"));
    EXPECT_EQ(total["names"], QString());
    // The sum over the owner rows: 2 for Anna, 1 for bernd and 1 without an owner.
    EXPECT_EQ(total["n"], QStringLiteral("4"));
    EXPECT_FALSE(nothingToPrint(t));

    // Without guests the total row is still there, yet the table must count as having nothing to
    // print.
    const PrintTable empty = guestsTable({});
    EXPECT_EQ(empty.title, QStringLiteral("Leihhunde (0)"));
    EXPECT_TRUE(nothingToPrint(empty));
}

TEST(AmpelWord, ByLevel) {
    EXPECT_EQ(ampelWord(Ampel::green), QStringLiteral("Einsatzbereit"));
    EXPECT_EQ(ampelWord(Ampel::yellow), QStringLiteral("Nur nach Prüfung einsatzbereit"));
    EXPECT_EQ(ampelWord(Ampel::red), QStringLiteral("Nicht einsatzbereit"));
}

TEST_F(PreparedTables, DogRegisterPrintsLandscapeWithEveryColumn) {
    DocMap dogs = kennelDogs();
    // Twelve more dogs with long values in most columns. The month is 1 + i % 9, so it stays a
    // single digit after the "0": i = 8 gives "09" and i = 9 starts again with "01".
    for (int i = 0; i < 12; ++i)
        dogs["x" + std::to_string(i)] = Doc{{"name", "Hund " + std::to_string(i)}, {"breed", "Siberian Husky"}, {"gender", i % 2 ? "Rüde" : "Hündin"},
                                            {"birth", "2018-0" + std::to_string(1 + i % 9) + "-15"}, {"weight", 20 + i}, {"chip", "27609810000" + std::to_string(i)}};
    const DocMap pens = {{"p1", Doc{{"name", "Zwinger Nord"}, {"dogIds", {"d1", "x1", "x2"}}}}};
    const PrintTable t = dogsTable(levels(), dogs, pens);
    // The builder takes the ids of the columns to print; here it gets all of them, the widest
    // case.
    std::set<std::string> all;
    for (const auto& c : t.columns) all.insert(c.id);
    const QByteArray pdf = buildTablePdf(t, all, kNow);
    const auto pages = tests::readPdf(pdf);
    // Stops here if the count is wrong, since the checks below read pages[0].
    ASSERT_EQ(pages.size(), 1u);
    // Wider than high means landscape.
    EXPECT_GT(pages[0].size.width(), pages[0].size.height());
    // 15 is the three active dogs plus the twelve added ones.
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Zelvori · Hunde (15)")));
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Geburtsdatum")));
    const QImage image = tests::renderPdfPage(pdf, 0, 100);
    ASSERT_FALSE(image.isNull());
    QDir().mkpath(tests::binaryPath(QStringLiteral("screenshots")));
    // Saved for looking at; the test does not depend on whether this succeeds.
    image.save(tests::binaryPath(QStringLiteral("screenshots/dogs_table_pdf.png")));
}

// Only the last digit differs between the chips, so each number can be found as a word of its own
// and matched to its dog.
TEST_F(PreparedTables, LongChipNumbersStayInsideTheirColumn) {
    DocMap dogs;
    for (int i = 0; i < 6; ++i)
        dogs["x" + std::to_string(i)] = Doc{{"name", "Hund " + std::to_string(i)}, {"breed", "Siberian Husky"}, {"gender", "Rüde"},
                                            {"birth", "2018-05-15"}, {"weight", 20 + i}, {"chip", "27609810000123" + std::to_string(i)}};
    const DocMap pens = {{"p1", Doc{{"name", "Nord"}, {"dogIds", {"x0", "x1"}}}}};
    const PrintTable t = dogsTable(levels(), dogs, pens);
    std::set<std::string> all;
    for (const auto& c : t.columns) all.insert(c.id);
    const QByteArray pdf = buildTablePdf(t, all, kNow);
    const auto pages = tests::readPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    // Headers are centred over columns of one width: the chip column spans
    // half the distance to the next header's centre on either side.
    const tests::PdfWord* chipHead = tests::findWord(pages[0], QStringLiteral("Chip"));
    const tests::PdfWord* nextHead = tests::findWord(pages[0], QStringLiteral("Kennel"));
    // Both words must be found before their boxes are read, as findWord returns a pointer that is
    // null otherwise.
    ASSERT_TRUE(chipHead && nextHead);
    // With centres at 500 and 600, for example, half is 50 and the chip column runs from 450 to
    // 550.
    const double half = (nextHead->box.center().x() - chipHead->box.center().x()) / 2;
    const double left = chipHead->box.center().x() - half, right = chipHead->box.center().x() + half;
    for (int i = 0; i < 6; ++i) {
        const QString chip = QStringLiteral("27609810000123%1").arg(i);
        SCOPED_TRACE(chip.toStdString());
        // All fifteen digits, as one word, within the column: shrunk, not clipped or spilled.
        const tests::PdfWord* w = tests::findWord(pages[0], chip);
        // The search is for the complete number, so one that was cut off or broken over two lines
        // would not be found.
        ASSERT_TRUE(w);
        // Both edges are checked, since a centred number that is too wide would stick out on
        // either side.
        EXPECT_GT(w->box.left(), left);
        EXPECT_LT(w->box.right(), right);
    }
    const QImage image = tests::renderPdfPage(pdf, 0, 100);
    ASSERT_FALSE(image.isNull());
    QDir().mkpath(tests::binaryPath(QStringLiteral("screenshots")));
    image.save(tests::binaryPath(QStringLiteral("screenshots/dogs_table_long_chips.png")));
}
