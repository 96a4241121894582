#pragma once
// Pieces the workplace and its health report share: a card that acts on a
// tap, the red-tinted look of alarm cards, the labels on such cards and the
// urgent-reports card.

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;

namespace zelvori::screens {

// A card that runs `onTap` on a left click inside it (none: not tappable).
class WorkTapCard : public QFrame {
    Q_OBJECT
public:
    explicit WorkTapCard(std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap;
};

// Styles `card` (its object name must be set) as a plain or a red-tinted card.
void styleWorkCard(QFrame* card, bool red);

// A label without background or border of its own, so the card shows through;
// `css` adds to that style, `wrap` breaks long text into lines.
QLabel* workLabel(const QString& text, QWidget* parent, const char* name = nullptr, const QString& css = {}, bool wrap = false);
inline const QString kWorkBold = QStringLiteral("font-weight: 700;");

// "🚨 Dringende Gesundheitsmeldung (n)" in bold above the dogs' names;
// object name "urgentCard", the title "urgentTitle", the names "urgentNames".
WorkTapCard* urgentReportsCard(int count, const QString& names, std::function<void()> onTap, QWidget* parent = nullptr);

}  // namespace zelvori::screens
