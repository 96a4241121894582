/*
 * Answers a label's size questions from one table that lives as long as the program and is shared
 * by all labels. Each question first builds a key from the label's text, font and form. An empty
 * key sends the question to QLabel's own measuring; any other key is looked up, and QLabel
 * measures only on a miss.
 */
#include "core/ui/line_label.h"

#include <QHash>
#include <QMovie>
#include <QPicture>
#include <QPixmap>
#include <QTextDocument>

namespace zelvori {

namespace {

QHash<QString, QSize>& lineSizes() {
    static QHash<QString, QSize> sizes;
    return sizes;
}

// A hit returns without calling `measure`, so the key must hold everything the result depends on.
template <class Measure>
QSize lineSize(const QString& key, Measure measure) {
    auto& sizes = lineSizes();
    if (auto it = sizes.constFind(key); it != sizes.constEnd()) return *it;
    // A bound, not an eviction order: lists are rebuilt from the few lines they repeat.
    if (sizes.size() > 20000) sizes.clear();
    const QSize size = measure();
    sizes.insert(key, size);
    return size;
}

}  // namespace

int LineLabel::_measured() { return int(lineSizes().size()); }

QString LineLabel::_form() const {
    // Polishing applies the style sheet, which can change font and margins; a key read earlier
    // would describe another form than the one measured.
    ensurePolished();
    const QString& t = text();
    const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(t));
    const bool selectable = textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable);
    const bool shortcut = buddy() && t.contains(u'&');
    if (rich || selectable || shortcut || !pixmap().isNull() || movie() || !picture().isNull()) return {};
    const QFont& f = font();
    const QMargins m = contentsMargins();
    const QSize min = minimumSize();
    // The text comes last, so a '|' inside it cannot be mistaken for the start of a further part.
    return f.key() + u'|' + f.families().join(u',') + u'|' + QString::number(int(f.hintingPreference())) + u'|' +
           QString::number(logicalDpiY()) + u'|' + QString::number(int(alignment())) + u'|' + QString::number(int(wordWrap())) +
           u'|' + QString::number(margin()) + u'|' + QString::number(indent()) + u'|' + QString::number(frameWidth()) + u'|' +
           QString::number(m.left()) + u',' + QString::number(m.top()) + u',' + QString::number(m.right()) + u',' +
           QString::number(m.bottom()) + u'|' + QString::number(min.width()) + u',' + QString::number(min.height()) + u'|' +
           QString::number(maximumWidth()) + u'|' + QString::number(int(layoutDirection())) + u'|' + t;
}

QSize LineLabel::sizeHint() const {
    const QString form = _form();
    if (form.isEmpty()) return QLabel::sizeHint();
    // The prefix keeps this hint apart from the minimum hint of the same form.
    return lineSize(QStringLiteral("s|") + form, [this] { return QLabel::sizeHint(); });
}

QSize LineLabel::minimumSizeHint() const {
    const QString form = _form();
    if (form.isEmpty()) return QLabel::minimumSizeHint();
    return lineSize(QStringLiteral("m|") + form, [this] { return QLabel::minimumSizeHint(); });
}

int LineLabel::heightForWidth(int width) const {
    const QString form = _form();
    if (form.isEmpty()) return QLabel::heightForWidth(width);
    // The width is part of the key, "h120|..." for 120, and the height travels in a QSize whose
    // width stays 0.
    return lineSize(QStringLiteral("h") + QString::number(width) + u'|' + form,
                    [this, width] { return QSize(0, QLabel::heightForWidth(width)); })
        .height();
}

}  // namespace zelvori
