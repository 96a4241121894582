#pragma once
// Small pieces the start-up screens share: the progress ring, the error text
// and a centred, width-limited scrolling column.

#include <QLabel>
#include <QString>
#include <QWidget>

class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace zelvori::startup {

// A turning ring of `size` px with a line of `stroke` px.
class BusyRing : public QWidget {
    Q_OBJECT
public:
    explicit BusyRing(int size = 20, qreal stroke = 2, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }
    void setColor(const QColor& color) { _color = color; update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int _size;
    qreal _stroke;
    int _angle = 0;
    QColor _color;
    QTimer* _timer = nullptr;
};

// A button that shows a ring in place of its label while busy.
class BusyButton : public QWidget {
    Q_OBJECT
public:
    BusyButton(const QString& text, const char* kind, int ringSize, QWidget* parent = nullptr);
    QPushButton* button() const { return _button; }
    void setBusy(bool busy);
    void setText(const QString& text);
    bool busy() const { return _busy; }

private:
    QPushButton* _button = nullptr;
    BusyRing* _ring = nullptr;
    QString _text;
    bool _busy = false;
};

// Word-wrapped text in the theme's error colour, hidden while empty.
QLabel* errorLabel(QWidget* parent);
void setErrorText(QLabel* label, const QString& text);

// A scroll area whose content column is centred and at most `maxWidth` wide,
// padded `padding` px; the column's layout is returned through `column`.
QScrollArea* centeredColumn(QWidget* parent, int maxWidth, int padding, QVBoxLayout** column);

// A label with word wrap at `pointSize` (0 = default) and `weight`.
QLabel* textLabel(const QString& text, QWidget* parent, double pointSize = 0, int weight = -1);

}  // namespace zelvori::startup
