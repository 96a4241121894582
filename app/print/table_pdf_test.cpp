/*
 * Builds PDFs from small tables, reads them back with tests::readPdf and checks page sizes, text
 * and word positions; file names, dates and column widths are checked directly. numbered() makes
 * tables whose cell texts name their row and column, so a plain text search shows which cells were
 * printed and in what order. The fixed time kPdfNow gives the page header a known stamp.
 */
#include "print/table_pdf.h"

#include "print/pdf_layout.h"
#include "print/testing/pdf_probe.h"

#include <QFile>
#include <QDir>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::print;

namespace {

// The cell in row 3 of column 1 reads "r3x1"; only column 0 is wide.
PrintTable numbered(int columns, int rows, const QString& title = QStringLiteral("Hunde")) {
    PrintTable t;
    t.title = title;
    for (int c = 0; c < columns; ++c) {
        const std::string id = "c" + std::to_string(c);
        // The cell function captures c by value because it runs after the loop has ended.
        t.columns.push_back({id, QStringLiteral("Spalte%1").arg(c),
                             [c](const std::string& rowId, const Doc&) { return QString::fromStdString(rowId) + QStringLiteral("x%1").arg(c); },
                             c == 0});
    }
    for (int r = 0; r < rows; ++r) t.rows.push_back({"r" + std::to_string(r), Doc::object()});
    return t;
}

std::set<std::string> allIds(const PrintTable& t) {
    std::set<std::string> ids;
    for (const auto& c : t.columns) ids.insert(c.id);
    return ids;
}

// A QDateTime built without a time zone is local time, so toLocalTime() leaves it at 09:05
// whatever zone the machine is in.
const QDateTime kPdfNow = QDateTime(QDate(2025, 3, 7), QTime(9, 5));

}  // namespace

TEST(TablePdf, OrientationFollowsVisibleColumns) {
    struct Case { const char* what; int columns; int chosen; bool landscape; };
    const Case cases[] = {
        {"six columns", 6, 6, false},
        {"seven columns", 7, 7, true},
        {"seven defined, six chosen", 7, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrintTable t = numbered(c.columns, 2);
        std::set<std::string> chosen;
        // Chooses c0 upwards; with seven defined and six chosen, c6 stays out and the page must
        // stay portrait.
        for (int i = 0; i < c.chosen; ++i) chosen.insert("c" + std::to_string(i));
        const auto pages = tests::readPdf(buildTablePdf(t, chosen, kPdfNow));
        ASSERT_EQ(pages.size(), 1u);
        // A4 in points of 1/72 inch: 210 mm / 25.4 * 72 = 595.28.
        const QSizeF expected = c.landscape ? QSizeF(841.89, 595.28) : QSizeF(595.28, 841.89);
        EXPECT_NEAR(pages[0].size.width(), expected.width(), 0.01);
        EXPECT_NEAR(pages[0].size.height(), expected.height(), 0.01);
    }
}

TEST(TablePdf, HeaderFooterAndPageNumbersOnEveryPage) {
    PrintTable t = numbered(3, 110, QStringLiteral("Gesundheit / Medikamente (110)"));
    const auto pages = tests::readPdf(buildTablePdf(t, allIds(t), kPdfNow));
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString& text = pages[size_t(i)].text;
        EXPECT_TRUE(text.contains(QStringLiteral("Zelvori · Gesundheit / Medikamente (110)"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("07.03.2025 09:05")));
        EXPECT_TRUE(text.contains(QStringLiteral("Vertraulich – Daten dieses Kennels, nur für berechtigte Personen des Kennels bestimmt.")));
        EXPECT_TRUE(text.contains(QStringLiteral("Seite %1/3").arg(i + 1)));
        // The header row repeats above the rows that continue on this page.
        EXPECT_TRUE(text.contains(QStringLiteral("Spalte0")));
    }
    // Every row printed once, in order.
    QString all;
    for (const auto& p : pages) all += p.text;
    // The leading "r" keeps the search exact: "r0x0" is not part of "r10x0" or "r100x0", so a
    // count of 1 means the first row was printed once.
    EXPECT_EQ(all.count(QStringLiteral("r0x0")), 1);
    EXPECT_EQ(all.count(QStringLiteral("r109x2")), 1);
    // Sorted as text, r10 would come before r9, so this pair shows that the rows keep the order of
    // the table.
    EXPECT_LT(all.indexOf(QStringLiteral("r9x0")), all.indexOf(QStringLiteral("r10x0")));
}

TEST(TablePdf, OnlyChosenColumnsInTableOrderAndWideColumnsWider) {
    PrintTable t = numbered(4, 1);
    const auto pages = tests::readPdf(buildTablePdf(t, {"c2", "c0", "c3"}, kPdfNow));
    ASSERT_EQ(pages.size(), 1u);
    const auto& page = pages[0];
    EXPECT_FALSE(page.text.contains(QStringLiteral("Spalte1")));
    const auto* h0 = tests::findWord(page, QStringLiteral("Spalte0"));
    const auto* h2 = tests::findWord(page, QStringLiteral("Spalte2"));
    const auto* h3 = tests::findWord(page, QStringLiteral("Spalte3"));
    // findWord returns nullptr for a word that is not on the page, so the test has to stop here
    // before the boxes are read.
    ASSERT_TRUE(h0 && h2 && h3);
    EXPECT_LT(h0->box.left(), h2->box.left());
    EXPECT_LT(h2->box.left(), h3->box.left());
    // The wide first column is left-aligned: its header starts right after the margin and cell spacing.
    EXPECT_NEAR(h0->box.left(), kHouseMargin + 4, 2);

    PdfTable widths;
    widths.weights = {1.4, 1.0, 1.0};
    widths.headers = {"a", "b", "c"};
    // The weights add up to 3.4, so a weight of 1.0 gets 340 / 3.4 = 100 and the wide column 140.
    const auto w = columnWidths(widths, 340);
    EXPECT_NEAR(w[0], 140, 1e-9);
    EXPECT_NEAR(w[1], 100, 1e-9);
}

TEST(TablePdf, UmlautsAndDashesSurviveTextExtraction) {
    PrintTable t;
    t.title = QStringLiteral("Krankenakte Bärli");
    t.columns.push_back({"n", QStringLiteral("Größe"), [](const std::string&, const Doc& d) { return QString::fromStdString(str(d, "n")); }, true});
    t.rows.push_back({"a", Doc{{"n", "Öhrchen – Süß"}}});
    const auto pages = tests::readPdf(buildTablePdf(t, {"n"}, kPdfNow));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Zelvori · Krankenakte Bärli")));
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Größe")));
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Öhrchen – Süß")));
}

TEST(TablePdf, MissingFontAssetsStillGiveAPdf) {
    setPdfAssetsDir(QStringLiteral("/nonexistent/zelvori-assets"));
    // Without the assets there is no theme, yet the PDF below must still have its page and
    // readable headers.
    EXPECT_FALSE(pdfTheme().has_value());
    PrintTable t = numbered(2, 1);
    const auto pages = tests::readPdf(buildTablePdf(t, allIds(t), kPdfNow));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Spalte1")));
    setPdfAssetsDir({});
}

TEST(PdfFileName, ReplacesRunsOfOtherCharacters) {
    struct Case { const char* title; const char* file; };
    const Case cases[] = {
        {"Hunde (34)", "Hunde_34_.pdf"},
        {"Gesundheit / Medikamente (12)", "Gesundheit_Medikamente_12_.pdf"},
        {"Krankenakte Bärli", "Krankenakte_B_rli.pdf"},
        {"Zucht-Plan_2025", "Zucht-Plan_2025.pdf"},
    };
    // In "Hunde (34)" the run " (" gives one "_" and ")" another. The titles are decoded from
    // UTF-8 first, so "ä" is one character and gives one "_".
    for (const auto& c : cases) EXPECT_EQ(pdfFileName(QString::fromUtf8(c.title)).toStdString(), c.file);
}

TEST(DeDay, DayMonthYearOrUnchanged) {
    EXPECT_EQ(deDay(QStringLiteral("2019-04-03")), QStringLiteral("03.04.2019"));
    EXPECT_EQ(deDay(QStringLiteral("2019-04")), QStringLiteral("2019-04"));
    EXPECT_EQ(deDay(QString()), QString());
}
