#include "core/ui/dialog.h"

#include "core/settings.h"
#include "core/ui/theme.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace zelvori {

namespace {

int g_keyboardInset = 0;

// Default spacing of dialogs when the caller gives none.
const QMargins kContentDefault(24, 16, 24, 16);
const QMargins kActionsDefault(24, 0, 24, 24);
const QMargins kOuterDefault(40, 24, 40, 24);

class DialogWaiter : public QObject {
    Q_OBJECT
signals:
    void done(int result);
};

QPointer<QLabel> g_toast;

// A scrolling dialog asks for its content's full height, as a standard alert
// dialog does; the dialog's maximum size (the window less the outer spacing)
// cuts it, and only then does the content scroll. QScrollArea's own hint stops
// at about 24 lines, which left long forms scrolling in a tall window.
class DialogScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        QSize hint = QScrollArea::sizeHint();
        if (const QWidget* w = widget()) {
            const int content = std::max({w->sizeHint().height(), w->minimumSizeHint().height(), w->minimumHeight()});
            const int need = content + 2 * frameWidth();
            hint.setHeight(std::max(hint.height(), need));
        }
        return hint;
    }
};

}  // namespace

const QWidget* zelvHostWindow(const QWidget* w) {
    const QWidget* win = w ? w->window() : nullptr;
    while (qobject_cast<const QDialog*>(win) && win->parentWidget()) win = win->parentWidget()->window();
    return win;
}

bool zelvDialogCompact(int windowHeight, int keyboardInset) { return keyboardInset > 0 && windowHeight - keyboardInset < 300; }

ZelvDialogLook zelvDialogLook(int windowHeight, int keyboardInset, std::optional<QMargins> content, std::optional<QMargins> actions,
                              std::optional<QMargins> outer) {
    ZelvDialogLook look;
    const bool low = windowHeight < kLowWindowHeight;
    if (zelvDialogCompact(windowHeight, keyboardInset)) {
        look.compact = true;
        look.showTitle = false;
        look.content = QMargins(20, 8, 20, 0);
        look.actions = QMargins(8, 0, 8, 0);
        look.outer = QMargins(40, 4, 40, 4);
    } else {
        look.content = content.value_or(kContentDefault);
        look.actions = actions.value_or(low ? QMargins(8, 0, 8, 0) : kActionsDefault);
        look.outer = outer.value_or(kOuterDefault);
    }
    look.titlePixelSize = low ? 18 : 20;
    return look;
}

void setKeyboardInset(int height) {
    g_keyboardInset = std::max(0, height);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ZelvDialog*>(w); d && d->isVisible()) d->relayout();
}

int keyboardInset() { return g_keyboardInset; }

void closeDialogsOver(const QWidget* window) {
    if (!window) return;
    // Closing one may delete others (a dialog opened over it): each is checked as it comes.
    std::vector<QPointer<QDialog>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w)) open.emplace_back(d);
    for (const auto& d : open)
        if (d && d->isVisible() && zelvHostWindow(d) == window) d->reject();
}

// Watches every widget of one dialog, also those made after it opened (a
// check row that appears with a plan, a message below a field). Kept apart
// from the dialog so that subclasses' own event filters see only what they
// installed themselves.
class ZelvDialogWatch : public QObject {
public:
    explicit ZelvDialogWatch(ZelvDialog* dialog) : QObject(dialog), _dialog(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
                adopt(static_cast<QWidget*>(child));
            break;
        case QEvent::Polish:
        case QEvent::FocusIn:
            // Before the button's own focus handling: it would otherwise make itself the default.
            if (auto* b = qobject_cast<QPushButton*>(watched)) noAutoDefault(b);
            break;
        case QEvent::KeyPress:
            // Enter in a calendar's own field (the year being typed) turns its page and
            // goes no further; its days take Enter themselves.
            if (qobject_cast<QCalendarWidget*>(watched)) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
            }
            break;
        case QEvent::LayoutRequest:
            if (_dialog->_scroll && watched == _dialog->_scroll->viewport()) _dialog->_contentChanged();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A widget joining the dialog, made before or with its parent: its
    // buttons are settled now, its later children as they come.
    void adopt(QWidget* w) {
        w->installEventFilter(this);
        if (auto* b = qobject_cast<QPushButton*>(w)) noAutoDefault(b);
        for (QWidget* c : w->findChildren<QWidget*>()) {
            c->installEventFilter(this);
            if (auto* b = qobject_cast<QPushButton*>(c)) noAutoDefault(b);
        }
    }

    // Enter in a field must not press a button the caller did not choose: a
    // dialog otherwise makes the first auto-default button that takes the
    // focus its default for good (a check segment, a date button,
    // "Abbrechen"), and Enter presses it.
    void noAutoDefault(QPushButton* b) const {
        if (b->window() == _dialog && !b->isDefault() && b->autoDefault()) b->setAutoDefault(false);
    }

    ZelvDialog* _dialog;
};

// A scroll area fills its content with the page colour; the dialog's own surface should show.
static void zelvDialogSurfaceShowsThrough(QScrollArea* scroll) {
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* w = scroll->widget()) w->setAutoFillBackground(false);
}

ZelvDialog::ZelvDialog(QWidget* parent) : QDialog(parent ? parent->window() : nullptr) {
    setObjectName(QStringLiteral("zelvDialog"));
    // Styled by a property, not the name: callers rename their dialogs.
    setProperty("zelvDialog", true);
    setAttribute(Qt::WA_StyledBackground);
    setWindowModality(Qt::WindowModal);
    // First, so that it sees every child from here on.
    new ZelvDialogWatch(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    _title->setWordWrap(true);
    _title->hide();
    outer->addWidget(_title);
    _contentBox = new QWidget(this);
    _body = new QVBoxLayout(_contentBox);
    _body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_contentBox, 1);
    _actionsBox = new QWidget(this);
    _actionsLayout = new QHBoxLayout(_actionsBox);
    _actionsLayout->addStretch(1);
    _actionsLayout->setSpacing(8);
    outer->addWidget(_actionsBox);
    if (parentWidget()) parentWidget()->installEventFilter(this);
    relayout();
}

void ZelvDialog::setTitle(const QString& title) {
    _title->setText(title);
    setWindowTitle(title);
    relayout();
}

void ZelvDialog::setContent(QWidget* content) {
    if (_content) _content->deleteLater();
    _content = content;
    if (_scroll) {
        _scroll->setWidget(content);
        zelvDialogSurfaceShowsThrough(_scroll);
        _fitScrollWidth();
    } else if (content) {
        _body->addWidget(content);
    }
    relayout();
}

// A scrolling dialog is as wide as its content plus the vertical bar: the
// bar must not take the content's room and bring a horizontal one with it.
void ZelvDialog::_fitScrollWidth() {
    if (!_scroll || !_content) return;
    const int need = std::max(_content->minimumWidth(), _content->minimumSizeHint().width());
    _scroll->setMinimumWidth(need + _scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _scroll) + 2 * _scroll->frameWidth());
}

void ZelvDialog::scrollIntoView(QWidget* child) {
    if (!_scroll || !child) return;
    QPointer<QScrollArea> area(_scroll);
    QPointer<QWidget> target(child);
    QTimer::singleShot(0, this, [area, target] {
        if (area && target) area->ensureWidgetVisible(target);
    });
}

void ZelvDialog::setScrollable(bool on) {
    if (on == _scrollable) return;
    _scrollable = on;
    if (on) {
        _scroll = new DialogScrollArea(_contentBox);
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        if (_content) {
            _body->removeWidget(_content);
            _scroll->setWidget(_content);
        }
        zelvDialogSurfaceShowsThrough(_scroll);
        _body->addWidget(_scroll);
        _fitScrollWidth();
    } else if (_scroll) {
        QWidget* c = _scroll->takeWidget();
        _scroll->deleteLater();
        _scroll = nullptr;
        if (c) _body->addWidget(c);
    }
}

void ZelvDialog::addAction(QPushButton* button) {
    button->setParent(_actionsBox);
    _actionsLayout->addWidget(button);
    relayout();
}

int ZelvDialog::_windowHeight() const {
    if (parentWidget()) return zelvHostWindow(parentWidget())->height();
    return 10000;
}

void ZelvDialog::relayout() {
    _look = zelvDialogLook(_windowHeight(), g_keyboardInset, _contentInsets, _actionsInsets, _outerInsets);
    _title->setVisible(_look.showTitle && !_title->text().isEmpty());
    _title->setStyleSheet(QStringLiteral("font-size: %1px;").arg(_look.titlePixelSize));
    _title->setContentsMargins(24, 24, 24, 0);
    _contentBox->setContentsMargins(_look.content);
    _actionsBox->setContentsMargins(_look.actions.left(), _look.actions.top() + 8, _look.actions.right(), _look.actions.bottom());
    _actionsBox->setVisible(_actionsLayout->count() > 1);
    if (QWidget* p = parentWidget()) {
        const QWidget* win = zelvHostWindow(p);
        const int maxW = win->width() - _look.outer.left() - _look.outer.right();
        const int maxH = win->height() - g_keyboardInset - _look.outer.top() - _look.outer.bottom();
        if (maxW > 0 && maxH > 0) setMaximumSize(maxW, maxH);
    }
}

void ZelvDialog::showEvent(QShowEvent* event) {
    relayout();
    QDialog::showEvent(event);
    _contentHeight = _contentNeed();
    _openHeight = height();
}

// The height the content asks for at the width it is shown at.
int ZelvDialog::_contentNeed() const {
    if (!_scroll || !_content) return 0;
    const int width = _scroll->viewport()->width();
    const int need = _content->hasHeightForWidth() && width > 0 ? _content->heightForWidth(width) : _content->sizeHint().height();
    return std::max(need, _content->minimumSizeHint().height());
}

void ZelvDialog::_contentChanged() {
    if (_followQueued || !isVisible()) return;
    _followQueued = true;
    QPointer<ZelvDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_followContent();
    });
}

// A scrolling dialog that is open follows its content (a message shown under
// a field, a row that appears or goes) as far as the window allows, so that
// what appeared is not left below the fold and what went leaves no gap. It
// never gets smaller than it opened.
void ZelvDialog::_followContent() {
    _followQueued = false;
    if (!_scroll || !_content || !isVisible()) return;
    const int need = _contentNeed();
    const int grew = need - _contentHeight;
    _contentHeight = need;
    const int view = _scroll->viewport()->height();
    int target = height();
    if (grew > 0 && need > view) target = height() + std::min(grew, need - view);
    else if (grew < 0 && need < view) target = std::max(_openHeight, height() - std::min(-grew, view - need));
    target = std::min(target, maximumHeight());
    if (target == height()) return;
    // Keeps its top, as a page does: what lies above the change stays under
    // the pointer (the choice just clicked, the field typed in). Only at the
    // window's bottom edge does it move up.
    QRect g = geometry();
    int top = g.top();
    if (const QWidget* host = parentWidget() ? zelvHostWindow(parentWidget()) : nullptr) {
        const int hostTop = host->mapToGlobal(QPoint(0, 0)).y();
        top = std::max(std::min(top, hostTop + host->height() - g_keyboardInset - target), std::min(hostTop, top));
    }
    g.moveTop(top);
    g.setHeight(target);
    setGeometry(g);
}

QPushButton* ZelvDialog::primaryAction() const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->isDefault() && b->window() == this && b->isVisibleTo(this)) return b;
    QPushButton* filled = nullptr;
    for (int i = 0; i < _actionsLayout->count(); ++i) {
        auto* b = qobject_cast<QPushButton*>(_actionsLayout->itemAt(i)->widget());
        if (b && !b->isHidden() && b->property("kind").toString() == QLatin1String(kFilled)) filled = b;
    }
    return filled;
}

void ZelvDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    // An earlier handler of the same key (a search that took its only match) may have closed it.
    if (!isVisible()) return;
    // The dialog's own focus, also while another window is active.
    QWidget* focus = focusWidget();
    if (focus && focus->window() != this) focus = nullptr;
    if (auto* b = qobject_cast<QAbstractButton*>(focus); b && !b->isCheckable()) {
        if (b->isEnabled()) b->click();
        return;
    }
    QPushButton* primary = primaryAction();
    if (primary && primary->isEnabled() && primary->isVisible()) primary->click();
}

bool ZelvDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) relayout();
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<int> ZelvDialog::openAndWait(QDialog* dialog) {
    auto waiter = std::make_unique<DialogWaiter>();
    DialogWaiter* w = waiter.get();
    QObject::connect(dialog, &QDialog::finished, w, &DialogWaiter::done);
    QObject::connect(dialog, &QObject::destroyed, w, [w] { emit w->done(QDialog::Rejected); });
    dialog->open();
    const int result = co_await qCoro(w, &DialogWaiter::done);
    co_return result;
}

QCoro::Task<> noticeOver(QWidget* context, QString text) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    d->setContent(label);
    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(close);
    co_await ZelvDialog::openAndWait(d);
}

QCoro::Task<bool> confirmDelete(QWidget* context, std::optional<QString> text) {
    return confirmDeleteAs(context, zelvori::tr("ux.wirklich_loeschen_194", "Wirklich löschen?"), std::move(text));
}

QCoro::Task<bool> confirmDeleteAs(QWidget* context, QString title, std::optional<QString> text, QString objectName,
                                  QString confirmLabel, QString confirmName) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    if (!objectName.isEmpty()) d->setObjectName(objectName);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(title);
    if (text) {
        auto* label = new QLabel(*text);
        label->setWordWrap(true);
        d->setContent(label);
    }
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* del = styledButton(confirmLabel.isEmpty() ? zelvori::tr("btn.delete", "Löschen") : confirmLabel, kFilled);
    del->setObjectName(confirmName.isEmpty() ? QStringLiteral("deleteButton") : confirmName);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(del, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(cancel);
    d->addAction(del);
    const int result = co_await ZelvDialog::openAndWait(d);
    co_return result == QDialog::Accepted;
}

void showToast(QWidget* host, const QString& text, int durationMs) {
    if (!host) return;
    if (g_toast) {
        g_toast->hide();
        g_toast->deleteLater();
        g_toast = nullptr;
    }
    QWidget* win = host->window();
    auto* bar = new QLabel(text, win);
    bar->setObjectName(QStringLiteral("toast"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->ensurePolished();
    // One line as wide as the text needs, up to a comfortable reading width
    // inside the window; only longer messages wrap, at that width.
    const int oneLine = bar->sizeHint().width();
    const int widest = std::max(120, std::min(640, win->width() - 32));
    const int width = std::min(oneLine, widest);
    bar->setWordWrap(true);
    bar->setFixedSize(width, bar->heightForWidth(width));
    bar->move((win->width() - bar->width()) / 2, win->height() - bar->height() - 16);
    bar->raise();
    bar->show();
    g_toast = bar;
    QPointer<QLabel> guard(bar);
    QTimer::singleShot(durationMs, bar, [guard] {
        if (!guard) return;
        guard->hide();
        guard->deleteLater();
    });
}

QLabel* currentToast() { return g_toast && g_toast->isVisible() ? g_toast.data() : nullptr; }

}  // namespace zelvori

#include "dialog.moc"
