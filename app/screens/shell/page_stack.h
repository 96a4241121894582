#pragma once
// The small building blocks the shell's pages share (cards, list rows). The
// page stack and the titled page come from screens/common.

#include "core/ui/colors.h"
#include "screens/common/page_stack.h"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <string>

class QVBoxLayout;

namespace zelvori {

// A card frame (rounded, surface colour) with a vertical layout padded `padding` px.
QFrame* makeCard(QWidget* parent, int padding = 16);
QVBoxLayout* cardLayout(QFrame* card);
// The small title style above a card.
QLabel* smallTitle(const QString& text, QWidget* parent = nullptr);
QLabel* mutedLabel(const QString& text, QWidget* parent = nullptr, double pointSize = 0);
QFrame* divider(QWidget* parent = nullptr);

// One tappable row: icon, title (weight 600), optional subtitle, optional chevron.
class ListRow : public QFrame {
    Q_OBJECT
public:
    ListRow(const std::string& icon, const QString& title, const QString& subtitle = {}, bool chevron = true,
            QWidget* parent = nullptr);
    // The icon in this colour of the theme shown (the accent by default).
    void setIconColor(QColor ZelvColors::*role);
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _paintIcons();
    std::string _iconName;
    QColor ZelvColors::*_iconRole = &ZelvColors::accent2;
    QLabel* _icon = nullptr;
    QLabel* _chevron = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
};

}  // namespace zelvori
