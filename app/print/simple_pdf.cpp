/*
 * Builds three kinds of PDF in two ways. The simple table and the health report add text, gaps and
 * tables to a PdfLayout in reading order and get the bytes from finish. The pedigree is painted
 * straight onto a single landscape page, because each box has a computed position: pedigreeBoxes
 * turns the cells into rectangles in the same order as the cells, and the painting loop pairs both
 * by index.
 */
#include "print/simple_pdf.h"

#include "print/pdf_layout.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace zelvori::print {

QByteArray buildSimpleTablePdf(const QString& title, const QStringList& headers, const std::vector<QStringList>& rows,
                               const QString& subtitle) {
    PdfLayout layout(headers.size() >= 6);
    layout.setHouseFooter(true);
    layout.addText(houseTitle(title), kTitleSize, true);
    // The gap belongs to the subtitle, so without one the table moves up by both the text and
    // these 4 pt.
    if (!subtitle.isEmpty()) {
        layout.addSpace(4);
        layout.addText(subtitle, 10);
    }
    layout.addSpace(8);
    PdfTable table;
    table.headers = headers;
    table.rows = rows;
    layout.addTable(table);
    return layout.finish(title);
}

QByteArray buildHealthReportPdf(const report::HealthReport& report) {
    PdfLayout layout(false);
    layout.setHouseFooter(true);
    layout.addText(houseTitle(report.title), kTitleSize, true);
    layout.addSpace(4);
    layout.addText(report.subtitle, 10);
    layout.addSpace(6);
    layout.addText(report.heading, 11, true);

    // The facts table has no headers, only label and value rows. Its first column is fixed at 110
    // pt, so the values line up at that distance from the labels.
    PdfTable facts;
    for (const auto& [label, value] : report.facts) facts.rows.push_back({label, value});
    facts.fixedWidths = {110, 0};
    facts.padY = 2;
    layout.addTable(facts);

    for (const auto& section : report.sections) {
        layout.addSpace(8);
        layout.addText(section.title, 11, true);
        // The headers are tested first, so a section without them prints its emptyText whatever
        // its rows hold. Headers without rows give a dash, and only headers with rows give a
        // table.
        if (section.headers.isEmpty()) {
            layout.addText(section.emptyText, 9);
        } else if (section.rows.empty()) {
            layout.addText(QStringLiteral("–"), 9);
        } else {
            PdfTable table;
            table.headers = section.headers;
            table.rows = section.rows;
            layout.addTable(table);
        }
    }
    layout.addSpace(12);
    layout.addText(report.footnote, 8);
    return layout.finish(report.title);
}

// Takes the span of the first generation 0 cell, raised to at least 1; a list without such a cell,
// or an empty one, also gives 1.
int pedigreeLeaves(const std::vector<pedigree::PedCell>& cells) {
    for (const auto& cell : cells)
        if (cell.gen == 0) return std::max(cell.span, 1);
    return 1;
}

// Only the left, top and width of the area are used, so boxes may reach below its bottom and the
// caller has to clip. With an area 800 wide at left 28 and generations 0 to 3, a column is 200
// wide and generation 3 starts at 28 + 3 × 200 = 628.
std::vector<QRectF> pedigreeBoxes(const std::vector<pedigree::PedCell>& cells, const QRectF& area) {
    // Starting at 0 keeps the divisor below at 1 or more, even for an empty list.
    int maxGen = 0;
    for (const auto& cell : cells) maxGen = std::max(maxGen, cell.gen);
    const double columnWidth = area.width() / (maxGen + 1);
    std::vector<QRectF> boxes;
    boxes.reserve(cells.size());
    // Placed by row rather than stacked, so a line that ends early (an
    // external or unknown parent) leaves later boxes beside their child.
    for (const auto& cell : cells)
        boxes.emplace_back(area.left() + std::max(cell.gen, 0) * columnWidth, area.top() + std::max(cell.row, 0) * kPedLeafHeight,
                           columnWidth, std::max(cell.span, 1) * kPedLeafHeight);
    return boxes;
}

QByteArray buildPedigreePdf(const QString& title, const std::vector<pedigree::PedCell>& cells) {
    // Width and height are swapped for landscape and must match the page layout set on the writer.
    const QSizeF page(kA4Height, kA4Width);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one painter unit is one point, so the margins, row heights and boxes can be used
    // as they are.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Zelvori"));
    writer.setTitle(title);
    // With zero page margins the painter's origin is the corner of the sheet; kPedMargin is
    // applied by hand in the rectangles below. The layout must be set before the painter starts
    // the page.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    QPainter p(&writer);
    const double width = page.width() - 2 * kPedMargin;
    const QFont titleFont = houseFont(kTitleSize, true);
    // Measured against the writer, so that the height fits the PDF's resolution and not the
    // screen's.
    const double titleHeight = QFontMetricsF(titleFont, &writer).height();
    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRectF(kPedMargin, kPedMargin, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, houseTitle(title));

    const QFont lineFont = houseFont(8);
    const QFont nameFont = houseFont(8, true);
    const double lineHeight = QFontMetricsF(lineFont, &writer).height();
    const double bottomHeight = lineHeight;
    const double bottom = page.height() - kPedMargin;
    // The chart gets what the title, an 8 pt gap and the bottom line leave free. Eight rows need 8
    // × 44 = 352 pt and fit; sixteen would need 704 pt, more than the whole page height.
    const QRectF area(kPedMargin, kPedMargin + titleHeight + 8, width, bottom - bottomHeight - (kPedMargin + titleHeight + 8));

    // What does not fit stays off the page rather than running onto a second one.
    p.save();
    // One point wider on each side, so the outlines of boxes on the edge are not cut in half.
    p.setClipRect(QRectF(kPedMargin - 1, area.top() - 1, width + 2, area.height() + 2));
    const auto boxes = pedigreeBoxes(cells, area);
    for (size_t i = 0; i < cells.size(); ++i) {
        const QRectF& box = boxes[i];
        p.setPen(QPen(QColor(117, 117, 117), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        const QRectF inner = box.adjusted(3, 3, -3, -3);
        const auto& lines = cells[i].lines;
        const double total = lines.size() * lineHeight;
        // Centres the lines in the box. If they are taller than the box, the offset stays 0, so
        // the first line remains at the top and only later ones run over.
        double y = inner.top() + std::max(0.0, (inner.height() - total) / 2);
        p.setPen(Qt::black);
        for (size_t l = 0; l < lines.size(); ++l) {
            p.setFont(l == 0 ? nameFont : lineFont);
            // Measures with the painter's current font, so the font must be set first: the bold
            // name needs more room than the other lines.
            const QString text = QFontMetricsF(p.font(), &writer).elidedText(QString::fromStdString(lines[l]), Qt::ElideRight, inner.width());
            p.drawText(QRectF(inner.left(), y, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += lineHeight;
        }
    }
    // Removes the clip, which would otherwise cut off the line at the bottom of the page.
    p.restore();

    p.setFont(lineFont);
    p.setPen(Qt::black);
    p.drawText(QRectF(kPedMargin, bottom - bottomHeight, width, bottomHeight), Qt::AlignLeft | Qt::AlignVCenter,
               confidentialText() + QStringLiteral(" (") + QString::number(pedigreeLeaves(cells)) + QLatin1Char(')'));
    // Ending the painter completes the PDF, so the buffer may be read only after this.
    p.end();
    QByteArray pdf = buffer.data();
    exactA4MediaBox(pdf);
    return pdf;
}

}  // namespace zelvori::print
