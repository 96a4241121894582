#include "screens/common/day_watch.h"

#include "data/clock.h"

#include <QTimer>
#include <algorithm>
#include <memory>

namespace zelvori::screens {

namespace {

// Within six hours at most, so a clock moved by hand or a sleeping machine is caught up soon.
void armDayTimer(QTimer* timer) {
    const QDateTime at = now();
    const qint64 ms = at.msecsTo(QDateTime(at.date().addDays(1), QTime(0, 0)));
    timer->start(int(std::clamp<qint64>(ms + 1000, 1000, 6 * 3600 * 1000)));
}

}  // namespace

void followDays(QObject* owner, std::function<void()> onNewDay) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, onNewDay = std::move(onNewDay)] {
        onNewDay();
        armDayTimer(timer);
    });
    armDayTimer(timer);
}

}  // namespace zelvori::screens
