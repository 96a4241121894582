/*
 * Checks the map maths by properties rather than by stored pictures: projecting and unprojecting
 * returns the start, a fit leaves equal margins, a zoom keeps the place under the pointer, and the
 * tiles cover each sampled pixel once. A few fixed places and addresses pin down the absolute
 * values. Most checks go through a second function of the same module, such as toScreen after
 * zoomAround, so an error in the shared projection can show up in several tests.
 */
#include "tracking/map_camera.h"

#include <gtest/gtest.h>
#include <set>

namespace zelvori::tracking {
namespace {

TEST(MapCamera, ProjectionRoundTripsAndKnownPlaces) {
    const WorldPoint origin = project({0, 0}, 0);
    // At zoom 0 the world is 256 px wide, so longitude 0 and the equator meet at 128.
    EXPECT_DOUBLE_EQ(origin.x, 128);
    EXPECT_NEAR(origin.y, 128, 1e-9);
    // The square world ends at ±85.0511°.
    EXPECT_NEAR(project({kMaxLatitude, -180}, 0).y, 0, 1e-6);
    // A latitude of 89.9 is beyond the projection's limit and is pulled back to the top edge.
    EXPECT_NEAR(project({89.9, 0}, 2).y, 0, 1e-6);
    for (const GeoPoint p : {GeoPoint{67.85, 20.22}, GeoPoint{-33.9, 151.2}, GeoPoint{0.1, -179.9}}) {
        // The fractional zoom is included because the formulas must not depend on whole tile
        // levels.
        for (double z : {0.0, 4.5, 17.0}) {
            const GeoPoint back = unproject(project(p, z), z);
            EXPECT_NEAR(back.lat, p.lat, 1e-9);
            EXPECT_NEAR(back.lon, p.lon, 1e-9);
        }
    }
}

TEST(MapCamera, InitialView) {
    const double w = 400, h = 300;
    // Nothing: the default place at zoom 4.
    EXPECT_EQ(initialCamera({}, {}, w, h), (MapCamera{67.85, 20.22, 4}));
    // One point, or the same point twice: centred on it at zoom 15, no fit.
    EXPECT_EQ(initialCamera({{68.1, 19.5}}, {}, w, h), (MapCamera{68.1, 19.5, 15}));
    // Exact comparison works because the view of a single place copies its coordinates without
    // passing them through the projection.
    EXPECT_EQ(initialCamera({{68.1, 19.5}, {68.1, 19.5}}, {}, w, h), (MapCamera{68.1, 19.5, 15}));
    // A marker alone counts like a point.
    EXPECT_EQ(initialCamera({}, {{60, 10}}, w, h), (MapCamera{60, 10, 15}));
    // Two points a few metres apart would need a huge zoom: at most 17.
    EXPECT_DOUBLE_EQ(initialCamera({{68.1, 19.5}, {68.10001, 19.50001}}, {}, w, h).zoom, 17);
}

TEST(MapCamera, FitHoldsTrackAndFarMarkersWithinThePadding) {
    const std::vector<GeoPoint> track{{67.85, 20.22}, {67.86, 20.25}, {67.87, 20.21}};
    const std::vector<GeoPoint> markers{{66.5, 18.0}, {68.4, 22.9}};
    struct Size { double w, h; };
    // The box around all places is nearly square, about 3.5 px each way at zoom 0. The height
    // therefore limits the fit in 400×300 and 1200×200, and the width in 300×600.
    for (const Size s : {Size{400, 300}, Size{300, 600}, Size{1200, 200}}) {
        SCOPED_TRACE(s.w);
        const MapCamera cam = initialCamera(track, markers, s.w, s.h);
        // At the cap of 17 the box could be smaller than the space available, and the tightness
        // check below would not apply.
        EXPECT_LT(cam.zoom, 17);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (const auto& list : {track, markers}) {
            for (const GeoPoint& p : list) {
                const WorldPoint q = toScreen(cam, p, s.w, s.h);
                EXPECT_GE(q.x, 28 - 1e-6);
                EXPECT_LE(q.x, s.w - 28 + 1e-6);
                EXPECT_GE(q.y, 28 - 1e-6);
                EXPECT_LE(q.y, s.h - 28 + 1e-6);
                minX = std::min(minX, q.x), maxX = std::max(maxX, q.x), minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
            }
        }
        // Tight: the box touches the padding on the side that limits it.
        EXPECT_TRUE(std::abs(minX - 28) < 1e-6 || std::abs(minY - 28) < 1e-6);
        // Equal margins on opposite sides show that the box is centred in projected pixels.
        EXPECT_NEAR(minX - 28, s.w - 28 - maxX, 1e-6);
        EXPECT_NEAR(minY - 28, s.h - 28 - maxY, 1e-6);
    }
}

TEST(MapCamera, FollowMovesOnlyOnANewPointOfALaidOutFollowingMap) {
    const std::vector<GeoPoint> three{{1, 1}, {2, 2}, {3, 3}};
    struct Case { const char* what; bool follow; bool ready; std::size_t before; std::vector<GeoPoint> points; std::optional<GeoPoint> centre; };
    // The first row meets each condition for moving, and the next four break one each. The last
    // row shows that a shrinking list counts as a change as well.
    const Case cases[] = {
        {"a point was added", true, true, 2, three, GeoPoint{3, 3}},
        {"same number of points", true, true, 3, three, std::nullopt},
        {"not laid out yet", true, false, 2, three, std::nullopt},
        {"follow off", false, true, 2, three, std::nullopt},
        {"no points", true, true, 2, {}, std::nullopt},
        {"fewer points (a new run)", true, true, 5, three, GeoPoint{3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(followCentre(c.follow, c.ready, c.before, c.points), c.centre);
    }
}

TEST(MapCamera, PanAndZoomKeepThePlaceUnderThePointer) {
    const MapCamera cam{67.85, 20.22, 10.3};
    const double w = 500, h = 400;
    // The place is looked up before zooming and located again with the new camera; it must come
    // out at the same pixel.
    const GeoPoint under = fromScreen(cam, 120, 80, w, h);
    const MapCamera zoomed = zoomAround(cam, 12.7, 120, 80, w, h);
    EXPECT_DOUBLE_EQ(zoomed.zoom, 12.7);
    const WorldPoint again = toScreen(zoomed, under, w, h);
    EXPECT_NEAR(again.x, 120, 1e-6);
    EXPECT_NEAR(again.y, 80, 1e-6);
    // Zoom stays within the tile levels.
    EXPECT_DOUBLE_EQ(zoomAround(cam, 40, 0, 0, w, h).zoom, kMaxZoom);
    EXPECT_DOUBLE_EQ(zoomAround(cam, -3, 0, 0, w, h).zoom, kMinZoom);

    const GeoPoint centre{cam.lat, cam.lon};
    const MapCamera panned = panBy(cam, 30, -20, w, h);
    // The old centre has to travel with the drag: from (250, 200) by (30, -20) to (280, 180).
    const WorldPoint moved = toScreen(panned, centre, w, h);
    EXPECT_NEAR(moved.x, w / 2 + 30, 1e-6);
    EXPECT_NEAR(moved.y, h / 2 - 20, 1e-6);
}

TEST(MapCamera, VisibleTilesCoverTheViewWithoutGapsNearestFirst) {
    const double w = 733, h = 421;
    // The three cameras cover a level drawn enlarged (12.4), one drawn reduced (12.6), and a 512
    // px world in a 733 px view, where columns repeat.
    for (const MapCamera cam : {MapCamera{67.85, 20.22, 12.4}, MapCamera{67.85, 20.22, 12.6}, MapCamera{0, 0, 1}}) {
        SCOPED_TRACE(cam.zoom);
        const auto tiles = visibleTiles(cam, w, h);
        ASSERT_FALSE(tiles.empty());
        const int z = tileZoom(cam.zoom);
        std::set<std::pair<int, int>> covered;
        for (const auto& t : tiles) {
            EXPECT_EQ(t.id.z, z);
            // Repeated columns may lie beyond the world's edge on the view, yet their tile numbers
            // must stay within the level.
            EXPECT_GE(t.id.x, 0);
            EXPECT_LT(t.id.x, 1 << z);
            EXPECT_GE(t.id.y, 0);
            EXPECT_LT(t.id.y, 1 << z);
            // Every sampled pixel of the view lies in exactly one tile's box.
        }
        for (int py = 0; py < h; py += 7) {
            for (int px = 0; px < w; px += 7) {
                // Adding 0.5 samples the pixel's centre. A step of 7 px keeps the loop short while
                // still finding gaps or overlaps at least that wide.
                const GeoPoint g = fromScreen(cam, px + 0.5, py + 0.5, w, h);
                if (project(g, cam.zoom).y <= 0) continue;
                int hits = 0;
                // Boxes include left and top but not right and bottom, so a pixel on a shared edge
                // belongs to one tile only.
                for (const auto& t : tiles) hits += px >= t.left && px < t.right && py >= t.top && py < t.bottom;
                EXPECT_EQ(hits, 1) << px << "," << py;
                // Stopping at the first wrong pixel avoids a flood of the same failure.
                if (hits != 1) return;
            }
        }
        // The first tile holds the view's centre.
        EXPECT_LE(tiles.front().left, w / 2);
        EXPECT_GT(tiles.front().right, w / 2);
        EXPECT_LE(tiles.front().top, h / 2);
        EXPECT_GT(tiles.front().bottom, h / 2);
    }
    // The level drawn is the nearest whole one.
    EXPECT_EQ(tileZoom(12.4), 12);
    EXPECT_EQ(tileZoom(12.6), 13);
    // A zoom past the last level still gets tiles from level 19.
    EXPECT_EQ(tileZoom(25), 19);
    // A known tile: Kiruna at zoom 10.
    const auto kiruna = visibleTiles({67.85, 20.22, 10}, 2, 2);
    ASSERT_FALSE(kiruna.empty());
    // The column follows from (20.22 + 180) / 360 × 1024 = 569.5, rounded down. The view of 2×2 px
    // is small enough to stay inside this one tile.
    EXPECT_EQ(kiruna.front().id, (TileId{10, 569, 246}));
}

// A base with or without a trailing slash must give the same single separator.
TEST(MapCamera, TileUrl) {
    EXPECT_EQ(tileUrl("https://tile.example.org", {3, 4, 5}), "https://tile.example.org/3/4/5.png");
    EXPECT_EQ(tileUrl("http://127.0.0.1:8765/tiles/", {0, 0, 0}), "http://127.0.0.1:8765/tiles/0/0/0.png");
}

}  // namespace
}  // namespace zelvori::tracking
