#pragma once
// A column of kept rows that remembers each row's height at every width it
// was asked for. Whenever one row of a page changes, the levels above ask
// every row for its height at several widths (the widths of their size
// hints), and a row of wrapped texts lays its texts out anew at each; a row
// that did not change answers from memory.
//
// A row forgets when it may have changed: its own layout was invalidated
// (something in it changed), its size limits or size hint moved, or it got a
// new font or style. Rows without a layout of their own are asked every time.

#include <QVBoxLayout>
#include <map>
#include <vector>

namespace zelvori::screens {

class KeptRowItem;

class KeptRowsLayout : public QVBoxLayout {
public:
    explicit KeptRowsLayout(QWidget* parent = nullptr);
    ~KeptRowsLayout() override;

    // As addWidget / insertWidget, with the row's heights remembered.
    void addRow(QWidget* row);
    void insertRow(int index, QWidget* row);
    // The rows in this order: rows it holds keep their place's memory (and
    // Qt's own size caches), new ones are added; rows not named go.
    void setRows(const std::vector<QWidget*>& rows);

    QLayoutItem* takeAt(int index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<QWidget*, KeptRowItem*> _items;
};

}  // namespace zelvori::screens
