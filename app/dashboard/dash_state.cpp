/*
 * Each accessor builds its object on the first call. The setters store the value before emitting,
 * so slots read the new one.
 */
#include "dashboard/dash_state.h"

namespace zelvori::dashboard {

void DashDay::set(int value) {
    if (value == _value) return;
    _value = value;
    emit changed();
}

DashDay& dashDay() {
    static DashDay d;
    return d;
}

void StartHidden::set(bool value) {
    if (value == _value) return;
    _value = value;
    emit changed();
}

StartHidden& startHidden() {
    static StartHidden s;
    return s;
}

}  // namespace zelvori::dashboard
