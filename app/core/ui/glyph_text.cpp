#include "core/ui/glyph_text.h"

namespace zelvori {

QString zelvGlyph(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

std::vector<GlyphRun> GlyphText::runs(const QString& text) {
    std::vector<GlyphRun> out;
    QString buffer;
    // toUcs4 joins valid surrogate pairs, so emoji pass through whole.
    for (char32_t cp : text.toUcs4()) {
        if (_glyph(cp)) {
            if (!buffer.isEmpty()) out.push_back({buffer, false});
            buffer.clear();
            out.push_back({zelvGlyph(cp), true});
        } else {
            buffer += QString::fromUcs4(&cp, 1);
        }
    }
    if (!buffer.isEmpty()) out.push_back({buffer, false});
    return out;
}

QString GlyphText::richText(const QString& text) {
    const auto parts = runs(text);
    bool any = false;
    for (const auto& r : parts) any = any || r.glyph;
    if (!any) return text;
    QString html;
    for (const auto& r : parts) {
        if (r.glyph) html += QStringLiteral("<span style=\"font-family:'ZelvIcons'\">") + r.text + QStringLiteral("</span>");
        else html += r.text.toHtmlEscaped();
    }
    return html;
}

GlyphText::GlyphText(const QString& text, QWidget* parent) : QLabel(parent) { setGlyphText(text); }

void GlyphText::setGlyphText(const QString& text) {
    const QString rich = richText(text);
    setTextFormat(rich == text ? Qt::PlainText : Qt::RichText);
    setText(rich);
}

}  // namespace zelvori
