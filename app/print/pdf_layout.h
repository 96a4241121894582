#pragma once
// A small flowing layout for house-style PDFs, in points: text lines, spaces
// and tables run down the body of each page and continue on the next; an
// optional header row and the house footer repeat on every page.

#include "print/pdf_theme.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPdfWriter;
class QBuffer;

namespace zelvori::print {

struct PdfTable {
    QStringList headers;                  // no header row when empty
    std::vector<QStringList> rows;
    std::vector<double> weights;          // flexible share of each column (1.0 when missing)
    std::vector<double> fixedWidths;      // > 0: the column's width in points
    std::vector<Qt::Alignment> align;     // horizontal alignment (left when missing)
    double padX = 4;
    double padY = 3;
    double headerSize = kHeaderCellSize;  // bold on the house fill
    double bodySize = 9;
};

// Column widths for `total` points: fixed widths first, the rest shared by weight.
std::vector<double> columnWidths(const PdfTable& table, double total);

class PdfLayout {
public:
    // A4 portrait or landscape with the same margin on every side.
    explicit PdfLayout(bool landscape, double margin = kHouseMargin);
    ~PdfLayout();

    QSizeF pageSize() const;
    double margin() const { return _margin; }
    double bodyWidth() const;

    // A header row on every page: left text in 14 pt bold, right text in 9 pt.
    void setPageHeader(const QString& left, const QString& right);
    // The house footer (confidentiality text, "Seite p/n") on every page.
    void setHouseFooter(bool on) { _footer = on ? Footer::house : Footer::none; }
    // Only "Seite p/n", right-aligned, on every page.
    void setPageNumberFooter() { _footer = Footer::pageOnly; }

    void addText(const QString& text, double size, bool bold = false);
    // The label (10 pt, dark grey) in a column `labelWidth` wide, the value
    // (11 pt bold) beside it, `after` points below.
    void addKeyValue(const QString& label, const QString& value, double labelWidth = 100, double after = 3);
    // A grey rounded frame over the body width with 8 pt inside: the title in
    // 11.5 pt bold, then each entry that is not blank in 10 pt, 2 pt apart;
    // 6 pt below it. Entries may hold line breaks.
    void addBox(const QString& title, const QStringList& entries);
    void addSpace(double points);
    void addTable(const PdfTable& table);

    // Lays out, paints and returns the PDF.
    QByteArray finish(const QString& docName);

    QFontMetricsF metrics(const QFont& font) const;

private:
    struct Item {
        double height = 0;
        bool space = false;
        bool keepWithNext = false;
        int repeatAfterBreak = -1;  // the table header to repeat when this row starts a page
        std::function<void(QPainter&, double x, double y)> paint;
    };
    double headerHeight() const;
    double footerHeight() const;
    double textHeight(const QString& text, const QFont& font, double width) const;

    enum class Footer { none, house, pageOnly };

    bool _landscape;
    double _margin;
    Footer _footer = Footer::none;
    QString _headerLeft, _headerRight;
    bool _hasHeader = false;
    std::vector<Item> _items;
    std::unique_ptr<QBuffer> _buffer;
    std::unique_ptr<QPdfWriter> _writer;
};

}  // namespace zelvori::print
