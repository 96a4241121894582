#pragma once
// Small pieces the week plan screen and the training calendar draw alike.
#include "core/doc.h"
#include "core/units.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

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

}  // namespace zelvori::screens::weekparts
