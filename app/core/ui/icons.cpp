#include "core/ui/icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zelvori {

QByteArray zelvIconSvg(std::string_view name) {
    const char* body = nullptr;
    if (name == "search") body = R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/>)";
    else if (name == "phone")
        body = R"(<path d="M5 3h4l2 5-2.5 1.5a11 11 0 0 0 6 6L16 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 2-2z"/>)";
    else if (name == "mail") body = R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 7l9 6 9-6"/>)";
    else if (name == "close") body = R"(<path d="M6 6l12 12M18 6L6 18"/>)";
    else if (name == "delete") body = R"(<path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6"/>)";
    else if (name == "check") body = R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)";
    else if (name == "info") body = R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.5"/>)";
    if (!body) return {};
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)") +
           body + "</svg>";
}

QPixmap zelvIconPixmap(std::string_view name, const QColor& color, int size, qreal dpr) {
    QByteArray svg = zelvIconSvg(name);
    if (svg.isEmpty()) return {};
    svg.replace("currentColor", color.name().toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QIcon zelvIcon(std::string_view name, const QColor& color, int size) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm = zelvIconPixmap(name, color, size, dpr);
        if (!pm.isNull()) icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace zelvori
