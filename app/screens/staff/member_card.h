#pragma once
// One member of the members screen as a card, and the round avatar of a
// member: the photo when it decodes, else a person icon.

#include "core/doc.h"
#include "staff/availability.h"
#include "staff/members.h"

#include <QFrame>
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

class QPushButton;

namespace zelvori::screens {

class MemberAvatar : public QWidget {
    Q_OBJECT
public:
    // `photo`: a data URL; anything that does not decode within the photo caps shows the icon.
    MemberAvatar(const Doc& photo, int radius, QWidget* parent = nullptr);
    void setPhoto(const Doc& photo);
    bool hasPicture() const { return !_image.isNull(); }
    QSize sizeHint() const override { return {2 * _radius, 2 * _radius}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _radius;
    QImage _image;
};

// What a card needs besides the document.
struct MemberCardView {
    std::string uid;
    Doc member;
    staff::StaffStatus status;
    bool showReason = false;
    std::string today;
    staff::MemberCardActions actions;
};

class MemberCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    explicit MemberCard(const MemberCardView& view, QWidget* parent = nullptr);

    const std::string& uid() const { return _uid; }
    bool editable() const { return _editable; }
    QPushButton* absenceButton() const { return _absence; }
    QPushButton* activateButton() const { return _activate; }
    QPushButton* deleteButton() const { return _delete; }

signals:
    void editRequested();
    void absenceRequested();
    void activateRequested();
    void deleteRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string _uid;
    bool _editable = false;
    QPushButton* _absence = nullptr;
    QPushButton* _activate = nullptr;
    QPushButton* _delete = nullptr;
};

}  // namespace zelvori::screens
