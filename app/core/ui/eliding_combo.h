#pragma once
// A choice box whose shown entry ends in "…" when the box is narrower than the
// entry, instead of being cut off mid-letter (long texts of some languages).

#include <QComboBox>

namespace zelvori {

class ElidingComboBox : public QComboBox {
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);
    // The current entry as painted: whole when it fits, else shortened with "…".
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _textWidth() const;
};

// Lets `box` ask for the room of its longest entry: in a row that gives each
// widget what it asks for, every entry then shows whole.
void fitComboToEntries(QComboBox* box);

}  // namespace zelvori
