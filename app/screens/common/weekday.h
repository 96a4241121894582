#pragma once
// The short weekday names the calendars head their days with.

#include <QString>

namespace zelvori::screens {

// "Mo" … "So" in the user's language for Qt's day of the week (1 Monday … 7
// Sunday); anything else gives Sunday's.
QString shortWeekday(int dayOfWeek);

}  // namespace zelvori::screens
