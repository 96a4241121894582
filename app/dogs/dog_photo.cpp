/*
 * Converts picked image files into JPEG data URLs of bounded dimensions, and stored data URLs back
 * into images. Dog photos are shrunk to fit a maximum side, member photos are cropped to a centred
 * square, and both then share the same JPEG encoding. Files and stored photos are decoded by the
 * same size-checked reader. Failure is reported as an empty optional or a null image, so callers
 * must test the result.
 */
#include "dogs/dog_photo.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>

#include "core/settings.h"

namespace zelvori::dogs {

namespace {

// Reads an image with the size checked before any pixel is allocated.
QImage readImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so the width and height seen by callers are
    // those of the upright picture.
    reader.setAutoTransform(true);
    // Second bound, for formats that cannot tell their size in advance: the pixel check below is
    // skipped for them, and reading fails above this limit.
    reader.setAllocationLimit(256);  // MiB
    const QSize size = reader.size();
    // Widened before multiplying: 60000 x 60000 is 3.6 billion and would overflow an int.
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxPhotoPixels) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace

QSize photoTargetSize(int w, int h) {
    if (std::max(w, h) <= kPhotoSide) return {w, h};
    // A very thin image could round to zero: a height of four times kPhotoSide with a width of 1
    // gives 0.25, which is raised to 1.
    if (h > w) return {std::max(1, static_cast<int>(std::lround(double(w) * kPhotoSide / h))), kPhotoSide};
    return {kPhotoSide, std::max(1, static_cast<int>(std::lround(double(h) * kPhotoSide / w)))};
}

namespace {

// JPEG has no alpha: put transparent parts on white rather than black.
QImage photoOnWhite(const QImage& image) {
    if (!image.hasAlphaChannel()) return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double a = c.alphaF();
            // Blends each channel with white, which is 1.0: black at alpha 0.25 becomes 0 * 0.25 +
            // 0.75 = 0.75, a light grey.
            flat.setPixelColor(x, y,
                               QColor::fromRgbF(float(c.redF() * a + (1 - a)), float(c.greenF() * a + (1 - a)),
                                                float(c.blueF() * a + (1 - a))));
        }
    return flat;
}

std::optional<std::string> photoJpegUrl(const QImage& image) {
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kPhotoQuality);
    if (!writer.write(photoOnWhite(image)) || jpeg.isEmpty()) return std::nullopt;
    return "data:image/jpeg;base64," + jpeg.toBase64().toStdString();
}

}  // namespace

std::optional<std::string> preparePhoto(const QByteArray& fileBytes) {
    if (fileBytes.isEmpty() || fileBytes.size() > kMaxPhotoFileBytes) return std::nullopt;
    QImage image = readImage(fileBytes);
    if (image.isNull()) return std::nullopt;
    const QSize target = photoTargetSize(image.width(), image.height());
    // The target already has the right proportions, so the aspect ratio need not be kept again.
    // Images that fit are not resampled.
    if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return photoJpegUrl(image);
}

std::optional<std::string> prepareMemberPhoto(const QByteArray& fileBytes) {
    if (fileBytes.isEmpty() || fileBytes.size() > kMaxPhotoFileBytes) return std::nullopt;
    QImage image = readImage(fileBytes);
    if (image.isNull()) return std::nullopt;
    const int side = kMemberPhotoSide;
    // A very long strip would scale to a huge image: only its middle can end up in the square.
    const int shorter = std::min(image.width(), image.height());
    // At 10000 x 10 this keeps 40 columns starting at x = 4980. At most one of the two crops below
    // applies, as the shorter side never exceeds it.
    const int keep = shorter * 4;
    if (image.width() > keep) image = image.copy((image.width() - keep) / 2, 0, keep, image.height());
    if (image.height() > keep) image = image.copy(0, (image.height() - keep) / 2, image.width(), keep);
    // The shorter side becomes exactly `side`, enlarging small images as well, and the longer one
    // at least that, so the square cut out below lies inside the image.
    const QSize scaled = image.width() <= image.height()
                             ? QSize(side, std::max(side, static_cast<int>(std::lround(double(image.height()) * side / image.width()))))
                             : QSize(std::max(side, static_cast<int>(std::lround(double(image.width()) * side / image.height()))), side);
    image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (image.isNull()) return std::nullopt;
    return photoJpegUrl(image);
}

std::optional<QByteArray> decodePhoto(const Doc& photo) {
    if (!photo.is_string()) return std::nullopt;
    const std::string& s = photo.get_ref<const std::string&>();
    // Checked before the payload is copied and decoded, so an oversized string costs nothing more.
    if (s.size() > static_cast<size_t>(kMaxPhotoUrlChars)) return std::nullopt;
    if (s.rfind("data:", 0) != 0) return std::nullopt;
    const auto at = s.find("base64,");
    if (at == std::string::npos) return std::nullopt;
    // Skips the seven characters of "base64,". The media type before it is not checked.
    const QByteArray b64 = QByteArray::fromStdString(s.substr(at + 7));
    // One invalid character makes the whole decoding fail instead of being skipped.
    auto result = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

QImage photoImage(const Doc& photo) {
    auto bytes = decodePhoto(photo);
    // A URL with nothing after "base64," decodes to empty bytes without an error, hence the second
    // test.
    if (!bytes || bytes->isEmpty()) return {};
    return readImage(*bytes);
}

QString avatarInitial(const Doc& dog) {
    const Doc* name = field(dog, "name");
    const QString text = name ? QString::fromStdString(asText(*name)) : QString();
    if (text.isEmpty()) return QStringLiteral("?");
    // A character outside the basic plane, such as an emoji, takes two UTF-16 units; taking one
    // would leave half a character.
    const int len = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(len).toUpper();
}

QString photoErrorText() {
    return tr("ui.foto_konnte_nicht_gele_21", "Foto konnte nicht gelesen werden. Bitte JPG oder PNG versuchen.");
}

}  // namespace zelvori::dogs
