/*
 * Exercises the photo functions end to end: a picture is painted in memory, written to file bytes,
 * turned into a stored data URL and decoded again to check its size or colours. Dog photos keep
 * their aspect ratio, while member photos are cut to a square. The refusal tests feed bytes and
 * URLs that hold no picture and expect an empty result or a null image. The last dog test checks
 * the avatar letter.
 */
#include "dogs/dog_photo.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dogs;

namespace {
// One flat colour is enough here, as the dog photo tests compare sizes and bytes, not pixels.
QByteArray encoded(int w, int h, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}
}  // namespace

TEST(DogPhoto, PreparedSize) {
    struct Case {
        int w, h, ww, wh;
    };
    // The longer side becomes 200 and the other follows: 4000 x 3000 shrinks by 20 to 200 x 150.
    // 180 x 120 is already within the limit and must not be enlarged.
    const Case cases[] = {{4000, 3000, 200, 150}, {3000, 4000, 150, 200}, {1000, 1000, 200, 200}, {180, 120, 180, 120}};
    for (const auto& c : cases) {
        auto url = preparePhoto(encoded(c.w, c.h, "png"));
        ASSERT_TRUE(url) << c.w;
        ASSERT_EQ(url->rfind("data:image/jpeg;base64,", 0), 0u);
        QImage back = photoImage(*url);
        EXPECT_EQ(back.size(), QSize(c.ww, c.wh)) << c.w << "x" << c.h;
    }
    // 100 * 200 / 201 is about 99.5, so the shorter side has to be rounded; cutting off the
    // fraction would give 99.
    EXPECT_EQ(photoTargetSize(201, 100), QSize(200, 100));
}

TEST(DogPhoto, RefusesNonImages) {
    EXPECT_FALSE(preparePhoto(QByteArray("this is only text, saved as dog.jpg")));
    EXPECT_FALSE(preparePhoto(QByteArray()));
    EXPECT_EQ(photoErrorText(), "Foto konnte nicht gelesen werden. Bitte JPG oder PNG versuchen.");
}

TEST(DogPhoto, Decode) {
    const QByteArray png = encoded(4, 4, "png");
    auto bytes = decodePhoto("data:image/png;base64," + png.toBase64().toStdString());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, png);
    EXPECT_FALSE(decodePhoto("image/png;base64," + png.toBase64().toStdString()));
    EXPECT_FALSE(decodePhoto(""));
    EXPECT_FALSE(decodePhoto("data:image/png,abc"));
    EXPECT_FALSE(decodePhoto("data:image/png;base64,@@@"));
    EXPECT_FALSE(decodePhoto(Doc()));
    // The base64 part alone has exactly the allowed length, so the prefix pushes the whole URL
    // over the limit.
    EXPECT_FALSE(decodePhoto("data:image/png;base64," + std::string(kMaxPhotoUrlChars, 'A')));
    // Well-formed base64 passes the URL check, but its bytes are no picture.
    EXPECT_TRUE(photoImage("data:image/png;base64,QUJD").isNull());
}

TEST(DogPhoto, Initial) {
    EXPECT_EQ(avatarInitial({{"name", "émile"}}), "É");
    EXPECT_EQ(avatarInitial(Doc::object()), "?");
    EXPECT_EQ(avatarInitial({{"name", ""}}), "?");
}

namespace {
// Red rises from left to right, green from top to bottom: where a pixel came from shows in its colour.
QImage gradient(int w, int h) {
    // Both sides must be at least 2, since the colour steps divide by w - 1 and h - 1.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 90));
    return img;
}
QByteArray pngOf(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "png");
    return bytes;
}
}  // namespace

TEST(MemberPhoto, CentreSquareOfTheShorterSideScaledTo160) {
    struct Case { int w, h; QRect crop; QSize scaled; };
    // The crop is given in scaled pixels: 400 x 200 shrinks by 0.8 to 320 x 160, and the middle
    // square starts at (320 - 160) / 2 = 80. 100 x 100 is scaled up.
    const Case cases[] = {
        {400, 200, {80, 0, 160, 160}, {320, 160}},
        {200, 400, {0, 80, 160, 160}, {160, 320}},
        {100, 100, {0, 0, 160, 160}, {160, 160}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const QImage source = gradient(c.w, c.h);
        const auto url = prepareMemberPhoto(pngOf(source));
        ASSERT_TRUE(url);
        ASSERT_EQ(url->rfind("data:image/jpeg;base64,", 0), 0u);
        EXPECT_EQ(url->find_first_of("\r\n"), std::string::npos);
        const QImage back = photoImage(*url).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(back.size(), QSize(160, 160));
        // The expected picture is built with Qt's fast transformation, which also takes the
        // nearest pixel, so a shifted crop would show as a colour difference.
        const QImage want = source.scaled(c.scaled, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(c.crop);
        int worst = 0;
        for (int y = 0; y < 160; y += 7)
            for (int x = 0; x < 160; x += 7) {
                worst = std::max(worst, std::abs(qRed(back.pixel(x, y)) - qRed(want.pixel(x, y))));
                worst = std::max(worst, std::abs(qGreen(back.pixel(x, y)) - qGreen(want.pixel(x, y))));
            }
        EXPECT_LE(worst, 10);  // JPEG's loss only
    }
    // A long strip still gives the square of its middle.
    const auto strip = prepareMemberPhoto(pngOf(gradient(20, 4000)));
    // Bringing 20 up to 160 is a factor of 8, so the full scaled strip would be 160 x 32000 before
    // the cut.
    ASSERT_TRUE(strip);
    EXPECT_EQ(photoImage(*strip).size(), QSize(160, 160));
    EXPECT_FALSE(prepareMemberPhoto(QByteArray("no picture")));
    EXPECT_FALSE(prepareMemberPhoto(QByteArray()));
}
