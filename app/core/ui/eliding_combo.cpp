/*
 * Paints a combo box whose current entry is shortened to the width the style leaves for the text.
 * The frame is drawn as usual and just the label text in the style option is replaced, so
 * currentText() still returns the whole entry. Editable boxes are left to Qt's own painting.
 */
#include "core/ui/eliding_combo.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace zelvori {

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {}

int ElidingComboBox::_textWidth() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width();
}

QString ElidingComboBox::shownText() const {
    if (currentIndex() < 0) return {};
    // A very narrow box can report a negative width for the text, which counts as 0 here.
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(0, _textWidth()));
}

void ElidingComboBox::paintEvent(QPaintEvent* event) {
    if (isEditable()) return QComboBox::paintEvent(event);
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (currentIndex() >= 0) opt.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void fitComboToEntries(QComboBox* box) {
    if (!box) return;
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumContentsLength(0);
}

}  // namespace zelvori
