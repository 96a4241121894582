#include "core/ui/glyph_text.h"

#include "core/ui/icons.h"

#include <QBuffer>
#include <QEvent>
#include <QFontMetrics>
#include <QPixmap>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace zelvori {

namespace {

// The icon as an inline PNG, so the label needs no resource of its own.
// Drawn and encoded once per look: lists show the same few icons on hundreds of entries.
QString iconImage(std::string_view name, const QColor& color, int px, qreal dpr) {
    static std::map<std::tuple<std::string, QRgb, int, qreal>, QString> drawn;
    const auto key = std::make_tuple(std::string(name), color.rgba(), px, dpr);
    if (auto it = drawn.find(key); it != drawn.end()) return it->second;
    const QPixmap pm = zelvIconPixmap(name, color, px, dpr);
    if (pm.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pm.toImage().save(&buffer, "PNG");
    return drawn[key] = QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%2\" style=\"vertical-align: middle\">")
                            .arg(QString::fromLatin1(png.toBase64()))
                            .arg(px);
}

}  // namespace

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

QString GlyphText::richText(const QString& text, const QColor& color, int px, qreal dpr) {
    const auto parts = runs(text);
    bool any = false;
    for (const auto& r : parts) any = any || r.glyph;
    if (!any) return text;
    QString html;
    for (const auto& r : parts) {
        if (!r.glyph) {
            // Rich text runs lines together; the breaks of the plain text must stay.
            html += r.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            continue;
        }
        const std::string_view icon = zelvGlyphIcon(r.text.toUcs4().value(0));
        const QString image = icon.empty() ? QString() : iconImage(icon, color, px, dpr);
        html += !image.isEmpty() ? image
                                 : QStringLiteral("<span style=\"font-family:'ZelvIcons'\">") + r.text + QStringLiteral("</span>");
    }
    return html;
}

GlyphText::GlyphText(const QString& text, QWidget* parent) : QLabel(parent) { setGlyphText(text); }

void GlyphText::setGlyphText(const QString& text) {
    _raw = text;
    render();
}

void GlyphText::render() {
    const int px = std::max(8, QFontMetrics(font()).height());
    const QString rich = richText(_raw, palette().color(foregroundRole()), px, devicePixelRatioF());
    setTextFormat(rich == _raw ? Qt::PlainText : Qt::RichText);
    setText(rich);
}

void GlyphText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The icons follow the text's size and colour.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        if (textFormat() == Qt::RichText) render();
}

}  // namespace zelvori
