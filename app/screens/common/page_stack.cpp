/*
 * Stacks pages in a QStackedWidget, with the root at index 0 and the shown page at the last index,
 * and decides where a new page goes. pushPage tries the page pusher, then the stack around the
 * context, then a separate window marked with the property "ownPageWindow". closePage goes the
 * other way: it pops only the top page of a stack, or closes a window that bears the mark.
 * titledPage supplies the bar and arrow, also for pushed pages that lack a way back.
 */
#include "screens/common/page_stack.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/text_size.h"
#include "screens/common/page_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori {

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("pageStack")); }

// The new root goes in before the old one leaves, so pages above keep their order. With a root and
// two pages the count goes 3, 4, 3 and index 2 stays shown; with no pages above, the new root is
// shown.
void PageStack::setRoot(QWidget* root) {
    QWidget* old = count() ? widget(0) : nullptr;
    const bool rootShown = count() <= 1;
    insertWidget(0, root);
    if (old) {
        removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (rootShown) setCurrentIndex(0);
    else setCurrentIndex(count() - 1);
}

void PageStack::push(QWidget* page) {
    addWidget(page);
    setCurrentWidget(page);
    emit pagesChanged();
}

void PageStack::pop() {
    if (count() <= 1) return;
    QWidget* page = widget(count() - 1);
    // removeWidget neither hides nor deletes the page, which stays a child of the stack. Deletion
    // is deferred because pop() often runs inside a click handler of the back arrow on that very
    // page.
    removeWidget(page);
    page->hide();
    page->deleteLater();
    setCurrentIndex(count() - 1);
    emit pagesChanged();
}

void PageStack::popToFirst() {
    while (count() > 1) pop();
}

// The search starts at `widget` itself, so a stack finds itself. Null gives null.
PageStack* PageStack::of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* s = qobject_cast<PageStack*>(w)) return s;
    return nullptr;
}

QWidget* titledPage(const QString& title, QWidget* body, bool back, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("titledPage"));
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setAutoFillBackground(true);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("pageBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    if (back) {
        auto* arrow = new QToolButton(bar);
        arrow->setObjectName(QStringLiteral("pageBack"));
        arrow->setAutoRaise(true);
        arrow->setIcon(zelvIcon("back", ZelvColors::of(page).text, 22));
        arrow->setIconSize(QSize(22, 22));
        // The stack is looked up at the click, since a page usually gets its place in a stack only
        // after it has been built.
        QObject::connect(arrow, &QToolButton::clicked, page, [page] {
            if (auto* s = PageStack::of(page)) s->pop();
            else closePage(page);
        });
        row->addWidget(arrow);
    }
    auto* label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setProperty("heading", true);
    followTextSize(label, 1.35);
    row->addWidget(label, 1);
    col->addWidget(bar);
    auto* line = new QFrame(page);
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    col->addWidget(line);
    // The page takes ownership of the body. Without one, the stretch keeps the bar at the top.
    if (body) {
        body->setParent(page);
        col->addWidget(body, 1);
    } else {
        col->addStretch(1);
    }
    return page;
}

QWidget* titledPage(const char* key, const char* fallback, QWidget* body, bool back, QWidget* parent) {
    QWidget* page = titledPage(zelvori::tr(key, fallback), body, back, parent);
    if (auto* label = page->findChild<QLabel*>(QStringLiteral("pageTitle"))) {
        // Key and fallback are copied into strings because the lambda runs later, when the
        // caller's pointers may no longer be valid.
        followSettings(label, [label, k = std::string(key), german = std::string(fallback)] { label->setText(zelvori::tr(k, german)); });
    }
    return page;
}

namespace {

bool hasWayBack(QWidget* page) {
    for (const char* name : {"pageBack", "backButton"})
        if (page->findChild<QAbstractButton*>(QLatin1String(name))) return true;
    return false;
}

// A page over the stack must offer a way back: one without its own gets a bar
// with the back arrow and its window title (its own title line gives way).
QWidget* withWayBack(QWidget* page) {
    if (hasWayBack(page)) return page;
    const QString title = page->windowTitle();
    // Its own title line is hidden only when the bar has a title to show instead; otherwise the
    // page would lose its title.
    if (!title.isEmpty())
        if (auto* own = page->findChild<QLabel*>(QStringLiteral("appBarTitle"))) own->hide();
    QWidget* framed = titledPage(title, page, true);
    framed->setObjectName(page->objectName());
    return framed;
}

}  // namespace

void pushPage(QWidget* context, QWidget* page) {
    if (!page) return;
    if (const PagePusher& pusher = pagePusher()) {
        pusher(context, page);
        return;
    }
    if (auto* s = PageStack::of(context)) {
        s->push(withWayBack(page));
        return;
    }
    // No parent makes it a window, and with no owner left it has to delete itself on closing.
    page->setParent(nullptr);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setProperty("ownPageWindow", true);
    page->resize(context ? context->window()->size() : QSize(480, 720));
    page->show();
}

void closePage(QWidget* page) {
    if (!page) return;
    // With a root and pages A and B, closing A does nothing, while closing B or a widget inside it
    // pops B.
    if (auto* s = PageStack::of(page)) {
        // Only the top page leaves; a page further down stays.
        for (QWidget* w = page; w && w != s; w = w->parentWidget())
            if (w == s->top() && s->depth() > 1) {
                s->pop();
                return;
            }
        return;
    }
    // Only a window pushPage opened; an embedding window stays.
    if (QWidget* window = page->window(); window && window->property("ownPageWindow").toBool()) window->close();
}

void closeOwnPageWindows() {
    // The loop runs over a list returned by value, and closing deletes a window only later, so the
    // remaining entries stay usable.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property("ownPageWindow").toBool()) w->close();
}

}  // namespace zelvori
