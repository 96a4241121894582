#include "resources/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace zelvori::host {

QIcon appIcon() {
    QIcon icon;
    QSvgRenderer renderer(QStringLiteral(":/zelvori/zelvori.svg"));
    if (!renderer.isValid()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        renderer.render(&p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace zelvori::host
