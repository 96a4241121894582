#pragma once
// Distances on the earth's surface.

namespace zelvori::tracking {

// Great-circle distance in km between two positions given in degrees
// (haversine formula, earth radius 6371 km).
double haversineKm(double lat1, double lon1, double lat2, double lon2);

}  // namespace zelvori::tracking
