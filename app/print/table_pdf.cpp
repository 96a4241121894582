/*
 * Turns a table and a set of chosen column ids into a PDF and makes a file name from a title.
 * buildTablePdf picks the visible columns first, because their number decides the orientation,
 * then sets header and footer and adds the body. deDay also formats the day in the page header's
 * stamp.
 */
#include "print/table_pdf.h"

#include "core/ids.h"
#include "print/pdf_layout.h"
#include "core/lang_forms.h"

#include <QRegularExpression>

namespace zelvori::print {

QString deDay(const QString& isoDay) {
    if (isoDay.size() < 10) return isoDay;
    return showDayParts(QStringView(isoDay).first(4), QStringView(isoDay).sliced(5, 2), QStringView(isoDay).sliced(8, 2));
}

QString pdfFileName(const QString& title) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString name = title;
    name.replace(other, QStringLiteral("_"));
    return name + QStringLiteral(".pdf");
}

QByteArray buildTablePdf(const PrintTable& table, const std::set<std::string>& chosen, const QDateTime& now) {
    std::vector<const PrintColumn*> visible;
    // The order comes from the table, not from the set, and chosen ids without a column are
    // ignored.
    for (const auto& column : table.columns)
        if (chosen.count(column.id)) visible.push_back(&column);

    const QDateTime local = now.toLocalTime();
    const QString stamp = deDay(QString::fromStdString(isoDay(local))) + QLatin1Char(' ') + local.toString(QStringLiteral("HH:mm"));

    PdfLayout layout(visible.size() >= 7);
    layout.setPageHeader(houseTitle(table.title), stamp);
    layout.setHouseFooter(true);

    PdfTable body;
    for (const PrintColumn* column : visible) {
        body.headers << column->header;
        body.weights.push_back(column->wide ? 1.4 : 1.0);
        body.align.push_back(column->wide ? Qt::AlignLeft : Qt::AlignHCenter);
    }
    for (const auto& [id, doc] : table.rows) {
        QStringList cells;
        // A column without a cell function still adds an empty string, so the cells stay lined up
        // with the headers.
        for (const PrintColumn* column : visible) cells << (column->cell ? column->cell(id, doc) : QString());
        body.rows.push_back(std::move(cells));
    }
    layout.addTable(body);
    return layout.finish(table.title);
}

}  // namespace zelvori::print
