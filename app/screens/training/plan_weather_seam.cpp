/*
 * Keeps the call count and last flag in process-wide globals; nothing resets them, so compare
 * counts before and after.
 */
#include "screens/training/plan_weather_seam.h"

namespace zelvori::screens {

namespace {
int g_weatherCalls = 0;
bool g_weatherForce = false;
}  // namespace

void refreshPlanWeatherSeam(bool force) {
    ++g_weatherCalls;
    g_weatherForce = force;
}

int planWeatherCalls() { return g_weatherCalls; }
bool planWeatherLastForce() { return g_weatherForce; }

}  // namespace zelvori::screens
