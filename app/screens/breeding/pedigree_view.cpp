/*
 * Draws a dog's ancestors as a tree to pan, zoom and click, and prints them. PedigreeView throws
 * away its content and builds it anew whenever the repository reports a change or another number
 * of generations is chosen; the new PedNode tree goes to a new PedCanvas. The canvas computes its
 * layout once, in the constructor, and from then on painting and hit testing share one scale and
 * one offset, where widget point = content point * scale + offset. A click runs through cardAt and
 * tappable to the onOpen callback, which opens that dog's page. Printing builds a tree of its own
 * and does not touch the canvas.
 */
#include "screens/breeding/pedigree_view.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "dogs/dog_photo.h"
#include "pedigree/pedigree.h"
#include "print/simple_pdf.h"
#include "screens/breeding/br_controls.h"
#include "screens/common/page_registry.h"
#include "screens/print/print_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

namespace zelvori::screens {

using pedigree::PedNode;
using pedigree::PedPlace;

namespace {

// Fixed colours by sex, independent of the theme; grey stands for a dog or place whose sex is not
// known.
const QColor kPedPink{0xE9, 0x1E, 0x63};
const QColor kPedBlue{0x1E, 0x88, 0xE5};
const QColor kPedGrey{0x9E, 0x9E, 0x9E};

// Works on a copy, so the shared constants above keep their full opacity.
QColor pedAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// An external ancestor is coloured by the side it stands on, and any side other than "dam", even a
// missing one, gives blue. A register dog goes by its stored gender, compared with the German
// words as saved; other values end up grey.
QColor pedColorOf(const PedNode& n) {
    if (n.kind == "ext") return n.side == std::optional<std::string>("dam") ? kPedPink : kPedBlue;
    if (n.kind == "dog" && n.dog) {
        const std::string g = str(*n.dog, "gender");
        if (g == "Hündin") return kPedPink;
        if (g == "Rüde") return kPedBlue;
    }
    return kPedGrey;
}

// A null document and a missing key both give an empty string, so callers only need to test the
// length.
QString pedText(const Doc* doc, std::string_view key) {
    const Doc* v = doc ? field(*doc, key) : nullptr;
    return v ? qs(asText(*v)) : QString();
}

// Sizes are in pixels, not points, so that text keeps its proportion to the cards, whose measures
// are content units scaled by the painter.
QFont pedFont(const QFont& base, int px, bool bold = false) {
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// A round badge: a picture, else a letter on a filled circle.
void pedBadge(QPainter& p, QPointF centre, double radius, const QColor& fill, const QColor& ink, const QString& letter,
              const QImage& image) {
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath clip;
    clip.addEllipse(circle);
    // The restore at the end also removes the clip; without the pair, the card's text would be cut
    // to the circle.
    p.save();
    // Filled even when there is a picture, so transparent parts of it show this colour.
    p.fillPath(clip, fill);
    if (!image.isNull()) {
        // The picture covers the whole circle and its overhang is clipped. A 400 x 200 photo on a
        // radius of 19 (a 38 x 38 box) becomes 76 x 38, losing 19 on the left and on the right.
        const QSizeF scaled = QSizeF(image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.setClipPath(clip);
        p.drawImage(QRectF(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                           scaled.width(), scaled.height()),
                    image);
    } else {
        // The letter follows the badge: radius 19 gives 17 pixels, radius 16 gives 14.
        p.setFont(pedFont(p.font(), static_cast<int>(radius * 0.9), true));
        p.setPen(ink);
        p.drawText(circle, Qt::AlignCenter, letter);
    }
    p.restore();
}

// Collects photos by node address, not by dog, so an ancestor that occurs twice has two entries.
// The addresses stay valid only while the tree exists, which is why the canvas owns both.
void pedImages(const PedNode* n, std::map<const PedNode*, QImage>& out) {
    if (!n) return;
    if (n->kind == "dog" && n->dog)
        if (const Doc* photo = field(*n->dog, "photo")) {
            QImage img = dogs::photoImage(*photo);
            // A photo that yields no image gets no entry, and the card then falls back to the
            // dog's initial.
            if (!img.isNull()) out[n] = std::move(img);
        }
    pedImages(n->sire.get(), out);
    pedImages(n->dam.get(), out);
}

}  // namespace

// --- the drawing ---

PedCanvas::PedCanvas(std::unique_ptr<PedNode> root, int shown, std::function<bool(const PedNode&)> canOpen,
                     std::function<void(const std::string&)> onOpen, QWidget* parent)
    : QWidget(parent), _root(std::move(root)), _canOpen(std::move(canOpen)), _onOpen(std::move(onOpen)) {
    setObjectName(QStringLiteral("pedCanvas"));
    // Without tracking, move events arrive only while a button is held, and the hand cursor over a
    // card would not appear.
    setMouseTracking(true);
    // The root must not be null. The placed cards point at nodes of this tree, so it has to live
    // as long as the layout.
    _layout = pedigree::pedLayout(*_root, shown);
    pedImages(_root.get(), _images);
}

PedCanvas::~PedCanvas() = default;

// Any view set from outside counts as moved by hand and ends the automatic centring; centreRoot
// turns it on again after calling this.
void PedCanvas::setView(double scale, QPointF offset) {
    _centreRoot = false;
    _scale = std::clamp(scale, kMinScale, kMaxScale);
    _offset = offset;
    // Must follow the new scale, because the allowed range of the offset depends on it.
    _clamp();
    update();
}

void PedCanvas::zoomAt(QPointF at, double factor) {
    // Limited before the offset is worked out. Otherwise, zooming in at the maximum would leave
    // the scale alone but still shift the tree.
    const double next = std::clamp(_scale * factor, kMinScale, kMaxScale);
    // The content point under the pointer, from the old scale. With scale 1, offset 0 and factor
    // 1.5 at (100, 50), the new offset is (-50, -25), which puts that point back at (100, 50)
    // unless the margin limit moves it.
    const QPointF content = (at - _offset) / _scale;
    setView(next, at - content * next);
}

// The content with its margin always covers the box where it can; a smaller
// one may move freely inside it.
void PedCanvas::_clamp() {
    // At scale 1, a content width of 1000 in a view of 600 gives lo = -440 and hi = 40. A width of
    // 300 gives lo = 260 and hi = 40, so the bounds are swapped and the tree may sit anywhere from
    // 40 to 260. std::clamp is undefined when its lower bound is above the upper one.
    auto axis = [&](double t, double content, double view) {
        const double lo = view - (content + kMargin) * _scale;
        const double hi = kMargin * _scale;
        return lo <= hi ? std::clamp(t, lo, hi) : std::clamp(t, hi, lo);
    };
    _offset = QPointF(axis(_offset.x(), _layout.size.width(), width()), axis(_offset.y(), _layout.size.height(), height()));
}

// Moves the tree vertically only; the horizontal offset is kept. It takes the first card of the
// layout as the dog itself.
void PedCanvas::centreRoot() {
    _centreRoot = true;
    if (_layout.cards.empty()) return;
    // If the widget has no height yet, the panel's planned height is used, less the 1 pixel margin
    // above and below that rebuild() sets.
    const double h = height() > 0 ? height() : pedigree::pedPanelHeight(_layout.shown) - 2;
    // A tree that fits stays at the top.
    const double y = _layout.size.height() * _scale <= h ? 0 : h / 2 - _layout.cards.front().card.center().y() * _scale;
    setView(_scale, QPointF(_offset.x(), y));
    // setView has just cleared the flag; without setting it again the next resize would no longer
    // centre the dog.
    _centreRoot = true;
}

void PedCanvas::resizeEvent(QResizeEvent*) {
    // Until the user moves it, a tall tree opens with its dog in the middle of the panel.
    if (_centreRoot) centreRoot();
    else _clamp();
}

// Reverses toWidget and then compares in content coordinates. The result points into the layout
// and is valid only as long as this canvas.
const PedPlace* PedCanvas::cardAt(QPointF widgetPos) const {
    const QPointF c = (widgetPos - _offset) / _scale;
    for (const auto& place : _layout.cards)
        if (place.card.contains(c)) return &place;
    return nullptr;
}

// The same dog can stand in several places of a tree, and the first in layout order wins. Nodes
// without a dogId never match.
const PedPlace* PedCanvas::cardOf(const std::string& dogId) const {
    for (const auto& place : _layout.cards)
        if (place.node->dogId == std::optional<std::string>(dogId)) return &place;
    return nullptr;
}

// The root is left out because its pedigree is the one on show. mouseReleaseEvent relies on the
// dogId test here before it reads the id, and a missing canOpen makes every card inert.
bool PedCanvas::tappable(const PedPlace& place) const {
    const PedNode& n = *place.node;
    return !place.root && n.kind == "dog" && n.dog && n.dogId && _canOpen && _canOpen(n);
}

void PedCanvas::wheelEvent(QWheelEvent* event) {
    const QPoint d = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120, so it zooms by about 1.2. As a power, a notch back gives the
        // exact inverse factor and returns to the same scale, unless a limit was hit.
        zoomAt(event->position(), std::pow(1.0015, d.y()));
        event->accept();
        return;
    }
    QPointF step(d.x(), d.y());
    // Shift turns a vertical wheel sideways. If the event already carries a horizontal delta, it
    // is used unchanged.
    if ((event->modifiers() & Qt::ShiftModifier) && d.x() == 0) step = QPointF(d.y(), 0);
    const QPointF before = _offset;
    // Half the delta, so a notch of 120 moves the tree by 60 pixels. The offset is compared after
    // clamping: unchanged means that there was no room left.
    setView(_scale, _offset + step * 0.5);
    // At the edge the page around it scrolls on.
    if (_offset == before) event->ignore();
    else event->accept();
}

void PedCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _press = event->position();
    // A drag is measured from this starting offset, not added up step by step, so pulling past the
    // edge and back leaves no shift between pointer and tree.
    _pressOffset = _offset;
    _dragging = false;
}

void PedCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (_press && (event->buttons() & Qt::LeftButton)) {
        const QPointF delta = event->position() - *_press;
        // Small jitter still counts as a click: a move of (2, 2) adds up to 4 and stays a tap, (3,
        // 2) makes 5 and starts a drag.
        if (!_dragging && delta.manhattanLength() > 4) {
            _dragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
        if (_dragging) setView(_scale, _pressOffset + delta);
        // While the button is held, the hover cursor below must not replace the closed hand.
        return;
    }
    const PedPlace* place = cardAt(event->position());
    setCursor(place && tappable(*place) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PedCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Taken before the press state is reset. A release without a press on this canvas is no tap
    // either.
    const bool tap = _press && !_dragging;
    _press.reset();
    _dragging = false;
    unsetCursor();
    if (!tap) return;
    const PedPlace* place = cardAt(event->position());
    if (place && tappable(*place) && _onOpen) {
        // A copy, so the callback does not depend on a string inside the tree while it opens the
        // page.
        const std::string id = *place->node->dogId;
        _onOpen(id);
    }
}

void PedCanvas::paintEvent(QPaintEvent*) {
    const ZelvColors& c = ZelvColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translate comes before scale so that the painter maps points as toWidget does. The other way
    // round, the offset itself would be scaled and clicks would miss their cards.
    p.translate(_offset);
    p.scale(_scale, _scale);

    p.setFont(pedFont(font(), 11));
    p.setPen(c.muted);
    // Labels are drawn in content coordinates, one per column pitch, so they move and zoom with
    // their columns.
    for (int i = 0; i < _layout.shown; ++i)
        p.drawText(QRectF(i * pedigree::kPedPitch, 0, pedigree::kPedCardW, pedigree::kPedLabelH - 4), Qt::AlignCenter,
                   pedigree::pedGenLabel(i));

    p.setPen(QPen(c.border, 1.4));
    p.setBrush(Qt::NoBrush);
    // Connectors are painted before the cards, which therefore lie on top. Each line needs at
    // least one point, since the path starts at its front.
    for (const auto& line : _layout.lines) {
        QPainterPath path(line.front());
        for (size_t i = 1; i < line.size(); ++i) path.lineTo(line[i]);
        p.drawPath(path);
    }
    for (const auto& place : _layout.cards) _paintCard(p, place);
}

// Decides which texts a card has, for painting and for cardTexts alike, so the two cannot differ
// except in the cut. `width` is in content units.
std::vector<PedCanvas::CardLine> PedCanvas::_cardLines(const PedPlace& place, double width) const {
    const ZelvColors& c = ZelvColors::of(this);
    const PedNode& n = *place.node;
    // Must measure with the font the line is later drawn in, or the text is cut at the wrong
    // place.
    auto cut = [width](const QString& text, const QFont& f) { return QFontMetricsF(f).elidedText(text, Qt::ElideRight, width); };
    std::vector<CardLine> lines;
    if (n.kind == "unknown") {
        const QString t = n.side == std::optional<std::string>("dam")    ? zelvori::tr("ped.dam_unknown", "Mutter unbekannt")
                          : n.side == std::optional<std::string>("sire") ? zelvori::tr("ped.sire_unknown", "Vater unbekannt")
                                                                         : zelvori::tr("ped.unknown", "Unbekannt");
        lines.push_back({t, pedFont(font(), 12), c.muted});
    } else if (n.kind == "ext") {
        // An external node without details is treated as one with empty fields: a blank name and
        // "extern" in place of the kennel.
        const pedigree::PedExt ext = n.ext.value_or(pedigree::PedExt{});
        const QFont bold = pedFont(font(), 12, true);
        lines.push_back({cut(qs(ext.name), bold), bold, c.text});
        const QFont small = pedFont(font(), 11);
        lines.push_back({cut(ext.kennel.empty() ? zelvori::tr("ped.external", "extern") : qs(ext.kennel), small), small, c.muted});
        if (!ext.reg.empty()) {
            Doc prm = Doc::object();
            prm["p1"] = ext.reg;
            const QFont tiny = pedFont(font(), 10);
            lines.push_back({cut(zelvori::tr("ux.reg_nr_51", "Reg.-Nr. {p1}", prm), tiny), tiny, c.muted});
        }
    } else {
        const Doc* dog = n.dog;
        const bool dead = dog && pedigree::pedDeceased(*dog);
        const QFont bold = pedFont(font(), 12, true);
        const QString cross = dead ? QStringLiteral(" ✝") : QString();
        // The name is cut, the cross after it always shows.
        const QFontMetricsF fm(bold);
        lines.push_back({fm.elidedText(pedText(dog, "name"), Qt::ElideRight, width - fm.horizontalAdvance(cross)) + cross, bold,
                         c.text});
        const QString birth = pedText(dog, "birth");
        // Only the first four characters, the year, are shown. Birth 2012-05-01 and death
        // 2023-02-10 give "2012 – 2023"; a deceased dog without a death date shows "* 2012" and
        // keeps the cross after its name. With a shorter birth value the line is dropped.
        if (birth.size() >= 4) {
            const QString death = pedText(dog, "death");
            const QString second = dead && death.size() >= 4 ? birth.left(4) + QStringLiteral(" – ") + death.left(4)
                                                             : QStringLiteral("* ") + birth.left(4);
            lines.push_back({second, pedFont(font(), 11), c.muted});
        }
    }
    return lines;
}

QStringList PedCanvas::cardTexts(const PedPlace& place) const {
    QStringList out;
    // A width this large leaves the texts uncut.
    for (const auto& l : _cardLines(place, 1e6)) out << l.text;
    return out;
}

QStringList PedCanvas::columnLabels() const {
    QStringList out;
    for (int i = 0; i < _layout.shown; ++i) out << pedigree::pedGenLabel(i);
    return out;
}

void PedCanvas::_paintCard(QPainter& p, const PedPlace& place) const {
    const ZelvColors& c = ZelvColors::of(this);
    const PedNode& n = *place.node;
    const QRectF r = place.card;
    const QColor col = pedColorOf(n);
    p.save();
    p.setBrush(pedAlpha(col, 0.12));
    // The dog itself stands out by a thicker border in the accent colour, while its fill still
    // shows its sex.
    p.setPen(place.root ? QPen(c.accent, 2) : QPen(pedAlpha(col, 0.6), 1));
    // Pulled in by half a unit so that a border of width 1 lies inside the card's rectangle.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const QRectF inner = r.adjusted(6, 6, -6, -6);
    const double cy = r.center().y();
    const double radius = n.kind == "dog" ? 19 : 16;
    const QPointF badge(inner.left() + radius, cy);
    // Text begins 8 after the badge. For a dog that is 6 + 2 * 19 + 8 = 52 from the card's left
    // edge, for the smaller badges 46.
    const double textX = inner.left() + 2 * radius + 8;
    const double textW = inner.right() - textX;
    if (n.kind == "unknown") {
        pedBadge(p, badge, radius, pedAlpha(kPedGrey, 0.35), c.text, QStringLiteral("?"), {});
    } else if (n.kind == "ext") {
        const QString name = n.ext ? qs(n.ext->name) : QString();
        pedBadge(p, badge, radius, col, QColor(0xFF, 0xFF, 0xFF), name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(), {});
    } else {
        const auto img = _images.find(&n);
        pedBadge(p, badge, radius, c.accent, c.onAccent(), n.dog ? dogs::avatarInitial(*n.dog) : QStringLiteral("?"),
                 img == _images.end() ? QImage() : img->second);
    }

    const auto lines = _cardLines(place, textW);
    // The lines are centred as one block: heights of 15 and 13 add up to 28, so the first starts
    // 14 above the middle.
    double total = 0;
    for (const auto& l : lines) total += QFontMetricsF(l.font).height();
    double y = cy - total / 2;
    for (const auto& l : lines) {
        const double h = QFontMetricsF(l.font).height();
        p.setFont(l.font);
        p.setPen(l.color);
        p.drawText(QRectF(textX, y, textW, h), Qt::AlignLeft | Qt::AlignVCenter, l.text);
        y += h;
    }
    p.restore();
}

// --- the view ---

PedigreeView::PedigreeView(DogRepository& repo, std::string dogId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("pedigreeView"));
    // The layout has to exist before the first rebuild(), which adds its content to it.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    connect(&repo, &DogRepository::changed, this, &PedigreeView::rebuild);
    rebuild();
}

// Takes any number; rebuild() brings it into the permitted range.
void PedigreeView::setShown(int shown) {
    _shown = shown;
    rebuild();
}

void PedigreeView::rebuild() {
    // The place and zoom stay while the same number of generations is shown.
    std::optional<std::pair<double, QPointF>> view;
    // Has to be read before the pointers below are cleared. The comparison uses the clamped
    // number, because that is what the canvas was built with.
    if (_canvas && _canvas->layoutInfo().shown == pedigree::pedClampShown(_shown))
        view = std::make_pair(_canvas->scale(), _canvas->offset());
    // Cleared up front because the returns below can leave the page empty; the accessors then give
    // null and not widgets that are about to be deleted.
    _fewer = _more = nullptr;
    _printButton = nullptr;
    _canvas = nullptr;
    _panel = nullptr;

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("pedContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(8);
    if (QWidget* old = _content) {
        layout()->removeWidget(old);
        old->hide();
        // Deleted later, not at once, since a rebuild can be set off from within the old content.
        // It is hidden right away so that it does not show beside the new one.
        old->deleteLater();
    }
    _content = content;
    layout()->addWidget(content);

    // If the repository is gone or the dog is no longer in it, the view stays blank.
    if (!_repo) return;
    const DocMap& dogs = _repo->dogs();
    const auto it = dogs.find(_dogId);
    if (it == dogs.end()) return;
    const Doc& dog = it->second;
    const int available = pedigree::pedAvail(dogs, _dogId, {_dogId});
    _shown = pedigree::pedClampShown(_shown);
    // The hint appears only when neither parent is entered; a single known parent is enough to
    // leave it out.
    const bool noParents = !pedigree::parentRef(dogs, &dog, "sire") && !pedigree::parentRef(dogs, &dog, "dam");
    const bool manager = isManager(_repo->membership().role);
    const ZelvColors& c = ZelvColors::of(this);

    auto* header = new QWidget(content);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new QLabel(zelvori::tr("ui.generationen_90", "Generationen:"), header));
    const QPixmap chevron = zelvIcon("chevron", c.text, 18).pixmap(18, 18);
    _fewer = new QToolButton(header);
    _fewer->setObjectName(QStringLiteral("pedFewer"));
    _fewer->setIcon(QIcon(chevron.transformed(QTransform().scale(-1, 1))));
    _fewer->setToolTip(zelvori::tr("ped.less", "Weniger"));
    _fewer->setAutoRaise(true);
    _fewer->setEnabled(_shown > pedigree::kPedMinShown);
    // Queued, because setShown replaces the very button that was clicked; its click handling is
    // finished by then.
    connect(_fewer, &QToolButton::clicked, this, [this] { setShown(_shown - 1); }, Qt::QueuedConnection);
    h->addWidget(_fewer);
    auto* number = new QLabel(QString::number(_shown), header);
    number->setObjectName(QStringLiteral("pedShown"));
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    h->addWidget(number);
    _more = new QToolButton(header);
    _more->setObjectName(QStringLiteral("pedMore"));
    _more->setIcon(QIcon(chevron));
    _more->setToolTip(zelvori::tr("ped.more", "Weitere Generation"));
    _more->setAutoRaise(true);
    // Needs both room below the limit and a further recorded generation: with 4 shown and 4
    // available the button is off.
    _more->setEnabled(_shown < pedigree::kPedMaxShown && _shown < available);
    connect(_more, &QToolButton::clicked, this, [this] { setShown(_shown + 1); }, Qt::QueuedConnection);
    h->addWidget(_more);
    h->addStretch(1);
    _printButton = styledButton(zelvori::tr("btn.print", "Drucken"), kOutlined, header);
    _printButton->setObjectName(QStringLiteral("pedPrint"));
    _printButton->setIcon(zelvIcon("print", c.text, 16));
    // The task can be dropped here because a QCoro task starts at once and runs on without its
    // handle.
    connect(_printButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = print(); });
    h->addWidget(_printButton);
    col->addWidget(header);

    // Shown once everything recorded is visible, for example 4 of 4. From 7 available generations
    // on it is left out, as the tree then ends at the display limit and not for lack of entries.
    if (_shown >= available && available <= 6) {
        auto* note = new QLabel(zelvori::tr("ped.no_more", "Keine weiteren Generationen eingetragen."), content);
        note->setObjectName(QStringLiteral("pedNoMore"));
        note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name()));
        col->addWidget(note);
    }

    if (noParents) {
        auto* card = new QFrame(content);
        card->setObjectName(QStringLiteral("pedNoParents"));
        card->setProperty("card", true);
        auto* cc = new QVBoxLayout(card);
        cc->setContentsMargins(12, 10, 12, 10);
        auto* text = new QLabel(zelvori::tr("ux.fuer_diesen_hund_sind_noch_k_50",
                                            "Für diesen Hund sind noch keine Eltern eingetragen. Vater und Mutter lassen "
                                            "sich im Hundeprofil unter „Bearbeiten“ wählen."),
                                card);
        text->setObjectName(QStringLiteral("pedNoParentsText"));
        text->setWordWrap(true);
        cc->addWidget(text);
        // Only managers are offered the way to the form; others just read the hint.
        if (manager) {
            auto* add = styledButton(zelvori::tr("ped.add_parents", "Eltern eintragen"), kOutlined, card);
            add->setObjectName(QStringLiteral("pedAddParents"));
            connect(add, &QPushButton::clicked, this, [this] {
                // Looked up again on the click, since the dog may have been removed in the
                // meantime.
                if (!_repo || !_repo->dogs().count(_dogId)) return;
                Doc args = Doc::object();
                args["dogId"] = _dogId;
                openPage(this, "DogFormScreen", *_repo, args, qs(_repo->nameOf(_dogId)));
            });
            cc->addWidget(add, 0, Qt::AlignLeft);
        }
        col->addWidget(card);
    }

    auto* panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("pedPanel"));
    // The selector names the panel so that the border is not inherited by other frames inside it.
    panel->setStyleSheet(QStringLiteral("QFrame#pedPanel { border: 1px solid %1; border-radius: 8px; }").arg(c.border.name()));
    panel->setFixedHeight(static_cast<int>(std::lround(pedigree::pedPanelHeight(_shown))));
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(1, 1, 1, 1);
    // The nodes refer to dog documents by pointer, so a tree must not be kept in use after the
    // data changes; the connection to the repository's change signal replaces it.
    auto root = std::make_unique<PedNode>(pedigree::pedBuild(dogs, _dogId, 0, _shown, {_dogId}));
    QPointer<PedigreeView> self = this;
    // Members who are not managers cannot open deceased dogs. The role is the one at the time of
    // this rebuild.
    auto canOpen = [manager](const PedNode& n) { return n.dog && (manager || !pedigree::pedDeceased(*n.dog)); };
    auto onOpen = [self](const std::string& id) {
        // The view, the repository or the dog may have gone since the canvas was built, so all
        // three are tested before the page opens.
        if (!self || !self->_repo || !self->_repo->dogs().count(id)) return;
        Doc args = Doc::object();
        args["dogId"] = id;
        openPage(self, "DogDetailScreen", *self->_repo, args, qs(self->_repo->nameOf(id)));
    };
    _canvas = new PedCanvas(std::move(root), _shown, canOpen, onOpen, panel);
    pl->addWidget(_canvas);
    // A carried-over view counts as moved by hand, while centreRoot keeps the dog centred through
    // later resizes until the user moves the tree.
    if (view) _canvas->setView(view->first, view->second);
    else _canvas->centreRoot();
    _panel = panel;
    col->addWidget(panel);
    col->addStretch(1);
}

QCoro::Task<> PedigreeView::print() {
    QPointer<PedigreeView> self = this;
    if (!_repo) co_return;
    const auto it = _repo->dogs().find(_dogId);
    if (it == _repo->dogs().end()) co_return;
    const QString name = qs(str(it->second, "name"));
    // Always the dog and three generations of ancestors, whatever is shown.
    const PedNode root = pedigree::pedBuild(_repo->dogs(), _dogId, 0, 4, {_dogId});
    // Collected before the first wait and copied into the builder below, so later changes to the
    // register do not reach a printout already under way.
    const std::vector<pedigree::PedCell> cells = pedigree::pedPrintCells(root);
    Doc named = Doc::object();
    named["name"] = name.toStdString();
    const QString heading = zelvori::tr("ped.print_heading", "Stammbaum drucken: {name}", named);
    PdfBuildFn build = [heading, cells]() -> QCoro::Task<QByteArray> { co_return print::buildPedigreePdf(heading, cells); };
    try {
        co_await outputPdf(this, std::move(build), zelvori::tr("ped.print_title", "Stammbaum {name}", named));
    } catch (const std::exception&) {
        // The view may have been closed while the output was running, and then there is no place
        // left for the message.
        if (self) brToast(self, zelvori::tr("ped.print_failed", "Der Stammbaum konnte nicht ausgegeben werden."));
    }
}

}  // namespace zelvori::screens
