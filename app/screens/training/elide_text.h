#pragma once
// Text on at most a given number of lines, the last one cut with "…" when
// the text needs more; `text()` keeps the whole text.

#include <QColor>
#include <QString>
#include <optional>
#include <QWidget>

namespace zelvori::screens {

class ElideText : public QWidget {
    Q_OBJECT
public:
    ElideText(const QString& text, int maxLines, QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setColor(const QColor& color);
    // The lines as drawn at the current width (tests).
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList _lines(int width) const;
    QString _text;
    std::optional<QColor> _color;
    int _maxLines = 1;
};

}  // namespace zelvori::screens
