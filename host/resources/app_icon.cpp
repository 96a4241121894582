#include "resources/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The resources live in a static library: the linker drops their registration
// unless something names it.
static void initHostResources() { Q_INIT_RESOURCE(resources); }

namespace zelvori::host {

QIcon appIcon() {
    initHostResources();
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
