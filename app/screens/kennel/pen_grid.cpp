/*
 * Sorts pens by the number in their name and stacks their cards in equal columns, with every row
 * as tall as its tallest card. One pass over the items serves both measuring and placing, so the
 * height reported for a width is the height used when cards are placed at that width. The layout
 * owns its items until they are taken out.
 */
#include "screens/kennel/pen_grid.h"
#include "core/lang_forms.h"

#include <QWidget>
#include <algorithm>
#include <optional>

namespace zelvori::screens {

namespace {

std::string nameOf(const Doc& pen) {
    const Doc* v = field(pen, "name");
    return v ? asText(*v) : std::string();
}

// The first run of ASCII digits; a run too long for 64 bits counts as the
// largest number, so such pens still sort after the ordinary ones.
std::optional<unsigned long long> penNumber(const std::string& name) {
    auto b = std::find_if(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (b == name.end()) return std::nullopt;
    unsigned long long n = 0;
    for (auto it = b; it != name.end() && *it >= '0' && *it <= '9'; ++it) {
        const unsigned d = static_cast<unsigned>(*it - '0');
        // Tested before the step, because n * 10 + d would wrap around unnoticed in unsigned
        // arithmetic.
        if (n > (~0ULL - d) / 10) return ~0ULL;
        n = n * 10 + d;
    }
    return n;
}

}  // namespace

bool penLess(const Doc& a, const Doc& b) {
    const std::string na = nameOf(a), nb = nameOf(b);
    const auto x = penNumber(na), y = penNumber(nb);
    if (x && y && *x != *y) return *x < *y;
    // Reached when the numbers are equal or a name has none. "Pen 2" comes before "Pen 10", and
    // both come before "Yard".
    if (x.has_value() != y.has_value()) return x.has_value();
    return nameLess(na, nb);
}

int penColumns(int width) { return std::clamp(width / 320, 1, 6); }

PenGridLayout::PenGridLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

PenGridLayout::~PenGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void PenGridLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* PenGridLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

void PenGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _doLayout(rect, false);
}

QSize PenGridLayout::minimumSize() const {
    int w = 0;
    for (auto* item : _items) w = std::max(w, item->minimumSize().width());
    // A width of 320 gives one column, so the minimum height is that of the cards stacked with
    // their gaps.
    return {std::min(w, 320), _doLayout(QRect(0, 0, 320, 0), true)};
}

int PenGridLayout::_doLayout(const QRect& rect, bool testOnly) const {
    const int width = rect.width();
    const int cols = penColumns(width);
    // Measuring may ask about other widths, so it leaves the count of the placed grid alone.
    if (!testOnly) _columns = cols;
    // For width 1000 there are 3 columns and 2 gaps: (1000 - 24) / 3 = 325.
    const int cardWidth = std::max(1, (width - (cols - 1) * kGap) / cols);
    int y = rect.y();
    for (int start = 0; start < _items.size(); start += cols) {
        int rowHeight = 0;
        const int end = std::min<int>(start + cols, _items.size());
        for (int i = start; i < end; ++i) {
            QLayoutItem* item = _items[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cardWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        if (!testOnly)
            for (int i = start; i < end; ++i)
                _items[i]->setGeometry(QRect(rect.x() + (i - start) * (cardWidth + kGap), y, cardWidth, rowHeight));
        y += rowHeight + (end < _items.size() ? kGap : 0);
    }
    return y - rect.y();
}

}  // namespace zelvori::screens
