/*
 * Shows kennel statistics as cards per dog for a day, week or month, or as a season comparison
 * with a table per dog. Figures are computed from the repository into lists and summaries, turned
 * into plain text and compared with what is on screen, so unchanged labels are left alone. A
 * rebuild replaces the whole content; a data change goes through a refresh that reuses widgets.
 * The lists are computed in full, but their widgets are built in steps as the view nears the end.
 * Each compute step has to run before the fill step that reads its result.
 */
#include "screens/stats/stats_screen.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "screens/common/page_registry.h"
#include "stats/stats.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace zelvori::screens {

using dogs::formatDate;

// One month's share of the largest month, painted as a filled bar.
class StatsMonthBar : public QWidget {
public:
    // Clamped here and in `setFraction`, so the painted bar cannot grow past its track.
    StatsMonthBar(double fraction, QWidget* parent) : QWidget(parent), _fraction(std::clamp(fraction, 0.0, 1.0)) {
        setFixedHeight(10);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fraction() const { return _fraction; }
    void setFraction(double fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction == _fraction) return;
        _fraction = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ZelvColors& c = ZelvColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.border);
        // The track goes down first at full width; the accent bar is painted over it and left out
        // at zero.
        p.drawRoundedRect(rect(), 4, 4);
        if (_fraction > 0) {
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(0, 0, width() * _fraction, height()), 4, 4);
        }
    }

private:
    double _fraction;
};

// The value labels of one table row, kept so later figures can be written into them. The labels
// belong to their parent widget, not to this struct.
struct StatsRowCells {
    QLabel* current;
    QLabel* previous;
    QLabel* change;
};

// What a dog's card shows.
struct StatsCardFace {
    QString title, subtitle, km;
    bool operator==(const StatsCardFace& o) const { return title == o.title && subtitle == o.subtitle && km == o.km; }
};

// What the first season card shows; its shape is the rows it has.
struct StatsSeasonFace {
    QString title;
    QString prevLabel;
    struct Row {
        QString label, current, previous, change;
    };
    std::vector<Row> rows;
    QString positions;  // empty: no line
    struct Month {
        QString label, km;
        double fraction = 0;
    };
    std::vector<Month> months;

    // Tells whether a card built for one face can show the other by changing texts alone. Month
    // names are compared because `apply` writes a month's distance and bar but not its name: more
    // kilometres in 10/25 fit the old card, a first run in 11/25 needs a new one.
    bool sameShape(const StatsSeasonFace& o) const {
        if (rows.size() != o.rows.size() || positions.isEmpty() != o.positions.isEmpty() || months.size() != o.months.size())
            return false;
        for (std::size_t i = 0; i < months.size(); ++i)
            if (months[i].label != o.months[i].label) return false;
        return true;
    }
};

namespace {

// Rows built at once: about a screen and a half of the period cards or of the
// per-dog season table; more come as the view is scrolled near their end.
constexpr std::size_t kFirstCards = 20;
// Steps add to what is already built: cards go 20, 32, 44 and season rows 48, 72, 96, until the
// list is complete.
constexpr std::size_t kMoreCards = 12;
constexpr std::size_t kFirstSeasonRows = 48;
constexpr std::size_t kMoreSeasonRows = 24;

// Turns the values into the document of placeholders that the translated texts are filled from, as
// UTF-8 strings.
Doc params(std::initializer_list<std::pair<const char*, QString>> values) {
    Doc p = Doc::object();
    for (const auto& [k, v] : values) p[k] = v.toStdString();
    return p;
}

// Distances are held in kilometres and converted here, at the point of display, so callers pass
// kilometres whatever unit is chosen.
QString dist(double km, int decimals) { return statNumber(units::unitTo("dist", km), decimals); }
QString distF(double km, int decimals) { return dist(km, decimals) + QLatin1Char(' ') + units::unitLabel("dist"); }
QString weightF(double kg) {
    return statNumber(units::unitTo("weight", kg), 1) + QLatin1Char(' ') + units::unitLabel("weight");
}

QLabel* label(const QString& text, QWidget* parent, const char* name = nullptr, bool bold = false) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromUtf8(name));
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// Looks come from one style sheet on the page's content by property: a
// style sheet per widget makes a page of a few hundred rows slow to build.
QString contentStyle(const ZelvColors& c) {
    // The colours are written into the string when the content is built. New theme colours
    // therefore need a rebuild, which `_onChanges` does when everything changed.
    return QStringLiteral("QFrame[statCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"
                          "QLabel[statLink=\"true\"] { color: %3; }"
                          "QLabel[feedChip=\"true\"] { border: 1px solid %2; border-radius: 8px; padding: 3px 8px; }")
        .arg(c.surface.name(), c.border.name(), c.accent.name());
}

QLabel* mark(QLabel* l, const char* property) {
    // A style sheet matches properties when the widget is first styled, so the mark has to be set
    // right after creation, before the widget is shown.
    l->setProperty(property, true);
    return l;
}

QLabel* muted(const QString& text, QWidget* parent, const char* name) { return mark(label(text, parent, name), "muted"); }

QFrame* card(QWidget* parent, const QString& name) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setProperty("statCard", true);
    return f;
}

// Runs `fn` on a left click of the widget it is installed on.
class Tap : public QObject {
public:
    // The widget becomes the filter's parent, so the filter is freed with it and callers need not
    // keep the pointer.
    Tap(QWidget* w, std::function<void()> fn) : QObject(w), _fn(std::move(fn)) {
        w->installEventFilter(this);
        w->setCursor(Qt::PointingHandCursor);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _fn();
        // False lets the widget handle the event as usual; the filter just listens.
        return false;
    }

private:
    std::function<void()> _fn;
};

// A comparison table: the first column 2.2 times as wide as each other one.
QGridLayout* table(QWidget* parent) {
    auto* g = new QGridLayout(parent);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    // Stretch factors are whole numbers, hence 22 to 10. With 520 px to share, the first column
    // gets 220 and the other three 100 each.
    g->setColumnStretch(0, 22);
    for (int col = 1; col <= 3; ++col) g->setColumnStretch(col, 10);
    return g;
}

// Puts a finished first cell and three new value labels into row `row`. A header row differs in
// that its current value is not bold and its value cells are muted. The labels are handed back so
// the caller can change their text later.
StatsRowCells addRow(QGridLayout* g, QWidget* parent, int row, QWidget* first, const QString& current, const QString& previous,
                const QString& change, bool header = false) {
    g->addWidget(first, row, 0);
    auto* cur = label(current, parent, "statCurrent", !header);
    auto* prev = label(previous, parent, "statPrevious", false);
    auto* delta = label(change, parent, "statChange", false);
    for (auto* l : {cur, prev, delta}) {
        l->setWordWrap(false);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (header) {
        for (auto* l : {cur, prev, delta}) mark(l, "muted");
    }
    g->addWidget(cur, row, 1);
    g->addWidget(prev, row, 2);
    g->addWidget(delta, row, 3);
    return {cur, prev, delta};
}

// Leaves a label alone when its text is already right, so a refresh of many rows causes no
// needless layout or painting.
void setTextIf(QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
}

// A column without margins holding one part of the page; hidden while empty, so it takes no room.
QWidget* section(QWidget* parent, QVBoxLayout* into, const char* name) {
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromUtf8(name));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    // Takes over the spacing of the layout around it, so parts inside a section stand as far apart
    // as the sections do.
    v->setSpacing(into->spacing());
    into->addWidget(box);
    return box;
}

// Takes every widget out of the section; they go now from view, later from memory.
void clearSection(QWidget* box) {
    QLayout* l = box->layout();
    // `takeAt` hands over the layout item but not its widget, so the item is deleted here and the
    // widget separately. `deleteLater` lets a handler of that widget still running finish first.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Hidden at once because the deletion waits for the event loop. Callers take the widget out of its
// layout first, so that the layout's count and positions match the rows that remain.
void retire(QWidget* w) {
    w->hide();
    w->deleteLater();
}

}  // namespace

// One dog's card of the period view: name, runs and state, distance; a tap opens the dog.
class StatsDogCard : public QFrame {
public:
    // Builds the card with empty labels, which matches the empty `_face`; the texts arrive with
    // the first `setFace`.
    StatsDogCard(const std::string& dogId, QWidget* parent, std::function<void()> onTap) : QFrame(parent) {
        setObjectName(QStringLiteral("dogCard_") + qs(dogId));
        setProperty("statCard", true);
        setProperty("dogId", qs(dogId));
        auto* h = new QHBoxLayout(this);
        auto* text = new QVBoxLayout;
        _title = label(QString(), this, "dogCardTitle");
        QFont f = _title->font();
        f.setWeight(QFont::DemiBold);
        _title->setFont(f);
        text->addWidget(_title);
        _subtitle = muted(QString(), this, "dogCardSubtitle");
        text->addWidget(_subtitle);
        h->addLayout(text, 1);
        _km = label(QString(), this, "dogCardKm", true);
        _km->setWordWrap(false);
        h->addWidget(_km, 0, Qt::AlignVCenter);
        // One filter on the card is enough: plain labels ignore mouse events, which then reach the
        // card below them.
        new Tap(this, std::move(onTap));
    }
    void setFace(const StatsCardFace& face) {
        // The whole face is compared first, so an unchanged card costs three string comparisons
        // and no widget work.
        if (face == _face) return;
        _face = face;
        setTextIf(_title, face.title);
        setTextIf(_subtitle, face.subtitle);
        setTextIf(_km, face.km);
    }

private:
    QLabel* _title;
    QLabel* _subtitle;
    QLabel* _km;
    StatsCardFace _face;
};

// The first season card: the comparison table, the positions and the distance per month.
class StatsSeasonCard : public QFrame {
public:
    // Builds rows, positions line and months to fit `face` and keeps it, because `apply` later
    // compares against it.
    StatsSeasonCard(const StatsSeasonFace& face, QWidget* parent) : QFrame(parent), _face(face) {
        setObjectName(QStringLiteral("seasonCard"));
        setProperty("statCard", true);
        auto* v = new QVBoxLayout(this);
        _title = label(face.title, this, "seasonTitle", true);
        v->addWidget(_title);
        auto* grid = new QWidget(this);
        grid->setObjectName(QStringLiteral("seasonTable"));
        auto* g = table(grid);
        _header = addRow(g, grid, 0, label(QString(), grid), zelvori::tr("ux.diese_106", "Diese"), face.prevLabel,
                         QStringLiteral("Δ"), true);
        // Row 0 is the heading, so the figures start at 1.
        int r = 1;
        for (const auto& row : face.rows) {
            auto* name = label(row.label, grid, "statLabel");
            _rowNames.push_back(name);
            _rows.push_back(addRow(g, grid, r++, name, row.current, row.previous, row.change));
        }
        v->addWidget(grid);
        // No widget is made for an empty line. `_positions` is therefore null exactly when the
        // stored face has no positions, which `sameShape` holds to.
        if (!face.positions.isEmpty()) {
            _positions = muted(face.positions, this, "positionsLine");
            v->addWidget(_positions);
        }
        if (!face.months.empty()) {
            v->addWidget(label(zelvori::tr("sea.months", "Kilometer pro Monat"), this, "monthsTitle", true));
            for (const auto& m : face.months) {
                auto* row = new QWidget(this);
                row->setObjectName(QStringLiteral("monthRow"));
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 0, 0, 0);
                auto* name = label(m.label, row, "monthLabel");
                name->setWordWrap(false);
                QFont small = name->font();
                small.setPointSizeF(small.pointSizeF() * 0.85);
                name->setFont(small);
                // Measured after the smaller font is set. The same fixed width in each row makes
                // the bars start at one line.
                name->setFixedWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("00/00")) + 8);
                h->addWidget(name);
                auto* bar = new StatsMonthBar(m.fraction, row);
                h->addWidget(bar, 1);
                auto* value = label(m.km, row, "monthKm");
                value->setWordWrap(false);
                // A common minimum width keeps the right ends of the bars in line for texts up to
                // that length; a longer one widens its own row.
                value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("0000 km")));
                value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                h->addWidget(value);
                v->addWidget(row);
                _bars.push_back(bar);
                _monthKm.push_back(value);
            }
        }
    }
    // Shows `face` in the widgets there are; false when it needs other rows.
    bool apply(const StatsSeasonFace& face) {
        // Checked before any label is touched: false leaves the card as it was. When it passes,
        // the sizes match and the loops below can index rows, bars and months without further
        // checks.
        if (!face.sameShape(_face)) return false;
        setTextIf(_title, face.title);
        setTextIf(_header.previous, face.prevLabel);
        for (std::size_t i = 0; i < face.rows.size(); ++i) {
            setTextIf(_rowNames[i], face.rows[i].label);
            setTextIf(_rows[i].current, face.rows[i].current);
            setTextIf(_rows[i].previous, face.rows[i].previous);
            setTextIf(_rows[i].change, face.rows[i].change);
        }
        if (_positions) setTextIf(_positions, face.positions);
        for (std::size_t i = 0; i < face.months.size(); ++i) {
            _bars[i]->setFraction(face.months[i].fraction);
            setTextIf(_monthKm[i], face.months[i].km);
        }
        // The next comparison has to be against what is shown now.
        _face = face;
        return true;
    }

private:
    StatsSeasonFace _face;
    QLabel* _title;
    StatsRowCells _header;
    std::vector<QLabel*> _rowNames;
    std::vector<StatsRowCells> _rows;
    QLabel* _positions = nullptr;
    std::vector<StatsMonthBar*> _bars;
    std::vector<QLabel*> _monthKm;
};

// Fixed decimals with a comma and no grouping: 12.34 with one decimal gives "12,3". -0.04 lies
// below half of the last place, 0.05, and becomes "0,0" instead of "-0,0".
QString statNumber(double x, int decimals) {
    // No "-0" for a value that rounds to zero.
    if (std::fabs(x) < 0.5 * std::pow(10.0, -decimals)) x = 0;
    QString s = QString::number(x, 'f', decimals);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// Change in whole percent: 120 against 100 gives "+20 %", 80 gives "-20 %" with the sign from the
// number itself, and equal values give "+0 %". A previous value of zero has no percentage, so a
// dash stands there, as it does when `comparable` is false.
QString statChange(double current, double previous, bool comparable) {
    if (!comparable || !(previous > 0)) return QStringLiteral("–");
    const long long pct = std::llround((current / previous - 1.0) * 100.0);
    return (current >= previous ? QStringLiteral("+") : QString()) + QString::number(pct) + QStringLiteral(" %");
}

// The year given is the one the season starts in: 2025 becomes "2025/26".
QString seasonLabel(int year) { return QString::number(year) + QLatin1Char('/') + QString::number((year + 1) % 100); }

StatsScreen::StatsScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(repo) {
    setObjectName(QStringLiteral("statsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("statsScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(_scroll);
    // Looked at on the next turn: the range changes before the content takes its new size.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &StatsScreen::_queueMoreRows);
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &StatsScreen::_queueMoreRows);
    // A taller or wider view can bring the end of the list into reach without any scrolling, so
    // its resize is watched too.
    _scroll->viewport()->installEventFilter(this);
    // The repository is held by reference and has to outlive the page.
    connect(&_repo, &DogRepository::changes, this, &StatsScreen::_onChanges);
    // The content is built when the page is first shown, for the period chosen by then.
}

// Before the page is first shown this just stores the key, and `showEvent` builds for it. "season"
// selects the season view; any other key is treated as a period and handed on to
// `stats::periodRange`.
void StatsScreen::setPeriod(const std::string& period) {
    if (period == _period) return;
    _period = period;
    // The views share no body widgets, so a switch rebuilds instead of refreshing.
    if (_content) rebuild();
}

// Rows that have widgets, against `listedRows`, the rows the data has. `_moreRows` goes on until
// the two are equal.
std::size_t StatsScreen::builtRows() const { return _period == "season" ? _seasonOrder.size() : _cardOrder.size(); }

std::size_t StatsScreen::listedRows() const { return _period == "season" ? _seasonDogs.size() : _listed.size(); }

void StatsScreen::rebuild() {
    ++_rebuilds;
    // These point into the old content, which is about to go. They are cleared before anything is
    // filled, or the fill steps would find the old cards and reuse them in the new page.
    _cards.clear();
    _cardOrder.clear();
    _noDogs = nullptr;
    _seasonCard = nullptr;
    _dogSeasonCard = nullptr;
    _dogSeasonTable = nullptr;
    _seasonRows.clear();
    _seasonOrder.clear();
    // A null string, unlike an empty one, means the section was not filled yet; the fill step then
    // cannot mistake a new section for an unchanged one.
    _feedFace = QString();
    _headFace = QString();
    // One content widget replaced as a whole, so nothing of the old view stays clickable.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("statsContent"));
    content->setStyleSheet(contentStyle(ZelvColors::of(this)));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(12);
    v->addWidget(_chips(content));
    _content = content;
    _feedBox = section(content, v, "statsFeed");
    _headBox = section(content, v, "statsHead");
    _bodyBox = section(content, v, "statsBody");
    v->addStretch(1);
    // The sections exist from here on; the fill steps write into `_feedBox`, `_headBox` and
    // `_bodyBox` and need all three in place.
    _fillFeed();
    _fillHead();
    if (_period == "season") {
        // Computed afresh with the summaries, because both season cards read `_cur`, `_prev` and
        // the list made from them.
        _computeSeason(true);
        _fillSeasonCard();
        _fillDogSeasonCard(kFirstSeasonRows);
    } else {
        _computePeriod();
        _placeCards(kFirstCards);
    }
    // `setWidget` would delete the old content on the spot. Taken out first, it is deleted later,
    // once any event handler of its own has returned.
    if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
    _scroll->setWidget(content);
}

void StatsScreen::showEvent(QShowEvent* event) {
    if (!_content) rebuild();
    QWidget::showEvent(event);
    // The size is settled after the event, so whether the first rows fill the view is looked at on
    // a later turn.
    _queueMoreRows();
}

bool StatsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && _scroll && watched == _scroll->viewport()) _queueMoreRows();
    return QWidget::eventFilter(watched, event);
}

void StatsScreen::_queueMoreRows() {
    // Scrolling, range changes and resizes can come many at a time; the flag folds them into one
    // look per turn of the event loop.
    if (_moreQueued) return;
    _moreQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the look, so that the range change caused by added rows can queue the
        // next one. That chain fills a tall view step by step.
        _moreQueued = false;
        _moreRows();
    }, Qt::QueuedConnection);
}

void StatsScreen::_onChanges(const Changes& what) {
    if (!_content) return;  // not shown yet: it reads everything when it is
    // Everything (a new language, units or colours): the fixed texts and the look too.
    if (what.all) {
        rebuild();
        return;
    }
    // The windows end today: a new day moves them though no document changed.
    if (what.newDay) {
        // The cards are all given new faces here, lights included, so no separate light update is
        // needed.
        _refresh(true, true, nullptr);
        return;
    }
    const bool season = _period == "season";
    const bool dogs = what.touches("dogs");
    // The trainings, and for the season its first month from the kennel's settings.
    const bool runs = what.touches("trainings") || (season && what.touches("settings"));
    // The season view shows no readiness, so changed lights do not concern it.
    const bool lights = !season && what.lightsChanged();
    if (!dogs && !runs && !lights) return;
    // `what` is passed by address and used within this call; it is not kept.
    _refresh(dogs, runs, lights ? &what : nullptr);
}

// Brings the page up to date while keeping its widgets. `lights` matters just when neither dogs
// nor trainings changed, since placing the cards renews their readiness texts anyway.
void StatsScreen::_refresh(bool dogs, bool runs, const Changes* lights) {
    ++_updates;
    if (dogs) _fillFeed();
    // A list scrolled to its end stays whole; else it keeps the rows it has built.
    constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();
    if (_period == "season") {
        if (!dogs && !runs) return;
        // Whole because it was scrolled there, not because it was short: a list
        // that grows past the first rows builds as far as a fresh page does.
        const bool allBuilt = _seasonOrder.size() > kFirstSeasonRows && _seasonOrder.size() >= _seasonDogs.size();
        // `allBuilt` has to be taken before `_computeSeason`, which replaces the list it measures.
        _fillHead();
        // A change to the dogs alone leaves the summaries as they are; they read the trainings,
        // and just the list of dogs is made again.
        _computeSeason(runs);
        if (runs) _fillSeasonCard();
        // With 72 of 150 rows built, 72 stay; a list of 10 may grow to 48, as on a fresh page.
        _fillDogSeasonCard(allBuilt ? whole : std::max(_seasonOrder.size(), kFirstSeasonRows));
        return;
    }
    if (dogs || runs) {
        // Taken before `_computePeriod` replaces `_listed`. 32 of 32 cards built means the whole
        // new list is built, 32 of 60 keeps 32, and 8 of 8 counts as merely short and may grow to
        // 20.
        const bool allBuilt = _cardOrder.size() > kFirstCards && _cardOrder.size() >= _listed.size();
        _fillHead();
        _computePeriod();
        _placeCards(allBuilt ? whole : std::max(_cardOrder.size(), kFirstCards));
    } else if (lights) {
        _relight(*lights);
    }
}

QWidget* StatsScreen::_chips(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* flow = new FlowLayout(row, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, QString> chips[] = {
        {"day", zelvori::tr("cal.day", "Tag")},
        {"week", zelvori::tr("cal.week", "Woche")},
        {"month", zelvori::tr("cal.month", "Monat")},
        {"season", zelvori::tr("sea.title", "Saison")},
    };
    for (const auto& [key, text] : chips) {
        auto* b = styledButton(text, kChip, row);
        b->setObjectName(QStringLiteral("periodChip_") + QString::fromUtf8(key));
        b->setCheckable(true);
        b->setChecked(_period == key);
        const std::string k = key;
        // Queued: the chip belongs to the content that the rebuild replaces.
        connect(b, &QPushButton::clicked, this, [this, k, b] {
            // A click on the chip already chosen would untick it, as it is checkable; this ticks
            // it again. `setPeriod` then returns at once because the period is the same.
            b->setChecked(true);
            QMetaObject::invokeMethod(this, [this, k] { setPeriod(k); }, Qt::QueuedConnection);
        });
        flow->addWidget(b);
    }
    return row;
}

void StatsScreen::_fillFeed() {
    const stats::FeedSummary f = stats::feedSummary(_repo.dogs());
    QString line;
    QStringList chips;
    // Without active dogs the line stays empty and the whole section is hidden below.
    if (f.activeDogs > 0) {
        line = zelvori::trCount("ux.tag_woche_hunde_103", f.withFeed, "{p1}/Tag · {p2}/Woche · {p3} Hunde",
                           params({{"p1", weightF(f.kgDay)}, {"p2", weightF(f.kgDay * 7)}, {"p3", QString::number(f.withFeed)}}));
        // With 20 active dogs of which 17 have a usable feed, the note counts the other 3.
        if (f.withFeed < f.activeDogs)
            line += QLatin1Char(' ') + zelvori::tr("stats.no_feed_count", "({n} ohne Angabe)",
                                                   params({{"n", QString::number(f.activeDogs - f.withFeed)}}));
        // When the one type is "–", a chip for it would repeat the total, so the chips are left
        // out.
        const bool onlyUnnamed = f.byType.size() == 1 && f.byType.front().first == "–";
        if (!onlyUnnamed)
            for (const auto& [type, kg] : f.byType)
                chips << zelvori::tr("ux.tag_104", "{p1}: {p2}/Tag", params({{"p1", qs(type)}, {"p2", weightF(kg)}}));
    }
    // Null before the first fill, so an empty face still counts as new.
    const QString face = line.isEmpty() ? QStringLiteral("") : line + QLatin1Char('\n') + chips.join(QLatin1Char('\n'));
    if (!_feedFace.isNull() && face == _feedFace) return;
    _feedFace = face;
    // The number of chips can differ from before, so the section is emptied and built again
    // instead of changed label by label.
    clearSection(_feedBox);
    _feedBox->setVisible(!line.isEmpty());
    if (line.isEmpty()) return;
    auto* box = card(_feedBox, QStringLiteral("feedCard"));
    auto* v = new QVBoxLayout(box);
    v->addWidget(label(zelvori::tr("ui.futterbedarf_116", "🍖 Futterbedarf"), box, "feedTitle", true));
    v->addWidget(label(line, box, "feedLine"));
    if (!chips.isEmpty()) {
        auto* row = new QWidget(box);
        auto* flow = new FlowLayout(row, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString& text : chips) {
            auto* chip = label(text, row, "feedChip");
            chip->setWordWrap(false);
            mark(chip, "feedChip");
            flow->addWidget(chip);
        }
        v->addWidget(row);
    }
    _feedBox->layout()->addWidget(box);
    // A child added under a parent already on screen does not appear at once by itself.
    box->show();
}

void StatsScreen::_fillHead() {
    const QDateTime at = now();
    const int month = _repo.cfg().seasonMonth;
    std::string firstDay;
    QString span;
    if (_period == "season") {
        // The season view compares with the season before, so the trainings have to reach back to
        // that season's first day, not just this one's.
        firstDay = stats::prevSeason(at, month).from;
    } else {
        const stats::DayWindow w = stats::periodRange(_period, at, month);
        firstDay = w.from;
        // A window of one day shows one date instead of a range from that day to itself.
        span = w.from == w.to ? formatDate(w.from) : formatDate(w.from) + QStringLiteral(" – ") + formatDate(w.to);
    }
    // Field machines hold only a window of the trainings; say when the figures reach before it.
    QString notice;
    const auto& cover = _repo.trainCoverFrom();
    // Days are compared as text, which works for year-month-day strings. Managers get no notice.
    // For others, trainings held from 2025-10-01 cover a window that starts that day or later; an
    // earlier window shows the notice with the date, and an unknown start shows the one without.
    if (!isManager(_repo.membership().role) && !(cover && *cover <= firstDay))
        notice = cover ? zelvori::tr("stats.incomplete_from",
                                     "Auf diesem Gerät liegen Trainings erst ab {p1} vor – die Zahlen davor sind unvollständig.",
                                     params({{"p1", formatDate(*cover)}}))
                       : zelvori::tr("stats.incomplete",
                                     "Auf diesem Gerät liegen nicht alle Trainings vor – die Zahlen sind unvollständig.");
    const QString face = notice + QLatin1Char('\n') + span;
    if (!_headFace.isNull() && face == _headFace) return;
    _headFace = face;
    clearSection(_headBox);
    _headBox->setVisible(!notice.isEmpty() || !span.isEmpty());
    auto* into = static_cast<QVBoxLayout*>(_headBox->layout());
    // The notice comes before the dates, and each is left out when empty, so a season with full
    // cover leaves the section hidden.
    for (auto [text, name] : {std::pair{notice, "coverNotice"}, std::pair{span, "periodWindow"}}) {
        if (text.isEmpty()) continue;
        auto* l = muted(text, _headBox, name);
        into->addWidget(l);
        l->show();
    }
}

void StatsScreen::_openDog(const std::string& dogId) {
    Doc args = Doc::object();
    args["dogId"] = dogId;
    // The name is looked up at the tap, so the page's title is current even if the dog was renamed
    // after the card was built.
    openPage(this, "DogDetailScreen", _repo, args, qs(_repo.nameOf(dogId)));
}

// ---------------------------------------------------------------- period view

void StatsScreen::_computePeriod() {
    const stats::DayWindow w = stats::periodRange(_period, now(), _repo.cfg().seasonMonth);
    // Each dog's runs from the per-dog index: a short window reads a few runs per dog.
    _listed.clear();
    for (const auto& [id, dog] : _repo.dogs()) {
        stats::DogStat s = stats::dogStat(id, _repo.trainingsFrom(id, w.from), w.from, w.to);
        // `dogListed` decides from the dog and its figures whether it gets a card.
        if (stats::dogListed(dog, s)) _listed.push_back(std::move(s));
    }
    // This order is the one the cards follow: position i here belongs to `_cardOrder[i]`, which
    // `_relight` relies on.
    stats::sortDogStats(_listed);
}

namespace {

StatsCardFace cardFace(DogRepository& repo, const stats::DogStat& s) {
    StatsCardFace face;
    // Null when the dog is no longer there; the card then has an empty title and counts as not
    // deceased.
    const Doc* dog = findDoc(repo.dogs(), s.dogId);
    // A deceased dog shows that state in place of readiness reasons, and its light is not asked
    // for.
    const bool dead = dog && str(*dog, "status") == "Verstorben";
    QString state;
    if (dead) {
        state = zelvori::tr("status.deceased", "Verstorben");
    } else {
        const QStringList& reasons = repo.light(s.dogId).texts;
        state = reasons.isEmpty() ? zelvori::tr("stats.healthy", "gesund") : reasons.join(QStringLiteral(", "));
    }
    // Starts with a line break, so the last team falls on a second line of the subtitle, and an
    // empty team leaves no blank line behind.
    const QString last = s.lastTeam.empty() ? QString() : QLatin1Char('\n') + zelvori::tr("stats.last_team", "Zuletzt: {team}", Doc{{"team", s.lastTeam}});
    const Doc* name = dog ? field(*dog, "name") : nullptr;
    face.title = qs(name ? asText(*name) : std::string()) + (dead ? QStringLiteral(" ✝") : QString());
    face.subtitle = zelvori::trCount("ux.laeufe_108", s.runs, "{p1} Läufe · {p2}{p3}",
                                params({{"p1", QString::number(s.runs)}, {"p2", state}, {"p3", last}}));
    face.km = distF(s.km, 1);
    return face;
}

}  // namespace

// Makes the column show the first `count` dogs of `_listed`; `count` is the total wanted, not how
// many to add. Cards are reused by dog id, missing ones made, and those whose dog dropped out of
// the range retired.
void StatsScreen::_placeCards(std::size_t count) {
    auto* column = static_cast<QVBoxLayout*>(_bodyBox->layout());
    if (_listed.empty()) {
        for (auto* c : _cardOrder) {
            column->removeWidget(c);
            retire(c);
        }
        _cards.clear();
        _cardOrder.clear();
        // Made once; further refreshes with an empty list leave the text standing.
        if (!_noDogs) {
            _noDogs = label(zelvori::tr("ui.keine_hunde_120", "Keine Hunde."), _bodyBox, "statsEmpty");
            _noDogs->setAlignment(Qt::AlignCenter);
            column->addWidget(_noDogs);
            _noDogs->show();
        }
        return;
    }
    // The text has to leave the column before the order check below, which expects nothing but
    // cards there.
    if (_noDogs) {
        column->removeWidget(_noDogs);
        retire(_noDogs);
        _noDogs = nullptr;
    }
    const std::size_t n = std::min(count, _listed.size());
    std::map<std::string, StatsDogCard*> kept;
    std::vector<StatsDogCard*> order;
    std::vector<StatsDogCard*> fresh;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const stats::DogStat& s = _listed[i];
        StatsDogCard* c = nullptr;
        if (auto it = _cards.find(s.dogId); it != _cards.end()) {
            c = it->second;
            // A reused card moves from `_cards` to `kept`, so what remains in `_cards` after the
            // loop are the cards no longer wanted.
            _cards.erase(it);
        } else {
            // The tap keeps its own copy of the id: `s` refers into `_listed`, which the next
            // refresh replaces while the card lives on.
            const std::string id = s.dogId;
            c = new StatsDogCard(id, _bodyBox, [this, id] { _openDog(id); });
            fresh.push_back(c);
        }
        c->setFace(cardFace(_repo, s));
        order.push_back(c);
        kept[s.dogId] = c;
    }
    for (auto& [id, c] : _cards) {
        column->removeWidget(c);
        retire(c);
    }
    _cards = std::move(kept);
    // Put the cards in the list's order; cards that stay in place are not touched.
    bool inOrder = column->count() == static_cast<int>(order.size());
    // New cards are not in the column yet, so a single one makes the count differ and leads to a
    // full placing. With no new card, the loop finds whether two dogs changed places.
    for (std::size_t i = 0; inOrder && i < order.size(); ++i) inOrder = column->itemAt(static_cast<int>(i))->widget() == order[i];
    if (!inOrder) {
        // All are taken out before any is put back, so the column ends up in list order whatever
        // it held before.
        for (auto* c : order) column->removeWidget(c);
        for (auto* c : order) column->addWidget(c);
    }
    for (auto* c : fresh) c->show();
    _cardOrder = std::move(order);
}

void StatsScreen::_relight(const Changes& what) {
    // Cards and list share their positions, and the list may be longer than the cards built. A dog
    // without a card needs nothing now: its light is read when the card is made.
    for (std::size_t i = 0; i < _cardOrder.size() && i < _listed.size(); ++i)
        if (what.lightChanged(_listed[i].dogId)) _cardOrder[i]->setFace(cardFace(_repo, _listed[i]));
}

// ---------------------------------------------------------------- season view

void StatsScreen::_computeSeason(bool summaries) {
    // Without `summaries` the stored seasons are used again, so the first call after a rebuild has
    // to pass true.
    if (summaries) {
        const QDateTime at = now();
        const int month = _repo.cfg().seasonMonth;
        const DocMap& trainings = _repo.collection("trainings");
        const stats::DayWindow cur = stats::periodRange("season", at, month);
        const stats::DayWindow prev = stats::prevSeason(at, month);
        _cur = stats::seasonSummary(trainings, cur.from, cur.to);
        _prev = stats::seasonSummary(trainings, prev.from, prev.to);
        // False when the season before had no runs; the card then shows dashes for its values and
        // changes instead of zeros.
        _prevData = _prev.runs > 0;
        _seasonFrom = cur.from;
        // The season is named after the year of its first day: a start on 2025-07-01 gives 2025.
        _seasonYear = QDate::fromString(qs(cur.from), QStringLiteral("yyyy-MM-dd")).year();
    }
    _seasonDogs.clear();
    // Goes through the kennel's dogs, not the summaries, so a dog that was removed does not appear
    // although its runs still count in the totals.
    for (const auto& [id, dog] : _repo.dogs()) {
        const auto ca = _cur.kmByDog.find(id);
        // A dog with distance in neither season is left out; one that ran just last season stays,
        // with 0 for this one.
        if (ca == _cur.kmByDog.end() && !_prev.kmByDog.count(id)) continue;
        _seasonDogs.emplace_back(id, ca == _cur.kmByDog.end() ? 0.0 : ca->second);
    }
    // Stable, so dogs with equal distances keep the repository's order and their rows do not swap
    // places between refreshes.
    std::stable_sort(_seasonDogs.begin(), _seasonDogs.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
}

void StatsScreen::_fillSeasonCard() {
    const stats::SeasonSummary& a = _cur;
    const stats::SeasonSummary& b = _prev;
    const int year = _seasonYear;
    StatsSeasonFace face;
    face.title = zelvori::tr("ux.saison_seit_105", "🏆 Saison {p1}/{p2} · seit {p3}",
                             params({{"p1", QString::number(year)}, {"p2", QString::number((year + 1) % 100)},
                                     {"p3", formatDate(_seasonFrom)}}));
    face.prevLabel = seasonLabel(year - 1);
    const QString unit = units::unitLabel("dist");
    struct Figure { QString label; double current; double previous; int decimals; };
    // A season without dogs gives 0 instead of a division by zero.
    auto perDog = [](double x, int dogs) { return dogs > 0 ? x / dogs : 0.0; };
    const Figure figures[] = {
        {unit == QStringLiteral("km") ? zelvori::tr("stats.kilometres", "Kilometer") : zelvori::tr("stats.miles", "Meilen"),
         units::unitTo("dist", a.totalKm), units::unitTo("dist", b.totalKm), 0},
        {zelvori::tr("ux.trainings_250", "Trainings"), double(a.runs), double(b.runs), 0},
        {zelvori::tr("ux.trainingstage_251", "Trainingstage"), double(a.activeDays), double(b.activeDays), 0},
        {zelvori::tr("ux.ruhetage_252", "Ruhetage"), double(a.restDays), double(b.restDays), 0},
        {zelvori::tr("ux.hunde_im_einsatz_253", "Hunde im Einsatz"), double(a.dogCount), double(b.dogCount), 0},
        {zelvori::tr("ux.je_hund_254", "{p1} je Hund", params({{"p1", unit}})),
         units::unitTo("dist", perDog(a.totalKm, a.dogCount)), units::unitTo("dist", perDog(b.totalKm, b.dogCount)), 1},
        {zelvori::tr("ux.trainings_je_hund_255", "Trainings je Hund"), perDog(a.dogRuns, a.dogCount),
         perDog(b.dogRuns, b.dogCount), 1},
    };
    // The change is taken from the unrounded values: 12.4 against 11.6 shows 12 and 12, yet "+7
    // %".
    for (const auto& f : figures)
        face.rows.push_back({f.label, statNumber(f.current, f.decimals),
                             _prevData ? statNumber(f.previous, f.decimals) : QStringLiteral("–"),
                             statChange(f.current, f.previous, _prevData)});

    int totalPositions = 0;
    for (const auto& [pos, n] : a.positionCounts) totalPositions += n;
    // Without any position the line stays empty, which also keeps the division below away from
    // zero.
    if (totalPositions > 0) {
        // Copied out of the counts to sort by frequency: 6 Leader, 3 Swing and 3 Wheel of 12 give
        // 50, 25 and 25 %. Each share is rounded by itself, so they need not add up to 100.
        std::vector<std::pair<std::string, int>> order(a.positionCounts.begin(), a.positionCounts.end());
        std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
        QStringList parts;
        for (const auto& [pos, n] : order)
            parts << qs(pos) + QLatin1Char(' ') + QString::number(std::llround(100.0 * n / totalPositions)) + QStringLiteral(" %");
        face.positions = zelvori::tr("ux.positionen_107", "Positionen: {p1}", params({{"p1", parts.join(QStringLiteral(" · "))}}));
    }
    // Starting at 1 avoids a division by zero when the months hold no distance. A largest month of
    // 0.5 km then fills half its bar, not all of it.
    double largest = 1;
    for (const auto& [m, km] : a.kmByMonth) largest = std::max(largest, km);
    for (const auto& [m, km] : a.kmByMonth) {
        const QString key = qs(m);
        // The key is year-month: "2025-11" gives "11" and "25", so "11/25". The bar is the month's
        // share of the largest one.
        face.months.push_back({key.mid(5, 2) + QLatin1Char('/') + key.mid(2, 2), distF(km, 0), km / largest});
    }

    // The usual refresh ends here, with new texts in the old card; a new card is built when the
    // shape differs or there is none yet.
    if (_seasonCard && _seasonCard->apply(face)) return;
    auto* column = static_cast<QVBoxLayout*>(_bodyBox->layout());
    auto* fresh = new StatsSeasonCard(face, _bodyBox);
    if (_seasonCard) {
        column->removeWidget(_seasonCard);
        retire(_seasonCard);
    }
    // At the top, because the table per dog may already stand in the column and has to stay below.
    column->insertWidget(0, fresh);
    fresh->show();
    _seasonCard = fresh;
}

// Writes one dog's name and figures into its labels, new or reused. A dog missing from last season
// gets dashes; one listed there with 0 km shows "0", and just its change is a dash.
void StatsScreen::_setSeasonRow(SeasonRow& row, const std::string& dogId, double km) {
    setTextIf(row.name, qs(_repo.nameOf(dogId)));
    const auto p = _prev.kmByDog.find(dogId);
    const bool hasPrev = p != _prev.kmByDog.end();
    const double shownNow = units::unitTo("dist", km);
    const double shownPrev = hasPrev ? units::unitTo("dist", p->second) : 0.0;
    setTextIf(row.current, statNumber(shownNow, 0));
    setTextIf(row.previous, hasPrev ? statNumber(shownPrev, 0) : QStringLiteral("–"));
    setTextIf(row.change, statChange(shownNow, shownPrev, hasPrev));
}

// Builds the card with title and heading, then lets `_fillDogSeasonCard` add the rows. Called from
// there when the card at hand cannot be reused.
void StatsScreen::_buildDogSeasonCard(std::size_t count) {
    auto* column = static_cast<QVBoxLayout*>(_bodyBox->layout());
    if (_dogSeasonCard) {
        column->removeWidget(_dogSeasonCard);
        retire(_dogSeasonCard);
    }
    // The labels belong to the retired card, so they are forgotten before new rows are filled in;
    // otherwise they would be found again by dog id.
    _seasonRows.clear();
    _seasonOrder.clear();
    _dogSeasonTable = nullptr;
    // The heading names the season, so the year is kept and a different one leads to a new card.
    _dogSeasonYear = _seasonYear;
    auto* second = card(_bodyBox, QStringLiteral("dogSeasonCard"));
    auto* v2 = new QVBoxLayout(second);
    v2->addWidget(label(zelvori::tr("ui.kilometer_je_hund_118", "Kilometer je Hund"), second, "dogSeasonTitle", true));
    if (_seasonDogs.empty()) {
        v2->addWidget(label(zelvori::tr("ui.noch_keine_daten_119", "Noch keine Daten."), second, "statsEmpty"));
    } else {
        _dogSeasonTable = new QWidget(second);
        _dogSeasonTable->setObjectName(QStringLiteral("dogSeasonTable"));
        auto* g = table(_dogSeasonTable);
        addRow(g, _dogSeasonTable, 0, label(QString(), _dogSeasonTable), seasonLabel(_seasonYear), seasonLabel(_seasonYear - 1),
               QStringLiteral("Δ"), true);
        v2->addWidget(_dogSeasonTable);
    }
    _dogSeasonCard = second;
    column->addWidget(second);
    second->show();
    // The call back does not loop: card, year and table now agree with the list and no rows are
    // recorded, so the check at its start passes.
    if (_dogSeasonTable) _fillDogSeasonCard(count);
}

void StatsScreen::_fillDogSeasonCard(std::size_t count) {
    const std::size_t n = std::min(count, _seasonDogs.size());
    // Another season, an empty list or one come back from empty, or fewer rows
    // than built (a grid keeps its rows): the card anew.
    if (!_dogSeasonCard || _dogSeasonYear != _seasonYear || _seasonDogs.empty() != (_dogSeasonTable == nullptr) ||
        n < _seasonOrder.size()) {
        // With 72 rows built and 60 dogs left, the card is made again with 60, as a grid would
        // keep the 12 emptied rows.
        _buildDogSeasonCard(count);
        return;
    }
    // An empty season has just the text in its card, and no rows to fill.
    if (!_dogSeasonTable) return;
    auto* g = static_cast<QGridLayout*>(_dogSeasonTable->layout());
    std::map<std::string, SeasonRow> kept;
    std::vector<std::string> order;
    std::vector<QLabel*> fresh;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [id, km] = _seasonDogs[i];
        SeasonRow row;
        if (auto it = _seasonRows.find(id); it != _seasonRows.end()) {
            row = it->second;
            // Taken out of the map when reused, so the rows left there after the loop belong to
            // dogs no longer shown.
            _seasonRows.erase(it);
        } else {
            row.name = label(QString(), _dogSeasonTable, "dogSeasonName");
            row.name->setProperty("dogId", qs(id));
            mark(row.name, "statLink");
            // Copied for the tap, because `id` refers into `_seasonDogs`, which is replaced on the
            // next refresh.
            const std::string dogId = id;
            new Tap(row.name, [this, dogId] { _openDog(dogId); });
            row.current = label(QString(), _dogSeasonTable, "statCurrent", true);
            row.previous = label(QString(), _dogSeasonTable, "statPrevious", false);
            row.change = label(QString(), _dogSeasonTable, "statChange", false);
            for (auto* l : {row.current, row.previous, row.change}) {
                l->setWordWrap(false);
                l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            fresh.insert(fresh.end(), {row.name, row.current, row.previous, row.change});
        }
        // New and reused rows alike get their texts here, so the branch above leaves the labels
        // empty.
        _setSeasonRow(row, id, km);
        order.push_back(id);
        kept[id] = row;
    }
    for (auto& [id, row] : _seasonRows)
        for (QLabel* l : {row.name, row.current, row.previous, row.change}) {
            g->removeWidget(l);
            retire(l);
        }
    _seasonRows = std::move(kept);
    // Rows that moved are placed anew; a row whose dog stays in its place is not touched.
    if (order != _seasonOrder) {
        // Every label leaves the grid before one is placed; placing them one by one could put two
        // into the same cell for a while. Removing a new label that is not in the grid yet does
        // nothing.
        for (const auto& id : order) {
            const SeasonRow& row = _seasonRows[id];
            for (QLabel* l : {row.name, row.current, row.previous, row.change}) g->removeWidget(l);
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            const SeasonRow& row = _seasonRows[order[i]];
            // Row 0 holds the heading, so the first dog goes into row 1.
            const int r = static_cast<int>(i) + 1;
            g->addWidget(row.name, r, 0);
            g->addWidget(row.current, r, 1);
            g->addWidget(row.previous, r, 2);
            g->addWidget(row.change, r, 3);
        }
    }
    // Shown after they have their place, so that they do not flash up at the table's corner.
    for (QLabel* l : fresh) l->show();
    _seasonOrder = std::move(order);
}

void StatsScreen::_moreRows() {
    // A hidden page builds nothing further; `showEvent` queues the look again. It also ends here
    // once the whole list has its rows.
    if (!_content || !_content->isVisible() || builtRows() >= listedRows()) return;
    // The long list ends the content: its end is the content's height at the
    // view's width (the layout's own figure, right even before the content is
    // laid out anew), less the bottom margin, seen from where the view is scrolled.
    QWidget* view = _scroll->viewport();
    const int height = _content->hasHeightForWidth() ? _content->heightForWidth(view->width()) : _content->sizeHint().height();
    // How far the list's end lies below the top of the view. With a content height of 2000, a
    // margin of 16 and the view scrolled by 1100, that is 884.
    const int bottom = height - _content->layout()->contentsMargins().bottom() - _scroll->verticalScrollBar()->value();
    // More rows come when the end is within one and a half views: for a view of 600 px the limit
    // is 900, so 884 adds rows and 984 does not.
    if (bottom > view->height() * 3 / 2) return;
    // The totals grow from what is built now. The taller content changes the scroll range, which
    // queues another look, so this repeats until the end is far enough away or the list is
    // complete.
    if (_period == "season") _fillDogSeasonCard(_seasonOrder.size() + kMoreSeasonRows);
    else _placeCards(_cardOrder.size() + kMoreCards);
}

}  // namespace zelvori::screens
