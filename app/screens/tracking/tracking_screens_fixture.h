#pragma once
// The map tests: the cloud emulator in-process serving the stand-in tiles
// (and the live collection), the installation settings pointed at it, an
// HTTP cache folder of the test's own and the clock pinned.
#include "core/cloud_settings.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "screens/tracking/tile_layer.h"
#include "screens/tracking/track_map.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QDateTime>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvori::screens::testing {

struct MapScreens : ::testing::Test {
    tests::LocalCloud cloud;
    QDateTime pinned{QDate(2025, 3, 7), QTime(14, 30)};

    MapScreens() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(pinned);
        setKennelId("k1");
        CloudSettings s = cloud.settings();
        s.appId = "org.kennel.test";
        CloudSettings::setCurrent(s);
        TileLayer::setCacheDir(tests::tempDir(QStringLiteral("tile_cache")));
        TileLayer::clearMemory();
    }
    ~MapScreens() override {
        TileLayer::clearMemory();
        CloudSettings::setCurrent(CloudSettings());
        resetKennelId();
        pinNow(std::nullopt);
    }
    long long nowMs() const { return pinned.toMSecsSinceEpoch(); }

    // Until the map asks for nothing more.
    static bool tilesSettled(TrackMap& map) {
        if (!QTest::qWaitForWindowExposed(map.window())) return false;
        return tests::waitUntil([&] {
            map.repaint();
            return map.tiles().inFlight() == 0 && map.tiles().queued() == 0;
        }, std::chrono::seconds(10));
    }
    // Paths of the tile requests the emulator saw, with their User-Agent.
    std::vector<std::pair<std::string, std::string>> tileRequests() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : cloud.emu().log()) {
            const std::string path = e.value("path", "");
            if (path.rfind("/tiles/", 0) == 0) out.emplace_back(path, e.value("userAgent", ""));
        }
        return out;
    }
};

// How many pixels of `img` have exactly this colour (alpha ignored).
inline int countColor(const QImage& img, QRgb color, QRect area = {}) {
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    if (area.isNull()) area = rgb.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((rgb.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) ++n;
    return n;
}

}  // namespace zelvori::screens::testing
