#pragma once
// Pages pushed over the current view: each new page covers the whole view
// and its back arrow returns to the one below. The shell holds the stack;
// screens of any area push onto it through pushPage.

#include <QStackedWidget>
#include <QString>

namespace zelvori {

class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);
    // The first page; replaces (and deletes later) the one there before.
    void setRoot(QWidget* root);
    QWidget* root() const { return widget(0); }
    void push(QWidget* page);
    void pop();
    void popToFirst();
    int depth() const { return count(); }
    QWidget* top() const { return widget(count() - 1); }

    // The stack that holds `widget` (nearest ancestor), or null.
    static PageStack* of(QWidget* widget);

signals:
    void pagesChanged();
};

// A page with a title bar (a back arrow when `back`, the title, object name
// "pageTitle") and `body` below. Outside a stack the arrow closes the page's window.
QWidget* titledPage(const QString& title, QWidget* body, bool back = true, QWidget* parent = nullptr);
// The same with the title given by its translation key: it follows a change of language while shown.
QWidget* titledPage(const char* key, const char* fallback, QWidget* body, bool back = true, QWidget* parent = nullptr);

// Hands `page` to the page pusher when one is set (tests), else puts it over
// the stack holding `context`; with neither it opens as a window of its own.
// On the stack, a page without a back control of its own ("pageBack" or
// "backButton") comes inside a titled page with its window title.
void pushPage(QWidget* context, QWidget* page);
// Takes `page` (or the page holding it) off its stack, or closes it when it is a window of its own.
void closePage(QWidget* page);
// Closes every page pushPage opened as a window of its own (the repository they show was replaced).
void closeOwnPageWindows();
inline void pushTitledPage(QWidget* context, const QString& title, QWidget* body) {
    pushPage(context, titledPage(title, body, true));
}

}  // namespace zelvori
