#pragma once
// Pages pushed over the shell: each new page covers the whole view and its
// back arrow returns to the one below. Also the small building blocks the
// shell's pages share (title bar, cards, list rows).

#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QString>
#include <string>

class QVBoxLayout;

namespace zelvori {

class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);
    // The first page; replaces (and deletes later) the one there before.
    void setRoot(QWidget* root);
    QWidget* root() const { return widget(0); }
    void push(QWidget* page);
    void pop();
    void popToFirst();
    int depth() const { return count(); }
    QWidget* top() const { return widget(count() - 1); }

    // The stack that holds `widget` (nearest ancestor), or null.
    static PageStack* of(QWidget* widget);

signals:
    void pagesChanged();
};

// A page with a title bar (a back arrow when `back`, the title) and `body` below.
QWidget* titledPage(const QString& title, QWidget* body, bool back = true, QWidget* parent = nullptr);
// Pushes `page` over the stack of `context`; deletes it when there is none.
void pushPage(QWidget* context, QWidget* page);
inline void pushTitledPage(QWidget* context, const QString& title, QWidget* body) {
    pushPage(context, titledPage(title, body, true));
}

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
    void setIconColor(const QColor& color);
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string _iconName;
    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
};

}  // namespace zelvori
