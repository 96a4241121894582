/*
 * Judges by role and local calendar day whether the held trainings reach back far enough; ISO days
 * compare as text in date order.
 */
#include "load/coverage.h"

#include "core/ids.h"

namespace zelvori::load {

namespace {
// Local day of now minus n calendar days.
std::string daysBack(const QDateTime& now, int n) { return isoDay(now.toLocalTime().date().addDays(-n)); }
}  // namespace

std::string trainingWindowFrom(const QDateTime& now) { return daysBack(now, 30); }

bool trainingsNotApplicable(std::string_view role) {
    return !(role == "admin" || role == "kennelmanager" || role == "guide" || role == "doghandler" ||
             role == "guidehandler");
}

bool trainingsComplete(const std::optional<std::string>& from, const QDateTime& now, std::string_view role) {
    if (trainingsNotApplicable(role)) return true;
    if (!from || from->empty()) return false;
    if (role == "admin" || role == "kennelmanager") return true;
    // One day less than the fetched window: on 31 March that starts on 1 March, and a start up to
    // 2 March passes.
    return *from <= daysBack(now, 29);
}

}  // namespace zelvori::load
