#pragma once
// The order of pens on screen and the grid their cards lie in.

#include "core/doc.h"

#include <QLayout>
#include <QList>
#include <string>

namespace zelvori::screens {

// Pens by the first run of digits in their name, numbered ones first, then by
// lower-cased name.
bool penLess(const Doc& a, const Doc& b);

// floor(width / 320) columns, at least 1 and at most 6.
int penColumns(int width);

// Cards in rows of penColumns(width), 12 px apart, all of one width.
class PenGridLayout : public QLayout {
public:
    static constexpr int kGap = 12;
    explicit PenGridLayout(QWidget* parent = nullptr);
    ~PenGridLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _doLayout(QRect(0, 0, width, 0), true); }
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    // The columns of the last layout pass.
    int columns() const { return _columns; }

private:
    int _doLayout(const QRect& rect, bool testOnly) const;
    QList<QLayoutItem*> _items;
    mutable int _columns = 1;
};

}  // namespace zelvori::screens
