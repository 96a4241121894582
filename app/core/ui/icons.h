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
// The icon drawn for a glyph of the icon font (U+E902 "cart", U+E903 "sled",
// U+E905 "atv"); empty for a glyph without one.
std::string_view zelvGlyphIcon(char32_t codePoint);
// SVG source of a known icon, "currentColor" left in (empty for an unknown name).
QByteArray zelvIconSvg(std::string_view name);

}  // namespace zelvori
