#include "screens/dashboard/dash_widgets.h"

#include "core/ui/colors.h"
#include "core/ui/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

QString rgbaText(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}

bool isActivationKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

// The title row of a section: one tap target.
class SectionHead : public QFrame {
public:
    std::function<void()> onTap;
    explicit SectionHead(QWidget* parent) : QFrame(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
        QFrame::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (isActivationKey(e) && onTap) return onTap();
        QFrame::keyPressEvent(e);
    }
};

QPixmap arrowPixmap(bool open, const QColor& colour, qreal dpr) {
    const QPixmap p = zelvIconPixmap("chevron", colour, 20, dpr);
    return p.transformed(QTransform().rotate(open ? -90 : 90));
}

}  // namespace

QColor levelColor(health::Ampel level) {
    switch (level) {
    case health::Ampel::green: return QColor::fromRgba(kGreen);
    case health::Ampel::yellow: return QColor::fromRgba(kYellow);
    case health::Ampel::red: return QColor::fromRgba(kRed);
    }
    return QColor::fromRgba(kGreen);
}

DashSection::DashSection(SectionSpec spec, bool open, QWidget* parent)
    : QFrame(parent), _key("dash_" + spec.id), _open(open), _iconName(spec.icon) {
    setObjectName(QString::fromStdString(_key));
    setProperty("card", true);
    const auto& c = ZelvColors::of(this);
    const bool active = spec.count > 0;
    _iconColor = active ? spec.colour : c.muted;

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 10);
    col->setSpacing(4);
    if (spec.header) {
        spec.header->setParent(this);
        col->addWidget(spec.header);
    }

    auto* head = new SectionHead(this);
    head->setObjectName(QStringLiteral("sectionHead"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(10);
    _icon = new QLabel(head);
    _icon->setObjectName(QStringLiteral("sectionIcon"));
    _icon->setFixedSize(22, 22);
    _icon->setPixmap(zelvIconPixmap(_iconName, _iconColor, 22, devicePixelRatioF()));
    row->addWidget(_icon);
    auto* title = new QLabel(spec.title, head);
    title->setObjectName(QStringLiteral("sectionTitle"));
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setWordWrap(true);
    row->addWidget(title, 1);
    _badge = new QLabel(QString::number(spec.count), head);
    _badge->setObjectName(QStringLiteral("sectionBadge"));
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setMinimumWidth(28);
    const QColor edge = active ? spec.colour : c.border;
    const QColor number = active ? spec.colour : c.muted;
    _badge->setStyleSheet(QStringLiteral("QLabel#sectionBadge { border: 1px solid %1; background: %2; color: %3; border-radius: 10px;"
                                         " padding: 1px 8px; font-weight: 700; }")
                              .arg(edge.name(), active ? rgbaText(spec.colour, 0.20) : QStringLiteral("transparent"), number.name()));
    row->addWidget(_badge);
    _arrow = new QLabel(head);
    _arrow->setObjectName(QStringLiteral("sectionArrow"));
    row->addWidget(_arrow);
    col->addWidget(head);
    _titleRow = head;

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("sectionBody"));
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    if (active) {
        for (QWidget* r : spec.rows) body->addWidget(r);
    } else {
        // The empty state shows its text alone, whatever rows were given.
        for (QWidget* r : spec.rows) delete r;
        _empty = new QLabel(spec.emptyText, _body);
        _empty->setObjectName(QStringLiteral("sectionEmpty"));
        _empty->setProperty("muted", true);
        _empty->setWordWrap(true);
        _empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        _empty->setContentsMargins(6, 4, 6, 6);
        body->addWidget(_empty);
    }
    for (QWidget* r : spec.footRows) body->addWidget(r);
    col->addWidget(_body);

    head->onTap = [this] {
        setOpen(!_open);
        emit toggled(_open);
    };
    setOpen(open);
}

void DashSection::setOpen(bool open) {
    _open = open;
    _body->setVisible(open);
    _arrow->setPixmap(arrowPixmap(open, ZelvColors::of(this).muted, devicePixelRatioF()));
}

DashTile::DashTile(const QString& label, int count, health::Ampel level, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setProperty("card", true);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QFrame[card=\"true\"] { margin-bottom: 0px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 14, 8);
    row->setSpacing(12);
    auto* dot = new QLabel(this);
    dot->setObjectName(QStringLiteral("tileDot"));
    dot->setFixedSize(26, 26);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 13px;").arg(levelColor(level).name()));
    row->addWidget(dot);
    _count = new QLabel(QString::number(count), this);
    _count->setObjectName(QStringLiteral("tileCount"));
    QFont big = _count->font();
    big.setPixelSize(30);
    big.setWeight(QFont::Bold);
    _count->setFont(big);
    row->addWidget(_count);
    _label = new QLabel(label, this);
    _label->setObjectName(QStringLiteral("tileLabel"));
    _label->setWordWrap(true);
    row->addWidget(_label, 1);
}

void DashTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    QFrame::mouseReleaseEvent(event);
}

void DashTile::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event) && _onTap) return _onTap();
    QFrame::keyPressEvent(event);
}

DashRow::DashRow(const std::string& icon, const QString& title, const QString& subtitle, std::function<void()> onTap,
                 const QColor& colour, QWidget* parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("dashRow"));
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    const auto& c = ZelvColors::of(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 5, 6, 5);
    row->setSpacing(12);
    auto* ic = new QLabel(this);
    ic->setObjectName(QStringLiteral("rowIcon"));
    ic->setFixedSize(20, 20);
    ic->setPixmap(zelvIconPixmap(icon, colour.isValid() ? colour : c.accent2, 20, devicePixelRatioF()));
    row->addWidget(ic, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("rowTitle"));
    _title->setWordWrap(true);
    texts->addWidget(_title);
    if (!subtitle.isEmpty()) {
        _subtitle = new QLabel(subtitle, this);
        _subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        _subtitle->setProperty("muted", true);
        _subtitle->setWordWrap(true);
        texts->addWidget(_subtitle);
    }
    row->addLayout(texts, 1);
}

void DashRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    QFrame::mouseReleaseEvent(event);
}

void DashRow::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event) && _onTap) return _onTap();
    QFrame::keyPressEvent(event);
}

}  // namespace zelvori::screens
