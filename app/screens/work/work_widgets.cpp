/*
 * Builds tappable cards and the labels on them, and puts both together in the red card for urgent
 * reports. The look of a card is a style sheet made from the theme colours at the moment of
 * styling, so a card has to be styled again to follow a change of theme. The style is bound to the
 * card's object name, which therefore has to be set before styleWorkCard runs.
 */
#include "screens/work/work_widgets.h"

#include "core/settings.h"
#include "core/ui/colors.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zelvori::screens {

WorkTapCard::WorkTapCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), _onTap(std::move(onTap)) {
    if (_onTap) setCursor(Qt::PointingHandCursor);
}

void WorkTapCard::tap() {
    if (!_onTap) return;
    auto run = _onTap;  // the action may rebuild the screen and delete this card
    run();
}

void WorkTapCard::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The test of the position lets a user cancel a tap by dragging off the card.
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Nothing may touch the card after this call, as it may be gone.
        tap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

namespace {

// The selector names the object because a QLabel is a QFrame too: a plain QFrame rule would also
// draw the border around the labels inside.
QString workCardRule(const QString& objectName, bool red, const QWidget* context) {
    const auto& c = ZelvColors::of(context);
    QColor fill = c.surface;
    QColor border = c.border;
    if (red) {
        fill = c.danger;
        fill.setAlphaF(c.isDark ? 0.22 : 0.10);
        border = c.danger;
    }
    // HexArgb keeps the transparency of the red fill; the default form of name() would drop it and
    // give a solid red card.
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
        .arg(objectName, fill.name(QColor::HexArgb), border.name());
}

}  // namespace

void styleWorkCard(QFrame* card, bool red) { card->setStyleSheet(workCardRule(card->objectName(), red, card)); }

QLabel* workLabel(const QString& text, QWidget* parent, const char* name, const QString& css, bool wrap) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QLatin1String(name));
    l->setWordWrap(wrap);
    l->setStyleSheet(css.isEmpty() ? QStringLiteral("background: transparent; border: none;")
                                   : QStringLiteral("background: transparent; border: none; ") + css);
    return l;
}

WorkTapCard* urgentReportsCard(int count, const QString& names, std::function<void()> onTap, QWidget* parent) {
    auto* card = new WorkTapCard(std::move(onTap), parent);
    card->setObjectName(QStringLiteral("urgentCard"));
    styleWorkCard(card, true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);
    col->addWidget(workLabel(zelvori::tr("wk.urgent", "🚨 Dringende Gesundheitsmeldung") + QStringLiteral(" (%1)").arg(count), card,
                             "urgentTitle", kWorkBold, true));
    col->addWidget(workLabel(names, card, "urgentNames", {}, true));
    return card;
}

}  // namespace zelvori::screens
