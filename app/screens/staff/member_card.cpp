/*
 * Shows one member as a card of fixed width, with a round photo, name, availability dot, detail
 * lines, contact links and a column of buttons. The constructor lays everything out from the view
 * it is given, whose actions decide which controls exist. The card carries out no action itself:
 * clicks leave it as signals for its owner to handle. MemberAvatar paints the photo, or a person
 * icon when there is no usable image.
 */
#include "screens/staff/member_card.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/links.h"
#include "dogs/dog_photo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// The object name lets tests and style rules find the button. The icon colour is read from the
// parent's colours once, when the button is made.
QPushButton* memberIconButton(const char* icon, const QString& tip, const char* name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(zelvIcon(icon, ZelvColors::of(parent).text, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setFlat(true);
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* memberDetailLine(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(12);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(parent).muted.name()));
    return l;
}

QString availabilityDot(staff::Avail a) {
    // Without a default case a compiler can warn when a new value is not handled; green and any
    // value outside the list reach the return below.
    switch (a) {
    case staff::Avail::red: return QStringLiteral("🔴");
    case staff::Avail::yellow: return QStringLiteral("🟡");
    case staff::Avail::green: break;
    }
    return QStringLiteral("🟢");
}

}  // namespace

MemberAvatar::MemberAvatar(const Doc& photo, int radius, QWidget* parent) : QWidget(parent), _radius(radius) {
    // The widget is a square around the circle: a radius of 24 gives 48 by 48.
    setFixedSize(2 * radius, 2 * radius);
    setPhoto(photo);
}

void MemberAvatar::setPhoto(const Doc& photo) {
    // Other members' documents are outside input: the dog photos' caps apply.
    _image = dogs::photoImage(photo);
    update();
}

void MemberAvatar::paintEvent(QPaintEvent*) {
    const ZelvColors& c = ZelvColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * _radius, 2 * _radius);
    QPainterPath clip;
    clip.addEllipse(circle);
    // Filled before the photo is drawn, so the circle shows behind transparent parts of a photo
    // and behind the icon.
    p.fillPath(clip, c.surface2);
    if (!_image.isNull()) {
        // Scales the photo until it covers the circle and centres it. With radius 24 a 200 by 100
        // image becomes 96 by 48 and starts at x = (48 - 96) / 2 = -24, so both sides lose the
        // same amount.
        const QSize scaled = _image.size().scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((circle.width() - scaled.width()) / 2.0, (circle.height() - scaled.height()) / 2.0, scaled.width(),
                            scaled.height());
        // Cuts off what reaches beyond the circle.
        p.setClipPath(clip);
        p.drawImage(target, _image);
        return;
    }
    // Radius 24 gives 28 (28.8 cut down), placed at (48 - 28) / 2 = 10 from each edge; small
    // avatars still get 8 pixels.
    const int icon = std::max(8, static_cast<int>(_radius * 1.2));
    // The pixel ratio keeps the icon sharp on dense screens, while the position stays in logical
    // pixels.
    const QPixmap pm = zelvIconPixmap("person", c.muted, icon, devicePixelRatioF());
    p.drawPixmap(QPointF((circle.width() - icon) / 2.0, (circle.height() - icon) / 2.0), pm);
}

MemberCard::MemberCard(const MemberCardView& view, QWidget* parent) : QFrame(parent), _uid(view.uid), _editable(view.actions.edit) {
    setObjectName(QStringLiteral("memberCard"));
    setProperty("uid", qs(view.uid));
    setFixedWidth(kWidth);
    const ZelvColors& c = ZelvColors::of(this);
    // The rule names the card's id because QLabel is a QFrame too; a plain QFrame rule would give
    // every label in the card a border.
    setStyleSheet(QStringLiteral("QFrame#memberCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(c.surface.name(), c.border.name()));
    if (_editable) setCursor(Qt::PointingHandCursor);
    const Doc& m = view.member;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 6, 10);
    row->setSpacing(10);
    const Doc* photo = field(m, "photo");
    row->addWidget(new MemberAvatar(photo ? *photo : Doc(), 24, this), 0, Qt::AlignTop);

    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("memberName"));
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    const QString shown = staff::memberShownName(m, view.uid);
    // Cut with an ellipsis: the card keeps its width.
    name->setText(QFontMetrics(nf).elidedText(shown, Qt::ElideRight, kWidth - 170));
    // The label may be cut, so the tooltip carries the full name.
    name->setToolTip(shown);
    titleRow->addWidget(name);
    auto* dot = new QLabel(availabilityDot(view.status.avail), this);
    dot->setObjectName(QStringLiteral("memberDot"));
    titleRow->addWidget(dot);
    titleRow->addStretch(1);
    col->addLayout(titleRow);

    // An empty line is skipped, but each keeps its own name: without a second line the third is
    // still memberLine3.
    const QString lines[] = {staff::memberStatusLine(m, view.status, view.showReason), staff::memberQualificationLine(m, view.today),
                             staff::memberPersonLine(m)};
    const char* names[] = {"memberLine1", "memberLine2", "memberLine3"};
    for (int i = 0; i < 3; ++i)
        if (!lines[i].isEmpty()) col->addWidget(memberDetailLine(lines[i], names[i], this));
    // Trimmed first, so an entry of nothing but spaces gets no link row.
    const QString phone = qs(str(m, "contact")).trimmed(), mail = qs(str(m, "email")).trimmed();
    // One row per link: side by side they do not fit the card's width.
    if (!phone.isEmpty()) {
        auto* links = new ContactLinks(phone, QString(), this);
        links->setObjectName(QStringLiteral("memberPhoneLink"));
        col->addWidget(links);
    }
    if (!mail.isEmpty()) {
        auto* links = new ContactLinks(QString(), mail, this);
        links->setObjectName(QStringLiteral("memberMailLink"));
        col->addWidget(links);
    }
    col->addStretch(1);
    row->addLayout(col, 1);

    auto* controls = new QVBoxLayout;
    controls->setSpacing(0);
    // This button does not depend on the view's actions, unlike the controls below it.
    _absence = memberIconButton("event_busy", tr("av.manage", "Verfügbarkeit / Abwesenheit"), "memberAbsence", this);
    connect(_absence, &QPushButton::clicked, this, &MemberCard::absenceRequested);
    controls->addWidget(_absence);
    if (_editable) {
        // A picture and not a button: a click on it passes through to the card, which then asks
        // for editing.
        auto* hint = new QLabel(this);
        hint->setObjectName(QStringLiteral("memberEditHint"));
        hint->setPixmap(zelvIconPixmap("edit", c.muted, 16, devicePixelRatioF()));
        hint->setAlignment(Qt::AlignCenter);
        hint->setFixedSize(32, 24);
        controls->addWidget(hint);
    }
    if (view.actions.activate) {
        // A forbidden action has no button at all, rather than a disabled one; deleting works the
        // same way.
        _activate = memberIconButton("check_circle", tr("mem.activate", "Aktivieren"), "memberActivate", this);
        connect(_activate, &QPushButton::clicked, this, &MemberCard::activateRequested);
        controls->addWidget(_activate);
    }
    if (view.actions.remove) {
        _delete = memberIconButton("delete", tr("btn.delete", "Löschen"), "memberDelete", this);
        connect(_delete, &QPushButton::clicked, this, &MemberCard::deleteRequested);
        controls->addWidget(_delete);
    }
    controls->addStretch(1);
    row->addLayout(controls);
    // The flow of cards asks for the size hint: the wrapped lines need their height at this width.
    setMinimumHeight(row->totalHeightForWidth(kWidth));
}

// Reacts on release inside the card, so dragging off before letting go cancels the click. The
// buttons take their own clicks, which therefore do not start editing.
void MemberCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _editable) {
        emit editRequested();
        return;
    }
    // Other releases, and those on a card that cannot be edited, get the default handling.
    QFrame::mouseReleaseEvent(event);
}

}  // namespace zelvori::screens
