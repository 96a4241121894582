#pragma once
// The stand-in for the map tile server: plain generated 256-pixel PNG tiles
// labelled with their z/x/y, so a map can be drawn and checked offline.

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvori::emulator {

struct TileAddress {
    int z = 0;
    long x = 0;
    long y = 0;
};

// "/tiles/{z}/{x}/{y}.png" with 0 <= z <= 22 and x, y within the level; none otherwise.
std::optional<TileAddress> tileAddress(const QString& path);

// The tile as a PNG file.
QByteArray generatedTile(const TileAddress& tile);

// The same, drawn once per address and kept in a cache of a few megabytes.
QByteArray cachedTile(const TileAddress& tile);

}  // namespace zelvori::emulator
