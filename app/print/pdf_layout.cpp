/*
 * Lays out text, key and value lines, boxes and tables on A4 pages and returns them as PDF bytes.
 * The add methods measure at once and append an item holding its height and a paint function;
 * nothing is drawn until finish. It first assigns the items to pages by height, then paints them
 * with page header and footer, so the number of pages is known before the first footer is drawn.
 * Measuring and painting must use the same fonts, widths and wrapping, or text would leave its
 * reserved space.
 */
#include "print/pdf_layout.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>

namespace zelvori::print {

namespace {
const QColor kBorder{158, 158, 158};
const QColor kKeyGrey{97, 97, 97};
constexpr double kBoxPad = 8;
constexpr double kBoxGap = 2;    // between the entries of a box
constexpr double kBoxBelow = 6;
constexpr double kHeaderGap = 8;  // below the page header row
constexpr double kFooterGap = 6;  // above the footer row
constexpr double kSmallestCellScale = 0.7;  // a long word shrinks to this share of the size, then breaks

// How a cell's text fits its column: a word wider than the column (a
// 15-digit chip number) is set smaller, and where even that is too wide it
// breaks anywhere; never is text cut off at the cell's edge.
struct CellFit {
    QFont font;
    int wrap = Qt::TextWordWrap;
};

// Compares the widest single word with the column, as ordinary wrapping already handles several
// words. With a column of 80 and a word of 100, a 10 pt font becomes 10 × 0.8 × 0.98 = 7.84 pt and
// still wraps at words. With a column of 50 the scale stops at 0.7, the word would need 70, and so
// it may break anywhere.
CellFit fitCell(const QString& text, const QFont& font, double width, const PdfLayout& layout) {
    CellFit fit{font, Qt::TextWordWrap};
    // Also keeps a column without usable width from producing a zero or negative scale.
    if (text.isEmpty() || width <= 0) return fit;
    double widest = 0;
    const QFontMetricsF fm = layout.metrics(font);
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    if (widest <= width) return fit;
    const double scale = std::max(kSmallestCellScale, width / widest);
    // The extra 2 per cent leaves slack, since glyph widths need not shrink exactly in step with
    // the font size.
    fit.font.setPointSizeF(font.pointSizeF() * scale * 0.98);
    if (widest * scale > width) fit.wrap = Qt::TextWrapAnywhere;
    return fit;
}
}  // namespace

// Fixed columns take their width first and the others share the rest by weight; a missing weight
// counts as 1 and a fixed width of 0 means flexible. With a total of 500, a first column fixed at
// 100 and weights 1 and 3 for the next two, the widths are 100, 100 and 300.
std::vector<double> columnWidths(const PdfTable& table, double total) {
    size_t n = table.headers.size();
    // Rows may be longer than the header, so the longest one sets the number of columns.
    for (const auto& row : table.rows) n = std::max<size_t>(n, row.size());
    std::vector<double> widths(n, 0);
    double rest = total, weightSum = 0;
    for (size_t c = 0; c < n; ++c) {
        const double fixed = c < table.fixedWidths.size() ? table.fixedWidths[c] : 0;
        if (fixed > 0) {
            widths[c] = fixed;
            rest -= fixed;
        } else {
            weightSum += c < table.weights.size() ? table.weights[c] : 1.0;
        }
    }
    // Fixed widths may use up more than the total; flexible columns then get 0 instead of a
    // negative width.
    rest = std::max(rest, 0.0);
    for (size_t c = 0; c < n; ++c) {
        const double fixed = c < table.fixedWidths.size() ? table.fixedWidths[c] : 0;
        // Without any weight to share by, flexible columns stay at 0, which also avoids dividing
        // by zero.
        if (fixed > 0 || weightSum <= 0) continue;
        widths[c] = rest * (c < table.weights.size() ? table.weights[c] : 1.0) / weightSum;
    }
    return widths;
}

PdfLayout::PdfLayout(bool landscape, double margin) : _landscape(landscape), _margin(margin) {
    // The writer keeps a pointer to this buffer, so the buffer is made and opened first.
    _buffer = std::make_unique<QBuffer>();
    _buffer->open(QIODevice::WriteOnly);
    _writer = std::make_unique<QPdfWriter>(_buffer.get());
    _writer->setResolution(72);  // painter units are points
    _writer->setCreator(QStringLiteral("Zelvori"));
    // The page itself has no margins; _margin is added when positions are worked out, so painter
    // coordinates start at the paper's corner.
    _writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

// Defined here, where QBuffer and QPdfWriter are complete types, which unique_ptr needs to delete
// them.
PdfLayout::~PdfLayout() = default;

QSizeF PdfLayout::pageSize() const { return _landscape ? QSizeF(kA4Height, kA4Width) : QSizeF(kA4Width, kA4Height); }

double PdfLayout::bodyWidth() const { return pageSize().width() - 2 * _margin; }

// Measures against the PDF writer rather than the screen, so heights agree with what is later
// painted.
QFontMetricsF PdfLayout::metrics(const QFont& font) const { return QFontMetricsF(font, _writer.get()); }

// Empty text still takes one line, which keeps blank values from collapsing a row. The height
// limit of 1e6 is just large enough never to matter, and the width is kept at 1 or more.
double PdfLayout::textHeight(const QString& text, const QFont& font, double width) const {
    const QFontMetricsF fm = metrics(font);
    if (text.isEmpty()) return fm.height();
    return std::max(fm.height(), fm.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::TextWordWrap, text).height());
}

void PdfLayout::setPageHeader(const QString& left, const QString& right) {
    _headerLeft = left;
    _headerRight = right;
    _hasHeader = true;
}

// Depends on the two fonts alone, not on the texts, so finish can reserve the same height on every
// page.
double PdfLayout::headerHeight() const {
    if (!_hasHeader) return 0;
    return std::max(metrics(houseFont(kTitleSize, true)).height(), metrics(houseFont(9)).height());
}

double PdfLayout::footerHeight() const { return _footer != Footer::none ? metrics(houseFont(kFooterSize)).height() : 0; }

void PdfLayout::addText(const QString& text, double size, bool bold) {
    const QFont font = houseFont(size, bold);
    const double width = bodyWidth();
    Item item;
    item.height = textHeight(text, font, width);
    // Captures copies, because painting happens in finish, long after the arguments are gone.
    item.paint = [font, text, width, h = item.height](QPainter& p, double x, double y) {
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(x, y, width, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    };
    _items.push_back(std::move(item));
}

void PdfLayout::addKeyValue(const QString& label, const QString& value, double labelWidth, double after) {
    const QFont keyFont = houseFont(10);
    const QFont valueFont = houseFont(11, true);
    const double valueWidth = std::max(bodyWidth() - labelWidth, 1.0);
    const double keyH = textHeight(label, keyFont, labelWidth);
    const double valueH = textHeight(value, valueFont, valueWidth);
    // The label sits on the value's first line.
    const double shift = std::max(0.0, metrics(valueFont).ascent() - metrics(keyFont).ascent());
    Item item;
    item.height = std::max(keyH + shift, valueH);
    item.paint = [=](QPainter& p, double x, double y) {
        p.setFont(keyFont);
        p.setPen(kKeyGrey);
        p.drawText(QRectF(x, y + shift, labelWidth, keyH), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label);
        p.setFont(valueFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(x + labelWidth, y, valueWidth, valueH), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, value);
    };
    _items.push_back(std::move(item));
    if (after > 0) addSpace(after);
}

void PdfLayout::addBox(const QString& title, const QStringList& entries) {
    const QFont titleFont = houseFont(11.5, true);
    const QFont entryFont = houseFont(10);
    const double inner = std::max(bodyWidth() - 2 * kBoxPad, 1.0);
    QStringList shown;
    // Blank entries are dropped before measuring, so they leave no gap in the box.
    for (const auto& e : entries)
        if (!e.trimmed().isEmpty()) shown << e;
    const double titleH = textHeight(title, titleFont, inner);
    std::vector<double> heights;
    // The painter below walks down by the same steps. A title 14 high with two entries of 12 gives
    // 8 + 14 + 2 + 12 + 2 + 12 + 8 = 58.
    double h = kBoxPad + titleH;
    for (const auto& e : shown) {
        heights.push_back(textHeight(e, entryFont, inner));
        h += kBoxGap + heights.back();
    }
    h += kBoxPad;
    Item item;
    item.height = h;
    const double width = bodyWidth();
    item.paint = [=](QPainter& p, double x, double y) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kBorder, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the whole line stays within the item's area.
        p.drawRoundedRect(QRectF(x + 0.5, y + 0.5, width - 1, h - 1), 4, 4);
        p.restore();
        double at = y + kBoxPad;
        p.setPen(Qt::black);
        p.setFont(titleFont);
        p.drawText(QRectF(x + kBoxPad, at, inner, titleH), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
        at += titleH;
        p.setFont(entryFont);
        for (size_t i = 0; i < heights.size(); ++i) {
            at += kBoxGap;
            p.drawText(QRectF(x + kBoxPad, at, inner, heights[i]), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       shown[int(i)]);
            at += heights[i];
        }
    };
    _items.push_back(std::move(item));
    // The gap is an item of its own rather than part of the box, so it neither pushes the box to a
    // new page nor opens one.
    addSpace(kBoxBelow);
}

// Marked as space so that finish can drop it at the top of a page.
void PdfLayout::addSpace(double points) {
    Item item;
    item.height = points;
    item.space = true;
    _items.push_back(std::move(item));
}

void PdfLayout::addTable(const PdfTable& table) {
    const std::vector<double> widths = columnWidths(table, bodyWidth());
    const QFont headFont = houseFont(table.headerSize, true);
    const QFont bodyFont = houseFont(table.bodySize);
    auto alignOf = [&table](size_t c) -> Qt::Alignment { return c < table.align.size() ? table.align[c] : Qt::AlignLeft; };

    auto makeRow = [&](const QStringList& cells, bool header) {
        const QFont& font = header ? headFont : bodyFont;
        double h = 0;
        std::vector<CellFit> fits;
        for (size_t c = 0; c < widths.size(); ++c) {
            const QString text = c < size_t(cells.size()) ? cells[int(c)] : QString();
            const double inner = widths[c] - 2 * table.padX;
            fits.push_back(fitCell(text, font, inner, *this));
            const CellFit& f = fits.back();
            const QFontMetricsF fm = metrics(f.font);
            // A row is at least one line of the table's normal font high, even where its text is
            // empty or was set smaller.
            const double th = text.isEmpty() ? metrics(font).height()
                                             : std::max(metrics(font).height(),
                                                        fm.boundingRect(QRectF(0, 0, std::max(inner, 1.0), 1e6), f.wrap, text).height());
            h = std::max(h, th);
        }
        Item item;
        item.height = h + 2 * table.padY;
        std::vector<Qt::Alignment> aligns;
        // Alignments are looked up now, since alignOf refers to the caller's table, which may be
        // gone when the row is painted.
        for (size_t c = 0; c < widths.size(); ++c) aligns.push_back(alignOf(c));
        item.paint = [cells, header, fits, widths, aligns, padX = table.padX, padY = table.padY, rowH = item.height](QPainter& p, double x, double y) {
            for (size_t c = 0; c < widths.size(); ++c) {
                const QRectF cell(x, y, widths[c], rowH);
                if (header) p.fillRect(cell, kHeaderFill);
                p.setPen(QPen(kBorder, 0.5));
                p.drawRect(cell);
                p.setPen(Qt::black);
                const QString text = c < size_t(cells.size()) ? cells[int(c)] : QString();
                p.setFont(fits[c].font);
                p.drawText(cell.adjusted(padX, padY, -padX, -padY), aligns[c] | Qt::AlignVCenter | fits[c].wrap, text);
                // Moves on the function's own copy of x, so painting the same header row again
                // starts at the left edge once more.
                x += widths[c];
            }
        };
        return item;
    };

    int headerIndex = -1;
    if (!table.headers.isEmpty()) {
        Item head = makeRow(table.headers, true);
        // Keeps the header from standing alone at the foot of a page; a table without rows has
        // nothing to keep it with.
        head.keepWithNext = !table.rows.empty();
        headerIndex = int(_items.size());
        _items.push_back(std::move(head));
    }
    for (const auto& row : table.rows) {
        Item item = makeRow(row, false);
        // Holds the header's position in _items, which stays valid because items are only
        // appended. Without headers it is -1 and nothing is repeated.
        item.repeatAfterBreak = headerIndex;
        _items.push_back(std::move(item));
    }
}

QByteArray PdfLayout::finish(const QString& docName) {
    const QSizeF page = pageSize();
    const double top = _margin + (_hasHeader ? headerHeight() + kHeaderGap : 0);
    const double bottom = page.height() - _margin - (_footer != Footer::none ? footerHeight() + kFooterGap : 0);

    // Place every item on a page; a row that does not fit starts the next page,
    // below its table's header row again.
    std::vector<std::vector<std::pair<int, double>>> pages(1);
    double y = top;
    for (size_t i = 0; i < _items.size(); ++i) {
        const Item& item = _items[i];
        if (item.space) {
            // Space at the top of a page is skipped, so pages start flush and a gap before a break
            // does not carry over.
            if (!pages.back().empty()) y += item.height;
            continue;
        }
        // A header counts together with its first row: if it fits but the row does not, both move
        // to the next page.
        const double need = item.height + (item.keepWithNext && i + 1 < _items.size() ? _items[i + 1].height : 0);
        // An item taller than a page is still placed on an empty one; without the second condition
        // it would leave blank pages behind it.
        if (y + need > bottom && !pages.back().empty()) {
            pages.emplace_back();
            y = top;
            // The header is placed by its index a second time, and its height pushes the row down.
            if (item.repeatAfterBreak >= 0) {
                pages.back().push_back({item.repeatAfterBreak, y});
                y += _items[size_t(item.repeatAfterBreak)].height;
            }
        }
        pages.back().push_back({int(i), y});
        y += item.height;
    }

    _writer->setTitle(docName);
    QPainter painter(_writer.get());
    const int count = int(pages.size());
    const double width = bodyWidth();
    for (int n = 0; n < count; ++n) {
        // The first page is already open once the painter starts on the writer, so a new one is
        // requested from the second on.
        if (n > 0) _writer->newPage();
        if (_hasHeader) {
            const double h = headerHeight();
            painter.setPen(Qt::black);
            painter.setFont(houseFont(kTitleSize, true));
            painter.drawText(QRectF(_margin, _margin, width, h), Qt::AlignLeft | Qt::AlignVCenter, _headerLeft);
            painter.setFont(houseFont(9));
            painter.drawText(QRectF(_margin, _margin, width, h), Qt::AlignRight | Qt::AlignVCenter, _headerRight);
        }
        for (const auto& [index, at] : pages[size_t(n)]) _items[size_t(index)].paint(painter, _margin, at);
        if (_footer != Footer::none) {
            const double h = footerHeight();
            const QRectF row(_margin, page.height() - _margin - h, width, h);
            painter.setPen(Qt::black);
            painter.setFont(houseFont(kFooterSize));
            // The confidential text belongs to the house footer; other footers carry the page
            // number alone.
            if (_footer == Footer::house) painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, confidentialText());
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, pageText(n + 1, count));
        }
    }
    // Must come before the buffer is read, because the writer completes the PDF when painting
    // ends.
    painter.end();
    QByteArray pdf = _buffer->data();
    exactA4MediaBox(pdf);
    return pdf;
}

}  // namespace zelvori::print
