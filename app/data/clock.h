#pragma once
// The one clock every stamp and rule caller reads, so tests can pin time.

#include <QDateTime>
#include <optional>

namespace zelvori {

// The current local time, or the pinned time while one is set.
QDateTime now();

// Pins the clock to `time` (tests); std::nullopt lets it run again.
void pinNow(std::optional<QDateTime> time);

}  // namespace zelvori
