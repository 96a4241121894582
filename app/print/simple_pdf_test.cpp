/*
 * Checks the simple table, the health report and the pedigree chart by building each PDF and
 * reading back its page size, text and word positions. The pedigree tests also call pedigreeBoxes
 * directly, so the box geometry is checked with exact numbers apart from the drawing. Their cells
 * come either from fullTree, which makes a complete tree, or from a hand-written list with a
 * branch that ends early.
 */
#include "print/simple_pdf.h"
#include "testing/test_support.h"

#include "print/pdf_theme.h"
#include "print/testing/pdf_probe.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::print;
using pedigree::PedCell;

namespace {

// Gives n distinct headers, "Kopf0" onwards, so that a test can choose the column count alone.
QStringList headers(int n) {
    QStringList h;
    for (int i = 0; i < n; ++i) h << QStringLiteral("Kopf%1").arg(i);
    return h;
}

bool landscape(const tests::PdfPage& page) { return page.size.width() > page.size.height(); }

// A full pedigree of `generations` columns in depth-first order.
void fullTree(std::vector<PedCell>& out, int gen, int generations, int row, const std::string& name) {
    // The span halves with each generation down to 1 for the last. With four generations it is 8,
    // 4, 2 and 1.
    const int span = 1 << (generations - 1 - gen);
    out.push_back({gen, span, {name, "2019"}, row});
    if (gen + 1 >= generations) return;
    fullTree(out, gen + 1, generations, row, name + "V");
    // The second parent starts half a span lower, beside the rows the first one fills: under a
    // root with span 8 the V branch takes rows 0 to 3 and the M branch rows 4 to 7. The letters
    // added to the name record the path, so "DVVV" is the topmost leaf.
    fullTree(out, gen + 1, generations, row + span / 2, name + "M");
}

}  // namespace

TEST(SimpleTablePdf, OrientationTitleSubtitleAndFooter) {
    struct Case { const char* what; int headers; bool landscape; };
    // Five and six headers lie on either side of the switch to landscape.
    const Case cases[] = {{"five headers", 5, false}, {"six headers", 6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pages = tests::readPdf(buildSimpleTablePdf(QStringLiteral("Zuchtplan"), headers(c.headers), {{"a", "b"}}, QStringLiteral("Saison 2025")));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(landscape(pages[0]), c.landscape);
        EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Zelvori · Zuchtplan")));
        EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Saison 2025")));
        EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Seite 1/1")));
        EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Vertraulich")));
    }
}

// The two documents differ only in the subtitle, so any shift of the header word comes from it.
TEST(SimpleTablePdf, EmptySubtitleGoesStraightToTheTable) {
    const auto with = tests::readPdf(buildSimpleTablePdf(QStringLiteral("Plan"), {QStringLiteral("Kopf")}, {}, QStringLiteral("Unter")));
    const auto without = tests::readPdf(buildSimpleTablePdf(QStringLiteral("Plan"), {QStringLiteral("Kopf")}, {}));
    const auto* a = tests::findWord(with[0], QStringLiteral("Kopf"));
    const auto* b = tests::findWord(without[0], QStringLiteral("Kopf"));
    // findWord returns a pointer, and both must be checked before their boxes are read.
    ASSERT_TRUE(a && b);
    EXPECT_LT(b->box.top(), a->box.top());
    const auto* title = tests::findWord(without[0], QStringLiteral("Plan"));
    ASSERT_TRUE(title);
    // 8 pt of space plus the header cell's 3 pt of inner spacing, give or take the line gap.
    EXPECT_NEAR(b->box.top() - title->box.bottom(), 11, 4);
}

TEST(HealthReportPdf, SectionsFactsAndFootnote) {
    report::HealthReport r;
    r.title = QStringLiteral("Gesundheitsbericht: Bärli");
    r.subtitle = QStringLiteral("Zeitraum: 01.01.2025 – 31.03.2025");
    r.heading = QStringLiteral("Stammdaten");
    r.facts = {{QStringLiteral("Rasse"), QStringLiteral("Alaskan Husky")}, {QStringLiteral("Chip"), QStringLiteral("276098")}};
    // The three sections cover the three ways a section can print: headers without rows, no
    // headers but an empty text, and headers with a row.
    r.sections.push_back({QStringLiteral("Gewicht"), {QStringLiteral("Datum"), QStringLiteral("kg")}, {}, {}});
    r.sections.push_back({QStringLiteral("Läufigkeit"), {}, {}, QStringLiteral("Keine Einträge im Zeitraum.")});
    r.sections.push_back({QStringLiteral("Impfungen"), {QStringLiteral("Datum"), QStringLiteral("Art")}, {{QStringLiteral("03.02.2025"), QStringLiteral("Tollwut")}}, {}});
    r.footnote = QStringLiteral("Angaben aus der Kennel-Dokumentation. Kein Ersatz für eine tierärztliche Diagnose.");
    const auto pages = tests::readPdf(buildHealthReportPdf(r));
    ASSERT_EQ(pages.size(), 1u);
    const auto& page = pages[0];
    EXPECT_FALSE(landscape(page));

    for (const char* text : {"Zelvori · Gesundheitsbericht: Bärli", "Zeitraum: 01.01.2025 – 31.03.2025", "Stammdaten", "Alaskan Husky",
                             "Keine Einträge im Zeitraum.", "Tollwut", "Kein Ersatz für eine tierärztliche Diagnose.", "Seite 1/1"})
        EXPECT_TRUE(page.text.contains(QString::fromUtf8(text))) << text;
    // The section with headers and no rows shows a dash between its title and the next section.
    const int weight = page.text.indexOf(QStringLiteral("Gewicht"));
    // The search starts at the section title, because the period in the subtitle already contains
    // the same dash further up.
    const int dash = page.text.indexOf(QStringLiteral("–"), weight);
    EXPECT_GT(weight, 0);
    EXPECT_LT(dash, page.text.indexOf(QStringLiteral("Läufigkeit")));
    // The fact values start in a second column 110 pt to the right of the labels.
    const auto* label = tests::findWord(page, QStringLiteral("Rasse"));
    const auto* value = tests::findWord(page, QStringLiteral("Alaskan"));
    ASSERT_TRUE(label && value);
    EXPECT_NEAR(value->box.left() - label->box.left(), 110, 1);
}

TEST(PedigreePdf, DogWithoutParentsIsOneBox) {
    const std::vector<PedCell> cells = {{0, 1, {"Aki", "2020"}, 0}};
    // The width is that of a landscape A4 page without its two margins: 841.89 − 2 × 28 = 785.89.
    const auto boxes = pedigreeBoxes(cells, QRectF(28, 60, 785.89, 500));
    ASSERT_EQ(boxes.size(), 1u);
    // A single generation takes the full width, but the height stays at one row and does not
    // stretch to the 500 pt of the area.
    EXPECT_DOUBLE_EQ(boxes[0].height(), 44);
    EXPECT_DOUBLE_EQ(boxes[0].width(), 785.89);
    const auto pages = tests::readPdf(buildPedigreePdf(QStringLiteral("Ahnentafel Aki"), cells));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(landscape(pages[0]));
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Zelvori · Ahnentafel Aki")));
    // The number in parentheses is the leaf count, 1 for a dog without parents.
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Kennels bestimmt. (1)")));
    // The chart draws its own bottom line, which has no page number, unlike the house footer of
    // the other documents.
    EXPECT_FALSE(pages[0].text.contains(QStringLiteral("Seite")));
}

TEST(PedigreePdf, FourFullGenerations) {
    std::vector<PedCell> cells;
    fullTree(cells, 0, 4, 0, "D");
    // 1 + 2 + 4 + 8 cells for four full generations.
    ASSERT_EQ(cells.size(), 15u);
    const QRectF area(28, 60, 800, 500);
    const auto boxes = pedigreeBoxes(cells, area);
    // The root spans all eight leaves, 8 × 44 = 352, and four columns share the 800 pt width, 200
    // each.
    EXPECT_DOUBLE_EQ(boxes[0].height(), 352);
    EXPECT_DOUBLE_EQ(boxes[0].width(), 200);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].gen != 3) continue;
        EXPECT_DOUBLE_EQ(boxes[i].height(), 44);
        // Three columns of 200 pt lie to the left of the last generation.
        EXPECT_DOUBLE_EQ(boxes[i].left(), 28 + 600);
        EXPECT_DOUBLE_EQ(boxes[i].top(), 60 + 44 * cells[i].row);
    }
    const QByteArray pdf = buildPedigreePdf(QStringLiteral("Ahnentafel"), cells);
    const auto pages = tests::readPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("(8)")));
    // The root's name sits in the middle of its 352-pt box, level with the gap between rows 3 and 4.
    const auto* root = tests::findWord(pages[0], QStringLiteral("D"));
    const auto* top = tests::findWord(pages[0], QStringLiteral("DVVV"));
    ASSERT_TRUE(root && top);
    // The middle of the root box is 176 pt below the chart's top and that of the first leaf box 22
    // pt, which makes 154. Both cells have two lines, so their names sit equally far above the
    // middle.
    EXPECT_GT(root->box.top() - top->box.top(), 150);
    EXPECT_LT(root->box.top() - top->box.top(), 190);
}

// The root spans three rows: one for the sire, whose line ends there, and two for the dam.
// Stacking each column from the top would put the dam's parents at row 0, beside the sire.
TEST(PedigreePdf, ExternalSireKeepsTheDamsParentsBesideTheDam) {
    // Sire external (ends at generation 1), dam with two parents.
    const std::vector<PedCell> cells = {
        {0, 3, {"Kira"}, 0},
        {1, 1, {"Fremder Rüde", "Nordkennel"}, 0},
        {1, 2, {"Mama"}, 1},
        {2, 1, {"Oma-Vater"}, 1},
        {2, 1, {"Oma-Mutter"}, 2},
    };
    const QRectF area(0, 0, 300, 400);
    const auto boxes = pedigreeBoxes(cells, area);
    // The dam is in row 1, so her box starts at 1 × 44 and must not depend on the sire having
    // parents.
    EXPECT_DOUBLE_EQ(boxes[2].top(), 44);
    EXPECT_DOUBLE_EQ(boxes[3].top(), boxes[2].top());
    // Her second parent sits in row 2 and ends at 3 × 44 = 132, just as her own box does with 44 +
    // 2 × 44.
    EXPECT_DOUBLE_EQ(boxes[4].bottom(), boxes[2].bottom());
    const QByteArray pdf = buildPedigreePdf(QStringLiteral("Ahnentafel Kira"), cells);
    const auto pages = tests::readPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    // With three generations a column on the page is about 262 pt wide, so the name is expected in
    // full and not shortened.
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Fremder Rüde")));

    // The rendered chart, kept for the documentation.
    const QImage image = tests::renderPdfPage(pdf, 0, 100);
    ASSERT_FALSE(image.isNull());
    QDir().mkpath(tests::binaryPath(QStringLiteral("screenshots")));
    image.save(tests::binaryPath(QStringLiteral("screenshots/pedigree_pdf.png")));
}
