#pragma once
// The table report: a PrintTable with the chosen columns as a house-style PDF.

#include "print/print_table.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <set>
#include <string>

namespace zelvori::print {

// Portrait up to 6 visible columns, landscape from 7. The page header carries
// the title and the stamp of `now` (local "dd.mm.yyyy HH:MM").
QByteArray buildTablePdf(const PrintTable& table, const std::set<std::string>& chosen, const QDateTime& now);

// "dd.mm.yyyy" of an ISO day; a text shorter than 10 characters stays as it is.
QString deDay(const QString& isoDay);

// The file name for a document title: every run of characters other than
// A-Z, a-z, 0-9, "_" and "-" becomes one "_", then ".pdf".
QString pdfFileName(const QString& title);

}  // namespace zelvori::print
