#pragma once
// A dog as a filled circle: its photo, else the first letter of its name.

#include "core/doc.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <optional>

namespace zelvori::screens {

class DogAvatar : public QWidget {
    Q_OBJECT
public:
    // `dog`: a dog document or any map with "name" and "photo".
    DogAvatar(const Doc& dog, int radius, QWidget* parent = nullptr);

    void setDog(const Doc& dog);
    int radius() const { return _radius; }
    // The letter drawn when there is no picture ("" while a picture is shown).
    QString letter() const { return _image.isNull() ? _letter : QString(); }
    bool hasPicture() const { return !_image.isNull(); }

    // The image bytes of a data URL, or none.
    static std::optional<QByteArray> decode(const Doc& photo);

    QSize sizeHint() const override { return {2 * _radius, 2 * _radius}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _radius;
    QString _letter;
    QImage _image;
};

}  // namespace zelvori::screens
