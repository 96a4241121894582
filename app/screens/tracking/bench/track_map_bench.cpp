// The map against the stand-in tile server (run by hand, not a test): the
// first full frame of a fitted 300-point track, then a scripted pan and zoom
// sequence with its frame times, tile requests and cache hits.
//   track_map_bench [steps]

#include "cloud_emulator.h"
#include "core/cloud_settings.h"
#include "http_server.h"
#include "screens/tracking/tile_layer.h"
#include "screens/tracking/track_map.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Paints and runs events until no tile is queued or in flight, or gives up with false after the
// timeout. The repaint comes before the check so that tiles a new view asks for are counted;
// checked first, an untouched map would pass as settled. The map must be visible, since repaint
// does nothing on a hidden widget.
bool settle(TrackMap& map, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        map.repaint();
        if (map.tiles().inFlight() == 0 && map.tiles().queued() == 0) return true;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

// Works on its own copy, so the caller's frames keep their order. The index is p times the count,
// cut to the last element: 120 frames at 0.95 give index 114, the 115th smallest.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication, which picks its platform plugin on construction. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int steps = tests::benchArg(argc, argv, 1, 120);

    // Declared before the server, whose handler refers to it, so that it outlives the server.
    emulator::CloudEmulator emu({"bench-key", {}, {}});
    emulator::HttpServer server([&](const emulator::HttpRequest& r) { return emu.handle(r); });
    // Port 0 lets the system pick a free one; the address below is built from the port actually
    // given.
    if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
    CloudSettings s = CloudSettings::forEmulator("http://127.0.0.1:" + std::to_string(server.port()), "bench-key", "bench");
    s.appId = "org.kennel.bench";
    CloudSettings::setCurrent(s);
    // A fresh folder per run, so the first frame cannot profit from tiles of an earlier run.
    QTemporaryDir cache;
    TileLayer::setCacheDir(cache.path());

    std::vector<tracking::GeoPoint> track;
    // A closed ring with nine ripples. Point 300 would fall on point 0, so the loop stops at 299.
    for (int i = 0; i < 300; ++i) {
        const double a = 2 * M_PI * i / 300;
        track.push_back({67.9 + 0.05 * std::sin(a) + 0.01 * std::sin(9 * a), 20.2 + 0.14 * std::cos(a)});
    }
    TrackMap map;
    map.resize(1024, 720);
    // Started before the track is set, so the figure covers fitting, opening the window and
    // loading the tiles, not just painting.
    QElapsedTimer first;
    first.start();
    map.setTrack(track);
    map.show();
    while (!map.windowHandle() || !map.windowHandle()->isExposed()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!settle(map)) std::puts("tiles did not settle");
    const double firstMs = tests::benchMs(first);
    const TileStats firstStats = map.tiles().stats();
    // Kept for the last part, which returns to this view after the sequence has moved the camera.
    const tracking::MapCamera fitted = map.camera();
    std::printf("first full frame of a fitted 300-point track (1024x720, zoom %.2f): %.1f ms, %d tile requests\n",
                map.camera().zoom, firstMs, firstStats.requests);

    // Pan east and back, zoom in and out around the centre, as a user would.
    map.tiles().resetStats();
    std::vector<double> frames;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < steps; ++i) {
        // Integer division splits the run into four equal phases: with 120 steps, 0 to 29 pan out,
        // 30 to 59 zoom in, 60 to 89 pan back and 90 to 119 zoom out.
        const int phase = (i * 4) / steps;
        tracking::MapCamera c = map.camera();
        if (phase == 0) c = tracking::panBy(c, -24, 6, map.width(), map.height());
        if (phase == 1) c = tracking::zoomAround(c, c.zoom + 0.08, 512, 360, map.width(), map.height());
        if (phase == 2) c = tracking::panBy(c, 24, -6, map.width(), map.height());
        // Thirty steps of 0.08 undo the 2.4 levels gained, but around another point than the zoom
        // in, so the camera does not end where it began.
        if (phase == 3) c = tracking::zoomAround(c, c.zoom - 0.08, 300, 200, map.width(), map.height());
        map.setCamera(c);
        // Times the repaint alone, which paints before it returns. The event handling after it
        // falls outside the frame time but inside the total.
        QElapsedTimer f;
        f.start();
        map.repaint();
        frames.push_back(tests::benchMs(f));
        QApplication::processEvents(QEventLoop::AllEvents, 16);
    }
    // Waits for the tiles still under way so that they enter the counts; the total printed below
    // includes this wait.
    settle(map);
    const TileStats st = map.tiles().stats();
    const double sum = std::accumulate(frames.begin(), frames.end(), 0.0);
    std::printf("pan and zoom, %d frames in %.0f ms: frame avg %.2f ms, p95 %.2f ms, max %.2f ms\n", steps,
                tests::benchMs(total), sum / double(frames.size()), percentile(frames, 0.95),
                *std::max_element(frames.begin(), frames.end()));
    std::printf("tiles: %d requests, %d from the HTTP cache, %d already decoded, %d dropped, %d failed\n", st.requests, st.fromDisk,
                st.memoryHits, st.dropped, st.failures);

    // The same sequence again with the decoded tiles forgotten: the disk cache answers.
    TileLayer::clearMemory();
    map.tiles().resetStats();
    // This view's tiles were fetched for the first frame, so the cache folder can supply them now.
    map.setCamera(fitted);
    settle(map);
    std::printf("decoded tiles forgotten, one view again: %d requests, %d from the HTTP cache\n", map.tiles().stats().requests,
                map.tiles().stats().fromDisk);
    return 0;
}
