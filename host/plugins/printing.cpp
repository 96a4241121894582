/*
 * Prints a PDF by drawing each page as an image onto the printer the user picks. The channel
 * handler checks the arguments, calls the backend and replies once it returns, so with the default
 * backend the reply waits for the dialog and the drawing.
 */
#include "plugins/plugins.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <poppler-qt6.h>

namespace zelvori::host {

namespace {
bool printWithDialog(QWidget* parent, const QString& path, const QString& name) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    // An unreadable or password-locked file gives false before any dialog opens, the same answer
    // as a cancel.
    if (!doc || doc->isLocked()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(name);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    QPainter painter(&printer);
    const int dpi = printer.resolution();
    for (int i = 0; i < doc->numPages(); ++i) {
        // The painter starts on the first sheet, so only later pages need a new one. It comes
        // before the page is loaded: a page that fails leaves its sheet blank.
        if (i > 0) printer.newPage();
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (!page) continue;
        const QImage image = page->renderToImage(dpi, dpi);
        const QRect target = painter.viewport();
        QSize size = image.size();
        // Fits the page without distortion: 1000x2000 in a 1500x1500 area becomes 750x1500.
        size.scale(target.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(target.topLeft(), size), image);
    }
    return true;
}
}  // namespace

void registerPrintingPlugin(PluginRegistrar* registrar, PrintingBackend backend) {
    QWidget* parent = registrar->view();
    if (!backend.printPdf) backend.printPdf = [parent](const QString& path, const QString& name) { return printWithDialog(parent, path, name); };
    registrar->setMethodHandler(engine::kPrintingChannel, [backend](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        if (method != "printPdf") return reply(nullptr, {"unimplemented", method});
        // A missing key or a value that is no string reads as empty. That is an error for the
        // path, but allowed for the name.
        auto get = [&](const char* k) {
            return args.is_object() && args.contains(k) && args[k].is_string() ? QString::fromStdString(args[k].get<std::string>()) : QString();
        };
        const QString path = get("path");
        if (path.isEmpty()) return reply(nullptr, {"bad-args", "path missing"});
        reply(backend.printPdf(path, get("name")), {});
    });
}

}  // namespace zelvori::host
