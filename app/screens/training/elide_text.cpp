/*
 * Wraps one text to the widget's width on a limited number of lines. Painting, the height given to
 * layouts and the lines reported to tests all go through the same wrapping routine, so they agree
 * for the same width and font. Nothing is cached.
 */
#include "screens/training/elide_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace zelvori::screens {

ElideText::ElideText(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), _text(text), _maxLines(std::max(1, maxLines)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QSizePolicy p = sizePolicy();
    // Layouts ask for a height per width only when the policy carries this flag.
    p.setHeightForWidth(true);
    setSizePolicy(p);
    setToolTip(text);
}

void ElideText::setColor(const QColor& color) {
    _color = color;
    update();
}

QStringList ElideText::_lines(int width) const {
    QStringList out;
    if (_text.isEmpty() || width <= 0) {
        // Without a usable width nothing can be wrapped, so the whole text counts as one uncut
        // line.
        if (!_text.isEmpty()) out << _text;
        return out;
    }
    const QFontMetrics fm(font());
    QTextLayout layout(_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With _maxLines 2 this holds once one line is stored: the second then takes everything
        // from its own start, so the elision sees all remaining words.
        if (out.size() + 1 == _maxLines) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = _text.mid(line.textStart()).simplified();
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << _text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QStringList ElideText::shownLines() const { return _lines(width()); }

int ElideText::heightForWidth(int width) const {
    // Empty text still takes the height of one line.
    const int n = std::max<int>(1, static_cast<int>(_lines(width).size()));
    return n * QFontMetrics(font()).lineSpacing();
}

QSize ElideText::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(_text) + 2, fm.lineSpacing()};
}

QSize ElideText::minimumSizeHint() const { return {0, QFontMetrics(font()).lineSpacing()}; }

void ElideText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(_color.value_or(palette().color(QPalette::WindowText)));
    const QFontMetrics fm(font());
    int y = fm.ascent();
    for (const QString& line : _lines(width())) {
        p.drawText(0, y, line);
        y += fm.lineSpacing();
    }
}

void ElideText::changeEvent(QEvent* event) {
    // Another font changes the breaks and the height, so layouts must ask again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace zelvori::screens
