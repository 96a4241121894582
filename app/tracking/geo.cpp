/*
 * Turns two positions in degrees into a distance along the sphere.
 */
#include "tracking/geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvori::tracking {

double haversineKm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * rad;
    const double dLon = (lon2 - lon1) * rad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // 12742 is the earth's diameter in km. Rounding can lift the root just above 1, where asin
    // would give NaN.
    return 12742.0 * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace zelvori::tracking
