/*
 * Supplies the building blocks of the shell's lists: cards, headings, muted texts, dividers and a
 * clickable row. The helpers mark their widgets with dynamic properties instead of setting
 * colours. ListRow merges mouse and keyboard input into one clicked signal and redraws its icons
 * through a single paint method, used for both theme and colour changes.
 */
#include "screens/shell/page_stack.h"

#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/text_size.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori {

QFrame* makeCard(QWidget* parent, int padding) {
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(padding, padding, padding, padding);
    col->setSpacing(0);
    return card;
}

// Gives null for a frame without a vertical box layout, so pass frames from makeCard.
QVBoxLayout* cardLayout(QFrame* card) { return qobject_cast<QVBoxLayout*>(card->layout()); }

QLabel* smallTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("heading", true);
    followTextSize(l, 1.1);
    // Twice the space above as below (12 to 6) ties the heading to what follows it.
    l->setContentsMargins(4, 12, 4, 6);
    return l;
}

// A size of zero or less leaves the label's font alone; others are rounded to whole pixels, so
// 12.5 becomes 13.
QLabel* mutedLabel(const QString& text, QWidget* parent, double pointSize) {
    auto* l = new QLabel(text, parent);
    l->setProperty("muted", true);
    l->setWordWrap(true);
    // Sizes are given in logical pixels at normal text size, like the rest of the layout.
    if (pointSize > 0) setTextPixels(l, qRound(pointSize));
    return l;
}

QFrame* divider(QWidget* parent) {
    auto* d = new QFrame(parent);
    d->setProperty("divider", true);
    d->setFixedHeight(1);
    return d;
}

ListRow::ListRow(const std::string& icon, const QString& title, const QString& subtitle, bool chevron, QWidget* parent)
    : QFrame(parent), _iconName(icon) {
    setCursor(Qt::PointingHandCursor);
    // Lets the row take focus by Tab as well as by click; without focus keyPressEvent would never
    // run.
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(14);
    _icon = new QLabel(this);
    _icon->setFixedSize(24, 24);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("rowTitle"));
    QFont f = _title->font();
    f.setWeight(QFont::DemiBold);
    _title->setFont(f);
    _title->setWordWrap(true);
    texts->addWidget(_title);
    if (!subtitle.isEmpty()) {
        _subtitle = mutedLabel(subtitle, this);
        _subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        texts->addWidget(_subtitle);
    }
    // The stretch gives the texts all spare width and keeps the chevron at the right edge.
    row->addLayout(texts, 1);
    if (chevron) {
        _chevron = new QLabel(this);
        row->addWidget(_chevron, 0, Qt::AlignVCenter);
    }
    // The icons are pictures in the theme's colours: drawn again when the theme changes.
    followSettings(this, [this] { _paintIcons(); });
}

// Looks the colours up afresh on each call and draws for the screen's pixel ratio, so icons stay
// sharp on dense displays.
void ListRow::_paintIcons() {
    const auto& c = ZelvColors::of(this);
    _icon->setPixmap(zelvIconPixmap(_iconName, c.*_iconRole, 24, devicePixelRatioF()));
    if (_chevron) _chevron->setPixmap(zelvIconPixmap("chevron", c.muted, 18, devicePixelRatioF()));
}

// Stores which theme colour to use, not its value, so the choice survives a theme change.
void ListRow::setIconColor(QColor ZelvColors::*role) {
    _iconRole = role;
    _paintIcons();
}

// Releasing outside the row cancels the click, as with a button.
void ListRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QFrame::mouseReleaseEvent(event);
}

// Return, Enter and Space are consumed here; other keys go on to the base class.
void ListRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace zelvori
