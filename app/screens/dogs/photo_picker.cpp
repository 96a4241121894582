#include "screens/dogs/photo_picker.h"

#include "core/platform.h"
#include "dogs/dog_photo.h"

#include <QDebug>
#include <QFile>

namespace zelvori::screens {

PhotoPick photoFromFile(const QString& path, PhotoShaper shape) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > dogs::kMaxPhotoFileBytes) return {PhotoPick::failed, {}};
    auto photo = (shape ? shape : &dogs::preparePhoto)(file.readAll());
    if (!photo) return {PhotoPick::failed, {}};
    return {PhotoPick::picked, std::move(*photo)};
}

QCoro::Task<PhotoPick> pickPhotoFile(QString title, PhotoShaper shape) {
    engine::Value filters = engine::Value::array();
    filters.push_back("Bilder (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic)");
    engine::Value args = engine::Value::object();
    args["title"] = title.toStdString();
    args["filters"] = filters;
    const PlatformResult result = co_await callPlatform(engine::kFileSelectorChannel, "openFile", args);
    if (!result.ok()) {
        qWarning() << "file selection failed:" << QString::fromStdString(result.error.code);
        co_return PhotoPick{};
    }
    if (!result.value.is_string() || result.value.get<std::string>().empty()) co_return PhotoPick{};
    co_return photoFromFile(QString::fromStdString(result.value.get<std::string>()), shape);
}

}  // namespace zelvori::screens
