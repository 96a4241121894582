/*
 * Shows a panel at the bottom edge of a window above a dimmed layer and lets a coroutine wait for
 * the answer. open() places and shows the sheet, then waits on a Waiter that ends once, through
 * finish() or through the sheet's destruction, whichever comes first. A finished sheet deletes
 * itself, so callers use the returned value and not the sheet.
 */
#include "screens/training/bottom_sheet.h"

#include "core/ui/colors.h"
#include "core/ui/dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace zelvori::screens {

void Waiter::watch(QObject* w) {
    if (w) connect(w, &QObject::destroyed, this, [this] { end(); });
}

void Waiter::end(std::optional<std::string> value) {
    // The first end wins: a sheet that finished with a value ends the waiter again when it is
    // destroyed, and that later call must not overwrite the result.
    if (ended) return;
    ended = true;
    result = std::move(value);
    emit done();
}

BottomSheet::BottomSheet(QWidget* context, std::optional<double> heightFraction)
    : QWidget(context ? context->window() : nullptr), _fraction(heightFraction) {
    // The parent is the whole window, not the context, so the dimmed layer covers everything in
    // it.
    setObjectName(QStringLiteral("bottomSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    const ZelvColors& c = ZelvColors::of(context);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("sheetPanel"));
    _panel->setAttribute(Qt::WA_StyledBackground, true);
    _panel->setStyleSheet(QStringLiteral("QWidget#sheetPanel { background: %1; border: 1px solid %2; border-bottom: none;"
                                         " border-top-left-radius: 16px; border-top-right-radius: 16px; }")
                              .arg(c.surface.name(), c.border.name()));
    _body = new QVBoxLayout(_panel);
    _body->setContentsMargins(16, 12, 16, 12);
    _body->setSpacing(6);
    if (parentWidget()) parentWidget()->installEventFilter(this);
}

BottomSheet::~BottomSheet() {
    // A sheet that goes with its window still ends its waiter.
    if (!_done) {
        // Emitted here, while _result can still be read by the slot from open(); by the time of
        // QObject's destroyed signal the members are gone.
        _done = true;
        emit finished();
    }
}

BottomSheet* BottomSheet::openOver(QWidget* window) {
    if (!window) return nullptr;
    for (auto* s : window->findChildren<BottomSheet*>(QString(), Qt::FindDirectChildrenOnly))
        if (!s->_done) return s;
    return nullptr;
}

void BottomSheet::_place() {
    QWidget* host = parentWidget();
    if (!host) return;
    setGeometry(host->rect());
    // Lifted above an on-screen keyboard, if there is one.
    const int inset = std::clamp(keyboardInset(), 0, host->height() / 2);
    const int room = host->height() - inset;
    // With a fraction the keyboard shortens the panel and its top edge stays: in a 1000 x 800
    // window at 0.5 with a 300 px keyboard, room is 500 and h is 100, so it spans 400 to 500
    // instead of 400 to 800.
    const int h = _fraction ? static_cast<int>(host->height() * *_fraction) - inset
                            : std::min(room, _panel->sizeHint().height());
    const int w = std::min(host->width(), 640);
    _panel->setGeometry((host->width() - w) / 2, room - h, w, h);
}

void BottomSheet::finish(std::optional<std::string> result) {
    if (_done) return;
    _done = true;
    _result = std::move(result);
    hide();
    emit finished();
    // Deferred because finish() is also called from the sheet's own event handlers, which still
    // use the object afterwards.
    deleteLater();
}

QCoro::Task<std::optional<std::string>> BottomSheet::open(BottomSheet* sheet) {
    // The waiter outlives the sheet, so a sheet that goes with its window still ends the wait.
    auto waiter = std::make_unique<Waiter>();
    Waiter* w = waiter.get();
    connect(sheet, &BottomSheet::finished, w, [w, sheet] { w->end(sheet->_result); });
    w->watch(sheet);
    sheet->_place();
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    // If the sheet ended while being shown, done() has already been emitted and waiting for it
    // would never return.
    if (!w->ended) co_await qCoro(w, &Waiter::done);
    co_return w->result;
}

void BottomSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void BottomSheet::mousePressEvent(QMouseEvent* event) {
    if (!_panel->geometry().contains(event->position().toPoint())) finish(std::nullopt);
    // Accepted in either case, so a click never reaches the window below.
    event->accept();
}

void BottomSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace zelvori::screens
