#pragma once
// What a page shows, written out so that a page updated in place can be
// compared with one built fresh: the visible texts in reading order with their
// colours, the rows of item views, and the painted picture.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace zelvori::tests {

inline std::string pageDumpColor(const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb).toStdString() : "-"; }

// One line per visible widget that shows something, top to bottom, left to right.
inline std::string pageDump(QWidget* root) {
    struct Line {
        int y, x;
        std::string text;
    };
    std::vector<Line> lines;
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root)) continue;
        // Parts of an item view or combo are written by their owner.
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractItemView*>(p) || qobject_cast<QComboBox*>(p)) inner = true;
        if (inner) continue;
        std::string text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = "label " + l->text().toStdString();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = "button " + b->text().toStdString() + (b->isChecked() ? " [x]" : "") + (b->isEnabled() ? "" : " (off)");
        else if (auto* e = qobject_cast<QLineEdit*>(w)) text = "edit " + e->text().toStdString();
        else if (auto* c = qobject_cast<QComboBox*>(w)) text = "combo " + c->currentText().toStdString();
        else if (auto* t = qobject_cast<QTextEdit*>(w)) text = "text " + t->toPlainText().toStdString();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) text = "text " + p->toPlainText().toStdString();
        else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            text = "view";
            if (auto* m = v->model())
                for (int r = 0; r < m->rowCount(); ++r)
                    for (int c = 0; c < m->columnCount(); ++c) {
                        const QModelIndex i = m->index(r, c);
                        text += "\n  " + m->data(i).toString().toStdString() + " | " +
                                pageDumpColor(m->data(i, Qt::ForegroundRole).value<QColor>()) + " " +
                                pageDumpColor(m->data(i, Qt::BackgroundRole).value<QColor>());
                    }
        } else {
            continue;
        }
        const QPoint at = w->mapTo(root, QPoint(0, 0));
        if (!w->styleSheet().isEmpty()) text += " {" + w->styleSheet().toStdString() + "}";
        lines.push_back({at.y(), at.x(), std::move(text)});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::string out;
    for (const auto& l : lines) out += l.text + "\n";
    return out;
}

// The page as painted at its current size.
inline QImage pagePicture(QWidget* root) {
    QApplication::processEvents();
    return root->grab().toImage();
}

}  // namespace zelvori::tests
