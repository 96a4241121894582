#pragma once
// The application's own line icons, drawn from SVG in the requested colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace zelvori {

// Known names: "search", "phone", "mail", "close", "delete", "check", "info",
// and the navigation icons listed in icons.cpp ("dashboard", "pets", "sync", ...).
// An unknown name gives an empty icon.
QIcon zelvIcon(std::string_view name, const QColor& color, int size = 16);
QPixmap zelvIconPixmap(std::string_view name, const QColor& color, int size = 16, qreal dpr = 1.0);
// SVG source of a known icon, "currentColor" left in (empty for an unknown name).
QByteArray zelvIconSvg(std::string_view name);

}  // namespace zelvori
