#include "tracking/geo.h"

#include <gtest/gtest.h>

using zelvori::tracking::haversineKm;

TEST(Geo, HaversineDistances) {
    EXPECT_DOUBLE_EQ(haversineKm(61.0, 10.0, 61.0, 10.0), 0.0);
    // One degree along a meridian is a 360th of the circumference.
    EXPECT_NEAR(haversineKm(60.0, 10.0, 61.0, 10.0), 12742.0 * 3.141592653589793 / 360.0, 1e-9);
    // Antipodes: half the circumference, the asin clamp keeps it finite.
    EXPECT_NEAR(haversineKm(0.0, 0.0, 0.0, 180.0), 6371.0 * 3.141592653589793, 1e-6);
}
