#pragma once
// Handing PDFs to the platform: the column chooser for a print table, and the
// save-or-print choice for a ready document.

#include "print/print_table.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace zelvori::screens {

using PdfBuildFn = std::function<QCoro::Task<QByteArray>()>;

// Lets the user choose the table's columns, then saves the report as a PDF or
// prints it. A table without rows (or with only its summary row) shows
// "Nichts zu drucken." instead. Completes when the output is done or the
// dialog was cancelled; failures of the platform end it with an exception.
QCoro::Task<> showPrintDialog(QWidget* context, print::PrintTable table);

// Save or print a PDF that `build` makes; `build` runs only when an output is
// chosen. The title names the document, the file and the print job.
QCoro::Task<> outputPdf(QWidget* context, PdfBuildFn build, QString title);

// Offers the bytes for saving under `fileName` (nothing happens when the user
// cancels the file dialog).
QCoro::Task<> savePdf(QByteArray pdf, QString fileName);
// Sends the bytes to the system's print dialog as job `jobName`.
QCoro::Task<> printPdf(QByteArray pdf, QString jobName);

}  // namespace zelvori::screens
