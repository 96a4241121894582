/*
 * Builds the tracking tab's widgets once in the constructor and afterwards redraws them from the
 * session's tracking service, which owns the run. A change signal from the service or the dog
 * repository leads to rebuild(), which refreshes the figures, the status line and the map and then
 * replaces the controls; the clock's tick refreshes just the figures. The controls write each
 * choice straight to the service, so a selection survives a redraw because the service holds it,
 * not the box. The repository has to be watched before the first rebuild, since the controls read
 * from it.
 */
#include "screens/tracking/tracking_screen.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/glyph_text.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "equipment/equipment_model.h"
#include "screens/common/page_registry.h"
#include "screens/tracking/track_map.h"
#include "screens/tracking/tracking_service.h"
#include "training/plan_equipment.h"
#include "training/track_request.h"
#include "training/track_start.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QResizeEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// Keeps its child square: as tall as it is wide, up to a limit, centred.
class SquareBox : public QWidget {
public:
    // The child gets a parent but no layout, so resizeEvent() has to place it by hand. The
    // starting height, 280 for a limit of 560, stands until the first resize brings the real
    // width.
    SquareBox(QWidget* child, int maxSide) : _child(child), _maxSide(maxSide) {
        child->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(maxSide / 2);
    }

protected:
    // The width decides: at 396 with a limit of 560 the child gets 396 by 396 from x 0, at 800 it
    // gets 560 by 560 from x 120. Setting the height causes another resize event; once the height
    // equals the side nothing more is set, which ends the chain.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int side = std::min(width(), _maxSide);
        _child->setGeometry((width() - side) / 2, 0, side, side);
        if (height() != side) setFixedHeight(side);
    }

private:
    QWidget* _child;
    int _maxSide;
};

// A choice's pictogram of the icon font as an icon; plain emoji stay text.
QIcon glyphIcon(const QString& text) {
    GlyphText label(text);
    label.setStyleSheet(QStringLiteral("background:transparent;"));
    label.adjustSize();
    // The pixmap is made in device pixels and then told its ratio, which keeps the picture sharp
    // on a scaled display: a 20 by 20 label at ratio 2 gives 40 by 40 pixels that still count as
    // 20 by 20.
    QPixmap pm(label.size() * label.devicePixelRatioF());
    pm.setDevicePixelRatio(label.devicePixelRatioF());
    // A new pixmap has undefined content, so it is cleared before drawing. DrawChildren without
    // the window background flag then keeps the area round the glyph transparent.
    pm.fill(Qt::transparent);
    static_cast<QWidget&>(label).render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(pm);
}

// The theme colour is written into the style sheet as the note is made; the label does not look it
// up again later.
QLabel* mutedNote(const QString& text, const char* name, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(ZelvColors::of().muted.name()));
    return l;
}

QLabel* fieldLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size:12px;"));
    return l;
}

}  // namespace

TrackingScreen::TrackingScreen(Session& session, QWidget* parent)
    : QWidget(parent), _session(&session), _service(&TrackingService::of(session)) {
    setObjectName(QStringLiteral("trackingScreen"));
    const ZelvColors& c = ZelvColors::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // Has no parent yet: scroll->setWidget() takes ownership at the end, once the layout is in
    // place, which QScrollArea needs to size and show the content.
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(10);

    // 1. Four figure cards.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    // Makes one card and hands its two labels back through the reference parameters, so the
    // members can be filled later by _figures(). The caption's object name is the value's plus
    // "Caption", as in trkDistCaption.
    auto card = [&](const char* name, QLabel*& value, QLabel*& caption) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("trkCard"));
        // The rule is bound to the object name because QLabel is a QFrame too: a bare QFrame rule
        // would also reach the labels inside the card.
        box->setStyleSheet(QStringLiteral("QFrame#trkCard { background:%1; border:1px solid %2; border-radius:10px; }")
                               .arg(c.surface.name(), c.border.name()));
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(8, 8, 8, 8);
        l->setSpacing(2);
        value = new QLabel;
        value->setObjectName(QString::fromLatin1(name));
        value->setAlignment(Qt::AlignCenter);
        value->setStyleSheet(QStringLiteral("font-size:22px; font-weight:bold; border:none;"));
        caption = new QLabel;
        caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(QStringLiteral("font-size:12px; color:%1; border:none;").arg(c.muted.name()));
        l->addWidget(value);
        l->addWidget(caption);
        cards->addWidget(box, 1);
    };
    // A local is enough here: a duration has no unit to switch, so its caption is set once, while
    // _figures() rewrites the other three.
    QLabel* durationCap = nullptr;
    card("trkDist", _dist, _distCap);
    card("trkDuration", _duration, durationCap);
    durationCap->setText(zelvori::tr("stat.duration", "Dauer"));
    card("trkSpeed", _speed, _speedCap);
    card("trkAvg", _avg, _avgCap);
    col->addLayout(cards);

    // 2. The status line.
    _status = new QLabel;
    _status->setObjectName(QStringLiteral("trkStatus"));
    _status->setWordWrap(true);
    _status->setStyleSheet(QStringLiteral("color:%1; font-weight:600;").arg(c.danger.name()));
    col->addWidget(_status);

    // 3. The map in a square frame.
    _map = new TrackMap;
    _map->setObjectName(QStringLiteral("trkMap"));
    col->addWidget(new SquareBox(_map, 560));

    // 4. Controls, or the result of a stopped run.
    _controlsBox = new QWidget;
    _controlsBox->setObjectName(QStringLiteral("trkControls"));
    // Box and layout stay for the life of the tab and only their content is swapped by
    // _controls(), so the block keeps its place between map and notes.
    _controlsLayout = new QVBoxLayout(_controlsBox);
    _controlsLayout->setContentsMargins(0, 0, 0, 0);
    _controlsLayout->setSpacing(8);
    col->addWidget(_controlsBox);

    // 5. Notes.
    col->addWidget(mutedNote(zelvori::tr("trk.note", "Kartenmaterial: OpenStreetMap. Die Genauigkeit hängt vom GPS-Empfang deines Geräts ab. "
                                                     "Beim Start fragt das Gerät nach dem Standortzugriff."),
                             "trkNote"));
    col->addWidget(mutedNote(zelvori::tr("trk.app_note",
                                         "Die Aufzeichnung läuft weiter, solange das Programm geöffnet ist, auch wenn sein Fenster im "
                                         "Hintergrund liegt. Live-Tracking gibt es nur während einer aktiven Tour "
                                         "und nur für berechtigte Personen des eigenen Kennels."),
                             "trkAppNote"));
    col->addStretch(1);
    scroll->setWidget(content);

    // The tab is the receiver, so Qt drops these connections when it is destroyed and the service
    // can go on recording without it.
    connect(_service, &TrackingService::changed, this, &TrackingScreen::rebuild);
    // The clock only moves the figures.
    connect(_service, &TrackingService::tick, this, [this] {
        // A hidden tab skips the work; the next tick after it is shown brings the figures up to
        // date.
        if (isVisible()) _figures();
    });
    connect(&training::trackRequest(), &training::TrackRequest::changed, this, &TrackingScreen::_onRequest);
    // The session's repository as the page is made: a new one comes with a new page (the shell builds it).
    _watchRepo();
    // Relies on the repository taken up just above: without one _controls() leaves out the plan,
    // team and vehicle fields.
    rebuild();
}

TrackingScreen::~TrackingScreen() = default;

void TrackingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // One look is enough. Requests raised while the tab exists arrive through the signal connected
    // in the constructor.
    if (_shownOnce) return;
    _shownOnce = true;
    // After the first frame: a request raised before this tab existed is not lost.
    QPointer<TrackingScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_onRequest();
    });
}

void TrackingScreen::_onRequest() {
    if (_service) _service->_onRequest();
}

// Keeps exactly one connection to the current repository. The early return avoids a second one,
// which would run rebuild() twice per change; when the repository differs, the old connection is
// cut before the new one is made. Without a repository nothing is connected and _repo is null.
void TrackingScreen::_watchRepo() {
    DogRepository* repo = _session ? _session->repo() : nullptr;
    if (repo == _repo.data() && _repoConn) return;
    disconnect(_repoConn);
    _repo = repo;
    if (repo) _repoConn = connect(repo, &DogRepository::changed, this, &TrackingScreen::rebuild);
}

// A recorder takes precedence over a result as the source of the points; with neither, the list
// stays empty and the map is cleared. Both camera flags compare the new points with what the map
// still shows, so they must be worked out before setTrack().
void TrackingScreen::rebuild() {
    if (!_service) return;
    _figures();
    _status->setText(_service->status());
    _status->setVisible(!_service->status().isEmpty());
    std::vector<tracking::GeoPoint> points;
    bool follow = false;
    if (const auto* rec = _service->recorder()) {
        for (const auto& p : rec->points()) points.push_back({p.lat, p.lon});
        follow = true;
    } else if (const auto& result = _service->result()) {
        // Entries that are not objects or lack a coordinate are left out rather than drawn at 0,
        // 0.
        for (const Doc& p : result->run.track)
            if (p.is_object() && field(p, "lat") && field(p, "lon")) points.push_back({num(p, "lat"), num(p, "lon")});
    }
    // Follow mode keeps the zoom of the first view, which for a map laid out
    // before the run had a point is the whole world: the first fix zooms in.
    const bool firstFix = follow && !points.empty() && _map->points().empty();
    // Copied now, because setTrack() below is given the list by move.
    const tracking::GeoPoint first = firstFix ? points.front() : tracking::GeoPoint{};
    // A file just imported is shown whole.
    const bool newResult = !follow && !points.empty() && _map->points().empty();
    _map->setTrack(std::move(points), {}, follow);
    if (firstFix && _map->ready()) _map->setCamera({first.lat, first.lon, 15});
    if (newResult && _map->ready()) _map->setCamera(tracking::fitCamera(_map->points(), _map->width(), _map->height()));
    _controls();
}

// Reads the recorder alone, so after a stop the cards go back to zero even while a result waits.
// Units are asked for on each call: 1.609344 km reads 1,00 under "km" settings turned to miles,
// with the caption following.
void TrackingScreen::_figures() {
    using units::unitLabel;
    using units::unitN;
    const auto* rec = _service ? _service->recorder() : nullptr;
    const double km = rec ? rec->distKm() : 0;
    const double now = rec ? rec->currentKmh() : 0;
    const double avg = rec ? rec->avgKmh() : 0;
    _dist->setText(unitN("dist", Doc(km), 2));
    _distCap->setText(unitLabel("dist"));
    _duration->setText(rec ? tracking::fmtDuration(rec->elapsed()) : QStringLiteral("0:00"));
    _speed->setText(unitN("speed", Doc(now), 1));
    _speedCap->setText(unitLabel("speed") + QLatin1Char(' ') + zelvori::tr("stat.now", "aktuell"));
    _avg->setText(unitN("speed", Doc(avg), 1));
    _avgCap->setText(unitLabel("speed") + QStringLiteral(" Ø"));
}

QComboBox* TrackingScreen::_combo(const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    // The width follows the minimum of 16 characters instead of the longest entry, so a long plan
    // or team name cannot push the page wider.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
    return box;
}

// Empties the block and fills it for one of three states, checked in this order: a result to save,
// a running or paused recording, or idle. Each branch has to end in _showControls(), as the
// widgets are new each time.
void TrackingScreen::_controls() {
    clearLayout(_controlsLayout);
    TrackingService& svc = *_service;
    // The click handlers outlive this call, so they hold a guarded pointer that turns null with
    // the service; the plain reference is for use within this call.
    QPointer<TrackingService> service(_service);

    if (svc.result()) {
        _resultCard();
        _showControls();
        return;
    }
    if (svc.recording()) {
        auto* row = new QHBoxLayout;
        // The same button pauses and resumes; only its text depends on the state. The recorder is
        // read without a check, relying on its being there whenever recording() is true.
        const bool paused = svc.recorder()->paused();
        auto* pause = styledButton(paused ? zelvori::tr("btn.resume", "Weiter") : zelvori::tr("btn.pause", "Pause"), kFilled);
        pause->setObjectName(QStringLiteral("trkPause"));
        connect(pause, &QPushButton::clicked, this, [service] {
            if (service) service->_pause();
        });
        auto* stop = styledButton(zelvori::tr("btn.stop_apply", "Stop & übernehmen"), kOutlined);
        stop->setObjectName(QStringLiteral("trkStop"));
        const QString danger = ZelvColors::of(this).danger.name();
        stop->setStyleSheet(QStringLiteral("QPushButton { color:%1; border:1px solid %1; }").arg(danger));
        connect(stop, &QPushButton::clicked, this, [service] {
            if (service) service->_stop();
        });
        row->addWidget(pause, 1);
        row->addWidget(stop, 1);
        _controlsLayout->addLayout(row);
        _showControls();
        return;
    }

    DogRepository* repo = _repo.data();
    if (repo) {
        const std::string uid = repo->uid();
        // The session's role counts when it has a membership; otherwise the one kept by the
        // repository is used. The result decides, with the user id, which plans are offered.
        const bool manager = isManager(_session && _session->membership() ? _session->role() : repo->membership().role);
        // Read once, so that day and time of day belong together even when the tab is redrawn
        // around midnight.
        const QDateTime nowTime = zelvori::now();
        const std::string today = isoDay(nowTime);
        const DocMap& trainings = repo->collection("trainings");

        // The plan field.
        const auto plans = training::trackPlanChoices(trainings, uid, manager, today);
        if (!plans.empty()) {
            _controlsLayout->addWidget(fieldLabel(zelvori::tr("field.plan", "Zugehöriger Plan (optional)")));
            auto* box = _combo("trkPlan");
            box->addItem(QStringLiteral("–"), QString());
            // Entry 0 is the empty choice and stands when no id matches. count() - 1 is the index
            // of the entry just added.
            int current = 0;
            for (const auto& p : plans) {
                box->addItem(p.label, qs(p.id));
                if (p.id == svc.planId()) current = box->count() - 1;
            }
            box->setCurrentIndex(current);
            // activated fires when the user chooses, not on setCurrentIndex(), so preselecting an
            // entry above does not write back to the service.
            connect(box, &QComboBox::activated, this, [service, box](int i) {
                if (service) service->setPlanId(box->itemData(i).toString().toStdString());
            });
            _controlsLayout->addWidget(box);
        }

        // The dog team field, only without plan.
        const DocMap& teams = repo->collection("teams");
        // A plan brings its own dogs, so the team is asked for only while no plan is set.
        if (svc.planId().empty() && !teams.empty()) {
            _controlsLayout->addWidget(fieldLabel(zelvori::tr("trk.team_opt", "Vurizaz (optional)")));
            auto* box = _combo("trkTeam");
            box->addItem(zelvori::tr("trk.no_team", "— ohne Vurizaz —"), QString());
            int current = 0;
            const auto choices = training::trackTeamChoices(teams, trainings, repo->collection("guests"), today,
                                                            nowTime.time().toString(QStringLiteral("HH:mm")).toStdString());
            for (const auto& t : choices) {
                box->addItem(t.label, qs(t.id));
                if (t.id == svc.teamId()) current = box->count() - 1;
            }
            box->setCurrentIndex(current);
            connect(box, &QComboBox::activated, this, [service, box](int i) {
                if (service) service->setTeamId(box->itemData(i).toString().toStdString());
            });
            _controlsLayout->addWidget(box);
        }

        // The vehicle, when the run still lacks one.
        if (svc._needsVehicle(*repo)) {
            const DocList vehicles = training::selectableVehicles(repo->collection("equipment"));
            if (!vehicles.empty()) {
                _controlsLayout->addWidget(fieldLabel(zelvori::tr("trk.vehicle", "Fahrzeug (Pflicht)")));
                auto* box = _combo("trkVehicle");
                const std::string preset = svc._vehicle(*repo);
                // There is no empty entry here as the vehicle is mandatory: -1 leaves the box
                // blank until the user picks, unless the service's preset is in the list.
                int current = -1;
                for (const auto& [id, item] : vehicles) {
                    const Doc* type = field(item, "type");
                    const QString emoji = equipment::eqEmoji(type ? *type : Doc());
                    // The emptiness test must come first, since at(0) needs a character to read.
                    // Only the first UTF-16 unit is looked up.
                    const bool ownGlyph = !emoji.isEmpty() && GlyphText::_glyph(emoji.at(0).unicode());
                    const QString name = qs(str(item, "name"));
                    // The icon font's pictograms do not draw in a plain list: they go in as the item's icon.
                    if (ownGlyph) box->addItem(glyphIcon(emoji), name, qs(id));
                    else box->addItem(emoji + QLatin1Char(' ') + name, qs(id));
                    if (id == preset) current = box->count() - 1;
                }
                box->setCurrentIndex(current);
                connect(box, &QComboBox::activated, this, [service, box](int i) {
                    if (service) service->setPickedVehicle(box->itemData(i).toString().toStdString());
                });
                _controlsLayout->addWidget(box);
            } else {
                _controlsLayout->addWidget(mutedNote(
                    zelvori::tr("trk.no_vehicle_eq", "Noch kein Schlitten, ATV oder Trainingswagen im Equipment. Bitte dort anlegen."),
                    "trkNoVehicle"));
            }
        }
    }

    auto* start = styledButton(zelvori::tr("btn.start", "Start"), kFilled);
    start->setObjectName(QStringLiteral("trkStart"));
    // Disabled while a start is still under way, so a second click cannot begin another.
    start->setEnabled(!svc.starting());
    connect(start, &QPushButton::clicked, this, [service] {
        if (!service) return;
        [[maybe_unused]] auto t = service->_start();
    });
    _controlsLayout->addWidget(start);

    auto* import = styledButton(QStringLiteral("📂 ") + zelvori::tr("btn.track_import", "Track importieren (GPX / FIT / TCX / CSV)"), kOutlined);
    import->setObjectName(QStringLiteral("trkImport"));
    // The coroutine starts running at the call, and letting go of its task does not cancel it; the
    // variable just takes the return value.
    connect(import, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _import(); });
    _controlsLayout->addWidget(import);
    _showControls();
}

void TrackingScreen::_showControls() {
    // Shown now, not on the next turn: the old controls are gone already.
    if (!isVisible()) return;
    // Direct children suffice: pause and stop sit in a nested row layout, but their parent widget
    // is still the controls box.
    for (auto* w : _controlsBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->show();
}

}  // namespace zelvori::screens
