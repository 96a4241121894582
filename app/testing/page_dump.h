#pragma once
// What a page shows, written out so that a page updated in place can be
// compared with one built fresh: every visible widget that shows something,
// in reading order, with its text, tooltip, placeholder, colours (style sheet
// and palette), font and icon; the cells of item views with what they carry
// and how they are painted; widgets of our own that paint themselves, by their
// picture; and the painted picture of the whole page.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace zelvori::tests {

inline std::string pageDumpColor(const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb).toStdString() : "-"; }

// A short fingerprint of a picture: its size and a hash of its pixels.
inline std::string pageDumpImage(QImage image) {
    if (image.isNull()) return "-";
    image = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return std::to_string(image.width()) + "x" + std::to_string(image.height()) + ":" + hash.result().toHex().left(12).toStdString();
}

// An icon as drawn at `size`; empty when there is none.
inline std::string pageDumpIcon(const QIcon& icon, const QSize& size) {
    if (icon.isNull()) return {};
    return " icon " + pageDumpImage(icon.pixmap(size.isValid() ? size : QSize(16, 16)).toImage());
}

inline std::string pageDumpFont(const QFont& f) {
    return std::to_string(f.pointSizeF() > 0 ? f.pointSizeF() : 0.0) + "/" + std::to_string(f.pixelSize()) + "/" + std::to_string(f.weight()) +
           (f.italic() ? "i" : "") + (f.underline() ? "u" : "") + (f.strikeOut() ? "s" : "");
}

inline std::string pageDumpVariant(const QVariant& v) {
    if (!v.isValid()) return "-";
    if (v.canConvert<QIcon>() && v.typeId() == QMetaType::QIcon) return pageDumpIcon(v.value<QIcon>(), QSize(16, 16));
    if (v.typeId() == QMetaType::QPixmap) return pageDumpImage(v.value<QPixmap>().toImage());
    if (v.typeId() == QMetaType::QImage) return pageDumpImage(v.value<QImage>());
    if (v.typeId() == QMetaType::QColor) return pageDumpColor(v.value<QColor>());
    if (v.typeId() == QMetaType::QBrush) return pageDumpColor(v.value<QBrush>().color());
    if (v.typeId() == QMetaType::QFont) return pageDumpFont(v.value<QFont>());
    if (v.canConvert<QString>()) return v.toString().toStdString();
    return v.typeName();
}

// What a dump takes in beyond texts; a test may leave out what costs it too much.
struct PageDumpOptions {
    bool paintedCells = true;    // item view cells in view, by their picture
    bool paintedWidgets = true;  // leaf widgets of our own classes, by their picture
};

// Our own classes paint themselves; Qt's are described by their state.
inline bool pageDumpOwnPainter(const QWidget* w) {
    const char* cls = w->metaObject()->className();
    if (!cls || cls[0] == 'Q') return false;
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return false;
    for (const QObject* child : w->children())
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisibleTo(w)) return false;
    return true;
}

// One line per visible widget that shows something, top to bottom, left to right.
inline std::string pageDump(QWidget* root, PageDumpOptions options = {}) {
    struct Line {
        int y, x;
        std::string text;
    };
    std::vector<Line> lines;
    // Item views lay out their rows on the next turn: a page just shown or filtered is dumped as it will be drawn.
    QApplication::processEvents();
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root)) continue;
        // Parts of an item view, combo or spin box are written by their owner.
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractItemView*>(p) || qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p)) inner = true;
        if (inner) continue;
        // Scroll bars tell where a list stands, which the tests set themselves.
        if (qobject_cast<QScrollBar*>(w)) continue;
        std::string text;
        bool shows = true;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            text = "label " + l->text().toStdString();
            const QPixmap pix = l->pixmap();
            if (!pix.isNull()) text += " pixmap " + pageDumpImage(pix.toImage());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = "button " + b->text().toStdString() + (b->isChecked() ? " [x]" : "") + (b->isEnabled() ? "" : " (off)") +
                   pageDumpIcon(b->icon(), b->iconSize());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            text = "edit " + e->text().toStdString() + " ~" + e->placeholderText().toStdString() + (e->isEnabled() ? "" : " (off)");
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            text = "combo " + c->currentText().toStdString() + " ~" + c->placeholderText().toStdString() + (c->isEnabled() ? "" : " (off)") + " [";
            for (int i = 0; i < c->count(); ++i) text += c->itemText(i).toStdString() + pageDumpIcon(c->itemIcon(i), c->iconSize()) + ";";
            text += "]";
        } else if (auto* sb = qobject_cast<QAbstractSpinBox*>(w)) {
            text = "spin " + sb->text().toStdString();
        } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
            text = "text " + t->toPlainText().toStdString() + " ~" + t->placeholderText().toStdString();
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
            text = "text " + p->toPlainText().toStdString() + " ~" + p->placeholderText().toStdString();
        } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
            text = "progress " + std::to_string(bar->value()) + "/" + std::to_string(bar->maximum()) + " " + bar->text().toStdString();
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            text = "view";
            if (auto* m = v->model()) {
                const QRect seen = v->viewport()->rect();
                QImage painted;
                if (options.paintedCells) painted = v->viewport()->grab().toImage();
                for (int r = 0; r < m->rowCount(v->rootIndex()); ++r)
                    for (int c = 0; c < m->columnCount(v->rootIndex()); ++c) {
                        const QModelIndex i = m->index(r, c, v->rootIndex());
                        text += "\n  " + m->data(i).toString().toStdString() + " | " +
                                pageDumpColor(m->data(i, Qt::ForegroundRole).value<QColor>()) + " " +
                                pageDumpColor(m->data(i, Qt::BackgroundRole).value<QColor>());
                        for (int role : {int(Qt::DecorationRole), int(Qt::ToolTipRole), int(Qt::FontRole), int(Qt::CheckStateRole)})
                            if (const QVariant d = m->data(i, role); d.isValid()) text += " r" + std::to_string(role) + "=" + pageDumpVariant(d);
                        for (int role = Qt::UserRole; role < Qt::UserRole + 24; ++role)
                            if (const QVariant d = m->data(i, role); d.isValid()) text += " u" + std::to_string(role - Qt::UserRole) + "=" + pageDumpVariant(d);
                        // The cell as painted, where it is in view.
                        const QRect at = v->visualRect(i);
                        if (!painted.isNull() && at.isValid() && seen.contains(at)) {
                            const qreal dpr = painted.devicePixelRatio();
                            const QRect px(int(at.x() * dpr), int(at.y() * dpr), int(at.width() * dpr), int(at.height() * dpr));
                            text += " @" + std::to_string(at.y()) + " " + pageDumpImage(painted.copy(px));
                        }
                    }
            }
        } else if (options.paintedWidgets && pageDumpOwnPainter(w) && w->width() > 0 && w->height() > 0) {
            text = std::string("painted ") + w->metaObject()->className() + " " + pageDumpImage(w->grab().toImage());
        } else {
            shows = false;
        }
        // Frames and cards carry colours of their own.
        if (!shows) {
            if (w->styleSheet().isEmpty() && !w->testAttribute(Qt::WA_SetPalette) && w->toolTip().isEmpty()) continue;
            // A scroll area and its viewport stay where they are while the list moves (the test sets where it stands).
            if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QAbstractScrollArea*>(w->parentWidget())) {
                if (w->styleSheet().isEmpty() && w->toolTip().isEmpty()) continue;
            }
            text = std::string("frame ") + w->metaObject()->className();
        }
        if (!w->toolTip().isEmpty()) text += " tip«" + w->toolTip().toStdString() + "»";
        if (!w->styleSheet().isEmpty()) text += " {" + w->styleSheet().toStdString() + "}";
        const QPalette& pal = w->palette();
        text += " pal " + pageDumpColor(pal.color(w->foregroundRole())) + "/" + pageDumpColor(pal.color(w->backgroundRole()));
        if (shows) text += " font " + pageDumpFont(w->font());
        const QPoint at = w->mapTo(root, QPoint(0, 0));
        lines.push_back({at.y(), at.x(), std::move(text)});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        // Widgets at one place (a card and its first line) in text order: the order they were made in differs.
        return a.y != b.y ? a.y < b.y : a.x != b.x ? a.x < b.x : a.text < b.text;
    });
    std::string out;
    for (const auto& l : lines) out += l.text + "\n";
    return out;
}

// Where two dumps part: the lines that differ, a few at most, with their line numbers.
inline std::string pageDumpDiff(const std::string& kept, const std::string& fresh) {
    auto split = [](const std::string& t) {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at < t.size()) {
            const std::size_t end = t.find('\n', at);
            out.push_back(t.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return out;
    };
    const auto a = split(kept), b = split(fresh);
    std::string out;
    int shown = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) && shown < 6; ++i) {
        const std::string& x = i < a.size() ? a[i] : std::string("<none>");
        const std::string& y = i < b.size() ? b[i] : std::string("<none>");
        if (x == y) continue;
        out += "line " + std::to_string(i) + "\n  kept:  " + x + "\n  fresh: " + y + "\n";
        ++shown;
    }
    if (a.size() != b.size()) out += "lines: kept " + std::to_string(a.size()) + ", fresh " + std::to_string(b.size()) + "\n";
    return out;
}

// Compares a kept page with a fresh one; on a difference says where they part.
#define ZELV_EXPECT_SAME_PAGE(kept, fresh, what)                                                                   \
    do {                                                                                                           \
        const std::string zelvKeptDump = ::zelvori::tests::pageDump(kept);                                         \
        const std::string zelvFreshDump = ::zelvori::tests::pageDump(fresh);                                       \
        ASSERT_TRUE(zelvKeptDump == zelvFreshDump) << (what) << "\n" << ::zelvori::tests::pageDumpDiff(zelvKeptDump, zelvFreshDump); \
    } while (false)

// The page as painted at its current size.
inline QImage pagePicture(QWidget* root) {
    QApplication::processEvents();
    return root->grab().toImage();
}

}  // namespace zelvori::tests
