#pragma once
// Reads PDFs back in tests: pages, page sizes, text and rendered images.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>
#include <poppler-qt6.h>
#include <vector>

namespace zelvori::tests {

struct PdfWord {
    QString text;
    QRectF box;  // points, origin at the page's top left
};

struct PdfPage {
    QSizeF size;  // points
    QString text;
    std::vector<PdfWord> words;
};

inline std::vector<PdfPage> readPdf(const QByteArray& bytes) {
    std::vector<PdfPage> pages;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
    if (!doc) return pages;
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        PdfPage p;
        p.size = page->pageSizeF();
        p.text = page->text(QRectF());
        for (const auto& box : page->textList()) p.words.push_back({box->text(), box->boundingBox()});
        pages.push_back(std::move(p));
    }
    return pages;
}

inline QImage renderPdfPage(const QByteArray& bytes, int page, double dpi = 72) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
    if (!doc || page >= doc->numPages()) return {};
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    return doc->page(page)->renderToImage(dpi, dpi);
}

// The first word on the page that equals `text`, or nothing.
inline const PdfWord* findWord(const PdfPage& page, const QString& text) {
    for (const auto& w : page.words)
        if (w.text == text) return &w;
    return nullptr;
}

}  // namespace zelvori::tests
