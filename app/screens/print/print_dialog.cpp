/*
 * Turns a print table or a ready-made PDF into a saved file or a print job. Both dialog functions
 * are coroutines: they open a dialog, suspend until it closes with an answer, build the PDF only
 * then, and pass the bytes to savePdf or printPdf. Those two write the bytes to disk and talk to
 * the platform over its channels, one before writing, to learn the path, the other after, to hand
 * the path over. Platform and write failures travel as exceptions through the awaiting coroutines
 * to the caller, while cancelling simply completes the task.
 */
#include "screens/print/print_dialog.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "print/table_pdf.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>
#include <set>
#include <stdexcept>

namespace zelvori::screens {

namespace {

// Results passed to done(). The callers compare against the two output values only, so any other
// result, 1 included, ends without output.
enum Answer { kAnswerNone = 0, kAnswerPdf = 2, kAnswerPrint = 3 };

// Joins code and message as "code: message", or gives the bare code when the message is empty. It
// returns the exception, so the throw stays visible at the call site.
std::runtime_error platformError(const PlatformResult& result) {
    return std::runtime_error(result.error.code + (result.error.message.empty() ? std::string() : ": " + result.error.message));
}

// Abbrechen, Als PDF speichern, Drucken; the two outputs close the dialog with their answer.
std::pair<QPushButton*, QPushButton*> addOutputButtons(ZelvDialog* d) {
    auto* cancel = styledButton(tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* pdf = styledButton(tr("btn.pdf", "Als PDF speichern"), kTextButton);
    pdf->setObjectName(QStringLiteral("pdfButton"));
    pdf->setIcon(QIcon::fromTheme(QStringLiteral("application-pdf")));
    auto* print = styledButton(tr("btn.print", "Drucken"), kFilled);
    print->setObjectName(QStringLiteral("printButton"));
    print->setIcon(QIcon::fromTheme(QStringLiteral("printer")));
    print->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, d, [d] { d->done(kAnswerNone); });
    QObject::connect(pdf, &QPushButton::clicked, d, [d] { d->done(kAnswerPdf); });
    QObject::connect(print, &QPushButton::clicked, d, [d] { d->done(kAnswerPrint); });
    d->addAction(cancel);
    d->addAction(pdf);
    d->addAction(print);
    // Returned so that showPrintDialog can disable both while no column is ticked; outputPdf
    // ignores them.
    return {pdf, print};
}

}  // namespace

// Bytes and name are taken by value because the coroutine suspends at the file dialog, and
// references could dangle by then.
QCoro::Task<> savePdf(QByteArray pdf, QString fileName) {
    engine::Value filters = engine::Value::array();
    filters.push_back("PDF (*.pdf)");
    engine::Value args = engine::Value::object();
    args["title"] = tr("btn.pdf", "Als PDF speichern").toStdString();
    args["suggestedName"] = fileName.toStdString();
    args["filters"] = filters;
    args["directory"] = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    const PlatformResult result = co_await callPlatform(engine::kFileSelectorChannel, "saveFile", args);
    if (!result.ok()) throw platformError(result);
    // Null and an empty string both count as cancelled. The task then completes normally, so a
    // caller cannot tell this from a finished save.
    if (!result.value.is_string() || result.value.get<std::string>().empty()) co_return;  // the user kept nothing

    QSaveFile file(QString::fromStdString(result.value.get<std::string>()));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an existing file as it was. Comparing the count with the size catches
    // both a short write and -1.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

QCoro::Task<> printPdf(QByteArray pdf, QString jobName) {
    // The printing facility reads a file; it lives until the job was handed over.
    QTemporaryDir dir;
    if (!dir.isValid()) throw std::runtime_error("no temporary folder for printing");
    // The job name is turned into a file name for the path only; the platform still gets it
    // unchanged as "name".
    const QString path = dir.filePath(print::pdfFileName(jobName));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
    engine::Value args = engine::Value::object();
    args["path"] = path.toStdString();
    args["name"] = jobName.toStdString();
    // dir is a local of the coroutine, so the folder survives this suspension and is removed on
    // return or throw. The receiver must have read the file before it replies.
    const PlatformResult result = co_await callPlatform(engine::kPrintingChannel, "printPdf", args);
    if (!result.ok()) throw platformError(result);
}

QCoro::Task<> showPrintDialog(QWidget* context, print::PrintTable table) {
    if (print::nothingToPrint(table)) {
        showToast(context, tr("ui.nichts_zu_drucken_94", "Nichts zu drucken."));
        co_return;
    }
    // Shared between the checkbox handlers and this coroutine, because the set is still read after
    // the dialog, which deletes itself on close, is gone.
    auto chosen = std::make_shared<std::set<std::string>>();
    for (const auto& column : table.columns) chosen->insert(column.id);

    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("printColumnsDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(tr("ux.spalten_waehlen_53", "Spalten wählen – {p1}", Doc{{"p1", table.title.toStdString()}}));
    // The local print hides only the plain name: print::buildTablePdf further down still finds the
    // namespace, since lookup before :: skips variables.
    auto [pdf, print] = addOutputButtons(d);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const auto& column : table.columns) {
        auto* box = new QCheckBox(column.header, list);
        box->setObjectName(QString::fromStdString("column_" + column.id));
        // Set before the connect, so the initial tick does not run the handler.
        box->setChecked(chosen->count(column.id) > 0);
        QObject::connect(box, &QCheckBox::toggled, box, [chosen, id = column.id, pdf = pdf, print = print](bool on) {
            if (on) chosen->insert(id);
            else chosen->erase(id);
            pdf->setEnabled(!chosen->empty());
            print->setEnabled(!chosen->empty());
        });
        rows->addWidget(box);
    }
    rows->addStretch();
    d->setScrollable(true);
    d->setContent(list);

    const int answer = co_await ZelvDialog::openAndWait(d);
    // Cancel stays enabled with no box ticked, so the set can be empty here.
    if (chosen->empty()) co_return;
    if (answer == kAnswerPdf) {
        // The time is taken when the output is made, not when the dialog opened.
        co_await savePdf(print::buildTablePdf(table, *chosen, zelvori::now()), print::pdfFileName(table.title));
    } else if (answer == kAnswerPrint) {
        co_await printPdf(print::buildTablePdf(table, *chosen, zelvori::now()), QStringLiteral("Zelvori – ") + table.title);
    }
}

QCoro::Task<> outputPdf(QWidget* context, PdfBuildFn build, QString title) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("outputPdfDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(title);
    if (QLabel* label = d->titleLabel()) {
        // At most two lines, cut with an ellipsis. Measured in the font the
        // style sheets give the title, which the label has only once polished,
        // and with room for the label's margins.
        label->setWordWrap(true);
        label->ensurePolished();
        const QFontMetrics fm(label->font());
        const QMargins margins = label->contentsMargins();
        // The label may not have its final width before the dialog is shown, so 320 is the floor:
        // a width of 300 with margins of 10 on each side gives 280, and 320 is used.
        const int width = std::max(label->width() - margins.left() - margins.right(), 320);
        // elidedText measures one line, so two lines count as double the width. Word wrap can
        // leave a gap at the end of the first line, hence four average characters are held back:
        // with width 320 and 8 pixels each, 640 - 32 = 608.
        label->setText(fm.elidedText(title, Qt::ElideRight, 2 * width - fm.averageCharWidth() * 4));
        label->setMaximumHeight(2 * fm.lineSpacing() + margins.top() + margins.bottom() + 2);
        label->setToolTip(title);
    }
    addOutputButtons(d);

    const int answer = co_await ZelvDialog::openAndWait(d);
    // Leaves before build is called, so cancelling costs no PDF.
    if (answer != kAnswerPdf && answer != kAnswerPrint) co_return;
    if (!build) co_return;
    const QByteArray bytes = co_await build();
    if (answer == kAnswerPdf) co_await savePdf(bytes, print::pdfFileName(title));
    else co_await printPdf(bytes, title);
}

}  // namespace zelvori::screens
