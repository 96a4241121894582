/*
 * Maps Qt's weekday number to a translated short name; 7 has no case of its own, so Sunday comes
 * from the default branch.
 */
#include "screens/common/weekday.h"

#include "core/settings.h"

namespace zelvori::screens {

QString shortWeekday(int dayOfWeek) {
    switch (dayOfWeek) {
    case 1: return zelvori::tr("cal.mo", "Mo");
    case 2: return zelvori::tr("cal.tu", "Di");
    case 3: return zelvori::tr("cal.we", "Mi");
    case 4: return zelvori::tr("cal.th", "Do");
    case 5: return zelvori::tr("cal.fr", "Fr");
    case 6: return zelvori::tr("cal.sa", "Sa");
    default: return zelvori::tr("cal.su", "So");
    }
}

}  // namespace zelvori::screens
