#pragma once
// A framed form field whose value is chosen in a picker (a day, a time): a tap
// anywhere on it, caption, value, frame and symbol alike, asks for the
// picker; once a value is set and the field may be emptied, the symbol's
// place clears it instead.

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;

namespace zelvori {

class PickField : public QFrame {
    Q_OBJECT
public:
    // `caption` stands inside the frame above the value (none when empty);
    // `icon` (a name icons.h knows) shows while nothing is chosen.
    PickField(const QString& caption, const char* icon, bool clearable, QWidget* parent = nullptr);

    // The shown value; empty for none.
    void setValueText(const QString& text);
    QString valueText() const { return _valueText; }
    void setCaption(const QString& caption);
    // Clearing is offered: the field may be emptied and holds a value.
    bool showsClear() const { return _clearable && !_valueText.isEmpty(); }

    QPushButton* valueButton() const { return _value; }
    QToolButton* symbolButton() const { return _symbol; }
    QLabel* captionLabel() const { return _caption; }

signals:
    void pickRequested();
    void cleared();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _refresh();
    const char* _icon;
    bool _clearable;
    QString _valueText;
    QLabel* _caption = nullptr;
    QPushButton* _value = nullptr;
    QToolButton* _symbol = nullptr;
};

}  // namespace zelvori
