/*
 * Reads the kennel's live positions from the cloud and draws them twice, as markers on a map and
 * as lines in a strip, with a details sheet for a single team. The timer or a caller starts _load,
 * which awaits the list and stores the outcome in _visible or _error; rebuild then draws both
 * views from that state and the clock. At most one load waits at a time, guarded by _loading.
 * Markers and lines hand their own copy of a position to _details, so a later load can't change
 * what was clicked. Callbacks and the code after the wait check a QPointer first, because the
 * screen may be deleted in between.
 */
#include "screens/tracking/live_map_screen.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "screens/tracking/track_map.h"
#include "screens/training/bottom_sheet.h"
#include "training/live_view.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvori::screens {

using training::LivePos;

namespace {

// Milliseconds since the epoch, the scale atMs uses, taken from the application's clock so that
// all ages on this screen follow the same time.
long long liveNowMs() { return zelvori::now().toMSecsSinceEpoch(); }

// One line of the strip; a click anywhere on it opens the team's details.
class LiveTileRow : public QFrame {
public:
    // The object name is the key by which tiles() finds the lines; the two must change together.
    LiveTileRow(std::function<void()> onClick, QWidget* parent = nullptr) : QFrame(parent), _onClick(std::move(onClick)) {
        setObjectName(QStringLiteral("liveTile"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, and only inside the line: a press that is dragged off and let go elsewhere
    // opens nothing. The labels inside ignore mouse events, so clicks on them arrive here too.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick) {
            // The line may be replaced while its details open.
            auto call = _onClick;
            // Nothing of this row is used after the call, since a rebuild in the meantime deletes
            // the row with the old strip content.
            call();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onClick;
};

}  // namespace

// The repository is looked up through a QPointer each time, so a session that has gone gives null
// and the details do without the plan. The cloud client is held as a plain reference and must
// outlive the screen.
LiveMapScreen::LiveMapScreen(Session& session, QWidget* parent)
    : QWidget(parent), _rest(session.rest()), _repo([s = QPointer<Session>(&session)]() -> DogRepository* { return s ? s->repo() : nullptr; }) {
    _init();
}

LiveMapScreen::LiveMapScreen(FirebaseRest& rest, RepoOf repo, QWidget* parent) : QWidget(parent), _rest(rest), _repo(std::move(repo)) {
    _init();
}

LiveMapScreen::~LiveMapScreen() = default;

// Builds the widgets before anything draws: rebuild uses the error label, the map and the strip
// without checking them, so it must come after all three exist.
void LiveMapScreen::_init() {
    setObjectName(QStringLiteral("liveMapScreen"));
    const ZelvColors& c = ZelvColors::of(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    auto* title = new QLabel(zelvori::tr("live.title", "Live-Karte"));
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:bold; font-size:18px;"));
    col->addWidget(title);
    _errorLabel = new QLabel;
    _errorLabel->setObjectName(QStringLiteral("liveError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(QStringLiteral("color:%1; font-weight:600;").arg(c.danger.name()));
    _errorLabel->hide();
    col->addWidget(_errorLabel);
    // Drawn before the first load returns: the map's default view.
    _map = new TrackMap;
    col->addWidget(_map, 1);
    _strip = new QScrollArea;
    _strip->setObjectName(QStringLiteral("liveStrip"));
    _strip->setFixedHeight(150);
    _strip->setWidgetResizable(true);
    _strip->setFrameShape(QFrame::NoFrame);
    col->addWidget(_strip);
    // _visible is still empty here, so the strip shows its "nobody records" text until the first
    // load returns.
    rebuild();

    _timer = new QTimer(this);
    _timer->setInterval(kPollMs);
    connect(_timer, &QTimer::timeout, this, &LiveMapScreen::_tick);
    _timer->start();
    // The first load starts now instead of one poll period later. The task object can be dropped,
    // as a QCoro task starts at once and runs on without its handle.
    [[maybe_unused]] auto first = _load();
}

// Keeps loads from piling up on a slow line. With a tick every 10 s and a first load that takes 25
// s, the ticks at 10 and 20 are counted as skipped and the one at 30 loads again.
void LiveMapScreen::_tick() {
    // A load that still waits keeps its place; this tick is skipped.
    if (_loading) {
        ++_ticksSkipped;
        return;
    }
    [[maybe_unused]] auto load = _load();
}

QCoro::Task<> LiveMapScreen::_load() {
    if (_loading) co_return;
    _loading = true;
    ++_loadsStarted;
    // Must be taken before the wait; afterwards a member may only be touched once this pointer has
    // proved the screen alive.
    QPointer<LiveMapScreen> self(this);
    FirebaseRest& rest = _rest;
    // Empty optional means the read failed, an empty list means nobody is out. The first keeps the
    // old picture, the second clears it.
    std::optional<std::vector<LivePos>> positions;
    QString error;
    try {
        const auto docs = co_await rest.listDocs("kennels/" + kennelId() + "/live");
        positions = training::livePositions(docs);
    } catch (const RestException& e) {
        // Code 0 is treated as no connection and gets a text of its own; with another code the
        // message of the exception is shown, as for a refused read with 403.
        error = e.code == 0 ? zelvori::tr("live.offline", "Keine Verbindung – Live-Karte pausiert.") : QString::fromStdString(e.message);
    }
    // The screen may have gone while the list was on its way.
    if (!self) co_return;
    _loading = false;
    if (positions) {
        // Positions are filtered here only. A later rebuild ages the texts of those kept but drops
        // none of them.
        _visible = training::visibleLive(*positions, liveNowMs());
        _error.clear();
    } else {
        // The last known picture stays.
        _error = error;
    }
    // Runs after a failure as well, so that the old picture still shows its growing ages beside
    // the error.
    rebuild();
}

void LiveMapScreen::rebuild() {
    // One time for the whole drawing, so a marker and its line can't disagree about whether a team
    // is silent.
    const long long nowMs = liveNowMs();
    _errorLabel->setText(_error);
    _errorLabel->setVisible(!_error.isEmpty());

    std::vector<MapMarker> markers;
    for (const auto& p : _visible) markers.push_back({p.lat, p.lon, training::liveMapLabel(p, nowMs)});
    _map->setTrack({}, std::move(markers), false);
    QPointer<LiveMapScreen> self(this);
    // The tap reports a marker's index, which fits only the list the markers were made from; this
    // copy keeps the two together.
    const std::vector<LivePos> shown = _visible;
    _map->setOnTap([self, shown](int i) {
        if (self && i >= 0 && i < int(shown.size())) self->_details(shown[size_t(i)]);
    });

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("liveStripContent"));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (_visible.empty()) {
        auto* none = new QLabel(zelvori::tr("live.none", "Zurzeit zeichnet niemand auf."));
        none->setObjectName(QStringLiteral("liveNone"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(this).muted.name()));
        rows->addWidget(none, 1);
    } else {
        // Same order as the markers: line i and marker i are the same team.
        for (const auto& p : _visible) rows->addWidget(_tile(p, nowMs));
        rows->addStretch(1);
    }
    // The old content goes as a whole, nested rows included.
    _strip->setWidget(content);
}

QWidget* LiveMapScreen::_tile(const LivePos& p, long long nowMs) {
    const ZelvColors& c = ZelvColors::of(this);
    QPointer<LiveMapScreen> self(this);
    // The position is captured by value because the next load replaces the list it came from.
    auto* row = new LiveTileRow([self, p] {
        if (self) self->_details(p);
    });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(10);
    const bool silent = training::liveSilent(p, nowMs);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("liveIcon"));
    // Silence wins over a pause: a team that is both gets the silent icon. The name is also kept
    // as a property, since it can't be read back from a pixmap.
    const char* iconName = silent ? "signal_off" : p.paused ? "pause" : "run";
    icon->setProperty("iconName", QString::fromLatin1(iconName));
    icon->setPixmap(zelvIconPixmap(iconName, silent ? c.danger : c.text, 20, devicePixelRatioF()));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(training::liveTitle(p));
    title->setObjectName(QStringLiteral("liveTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:600;"));
    auto* sub = new QLabel(training::liveSubtitle(p, nowMs));
    sub->setObjectName(QStringLiteral("liveSubtitle"));
    sub->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(c.muted.name()));
    texts->addWidget(title);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    return row;
}

// Follows the order of _visible, because the rows became children of the content in that order.
std::vector<QWidget*> LiveMapScreen::tiles() const {
    std::vector<QWidget*> out;
    if (QWidget* content = _strip->widget())
        for (auto* w : content->findChildren<QWidget*>(QStringLiteral("liveTile"), Qt::FindDirectChildrenOnly)) out.push_back(w);
    return out;
}

QLabel* LiveMapScreen::emptyLabel() const {
    QWidget* content = _strip->widget();
    return content ? content->findChild<QLabel*>(QStringLiteral("liveNone")) : nullptr;
}

// Builds the sheet from the given position, the plan in the repository and the teams now in
// _visible. The plan is copied out, and planDoc stays null without a plan id, a repository or a
// matching training; the row and group helpers are called with that null.
BottomSheet* LiveMapScreen::_details(const LivePos& p) {
    const long long nowMs = liveNowMs();
    const ZelvColors& c = ZelvColors::of(this);
    std::optional<Doc> plan;
    if (!p.planId.empty())
        if (DogRepository* repo = _repo ? _repo() : nullptr) {
            const DocMap& trainings = repo->collection("trainings");
            if (auto it = trainings.find(p.planId); it != trainings.end()) plan = it->second;
        }
    const Doc* planDoc = plan ? &*plan : nullptr;

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("liveDetails"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* heading = new QLabel(QString::fromStdString(p.name));
    heading->setObjectName(QStringLiteral("liveDetailsName"));
    heading->setStyleSheet(QStringLiteral("font-weight:bold; font-size:20px;"));
    col->addWidget(heading);
    if (training::liveSilent(p, nowMs)) {
        auto* silent = new QLabel(zelvori::tr("live.silent", "Keine Meldung seit {m} Min", Doc{{"m", training::liveSilentMinutes(p, nowMs)}}) +
                                  QStringLiteral(" · ") + zelvori::tr("live.last_known", "Letzte bekannte Position"));
        silent->setObjectName(QStringLiteral("liveDetailsSilent"));
        silent->setWordWrap(true);
        silent->setStyleSheet(QStringLiteral("font-weight:bold; color:%1;").arg(c.danger.name()));
        col->addWidget(silent);
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Matches the fixed width of the labels below, so the values start at the same edge in each
    // row.
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const auto& [label, value] : training::liveDetailRows(p, planDoc, nowMs)) {
        auto* l = new QLabel(label);
        l->setObjectName(QStringLiteral("liveRowLabel"));
        l->setFixedWidth(110);
        l->setStyleSheet(QStringLiteral("color:%1;").arg(c.muted.name()));
        auto* v = new QLabel(value);
        v->setObjectName(QStringLiteral("liveRowValue"));
        v->setWordWrap(true);
        v->setStyleSheet(QStringLiteral("font-weight:600;"));
        grid->addWidget(l, r, 0, Qt::AlignTop);
        grid->addWidget(v, r, 1);
        ++r;
    }
    col->addLayout(grid);
    if (!p.planId.empty()) {
        // Includes the team itself, so the list below names it along with its companions.
        const auto group = training::liveGroup(p, _visible);
        auto* out = new QLabel(training::liveGroupLine(group.size(), training::livePlanTeams(planDoc)));
        out->setObjectName(QStringLiteral("liveGroupLine"));
        out->setStyleSheet(QStringLiteral("font-weight:bold; margin-top:8px;"));
        col->addWidget(out);
        for (const auto& m : group) {
            auto* member = new GlyphText(training::liveMemberLine(m));
            member->setObjectName(QStringLiteral("liveGroupMember"));
            col->addWidget(member);
        }
    }
    col->addStretch(1);

    // Long content scrolls inside a sheet of most of the window's height.
    const QWidget* window = this->window();
    const int room = window ? window->height() : 600;
    const int wanted = content->sizeHint().height();
    // In a window 760 high the limit is 570: content that wants 570 still gets the small sheet,
    // 571 the tall one.
    const bool tall = wanted > room * 3 / 4;
    auto* sheet = tall ? new BottomSheet(this, 0.8) : new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("liveDetailsSheet"));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // The sheet's own surface shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the background filling of its widget on.
    content->setAutoFillBackground(false);
    // A scroll area's own size hint is capped, so short content needs this minimum to show whole;
    // the 2 pixels are spare room against a scroll bar.
    if (!tall) scroll->setMinimumHeight(wanted + 2);
    sheet->body()->addWidget(scroll);
    // The outcome of the sheet isn't awaited; the caller gets it while it is open.
    [[maybe_unused]] auto shown = BottomSheet::open(sheet);
    return sheet;
}

}  // namespace zelvori::screens
