// The generated stand-in tiles: which addresses exist, that the answer is a
// well-formed PNG, and that the faults reach the tile route too.
#include "emulator_fixture.h"
#include "tiles.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

QByteArray get(const QByteArray& target, const QByteArray& headers = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
}

// Walks the chunks: each CRC must match; gives width, height and the raw image size.
struct PngInfo {
    // ok turns true only when the walk reaches an IEND chunk. It says nothing about the pixel
    // data: a stream that does not decompress leaves rawBytes at 0, so a caller has to check that
    // as well.
    bool ok = false;
    quint32 width = 0, height = 0;
    qsizetype rawBytes = 0;
};
PngInfo readPng(const QByteArray& png) {
    PngInfo info;
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return info;
    QByteArray idat;
    qsizetype at = 8;
    bool end = false;
    // 12 bytes is the smallest chunk: length, type and CRC of 4 bytes each around empty data.
    // Input that runs out before IEND leaves end, and so ok, false.
    while (at + 12 <= png.size() && !end) {
        const quint32 len = qFromBigEndian<quint32>(png.constData() + at);
        if (at + 12 + qsizetype(len) > png.size()) return info;
        const QByteArray type = png.mid(at + 4, 4), data = png.mid(at + 8, len);
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + len);
        // The CRC covers the type and the data but not the length field. It is worked out bit by
        // bit here, so the check does not lean on the table in tiles.cpp.
        quint32 c = 0xFFFFFFFFu;
        for (const char ch : png.mid(at + 4, 4 + len)) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        if ((c ^ 0xFFFFFFFFu) != crc) return info;
        if (type == "IHDR") info.width = qFromBigEndian<quint32>(data.constData()), info.height = qFromBigEndian<quint32>(data.constData() + 4);
        if (type == "IDAT") idat += data;
        end = type == "IEND";
        at += 12 + len;
    }
    // qUncompress wants a 4-byte big-endian length ahead of the zlib stream, which PNG does not
    // store, so it is rebuilt from the header. Each row has one filter byte before its pixels: 256
    // * 256 * 3 + 256 = 196864.
    QByteArray sized(4, '\0');
    qToBigEndian<quint32>(quint32(info.width * info.height * 3 + info.height), sized.data());
    info.rawBytes = qUncompress(sized + idat).size();
    info.ok = end;
    return info;
}

}  // namespace

TEST(StandInTiles, AddressesWithinTheLevelOnly) {
    struct Case { const char* path; bool ok; };
    // Level z has 2^z tiles each way, so level 3 takes 0 to 7 and level 0 just the one tile.
    const Case cases[] = {
        {"/tiles/0/0/0.png", true},
        {"/tiles/10/569/246.png", true},
        {"/tiles/3/7/7.png", true},
        {"/tiles/3/8/7.png", false},       // x beyond the level
        {"/tiles/3/7/8.png", false},
        {"/tiles/23/0/0.png", false},      // no such level
        {"/tiles/-1/0/0.png", false},
        {"/tiles/1/0/0", false},
        {"/tiles/1/0.png", false},
        {"/tiles/1/0/0/0.png", false},
        {"/tiles/1/+0/0.png", false},
        {"/tiles/1/0/0.png.png", false},
        {"/tiles/99999999/0/0.png", false},
        {"/tiles/../0/0.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(emulator::tileAddress(QString::fromLatin1(c.path)).has_value(), c.ok);
    }
}

TEST(StandInTiles, ServedAsPngAndFaultsApply) {
    LocalCloud cloud;
    const auto ok = cloud.send(get("/tiles/12/2252/1008.png", "User-Agent: org.kennel.test\r\n"));
    ASSERT_EQ(ok.status, 200);
    const PngInfo info = readPng(ok.body);
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(info.width, 256u);
    EXPECT_EQ(info.height, 256u);
    EXPECT_EQ(info.rawBytes, 256 * (256 * 3 + 1));
    // Different tiles look different (the label differs at least).
    EXPECT_NE(cloud.send(get("/tiles/12/2252/1009.png")).body, ok.body);
    // Level 2 ends at column 3, so column 4 is a 404 and not a drawn tile.
    EXPECT_EQ(cloud.send(get("/tiles/2/4/0.png")).status, 404);

    // Tile requests are logged with their User-Agent, for the map's tests.
    bool seen = false;
    for (const auto& e : cloud.emu().log())
        if (e.value("path", "") == "/tiles/12/2252/1008.png") seen = e.value("userAgent", "") == "org.kennel.test";
    EXPECT_TRUE(seen);

    // This has to come last, as it turns the level 12 requests into 503. The tile asked for next
    // was served above, so a drawn tile must not hide the fault. 11/1126/504 is its parent (2252 /
    // 2, 1008 / 2) and lies outside the prefix.
    cloud.emu().faults.fixed.push_back({"", "/tiles/12/", 503, "down", "text/plain"});
    EXPECT_EQ(cloud.send(get("/tiles/12/2252/1008.png")).status, 503);
    EXPECT_EQ(cloud.send(get("/tiles/11/1126/504.png")).status, 200);
}
