#pragma once
// The application theme built from the palette: a Qt palette plus one style
// sheet, applied to the whole application.

#include "core/settings.h"
#include "core/ui/colors.h"

#include <QPalette>
#include <QString>

class QColor;
class QPushButton;
class QToolButton;
class QWidget;

namespace zelvori {

struct ZelvTheme {
    bool dark = false;
    QPalette palette;
    QString styleSheet;
};

ZelvTheme zelvTheme(bool dark);

// Whether the system shows a dark look (from the palette the platform gave
// before the first theme was applied).
bool systemPrefersDark();
bool themeIsDark(ThemeMode mode);

// Text is drawn at the system's scale times the user's zoom.
double textScaleFactor(double systemScale, double zoom);

// Applies the theme the mode selects and the zoom to every widget of the
// application. Safe to call again on every settings change.
void applyZelvTheme(ThemeMode mode, double zoom);
// The brightness currently applied.
bool currentThemeDark();

// Style classes the style sheet knows, set as the "kind" property of buttons.
inline constexpr const char* kFilled = "filled";
inline constexpr const char* kOutlined = "outlined";
inline constexpr const char* kTextButton = "text";
inline constexpr const char* kChip = "chip";
QPushButton* styledButton(const QString& text, const char* kind, QWidget* parent = nullptr);
// A flat tool button with a 20 px line icon (a name icons.h knows) in `color`;
// `tip` may be empty.
QToolButton* iconToolButton(const char* icon, const QString& tip, const char* name, const QColor& color);
// A screen's floating "add" button: at least 44 px high, 16 px from the
// bottom-right corner of `host`, above the content. Null `button`: nothing.
void placeCornerButton(QWidget* button, const QWidget* host);
// The distance placeCornerButton keeps from the host's edges.
inline constexpr int kCornerButtonMargin = 16;

}  // namespace zelvori
