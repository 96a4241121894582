/*
 * Turns a tile path into a PNG drawn in memory, with no image library. tileAddress accepts or
 * rejects the path, and its result feeds cachedTile, which calls generatedTile on a miss. The
 * drawing goes onto an RGB canvas first, then into rows with a filter byte, and last into PNG
 * chunks with their CRCs. The drawing depends on the address alone, which is why a cached copy can
 * stand for a fresh one.
 */
#include "tiles.h"

#include <QCache>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>

namespace zelvori::emulator {

namespace {

constexpr int kSide = 256;
// Also bounds the shift in tileAddress: 1L << 22 is 4194304, which fits a 32-bit long.
constexpr int kMaxZoom = 22;
constexpr qsizetype kCachedTileBytes = 16 * 1024 * 1024;

// 5 × 7 pixel digits and "/", one row per byte, the leftmost pixel in bit 4.
constexpr std::array<std::array<uint8_t, 7>, 11> kGlyphs{{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10},  // /
}};

// Takes a byte per step: the table holds the effect of eight single-bit steps for each byte value
// and is built on the first call.
uint32_t crc32(const QByteArray& bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) c = table[(c ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG numbers are big-endian, so the high byte goes first: 256 becomes 00 00 01 00.
void putU32(QByteArray& out, uint32_t v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// The length counts the data alone, while the CRC also covers the four type letters, hence the
// joined body.
void chunk(QByteArray& png, const char* type, const QByteArray& data) {
    putU32(png, uint32_t(data.size()));
    QByteArray body(type, 4);
    body += data;
    png += body;
    putU32(png, crc32(body));
}

// Rows from the top, three bytes a pixel: x 2, y 1 starts at byte (256 + 2) * 3 = 774. Points
// outside are dropped, so drawing code need not clip.
struct Canvas {
    QByteArray rgb = QByteArray(kSide * kSide * 3, '\0');
    void set(int x, int y, uint32_t color) {
        if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
        char* p = rgb.data() + (y * kSide + x) * 3;
        p[0] = char(color >> 16), p[1] = char(color >> 8), p[2] = char(color);
    }
};

}  // namespace

std::optional<TileAddress> tileAddress(const QString& path) {
    const QString prefix = QStringLiteral("/tiles/");
    if (!path.startsWith(prefix) || !path.endsWith(QStringLiteral(".png"))) return std::nullopt;
    // The 4 is the length of ".png". split keeps empty parts, so "1//0" still gives three and is
    // turned down by the isEmpty check below.
    const QStringList parts = path.mid(prefix.size(), path.size() - prefix.size() - 4).split(QLatin1Char('/'));
    if (parts.size() != 3) return std::nullopt;
    std::array<long, 3> v{};
    for (int i = 0; i < 3; ++i) {
        const QString& s = parts[i];
        // The largest index, 4194303, has seven digits, so longer parts cannot be valid and toLong
        // cannot overflow.
        if (s.isEmpty() || s.size() > 7) return std::nullopt;
        // toLong alone would take a sign, as in "+0". Leading zeros do pass and give the same
        // address as the plain number.
        for (const QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        v[i] = s.toLong();
    }
    // Must stay ahead of the shift, since a part may be as large as 9999999.
    if (v[0] > kMaxZoom) return std::nullopt;
    const long n = 1L << v[0];
    if (v[1] >= n || v[2] >= n) return std::nullopt;
    return TileAddress{int(v[0]), v[1], v[2]};
}

QByteArray generatedTile(const TileAddress& tile) {
    Canvas c;
    // Neighbouring tiles differ a little, so a map shows where each one lies.
    const uint32_t ground = ((tile.x + tile.y) % 2 == 0) ? 0xF2EFE9 : 0xE9EEE2;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) c.set(x, y, (x % 64 == 0 || y % 64 == 0) ? 0xDCE3EC : ground);
    // Only the top and left edges are drawn; the neighbours supply the other two.
    for (int i = 0; i < kSide; ++i) {
        c.set(i, 0, 0xB8BFC8);
        c.set(0, i, 0xB8BFC8);
    }
    const std::string label = std::to_string(tile.z) + "/" + std::to_string(tile.x) + "/" + std::to_string(tile.y);
    const int scale = 2, advance = 6 * scale;
    // The last character has no gap after it. "12/2252/1008" has 12 characters: 12 * 12 - 2 = 142
    // pixels, so left is 57. The longest label tileAddress allows has 18 and takes 214, which
    // still fits.
    const int width = int(label.size()) * advance - scale;
    const int left = (kSide - width) / 2, top = (kSide - 7 * scale) / 2;
    for (std::size_t i = 0; i < label.size(); ++i) {
        // The index holds only for digits and "/", so the address must not have negative numbers.
        const auto& glyph = kGlyphs[label[i] == '/' ? 10 : label[i] - '0'];
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (glyph[row] & (0x10 >> col))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            c.set(left + int(i) * advance + col * scale + dx, top + row * scale + dy, 0x5A6470);
    }

    QByteArray raw;
    raw.reserve(kSide * (kSide * 3 + 1));
    for (int y = 0; y < kSide; ++y) {
        raw.append('\0');  // no filter
        raw.append(c.rgb.constData() + y * kSide * 3, kSide * 3);
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    putU32(header, kSide);
    putU32(header, kSide);
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));  // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", qCompress(raw, 6).mid(4));  // qCompress puts the length before the zlib stream
    chunk(png, "IEND", {});
    return png;
}

QByteArray cachedTile(const TileAddress& tile) {
    // A map asks for the same few tiles again and again; drawing one takes milliseconds.
    static QCache<QString, QByteArray> tiles(kCachedTileBytes);
    const QString key = QString::number(tile.z) + QLatin1Char('/') + QString::number(tile.x) + QLatin1Char('/') + QString::number(tile.y);
    // The cache owns the object and may delete it on a later insert, so a copy is returned and not
    // the pointer.
    if (const QByteArray* png = tiles.object(key)) return *png;
    QByteArray png = generatedTile(tile);
    // The cost is the size in bytes, to match the limit. insert takes ownership and may drop the
    // object at once, so the local png is what gets returned.
    tiles.insert(key, new QByteArray(png), png.size());
    return png;
}

}  // namespace zelvori::emulator
