/*
 * Keeps an optional pinned instant in one static; reading returns it as local time, or asks the
 * system clock.
 */
#include "data/clock.h"

namespace zelvori {

namespace {
std::optional<QDateTime>& pinned() {
    static std::optional<QDateTime> value;
    return value;
}
}  // namespace

QDateTime now() {
    if (const auto& p = pinned()) return p->toLocalTime();
    return QDateTime::currentDateTime();
}

void pinNow(std::optional<QDateTime> time) { pinned() = std::move(time); }

}  // namespace zelvori
