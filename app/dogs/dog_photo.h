#pragma once
// Dog photos: a small JPEG inside the document as a data URL.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <string>

#include "core/doc.h"

namespace zelvori::dogs {

constexpr int kPhotoSide = 200;         // longer side of a stored photo
constexpr int kPhotoQuality = 80;       // JPEG quality of a stored photo
constexpr qsizetype kMaxPhotoFileBytes = 30 * 1024 * 1024;  // picked files larger than this are refused
constexpr qsizetype kMaxPhotoUrlChars = 512 * 1024;         // stored photos larger than this are not shown
constexpr int kMaxPhotoPixels = 50'000'000;                  // images with more pixels are not decoded

// The picked file's bytes as the stored data URL: decoded (orientation applied),
// longer side cut to 200 px by nearest-neighbour, JPEG quality 80. None when
// the bytes are no readable image or too large.
std::optional<std::string> preparePhoto(const QByteArray& fileBytes);

// A member's photo: the picked file decoded (orientation applied), scaled by
// nearest pixel so that its shorter side is 160 px, the centred 160 x 160
// square of that as JPEG quality 80, as a data URL. None when unreadable.
constexpr int kMemberPhotoSide = 160;
std::optional<std::string> prepareMemberPhoto(const QByteArray& fileBytes);

// The size a photo of `w` x `h` is stored at.
QSize photoTargetSize(int w, int h);

// The image bytes of a data URL ("data:...base64,..."), or none.
std::optional<QByteArray> decodePhoto(const Doc& photo);
// The decoded picture of a data URL, or a null image.
QImage photoImage(const Doc& photo);

// The avatar's letter: the name's first character upper-cased, "?" without a name.
QString avatarInitial(const Doc& dog);

// "Foto konnte nicht gelesen werden. Bitte JPG oder PNG versuchen."
QString photoErrorText();

}  // namespace zelvori::dogs
