#pragma once
// A fixed point in Lapland and steps due north of it, for the tracking tests.
#include <numbers>

namespace zelvori::tests {

inline constexpr double kLat = 67.85;
inline constexpr double kLon = 20.22;

// Latitude `metres` north of kLat; a pure north step measures exactly that.
inline double north(double metres) { return kLat + metres / 6'371'000.0 * 180.0 / std::numbers::pi; }

}  // namespace zelvori::tests
