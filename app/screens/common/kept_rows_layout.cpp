/*
 * Wraps each row in a layout item that keeps its heights by width, and maps each row to its item
 * so that events on the row can reach it. Old heights go in two ways: the item checks the row's
 * layout and sizes whenever it is asked, and the event filter clears them when the row gets an
 * event that may change its height.
 */
#include "screens/common/kept_rows_layout.h"

#include <QEvent>
#include <QLayoutItem>
#include <QWidget>

namespace zelvori::screens {

class KeptRowItem : public QWidgetItemV2 {
public:
    using QWidgetItemV2::QWidgetItemV2;

    int heightForWidth(int w) const override {
        if (!_remembering()) return QWidgetItemV2::heightForWidth(w);
        return _recall(_heights, w, [&] { return QWidgetItemV2::heightForWidth(w); });
    }
    int minimumHeightForWidth(int w) const override {
        if (!_remembering()) return QWidgetItemV2::minimumHeightForWidth(w);
        return _recall(_minimumHeights, w, [&] { return QWidgetItemV2::minimumHeightForWidth(w); });
    }
    void forget() const {
        _heights.clear();
        _minimumHeights.clear();
    }

private:
    // Whether the remembered heights can stand; forgets them when not.
    bool _remembering() const {
        // Without a layout that is laid out there is nothing to tell a change by, so the item
        // forgets and Qt measures each time.
        QLayout* own = widget()->layout();
        // An invalidated layout has no geometry until it is laid out again.
        if (!own || !own->geometry().isValid()) {
            forget();
            return false;
        }
        // The sizes start out invalid, so the first comparison normally differs and just stores
        // them. Later a `setFixedHeight(90)` moves the least and most size, and both memories are
        // emptied.
        const QSize hint = sizeHint(), least = minimumSize(), most = maximumSize();
        if (hint != _hint || least != _least || most != _most) {
            forget();
            _hint = hint;
            _least = least;
            _most = most;
        }
        return true;
    }
    template <class F>
    static int _recall(std::map<int, int>& memory, int w, F&& ask) {
        // Asked at 260, 200 and 260 again, a row is measured twice.
        if (const auto it = memory.find(w); it != memory.end()) return it->second;
        const int h = ask();
        memory.emplace(w, h);
        return h;
    }

    mutable std::map<int, int> _heights;
    mutable std::map<int, int> _minimumHeights;
    mutable QSize _hint, _least, _most;
};

KeptRowsLayout::KeptRowsLayout(QWidget* parent) : QVBoxLayout(parent) {}

KeptRowsLayout::~KeptRowsLayout() {
    for (const auto& [row, item] : _items) row->removeEventFilter(this);
}

void KeptRowsLayout::addRow(QWidget* row) { insertRow(-1, row); }

void KeptRowsLayout::insertRow(int index, QWidget* row) {
    if (!row) return;
    addChildWidget(row);
    auto* item = new KeptRowItem(row);
    // The layout owns the item; this map only borrows it, so an entry must go before its item is
    // deleted.
    _items[row] = item;
    row->installEventFilter(this);
    insertItem(index, item);
}

void KeptRowsLayout::setRows(const std::vector<QWidget*>& rows) {
    std::map<QWidget*, QLayoutItem*> held;
    // The base `takeAt` is called by name to pass over the override, which would drop the filter
    // and the map entry of rows that stay. With A, B, C held and B, A, D asked for, B and A return
    // with their old items, D is added, and C loses its item.
    while (QLayoutItem* item = QVBoxLayout::takeAt(0)) {
        if (item->widget())
            held[item->widget()] = item;
        else
            delete item;
    }
    for (QWidget* row : rows) {
        const auto it = held.find(row);
        if (it == held.end()) {
            addRow(row);
            continue;
        }
        insertItem(-1, it->second);
        held.erase(it);
    }
    // Only the item is deleted here; the row's widget stays with its parent, for the caller to
    // hide or delete.
    for (const auto& [row, item] : held) {
        row->removeEventFilter(this);
        _items.erase(row);
        delete item;
    }
}

// Qt's own `removeWidget` also comes through here, so the map follows removals made that way.
QLayoutItem* KeptRowsLayout::takeAt(int index) {
    QLayoutItem* taken = QVBoxLayout::takeAt(index);
    if (taken && taken->widget()) {
        const auto it = _items.find(taken->widget());
        if (it != _items.end() && it->second == taken) {
            it->first->removeEventFilter(this);
            _items.erase(it);
        }
    }
    return taken;
}

bool KeptRowsLayout::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // A layout request is posted and may arrive after the next question about height; the geometry
    // check in `_remembering` covers the time between.
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ContentsRectChange:
        if (const auto it = _items.find(static_cast<QWidget*>(watched)); it != _items.end()) it->second->forget();
        break;
    default:
        break;
    }
    return QVBoxLayout::eventFilter(watched, event);
}

}  // namespace zelvori::screens
