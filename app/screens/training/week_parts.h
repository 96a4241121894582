#pragma once
// Small pieces the week plan screen and the training calendar draw alike.
#include "core/doc.h"
#include "core/units.h"

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <vector>

namespace zelvori::screens::weekparts {

inline const QColor kDone(0x4C, 0xC3, 0x8A);

inline QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha, 0, 'f', 2);
}

inline QString km(double value) { return units::unitF("dist", Doc(value), 1); }

inline QLabel* label(const QString& text, QWidget* parent, const char* name, int px = 0, int weight = -1) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    if (px > 0 || weight >= 0) {
        QFont f = l->font();
        if (px > 0) f.setPixelSize(px);
        if (weight >= 0) f.setWeight(static_cast<QFont::Weight>(weight));
        l->setFont(f);
    }
    return l;
}

// Out of the layout at once, deleted later: a button of it may be calling.
inline void drop(QLayout* layout, QWidget* w) {
    if (layout) layout->removeWidget(w);
    w->hide();
    w->deleteLater();
}

// Puts `widgets` at from, from + 1, ... of `layout` unless they stand there already.
inline void placeInOrder(QBoxLayout* layout, int from, const std::vector<QWidget*>& widgets) {
    bool inOrder = true;
    for (int i = 0; i < int(widgets.size()) && inOrder; ++i) {
        QLayoutItem* item = layout->itemAt(from + i);
        inOrder = item && item->widget() == widgets[std::size_t(i)];
    }
    if (inOrder) return;
    for (QWidget* w : widgets) layout->removeWidget(w);
    for (int i = 0; i < int(widgets.size()); ++i) layout->insertWidget(from + i, widgets[std::size_t(i)]);
    for (QWidget* w : widgets) w->show();
}

}  // namespace zelvori::screens::weekparts
