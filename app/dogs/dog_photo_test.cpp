#include "dogs/dog_photo.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dogs;

namespace {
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
    const Case cases[] = {{4000, 3000, 200, 150}, {3000, 4000, 150, 200}, {1000, 1000, 200, 200}, {180, 120, 180, 120}};
    for (const auto& c : cases) {
        auto url = preparePhoto(encoded(c.w, c.h, "png"));
        ASSERT_TRUE(url) << c.w;
        ASSERT_EQ(url->rfind("data:image/jpeg;base64,", 0), 0u);
        QImage back = photoImage(*url);
        EXPECT_EQ(back.size(), QSize(c.ww, c.wh)) << c.w << "x" << c.h;
    }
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
    EXPECT_FALSE(decodePhoto("data:image/png;base64," + std::string(kMaxPhotoUrlChars, 'A')));
    EXPECT_TRUE(photoImage("data:image/png;base64,QUJD").isNull());
}

TEST(DogPhoto, Initial) {
    EXPECT_EQ(avatarInitial({{"name", "émile"}}), "É");
    EXPECT_EQ(avatarInitial(Doc::object()), "?");
    EXPECT_EQ(avatarInitial({{"name", ""}}), "?");
}
