#pragma once
// Choosing a dog photo through the host's file selection and turning the file
// into the small JPEG data URL the dog document stores.

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

namespace zelvori::screens {

struct PhotoPick {
    enum Outcome { none, picked, failed };
    Outcome outcome = none;
    std::string photo;  // the data URL when picked
};

// How the file's bytes become the stored data URL; null: the dog photo's shaping.
using PhotoShaper = std::optional<std::string> (*)(const QByteArray& fileBytes);

// Asks for one image file; `none` when nothing was chosen, `failed` when the
// file could not be read as an image.
QCoro::Task<PhotoPick> pickPhotoFile(QString title, PhotoShaper shape = nullptr);

// The file's bytes as a photo; `failed` for an unreadable, oversized or non-image file.
PhotoPick photoFromFile(const QString& path, PhotoShaper shape = nullptr);

}  // namespace zelvori::screens
