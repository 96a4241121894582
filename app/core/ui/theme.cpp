/*
 * Turns the chosen theme mode and text zoom into the application's palette, font and style sheet,
 * and supplies helpers for widgets that must match them. applyZelvTheme() is the centre: it stores
 * the dark flag and zoom in globals, sets the look on the application and then wakes the settings
 * watchers. The text-size helpers set a font at once and register such a watcher, so they
 * calculate again from the new font or zoom. The platform's original look is captured once and
 * stays the base for system mode and for font sizes.
 */
#include "core/ui/theme.h"

#include "core/settings_epoch.h"
#include "core/ui/field_guard.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/text_size.h"

#include <QApplication>
#include <QFont>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace zelvori {

namespace {

struct SystemLook {
    QPalette palette;
    double pointSize = 10.0;
};

// The first call decides what is kept, so it has to come before the application's palette or font
// is replaced; applyZelvTheme() makes it its first step. Later calls return the same values, which
// keeps zoom from building on an already zoomed font. A font sized in pixels reports -1 points,
// and 10 is used then.
const SystemLook& systemLook() {
    // Taken once, before our own palette and font replace the platform's.
    static const SystemLook look = [] {
        SystemLook l;
        l.palette = QApplication::palette();
        const QFont f = QApplication::font();
        l.pointSize = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
        return l;
    }();
    return look;
}

// The look applied last, read by currentThemeDark(), currentTextZoom() and setTextPixels(). Until
// the first applyZelvTheme() they stand for light at normal size.
bool g_dark = false;
double g_zoom = 1.0;

// Takes alpha from 0 to 1 and writes it as 0 to 255, rounded: 0.18 gives 45.9 and so 46.
QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(static_cast<int>(alpha * 255 + 0.5));
}

}  // namespace

namespace {

// `zoom` scales the sizes the style sheet fixes in pixels (chips, dialog titles).
ZelvTheme zelvThemeAt(bool dark, double zoom) {
    const ZelvColors& p = ZelvColors::forBrightness(dark);
    ZelvTheme t;
    t.dark = dark;
    QPalette pal;
    pal.setColor(QPalette::Window, p.background);
    pal.setColor(QPalette::WindowText, p.text);
    pal.setColor(QPalette::Base, p.surface2);
    pal.setColor(QPalette::AlternateBase, p.surface);
    pal.setColor(QPalette::Text, p.text);
    pal.setColor(QPalette::PlaceholderText, p.muted);
    pal.setColor(QPalette::Button, p.surface);
    pal.setColor(QPalette::ButtonText, p.text);
    pal.setColor(QPalette::BrightText, p.danger);
    pal.setColor(QPalette::Highlight, p.accent);
    pal.setColor(QPalette::HighlightedText, p.onAccent());
    pal.setColor(QPalette::Link, p.accent2);
    pal.setColor(QPalette::ToolTipBase, p.surface2);
    pal.setColor(QPalette::ToolTipText, p.text);
    pal.setColor(QPalette::Mid, p.border);
    // The style draws edges (the tab bar's base line among them) in the light
    // shades, which the default palette leaves white: bright lines on dark.
    if (dark) {
        pal.setColor(QPalette::Light, p.border);
        pal.setColor(QPalette::Midlight, p.border);
    }
    pal.setColor(QPalette::Dark, p.border);
    // The calls above set a role in all colour groups, so the disabled colours must come after
    // them or they would be overwritten.
    pal.setColor(QPalette::Disabled, QPalette::Text, p.muted);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, p.muted);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, p.muted);
    t.palette = pal;

    const QString bg = p.background.name(), surface = p.surface.name(), surface2 = p.surface2.name(), border = p.border.name(),
                  text = p.text.name(), muted = p.muted.name(), accent = p.accent.name(), accent2 = p.accent2.name(),
                  danger = p.danger.name(), onAccent = p.onAccent().name();
    const QString chipSelected = rgba(p.accent, dark ? 0.35 : 0.30);
    const QString indicator = rgba(p.accent, 0.18);
    // Scales a pixel size and rounds it, never below 1: 13 at zoom 1.25 is 16.25 and becomes
    // "16px".
    const auto px = [zoom](int size) { return QString::number(std::max(1, static_cast<int>(std::lround(size * zoom)))) + QStringLiteral("px"); };
    // The first arg() call fills %1 to %9 in order, and the second fills the lowest numbers left,
    // %10 to %14. A value added or moved must keep this order, or colours and sizes land in the
    // wrong rules: %10 is the text colour on the accent, %13 the dialog title's size. The
    // selectors in square brackets match dynamic properties set on widgets, such as the "kind"
    // from styledButton().
    t.styleSheet = QStringLiteral(R"(
QWidget { color: %5; }
QMainWindow, QWidget#rootView { background: %1; }
QDialog[zelvDialog="true"] { background: %2; border: 1px solid %4; border-radius: 10px; }
QLabel[muted="true"] { color: %6; }
QLabel[heading="true"] { font-family: "SpaceGrotesk"; font-weight: 700; letter-spacing: -0.4px; }
QLabel#dialogTitle { font-family: "SpaceGrotesk"; font-weight: 700; font-size: %13; letter-spacing: -0.4px; }
QFrame[card="true"] { background: %2; border: 1px solid %4; border-radius: 10px; margin-bottom: 10px; }
QFrame[divider="true"] { background: %4; max-height: 1px; min-height: 1px; border: none; }
QPushButton { font-weight: 600; border-radius: 8px; padding: 7px 14px; color: %5; background: transparent; border: 1px solid %4; }
QPushButton:hover { background: %3; }
QPushButton[kind="filled"] { background: %7; color: %10; border: none; }
QPushButton[kind="filled"]:hover { background: %7; }
QPushButton[kind="filled"]:disabled { background: %4; color: %6; }
QPushButton[kind="text"] { color: %8; border: none; background: transparent; padding: 7px 10px; }
QPushButton[kind="text"]:hover { background: %3; }
QPushButton[kind="chip"] { background: %2; border: 1px solid %4; border-radius: 8px; font-weight: 400; font-size: %14; padding: 4px 10px; }
QPushButton[kind="chip"]:checked { background: %11; }
QPushButton:disabled { color: %6; }
QFrame[chip="true"] { background: %2; border: 1px solid %4; border-radius: 8px; font-size: %14; }
QFrame[chip="true"]:hover { background: %3; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit {
  background: %3; border: 1px solid %4; border-radius: 8px; padding: 6px 8px; color: %5; selection-background-color: %7; selection-color: %10; }
QFrame[zelvInput="true"] { background: %3; border: 1px solid %4; border-radius: 8px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus, QDateEdit:focus { border: 1px solid %8; }
QComboBox QAbstractItemView { background: %2; border: 1px solid %4; selection-background-color: %12; color: %5; }
QListWidget, QListView, QTreeView, QTableView { background: %2; border: 1px solid %4; border-radius: 8px; color: %5; }
QListWidget::item:selected, QListView::item:selected { background: %12; color: %5; }
QScrollArea { border: none; background: transparent; }
QToolTip { background: %3; color: %5; border: 1px solid %4; }
QTabBar::tab { background: %1; color: %6; padding: 8px 14px; font-weight: 600; }
QTabBar::tab:selected { color: %7; border-bottom: 2px solid %7; }
QCheckBox, QRadioButton { color: %5; }
QLabel#toast { background: %5; color: %1; border-radius: 6px; padding: 10px 16px; }
QLabel[error="true"] { color: %9; }
)")
                       .arg(bg, surface, surface2, border, text, muted, accent, accent2, danger)
                       .arg(onAccent, chipSelected, indicator, px(20), px(13));
    return t;
}

}  // namespace

ZelvTheme zelvTheme(bool dark) { return zelvThemeAt(dark, 1.0); }

// Judges by the lightness of the captured window colour, on a scale of 0 to 255, so the
// application's own dark palette cannot influence the answer. A system theme changed while the
// program runs is not noticed either.
bool systemPrefersDark() { return systemLook().palette.color(QPalette::Window).lightness() < 128; }

bool themeIsDark(ThemeMode mode) {
    if (mode == ThemeMode::dark) return true;
    if (mode == ThemeMode::light) return false;
    return systemPrefersDark();
}

double textScaleFactor(double systemScale, double zoom) { return systemScale * zoom; }

// The order matters. The system look is read before anything is replaced, and the zoom is stored
// before the style sheet is built from it. lookApplied() comes last and only queues the watchers,
// so they run when the palette, font and style sheet are all in place.
void applyZelvTheme(ThemeMode mode, double zoom) {
    const SystemLook& look = systemLook();
    const bool dark = themeIsDark(mode);
    g_dark = dark;
    g_zoom = zoom > 0 ? zoom : 1.0;
    const ZelvTheme theme = zelvThemeAt(dark, g_zoom);
    QApplication::setPalette(theme.palette);
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("ZelvIcons")});
    // Qt already scales points by the screen's DPI: the system part of the scale is in the base size.
    font.setPointSizeF(look.pointSize * textScaleFactor(1.0, zoom));
    QApplication::setFont(font);
    if (auto* app = qobject_cast<QApplication*>(QApplication::instance())) app->setStyleSheet(theme.styleSheet);
    installFieldGuard();
    // Moves the epoch on before the watchers are scheduled, so whatever they rebuild is keyed with
    // the new value.
    bumpSettingsEpoch();
    lookApplied();
}

bool currentThemeDark() { return g_dark; }

double currentTextZoom() { return g_zoom; }

// Reads the application font anew on each run, so the zoom is already included: with a base of 10
// points, zoom 1.2 and factor 1.5 the widget gets 18. A factor of zero or less leaves the font
// alone. The lambda holds a plain pointer, which is sound because the watcher is a child of the
// widget and ends with it.
void followTextSize(QWidget* widget, double factor) {
    if (!widget) return;
    const auto fit = [widget, factor] {
        const double points = QApplication::font().pointSizeF() * factor;
        if (points <= 0) return;
        QFont f = widget->font();
        // An unchanged size returns early and spares the widget a needless font change and layout.
        if (f.pointSizeF() == points) return;
        f.setPointSizeF(points);
        widget->setFont(f);
    };
    fit();
    // The theme takes the new size at once; the watcher comes round after it.
    watchSettings(widget, fit);
}

// Works from the stored zoom instead of the application font: 13 pixels at zoom 1.5 are 19.5 and
// round to 20. A font sized in points reports a pixel size of -1, so the first run always sets it.
void setTextPixels(QWidget* widget, int px) {
    if (!widget) return;
    const auto fit = [widget, px] {
        const int pixels = std::max(1, static_cast<int>(std::lround(px * g_zoom)));
        QFont f = widget->font();
        if (f.pixelSize() == pixels) return;
        f.setPixelSize(pixels);
        widget->setFont(f);
    };
    fit();
    watchSettings(widget, fit);
}

QPushButton* styledButton(const QString& text, const char* kind, QWidget* parent) {
    auto* b = new QPushButton(literalAmpersands(text), parent);
    // The style sheet picks its rules by this property. Qt does not restyle a widget by itself
    // when a property changes, so a kind altered after the button has been shown needs its style
    // polished again.
    b->setProperty("kind", kind);
    b->setCursor(Qt::PointingHandCursor);
    // Wrapping kind compares the characters, not the addresses of two strings.
    if (QByteArray(kind) == kChip) b->setCheckable(false);
    return b;
}

// Puts the button in the host's lower right corner, at least 44 pixels high, and above its
// siblings. The position comes from the host's size at this moment, so it has to be called again
// when the host is resized or the button's text changes. The coordinates are relative to the
// button's parent, which should therefore be the host.
void placeCornerButton(QWidget* button, const QWidget* host) {
    if (!button || !host) return;
    button->adjustSize();
    const QSize s = button->sizeHint().expandedTo(QSize(0, 44));
    button->setGeometry(host->width() - s.width() - kCornerButtonMargin, host->height() - s.height() - kCornerButtonMargin, s.width(),
                        s.height());
    button->raise();
}

// The button is created without a parent, so the caller has to place it in a layout or give it
// one. The icon is made with the colour passed in and nothing here watches the settings: a caller
// that stays shown must set icon and tooltip again after a theme or language change.
QToolButton* iconToolButton(const char* icon, const QString& tip, const char* name, const QColor& color) {
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setIcon(zelvIcon(icon, color, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace zelvori
