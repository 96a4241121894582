#pragma once
// Pieces the workplace and its health report share: a card that acts on a
// tap, the red-tinted look of alarm cards, and the urgent-reports card.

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
    bool tappable() const { return static_cast<bool>(_onTap); }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap;
};

// Styles `card` (its object name must be set) as a plain or a red-tinted card.
void styleWorkCard(QFrame* card, bool red);
// The same as one style rule for the frames of that object name.
QString workCardRule(const QString& objectName, bool red, const QWidget* context);

// "🚨 Dringende Gesundheitsmeldung (n)" in bold above the dogs' names;
// object name "urgentCard", the title "urgentTitle", the names "urgentNames".
WorkTapCard* urgentReportsCard(int count, const QString& names, std::function<void()> onTap, QWidget* parent = nullptr);

}  // namespace zelvori::screens
