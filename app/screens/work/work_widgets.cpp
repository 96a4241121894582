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
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

QString workCardRule(const QString& objectName, bool red, const QWidget* context) {
    const auto& c = ZelvColors::of(context);
    QColor fill = c.surface;
    QColor border = c.border;
    if (red) {
        fill = c.danger;
        fill.setAlphaF(c.isDark ? 0.22 : 0.10);
        border = c.danger;
    }
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
        .arg(objectName, fill.name(QColor::HexArgb), border.name());
}

void styleWorkCard(QFrame* card, bool red) { card->setStyleSheet(workCardRule(card->objectName(), red, card)); }

WorkTapCard* urgentReportsCard(int count, const QString& names, std::function<void()> onTap, QWidget* parent) {
    auto* card = new WorkTapCard(std::move(onTap), parent);
    card->setObjectName(QStringLiteral("urgentCard"));
    styleWorkCard(card, true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);
    auto* title = new QLabel(zelvori::tr("wk.urgent", "🚨 Dringende Gesundheitsmeldung") + QStringLiteral(" (%1)").arg(count), card);
    title->setObjectName(QStringLiteral("urgentTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent; border: none;"));
    title->setWordWrap(true);
    col->addWidget(title);
    auto* list = new QLabel(names, card);
    list->setObjectName(QStringLiteral("urgentNames"));
    list->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    list->setWordWrap(true);
    col->addWidget(list);
    return card;
}

}  // namespace zelvori::screens
