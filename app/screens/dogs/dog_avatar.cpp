/*
 * Paints a dog as a circle, with its photo clipped to the round shape or, when no image could be
 * made, its initial on the accent colour. setDog works out image and letter once and asks for a
 * repaint; paintEvent only draws what is stored.
 */
#include "screens/dogs/dog_avatar.h"

#include "core/ui/colors.h"
#include "dogs/dog_photo.h"

#include <QPainter>
#include <QPainterPath>

namespace zelvori::screens {

DogAvatar::DogAvatar(const Doc& dog, int radius, QWidget* parent) : QWidget(parent), _radius(radius) {
    setFixedSize(2 * radius, 2 * radius);
    setDog(dog);
}

void DogAvatar::setDog(const Doc& dog) {
    const Doc* photo = field(dog, "photo");
    _image = photo ? dogs::photoImage(*photo) : QImage();
    _letter = dogs::avatarInitial(dog);
    update();
}

std::optional<QByteArray> DogAvatar::decode(const Doc& photo) { return dogs::decodePhoto(photo); }

void DogAvatar::paintEvent(QPaintEvent*) {
    const ZelvColors& c = ZelvColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * _radius, 2 * _radius);
    QPainterPath clip;
    clip.addEllipse(circle);
    p.fillPath(clip, c.accent);
    if (!_image.isNull()) {
        // Cover the circle: scale the shorter side to the diameter and centre.
        const QSize scaled = _image.size().scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding);
        // An image of 400 x 200 in a circle of radius 40 is scaled to 160 x 80 and starts at x =
        // -40, so 40 px are cut off on either side.
        const QRectF target((circle.width() - scaled.width()) / 2.0, (circle.height() - scaled.height()) / 2.0,
                            scaled.width(), scaled.height());
        p.setClipPath(clip);
        p.drawImage(target, _image);
        return;
    }
    QFont f = font();
    f.setPixelSize(std::max(8, static_cast<int>(_radius * 0.9)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.onAccent());
    p.drawText(circle, Qt::AlignCenter, _letter);
}

}  // namespace zelvori::screens
