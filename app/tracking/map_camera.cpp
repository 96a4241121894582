/*
 * Converts between places on the globe and pixels, and builds the map's camera moves on that.
 * Panning, zooming and fitting go to world pixels through project, do plain arithmetic there and
 * come back through unproject, so the projection formula lives in one pair of functions. The tile
 * list uses the same world pixels to find the squares under a view. Nothing is stored between
 * calls; each result depends on the arguments alone.
 */
#include "tracking/map_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvori::tracking {

namespace {

// The world doubles in width with each zoom step: 256 px at zoom 0, 262144 px at zoom 10.
double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

// Brings a longitude into [-180, 180). For 190, fmod(370, 360) is 10 and the result -170; for
// -190, the remainder -10 is lifted to 350 and gives 170. Without that lift, values below -180
// would stay outside the range.
double wrapLon(double lon) {
    if (!std::isfinite(lon)) return 0;
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0) lon += 360.0;
    return lon - 180.0;
}

}  // namespace

double clampZoom(double zoom) {
    // std::clamp would hand a NaN straight back, so non-finite input is caught first.
    if (!std::isfinite(zoom)) return kDefaultZoom;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

WorldPoint project(GeoPoint p, double zoom) {
    const double size = worldSize(zoom);
    // At a pole the sine reaches ±1 and the logarithm below becomes infinite; the limit keeps y
    // within the square world.
    const double lat = std::clamp(p.lat, -kMaxLatitude, kMaxLatitude);
    const double s = std::sin(lat * std::numbers::pi / 180.0);
    const double y = 0.5 - std::log((1 + s) / (1 - s)) / (4 * std::numbers::pi);
    return {(p.lon + 180.0) / 360.0 * size, y * size};
}

GeoPoint unproject(WorldPoint w, double zoom) {
    const double size = worldSize(zoom);
    // The value runs from π at the top edge through 0 at the equator to -π at the bottom, and
    // atan(sinh(n)) turns it back into a latitude. Longitude is not wrapped here, so an x beyond
    // the world gives a value past ±180 that camera code wraps itself.
    const double n = std::numbers::pi - 2 * std::numbers::pi * w.y / size;
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {std::clamp(lat, -kMaxLatitude, kMaxLatitude), w.x / size * 360.0 - 180.0};
}

WorldPoint toScreen(const MapCamera& camera, GeoPoint p, double width, double height) {
    const WorldPoint c = project({camera.lat, camera.lon}, camera.zoom);
    const WorldPoint q = project(p, camera.zoom);
    return {q.x - c.x + width / 2, q.y - c.y + height / 2};
}

GeoPoint fromScreen(const MapCamera& camera, double x, double y, double width, double height) {
    const WorldPoint c = project({camera.lat, camera.lon}, camera.zoom);
    return unproject({c.x + x - width / 2, c.y + y - height / 2}, camera.zoom);
}

MapCamera panBy(const MapCamera& camera, double dx, double dy, double width, double height) {
    // Dragging right by 30 px brings what lay 30 px left of the middle into the middle, hence the
    // minus signs.
    const GeoPoint g = fromScreen(camera, width / 2 - dx, height / 2 - dy, width, height);
    return {g.lat, wrapLon(g.lon), camera.zoom};
}

MapCamera zoomAround(const MapCamera& camera, double zoom, double x, double y, double width, double height) {
    const double z = clampZoom(zoom);
    // The anchor is read at the old zoom and projected at the new one; the centre is then placed
    // so that the anchor keeps its offset from the middle. Mixing up the two zooms would make the
    // map jump.
    const GeoPoint anchor = fromScreen(camera, x, y, width, height);
    const WorldPoint a = project(anchor, z);
    const GeoPoint c = unproject({a.x - (x - width / 2), a.y - (y - height / 2)}, z);
    return {c.lat, wrapLon(c.lon), z};
}

MapCamera fitCamera(const std::vector<GeoPoint>& positions, double width, double height, double padding, double maxZoom) {
    // With no positions the bounds below would stay infinite and their midpoint would be NaN.
    if (positions.empty()) return {kDefaultCentre.lat, kDefaultCentre.lon, kDefaultZoom};
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const GeoPoint& p : positions) {
        // Measured at zoom 0, the ratio of available to occupied pixels is the needed
        // magnification, and its log2 is the zoom. A box 0.5 px wide in 344 px needs 688 times,
        // about zoom 9.43.
        const WorldPoint w = project(p, 0);
        minX = std::min(minX, w.x);
        maxX = std::max(maxX, w.x);
        minY = std::min(minY, w.y);
        maxY = std::max(maxY, w.y);
    }
    // A view smaller than its padding still counts as 1 px, which keeps the logarithm finite.
    const double availW = std::max(width - 2 * padding, 1.0);
    const double availH = std::max(height - 2 * padding, 1.0);
    double scale = INFINITY;
    if (maxX - minX > 0) scale = std::min(scale, availW / (maxX - minX));
    if (maxY - minY > 0) scale = std::min(scale, availH / (maxY - minY));
    // The scale stays infinite when the positions share one place; maxZoom then takes over.
    double zoom = std::isfinite(scale) ? std::log2(scale) : maxZoom;
    zoom = std::max(std::min(zoom, maxZoom), kMinZoom);
    // The midpoint is taken in projected pixels, since averaging latitudes would leave unequal
    // margins above and below.
    const GeoPoint c = unproject({(minX + maxX) / 2, (minY + maxY) / 2}, 0);
    return {c.lat, c.lon, zoom};
}

MapCamera initialCamera(const std::vector<GeoPoint>& points, const std::vector<GeoPoint>& markers, double width, double height) {
    std::vector<GeoPoint> all = points;
    all.insert(all.end(), markers.begin(), markers.end());
    if (all.empty()) return {kDefaultCentre.lat, kDefaultCentre.lon, kDefaultZoom};
    const bool differ = std::any_of(all.begin(), all.end(), [&](const GeoPoint& p) { return !(p == all.front()); });
    if (differ) return fitCamera(all, width, height);
    return {all.back().lat, all.back().lon, kPointZoom};
}

std::optional<GeoPoint> followCentre(bool follow, bool ready, std::size_t previousCount, const std::vector<GeoPoint>& points) {
    // The count is compared for inequality, not growth, so a shorter list from a new run also
    // moves the centre.
    if (!follow || !ready || points.empty() || points.size() == previousCount) return std::nullopt;
    return points.back();
}

int tileZoom(double zoom) {
    if (!std::isfinite(zoom)) return 0;
    return static_cast<int>(std::clamp<long>(std::lround(zoom), 0, kMaxTileZoom));
}

std::vector<TilePlacement> visibleTiles(const MapCamera& camera, double width, double height) {
    std::vector<TilePlacement> out;
    if (width <= 0 || height <= 0) return out;
    const int z = tileZoom(camera.zoom);
    // Tiles of a whole level are stretched or shrunk to the fractional zoom: at 12.4 level 12 is
    // drawn about 338 px wide, at 12.6 level 13 about 194 px.
    const double ts = kTileSize * std::exp2(camera.zoom - z);
    const long long n = 1LL << z;
    const WorldPoint c = project({camera.lat, camera.lon}, camera.zoom);
    const double originX = c.x - width / 2, originY = c.y - height / 2;
    // Floor matters for negative origins: -0.2 must give column -1, where a plain cast would give
    // 0 and leave a gap.
    const long long x0 = static_cast<long long>(std::floor(originX / ts));
    const long long x1 = static_cast<long long>(std::floor((originX + width) / ts));
    const long long y0 = std::max<long long>(0, static_cast<long long>(std::floor(originY / ts)));
    const long long y1 = std::min<long long>(n - 1, static_cast<long long>(std::floor((originY + height) / ts)));
    // A wide window at a low zoom shows the world several times; more is never needed.
    if (x1 - x0 > 64 || y1 - y0 > 64) return out;
    // A tile's right edge and its neighbour's left edge come from the same rounding of the same
    // index, so they always meet.
    auto edge = [&](long long i, double origin) { return static_cast<int>(std::lround(double(i) * ts - origin)); };
    for (long long ty = y0; ty <= y1; ++ty) {
        for (long long tx = x0; tx <= x1; ++tx) {
            TilePlacement t;
            // The remainder of a negative column is negative in C++; with n = 4, column -1 becomes
            // (-1 + 4) % 4 = 3.
            t.id = {z, static_cast<int>(((tx % n) + n) % n), static_cast<int>(ty)};
            t.left = edge(tx, originX);
            t.right = edge(tx + 1, originX);
            t.top = edge(ty, originY);
            t.bottom = edge(ty + 1, originY);
            if (t.right > t.left && t.bottom > t.top) out.push_back(t);
        }
    }
    auto dist = [&](const TilePlacement& t) {
        const double dx = (t.left + t.right) / 2.0 - width / 2, dy = (t.top + t.bottom) / 2.0 - height / 2;
        return dx * dx + dy * dy;
    };
    // Squared distance is enough for ordering, and the stable sort keeps row order among equally
    // distant tiles.
    std::stable_sort(out.begin(), out.end(), [&](const TilePlacement& a, const TilePlacement& b) { return dist(a) < dist(b); });
    return out;
}

std::string tileUrl(std::string_view base, const TileId& tile) {
    std::string b(base);
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + "/" + std::to_string(tile.z) + "/" + std::to_string(tile.x) + "/" + std::to_string(tile.y) + ".png";
}

}  // namespace zelvori::tracking
