#pragma once
// A layout that places items in rows and wraps them at the available width.

#include <QLayout>
#include <QList>

namespace zelvori {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _doLayout(QRect(0, 0, width, 0), true); }
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    // Removes and deletes every item and its widget.
    void clear();

private:
    int _doLayout(const QRect& rect, bool testOnly) const;
    QList<QLayoutItem*> _items;
    int _spacing;
};

}  // namespace zelvori
