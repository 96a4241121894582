#pragma once
// The dashboard's small view elements: the collapsible section card, the
// status tile of one traffic-light level and the dense list row most
// section rows use. They show what they are given and write nothing.

#include "health/health.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zelvori::screens {

// Traffic-light colours, the same in both themes.
inline constexpr QRgb kGreen = 0xFF4CC38A;
inline constexpr QRgb kYellow = 0xFFE8A33D;
inline constexpr QRgb kRed = 0xFFE0715A;
QColor levelColor(health::Ampel level);

// What one section card shows. The header and the rows become the card's.
struct SectionSpec {
    std::string id;     // the section is kept under "dash_" + id
    std::string icon;   // a name of the icon set
    QString title;
    int count = 0;      // 0 selects the empty state
    QColor colour;      // signal colour while count is above 0
    bool openAtStart = false;
    QString emptyText;
    QWidget* header = nullptr;     // shown above the title row, also while closed
    std::vector<QWidget*> rows;    // shown while open and count is above 0
    std::vector<QWidget*> footRows;  // shown while open after the rows or the empty text, whatever the count
};

class DashSection : public QFrame {
    Q_OBJECT
public:
    // `open` is the state to show; a tap on the title row flips it and tells toggled().
    DashSection(SectionSpec spec, bool open, QWidget* parent = nullptr);

    const std::string& key() const { return _key; }
    bool isOpen() const { return _open; }
    void setOpen(bool open);
    QWidget* titleRow() const { return _titleRow; }
    QLabel* iconLabel() const { return _icon; }
    QLabel* badge() const { return _badge; }
    QLabel* emptyLabel() const { return _empty; }
    QWidget* body() const { return _body; }
    // The colours the icon and badge are drawn in (for tests and the screenshot's reader).
    QColor iconColor() const { return _iconColor; }
    // Shows `spec` in place of what the section shows: widgets it names that
    // the section holds already stay where they are wanted, the others go.
    // The open state stays.
    void update(SectionSpec spec);
    // How often the section was updated in place.
    int updates() const { return _updates; }

signals:
    void toggled(bool open);

private:
    void _show(SectionSpec spec);

    std::string _key;
    bool _open = false;
    bool _shown = false;
    int _updates = 0;
    QWidget* _titleRow = nullptr;
    QWidget* _header = nullptr;
    QLabel* _title = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _badge = nullptr;
    QLabel* _arrow = nullptr;
    QLabel* _empty = nullptr;
    QWidget* _body = nullptr;
    std::string _iconName;
    QColor _iconColor;
};

// A status tile: a dot in the level's colour, the count and the label; 270 × 84.
class DashTile : public QFrame {
    Q_OBJECT
public:
    DashTile(const QString& label, int count, health::Ampel level, std::function<void()> onTap, QWidget* parent = nullptr);
    static constexpr int kWidth = 270;
    static constexpr int kHeight = 84;
    QLabel* countLabel() const { return _count; }
    QLabel* textLabel() const { return _label; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> _onTap;
    QLabel* _count = nullptr;
    QLabel* _label = nullptr;
};

// A plain-text label that gives exactly the sizes a QLabel gives, but lays
// its text out once for each width it is asked about, and not at all for a
// width the text fits in on its lines: a page of rows asks every label for
// its size several times, at several widths, and each time QLabel shapes the
// text anew. Rich text, pixmaps and buddies are measured by QLabel itself.
class DashText : public QLabel {
public:
    explicit DashText(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    bool _plain() const;
    QSize _sizeFor(int width) const;
    QRect _bounds(int width, int flags) const;

    // What the measurements were taken for; anything else measures anew.
    struct Basis {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0, indent = 0, align = 0, maxWidth = 0;
        QSize minimum;
        bool operator==(const Basis& o) const {
            return text == o.text && font == o.font && contents == o.contents && margin == o.margin && indent == o.indent &&
                   align == o.align && maxWidth == o.maxWidth && minimum == o.minimum;
        }
    };
    mutable Basis _basis;
    mutable std::map<int, QRect> _bounded;  // width given to the text -> its bounds
    mutable QRect _unbounded;               // the bounds at an unbounded width (valid once measured)
};

// A dense list row: icon (20 px, in `colour` or the theme's), title and,
// when not empty, a subtitle; tappable only with an action.
class DashRow : public QFrame {
    Q_OBJECT
public:
    DashRow(const std::string& icon, const QString& title, const QString& subtitle = {}, std::function<void()> onTap = {},
            const QColor& colour = {}, QWidget* parent = nullptr);
    // A row led by a text mark (an emoji) of `markSize` pixels instead of an icon.
    DashRow(const QString& mark, int markSize, const QString& title, const QString& subtitle, std::function<void()> onTap,
            QWidget* parent = nullptr);
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }  // null without subtitle
    bool tappable() const { return static_cast<bool>(_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _build(QLabel* icon, const QString& title, const QString& subtitle);

    std::function<void()> _onTap;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
};

inline DashRow* tile(const std::string& icon, const QString& title, const QString& subtitle = {},
                     std::function<void()> onTap = {}, const QColor& colour = {}) {
    return new DashRow(icon, title, subtitle, std::move(onTap), colour);
}

}  // namespace zelvori::screens
