#pragma once
// Look and small helpers shared by the race screens (not a public API).

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include "core/ui/line_label.h"
#include <QLayout>
#include <QObject>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace zelvori::screens::raceui {

// Runs `fn` on a left click released over the watched widget.
class Tap : public QObject {
public:
    Tap(QObject* parent, std::function<void()> fn) : QObject(parent), _fn(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            _fn();
            return true;
        }
        return false;
    }

private:
    std::function<void()> _fn;
};

inline QLabel* text(const QString& s, const char* name, QWidget* parent = nullptr) {
    auto* l = new QLabel(s, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

inline QLabel* bold(const QString& s, const char* name, int pixelSize = 0, QWidget* parent = nullptr) {
    auto* l = text(s, name, parent);
    QFont f = l->font();
    f.setBold(true);
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    l->setFont(f);
    return l;
}

inline QLabel* muted(const QString& s, const char* name, bool small = false, QWidget* parent = nullptr) {
    auto* l = text(s, name, parent);
    l->setStyleSheet(QStringLiteral("color: %1;%2")
                         .arg(ZelvColors::of(parent).muted.name(), small ? QStringLiteral(" font-size: 12px;") : QString()));
    return l;
}

// A combo box that is not focused lets the wheel scroll the page instead of
// changing its value.
class WheelGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && !w->hasFocus()) {
            e->ignore();
            return true;
        }
        return false;
    }
};

inline void guardWheel(QWidget* w) {
    w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(new WheelGuard(w));
}

// The outlined reset button of the pool and start-team tabs; while its first
// tap waits for the second it reads "Nochmal tippen" in white on the danger colour.
inline QPushButton* resetButton(const QString& label, bool armed, const ZelvColors& c, const char* name) {
    auto* b = styledButton(armed ? zelvori::tr("man.361", "Nochmal tippen") : label, armed ? kFilled : kOutlined);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(zelvIcon("restart", armed ? QColor(Qt::white) : c.accent, 18));
    if (armed)
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-color: %1; }").arg(c.danger.name()));
    return b;
}

// Puts `content` into the scroll area in place of the old one, keeping the scroll position.
// A box layout that remembers its heights for the last few widths. The scroll
// area asks each card for two widths (with and without its scroll bar) on
// every layout pass; the plain box layout keeps one and measures the wrapped
// texts (and their emoji) of every card again.
template <class Box>
class HfwCache : public Box {
public:
    using Box::Box;
    int heightForWidth(int w) const override { return cached(_hfw, w, [this](int x) { return Box::heightForWidth(x); }); }
    int minimumHeightForWidth(int w) const override {
        return cached(_minHfw, w, [this](int x) {
            Box::heightForWidth(x);  // the box layout's own figures for this width first
            return Box::minimumHeightForWidth(x);
        });
    }
    void invalidate() override {
        _hfw.clear();
        _minHfw.clear();
        Box::invalidate();
    }

private:
    template <class F>
    static int cached(std::vector<std::pair<int, int>>& cache, int w, F compute) {
        for (const auto& [width, h] : cache)
            if (width == w) return h;
        const int h = compute(w);
        if (cache.size() >= 4) cache.erase(cache.begin());
        cache.emplace_back(w, h);
        return h;
    }
    mutable std::vector<std::pair<int, int>> _hfw, _minHfw;
};
using HfwColumn = HfwCache<QVBoxLayout>;
using HfwRow = HfwCache<QHBoxLayout>;

inline void swapContent(QScrollArea* scroll, QWidget* content) {
    const int at = scroll->verticalScrollBar()->value();
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll->setWidget(content);
    if (content->layout()) content->layout()->activate();
    scroll->verticalScrollBar()->setValue(at);
    // The range follows the new content's size once the layout has run.
    QPointer<QScrollArea> guard(scroll);
    QTimer::singleShot(0, scroll, [guard, at] {
        if (guard) guard->verticalScrollBar()->setValue(at);
    });
}

// `text`, `bold` and `muted` as labels whose sizes are measured once per text
// and form (a layout asks a card's labels for the same few widths again and again).
// Made inside `parent` from the start: a label moved into another widget later
// takes its style sheet anew.
inline LineLabel* lineText(const QString& s, const char* name, QWidget* parent = nullptr) {
    auto* l = new LineLabel(s, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

inline LineLabel* lineBold(const QString& s, const char* name, QWidget* parent = nullptr) {
    auto* l = lineText(s, name, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

inline LineLabel* lineMuted(const QString& s, const char* name, bool small = false, QWidget* parent = nullptr) {
    auto* l = lineText(s, name, parent);
    l->setStyleSheet(QStringLiteral("color: %1;%2")
                         .arg(ZelvColors::of(nullptr).muted.name(), small ? QStringLiteral(" font-size: 12px;") : QString()));
    return l;
}

}  // namespace zelvori::screens::raceui
