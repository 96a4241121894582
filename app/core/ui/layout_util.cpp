#include "core/ui/layout_util.h"

#include "core/ui/colors.h"

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

namespace zelvori {

void clearLayout(QLayout* layout) {
    if (!layout) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // Widgets of a nested layout belong to the outer widget, not to
            // the nested layout: deleting the layout alone leaves them shown.
            clearLayout(inner);
        }
        delete item;
    }
}

void fitTextLines(QPlainTextEdit* edit, int lines) {
    // Polished first: the style sheet's border and padding become its margins.
    edit->ensurePolished();
    const QMargins around = edit->contentsMargins();
    const int margin = static_cast<int>(std::ceil(2 * edit->document()->documentMargin()));
    // The box counts a line as shown only with one pixel to spare below it.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + margin + 1 + around.top() + around.bottom());
}

QLabel* fieldMessage(const QString& objectName, QWidget* context, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(context).danger.name()));
    // One line even while it has no text yet.
    label->setMinimumHeight(label->fontMetrics().lineSpacing());
    QSizePolicy keep = label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    label->setSizePolicy(keep);
    label->hide();
    return label;
}

}  // namespace zelvori
