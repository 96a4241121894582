#pragma once
// A plain-text label whose size hints are measured once per text, font and
// form and then shared by every such label. Long lists repeat a few lines on
// hundreds of entries ("👤 Anna"), and measuring a line with a colour emoji
// decodes the emoji's bitmap each time the layout asks for a size.

#include <QLabel>

namespace zelvori {

class LineLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLabel(const QString& text = {}, QWidget* parent = nullptr) : QLabel(text, parent) {}

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // Entries measured so far, across all labels (tests).
    static int _measured();

private:
    // What QLabel's measuring reads besides the width; empty when the label is
    // no plain text line (rich text, a buddy's shortcut), which QLabel measures itself.
    QString _form() const;
};

}  // namespace zelvori
