#include "core/ui/layout_util.h"

#include <QLayout>
#include <QWidget>

namespace zelvori {

void clearLayout(QLayout* layout) {
    if (!layout) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // Widgets of a nested layout belong to the outer widget, not to
            // the nested layout: deleting the layout alone leaves them shown.
            clearLayout(inner);
        }
        delete item;
    }
}

}  // namespace zelvori
