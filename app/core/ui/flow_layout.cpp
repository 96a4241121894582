/*
 * Places items from left to right at their size hints and wraps them into rows. _doLayout() serves
 * both the placing in setGeometry() and the dry run behind heightForWidth(), so the announced
 * height matches the rows that are built. The layout owns its items; their widgets are deleted
 * only by clear().
 */
#include "core/ui/flow_layout.h"

#include <QWidget>

namespace zelvori {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), _spacing(spacing) { setContentsMargins(0, 0, 0, 0); }

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

void FlowLayout::clear() {
    while (QLayoutItem* item = takeAt(0)) {
        // Hidden at once: a chip waiting for deletion must not paint under its successor.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // Deleting the item does not delete its widget, hence the separate deleteLater().
        delete item;
    }
    invalidate();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _doLayout(rect, false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::_doLayout(const QRect& rect, bool testOnly) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (QLayoutItem* item : _items) {
        if (item->widget() && item->widget()->isHidden()) continue;
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + _spacing;
        // With a width of 100 and spacing 8, two items of 46 end exactly at 100 and share a row;
        // two of 47 would end at 102, so the second wraps. The lineHeight test keeps an item wider
        // than the area from leaving an empty row above it.
        if (nextX - _spacing > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + _spacing;
            nextX = x + hint.width() + _spacing;
            lineHeight = 0;
        }
        if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace zelvori
