#pragma once
// Text with the application's pictograms (private-use code points
// U+E900..U+E9FF). Pictograms with an icon of our own (sled, cart, ATV) are
// drawn from SVG in the text colour at the font's height; any other one in
// the icon font "ZelvIcons".

#include <QColor>
#include <QLabel>
#include <QString>
#include <vector>

namespace zelvori {

struct GlyphRun {
    QString text;
    bool glyph = false;
};

// The one-character text of an icon code point.
QString zelvGlyph(char32_t codePoint);

class GlyphText : public QLabel {
    Q_OBJECT
public:
    explicit GlyphText(const QString& text = {}, QWidget* parent = nullptr);
    void setGlyphText(const QString& text);
    const QString& glyphText() const { return _raw; }

    static bool _glyph(char32_t codePoint) { return codePoint >= 0xE900 && codePoint <= 0xE9FF; }
    // Plain runs and one run per icon code point, in text order.
    static std::vector<GlyphRun> runs(const QString& text);
    // Rich text of the runs, or the plain text when there is no icon. Icons
    // of our own become images `px` high in `color`.
    static QString richText(const QString& text, const QColor& color = Qt::black, int px = 16, qreal dpr = 1.0);

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    QString _raw;
};

}  // namespace zelvori
