#pragma once
// Until the weather area lands: the refresh of upcoming plans' weather after a
// plan was saved. It only counts its calls; the weather work replaces it with
// the real refresh and deletes these files.

namespace zelvori::screens {

// Starts the refresh without waiting for it.
void refreshPlanWeatherSeam(bool force);

// The calls so far and the `force` of the last one (tests).
int planWeatherCalls();
bool planWeatherLastForce();

}  // namespace zelvori::screens
