/*
 * Builds a framed field out of a caption label, a flat value button and a tool button, and keeps
 * both buttons in step with the value text and the theme. Three routes end in pickRequested(): a
 * click on the value, a click on the symbol while showsClear() is false, and a left release on the
 * frame itself. The field does not change its own value: after cleared() or a finished pick the
 * owner calls setValueText(), which redraws text and symbol through _refresh().
 */
#include "core/ui/pick_field.h"

#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/text_size.h"
#include "core/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori {

PickField::PickField(const QString& caption, const char* icon, bool clearable, QWidget* parent)
    : QFrame(parent), _icon(icon), _clearable(clearable) {
    // Drawn as an input field (the theme's rule for this property), like the fields around it.
    setProperty("zelvInput", true);
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 4, 4);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    // A label ignores the click, so it reaches the frame and opens the picker.
    _caption = new QLabel(caption, this);
    _caption->setObjectName(QStringLiteral("pickCaption"));
    setTextPixels(_caption, 11);
    _caption->setVisible(!caption.isEmpty());
    col->addWidget(_caption);
    _value = new QPushButton(QStringLiteral(" "), this);
    _value->setObjectName(QStringLiteral("pickValue"));
    _value->setFlat(true);
    _value->setCursor(Qt::PointingHandCursor);
    _value->setStyleSheet(QStringLiteral("text-align: left; border: none; padding: 2px 0;"));
    connect(_value, &QPushButton::clicked, this, &PickField::pickRequested);
    col->addWidget(_value);
    row->addLayout(col, 1);
    _symbol = new QToolButton(this);
    _symbol->setObjectName(QStringLiteral("pickSymbol"));
    _symbol->setAutoRaise(true);
    _symbol->setCursor(Qt::PointingHandCursor);
    // The role is decided at the moment of the click, so this one connection serves both symbols.
    connect(_symbol, &QToolButton::clicked, this, [this] {
        if (showsClear()) {
            emit cleared();
        } else {
            emit pickRequested();
        }
    });
    row->addWidget(_symbol);
    _refresh();
}

void PickField::setValueText(const QString& text) {
    _valueText = text;
    _refresh();
}

void PickField::setCaption(const QString& caption) {
    _caption->setText(caption);
    _caption->setVisible(!caption.isEmpty());
}

void PickField::_refresh() {
    // The space goes to the button only; valueText() and showsClear() still see an empty value.
    _value->setText(_valueText.isEmpty() ? QStringLiteral(" ") : _valueText);
    const QColor muted = ZelvColors::of(this).muted;
    _symbol->setIcon(showsClear() ? zelvIcon("close", muted, 16) : zelvIcon(_icon, muted, 18));
}

void PickField::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // A press that is dragged off the frame before the release asks for nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit pickRequested();
}

// _symbol is null until the constructor makes it, so a style change before that has nothing to
// redraw.
void PickField::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The symbol follows the theme's colours.
    if (_symbol && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) _refresh();
}

}  // namespace zelvori
