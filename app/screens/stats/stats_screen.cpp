#include "screens/stats/stats_screen.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/theme.h"
#include "core/units.h"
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
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvori::screens {

using dogs::formatDate;

namespace {

Doc params(std::initializer_list<std::pair<const char*, QString>> values) {
    Doc p = Doc::object();
    for (const auto& [k, v] : values) p[k] = v.toStdString();
    return p;
}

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
    return QStringLiteral("QFrame[statCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"
                          "QLabel[statLink=\"true\"] { color: %3; }"
                          "QLabel[feedChip=\"true\"] { border: 1px solid %2; border-radius: 8px; padding: 3px 8px; }")
        .arg(c.surface.name(), c.border.name(), c.accent.name());
}

QLabel* mark(QLabel* l, const char* property) {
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
    Tap(QWidget* w, std::function<void()> fn) : QObject(w), _fn(std::move(fn)) {
        w->installEventFilter(this);
        w->setCursor(Qt::PointingHandCursor);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _fn();
        return false;
    }

private:
    std::function<void()> _fn;
};

// One month's share of the largest month, painted as a filled bar.
class MonthBar : public QWidget {
public:
    MonthBar(double fraction, QWidget* parent) : QWidget(parent), _fraction(std::clamp(fraction, 0.0, 1.0)) {
        setFixedHeight(10);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ZelvColors& c = ZelvColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.border);
        p.drawRoundedRect(rect(), 4, 4);
        if (_fraction > 0) {
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(0, 0, width() * _fraction, height()), 4, 4);
        }
    }

private:
    double _fraction;
};

// A comparison table: the first column 2.2 times as wide as each other one.
QGridLayout* table(QWidget* parent) {
    auto* g = new QGridLayout(parent);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    g->setColumnStretch(0, 22);
    for (int col = 1; col <= 3; ++col) g->setColumnStretch(col, 10);
    return g;
}

void addRow(QGridLayout* g, QWidget* parent, int row, QWidget* first, const QString& current, const QString& previous,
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
}

}  // namespace

QString statNumber(double x, int decimals) {
    // No "-0" for a value that rounds to zero.
    if (std::fabs(x) < 0.5 * std::pow(10.0, -decimals)) x = 0;
    QString s = QString::number(x, 'f', decimals);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString statChange(double current, double previous, bool comparable) {
    if (!comparable || !(previous > 0)) return QStringLiteral("–");
    const long long pct = std::llround((current / previous - 1.0) * 100.0);
    return (current >= previous ? QStringLiteral("+") : QString()) + QString::number(pct) + QStringLiteral(" %");
}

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
    connect(&_repo, &DogRepository::changed, this, &StatsScreen::rebuild);
    rebuild();
}

void StatsScreen::setPeriod(const std::string& period) {
    if (period == _period) return;
    _period = period;
    rebuild();
}

void StatsScreen::rebuild() {
    // One content widget replaced as a whole, so nothing of the old view stays clickable.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("statsContent"));
    content->setStyleSheet(contentStyle(ZelvColors::of(this)));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(12);
    v->addWidget(_chips(content));
    if (auto* feed = _feedCard(content)) v->addWidget(feed);
    if (_period == "season") _seasonView(content, v);
    else _periodView(content, v);
    v->addStretch(1);
    if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
    _scroll->setWidget(content);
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
            b->setChecked(true);
            QMetaObject::invokeMethod(this, [this, k] { setPeriod(k); }, Qt::QueuedConnection);
        });
        flow->addWidget(b);
    }
    return row;
}

QWidget* StatsScreen::_feedCard(QWidget* parent) {
    const stats::FeedSummary f = stats::feedSummary(_repo.dogs());
    if (f.activeDogs <= 0) return nullptr;
    auto* box = card(parent, QStringLiteral("feedCard"));
    auto* v = new QVBoxLayout(box);
    v->addWidget(label(zelvori::tr("ui.futterbedarf_116", "🍖 Futterbedarf"), box, "feedTitle", true));
    QString line = zelvori::tr("ux.tag_woche_hunde_103", "{p1}/Tag · {p2}/Woche · {p3} Hunde",
                               params({{"p1", weightF(f.kgDay)}, {"p2", weightF(f.kgDay * 7)},
                                       {"p3", QString::number(f.withFeed)}}));
    if (f.withFeed < f.activeDogs)
        line += QLatin1Char(' ') + zelvori::tr("stats.no_feed_count", "({n} ohne Angabe)", params({{"n", QString::number(f.activeDogs - f.withFeed)}}));
    v->addWidget(label(line, box, "feedLine"));
    const bool onlyUnnamed = f.byType.size() == 1 && f.byType.front().first == "–";
    if (!f.byType.empty() && !onlyUnnamed) {
        auto* chips = new QWidget(box);
        auto* flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto& [type, kg] : f.byType) {
            auto* chip = label(zelvori::tr("ux.tag_104", "{p1}: {p2}/Tag", params({{"p1", qs(type)}, {"p2", weightF(kg)}})),
                               chips, "feedChip");
            chip->setWordWrap(false);
            mark(chip, "feedChip");
            flow->addWidget(chip);
        }
        v->addWidget(chips);
    }
    return box;
}

void StatsScreen::_coverNotice(QWidget* parent, QVBoxLayout* into, const std::string& firstDay) {
    // Field machines hold only a window of the trainings; say when the figures reach before it.
    if (isManager(_repo.membership().role)) return;
    const auto& cover = _repo.trainCoverFrom();
    if (cover && *cover <= firstDay) return;
    const QString text =
        cover ? zelvori::tr("stats.incomplete_from",
                            "Auf diesem Gerät liegen Trainings erst ab {p1} vor – die Zahlen davor sind unvollständig.",
                            params({{"p1", formatDate(*cover)}}))
              : zelvori::tr("stats.incomplete", "Auf diesem Gerät liegen nicht alle Trainings vor – die Zahlen sind unvollständig.");
    into->addWidget(muted(text, parent, "coverNotice"));
}

void StatsScreen::_openDog(const std::string& dogId) {
    Doc args = Doc::object();
    args["dogId"] = dogId;
    openPage(this, "DogDetailScreen", _repo, args, qs(_repo.nameOf(dogId)));
}

void StatsScreen::_periodView(QWidget* parent, QVBoxLayout* into) {
    const QDateTime at = now();
    const stats::DayWindow w = stats::periodRange(_period, at, _repo.cfg().seasonMonth);
    _coverNotice(parent, into, w.from);
    const QString span = w.from == w.to ? formatDate(w.from) : formatDate(w.from) + QStringLiteral(" – ") + formatDate(w.to);
    into->addWidget(muted(span, parent, "periodWindow"));
    const auto list = stats::dogStats(_repo.dogs(), _repo.collection("trainings"), w.from, w.to);
    if (list.empty()) {
        auto* none = label(zelvori::tr("ui.keine_hunde_120", "Keine Hunde."), parent, "statsEmpty");
        none->setAlignment(Qt::AlignCenter);
        into->addWidget(none);
        return;
    }
    for (const auto& s : list) {
        auto dogIt = _repo.dogs().find(s.dogId);
        const Doc& dog = dogIt->second;
        const bool dead = str(dog, "status") == "Verstorben";
        QString state;
        if (dead) {
            state = QStringLiteral("Verstorben");
        } else {
            const QStringList reasons = _repo.ampelFor(s.dogId, at).texts;
            state = reasons.isEmpty() ? QStringLiteral("gesund") : reasons.join(QStringLiteral(", "));
        }
        const QString last = s.lastTeam.empty() ? QString() : QStringLiteral("\nZuletzt: ") + qs(s.lastTeam);
        auto* box = card(parent, QStringLiteral("dogCard_") + qs(s.dogId));
        box->setProperty("dogId", qs(s.dogId));
        auto* h = new QHBoxLayout(box);
        auto* text = new QVBoxLayout;
        auto* title = label(qs(dog.contains("name") ? asText(dog["name"]) : std::string()) + (dead ? QStringLiteral(" ✝") : QString()),
                            box, "dogCardTitle");
        QFont f = title->font();
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        text->addWidget(title);
        text->addWidget(muted(zelvori::tr("ux.laeufe_108", "{p1} Läufe · {p2}{p3}",
                                          params({{"p1", QString::number(s.runs)}, {"p2", state}, {"p3", last}})),
                              box, "dogCardSubtitle"));
        h->addLayout(text, 1);
        auto* km = label(distF(s.km, 1), box, "dogCardKm", true);
        km->setWordWrap(false);
        h->addWidget(km, 0, Qt::AlignVCenter);
        const std::string id = s.dogId;
        new Tap(box, [this, id] { _openDog(id); });
        into->addWidget(box);
    }
}

void StatsScreen::_seasonView(QWidget* parent, QVBoxLayout* into) {
    const QDateTime at = now();
    const int month = _repo.cfg().seasonMonth;
    const DocMap& trainings = _repo.collection("trainings");
    const stats::DayWindow cur = stats::periodRange("season", at, month);
    const stats::DayWindow prev = stats::prevSeason(at, month);
    const stats::SeasonSummary a = stats::seasonSummary(trainings, cur.from, cur.to);
    const stats::SeasonSummary b = stats::seasonSummary(trainings, prev.from, prev.to);
    const bool prevData = b.runs > 0;
    _coverNotice(parent, into, prev.from);

    const int year = QDate::fromString(qs(cur.from), QStringLiteral("yyyy-MM-dd")).year();
    const QString thisLabel = seasonLabel(year);
    const QString prevLabel = seasonLabel(year - 1);

    auto* first = card(parent, QStringLiteral("seasonCard"));
    auto* v = new QVBoxLayout(first);
    v->addWidget(label(zelvori::tr("ux.saison_seit_105", "🏆 Saison {p1}/{p2} · seit {p3}",
                                   params({{"p1", QString::number(year)}, {"p2", QString::number((year + 1) % 100)},
                                           {"p3", formatDate(cur.from)}})),
                       first, "seasonTitle", true));
    auto* grid = new QWidget(first);
    grid->setObjectName(QStringLiteral("seasonTable"));
    auto* g = table(grid);
    addRow(g, grid, 0, label(QString(), grid), zelvori::tr("ux.diese_106", "Diese"), prevLabel, QStringLiteral("Δ"), true);
    const QString unit = units::unitLabel("dist");
    struct Row { QString label; double current; double previous; int decimals; };
    auto perDog = [](double x, int dogs) { return dogs > 0 ? x / dogs : 0.0; };
    const Row rows[] = {
        {unit == QStringLiteral("km") ? QStringLiteral("Kilometer") : QStringLiteral("Meilen"),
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
    int r = 1;
    for (const auto& row : rows) {
        auto* name = label(row.label, grid, "statLabel");
        addRow(g, grid, r++, name, statNumber(row.current, row.decimals),
               prevData ? statNumber(row.previous, row.decimals) : QStringLiteral("–"),
               statChange(row.current, row.previous, prevData));
    }
    v->addWidget(grid);

    int totalPositions = 0;
    for (const auto& [pos, n] : a.positionCounts) totalPositions += n;
    if (totalPositions > 0) {
        std::vector<std::pair<std::string, int>> order(a.positionCounts.begin(), a.positionCounts.end());
        std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
        QStringList parts;
        for (const auto& [pos, n] : order)
            parts << qs(pos) + QLatin1Char(' ') + QString::number(std::llround(100.0 * n / totalPositions)) + QStringLiteral(" %");
        v->addWidget(muted(zelvori::tr("ux.positionen_107", "Positionen: {p1}", params({{"p1", parts.join(QStringLiteral(" · "))}})),
                           first, "positionsLine"));
    }

    if (!a.kmByMonth.empty()) {
        v->addWidget(label(zelvori::tr("sea.months", "Kilometer pro Monat"), first, "monthsTitle", true));
        double largest = 1;
        for (const auto& [m, km] : a.kmByMonth) largest = std::max(largest, km);
        for (const auto& [m, km] : a.kmByMonth) {
            auto* row = new QWidget(first);
            row->setObjectName(QStringLiteral("monthRow"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            const QString key = qs(m);
            auto* name = label(key.mid(5, 2) + QLatin1Char('/') + key.mid(2, 2), row, "monthLabel");
            name->setWordWrap(false);
            QFont small = name->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            name->setFont(small);
            name->setFixedWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("00/00")) + 8);
            h->addWidget(name);
            h->addWidget(new MonthBar(km / largest, row), 1);
            auto* value = label(distF(km, 0), row, "monthKm");
            value->setWordWrap(false);
            value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("0000 km")));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(value);
            v->addWidget(row);
        }
    }
    into->addWidget(first);

    auto* second = card(parent, QStringLiteral("dogSeasonCard"));
    auto* v2 = new QVBoxLayout(second);
    v2->addWidget(label(zelvori::tr("ui.kilometer_je_hund_118", "Kilometer je Hund"), second, "dogSeasonTitle", true));
    std::vector<std::pair<std::string, double>> dogs;
    for (const auto& [id, dog] : _repo.dogs()) {
        const auto ca = a.kmByDog.find(id);
        if (ca == a.kmByDog.end() && !b.kmByDog.count(id)) continue;
        dogs.emplace_back(id, ca == a.kmByDog.end() ? 0.0 : ca->second);
    }
    std::stable_sort(dogs.begin(), dogs.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    if (dogs.empty()) {
        v2->addWidget(label(zelvori::tr("ui.noch_keine_daten_119", "Noch keine Daten."), second, "statsEmpty"));
    } else {
        auto* grid2 = new QWidget(second);
        grid2->setObjectName(QStringLiteral("dogSeasonTable"));
        auto* g2 = table(grid2);
        addRow(g2, grid2, 0, label(QString(), grid2), thisLabel, prevLabel, QStringLiteral("Δ"), true);
        int row = 1;
        for (const auto& [id, km] : dogs) {
            auto* name = label(qs(_repo.nameOf(id)), grid2, "dogSeasonName");
            name->setProperty("dogId", qs(id));
            mark(name, "statLink");
            const std::string dogId = id;
            new Tap(name, [this, dogId] { _openDog(dogId); });
            const auto p = b.kmByDog.find(id);
            const bool hasPrev = p != b.kmByDog.end();
            const double shownNow = units::unitTo("dist", km);
            const double shownPrev = hasPrev ? units::unitTo("dist", p->second) : 0.0;
            addRow(g2, grid2, row++, name, statNumber(shownNow, 0), hasPrev ? statNumber(shownPrev, 0) : QStringLiteral("–"),
                   statChange(shownNow, shownPrev, hasPrev));
        }
        v2->addWidget(grid2);
    }
    into->addWidget(second);
}

}  // namespace zelvori::screens
