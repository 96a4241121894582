#pragma once
// Pages whose content turns with the day (today's mark, a start button) hear
// of midnight here: no document changes then, so no change notice says it.

#include <functional>

class QObject;

namespace zelvori::screens {

// Calls `onNewDay` just after each local midnight of the clock seam while `owner` lives.
void followDays(QObject* owner, std::function<void()> onNewDay);

}  // namespace zelvori::screens
