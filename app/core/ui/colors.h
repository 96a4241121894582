#pragma once
// The two palettes every screen draws with.

#include <QColor>

class QWidget;

namespace zelvori {

struct ZelvColors {
    QColor background;
    QColor surface;
    QColor surface2;
    QColor border;
    QColor text;
    QColor muted;
    QColor accent;
    QColor accent2;
    QColor warn;
    QColor danger;
    bool isDark = false;

    // Label colour on accent-filled controls.
    QColor onAccent() const { return isDark ? background : QColor(0xFF, 0xFF, 0xFF); }

    static const ZelvColors& dark();
    static const ZelvColors& light();
    static const ZelvColors& forBrightness(bool dark) { return dark ? ZelvColors::dark() : ZelvColors::light(); }
    // The palette of the theme in effect at `widget` (the application's when null).
    static const ZelvColors& of(const QWidget* widget = nullptr);
};

}  // namespace zelvori
