// The dog photo: any file the user picks, and any photo field from another machine.
#include "fuzz_target.h"

#include "dogs/dog_photo.h"

#include <QByteArray>

using namespace zelvori;

ZELV_FUZZ_TARGET(photo) {
    fuzz::ensureApp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)dogs::preparePhoto(bytes);
    (void)dogs::decodePhoto(Doc(bytes.toBase64().toStdString()));
    (void)dogs::decodePhoto(Doc(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    return 0;
}
