/*
 * Draws a sled team as a vertical diagram of paired slots, passes clicks on it to its owner, and
 * offers a bottom sheet for choosing the dog of one slot. _layout() turns the rows into a top-down
 * list of parts with rectangles, and both painting and hit-testing read those, so it has to run
 * again after a resize. A click leaves the rows as they are and only calls a handler from the
 * parameters. The sheet works on a snapshot of dogs and guests, rebuilds its list when the search
 * text changes, and finishes with an id or an empty string.
 */
#include "screens/training/team_graphic.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "dogs/dog_photo.h"
#include "screens/dogs/dog_avatar.h"
#include "screens/training/bottom_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace zelvori::screens {

namespace {

// Logical pixels. Layout and painting read the same values, so a part and its drawing stay aligned
// when one changes; kClear is both the drawn and the clickable size of the clear button.
constexpr int kHeaderHeight = 32;
constexpr int kAddRowHeight = 46;
constexpr int kSledGap = 14;
constexpr int kSledHeight = 40;
constexpr int kLabelHeight = 18;
constexpr int kMarker = 26;
constexpr int kClear = 22;

QColor accent() { return QColor::fromRgba(TeamGraphic::kAccent); }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// Any kind other than the three named ones gets the wheel icon. groupLabel() falls back to the
// wheel in the same way, so a new kind has to be added to both or it shows up as a second wheel
// group.
const char* groupIcon(const std::string& kind) {
    if (kind == "lead") return "award";
    if (kind == "swing") return "navigation";
    if (kind == "team") return "pets";
    return "gear";
}

// Sizes are set in pixels because the rows and buttons around the text have fixed pixel heights.
// Code that measures a text has to ask for the same size and weight as the code that draws it.
QFont pixelFont(const QFont& base, int px, int weight) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QString addText() { return zelvori::tr("tg.add_team", "Team-Hunde hinzufügen"); }
QString removeText() { return zelvori::tr("tg.remove_row", "Leere Reihe entfernen"); }

}  // namespace

// --- DashedCircle ---

void DashedCircle::setColor(const QColor& color) {
    // Dropping the image forces a new rendering in the next paint(). An unchanged colour keeps it,
    // which lets all empty slots of one graphic share a single rendering although each of them
    // sets the colour first.
    if (color == _color) return;
    _color = color;
    _cache = QImage();
}

// Renders the arcs once into an image and afterwards only copies it. The image is redone when the
// size, the device pixel ratio or the colour changes.
void DashedCircle::paint(QPainter& p, const QRectF& area) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (_cache.isNull() || _cacheSize != area.size() || _cacheDpr != dpr) {
        // The image holds device pixels: an area of 64 by 64 at ratio 2 needs 128 by 128. Setting
        // the ratio on the image lets the drawing below keep using logical coordinates.
        _cache = QImage((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        _cache.setDevicePixelRatio(dpr);
        _cache.fill(Qt::transparent);
        QPainter c(&_cache);
        c.setRenderHint(QPainter::Antialiasing);
        QPen pen(_color, kStroke);
        pen.setCapStyle(Qt::FlatCap);
        c.setPen(pen);
        const QPointF centre(area.width() / 2.0, area.height() / 2.0);
        // The pen straddles the path, so the radius stays one pixel inside the area to leave room
        // for the outer half of the stroke.
        const double radius = area.width() / 2.0 - 1;
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Qt counts angles in 1/16 degree, counter-clockwise: negate to run clockwise like the screen's y axis.
        for (int k = 0; k < kArcs; ++k) {
            const double start = k * kTwoPi / kArcs;
            // A start of a quarter turn (pi / 2) becomes -90 * 16 = -1440, which Qt places at six
            // o'clock. The negative sweep then continues clockwise from there.
            c.drawArc(circle, static_cast<int>(std::lround(-start * 180.0 / M_PI * 16)),
                      static_cast<int>(std::lround(-kSweep * 180.0 / M_PI * 16)));
        }
        _cacheSize = area.size();
        _cacheDpr = dpr;
        // Counts renderings, not calls to paint(); a call served from the cache leaves it
        // unchanged.
        ++_paints;
    }
    p.drawImage(area.topLeft(), _cache);
}

// --- TeamGraphic ---

TeamGraphic::TeamGraphic(TeamGraphicParams params, QWidget* parent) : QWidget(parent), _p(std::move(params)) {
    setObjectName(QStringLiteral("teamGraphic"));
    // Without tracking, move events arrive only while a button is held, and the hand cursor could
    // not follow a hovering mouse. A read-only graphic has nothing to hover over.
    setMouseTracking(editable());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Photos and ring colours are read once per graphic; the owner builds a new one after each change.
    for (const auto& row : _p.rows)
        for (const std::string* id : {&row.left, &row.right}) {
            // An empty id or one missing from the dogs map gets neither photo nor ring, in line
            // with filled(), which treats both as an empty slot.
            auto it = _p.dogs.find(*id);
            if (id->empty() || it == _p.dogs.end()) continue;
            // A photo that cannot be decoded is left out of the map, and _paintSlot() then draws
            // the paw placeholder. The count() checks keep a dog that stands in several slots from
            // being read again.
            if (!_photos.count(*id))
                if (const Doc* photo = field(it->second, "photo"); photo && DogAvatar::decode(*photo))
                    _photos[*id] = dogs::photoImage(*photo);
            // The stored value is itself optional: an entry holding nothing means the dog was
            // looked up and has no ring colour.
            if (!_rings.count(*id)) _rings[*id] = _p.ringColor ? _p.ringColor(*id) : std::nullopt;
        }
    // Has to come after the loops' input _p is in place and before the minimum height is set,
    // because _height is a result of the layout.
    _layout();
    setMinimumHeight(_height);
}

QString TeamGraphic::groupLabel(const std::string& kind) {
    if (kind == "lead") return zelvori::tr("tg.lead", "Leithunde");
    if (kind == "swing") return zelvori::tr("tg.swing", "Swing-Hunde");
    if (kind == "team") return zelvori::tr("tg.team", "Team-Hunde");
    return zelvori::tr("tg.wheel", "Wheel-Hunde");
}

QSize TeamGraphic::sizeHint() const { return {kMaxWidth, _height}; }
// Narrowest width that still fits both slots, each slotSize plus 11 pixels of margin on either
// side, with the gangline between them.
QSize TeamGraphic::minimumSizeHint() const { return {2 * (_p.slotSize + 22) + kGangWidth, _height}; }

// Works in two passes: first the order of the parts, then their rectangles from top to bottom in a
// centred column. For editable rows lead, team, wheel the order is lead header, row 0, team
// header, row 1, add row, wheel header, row 2, sled.
void TeamGraphic::_layout() {
    const bool adds = editable() && static_cast<bool>(_p.onAddRow);
    std::vector<Part> parts;
    std::string prev;
    for (int i = 0; i < static_cast<int>(_p.rows.size()); ++i) {
        const std::string& kind = _p.rows[i].kind;
        if (i == 0 || kind != prev) {
            // A change of kind closes the previous group, so the add row of a team group goes in
            // before the next header. A team group at the very end sees no such change and is
            // handled after the loop.
            if (prev == "team" && adds) parts.push_back({Part::AddRow, {}, -1, {}});
            parts.push_back({Part::Header, kind, -1, {}});
        }
        parts.push_back({Part::Row, kind, i, {}});
        prev = kind;
    }
    if (!_p.rows.empty() && _p.rows.back().kind == "team" && adds) parts.push_back({Part::AddRow, {}, -1, {}});
    const bool anyTeam = std::any_of(_p.rows.begin(), _p.rows.end(), [](const auto& r) { return r.kind == "team"; });
    // With no team row there is no group to hang the add control on, so an empty team group is
    // inserted. Rows lead and wheel then give lead header, row 0, team header, add row, wheel
    // header, row 1.
    if (!anyTeam && adds) {
        // Above the last two parts: normally the wheel header and the wheel row.
        const auto at = parts.size() >= 2 ? parts.end() - 2 : parts.begin();
        parts.insert(at, {{Part::Header, "team", -1, {}}, {Part::AddRow, {}, -1, {}}});
    }
    parts.push_back({Part::Sled, {}, -1, {}});

    // A widget without a width yet is laid out at the maximum width; resizeEvent() repeats the
    // layout with the real one.
    const int w = width() > 0 ? width() : kMaxWidth;
    const int col = std::min(w, kMaxWidth);
    const int x0 = (w - col) / 2;
    int y = 4;
    // Starting with Sled, which can only be the last part, marks "nothing above", so the first
    // header gets no extra gap. It sits at y = 4 and its row begins at 4 + 32 + 6 = 42; later
    // headers move down by another 8.
    Part::Kind before = Part::Sled;
    for (auto& part : parts) {
        switch (part.kind) {
        case Part::Header:
            if (before != Part::Sled) y += 8;
            part.rect = QRect(x0, y, col, kHeaderHeight);
            y += kHeaderHeight + 6;
            break;
        case Part::Row:
            part.rect = QRect(x0, y, col, _rowHeight());
            y += _rowHeight();
            break;
        case Part::AddRow:
            part.rect = QRect(x0, y, col, kAddRowHeight);
            y += kAddRowHeight;
            break;
        case Part::Sled:
            part.rect = QRect(x0, y, col, kSledGap + kSledHeight);
            y += kSledGap + kSledHeight + 4;
            break;
        }
        before = part.kind;
    }
    _parts = std::move(parts);
    _height = y;

    // The add-row control: one or two buttons, centred.
    _addRect = _removeRect = QRect();
    for (const auto& part : _parts) {
        if (part.kind != Part::AddRow) continue;
        const QFontMetrics fm(pixelFont(font(), 13, QFont::DemiBold));
        // Left padding, icon, gap, text and right padding. _paintButton() places icon and text
        // with the same 12, 18 and 6 and the same font, so the two have to change together or the
        // text no longer fits its button.
        const int addW = 12 + 18 + 6 + fm.horizontalAdvance(addText()) + 14;
        // This tests whether there is a removable row, not its index, so row 0 counts as well. A
        // width of 0 stands for "no remove button" in the lines below.
        const int remW = removableRow() ? 12 + 18 + 6 + fm.horizontalAdvance(removeText()) + 14 : 0;
        const int gap = remW ? 8 : 0;
        int x = part.rect.center().x() - (addW + gap + remW) / 2;
        const int by = part.rect.top() + (kAddRowHeight - 34) / 2;
        // Only the first add row gets button areas. There is one pair of rectangles for the whole
        // graphic, and a second team group further down does not move it.
        if (_addRect.isNull()) {
            _addRect = QRect(x, by, addW, 34);
            if (remW) _removeRect = QRect(x + addW + gap, by, remW, 34);
        }
    }
}

void TeamGraphic::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layout();
}

QStringList TeamGraphic::headers() const {
    QStringList out;
    for (const auto& part : _parts)
        if (part.kind == Part::Header) out << groupLabel(part.group).toUpper();
    return out;
}

// Returns a reference, so an index outside the rows needs a string that outlives the call; the
// static empty one serves and reads as an empty slot.
const std::string& TeamGraphic::_id(SlotRef s) const {
    static const std::string none;
    if (s.row < 0 || s.row >= static_cast<int>(_p.rows.size())) return none;
    return s.left ? _p.rows[s.row].left : _p.rows[s.row].right;
}

// A slot counts as filled only if its id is also in the dogs map. label() relies on this when it
// calls at(), which would throw for an unknown id.
bool TeamGraphic::filled(SlotRef s) const {
    const std::string& id = _id(s);
    return !id.empty() && _p.dogs.count(id) > 0;
}

// An empty slot shows its placeholder only while editing. In a read-only graphic the text is empty
// and _paintSlot() skips the label.
QString TeamGraphic::label(SlotRef s) const {
    if (filled(s)) {
        const Doc& dog = _p.dogs.at(_id(s));
        return qs(str(dog, "name")) + (boolean(dog, "leader") ? QStringLiteral(" 🏅") : QString());
    }
    return editable() ? zelvori::tr("tg.empty", "frei") : QString();
}

bool TeamGraphic::showsPlus(SlotRef s) const { return editable() && !filled(s); }
bool TeamGraphic::hasClearButton(SlotRef s) const { return editable() && _p.onClearSlot && filled(s); }

std::optional<QColor> TeamGraphic::ring(SlotRef s) const {
    if (!filled(s)) return std::nullopt;
    auto it = _rings.find(_id(s));
    return it == _rings.end() ? std::nullopt : it->second;
}

// Selection wins over the dog's own ring, and the theme border is the fallback, so a selected dog
// hides its ring colour for as long as it is selected.
QColor TeamGraphic::edgeColor(SlotRef s) const {
    if (_p.selected && *_p.selected == s) return accent();
    if (auto r = ring(s)) return *r;
    return ZelvColors::of(this).border;
}

QRect TeamGraphic::slotArea(SlotRef s) const {
    for (const auto& part : _parts)
        if (part.kind == Part::Row && part.row == s.row) {
            const int sw = _p.slotSize + 22;
            // QRect::center() rounds down for even widths. A part 400 wide at x = 0 reports 199,
            // and the added 1 gives 200, the same as the width() / 2 that paintEvent() uses for
            // the gangline. An odd width needs no correction: 401 gives 200 both ways.
            const int cx = part.rect.center().x() + (part.rect.width() % 2 == 0 ? 1 : 0);
            const int x = s.left ? cx - kGangWidth / 2 - sw : cx + kGangWidth / 2;
            return QRect(x, part.rect.top(), sw, _rowHeight());
        }
    return {};
}

QRect TeamGraphic::circleArea(SlotRef s) const {
    const QRect a = slotArea(s);
    if (a.isNull()) return {};
    // The slot is 22 pixels wider than the circle, so 11 on the left centres it. The 4 pixels
    // above are repeated in paintEvent() for the height of the marker.
    return QRect(a.left() + 11, a.top() + 4, _p.slotSize, _p.slotSize);
}

QRect TeamGraphic::clearArea(SlotRef s) const {
    if (!hasClearButton(s)) return {};
    const QRect c = circleArea(s);
    // Overlaps the top left edge of the circle and lies within the slot area, which is why _hit()
    // has to test it first. A slot without a clear button returns an empty rectangle, and that
    // contains no point.
    return QRect(c.left() - 4, c.top() - 4, kClear, kClear);
}

// Looks from the bottom for the last team row and offers it only if both ids are empty. Team rows
// (a, b) and (empty, empty) give the second one; with the order reversed there is nothing to
// remove, even though an empty row exists.
std::optional<int> TeamGraphic::removableRow() const {
    if (!editable() || !_p.onRemoveRow) return std::nullopt;
    for (int i = static_cast<int>(_p.rows.size()) - 1; i >= 0; --i)
        if (_p.rows[i].kind == "team") {
            if (_p.rows[i].left.empty() && _p.rows[i].right.empty()) return i;
            return std::nullopt;
        }
    return std::nullopt;
}

// Clear buttons are tried before slots because they lie inside them; in the other order a click on
// one would count as a tap on the slot. A read-only graphic yields no target at all, which keeps
// every handler silent.
TeamGraphic::Target TeamGraphic::_hit(const QPoint& pos) const {
    if (!editable()) return {};
    for (int i = 0; i < static_cast<int>(_p.rows.size()); ++i)
        for (bool left : {true, false})
            if (clearArea({i, left}).contains(pos)) return {Target::Clear, {i, left}};
    for (int i = 0; i < static_cast<int>(_p.rows.size()); ++i)
        for (bool left : {true, false})
            if (slotArea({i, left}).contains(pos)) return {Target::Slot, {i, left}};
    if (_addRect.contains(pos)) return {Target::Add, {}};
    if (_removeRect.contains(pos)) return {Target::Remove, {}};
    return {};
}

void TeamGraphic::mousePressEvent(QMouseEvent* event) {
    // Other buttons store an empty target, which mouseReleaseEvent() never accepts as a match.
    _pressed = event->button() == Qt::LeftButton ? _hit(event->position().toPoint()) : Target{};
    event->accept();
}

void TeamGraphic::mouseReleaseEvent(QMouseEvent* event) {
    const Target t = _hit(event->position().toPoint());
    // Press and release have to meet the same target, including row and side. Pressing on one slot
    // and letting go over another does nothing, so a click can be called off by dragging away.
    const bool same = t.kind != Target::None && t == _pressed;
    // Reset before the handler runs, so that no member has to be touched after the call.
    _pressed = {};
    if (!same) return;
    // The owner rebuilds in the handler; copies keep the call safe if this graphic goes.
    switch (t.kind) {
    case Target::Slot:
        if (auto h = _p.onTapSlot) h(t.slot.row, t.slot.left);
        break;
    case Target::Clear:
        if (auto h = _p.onClearSlot) h(t.slot.row, t.slot.left);
        break;
    case Target::Add:
        if (auto h = _p.onAddRow) h();
        break;
    case Target::Remove:
        // The row is looked up again here, since a Target for the remove button carries no row
        // index.
        if (auto row = removableRow())
            if (auto h = _p.onRemoveRow) h(*row);
        break;
    case Target::None: break;
    }
}

void TeamGraphic::mouseMoveEvent(QMouseEvent* event) {
    if (!editable()) return;
    setCursor(_hit(event->position().toPoint()).kind == Target::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TeamGraphic::paintEvent(QPaintEvent*) {
    const ZelvColors& c = ZelvColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int cx = width() / 2;

    // The gangline: a bar over each row and down to the sled.
    for (const auto& part : _parts) {
        if (part.kind != Part::Row && part.kind != Part::Sled) continue;
        // The sled's piece starts 2 pixels above its part and is 14 + 4 = 18 long. It ends 2
        // pixels below the top edge of the box, which is painted later and covers the end.
        const QRect bar = part.kind == Part::Row ? QRect(cx - 2, part.rect.top(), 4, part.rect.height())
                                                 : QRect(cx - 2, part.rect.top() - 2, 4, kSledGap + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(c.border);
        p.drawRoundedRect(bar, 2, 2);
    }
    // A second pass, so that markers, circles and the sled box lie over the whole gangline
    // whatever the order of the parts.
    for (const auto& part : _parts) {
        switch (part.kind) {
        case Part::Header: _paintHeader(p, part); break;
        case Part::Row: {
            // The marker on the gangline, level with the slot circles.
            const QPointF m(cx, part.rect.top() + 4 + _p.slotSize / 2.0);
            p.setPen(QPen(c.surface, 2));
            p.setBrush(withAlpha(accent(), 0.9));
            p.drawEllipse(m, kMarker / 2.0, kMarker / 2.0);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(m.x() - 5, m.y()), QPointF(m.x() + 5, m.y()));
            p.drawLine(QPointF(m.x(), m.y() - 5), QPointF(m.x(), m.y() + 5));
            _paintSlot(p, {part.row, true});
            _paintSlot(p, {part.row, false});
            break;
        }
        case Part::AddRow: _paintAddRow(p); break;
        case Part::Sled: _paintSled(p, part.rect); break;
        }
    }
}

void TeamGraphic::_paintHeader(QPainter& p, const Part& part) {
    const ZelvColors& c = ZelvColors::of(this);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface2);
    // A one pixel pen centred on a half pixel covers exactly one row of pixels. Without the shift
    // of 0.5 the border would smear over two. The other boxes and buttons do the same.
    p.drawRoundedRect(QRectF(part.rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QFont f = pixelFont(font(), 12, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    const QString text = groupLabel(part.group).toUpper();
    const int tw = QFontMetrics(f).horizontalAdvance(text);
    const int iconSize = 16;
    // Icon, gap and text are centred as one block, so the text width has to be measured with the
    // letter spacing already set on the font.
    const int total = iconSize + 8 + tw;
    const int x = part.rect.center().x() - total / 2;
    p.drawPixmap(x, part.rect.center().y() - iconSize / 2 + 1,
                 zelvIconPixmap(groupIcon(part.group), accent(), iconSize, devicePixelRatioF()));
    p.setFont(f);
    p.setPen(accent());
    p.drawText(QRect(x + iconSize + 8, part.rect.top(), tw + 4, part.rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void TeamGraphic::_paintButton(QPainter& p, const QRect& r, const char* icon, const QString& text, const QColor& color) {
    const ZelvColors& c = ZelvColors::of(this);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
    p.drawPixmap(r.left() + 12, r.center().y() - 8, zelvIconPixmap(icon, color, 18, devicePixelRatioF()));
    p.setFont(pixelFont(font(), 13, QFont::DemiBold));
    p.setPen(color);
    p.drawText(r.adjusted(12 + 18 + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void TeamGraphic::_paintAddRow(QPainter& p) {
    if (_addRect.isNull()) return;
    _paintButton(p, _addRect, "add_circle", addText(), accent());
    if (!_removeRect.isNull()) _paintButton(p, _removeRect, "remove_circle", removeText(), ZelvColors::of(this).danger);
}

void TeamGraphic::_paintSled(QPainter& p, const QRect& r) {
    const ZelvColors& c = ZelvColors::of(this);
    QFont f = pixelFont(font(), 13, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    const QString text = zelvori::tr("tg.sled", "SCHLITTEN / ATV");
    // The box follows the translated text with 24 pixels on either side but never grows wider than
    // the column.
    const int w = std::min(r.width(), QFontMetrics(f).horizontalAdvance(text) + 48);
    const QRectF box(r.center().x() - w / 2.0, r.top() + kSledGap, w, kSledHeight);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface2);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setFont(f);
    p.setPen(c.text);
    p.drawText(box, Qt::AlignCenter, text);
}

// Paints from back to front: shadow, photo or placeholder, edge, clear button, then the label. An
// empty slot has only the dashed circle and, while editing, a plus.
void TeamGraphic::_paintSlot(QPainter& p, SlotRef s) {
    const ZelvColors& c = ZelvColors::of(this);
    const QRect area = slotArea(s);
    const QRectF circle = circleArea(s);
    const int size = _p.slotSize;
    const bool sel = _p.selected && *_p.selected == s;

    if (!filled(s)) {
        _dashed.setColor(withAlpha(c.muted, 0.6));
        _dashed.paint(p, circle);
        if (showsPlus(s)) {
            const int iz = std::max(14, size / 3);
            p.drawPixmap(QPointF(circle.center().x() - iz / 2.0, circle.center().y() - iz / 2.0),
                         zelvIconPixmap("add", c.muted, iz, devicePixelRatioF()));
        }
    } else {
        const std::string& id = _id(s);
        const auto ringColor = ring(s);
        // A soft shadow around the circle.
        const QColor glow = ringColor ? *ringColor : accent();
        QRadialGradient shadow(circle.center(), size / 2.0 + 8);
        // The colour stays even up to this stop and then fades out. For a slot of 64 the radius is
        // 32 + 8 = 40 and the stop (32 - 2) / 40 = 0.75, so the fade begins just under the edge.
        // The slot size has to be at least 4 to keep the stop from going negative.
        shadow.setColorAt((size / 2.0 - 2) / (size / 2.0 + 8), withAlpha(glow, 0.25));
        shadow.setColorAt(1.0, withAlpha(glow, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(circle.center(), size / 2.0 + 8, size / 2.0 + 8);

        const QRectF inner = circle.adjusted(3, 3, -3, -3);
        QPainterPath clip;
        clip.addEllipse(inner);
        if (auto photo = _photos.find(id); photo != _photos.end() && !photo->second.isNull()) {
            const QImage& img = photo->second;
            // Fills the circle without distortion. With a slot of 64 the inner square is 58, so a
            // photo of 200 by 100 becomes 116 by 58 and the clip cuts 29 pixels off each side.
            const QSizeF scaled = QSizeF(img.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(inner.center().x() - scaled.width() / 2, inner.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            // The clip has to be undone again, or it would also cut the edge, the clear button and
            // every slot painted after this one.
            p.save();
            p.setClipPath(clip);
            p.drawImage(target, img);
            p.restore();
        } else {
            QLinearGradient g(inner.topLeft(), inner.bottomRight());
            g.setColorAt(0, c.surface2);
            g.setColorAt(1, withAlpha(accent(), 0.35));
            p.fillPath(clip, g);
            const int iz = static_cast<int>(std::lround(0.42 * size));
            p.drawPixmap(QPointF(inner.center().x() - iz / 2.0, inner.center().y() - iz / 2.0),
                         zelvIconPixmap("pets", withAlpha(c.text, 0.85), iz, devicePixelRatioF()));
        }
        const double edge = sel ? 4 : 3;
        p.setPen(QPen(edgeColor(s), edge));
        p.setBrush(Qt::NoBrush);
        // Moving the path inwards by half the pen width keeps the whole stroke inside the circle:
        // 1.5 pixels for the normal edge, 2 for the selected one.
        p.drawEllipse(circle.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));

        if (hasClearButton(s)) {
            const QRectF b = clearArea(s);
            p.setPen(QPen(c.border, 1));
            p.setBrush(c.surface2);
            p.drawEllipse(b.adjusted(0.5, 0.5, -0.5, -0.5));
            p.drawPixmap(QPointF(b.center().x() - 7, b.center().y() - 7), zelvIconPixmap("close", c.text, 14, devicePixelRatioF()));
        }
    }
    // A filled slot shows its selection through edgeColor() above. An empty one has no solid edge,
    // so its selection ring is added here over the dashes.
    if (sel && !filled(s)) {
        p.setPen(QPen(accent(), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(2, 2, -2, -2));
    }

    const QString text = label(s);
    if (text.isEmpty()) return;
    const QFont f = pixelFont(font(), 13, QFont::DemiBold);
    p.setFont(f);
    p.setPen(filled(s) ? c.text : c.muted);
    // The circle is a QRectF here, so bottom() is top plus height, without the minus one of QRect.
    // For a slot of 64 the label starts 4 + 64 + 4 = 72 pixels below the top of the row.
    const QRect labelRect(area.left(), static_cast<int>(circle.bottom()) + 4, area.width(), kLabelHeight);
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignVCenter, QFontMetrics(f).elidedText(text, Qt::ElideRight, area.width()));
}

// --- TeamIcon ---

TeamIcon::TeamIcon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("teamIcon"));
    setFixedSize(kHeight, kHeight);
}

void TeamIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, zelvIconPixmap("team_dogs", ZelvColors::of(this).accent2, kHeight, devicePixelRatioF()));
}

// --- lineupDogs ---

DocMap lineupDogs(const DogRepository& repo, const std::vector<training::GangRow>& rows) {
    DocMap out;
    const auto& guests = repo.collection("guests");
    for (const auto& id : training::gangDogIds(rows)) {
        if (out.count(id)) continue;
        // A guest is reduced to a name with a ticket mark, so it has no photo and no leader flag;
        // the graphic falls back to the paw for it.
        if (auto d = repo.dogs().find(id); d != repo.dogs().end()) out[id] = d->second;
        else if (auto g = guests.find(id); g != guests.end()) out[id] = Doc{{"name", str(g->second, "name") + " 🎫"}};
    }
    return out;
}

// --- pickDogForSlot ---

namespace {

// One tappable line of the sheet; its parts let the clicks through.
QPushButton* entryButton(const char* objectName, const std::string& id) {
    auto* b = new QPushButton;
    b->setObjectName(QLatin1String(objectName));
    b->setProperty("id", qs(id));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; border-radius: 8px; }"));
    b->setMinimumHeight(52);
    return b;
}

// Reaches only the children present at the time of the call. Labels in a nested layout become
// children of the button when addLayout() joins that layout to it, so this has to come last, after
// the entry is complete.
void passClicks(QWidget* w) {
    for (auto* child : w->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

class DogPickSheet : public BottomSheet {
public:
    DogPickSheet(QWidget* context, DogRepository& repo, std::set<std::string> taken, PickDogOptions o)
        : BottomSheet(context, 0.7), _repo(&repo), _sorted(repo.sorted()) {
        setObjectName(QStringLiteral("dogPickSheet"));
        _o.taken = std::move(taken);
        _o.current = o.current;
        _o.allowRed = o.allowRed;
        _o.only = std::move(o.only);
        _guests = o.guests ? std::move(*o.guests) : DocMap{};
        const ZelvColors& c = ZelvColors::of(context);

        _search = new QLineEdit;
        _search->setObjectName(QStringLiteral("pickSearch"));
        _search->setPlaceholderText(zelvori::tr("tg.pick", "Hund wählen"));
        _search->addAction(zelvIcon("search", c.muted, 18), QLineEdit::LeadingPosition);
        _search->setClearButtonEnabled(true);
        body()->addWidget(_search);
        setFocusProxy(_search);
        // Removing is offered only if the slot has a dog now. The entry finishes with an empty
        // string, which the caller has to tell apart from no result at all.
        if (!_o.current.empty()) {
            auto* remove = entryButton("pickRemove", "");
            auto* row = new QHBoxLayout(remove);
            row->setContentsMargins(8, 4, 8, 4);
            auto* icon = new QLabel;
            icon->setPixmap(zelvIconPixmap("person_remove", c.danger, 22, devicePixelRatioF()));
            row->addWidget(icon);
            auto* text = new QLabel(zelvori::tr("msg.remove", "Entfernen"));
            text->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.danger.name()));
            row->addWidget(text, 1);
            passClicks(remove);
            connect(remove, &QPushButton::clicked, this, [this] { finish(std::string()); });
            body()->addWidget(remove);
        }
        _scroll = new QScrollArea;
        _scroll->setObjectName(QStringLiteral("pickList"));
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list lies on the panel's own colour.
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setStyleSheet(QStringLiteral("QScrollArea#pickList { background: transparent; }"));
        body()->addWidget(_scroll, 1);
        connect(_search, &QLineEdit::textChanged, this, [this] { _rebuild(); });
        // The first fill has to wait until both the search field and the scroll area exist,
        // because it reads one and fills the other.
        _rebuild();
    }

private:
    // Keeps each level after the first lookup, so typing in the search field does not work it out
    // again for every dog. The filter and the coloured dot therefore also agree. If the repository
    // is gone, an unknown level counts as green.
    health::Ampel _level(const std::string& id) {
        auto it = _levels.find(id);
        if (it != _levels.end()) return it->second;
        const health::Ampel level = _repo ? _repo->ampelFor(id, zelvori::now()).level : health::Ampel::green;
        _levels[id] = level;
        return level;
    }

    // Builds a complete new list for the current text and swaps it in at the end. If the
    // repository has been destroyed in the meantime, the old list stays.
    void _rebuild() {
        if (!_repo) return;
        const ZelvColors& c = ZelvColors::of(this);
        const QString q = _search->text().trimmed();
        // The guest section opens by itself while there is search text, and
        // closes again when the text is cleared.
        if (!_searched || *_searched != !q.isEmpty()) {
            _searched = !q.isEmpty();
            _guestsOpen = !q.isEmpty();
        }
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("pickEntries"));
        list->setStyleSheet(QStringLiteral("QWidget#pickEntries { background: transparent; }"));
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 4, 0, 4);
        col->setSpacing(2);

        const auto guestIds = training::slotPickGuests(_guests, _o, q);
        if (!guestIds.empty()) {
            auto* head = entryButton("guestSection", "");
            head->setCheckable(true);
            // Set before the signal is connected. The other way round, building an open section
            // would fire toggled and ask for yet another rebuild, without end.
            head->setChecked(_guestsOpen);
            auto* row = new QHBoxLayout(head);
            row->setContentsMargins(8, 4, 8, 4);
            auto* mark = new QLabel(QStringLiteral("🎫"));
            mark->setAlignment(Qt::AlignCenter);
            mark->setFixedSize(36, 36);
            mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;").arg(c.surface2.name()));
            row->addWidget(mark);
            auto* title = new QLabel(zelvori::tr("guest.section", "Leihhunde") + QStringLiteral(" (") +
                                     QString::number(guestIds.size()) + QStringLiteral(")"));
            title->setObjectName(QStringLiteral("guestSectionTitle"));
            title->setStyleSheet(QStringLiteral("font-weight: 600;"));
            row->addWidget(title, 1);
            auto* chevron = new QLabel;
            chevron->setPixmap(zelvIconPixmap("chevron", c.muted, 18, devicePixelRatioF())
                                   .transformed(QTransform().rotate(_guestsOpen ? 90 : 0)));
            row->addWidget(chevron);
            passClicks(head);
            connect(head, &QPushButton::toggled, this, [this](bool on) {
                _guestsOpen = on;
                // The rebuild replaces the very button that is sending this signal, so it is
                // queued until the click has been handled. With the sheet as context, the call is
                // dropped if the sheet is destroyed first.
                QMetaObject::invokeMethod(this, [this] { _rebuild(); }, Qt::QueuedConnection);
            });
            col->addWidget(head);
            if (_guestsOpen)
                for (const auto& id : guestIds) {
                    const Doc& g = _guests.at(id);
                    auto* b = entryButton("pickGuest", id);
                    auto* r = new QHBoxLayout(b);
                    r->setContentsMargins(52, 4, 8, 4);
                    auto* texts = new QVBoxLayout;
                    texts->setSpacing(0);
                    texts->addWidget(new QLabel(qs(str(g, "name"))));
                    if (const std::string owner = str(g, "owner"); !owner.empty()) {
                        auto* sub = new QLabel(qs(owner));
                        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name()));
                        texts->addWidget(sub);
                    }
                    r->addLayout(texts, 1);
                    passClicks(b);
                    connect(b, &QPushButton::clicked, this, [this, id] { finish(id); });
                    col->addWidget(b);
                }
        }

        const auto dogIds = training::slotPickDogs(_sorted, _o, [this](const std::string& id) { return _level(id); }, q);
        // Points into _sorted, which is not changed during this call, so no document is copied.
        // slotPickDogs() returns only ids, and this map leads back to their documents.
        std::map<std::string, const Doc*> byId;
        for (const auto& [id, dog] : _sorted) byId[id] = &dog;
        for (const auto& id : dogIds) {
            const Doc& dog = *byId.at(id);
            const bool leader = boolean(dog, "leader");
            auto* b = entryButton("pickDog", id);
            auto* r = new QHBoxLayout(b);
            r->setContentsMargins(8, 4, 8, 4);
            r->setSpacing(10);
            r->addWidget(new DogAvatar(dog, 22));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto* name = new QLabel(qs(str(dog, "name")) + (leader ? QStringLiteral(" 🏅") : QString()));
            name->setObjectName(QStringLiteral("pickName"));
            texts->addWidget(name);
            if (leader) {
                auto* sub = new QLabel(zelvori::tr("field.leader", "Leithund"));
                sub->setObjectName(QStringLiteral("pickSubtitle"));
                sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name()));
                texts->addWidget(sub);
            }
            r->addLayout(texts, 1);
            auto* dot = new QLabel;
            dot->setFixedSize(14, 14);
            dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;")
                                   .arg(QColor::fromRgba(training::gangAmpelRing(_level(id))).name()));
            r->addWidget(dot);
            passClicks(b);
            connect(b, &QPushButton::clicked, this, [this, id] { finish(id); });
            col->addWidget(b);
        }
        col->addStretch(1);
        // setWidget() would delete the previous list at once. Taking it out first allows it to be
        // deleted later from the event loop; on the first run there is none to take.
        if (QWidget* old = _scroll->takeWidget()) {
            old->hide();
            old->deleteLater();
        }
        _scroll->setWidget(list);
    }

    // Becomes null if the repository is destroyed while the sheet is open, which _level() and
    // _rebuild() check before they use it.
    QPointer<DogRepository> _repo;
    DocList _sorted;
    DocMap _guests;
    training::SlotPickOptions _o;
    std::map<std::string, health::Ampel> _levels;
    QLineEdit* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    std::optional<bool> _searched;
    bool _guestsOpen = false;
};

}  // namespace

// Gives the id of the chosen dog, an empty string to clear the slot, or nothing if the repository
// or context is missing. It changes no lineup itself; applying the result is up to the caller.
QCoro::Task<std::optional<std::string>> pickDogForSlot(QWidget* context, DogRepository* repo,
                                                       std::set<std::string> taken, PickDogOptions options) {
    if (!repo || !context) co_return std::nullopt;
    auto* sheet = new DogPickSheet(context, *repo, std::move(taken), std::move(options));
    auto result = co_await BottomSheet::open(sheet);
    co_return result;
}

}  // namespace zelvori::screens
