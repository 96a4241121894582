/*
 * Shows real TrackMap widgets, feeds them synthetic Qt events and checks the camera, the tile
 * counters and the rendered pixels. The tests wait until the map is laid out before relying on its
 * camera, because the first layout replaces it with the fit. Tests of tiles run against the
 * fixture's emulated server, whose log and faults they read and set; those of colours, taps and
 * gestures switch to an unreachable address first. The mouse helpers wait in real time, since
 * flings depend on the speed of the pointer.
 */
#include "screens/tracking/track_map.h"

#include "core/ui/colors.h"
#include "screens/tracking/tile_layer.h"
#include "screens/tracking/tracking_screens_fixture.h"

#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <set>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;
using tracking::GeoPoint;
using tracking::MapCamera;

namespace {

// A loop of n points north of Kiruna, about 6 km across.
std::vector<GeoPoint> loop(int n, double lat = 67.9, double lon = 20.2) {
    std::vector<GeoPoint> out;
    for (int i = 0; i < n; ++i) {
        // The angle stops one step short of the full circle, so the first point is not repeated: n
        // = 4 gives 0, 90, 180 and 270 degrees. The sin(7a) term adds ripples, so the track is no
        // plain ellipse.
        const double a = 2 * M_PI * i / n;
        out.push_back({lat + 0.025 * std::sin(a) + 0.004 * std::sin(7 * a), lon + 0.07 * std::cos(a)});
    }
    return out;
}

// Delivers the event synchronously, so its effect can be checked on the next line. The handlers
// read both button arguments: a move has no button of its own but the left one held, a release
// names the left one with none held.
void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget* w, QPointF from, QPointF to, int steps = 8) {
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(30);  // slow enough to leave no fling behind
        send(w, QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
    }
    // Longer than the map's 80 ms velocity window, so at the release the last sample is too old to
    // start a fling.
    QTest::qWait(120);
    send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The tolerance applies to degrees and zoom levels alike; 1e-9 degrees of latitude is about a
// tenth of a millimetre.
bool near(const MapCamera& a, const MapCamera& b, double eps = 1e-9) {
    return std::abs(a.lat - b.lat) < eps && std::abs(a.lon - b.lon) < eps && std::abs(a.zoom - b.zoom) < eps;
}

struct TrackMapTest : MapScreens {
    // The tile server unreachable: every tile fails, the background shows.
    void noTiles() {
        // Changes only the tile base in a copy of the current settings. The tests call this before
        // they create the map, as its tile layer holds a base of its own.
        CloudSettings s = CloudSettings::current();
        s.tileBase = "http://127.0.0.1:" + std::to_string(tests::closedPort()) + "/tiles";
        CloudSettings::setCurrent(s);
    }
};

}  // namespace

TEST_F(TrackMapTest, InitialViewAndFit) {
    struct Case { const char* what; std::vector<GeoPoint> points; std::vector<MapMarker> markers; MapCamera camera; };
    // Without any place the camera keeps its default. One point, or two equal ones, have no extent
    // to fit, so zoom 15 is expected instead.
    const Case cases[] = {
        {"nothing", {}, {}, {67.85, 20.22, 4}},
        {"one point", {{68.1, 19.5}}, {}, {68.1, 19.5, 15}},
        {"two identical points", {{68.1, 19.5}, {68.1, 19.5}}, {}, {68.1, 19.5, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackMap map;
        map.setTrack(c.points, c.markers);
        EXPECT_FALSE(map.ready());
        map.resize(400, 300);
        map.show();
        ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
        EXPECT_TRUE(near(map.camera(), c.camera));
    }
    // A track and markers far away: all of them within 28 px of the edges.
    TrackMap map;
    const auto track = loop(50);
    map.setTrack(track, {{66.6, 19.8, "Jokkmokk"}, {68.35, 18.8, "Abisko"}});
    map.resize(500, 360);
    map.show();
    ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
    EXPECT_LE(map.camera().zoom, 17);
    // The outermost places may lie right on the 28 px margin; the tolerance takes up rounding.
    auto inside = [&](QPointF p) { return p.x() >= 28 - 1e-6 && p.x() <= 500 - 28 + 1e-6 && p.y() >= 28 - 1e-6 && p.y() <= 360 - 28 + 1e-6; };
    for (const auto& p : track) EXPECT_TRUE(inside(map.screenOf(p.lat, p.lon)));
    for (const auto& m : map.markers()) EXPECT_TRUE(inside(map.screenOf(m.lat, m.lon)));
    // Later rebuilds do not move the view.
    const MapCamera first = map.camera();
    // This track lies far outside the view, so any new fit would show clearly in the camera.
    map.setTrack(loop(10, 60, 10), {});
    EXPECT_TRUE(near(map.camera(), first));
}

TEST_F(TrackMapTest, FollowMovesToTheNewPointOnlyWhenLaidOutAndGrowing) {
    TrackMap map;
    auto track = loop(20);
    // Before the first layout nothing moves.
    map.setTrack({track.begin(), track.begin() + 3}, {}, true);
    map.setTrack({track.begin(), track.begin() + 4}, {}, true);
    EXPECT_FALSE(map.ready());
    EXPECT_TRUE(near(map.camera(), {67.85, 20.22, 4}));
    map.resize(400, 300);
    map.show();
    ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
    // Away from the track and at a fractional zoom, so the next check proves both that the centre
    // moved and that the zoom was kept.
    map.setCamera({67.0, 20.0, 13.25});

    map.setTrack({track.begin(), track.begin() + 5}, {}, true);
    // Five points now instead of four: the centre goes to the last one, index 4.
    EXPECT_TRUE(near(map.camera(), {track[4].lat, track[4].lon, 13.25}));
    // Same number of points (a new speed shown, a point corrected): no move.
    auto moved = std::vector<GeoPoint>(track.begin(), track.begin() + 5);
    // The last point jumps but the count stays at five, and only a changed count moves the view.
    moved.back() = track[10];
    map.setTrack(moved, {}, true);
    EXPECT_TRUE(near(map.camera(), {track[4].lat, track[4].lon, 13.25}));

    // Follow off: where the user panned, the view stays.
    map.setTrack(moved, {}, false);
    drag(&map, {200, 150}, {120, 90});
    const MapCamera panned = map.camera();
    EXPECT_FALSE(near(panned, {track[4].lat, track[4].lon, 13.25}));
    // Growing from five to nine points would move the centre if follow were on.
    map.setTrack({track.begin(), track.begin() + 9}, {}, false);
    EXPECT_TRUE(near(map.camera(), panned));
}

TEST_F(TrackMapTest, TilesOfTheVisibleAreaWithTheUserAgentAndACacheOnDisk) {
    TrackMap map;
    map.setTrack(loop(40));
    map.resize(420, 300);
    map.show();
    ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
    ASSERT_TRUE(tilesSettled(map));
    std::set<std::string> expected;
    // Same camera and size as the widget, so this is the very set of tiles it painted.
    for (const auto& t : tracking::visibleTiles(map.camera(), 420, 300))
        expected.insert("/tiles/" + std::to_string(t.id.z) + "/" + std::to_string(t.id.x) + "/" + std::to_string(t.id.y) + ".png");
    std::set<std::string> seen;
    for (const auto& [path, agent] : tileRequests()) {
        seen.insert(path);
        EXPECT_EQ(agent, "org.kennel.test");
    }
    EXPECT_EQ(seen, expected);
    // The set above hides repeated paths; this count would reveal a tile requested twice.
    EXPECT_EQ(map.tiles().stats().requests, int(expected.size()));
    EXPECT_EQ(map.tiles().stats().failures, 0);
    // A spot away from track and labels shows a tile, not the grey background.
    const QImage img = map.grab().toImage();
    // The mask drops the alpha byte, so only the colours are compared.
    EXPECT_NE(img.pixel(20, 150) & 0xFFFFFF, TrackMap::backgroundColor().rgb() & 0xFFFFFF);

    // Decoded tiles forgotten: a second map takes them from the HTTP cache.
    TileLayer::clearMemory();
    // Emptied so that the log checked below speaks only of the second map.
    cloud.emu().clearLog();
    TrackMap again;
    again.setTrack(loop(40));
    again.resize(420, 300);
    again.show();
    ASSERT_TRUE(tests::waitUntil([&] { return again.ready(); }));
    ASSERT_TRUE(tilesSettled(again));
    EXPECT_EQ(again.tiles().stats().fromDisk, int(expected.size()));
    EXPECT_TRUE(tileRequests().empty());
    // A third one finds them decoded.
    TrackMap third;
    third.setTrack(loop(40));
    third.resize(420, 300);
    third.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
    third.repaint();
    // memoryHits counts tiles coming into view, not paints, so the extra repaint must not raise
    // it.
    EXPECT_EQ(third.tiles().stats().memoryHits, int(expected.size()));
    EXPECT_EQ(third.tiles().stats().requests, 0);
}

TEST_F(TrackMapTest, FewRequestsInFlightAndThoseOutOfViewDropped) {
    // Slows the tile answers, so that requests are still under way when the counters are read.
    cloud.emu().faults.slow.push_back({"", "/tiles/", 0, "", "", 250, false});
    TrackMap map;
    map.resize(900, 700);
    map.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    map.setCamera({67.85, 20.22, 12});
    // repaint() paints at once, so the layer has the new tile list before the next line.
    map.repaint();
    EXPECT_EQ(map.tiles().inFlight(), TileLayer::kMaxInFlight);
    EXPECT_GT(map.tiles().queued(), 0);
    int most = 0;
    tests::waitUntil([&] {
        most = std::max(most, map.tiles().inFlight());
        // Six requests are more than the four slots, so some slots have been used again while the
        // peak was being sampled.
        return map.tiles().stats().requests >= 6;
    });
    EXPECT_LE(most, TileLayer::kMaxInFlight);
    // Far away: what was on its way for the old place is given up.
    map.setCamera({59.3, 18.1, 12});
    map.repaint();
    EXPECT_GT(map.tiles().stats().dropped, 0);
    ASSERT_TRUE(tilesSettled(map));
    // Giving up the old requests must not lose new ones: every tile now in view has to be decoded.
    for (const auto& t : tracking::visibleTiles(map.camera(), 900, 700)) EXPECT_NE(map.tiles().image(t.id), nullptr);
}

TEST_F(TrackMapTest, AFailedTileIsNotDrawn) {
    const MapCamera cam{67.85, 20.22, 10};
    const auto placed = tracking::visibleTiles(cam, 400, 300);
    // Computed with the camera and size the map gets below, so this tile is sure to be in its
    // view.
    const auto& broken = placed.front();
    const std::string path = "/tiles/10/" + std::to_string(broken.id.x) + "/" + std::to_string(broken.id.y) + ".png";
    cloud.emu().faults.fixed.push_back({"", path, 500, "broken", "text/plain"});
    TrackMap map;
    map.resize(400, 300);
    map.show();
    ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
    map.setCamera(cam);
    ASSERT_TRUE(tilesSettled(map));
    EXPECT_EQ(map.tiles().stats().failures, 1);
    EXPECT_EQ(map.tiles().image(broken.id), nullptr);
    const QImage img = map.grab().toImage();
    // Cut to an inner area that stays clear of the rounded corners and of the attribution at the
    // bottom. The map has no track or markers, so every pixel left must be background.
    const QRect brokenBox = QRect(broken.left, broken.top, broken.right - broken.left, broken.bottom - broken.top).intersected(QRect(40, 40, 320, 220));
    ASSERT_FALSE(brokenBox.isEmpty());
    EXPECT_EQ(countColor(img, TrackMap::backgroundColor().rgb(), brokenBox), brokenBox.width() * brokenBox.height());
    // Not asked for again at every frame.
    map.repaint();
    // The failed tile is among these requests; asking for it again in the repaint would push the
    // count higher.
    EXPECT_EQ(map.tiles().stats().requests, int(placed.size()));
}

TEST_F(TrackMapTest, ColoursOfTrackDotsMarkersBackgroundAndAttribution) {
    noTiles();
    TrackMap map;
    const std::vector<GeoPoint> track{{67.84, 20.15}, {67.86, 20.20}, {67.845, 20.26}};
    map.setTrack(track, {{67.875, 20.21, "Nord"}});
    map.resize(420, 320);
    map.show();
    ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
    // The result is not asserted, as the tiles here are meant to fail.
    tilesSettled(map);
    const QImage img = map.grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto at = [&](QPointF p) { return img.pixel(p.toPoint()) & 0xFFFFFF; };
    // The coloured disc has a radius of 6 px, so the pixel at its centre is clear of the white
    // rim.
    EXPECT_EQ(at(map.screenOf(track[0].lat, track[0].lon)), 0x2F80EDu);
    EXPECT_EQ(at(map.screenOf(track[2].lat, track[2].lon)), 0xE0715Au);
    // Halfway along the first leg, far from both dots, only the 4 px line is drawn.
    const QPointF mid = (map.screenOf(track[0].lat, track[0].lon) + map.screenOf(track[1].lat, track[1].lon)) / 2;
    EXPECT_EQ(at(mid), ZelvColors::light().accent.rgb() & 0xFFFFFF);
    const QRectF box = map.markerRect(0);
    EXPECT_EQ(box.size(), QSizeF(120, 40));
    // A disc of radius 6 covers about 113 pixels; the limit of 60 allows for blended edges.
    EXPECT_GT(countColor(img, 0xF2994A, box.toRect()), 60);
    EXPECT_EQ(at({150, 60}), 0xE0E0E0u);
    // The attribution: dark text in the bottom right corner, none in the bottom left.
    auto dark = [&](QRect r) {
        int n = 0;
        // The text colour has a grey value of 51, so a limit of 110 also counts partly blended
        // strokes but not the light background.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 110;
        return n;
    };
    EXPECT_GT(dark(QRect(420 - 120, 320 - 24, 118, 22)), 20);
    EXPECT_EQ(dark(QRect(2, 320 - 24, 118, 22)), 0);
    // Rounded corners: the very corner is not painted.
    EXPECT_NE(at({0, 0}), 0xE0E0E0u);
    tests::saveScreenshot(&map, QStringLiteral("track_map_no_tiles"));
}

TEST_F(TrackMapTest, MarkerTapsGiveTheIndexOnlyWithACallback) {
    noTiles();
    TrackMap map;
    // The fit spreads 0.4 degrees of longitude over less than 500 px, so the last two markers lie
    // about 1 px apart, under boxes 120 px wide.
    map.setTrack({}, {{67.85, 20.0, "Anna"}, {67.9, 20.4, "Ben"}, {67.9, 20.401, "Cleo"}});
    map.resize(500, 400);
    map.show();
    ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
    // No callback: nothing reacts (and nothing breaks).
    QTest::mouseClick(&map, Qt::LeftButton, {}, map.markerRect(0).center().toPoint());
    std::vector<int> taps;
    map.setOnTap([&](int i) { taps.push_back(i); });
    QTest::mouseClick(&map, Qt::LeftButton, {}, map.markerRect(0).center().toPoint());
    // Ben and Cleo overlap: the one drawn on top is hit.
    QTest::mouseClick(&map, Qt::LeftButton, {}, map.markerRect(1).center().toPoint());
    // Beside every marker, and a drag that starts on one: no tap.
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(5, 390));
    // The marker travels with the pointer and is still under it at the release, so only the drag
    // state keeps this from being a tap.
    drag(&map, map.markerRect(0).center(), map.markerRect(0).center() + QPointF(60, 0));
    // The second tap reports 2 although it was aimed at the box of marker 1: hits are searched
    // from the last marker down.
    EXPECT_EQ(taps, (std::vector<int>{0, 2}));
}

TEST_F(TrackMapTest, GesturesPanAndZoom) {
    noTiles();
    TrackMap map;
    map.resize(400, 300);
    map.show();
    ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
    map.setCamera({67.85, 20.22, 10});
    // The place under the pointer follows it.
    const GeoPoint under = tracking::fromScreen(map.camera(), 100, 100, 400, 300);
    drag(&map, {100, 100}, {180, 160});
    const QPointF now = map.screenOf(under.lat, under.lon);
    EXPECT_NEAR(now.x(), 180, 0.5);
    EXPECT_NEAR(now.y(), 160, 0.5);
    // Wheel: half a level per notch, around the pointer.
    const GeoPoint pointed = tracking::fromScreen(map.camera(), 300, 80, 400, 300);
    // An angle of 120 is one notch and the pixel delta is empty, so the zoom goes from 10 to 10.5.
    QWheelEvent wheel({300, 80}, map.mapToGlobal(QPointF(300, 80)), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    EXPECT_NEAR(map.camera().zoom, 10.5, 1e-9);
    EXPECT_NEAR(map.screenOf(pointed.lat, pointed.lon).x(), 300, 1e-6);
    // Double click: one level in.
    QTest::mouseDClick(&map, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_NEAR(map.camera().zoom, 11.5, 1e-9);
    // A quick flick keeps the map moving for a moment after the release.
    send(&map, QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::LeftButton);
    // 25 px every 10 ms is about 2500 px/s, ten times the speed a fling needs. The release follows
    // without a wait, so the last sample is fresh.
    for (int i = 1; i <= 4; ++i) {
        QTest::qWait(10);
        send(&map, QEvent::MouseMove, QPointF(200 - 25 * i, 150), Qt::NoButton, Qt::LeftButton);
    }
    send(&map, QEvent::MouseButtonRelease, {100, 150}, Qt::LeftButton, Qt::NoButton);
    // Read before the event loop runs again, so the fling timer has not fired yet.
    const MapCamera released = map.camera();
    QTest::qWait(150);
    // The flick went left, which carries the view's centre east.
    EXPECT_GT(map.camera().lon, released.lon);
}

TEST_F(TrackMapTest, ScreenshotOfAFittedTrackOnTheStandInTiles) {
    TrackMap map;
    map.setTrack(loop(300));
    map.resize(520, 380);
    map.show();
    ASSERT_TRUE(tests::waitUntil([&] { return map.ready(); }));
    ASSERT_TRUE(tilesSettled(map));
    // Failed tiles would leave grey gaps in the picture saved next.
    EXPECT_EQ(map.tiles().stats().failures, 0);
    tests::saveScreenshot(&map, QStringLiteral("track_map_fitted"));
}
