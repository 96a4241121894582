/*
 * Reads an image file and shapes it into the text stored as a photo; the dialog route ends in
 * photoFromFile too, so both share one size limit and one set of outcomes.
 */
#include "screens/dogs/photo_picker.h"

#include "dogs/dog_photo.h"
#include "screens/common/file_pick.h"

#include <QFile>

namespace zelvori::screens {

PhotoPick photoFromFile(const QString& path, PhotoShaper shape) {
    QFile file(path);
    // The size is checked before reading, so an oversized file is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > dogs::kMaxPhotoFileBytes) return {PhotoPick::failed, {}};
    auto photo = (shape ? shape : &dogs::preparePhoto)(file.readAll());
    if (!photo) return {PhotoPick::failed, {}};
    return {PhotoPick::picked, std::move(*photo)};
}

QCoro::Task<PhotoPick> pickPhotoFile(QString title, PhotoShaper shape) {
    const QStringList images{zelvori::tr("photo.images", "Bilder") + QStringLiteral(" (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic)")};
    const std::optional<QString> path = co_await pickFileToOpen(title, images);
    // A cancelled dialog keeps the default outcome none, distinct from failed.
    if (!path) co_return PhotoPick{};
    co_return photoFromFile(*path, shape);
}

}  // namespace zelvori::screens
