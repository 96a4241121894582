/*
 * Draws the dashboard's cards, tiles and rows, and measures their text. A section builds its frame
 * once in the constructor; after that the constructor and update() both go through _show(), which
 * compares the new spec with what the card holds and touches only what differs. Clicks and
 * activation keys end in the callback each widget was given. Rows place a picture or a text mark
 * beside labels that remember their measured sizes, and marks share one store of drawn pictures
 * that has no lock, so it belongs to the GUI thread like the widgets themselves.
 */
#include "screens/dashboard/dash_widgets.h"

#include "core/ui/colors.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "screens/common/kept_rows_layout.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace zelvori::screens {

namespace {

// Takes alpha as a fraction from 0 to 1 and writes it as 0 to 255: the red e0715a at 0.20 becomes
// rgba(224,113,90,51), as 0.20 * 255 is 51.
QString rgbaText(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}

// Qt reports the main Return key and the keypad's Enter as two different keys, so both are named.
bool isActivationKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

// The title row of a section: one tap target.
class SectionHead : public QFrame {
public:
    // May be empty; both handlers test it before the call.
    std::function<void()> onTap;
    explicit SectionHead(QWidget* parent) : QFrame(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // The tap counts on release and only inside the widget, so dragging away before letting go
    // cancels it. The base handler still runs on this object afterwards, so the callback must not
    // delete the widget directly; deleteLater() is the way.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
        QFrame::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Returning without the base handler leaves the event accepted; QFrame's handler would
        // ignore it and pass it on to the parent.
        if (isActivationKey(e) && onTap) return onTap();
        QFrame::keyPressEvent(e);
    }
};

// A mark of a fixed size: an emoji is drawn once per text, size and colour and
// kept, as laying out a colour emoji unpacks its picture every time.
class DashMark : public QLabel {
public:
    DashMark(const QString& text, int pixelSize, QWidget* parent) : QLabel(text, parent) {
        setObjectName(QStringLiteral("rowIcon"));
        // The box leaves 10 px around the font size: a 23 px mark gets 33 × 33.
        setFixedSize(pixelSize + 10, pixelSize + 10);
        QFont f = font();
        f.setPixelSize(pixelSize);
        setFont(f);
        setAlignment(Qt::AlignCenter);
    }
    // The fixed size is all a layout may take; the text is not measured for it.
    QSize sizeHint() const override { return size(); }
    QSize minimumSizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        // _take() calls render(), which comes back here. With _drawing set, the label paints its
        // text into the picture instead of looking for a picture that is not stored yet.
        if (_drawing) return QLabel::paintEvent(event);
        const auto it = _drawn().constFind(_key());
        if (it == _drawn().constEnd()) {
            // A widget drawn into a picture while it paints breaks its own
            // painting: this time it paints as a label, the picture comes after.
            QLabel::paintEvent(event);
            // Several paints may come before the queued call runs; _taking lets only the first of
            // them queue one. The call is bound to this object, so Qt drops it if the mark is
            // destroyed first.
            if (!_taking) {
                _taking = true;
                QMetaObject::invokeMethod(this, [this] { _take(); }, Qt::QueuedConnection);
            }
            return;
        }
        QPainter p(this);
        // The picture carries its device pixel ratio, so drawn at the origin it covers the
        // widget's logical size.
        p.drawPixmap(0, 0, *it);
    }

private:
    // One store for all marks, created on first use: a mark with the same key as an earlier one
    // paints from that one's picture.
    static QHash<QString, QPixmap>& _drawn() {
        static QHash<QString, QPixmap> drawn;
        return drawn;
    }
    // Whatever changes the look must be part of the key. Nothing is invalidated when text, font,
    // colour, size, screen ratio or enabled state changes: the next paint just looks under another
    // key.
    QString _key() const {
        return text() + QLatin1Char('|') + font().key() + QLatin1Char('|') + palette().color(foregroundRole()).name(QColor::HexArgb) +
               QLatin1Char('|') + QString::number(width()) + QLatin1Char('x') + QString::number(height()) + QLatin1Char('@') +
               QString::number(devicePixelRatioF()) + (isEnabled() ? QLatin1Char('+') : QLatin1Char('-'));
    }
    void _take() {
        // Cleared before the early return below, so that a later paint can queue a new attempt.
        _taking = false;
        // The key is worked out anew, as text or colour may have changed since the call was
        // queued.
        const QString key = _key();
        // Another mark with the same key may have stored its picture in the meantime.
        if (!isVisible() || _drawn().contains(key)) return;
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels: 33 logical pixels at ratio 2 make 66, and setting the ratio next
        // lets the picture count as 33 again.
        QPixmap pm(size() * dpr);
        pm.setDevicePixelRatio(dpr);
        // A new pixmap's contents are undefined. The empty flags given to render() also leave out
        // the window background, so what lies behind the mark shows through.
        pm.fill(Qt::transparent);
        _drawing = true;
        render(&pm, QPoint(), QRegion(), {});
        _drawing = false;
        // The whole store is emptied once it holds more than 256 pictures, so it never grows past
        // 257. Marks still on screen draw theirs again at their next paint. Emptying before the
        // insert keeps the new picture.
        if (_drawn().size() > 256) _drawn().clear();
        _drawn().insert(key, pm);
    }

    bool _drawing = false;
    bool _taking = false;
};

// Both states come from one drawing turned a quarter either way, so they stand half a turn apart.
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
    // Reached only by a value outside the three cases above.
    return QColor::fromRgba(kGreen);
}

// The title row and body must exist before _show() runs, as it writes into their labels and reads
// the body's layout.
DashSection::DashSection(SectionSpec spec, bool open, QWidget* parent)
    : QFrame(parent), _key("dash_" + spec.id), _open(open), _iconName(spec.icon) {
    const auto& c = ZelvColors::of(this);
    setObjectName(QString::fromStdString(_key));
    setProperty("card", true);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 10);
    col->setSpacing(4);

    auto* head = new SectionHead(this);
    head->setObjectName(QStringLiteral("sectionHead"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(10);
    _icon = new QLabel(head);
    _icon->setObjectName(QStringLiteral("sectionIcon"));
    _icon->setFixedSize(22, 22);
    row->addWidget(_icon);
    _title = new QLabel(head);
    _title->setObjectName(QStringLiteral("sectionTitle"));
    QFont f = _title->font();
    f.setWeight(QFont::DemiBold);
    _title->setFont(f);
    _title->setWordWrap(true);
    // The stretch gives the title all spare width and keeps badge and arrow at the right edge.
    row->addWidget(_title, 1);
    _badge = new QLabel(head);
    _badge->setObjectName(QStringLiteral("sectionBadge"));
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setMinimumWidth(28);
    row->addWidget(_badge);
    _arrow = new QLabel(head);
    _arrow->setObjectName(QStringLiteral("sectionArrow"));
    row->addWidget(_arrow);
    col->addWidget(head);
    _titleRow = head;

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("sectionBody"));
    // _show() casts the body's layout back to this type without a check, so the two must change
    // together.
    auto* body = new KeptRowsLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    col->addWidget(_body);

    // Only a tap emits toggled(); code that calls setOpen() itself gets no signal. The state is
    // changed first, so a listener that asks isOpen() sees the new one.
    head->onTap = [this] {
        setOpen(!_open);
        emit toggled(_open);
    };
    // The spec is moved away here; nothing below may read it.
    _show(std::move(spec));
    // Not shown now: showing the body of a section not placed yet would polish and lay it out at a size it never has.
    if (!open) _body->hide();
    _arrow->setPixmap(arrowPixmap(open, c.muted, devicePixelRatioF()));
}

// This name hides QWidget::update() for callers holding a DashSection; a plain repaint has to be
// asked for as QWidget::update(). The counter rises with each call, even when the new spec changes
// nothing.
void DashSection::update(SectionSpec spec) {
    ++_updates;
    _show(std::move(spec));
}

namespace {

// Out of the section at once (no search finds it); deleted later, as a click in it may have led here.
void dropFromSection(QWidget* w) {
    w->hide();
    // Without a parent nobody owns the widget any more, so the deleteLater() that follows is what
    // frees it.
    w->setParent(nullptr);
    w->deleteLater();
}

// As a layout shows a widget added to a shown parent, but now instead of on a later turn.
void showUnlessHidden(QWidget* w) {
    // A child that was never shown is hidden too, but without the explicit flag. Hidden with the
    // flag means somebody called hide(), and that choice is kept.
    if (!(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))) w->show();
}

}  // namespace

// Takes over the widgets in the spec: each is placed, kept or disposed of. Texts, icon and badge
// are set only when they differ, so an update that changes little causes little layout work. A
// widget dropped here is on its way to deletion and must not appear in a later spec.
void DashSection::_show(SectionSpec spec) {
    const auto& c = ZelvColors::of(this);
    const bool active = spec.count > 0;
    auto* col = static_cast<QVBoxLayout*>(layout());

    // Compared by pointer: the same header stays untouched, and a null one removes the header
    // shown so far.
    if (spec.header != _header) {
        if (_header) dropFromSection(_header);
        _header = spec.header;
        if (_header) {
            _header->setParent(this);
            col->insertWidget(0, _header);
            showUnlessHidden(_header);
        }
    }

    const QColor iconColor = active ? spec.colour : c.muted;
    // The constructor has already stored the icon name, so on the first call it is _shown that
    // guarantees a picture is set.
    if (!_shown || iconColor != _iconColor || spec.icon != _iconName) {
        _iconColor = iconColor;
        _iconName = spec.icon;
        _icon->setPixmap(zelvIconPixmap(_iconName, _iconColor, 22, devicePixelRatioF()));
    }
    if (!_shown || _title->text() != spec.title) _title->setText(spec.title);
    const QString count = QString::number(spec.count);
    if (!_shown || _badge->text() != count) _badge->setText(count);
    // Count 3 in red gives a border and number in #e0715a on a fill of rgba(224,113,90,51). Count
    // 0 gives the theme's border, a muted number and no fill.
    const QColor edge = active ? spec.colour : c.border;
    const QColor number = active ? spec.colour : c.muted;
    const QString badgeStyle =
        QStringLiteral("QLabel#sectionBadge { border: 1px solid %1; background: %2; color: %3; border-radius: 10px;"
                       " padding: 1px 8px; font-weight: 700; }")
            .arg(edge.name(), active ? rgbaText(spec.colour, 0.20) : QStringLiteral("transparent"), number.name());
    // Setting a style sheet restyles the label even when the text is the same, hence the
    // comparison.
    if (!_shown || _badge->styleSheet() != badgeStyle) _badge->setStyleSheet(badgeStyle);

    std::vector<QWidget*> want;
    if (active) {
        want = spec.rows;
        if (_empty) {
            dropFromSection(_empty);
            // Cleared at once, as the label itself is deleted later; emptyLabel() is therefore
            // null while the count is above 0.
            _empty = nullptr;
        }
    } else {
        // The empty state shows its text alone, whatever rows were given.
        for (QWidget* r : spec.rows) {
            // A row already in the body may be the one whose click led here, so it is deleted
            // later. Any other row was made for this spec and can go at once; deleting null does
            // nothing.
            if (r && r->parentWidget() == _body)
                dropFromSection(r);  // shown until now
            else
                delete r;
        }
        // The label is kept from one empty update to the next.
        if (!_empty) {
            _empty = new QLabel(_body);
            _empty->setObjectName(QStringLiteral("sectionEmpty"));
            _empty->setProperty("muted", true);
            _empty->setWordWrap(true);
            _empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            _empty->setContentsMargins(6, 4, 6, 6);
        }
        if (_empty->text() != spec.emptyText) _empty->setText(spec.emptyText);
        want.push_back(_empty);
    }
    want.insert(want.end(), spec.footRows.begin(), spec.footRows.end());
    // Null entries are allowed in the spec's lists but must be gone before the widgets are raised
    // and shown below.
    want.erase(std::remove(want.begin(), want.end(), nullptr), want.end());

    auto* body = static_cast<KeptRowsLayout*>(_body->layout());
    const std::set<QWidget*> wanted(want.begin(), want.end());
    // Collected first and dropped afterwards, since dropping a widget takes it out of the layout
    // and would shift the indexes of the loop.
    std::vector<QWidget*> gone;
    for (int i = 0; i < body->count(); ++i)
        if (QWidget* w = body->itemAt(i)->widget(); w && !wanted.count(w)) gone.push_back(w);
    for (QWidget* w : gone) dropFromSection(w);
    // Same widgets in the same order means the layout is left alone. If the body holds A, B and
    // the spec wants A, C, then B goes, the lists differ and setRows() gets A, C, with A still the
    // same widget.
    bool same = body->count() == static_cast<int>(want.size());
    for (int i = 0; same && i < body->count(); ++i) same = body->itemAt(i)->widget() == want[i];
    if (!same) {
        body->setRows(want);
        // Children in the order shown, as a section built afresh has them.
        for (QWidget* w : want) w->raise();
    }
    if (_shown) {
        for (QWidget* w : want) showUnlessHidden(w);
        // The wrapped title's height is asked anew at the section's width, as in a section made now.
        // The page lays out again at the section's new height.
        updateGeometry();
    }
    // Means that a spec has been applied, not that the card is visible. It is set last because the
    // tests above rely on it to recognise the first call.
    _shown = true;
}

// Emits nothing. The arrow is drawn afresh each time, in the muted colour of the theme in force.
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
    // A widget's own style sheet wins over the application's, so no bottom margin meant for cards
    // takes space from the fixed height.
    setStyleSheet(QStringLiteral("QFrame[card=\"true\"] { margin-bottom: 0px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 14, 8);
    row->setSpacing(12);
    auto* dot = new QLabel(this);
    dot->setObjectName(QStringLiteral("tileDot"));
    dot->setFixedSize(26, 26);
    // A radius of 13 is half of 26, which makes the square label a circle.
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

// As on the section's title row: inside the tile only, and the base handler still runs after the
// action.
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
    // Asks the member, as the parameter has been moved from. A row without an action keeps the
    // normal cursor and is passed over by keyboard focus.
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    const auto& c = ZelvColors::of(this);
    auto* ic = new QLabel(this);
    ic->setObjectName(QStringLiteral("rowIcon"));
    ic->setFixedSize(20, 20);
    // The default colour argument is an invalid QColor, which selects the theme's accent2.
    ic->setPixmap(zelvIconPixmap(icon, colour.isValid() ? colour : c.accent2, 20, devicePixelRatioF()));
    _build(ic, title, subtitle);
}

DashRow::DashRow(const QString& mark, int markSize, const QString& title, const QString& subtitle,
                 std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("dashRow"));
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    _build(new DashMark(mark, markSize, this), title, subtitle);
}

namespace {

// The app's own pictograms (sled, cart, ATV) are in no font: a text holding
// one draws it as an icon, or the row would show an empty box.
QLabel* dashRowText(const QString& text, QWidget* parent) {
    // Looks at single UTF-16 units. One pictogram anywhere is enough to hand the whole text to
    // GlyphText.
    const bool pictogram = std::any_of(text.begin(), text.end(), [](QChar c) { return GlyphText::_glyph(c.unicode()); });
    if (pictogram) return new GlyphText(text, parent);
    return new DashText(text, parent);
}

}  // namespace

void DashRow::_build(QLabel* ic, const QString& title, const QString& subtitle) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 5, 6, 5);
    row->setSpacing(12);
    // Aligned to the top, the icon stays beside the first line when the texts wrap.
    row->addWidget(ic, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    _title = dashRowText(title, this);
    _title->setObjectName(QStringLiteral("rowTitle"));
    _title->setWordWrap(true);
    texts->addWidget(_title);
    // With an empty subtitle no label is made and _subtitle stays null.
    if (!subtitle.isEmpty()) {
        _subtitle = dashRowText(subtitle, this);
        _subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        _subtitle->setProperty("muted", true);
        _subtitle->setWordWrap(true);
        texts->addWidget(_subtitle);
    }
    row->addLayout(texts, 1);
}

// Decides whether the measurements below apply; otherwise QLabel does the work. Under AutoText, a
// text such as <b>Balu</b> looks like rich text and goes to QLabel.
bool DashText::_plain() const {
    // An empty label may not count as text at all: QLabel knows.
    return !text().isEmpty() && pixmap().isNull() && !buddy() &&
           (textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text())));
}

// The flags need no field in Basis: they follow from the text's direction, the alignment and the
// word wrap, which it covers.
QRect DashText::_bounds(int width, int flags) const {
    const Basis now{text(), font(), contentsMargins(), margin(), indent(), int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0),
                    maximumWidth(), minimumSize()};
    // The first call always gets in here: _plain() turns empty texts away, and a fresh _basis
    // holds an empty one.
    if (!(now == _basis)) {
        _basis = now;
        _bounded.clear();
        _unbounded = QRect();
    }
    const QFontMetrics fm = fontMetrics();
    // If the text is 180 wide here, a request for 300 gets this result, while one for 181 or less
    // is measured and stored under its own width.
    if (!_unbounded.isValid()) _unbounded = fm.boundingRect(0, 0, QWIDGETSIZE_MAX, 2000, flags, text());
    // Text that fits on its lines at a width lies out the same at any wider one.
    if (width > _unbounded.width() + 1) return _unbounded;
    auto it = _bounded.find(width);
    if (it == _bounded.end()) it = _bounded.emplace(width, fm.boundingRect(0, 0, width, 2000, flags, text())).first;
    return it->second;
}

// As QLabel sizes plain text for a width (-1: its preferred width).
QSize DashText::_sizeFor(int w) const {
    int hextra = 2 * margin();
    int vextra = hextra;
    const QFontMetrics fm = fontMetrics();
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // A label expands tabs, and wraps as it is told.
    const int align = int(QStyle::visualAlignment(direction, alignment())) | int(Qt::TextExpandTabs) |
                      (wordWrap() ? int(Qt::TextWordWrap) : 0);
    int m = indent();
    // A negative indent stands for automatic: it counts only when the label has a frame, and then
    // follows the width of an x.
    if (m < 0 && frameWidth()) m = fm.horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    if (m > 0) {
        if ((align & Qt::AlignLeft) || (align & Qt::AlignRight)) hextra += m;
        if ((align & Qt::AlignTop) || (align & Qt::AlignBottom)) vextra += m;
    }
    // Only the size is wanted, so centring is left out of the measurement.
    const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const bool tryWidth = w < 0 && (align & Qt::TextWordWrap);
    // A wrapping label without a given width starts from about 80 average characters, capped by
    // its maximum width: at 7 px a character that is 560.
    if (tryWidth) w = qMin(fm.averageCharWidth() * 80, maximumSize().width());
    else if (w < 0) w = 2000;
    const QMargins cm = contentsMargins();
    w -= hextra + cm.left() + cm.right();
    QRect br = _bounds(w, flags);
    if (tryWidth && br.height() < 4 * fm.lineSpacing() && br.width() > w / 2) br = _bounds(w / 2, flags);
    if (tryWidth && br.height() < 2 * fm.lineSpacing() && br.width() > w / 4) br = _bounds(w / 4, flags);
    const QSize contents(br.width() + hextra, br.height() + vextra);
    return (contents + QSize(cm.left() + cm.right(), cm.top() + cm.bottom())).expandedTo(minimumSize());
}

QSize DashText::sizeHint() const {
    if (!_plain()) return QLabel::sizeHint();
    // Polishing may change the font through a style sheet, so it has to come before measuring.
    ensurePolished();
    return _sizeFor(-1);
}

QSize DashText::minimumSizeHint() const {
    if (!_plain()) return QLabel::minimumSizeHint();
    ensurePolished();
    const QSize hint = _sizeFor(-1);
    QSize least(_sizeFor(0).width(), _sizeFor(QWIDGETSIZE_MAX).height());  // the longest word; one line
    // The least height never exceeds the preferred one.
    if (hint.height() < least.height()) least.setHeight(hint.height());
    return least;
}

int DashText::heightForWidth(int width) const {
    if (!_plain() || !wordWrap()) return QLabel::heightForWidth(width);
    return _sizeFor(width).height();
}

// A row without an action leaves the click to QFrame alone.
void DashRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    QFrame::mouseReleaseEvent(event);
}

void DashRow::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event) && _onTap) return _onTap();
    QFrame::keyPressEvent(event);
}

}  // namespace zelvori::screens
