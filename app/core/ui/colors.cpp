#include "core/ui/colors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace zelvori {

const ZelvColors& ZelvColors::dark() {
    static const ZelvColors c{QColor(0x0F1A24), QColor(0x16232F), QColor(0x1D2C39), QColor(0x2A3B48), QColor(0xF2F6F5),
                              QColor(0x8FA3AE), QColor(0x6FCF97), QColor(0x8ED6E0), QColor(0xE8A33D), QColor(0xE0715A), true};
    return c;
}

const ZelvColors& ZelvColors::light() {
    static const ZelvColors c{QColor(0xF5F7F6), QColor(0xFFFFFF), QColor(0xEDF1F0), QColor(0xD7E0DD), QColor(0x142028),
                              QColor(0x5C6E76), QColor(0x2E9E63), QColor(0x1F8A96), QColor(0xB9781E), QColor(0xC24C36), false};
    return c;
}

const ZelvColors& ZelvColors::of(const QWidget* widget) {
    // The theme sets the window colour to the palette's background, so its
    // lightness tells which set is in effect.
    const QPalette pal = widget ? widget->palette() : QApplication::palette();
    return forBrightness(pal.color(QPalette::Window).lightness() < 128);
}

}  // namespace zelvori
