/*
 * Shows the analysis of one training as a set of cards. _build() runs once and turns the document,
 * its track and the repository's data into card widgets, kept by name in _cards with null for a
 * card that doesn't apply. _arrange() then puts those same widgets into a fresh body, in one
 * column or in three, and runs again when a resize crosses kWideFrom. The figures stand in
 * wrapping rows and the curves are drawn by a small painter. cardOrder(), card() and figures()
 * read back what is shown.
 */
#include "screens/training/training_analysis_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/units.h"
#include "data/dog_repository.h"
#include "dogs/dog_label.h"
#include "screens/dogs/dog_km_card.h"
#include "screens/tracking/track_map.h"
#include "screens/training/team_graphic.h"
#include "screens/weather/weather_info.h"
#include "training/analysis.h"
#include "training/gespanne.h"
#include "training/run_analysis.h"
#include "weather/weather.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvori::screens {

using training::hm;
using training::nf;

namespace {

// The leading FF is the alpha, which QColor::fromRgba() takes into account. The card icons and the
// speed curve share this colour.
constexpr QRgb kCardBlue = 0xFF3B9EFF;

// A missing key and a null value both give "", so callers need only one test for "nothing there".
std::string anaText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && !v->is_null() ? asText(*v) : std::string();
}

// The label has no parent yet; the layout it is added to gives it one.
QLabel* anaLabel(const QString& text, const char* name, const QString& style = {}) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

// Takes kilometres and converts them to the chosen unit. The dash stands for "no value", and
// withUnit() in _build() compares with exactly this text, so the two have to stay the same.
QString anaDist(std::optional<double> km) { return km ? nf(units::unitTo("dist", *km), 2) : QStringLiteral("–"); }
QString anaSpeed(std::optional<double> kmh) { return kmh ? nf(units::unitTo("speed", *kmh), 1) : QStringLiteral("–"); }
QString anaElev(double m) { return nf(units::unitTo("elev", m), 0); }

// Hidden on purpose (a card with nothing to show), not merely not shown yet.
bool anaHidden(const QWidget* w) { return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide); }

// Figures in rows that wrap at the width; the room left in a row is shared
// around its figures, so a row spreads over the whole width.
class SpreadRow : public QLayout {
public:
    explicit SpreadRow(QWidget* parent = nullptr) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // QLayout does not delete the items of a derived class, so this one has to. The widgets behind
    // the items belong to their parent widget and are not touched.
    ~SpreadRow() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    // value() gives null outside the range, which is how Qt expects a layout to report that there
    // are no more items.
    QLayoutItem* itemAt(int i) const override { return _items.value(i); }
    // The range check makes takeAt() return null once the list is empty, and this ends the loop in
    // the destructor.
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing run through the same code, so the height reported is the one the rows
    // really take.
    int heightForWidth(int w) const override { return _place(QRect(0, 0, w, 0), true); }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        _place(r, false);
    }
    // The wish is for all figures side by side. Each adds its width and a gap, and the last gap is
    // taken off again: three figures of 50 give 3 * 66 - 16 = 182. Without figures the sum would
    // be -16, hence the max with 0.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (auto* item : _items) {
            if (item->isEmpty()) continue;
            w += item->sizeHint().width() + kGap;
            h = std::max(h, item->sizeHint().height());
        }
        const QMargins m = contentsMargins();
        return QSize(std::max(0, w - kGap), h) + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    // Only the widest single figure has to fit, because the others can wrap to rows of their own.
    QSize minimumSize() const override {
        QSize s;
        for (auto* item : _items)
            if (!item->isEmpty()) s = s.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return s + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    static constexpr int kGap = 16;
    static constexpr int kLineGap = 10;

    // Fills rows from the left and returns the total height with margins; with testOnly nothing is
    // moved. At a width of 300, three figures of 100 make a first row of two, since 100 + 16 + 100
    // = 216 fits and 332 does not. The 84 left over give each figure 42, half on either side, so
    // they start at 21 and 179. The third stands alone and starts at 100.
    int _place(const QRect& outer, bool testOnly) const {
        const QMargins m = contentsMargins();
        const QRect r = outer.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
        // Hidden figures are left out first, so they take up neither room nor a gap.
        std::vector<QLayoutItem*> shown;
        for (auto* item : _items)
            if (!item->isEmpty()) shown.push_back(item);
        int y = r.y();
        size_t i = 0;
        while (i < shown.size()) {
            size_t end = i;
            int used = 0, height = 0;
            while (end < shown.size()) {
                const int w = shown[end]->sizeHint().width();
                // The first figure of a row is accepted whatever its width. Without the `end > i`
                // test a figure wider than the row would leave the row empty, and the outer loop
                // would never move on.
                if (end > i && used + kGap + w > r.width()) break;
                used += (end > i ? kGap : 0) + w;
                height = std::max(height, shown[end]->sizeHint().height());
                ++end;
            }
            const int n = int(end - i);
            // A single figure wider than the row would make the rest negative; the max keeps it at
            // the left edge.
            const double extra = std::max(0, r.width() - used) / double(n);
            double x = r.x();
            for (size_t k = i; k < end; ++k) {
                const QSize hint = shown[k]->sizeHint();
                // Cuts a figure that is too wide down to the row. All figures of a row get the
                // same height, that of the tallest.
                const int w = std::min(hint.width(), r.width());
                if (!testOnly) shown[k]->setGeometry(QRect(int(std::lround(x + extra / 2)), y, w, height));
                x += w + extra + kGap;
            }
            y += height + kLineGap;
            i = end;
        }
        // The loop adds a line gap after the last row too, so one is taken off: two rows of 40 end
        // at y = 100 and give 90. Without figures only the margins remain.
        return (shown.empty() ? 0 : y - kLineGap - r.y()) + m.top() + m.bottom();
    }

    QList<QLayoutItem*> _items;
};

// Keeps its child at a width of 1.5 times the height.
class AnaRatioBox : public QWidget {
public:
    // The child gets this box as its parent and is deleted with it. The height-for-width flag
    // makes the surrounding layout ask for the height that belongs to a width.
    explicit AnaRatioBox(QWidget* child) : _child(child) {
        child->setParent(this);
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    bool hasHeightForWidth() const override { return true; }
    // A width of 360 gives 240, the same ratio as in the two size hints below.
    int heightForWidth(int w) const override { return int(std::lround(w / 1.5)); }
    QSize sizeHint() const override { return {360, 240}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

protected:
    // There is no layout inside, so the child is fitted by hand. It simply fills the box; the
    // ratio comes from the height the outer layout grants.
    void resizeEvent(QResizeEvent*) override { _child->setGeometry(rect()); }

private:
    QWidget* _child;
};

// One team of a tour: title and subtitle, and its line-up once opened.
class AnaTile : public QFrame {
public:
    // The head is a flat button with its own layout of labels, so the whole line can be clicked.
    // The line-up below starts hidden.
    AnaTile(const QString& title, const QString& subtitle, const QString& lineup, const QColor& muted) {
        setObjectName(QStringLiteral("unitTile"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        _head = new QPushButton(this);
        _head->setObjectName(QStringLiteral("tileHeader"));
        _head->setFlat(true);
        _head->setCursor(Qt::PointingHandCursor);
        _head->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
        auto* row = new QHBoxLayout(_head);
        row->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* t = new QLabel(title);
        t->setObjectName(QStringLiteral("tileTitle"));
        t->setStyleSheet(QStringLiteral("font-weight: 600;"));
        auto* s = new QLabel(subtitle);
        s->setObjectName(QStringLiteral("tileSubtitle"));
        s->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(muted.name()));
        _arrow = new QLabel(QStringLiteral("▸"));
        // Without this the labels would catch the clicks meant for the button beneath them.
        for (QLabel* l : {t, s, _arrow}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(t);
        texts->addWidget(s);
        row->addLayout(texts, 1);
        row->addWidget(_arrow);
        // The button's own size hint ignores the layout inside it, so the room for two lines of
        // text is set here.
        _head->setMinimumHeight(42);
        col->addWidget(_head);
        _body = anaLabel(lineup, "tileLineup");
        _body->setContentsMargins(8, 0, 0, 6);
        _body->hide();
        col->addWidget(_body);
        // isHidden() tells whether the body itself was hidden. isVisible() would also be false
        // while a parent is not shown, and the tile would then open rather than toggle.
        connect(_head, &QPushButton::clicked, this, [this] { setOpen(_body->isHidden()); });
    }
    void setOpen(bool open) {
        _body->setVisible(open);
        _arrow->setText(open ? QStringLiteral("▾") : QStringLiteral("▸"));
    }

private:
    QPushButton* _head = nullptr;
    QLabel* _arrow = nullptr;
    QLabel* _body = nullptr;
};

}  // namespace

// --- chart ---

RunChartPainter::RunChartPainter(std::vector<double> xs, std::vector<std::optional<double>> ys, QColor color, QColor gridColor)
    : _xs(std::move(xs)), _ys(std::move(ys)), _color(std::move(color)), _gridColor(std::move(gridColor)) {}

// Maps the values into the area left by a margin of 8 on each side. At a size of 316 x 116 that is
// 300 x 100: with x values 0, 5, 10 and y values 10, 20, 15 the middle point lands at x = 5 / 10 *
// 300 + 8 = 158 and y = 108 - 10 / 10 * 100 = 8, the top line.
RunChartPainter::Geometry RunChartPainter::geometry(QSizeF size) const {
    Geometry g;
    const double w = size.width(), h = size.height();
    // Lists of different lengths are read only as far as both go.
    const size_t n = std::min(_xs.size(), _ys.size());
    std::optional<double> lo, hi;
    int present = 0;
    for (size_t i = 0; i < n; ++i) {
        // Missing, infinite and NaN values are left out of the range; a single NaN could otherwise
        // spoil every point.
        if (!_ys[i] || !std::isfinite(*_ys[i])) continue;
        ++present;
        lo = lo ? std::min(*lo, *_ys[i]) : *_ys[i];
        hi = hi ? std::max(*hi, *_ys[i]) : *_ys[i];
    }
    // One value makes no curve, so the geometry is returned without grid, pieces or area and
    // paint() draws nothing.
    if (present < 2) return g;
    // Guards the division below and keeps tiny changes from filling the whole height. A constant
    // 12 gets the range 12 to 13 and runs along the bottom line.
    if (*hi - *lo < 1) hi = *lo + 1;
    // The last x is taken as the largest, so the x values must rise. If it is 0 or less, 1 is used
    // to avoid dividing by it.
    const double xMax = !_xs.empty() && _xs.back() > 0 ? _xs.back() : 1;
    // Top, middle and bottom line; at a height of 116 they lie at 8, 58 and 108.
    for (double y : {8.0, 8 + (h - 16) / 2, h - 8}) g.grid.emplace_back(8, y, w - 8, y);

    QPolygonF piece;
    for (size_t i = 0; i < n; ++i) {
        if (!_ys[i] || !std::isfinite(*_ys[i])) {
            // A gap in the values ends the current piece, so the line is interrupted there instead
            // of bridging it. The exchange stores the piece and leaves an empty one for the values
            // that follow.
            if (!piece.isEmpty()) g.pieces.push_back(std::exchange(piece, {}));
            continue;
        }
        piece << QPointF(_xs[i] / xMax * (w - 16) + 8, h - 8 - (*_ys[i] - *lo) / (*hi - *lo) * (h - 16));
    }
    if (!piece.isEmpty()) g.pieces.push_back(piece);

    g.area.setFillRule(Qt::WindingFill);
    for (const auto& p : g.pieces) {
        g.area.moveTo(p.front());
        for (int i = 1; i < p.size(); ++i) g.area.lineTo(p[i]);
    }
    // At least two values were found above, so there is at least one piece and none is empty;
    // front() and back() are valid.
    const QPointF first = g.pieces.front().front();
    const QPointF last = g.pieces.back().back();
    g.area.lineTo(last.x(), h - 8);
    g.area.lineTo(first.x(), h - 8);
    g.area.closeSubpath();
    return g;
}

// The order matters: first the pale fill, then the grid, then the curve, so that the curve stays
// on top. save() and restore() give the painter back to the caller as it was.
void RunChartPainter::paint(QPainter& p, QSizeF size) const {
    const Geometry g = geometry(size);
    if (g.empty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    fill.setAlphaF(0.15f);
    p.fillPath(g.area, fill);
    p.setPen(QPen(_gridColor, 1));
    for (const auto& l : g.grid) p.drawLine(l);
    p.setPen(QPen(_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& piece : g.pieces) p.drawPolyline(piece);
    p.restore();
}

// The parent is needed for the colours, which are read here once; the widget may be moved to
// another parent afterwards.
RunChart::RunChart(std::vector<double> xs, std::vector<std::optional<double>> ys, QColor color, QWidget* parent)
    : QFrame(parent), _painter(std::move(xs), std::move(ys), std::move(color), ZelvColors::of(parent).border) {
    setObjectName(QStringLiteral("runChart"));
    setFixedHeight(kHeight);
    setMinimumWidth(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const ZelvColors& c = ZelvColors::of(parent);
    // The selector uses the object name set above, so the two must stay the same or the border and
    // background are lost.
    setStyleSheet(QStringLiteral("QFrame#runChart { border: 1px solid %1; border-radius: 8px; background: %2; }")
                      .arg(c.border.name(), c.surface.name()));
}

// The frame paints itself first, so the curve is drawn over it.
void RunChart::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    _painter.paint(p, size());
}

// --- screen ---

TrainingAnalysisScreen::TrainingAnalysisScreen(DogRepository& repo, std::string trainingId, std::optional<Doc> doc,
                                               ResultRows results, QString resultsTitle, QWidget* parent)
    : QWidget(parent),
      _repo(&repo),
      _trainingId(std::move(trainingId)),
      _doc(std::move(doc)),
      _results(std::move(results)),
      _resultsTitle(std::move(resultsTitle)) {
    setObjectName(QStringLiteral("trainingAnalysis"));
    // Noted before the lookup below fills _doc. _build() needs to know whether the document was
    // passed in or is a stored training, because only the latter gets the card with kilometres per
    // dog.
    _given = _doc.has_value();
    if (!_given) {
        const DocMap& trainings = _repo->collection("trainings");
        // _doc holds a copy, so later changes in the repository don't alter the page. With an
        // unknown id _doc stays empty, and only the plain title and an empty body remain.
        if (auto it = trainings.find(_trainingId); it != trainings.end()) _doc = it->second;
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("analysisScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
    const ZelvColors& c = ZelvColors::of(this);
    // Matches the "anaCard" property rather than a name, so it covers the cards from _card() and
    // the key figures, which are built by hand.
    setStyleSheet(QStringLiteral("QFrame[anaCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(c.surface.name(), c.border.name()));
    // The cards must exist before they can be arranged. The width at this moment may not be the
    // final one; resizeEvent() corrects the arrangement later.
    _build();
    _arrange(width() >= kWideFrom);
}

// Accepts a map, a list of pairs or a list of objects with "label" and "value"; anything else
// gives no rows.
TrainingAnalysisScreen::ResultRows TrainingAnalysisScreen::resultRows(const Doc& value) {
    ResultRows out;
    // A list of pairs written with braces easily becomes a map: its entries
    // keep their order, so it is read as the same rows.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) out.emplace_back(qs(it.key()), qs(asText(it.value())));
        return out;
    }
    if (!value.is_array()) return out;
    for (const auto& row : value) {
        // A pair needs two entries and further ones are ignored. A shorter array or a plain value
        // is skipped, while an object lacking a key still gives a row with an empty text.
        if (row.is_array() && row.size() >= 2) out.emplace_back(qs(asText(row[0])), qs(asText(row[1])));
        else if (row.is_object()) out.emplace_back(qs(anaText(row, "label")), qs(anaText(row, "value")));
    }
    return out;
}

// Value and caption are stored as properties as well, because figures() finds these widgets by the
// name "kv" and reads the two texts from there. Without an icon name the icon line is left out.
QWidget* TrainingAnalysisScreen::_kv(const QString& value, const QString& caption, const char* icon) {
    const ZelvColors& c = ZelvColors::of(this);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("kv"));
    w->setProperty("value", value);
    w->setProperty("caption", caption);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    if (icon) {
        auto* i = new QLabel;
        i->setObjectName(QStringLiteral("kvIcon"));
        i->setPixmap(zelvIconPixmap(icon, c.muted, 18, devicePixelRatioF()));
        i->setAlignment(Qt::AlignHCenter);
        col->addWidget(i);
    }
    auto* v = new QLabel(value);
    v->setObjectName(QStringLiteral("kvValue"));
    v->setAlignment(Qt::AlignHCenter);
    v->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    auto* cap = new QLabel(caption);
    cap->setObjectName(QStringLiteral("kvCaption"));
    cap->setAlignment(Qt::AlignHCenter);
    cap->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(c.muted.name()));
    col->addWidget(v);
    col->addWidget(cap);
    return w;
}

// The object name has to be the one under which _build() files the card in _cards, since
// cardOrder() reports the object name and card() looks up the key. The layout is a QVBoxLayout,
// and _build() relies on that when it casts it.
QFrame* TrainingAnalysisScreen::_card(const char* name, const char* icon, const QString& title) {
    auto* card = new QFrame;
    card->setObjectName(QLatin1String(name));
    card->setProperty("anaCard", true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* i = new QLabel;
    i->setPixmap(zelvIconPixmap(icon, QColor::fromRgba(kCardBlue), 20, devicePixelRatioF()));
    auto* t = new QLabel(title);
    t->setObjectName(QStringLiteral("cardTitle"));
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
    head->addWidget(i);
    head->addWidget(t, 1);
    col->addLayout(head);
    return card;
}

// The training's own guest list is asked before the repository, so a guest shows the name saved
// with this run. An empty id gives an empty text, which _lineup() leaves out.
QString TrainingAnalysisScreen::_dog(const std::string& id) const {
    if (id.empty()) return {};
    if (_doc)
        for (const auto& g : list(*_doc, "guests"))
            if (g.is_object() && anaText(g, "id") == id) return qs(anaText(g, "name")) + QStringLiteral(" 🎫");
    return _repo ? dogs::dogLabel(*_repo, id) : qs(id);
}

// Writes one line for each row, with the names of its one or two dogs; an empty seat is left out,
// so a row "X" with only dog A reads "X: A". Without rows the dogs are listed by commas in their
// saved order. Works for the training itself as well as for a single unit of it.
QString TrainingAnalysisScreen::_lineup(const Doc& team) const {
    const auto rows = training::lineupRows(team);
    QStringList lines;
    if (rows.empty()) {
        // A guest dog shows by its name here too, not by its id.
        for (const auto& id : list(team, "dogIds")) lines << _dog(asText(id));
        return lines.join(QStringLiteral(", "));
    }
    for (const auto& row : rows) {
        QStringList names;
        for (const auto& id : {row.first, row.second}) {
            if (!id) continue;
            if (const QString n = _dog(*id); !n.isEmpty()) names << n;
        }
        lines << qs(row.label) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return lines.join(QStringLiteral("\n"));
}

// Makes the cards but doesn't place them; most have no parent until _arrange() adds them to a
// layout. Without a document only the title is set.
void TrainingAnalysisScreen::_build() {
    _title = zelvori::tr("ana.title", "Auswertung");
    if (!_doc) return;
    const Doc& doc = *_doc;
    _title += QStringLiteral(" · ") + training::analysisDay(anaText(doc, "date"));

    const ZelvColors& c = ZelvColors::of(this);
    const QString mutedStyle = QStringLiteral("color: %1;").arg(c.muted.name());
    const QString smallMuted = QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name());
    const Doc* trackValue = field(doc, "track");
    const Doc track = trackValue ? *trackValue : Doc();
    const training::TrainingFacts facts = training::trainingFacts(doc);
    // The profile may be missing, and it may lack speeds or heights. The two flags below are
    // tested before any profile figure that needs them is used.
    const std::optional<training::TrainingProfile> profile = training::buildProfile(track);
    const bool speeds = profile && profile->hasSpeed;
    const bool elevation = profile && profile->hasEle;
    const auto positioned = training::positionedPoints(track);
    const auto moving = training::movingTime(track, profile);
    // The highest speed saved with the run wins; the one from the track only fills in when there
    // is none.
    std::optional<double> top = facts.maxKmh;
    if (!top && profile) top = profile->maxKmh;
    const std::vector<training::Split> splitRows = speeds ? training::splits(*profile) : std::vector<training::Split>{};
    const QString distUnit = units::unitLabel("dist");
    const QString speedUnit = units::unitLabel("speed");
    const QString elevUnit = units::unitLabel("elev");
    // Both texts are made once and used in several cards, so the same run can't show different
    // speeds.
    const QString avgText = anaSpeed(facts.avgKmh);
    const QString topText = anaSpeed(top);
    // Keeps a missing value as a bare dash instead of "– km".
    const auto withUnit = [](const QString& value, const QString& unit) {
        return value == QStringLiteral("–") ? value : value + QStringLiteral(" ") + unit;
    };
    const auto figureRow = [](QFrame* card) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("figures"));
        // A layout made with a widget as its parent installs itself there, so the pointer isn't
        // needed and box->layout() returns it.
        new SpreadRow(box);
        card->layout()->addWidget(box);
        return box->layout();
    };

    _header = anaLabel(training::analysisHeader(doc), "headerLine", mutedStyle);

    // Key figures.
    auto* keys = new QFrame;
    keys->setObjectName(QStringLiteral("keyFigures"));
    keys->setProperty("anaCard", true);
    auto* keyRow = new SpreadRow(keys);
    keyRow->setContentsMargins(12, 12, 12, 12);
    keyRow->addWidget(_kv(withUnit(anaDist(facts.distKm), distUnit), zelvori::tr("ana.distance", "Distanz")));
    keyRow->addWidget(_kv(hm(facts.durationMin), zelvori::tr("ana.total_time", "Gesamtzeit")));
    keyRow->addWidget(_kv(withUnit(avgText, speedUnit), zelvori::tr("ana.avg", "Ø-Geschwindigkeit")));
    // The speed is converted before the pace is worked out, because the caption gives the pace per
    // displayed distance unit.
    const std::optional<double> shownAvg = facts.avgKmh ? std::optional<double>(units::unitTo("speed", *facts.avgKmh)) : std::nullopt;
    keyRow->addWidget(_kv(training::pace(shownAvg) + QStringLiteral(" /") + distUnit, zelvori::tr("ana.pace", "Ø-Pace")));
    keyRow->addWidget(_kv(QString::number(facts.dogs), zelvori::tr("ana.dogs", "Hunde")));
    {
        const DocMap& equipment = _repo->collection("equipment");
        QStringList names;
        for (const auto& id : list(doc, "equipIds"))
            if (auto e = equipment.find(asText(id)); e != equipment.end()) names << qs(anaText(e->second, "name"));
        if (!names.isEmpty()) keyRow->addWidget(_kv(names.join(QStringLiteral(", ")), zelvori::tr("ana.equipment", "Equipment")));
    }
    if (elevation) {
        // The gain saved with the run goes before the one worked out from the track, as in the
        // elevation card further down.
        keyRow->addWidget(_kv(anaElev(facts.elevGain.value_or(profile->ascent)), zelvori::tr("ana.gain", "Höhengewinn")));
        keyRow->addWidget(_kv(anaElev(*profile->maxEle), zelvori::tr("ana.maxalt", "Max. Höhe")));
    }
    _keyFigures = keys;

    // Result of a race.
    QFrame* result = nullptr;
    if (!_results.empty()) {
        result = _card("resultCard", "trophy", _resultsTitle.isEmpty() ? zelvori::tr("ana.result", "Ergebnis") : _resultsTitle);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(6);
        grid->setColumnStretch(0, 1);
        int r = 0;
        for (const auto& [label, value] : _results) {
            grid->addWidget(anaLabel(label, "resultLabel", mutedStyle), r, 0);
            // The row number goes up only with the second widget, so label and value land in the
            // same row.
            auto* v = anaLabel(value, "resultValue", QStringLiteral("font-weight: 600;"));
            v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(v, r++, 1);
        }
        // QLayout has no addLayout(), hence the cast; _card() always installs a QVBoxLayout.
        static_cast<QVBoxLayout*>(result->layout())->addLayout(grid);
    }

    // Route.
    QFrame* route = _card("routeCard", "map", zelvori::tr("ana.map", "Strecke"));
    // A line needs two points. With fewer, a note takes the place of the map, but the card and its
    // figures stay.
    if (positioned.size() < 2) {
        route->layout()->addWidget(anaLabel(zelvori::tr("ana.nogps", "Keine GPS-Daten: Dieses Training wurde ohne Aufzeichnung erfasst (nur Kennzahlen)."),
                                            "noGps", mutedStyle));
    } else {
        auto* map = new TrackMap;
        map->setObjectName(QStringLiteral("routeMap"));
        std::vector<tracking::GeoPoint> points;
        points.reserve(positioned.size());
        for (const auto& [lat, lon] : positioned) points.push_back({lat, lon});
        map->setTrack(std::move(points), {}, false);
        auto* box = new AnaRatioBox(map);
        box->setObjectName(QStringLiteral("routeMapBox"));
        route->layout()->addWidget(box);
    }
    {
        // The route's name is preferred, the tour's name is the substitute, and with neither the
        // line is left out.
        std::string line = anaText(doc, "route");
        if (line.empty()) line = anaText(doc, "tourName");
        if (!line.empty()) route->layout()->addWidget(anaLabel(qs(line), "routeName", QStringLiteral("font-weight: 600;")));
    }
    {
        QLayout* row = figureRow(route);
        row->addWidget(_kv(anaDist(facts.distKm), distUnit, "straighten"));
        row->addWidget(_kv(hm(facts.durationMin), zelvori::tr("stat.duration", "Dauer"), "timer"));
        // Moving time and pause appear only if they could be worked out from the track.
        if (moving) {
            row->addWidget(_kv(hm(moving->movingMin), zelvori::tr("ana.moving", "Bewegung"), "run"));
            row->addWidget(_kv(hm(moving->pauseMin), zelvori::tr("ana.pause", "Pause"), "pause"));
        }
    }

    // Elevation.
    QFrame* elev = nullptr;
    if (elevation) {
        elev = _card("elevCard", "terrain", zelvori::tr("ana.elevp", "Höhenprofil") + QStringLiteral(" (") + elevUnit + QStringLiteral(")"));
        QLayout* row = figureRow(elev);
        row->addWidget(_kv(anaElev(*profile->minEle), zelvori::tr("ana.min", "Min")));
        row->addWidget(_kv(anaElev(*profile->maxEle), zelvori::tr("ana.max", "Max")));
        // The saved run's own figures where it has them: the ones its import card showed.
        row->addWidget(_kv(QStringLiteral("↑ ") + anaElev(facts.elevGain.value_or(profile->ascent)), zelvori::tr("ana.gain", "Höhengewinn")));
        row->addWidget(_kv(QStringLiteral("↓ ") + anaElev(facts.elevLoss.value_or(profile->descent)), zelvori::tr("ana.loss", "Abstieg")));
        std::vector<double> xs;
        std::vector<std::optional<double>> ys;
        for (const auto& p : profile->points) {
            xs.push_back(p.km);
            // A point without height keeps its place as an empty value. The two lists stay equally
            // long, and the chart shows a break there.
            ys.push_back(p.ele ? std::optional<double>(units::unitTo("elev", *p.ele)) : std::nullopt);
        }
        // `this` is passed because RunChart takes its colours from its parent; the card's layout
        // then moves the chart into the card.
        auto* chart = new RunChart(std::move(xs), std::move(ys), c.accent2, this);
        chart->setProperty("chart", QStringLiteral("elevation"));
        elev->layout()->addWidget(chart);
    }

    // Speed.
    QFrame* speed = _card("speedCard", "speed", zelvori::tr("ana.speed", "Geschwindigkeit") + QStringLiteral(" (") + speedUnit + QStringLiteral(")"));
    {
        QLayout* row = figureRow(speed);
        row->addWidget(_kv(avgText, speedUnit + QStringLiteral(" Ø")));
        row->addWidget(_kv(topText, zelvori::tr("ana.unit_max", "{unit} max", Doc{{"unit", speedUnit.toStdString()}})));
        row->addWidget(_kv(hm(facts.durationMin), zelvori::tr("stat.duration", "Dauer")));
        // The card is shown even without speeds. The note tells apart a run without a usable track
        // and one whose points give no speed.
        if (!speeds) {
            const QString why = positioned.size() < 2
                                    ? zelvori::tr("ana.nocurve", "Kein Geschwindigkeitsverlauf: keine Zeitstempel aufgezeichnet.")
                                    : zelvori::tr("ana.noprofile", "Für Profile fehlen Zeit- und Höhendaten im Track.");
            speed->layout()->addWidget(anaLabel(why, "noSpeed", smallMuted));
        } else {
            std::vector<double> xs;
            std::vector<std::optional<double>> ys;
            for (const auto& p : profile->points) {
                xs.push_back(p.km);
                ys.push_back(p.kmh ? std::optional<double>(units::unitTo("speed", *p.kmh)) : std::nullopt);
            }
            auto* chart = new RunChart(std::move(xs), std::move(ys), QColor::fromRgba(kCardBlue), this);
            chart->setProperty("chart", QStringLiteral("speed"));
            speed->layout()->addWidget(chart);
        }
    }

    // Line-up.
    QFrame* lineup = _card("lineupCard", "pets", zelvori::tr("ana.lineup", "Aufstellung"));
    {
        auto rows = training::_gangRows(doc);
        if (rows.empty()) {
            lineup->layout()->addWidget(anaLabel(zelvori::tr("ana.nolineup", "Keine Aufstellung gespeichert."), "noLineup", mutedStyle));
        } else {
            TeamGraphicParams p;
            // This has to happen before the rows are moved into the parameters below.
            p.dogs = lineupDogs(*_repo, rows);
            // Guests are entered after the repository's dogs, so an entry with the same id is
            // replaced by the guest's name from this run.
            for (const auto& g : list(doc, "guests"))
                if (g.is_object() && !anaText(g, "id").empty()) p.dogs[anaText(g, "id")] = Doc{{"name", anaText(g, "name") + " 🎫"}};
            p.rows = std::move(rows);
            p.slotSize = kLineupSlot;
            auto* graphic = new TeamGraphic(std::move(p));
            graphic->setObjectName(QStringLiteral("lineupGraphic"));
            lineup->layout()->addWidget(graphic);
            lineup->layout()->addWidget(anaLabel(zelvori::tr("ana.kmdog", "Jeder Hund") + QStringLiteral(": ") +
                                                     anaDist(facts.distKm) + QStringLiteral(" ") + distUnit,
                                                 "kmPerDog", smallMuted));
        }
    }

    // Per-dog kilometres, only for a stored run.
    // Made with its parent: it shows or hides itself at once.
    QWidget* dogKm = _given ? nullptr : new DogKmCard(*_repo, _trainingId, this);

    // Tour units.
    QFrame* unitsCard = nullptr;
    // Only a tour that has units gets this card; for other runs the pointer stays null.
    if (anaText(doc, "kind") == "Tour" && training::hasUnits(doc)) {
        unitsCard = _card("unitsCard", "groups",
                          zelvori::tr("gt.units", "Vurizaze dieser Tour") + QStringLiteral(" · ") +
                              training::tourSummaryText(training::tourSummary(doc)));
        const QString dogsWord = zelvori::tr("gt.dogs", "Hunde");
        const auto own = training::ownDogIds(doc);
        // The guides' own team is stored in the training itself, not among the units, so its tile
        // is built from the whole document.
        if (!own.empty()) {
            const QString title = zelvori::tr("gt.own", "Eigenes Team") + QStringLiteral(": ") + qs(anaText(doc, "teamName"));
            const QString sub = qs(training::gname(doc, training::leadGuide(doc))) + QStringLiteral(" · ") +
                                QString::number(own.size()) + QStringLiteral(" ") + dogsWord;
            unitsCard->layout()->addWidget(new AnaTile(title, sub, _lineup(doc), c.muted));
        }
        for (const auto& unit : training::gespanneOf(doc)) {
            QString title = anaText(unit, "type") == "guest" ? QStringLiteral("🎫 ") : QString();
            const std::string label = anaText(unit, "label");
            // A guest unit with label "L" and team name "T" reads "🎫 L · T"; without a label it is
            // "🎫 T".
            title += label.empty() ? qs(anaText(unit, "teamName")) : qs(label) + QStringLiteral(" · ") + qs(anaText(unit, "teamName"));
            const QString sub = qs(training::gname(doc, anaText(unit, "guideUid"))) + QStringLiteral(" · ") +
                                QString::number(list(unit, "dogIds").size()) + QStringLiteral(" ") + dogsWord;
            unitsCard->layout()->addWidget(new AnaTile(title, sub, _lineup(unit), c.muted));
        }
    }

    // Weather.
    QFrame* weatherCard = nullptr;
    {
        const Doc* w = field(doc, "weather");
        // Anything but an object is treated as no weather at all.
        const Doc* wx = w && w->is_object() ? w : nullptr;
        const auto labels = wxInfoLabels();
        const QString line = weather::wxLine(wx, labels);
        const QStringList warnings = weather::wxWarn(wx, _repo->cfg(), labels);
        QStringList items;
        // A temperature saved as text is ignored. The value is shown in °C whatever units are
        // chosen.
        if (const Doc* t = field(doc, "tempC"); t && t->is_number())
            items << QStringLiteral("🌡 ") + nf(t->get<double>(), 1) + QStringLiteral(" °C");
        // The order here is the order on the card. The free note comes last and has no symbol.
        const std::pair<const char*, const char*> parts[] = {{"wind", "💨 "}, {"snow", "❄️ "}, {"trailState", "🛤 "}, {"weatherNote", ""}};
        for (const auto& [key, prefix] : parts)
            if (const std::string v = anaText(doc, key); !v.empty()) items << QString::fromUtf8(prefix) + qs(v);
        // The card is made only when at least one line, item or warning exists.
        if (!line.isEmpty() || !warnings.isEmpty() || !items.isEmpty()) {
            weatherCard = _card("weatherCard", "sunny", zelvori::tr("ana.weather", "Wetter"));
            if (!line.isEmpty()) weatherCard->layout()->addWidget(anaLabel(line, "weatherLine"));
            if (!items.isEmpty()) weatherCard->layout()->addWidget(anaLabel(items.join(QStringLiteral(" · ")), "weatherItems"));
            for (const auto& warning : warnings)
                weatherCard->layout()->addWidget(anaLabel(warning, "weatherWarning", QStringLiteral("color: %1;").arg(c.warn.name())));
        }
    }

    // Summary.
    QFrame* summary = _card("summaryCard", "bar_chart", zelvori::tr("ana.summary", "Lauf-Zusammenfassung"));
    {
        QLayout* row = figureRow(summary);
        row->addWidget(_kv(avgText, speedUnit + QStringLiteral(" Ø")));
        row->addWidget(_kv(topText, zelvori::tr("ana.unit_max", "{unit} max", Doc{{"unit", speedUnit.toStdString()}})));
        row->addWidget(_kv(hm(facts.durationMin), zelvori::tr("ana.total_time", "Gesamtzeit")));
        // The splits come from the speed profile, so without speeds there is no table and the card
        // holds just the three figures.
        if (!splitRows.empty()) {
            auto* table = new QWidget;
            table->setObjectName(QStringLiteral("splitTable"));
            auto* grid = new QGridLayout(table);
            grid->setContentsMargins(0, 4, 0, 0);
            grid->setHorizontalSpacing(12);
            grid->setVerticalSpacing(4);
            const QString heads[] = {zelvori::tr("ana.split", "Split"), QStringLiteral("Ø ") + speedUnit, zelvori::tr("ana.max", "Max") + QLatin1Char(' ') + speedUnit};
            for (int k = 0; k < 3; ++k) {
                auto* h = anaLabel(heads[k], "splitHead", smallMuted);
                // The first column stays left-aligned while the two speed columns are
                // right-aligned, in the heads and in the cells below alike.
                if (k > 0) h->setAlignment(Qt::AlignRight);
                grid->addWidget(h, 0, k);
            }
            // Row 0 holds the heads.
            int r = 1;
            for (const auto& s : splitRows) {
                const QString cells[] = {QString::number(s.number), anaSpeed(s.meanKmh), anaSpeed(s.topKmh)};
                for (int k = 0; k < 3; ++k) {
                    auto* cell = anaLabel(cells[k], "splitCell");
                    if (k > 0) cell->setAlignment(Qt::AlignRight);
                    grid->addWidget(cell, r, k);
                }
                ++r;
            }
            grid->setColumnStretch(0, 1);
            grid->setColumnStretch(1, 1);
            grid->setColumnStretch(2, 1);
            summary->layout()->addWidget(table);
        }
    }

    // Notes.
    QFrame* notes = _card("notesCard", "note", zelvori::tr("ana.notes", "Notizen"));
    {
        QStringList parts;
        // The result note comes before the general one; when both exist, an empty line parts them.
        for (const char* key : {"resultNote", "note"})
            if (const std::string v = anaText(doc, key); !v.empty()) parts << qs(v);
        if (parts.isEmpty()) notes->layout()->addWidget(anaLabel(zelvori::tr("ana.nonotes", "Keine Notizen erfasst."), "noNotes", mutedStyle));
        else notes->layout()->addWidget(anaLabel(parts.join(QStringLiteral("\n\n")), "notesText"));
    }

    // The order here is the order of the single narrow column. A null entry marks a card that
    // doesn't apply to this run, so every use of the list has to check for it.
    _cards = {{QStringLiteral("resultCard"), result},   {QStringLiteral("routeCard"), route},
              {QStringLiteral("elevCard"), elev},       {QStringLiteral("speedCard"), speed},
              {QStringLiteral("lineupCard"), lineup},   {QStringLiteral("dogKmCard"), dogKm},
              {QStringLiteral("unitsCard"), unitsCard}, {QStringLiteral("weatherCard"), weatherCard},
              {QStringLiteral("summaryCard"), summary}, {QStringLiteral("notesCard"), notes}};
}

// Builds a new body and moves the existing cards into it. Adding a card to a layout takes it out
// of its old parent, so all cards have left the old body before that is deleted. Only the frame
// around them is made anew.
void TrainingAnalysisScreen::_arrange(bool wide) {
    _wide = wide;
    _arranged = true;
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("analysisBody"));
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(kColumnGap);
    // The columns belong to the body that is about to be replaced, so their pointers must not be
    // kept.
    _columns.clear();
    if (_doc) {
        col->addWidget(_header);
        col->addWidget(_keyFigures);
        // Gives null for a card that was not made, and the caller then leaves it out.
        auto cardOf = [this](const char* name) -> QWidget* {
            for (const auto& [n, w] : _cards)
                if (n == QLatin1String(name)) return w;
            return nullptr;
        };
        if (wide) {
            // A card missing from these groups would not be placed in the wide view, so a new card
            // has to be entered both here and in _cards.
            static const std::vector<std::vector<const char*>> groups = {
                {"lineupCard", "dogKmCard", "unitsCard"},
                {"routeCard", "elevCard", "speedCard"},
                {"resultCard", "weatherCard", "summaryCard", "notesCard"},
            };
            auto* row = new QHBoxLayout;
            row->setSpacing(kColumnGap);
            // Of 1400 pixels left after margins and gaps the columns get 400, 500 and 500.
            const int stretch[] = {4, 5, 5};
            for (size_t k = 0; k < groups.size(); ++k) {
                auto* column = new QWidget(inner);
                column->setObjectName(QStringLiteral("analysisColumn"));
                // Widths follow the 4 : 5 : 5 shares alone, not the cards' own wishes.
                QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                policy.setHorizontalStretch(stretch[k]);
                column->setSizePolicy(policy);
                auto* v = new QVBoxLayout(column);
                v->setContentsMargins(0, 0, 0, 0);
                v->setSpacing(kColumnGap);
                for (const char* name : groups[k])
                    if (QWidget* w = cardOf(name)) v->addWidget(w);
                // Takes up the rest of the height, so a short column keeps its cards at the top.
                v->addStretch(1);
                row->addWidget(column, stretch[k]);
                _columns.push_back(column);
            }
            col->addLayout(row);
        } else {
            for (const auto& [name, w] : _cards)
                if (w) col->addWidget(w);
        }
    }
    col->addStretch(1);
    // setWidget() would delete the previous body at once. Taking it out first allows it to be
    // deleted later, since this can run in the middle of a resize event.
    QWidget* old = _scroll->takeWidget();
    _scroll->setWidget(inner);
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

// Arranges anew only when the width crosses kWideFrom, not on every resize, because each time the
// whole body is replaced.
void TrainingAnalysisScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kWideFrom;
    if (!_arranged || wide != _wide) _arrange(wide);
}

// Reads the order from the layouts themselves, not from _cards, so it gives what is really placed.
// In the wide view it goes column by column from the left.
QStringList TrainingAnalysisScreen::cardOrder() const {
    QStringList out;
    auto shown = [](QWidget* w) { return w && !anaHidden(w); };
    auto add = [&](QLayout* layout) {
        // Stretches have no widget; `w` is then null and shown() turns it away.
        for (int i = 0; layout && i < layout->count(); ++i) {
            QWidget* w = layout->itemAt(i)->widget();
            if (!shown(w) || w == _header || w == _keyFigures || w->objectName() == QLatin1String("analysisColumn")) continue;
            out << w->objectName();
        }
    };
    if (_wide) {
        for (QWidget* column : _columns) add(column->layout());
    } else if (QWidget* body = _scroll->widget()) {
        add(body->layout());
    }
    return out;
}

// A card that was not made and one that has hidden itself both give null.
QWidget* TrainingAnalysisScreen::card(const QString& name) const {
    for (const auto& [n, w] : _cards)
        if (n == name && w && !anaHidden(w)) return w;
    return nullptr;
}

// The pointers are valid until the next _arrange(); in the narrow view the list is empty.
std::vector<QWidget*> TrainingAnalysisScreen::columns() const { return _columns; }

// Searches at every depth below the widget, so it works for a single card and for the whole page
// alike. A null widget gives an empty list, so the result of card() can be passed in directly.
std::vector<std::pair<QString, QString>> TrainingAnalysisScreen::figures(const QWidget* w) {
    std::vector<std::pair<QString, QString>> out;
    if (!w) return out;
    for (auto* kv : w->findChildren<QWidget*>(QStringLiteral("kv")))
        out.emplace_back(kv->property("value").toString(), kv->property("caption").toString());
    return out;
}

}  // namespace zelvori::screens
