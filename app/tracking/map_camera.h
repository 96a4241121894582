#pragma once
// Where a map looks: spherical (web) Mercator with 256-pixel tiles and a
// fractional zoom, the first view of a track and its markers, the follow
// step of a recording, and the tiles a view needs. Pure maths, no widgets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::tracking {

struct GeoPoint {
    double lat = 0;
    double lon = 0;

    bool operator==(const GeoPoint&) const = default;
};

// Pixels of the whole world at some zoom (0, 0 = north-west corner).
struct WorldPoint {
    double x = 0;
    double y = 0;
};

struct MapCamera {
    double lat = 67.85;
    double lon = 20.22;
    double zoom = 4;

    bool operator==(const MapCamera&) const = default;
};

inline constexpr double kTileSize = 256;
inline constexpr double kMaxLatitude = 85.0511287798;  // the square world of the projection
inline constexpr double kMinZoom = 0;
inline constexpr double kMaxZoom = 19;
inline constexpr int kMaxTileZoom = 19;
inline constexpr double kFitPadding = 28;
inline constexpr double kFitMaxZoom = 17;
inline constexpr double kPointZoom = 15;
inline constexpr GeoPoint kDefaultCentre{67.85, 20.22};
inline constexpr double kDefaultZoom = 4;

WorldPoint project(GeoPoint p, double zoom);
GeoPoint unproject(WorldPoint w, double zoom);

// A position on a view of `width` × `height` pixels, and back.
WorldPoint toScreen(const MapCamera& camera, GeoPoint p, double width, double height);
GeoPoint fromScreen(const MapCamera& camera, double x, double y, double width, double height);

// The camera moved by a drag of (dx, dy) pixels: the map follows the pointer.
MapCamera panBy(const MapCamera& camera, double dx, double dy, double width, double height);
// The camera at `zoom` (clamped) with the place under (x, y) staying there.
MapCamera zoomAround(const MapCamera& camera, double zoom, double x, double y, double width, double height);
double clampZoom(double zoom);

// The smallest box around `positions` fills the view less 28 px on every
// side, zoom at most 17 and not below the whole world; positions must not be empty.
MapCamera fitCamera(const std::vector<GeoPoint>& positions, double width, double height,
                    double padding = kFitPadding, double maxZoom = kFitMaxZoom);

// The first view: the track's points followed by the marker positions. None:
// the default centre at zoom 4; otherwise the last of them at zoom 15, or, as
// soon as two of them differ, the fit around all of them.
MapCamera initialCamera(const std::vector<GeoPoint>& points, const std::vector<GeoPoint>& markers,
                        double width, double height);

// Where follow mode moves the centre after a rebuild: the last new point,
// only when following, laid out, with points, and their number changed.
std::optional<GeoPoint> followCentre(bool follow, bool ready, std::size_t previousCount,
                                     const std::vector<GeoPoint>& points);

struct TileId {
    int z = 0;
    int x = 0;  // 0 <= x < 2^z
    int y = 0;  // 0 <= y < 2^z

    bool operator==(const TileId&) const = default;
    bool operator<(const TileId& o) const { return z != o.z ? z < o.z : x != o.x ? x < o.x : y < o.y; }
};

// A tile and the whole-pixel box it covers on the view; neighbours share
// their edges, so no seam shows at fractional zooms.
struct TilePlacement {
    TileId id;
    int left = 0;
    int top = 0;
    int right = 0;   // exclusive
    int bottom = 0;  // exclusive
};

// The tile level drawn at a zoom: the nearest whole level within 0..19.
int tileZoom(double zoom);
// The tiles that cover the view, nearest to the centre first; the world
// repeats east and west, nothing is drawn north or south of it.
std::vector<TilePlacement> visibleTiles(const MapCamera& camera, double width, double height);
// "<base>/{z}/{x}/{y}.png" (one "/" between base and path).
std::string tileUrl(std::string_view base, const TileId& tile);

}  // namespace zelvori::tracking
