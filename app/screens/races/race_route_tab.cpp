// The route tab: start and distance, the GPX import for managers, the
// imported route with its height profile and waypoints (each can become a
// checkpoint), and the sections from checkpoint to checkpoint.

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "races/race_route.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/common/file_pick.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_ui.h"
#include "screens/races/race_widgets.h"
#include "tracking/track_import.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <zelvori/engine.h>

namespace zelvori::screens {

namespace {

// Puts one value into a translated text. The fallback has to carry {p1} as well, as "Start: {p1}"
// does, because that marker is the only place the value can appear.
QString routeParam(const char* key, const char* fallback, const QString& p1) {
    Doc params = Doc::object();
    params["p1"] = p1.toStdString();
    return zelvori::tr(key, fallback, params);
}

// Several chips on a card share one object name, so a lookup by name finds them all, in the order
// they were added. The "chip" property is set before the label is shown.
QLabel* routeChip(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("chip", true);
    l->setContentsMargins(8, 2, 8, 2);
    return l;
}

QString routeNotReadText() { return zelvori::tr("ux.s075", "Diese Datei konnte nicht als GPX gelesen werden."); }

// Integer division turns the byte limit into whole megabytes: 50 * 1024 * 1024 bytes read as 50. A
// limit that is not a multiple of 1 MB would be shown rounded down.
QString routeFileTooLargeText() {
    Doc params = Doc::object();
    params["n"] = tracking::kMaxTrackFileBytes / (1024 * 1024);
    return zelvori::tr("race.gpx_too_large", "Die Datei ist zu groß (höchstens {n} MB).", params);
}

// This limit applies to the route as it would be stored, not to the file it came from, and is
// given in KB: 512 * 1024 bytes read as 512.
QString routeTooLargeText() {
    Doc params = Doc::object();
    params["n"] = tracking::kMaxRouteBytes / 1024;
    return zelvori::tr("race.gpx_route_too_large", "Die Route ist mit ihren Wegpunkten zu groß (höchstens {n} KB).", params);
}

}  // namespace

// Returns the blocks of the tab from top to bottom. The facts come first and the checkpoint
// sections, or the line that there are none, come last, whatever the role and the state of the
// race.
std::vector<QWidget*> RaceDetailScreen::_route(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> out;
    const bool manager = mgr();
    const Doc* route = field(race, "route");
    // A missing, null or otherwise non-object route counts as no route. The dereference for the
    // route card further down relies on this test.
    const bool hasRoute = route && route->is_object();

    std::vector<QWidget*> facts{raceui::bold(zelvori::tr("em.route", "Route"), "routeTitle")};
    const std::string location = str(race, "location");
    facts.push_back(raceui::text(routeParam("ux.start_72", "Start: {p1}", location.empty() ? QStringLiteral("–") : qs(location)),
                                 "routeStart"));
    // This is the distance of the race in the user's units, independent of the length of the
    // imported track: a race of 80 km shows as 49,7 mi even if its route measures 42.3 km.
    facts.push_back(raceui::text(routeParam("ux.distanz_73", "Distanz: {p1}", races::routeDistanceText(race)), "routeDistance"));
    if (!hasRoute)
        facts.push_back(raceui::muted(
            zelvori::tr("ui.gpx_import_und_hohenpr_101", "GPX-Import und Höhenprofil: über „Route importieren“."), "routeHint"));
    QFrame* factsCard = _card(facts);
    factsCard->setObjectName(QStringLiteral("routeFacts"));
    out.push_back(factsCard);

    if (manager) {
        auto* import = styledButton(zelvori::tr("race.gpx_import", "GPX-Datei importieren"), kOutlined);
        import->setObjectName(QStringLiteral("gpxImport"));
        import->setIcon(zelvIcon("location", c.accent, 18));
        // The task object is gone as soon as the lambda returns, while the import goes on behind
        // the open file chooser. Nobody waits for it, so _importGpx has to report its own errors
        // and check that the screen still exists.
        connect(import, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _importGpx(); });
        QFrame* importCard = _card({raceui::bold(zelvori::tr("race.gpx_title", "Route importieren"), "gpxTitle"), import});
        importCard->setObjectName(QStringLiteral("gpxCard"));
        out.push_back(importCard);
    }

    if (hasRoute) out.push_back(_routeCard(*route));

    // The sections come from the checkpoints, not from the imported route. Start and finish close
    // the chain, so four checkpoints give five sections.
    const std::vector<races::Segment> segments = races::raceSegments(race);
    if (segments.empty()) {
        auto* none = raceui::muted(zelvori::tr("race.checkpoints_none", "Noch keine Checkpoints angelegt."), "segmentsNone");
        none->setAlignment(Qt::AlignCenter);
        out.push_back(none);
    } else {
        std::vector<QWidget*> rows{raceui::bold(zelvori::tr("race.route_segments", "Streckenabschnitte"), "segmentsTitle")};
        for (const races::Segment& s : segments) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("segmentRow"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            // The stretch of 1 gives the spare width to the name, which may wrap, while the length
            // stays on one line at the right edge.
            h->addWidget(raceui::text(qs(s.from) + QStringLiteral(" → ") + qs(s.to), "segmentName"), 1);
            auto* length = raceui::text(races::segmentLengthText(s), "segmentLength");
            length->setWordWrap(false);
            h->addWidget(length, 0, Qt::AlignRight);
            rows.push_back(row);
        }
        QFrame* card = _card(rows);
        card->setObjectName(QStringLiteral("segmentsCard"));
        out.push_back(card);
    }
    return out;
}

// Shows the figures the import has stored and computes nothing anew. The caller must pass an
// object, as _route does after its check.
QFrame* RaceDetailScreen::_routeCard(const Doc& route) {
    const ZelvColors& c = ZelvColors::of(this);
    std::vector<QWidget*> parts{raceui::bold(zelvori::tr("race.elevation_profile", "Höhenprofil"), "profileTitle")};
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 2, 0, 2);
    // A key that is absent gives an empty text, so its chip keeps only the sign and the unit. The
    // number appears in its stored form: 3.0 stays "3.0" and 120 stays "120".
    const auto stored = [&route](const char* key) {
        const Doc* v = field(route, key);
        return v ? qs(asText(*v)) : QString();
    };
    // Kilometres and metres as stored: the route is not converted to the user's units.
    flow->addWidget(routeChip(routeParam("ux.distanz_km_74", "Distanz: {p1} km", stored("totalDistance")), "routeChip"));
    flow->addWidget(routeChip(QStringLiteral("↑ ") + stored("elevGain") + QStringLiteral(" m"), "routeChip"));
    flow->addWidget(routeChip(QStringLiteral("↓ ") + stored("elevLoss") + QStringLiteral(" m"), "routeChip"));
    parts.push_back(chips);
    auto* profile = new ElevationProfile(list(route, "profile"));
    profile->setObjectName(QStringLiteral("routeProfile"));
    parts.push_back(profile);

    const Doc& waypoints = list(route, "waypoints");
    if (!waypoints.empty()) {
        parts.push_back(raceui::bold(zelvori::tr("ux.wegpunkte_aus_der_gpx_datei_218", "Wegpunkte aus der GPX-Datei"), "waypointsTitle"));
        const bool manager = mgr();
        for (const Doc& w : waypoints) {
            // Entries that are not objects are passed over, so one odd entry does not cost the
            // rest of the list.
            if (!w.is_object()) continue;
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("waypointRow"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            const Doc* dist = field(w, "distFromStart");
            h->addWidget(raceui::text(qs(str(w, "name")) + QStringLiteral(" · ") + qs(dist ? asText(*dist) : std::string()) +
                                          QStringLiteral(" km"),
                                      "waypointText"),
                         1);
            if (manager) {
                auto* add = styledButton(zelvori::tr("race.gpx_add_cp", "→ als Checkpoint"), kTextButton, row);
                add->setObjectName(QStringLiteral("waypointToCp"));
                add->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(c.accent.name()));
                // The click comes long after this loop, when w may refer to a document that has
                // since been replaced. The lambda therefore owns a copy of the waypoint.
                const Doc waypoint = w;
                connect(add, &QPushButton::clicked, this, [this, waypoint] { _waypointToCheckpoint(waypoint); });
                h->addWidget(add);
            }
            parts.push_back(row);
        }
    }
    QFrame* card = _card(parts);
    card->setObjectName(QStringLiteral("routeCard"));
    return card;
}

// Looks the race up at the click instead of using the one the tab was built from, so the list it
// extends holds the checkpoints added since. The patch writes that list back whole, and a fresh id
// lets the same waypoint become a checkpoint more than once.
void RaceDetailScreen::_waypointToCheckpoint(const Doc& waypoint) {
    const Doc* race = _race();
    if (!race) {
        showToast(this, zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden."), kDefaultBarMs);
        return;
    }
    Doc fields = Doc::object();
    fields["checkpoints"] = races::checkpointsWithWaypoint(*race, races::freshCheckpointId(*race), waypoint);
    _patch(fields);
}

// Runs from the rights check through chooser and parser to the patch, and leaves at the first step
// that fails. The stored route changes only in the patch near the end, so a failed or cancelled
// import keeps the earlier one.
QCoro::Task<> RaceDetailScreen::_importGpx() {
    if (!mgr()) {
        showToast(this, zelvori::tr("race.no_right", "Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen."),
                  kDefaultBarMs);
        co_return;
    }
    // The screen can be closed while the chooser is open. Nothing may touch this after the
    // co_await until the guarded pointer has been tested; a cancelled chooser ends here too,
    // without a message.
    QPointer<RaceDetailScreen> self(this);
    const std::optional<QString> picked =
        co_await pickFileToOpen(zelvori::tr("race.gpx_import", "GPX-Datei importieren"), {}, "route file");
    if (!self || !picked) co_return;

    // Read as a stream and worked out in full before anything is written; the
    // route it would store decides, not the size of the file.
    Doc route;
    try {
        route = tracking::readGpxRouteFile(*picked, zelvori::now().toMSecsSinceEpoch());
    } catch (const std::exception& e) {
        qWarning() << "route import:" << e.what();
        // Catching by reference keeps the real type of the exception, so the cast can find a
        // format error. For other exceptions the code stays empty and the general "not readable"
        // text is shown.
        const auto* format = dynamic_cast<const tracking::TrackFormatError*>(&e);
        const std::string code = format ? format->code() : std::string();
        // The two codes are easily swapped: "size" means the resulting route is too large, "file"
        // means the file itself is.
        showToast(this, code == "size" ? routeTooLargeText() : code == "file" ? routeFileTooLargeText() : routeNotReadText(),
                  kDefaultBarMs);
        co_return;
    }
    // Only the route is in the patch. It replaces the earlier profile and waypoints together,
    // while the checkpoints of the race stay as they are.
    Doc fields = Doc::object();
    fields["route"] = route;
    // The log entry follows a successful patch only, so the log never reports an import that was
    // not stored. It holds counts such as 31 points and 3 waypoints rather than the route itself.
    if (!_patch(fields) || !_repo) co_return;
    races::raceLog(*_repo, _raceId, "gpx", nullptr, races::routeLogAfter(route));
}

}  // namespace zelvori::screens
