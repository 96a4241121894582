/*
 * Builds the widgets the start-up screens share: a turning progress ring, a button that swaps its
 * label for that ring, error and text labels, and a centred scrolling column. The ring's timer
 * follows its visibility, so the button starts and stops the animation just by showing or hiding
 * the ring.
 */
#include "screens/startup/startup_ui.h"

#include "core/ui/colors.h"
#include "core/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvori::startup {

BusyRing::BusyRing(int size, qreal stroke, QWidget* parent) : QWidget(parent), _size(size), _stroke(stroke) {
    setObjectName(QStringLiteral("busyRing"));
    setFixedSize(size, size);
    _color = ZelvColors::of(this).accent;
    _timer = new QTimer(this);
    _timer->setInterval(40);
    connect(_timer, &QTimer::timeout, this, [this] {
        // 24 degrees every 40 ms makes 15 steps, so one turn takes about 600 ms.
        _angle = (_angle + 24) % 360;
        update();
    });
}

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Half the pen lies outside the arc's rectangle, so it is moved in to avoid clipping: stroke 2
    // gives 1.5, and a ring of 20 px draws in a square of 17.
    const qreal m = _stroke / 2 + 0.5;
    // Qt counts in sixteenths of a degree, anticlockwise; the minus sign makes the three-quarter
    // arc turn clockwise.
    p.drawArc(QRectF(m, m, _size - 2 * m, _size - 2 * m), -_angle * 16, 270 * 16);
}

void BusyRing::showEvent(QShowEvent*) { _timer->start(); }
void BusyRing::hideEvent(QHideEvent*) { _timer->stop(); }

BusyButton::BusyButton(const QString& text, const char* kind, int ringSize, QWidget* parent) : QWidget(parent), _text(text) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _button = styledButton(text, kind, this);
    _button->setMinimumHeight(40);
    row->addWidget(_button);
    auto* inner = new QHBoxLayout(_button);
    inner->setContentsMargins(0, 0, 0, 0);
    _ring = new BusyRing(ringSize, 2, _button);
    inner->addWidget(_ring, 0, Qt::AlignCenter);
    _ring->hide();
}

// Going busy disables the button. Leaving busy restores the label and hides the ring but does not
// enable the button; that stays with the caller.
void BusyButton::setBusy(bool busy) {
    _busy = busy;
    _button->setText(busy ? QString() : _text);
    _ring->setVisible(busy);
    if (busy) _button->setEnabled(false);
}

void BusyButton::setText(const QString& text) {
    // Text set while busy is kept and appears when `setBusy(false)` runs.
    _text = text;
    if (!_busy) _button->setText(text);
}

QLabel* errorLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("errorText"));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(parent).danger.name()));
    l->hide();
    return l;
}

void setErrorText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QScrollArea* centeredColumn(QWidget* parent, int maxWidth, int padding, QVBoxLayout** column) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QWidget(scroll);
    outer->setObjectName(QStringLiteral("columnOuter"));
    auto* row = new QHBoxLayout(outer);
    row->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(outer);
    inner->setObjectName(QStringLiteral("column"));
    inner->setMaximumWidth(maxWidth);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(padding, padding, padding, padding);
    col->setSpacing(0);
    row->addStretch(0);
    // The column takes the whole width up to its maximum; what is left over goes to the two
    // stretches, which centres it.
    row->addWidget(inner, 1);
    row->addStretch(0);
    scroll->setWidget(outer);
    *column = col;
    return scroll;
}

QLabel* textLabel(const QString& text, QWidget* parent, double pointSize, int weight) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // With a default font of 10 points, a `pointSize` of 21 becomes 10 * 21 / 14 = 15 points.
    if (pointSize > 0 || weight >= 0) {
        QFont f = l->font();
        // Sizes are meant against a body text of 14; the zoom stays in.
        if (pointSize > 0) f.setPointSizeF(f.pointSizeF() * pointSize / 14.0);
        if (weight >= 0) f.setWeight(QFont::Weight(weight));
        l->setFont(f);
    }
    return l;
}

}  // namespace zelvori::startup
