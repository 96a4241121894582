/*
 * Runs the route tab as a user would: a test adds a race, opens the tab, writes a GPX file, lets a
 * faked file chooser answer with its path and presses the import button. It then compares the
 * labels, the stored race document and the log. The generated courses run due north in even steps,
 * so expected distances can be worked out from point counts. The race must exist and the screen be
 * open before a file is imported. Tests that concern only the display patch a route straight into
 * the repository instead.
 */
#include "screens/races/race_day_fixture.h"
#include "screens/races/race_widgets.h"
#include "testing/screenshot.h"
#include "tracking/track_import.h"

#include <QFile>
#include <cmath>
#include <numbers>
#include <zelvori/engine.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

constexpr double kLat = 67.85;
constexpr double kLon = 20.22;

// Latitude `metres` north of the start.
double northOf(double metres) { return kLat + metres / 6'371'000.0 * 180.0 / std::numbers::pi; }

// One track point, placed by its distance from the start. An empty ele means the point has no
// elevation at all, which is not the same as 0 m.
struct RoutePoint {
    double metres;
    std::optional<double> ele;
};

// Builds a GPX document with a single track segment; extra goes in front of the track and usually
// holds waypoints. Nine decimals of latitude are about 0.1 mm, so rounding in the text does not
// disturb the expected distances.
QString gpxText(const std::vector<RoutePoint>& pts, const QString& extra = {}) {
    QString s = QStringLiteral("<?xml version=\"1.0\"?><gpx version=\"1.1\">") + extra + QStringLiteral("<trk><trkseg>");
    for (const auto& p : pts) {
        s += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\">").arg(northOf(p.metres), 0, 'f', 9).arg(kLon, 0, 'f', 6);
        if (p.ele) s += QStringLiteral("<ele>%1</ele>").arg(*p.ele);
        s += QStringLiteral("</trkpt>");
    }
    return s + QStringLiteral("</trkseg></trk></gpx>");
}

// Makes n points and therefore n - 1 steps: line(31, 100) is 3000 m long, not 3100. The elevation
// swings between 370 and 430 m in a sine wave of about 57 points, so longer courses both climb and
// fall.
std::vector<RoutePoint> line(int n, double stepMetres, bool withEle = true) {
    std::vector<RoutePoint> pts;
    for (int i = 0; i < n; ++i) pts.push_back({i * stepMetres, withEle ? std::optional<double>(400 + 30 * std::sin(i / 9.0)) : std::nullopt});
    return pts;
}

// Adds files and the faked chooser to the race fixture. The order inside importFile matters:
// answer first, then count, then press.
struct RouteTab : tests::RaceDayTest {
    QString files = tests::tempDir(QStringLiteral("race-route-files"));

    // Returns the full path for importFile. The file is closed when f goes out of scope, so its
    // content is complete before the import can open it.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(files + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // The file chooser answers with `path` ("" as if cancelled).
    void chooseFile(const QString& path) {
        // The chooser asks later, after this function has returned, so the lambda holds its own
        // copy of the path.
        const std::string p = path.toStdString();
        messenger.answer(engine::kFileSelectorChannel, "openFile", [p](const engine::Value&) { return engine::Value(p); });
    }
    // Picks the file in the route tab and waits until the import has run.
    void importFile(RaceDetailScreen& s, const QString& path) {
        chooseFile(path);
        // Counting before the press makes the wait react to the call this press causes and not to
        // one from an earlier import.
        const std::size_t before = messenger.calls.size();
        press(s.content(), "gpxImport");
        tests::waitUntil([&] { return messenger.calls.size() > before; });
        // The call to the chooser is only the start: its answer resumes the import through the
        // event loop. A few rounds let the route be stored and the tab follow before the test
        // looks at them.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // Refers into the stored race, so it shows whatever is there at the time. Tests that compare
    // with an earlier state take a copy first. The race must exist.
    const Doc& route(const std::string& id) { return (*race(id))["route"]; }
};

}  // namespace

// Checks the empty tab as a manager first, then the same race with a route as a guide, who sees
// the route and its waypoints but no button to import or to add checkpoints.
TEST_F(RouteTab, WithoutRouteAndCheckpointsShowsTheHintsAndOnlyManagersImport) {
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Geplant","distance":""})");
    auto s = open(id, "route");
    EXPECT_EQ(text(s->content(), "routeStart"), QStringLiteral("Start: –"));
    EXPECT_EQ(text(s->content(), "routeDistance"), QStringLiteral("Distanz: –"));
    EXPECT_EQ(text(s->content(), "routeHint"), QStringLiteral("GPX-Import und Höhenprofil: über „Route importieren“."));
    EXPECT_EQ(text(s->content(), "segmentsNone"), QStringLiteral("Noch keine Checkpoints angelegt."));
    EXPECT_TRUE(visible(s->content(), "gpxImport"));
    EXPECT_FALSE(visible(s->content(), "routeCard"));

    // The route is patched in by hand, so this half tests the display without the importer.
    Doc r = Doc::parse(R"({"route":{"totalDistance":1.0,"elevGain":3,"elevLoss":1,"profile":[{"d":0.0,"ele":1},{"d":1.0,"ele":4}],
        "waypoints":[{"name":"Hütte","distFromStart":0.5}],"importedAt":1}})");
    repo->patch("races", id, r);
    switchRole(Role::guide);
    // Opened again after the change of role, so that the tab is built with the guide's rights.
    s = open(id, "route");
    EXPECT_FALSE(visible(s->content(), "gpxImport"));
    EXPECT_FALSE(visible(s->content(), "routeHint"));
    EXPECT_TRUE(visible(s->content(), "routeCard"));
    EXPECT_EQ(texts(s->content(), "waypointText"), QStringList{QStringLiteral("Hütte · 0.5 km")});
    EXPECT_FALSE(visible(s->content(), "waypointToCp")) << "only managers make checkpoints";
}

TEST_F(RouteTab, ImportStoresTheRouteLogsItAndTurnsWaypointsIntoCheckpoints) {
    const std::string id = addRaceWithTeam("Ready");
    // Four waypoints for four outcomes: a name is trimmed, a missing name becomes "?", an empty
    // one stays empty, and the one whose latitude is no number is dropped. Three remain, at 1000,
    // 3000 and 10 m.
    const QString wpts = QStringLiteral(R"(<wpt lat="%1" lon="20.22"><name> Hütte </name></wpt>)"
                                        R"(<wpt lat="%2" lon="20.22"><desc>ohne Namen</desc></wpt>)"
                                        R"(<wpt lat="%3" lon="20.22"><name></name></wpt><wpt lat="x" lon="1"><name>weg</name></wpt>)")
                             .arg(northOf(1000), 0, 'f', 9)
                             .arg(northOf(3000), 0, 'f', 9)
                             .arg(northOf(10), 0, 'f', 9);
    const QString path = writeFile(QStringLiteral("kurs.xml"), gpxText(line(31, 100), wpts).toUtf8());
    auto s = open(id, "route");
    importFile(*s, path);

    ASSERT_TRUE(route(id).is_object()) << "any extension is fine when the content is GPX";
    // 31 points have 30 steps of 100 m between them, which makes 3.0 km. The course is short
    // enough for the profile to keep all 31 points.
    EXPECT_EQ(route(id)["totalDistance"], 3.0);
    EXPECT_EQ(route(id)["profile"].size(), 31u);
    const Doc log = lastEvent(id, "log");
    EXPECT_EQ(log["action"], "gpx");
    EXPECT_EQ(log["after"].dump(), R"({"points":31,"waypoints":3})");
    EXPECT_TRUE(toastText().isEmpty());

    EXPECT_FALSE(visible(s->content(), "routeHint"));
    // Climb and descent are taken from the stored route instead of being spelled out, so this
    // checks that the chips repeat the stored figures, not how those are summed.
    EXPECT_EQ(texts(s->content(), "routeChip"),
              (QStringList{QStringLiteral("Distanz: 3.0 km"), QStringLiteral("↑ %1 m").arg(asText(route(id)["elevGain"]).c_str()),
                           QStringLiteral("↓ %1 m").arg(asText(route(id)["elevLoss"]).c_str())}));
    auto* profile = child<ElevationProfile>(s->content(), "routeProfile");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->profile(), route(id)["profile"]);
    // The waypoints keep the order of the file: the one at 10 m comes last although it is nearest
    // to the start, and its 0.01 km shows as 0.0.
    EXPECT_EQ(texts(s->content(), "waypointText"),
              (QStringList{QStringLiteral("Hütte · 1.0 km"), QStringLiteral("? · 3.0 km"), QStringLiteral(" · 0.0 km")}));

    // Twice the same waypoint: two checkpoints, two ids, the usual eleven keys.
    press(s->content(), "waypointToCp", 0);
    // Lets the tab catch up with the first patch, so the second press meets the buttons as they
    // are then.
    QApplication::processEvents();
    press(s->content(), "waypointToCp", 0);
    QApplication::processEvents();
    const Doc& cps = (*race(id))["checkpoints"];
    // The race comes with two checkpoints, Nord and Süd. The new ones are appended at 2 and 3,
    // although at 1.0 km they lie before both.
    ASSERT_EQ(cps.size(), 4u);
    EXPECT_EQ(cps[2]["name"], "Hütte");
    EXPECT_EQ(cps[3]["name"], "Hütte");
    EXPECT_NE(cps[2]["id"], cps[3]["id"]);
    for (const Doc* cp : {&cps[2], &cps[3]}) {
        std::vector<std::string> keys;
        for (const auto& [k, v] : cp->items()) keys.push_back(k);
        // Comparing vectors checks the order of the keys as well as their names, so a key added,
        // lost or moved in a checkpoint shows up here.
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "distFromStart", "distToNext", "dogDropAllowed", "hasDepot",
                                                  "handlerAllowed", "vetCheck", "mandatoryRest", "plannedRestMinutes", "notes"}));
        EXPECT_EQ((*cp)["distFromStart"], 1.0);
        EXPECT_TRUE((*cp)["distToNext"].is_null());
        EXPECT_EQ((*cp)["plannedRestMinutes"], 0);
        EXPECT_EQ((*cp)["notes"], "");
    }
    // The sections go by distance, not by position in the list: both Hütte entries at 1.0 km come
    // before Nord at 20 and Süd at 45.
    EXPECT_EQ(texts(s->content(), "segmentName"),
              (QStringList{QStringLiteral("Start → Hütte"), QStringLiteral("Hütte → Hütte"), QStringLiteral("Hütte → Nord"),
                           QStringLiteral("Nord → Süd"), QStringLiteral("Süd → Ziel")}));

    // A new import replaces profile and waypoints; the checkpoints stay.
    importFile(*s, writeFile(QStringLiteral("neu.gpx"), gpxText(line(3, 500)).toUtf8()));
    // Three points 500 m apart give 1.0 km, and this file has no waypoints, so the old ones must
    // be gone.
    EXPECT_EQ(route(id)["totalDistance"], 1.0);
    EXPECT_EQ(route(id)["profile"].size(), 3u);
    EXPECT_TRUE(route(id)["waypoints"].empty());
    EXPECT_EQ((*race(id))["checkpoints"].size(), 4u);
    EXPECT_FALSE(visible(s->content(), "waypointsTitle"));
    // One entry for each of the two imports; the two checkpoints made from a waypoint add none of
    // this kind.
    EXPECT_EQ(events(id, "log").size(), 2u);
}

// Imports five files into the same race one after another. Each replaces the last route, so the
// checks after an import concern that file alone.
TEST_F(RouteTab, ProfileSamplingAndElevations) {
    const std::string id = addRace(R"({"name":"Cup","status":"Geplant"})");
    auto s = open(id, "route");

    // A single point is a valid route: it has no step, so distance, climb and descent are 0, and
    // the profile holds just that point.
    importFile(*s, writeFile(QStringLiteral("one.gpx"), gpxText({{0, 512.0}}).toUtf8()));
    EXPECT_EQ(route(id)["totalDistance"], 0.0);
    EXPECT_EQ(route(id)["elevGain"], 0);
    EXPECT_EQ(route(id)["elevLoss"], 0);
    EXPECT_EQ(route(id)["profile"].dump(), R"([{"d":0.0,"ele":512.0}])");

    // With 279 points the profile still keeps each of them; one more and it is thinned, as the
    // next case shows.
    importFile(*s, writeFile(QStringLiteral("n279.gpx"), gpxText(line(279, 10)).toUtf8()));
    EXPECT_EQ(route(id)["profile"].size(), 279u);

    // 280 points: every second one (the last kept is index 278), then the end
    // when its distance differs at two decimals.
    importFile(*s, writeFile(QStringLiteral("n280.gpx"), gpxText(line(280, 10)).toUtf8()));
    // Indices 0, 2, ... 278 are 140 points, and the end at index 279 makes 141. At 10 m a step,
    // entry 139 is 2780 m or 2.78 km and the end is 2.79 km.
    ASSERT_EQ(route(id)["profile"].size(), 141u);
    EXPECT_EQ(route(id)["profile"][139]["d"], 2.78);
    EXPECT_EQ(route(id)["profile"][140]["d"], 2.79);
    // ... and none when the last step is too short to show at two decimals.
    std::vector<RoutePoint> shortEnd = line(280, 10);
    // Moves the end to 2781 m. That is 2.78 km at two decimals, the same as the point before it,
    // so 140 entries remain.
    shortEnd.back().metres = shortEnd[278].metres + 1;
    importFile(*s, writeFile(QStringLiteral("n280b.gpx"), gpxText(shortEnd).toUtf8()));
    EXPECT_EQ(route(id)["profile"].size(), 140u);

    importFile(*s, writeFile(QStringLiteral("flat.gpx"), gpxText(line(5, 100, false)).toUtf8()));
    // Without elevations the sums are 0 and not null, while the profile points carry null, so a
    // missing height cannot be taken for sea level.
    EXPECT_EQ(route(id)["elevGain"], 0);
    EXPECT_EQ(route(id)["elevLoss"], 0);
    for (const Doc& p : route(id)["profile"]) EXPECT_TRUE(p["ele"].is_null());
    EXPECT_EQ(events(id, "log").size(), 5u);
}

TEST_F(RouteTab, UnreadableAndOversizedFilesKeepTheEarlierRoute) {
    const std::string id = addRace(R"({"name":"Cup","status":"Beendet"})");
    auto s = open(id, "route");
    importFile(*s, writeFile(QStringLiteral("gut.gpx"), gpxText(line(3, 100)).toUtf8()));
    // A copy, since route() would follow any change and the comparison below would then always
    // hold.
    const Doc kept = route(id);
    ASSERT_TRUE(kept.is_object());

    struct Case { const char* what; QString path; };
    // The files are written while this array is built, except the last, whose path deliberately
    // leads nowhere. The second has a waypoint but no track point with a valid position, which is
    // not enough for a route. The binary one gives its length of 10 because its zero bytes would
    // otherwise end the text early.
    const Case cases[] = {
        {"not XML", writeFile(QStringLiteral("kaputt.gpx"), "<gpx><trk>")},
        {"no usable point", writeFile(QStringLiteral("leer.gpx"), R"(<gpx><wpt lat="1" lon="2"/><trkpt lat="x" lon="1"/></gpx>)")},
        {"binary", writeFile(QStringLiteral("bild.gpx"), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10))},
        {"gone", files + QStringLiteral("/fehlt.gpx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        importFile(*s, c.path);
        EXPECT_EQ(toastText(), QStringLiteral("Diese Datei konnte nicht als GPX gelesen werden."));
        EXPECT_EQ(route(id), kept);
        // The single entry belongs to the good import at the start; a refused file must not be
        // logged.
        EXPECT_EQ(events(id, "log").size(), 1u);
    }

    // Cancelling the chooser does nothing.
    const std::size_t before = repo->collection("races").at(id).dump().size();
    importFile(*s, QString());
    EXPECT_EQ(repo->collection("races").at(id).dump().size(), before);
}

TEST_F(RouteTab, TooLargeFilesAndRoutesSaySoWithTheLimit) {
    const std::string id = addRace(R"({"name":"Cup","status":"Geplant"})");
    auto s = open(id, "route");
    importFile(*s, writeFile(QStringLiteral("gut.gpx"), gpxText(line(3, 100)).toUtf8()));
    const Doc kept = route(id);
    ASSERT_TRUE(kept.is_object());

    // A long course whose file is large but whose stored route is small is read
    // (a comment stands in for the points of a 15-MB recording).
    QByteArray padded = gpxText(line(3, 100)).toUtf8();
    // 6 MB is far more than the 512 KB allowed for a route and far less than the 50 MB allowed for
    // a file. The import succeeding shows that the smaller limit is not applied to the file.
    padded.insert(padded.indexOf("<trk>"), "<!--" + QByteArray(6 * 1024 * 1024, ' ') + "-->");
    importFile(*s, writeFile(QStringLiteral("lang.gpx"), padded));
    EXPECT_EQ(list(route(id), "profile").size(), 3u);
    EXPECT_EQ(events(id, "log").size(), 2u);
    // The second import has replaced the route, so the refusals below are measured against this
    // copy.
    const Doc kept2 = route(id);

    // One padded with zeros (sparse, so the disk stays empty) past what any
    // track file may be is refused unread.
    QFile sparse(files + QStringLiteral("/gross.gpx"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    sparse.write(gpxText(line(3, 100)).toUtf8());
    // One byte past the limit. The file begins with a valid course, so only its size can be the
    // reason for the refusal.
    ASSERT_TRUE(sparse.resize(tracking::kMaxTrackFileBytes + 1));
    sparse.close();
    // Small enough to read, but its waypoints would not fit the race document.
    QString waypoints;
    // 512 KB shared by 20,000 waypoints leave about 26 bytes for each, less than the key
    // distFromStart and a name such as "Wegpunkt 12345" take together. The remainder keeps the
    // positions within the 200 m of the track.
    for (int i = 0; i < 20'000; ++i)
        waypoints += QStringLiteral(R"(<wpt lat="%1" lon="%2"><name>Wegpunkt %3</name></wpt>)").arg(northOf(i % 200)).arg(kLon).arg(i);
    const QByteArray crowded = gpxText(line(3, 100), waypoints).toUtf8();
    // The same waypoints before a broken rest: refused by the waypoints, so the
    // rest was never read.
    const QByteArray crowdedThenBroken = "<gpx>" + waypoints.toUtf8() + "<trk><trkseg><trkpt lat=";

    struct Case { const char* what; QString path; QString message; };
    // The limits are written out as 50 MB and 512 KB, so changing either constant makes these
    // cases fail until the texts are adjusted.
    const Case cases[] = {
        {"past any track file", sparse.fileName(), QStringLiteral("Die Datei ist zu groß (höchstens 50 MB).")},
        {"too many waypoints", writeFile(QStringLiteral("voll.gpx"), crowded),
         QStringLiteral("Die Route ist mit ihren Wegpunkten zu groß (höchstens 512 KB).")},
        {"too many waypoints, broken after them", writeFile(QStringLiteral("voll2.gpx"), crowdedThenBroken),
         QStringLiteral("Die Route ist mit ihren Wegpunkten zu groß (höchstens 512 KB).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        importFile(*s, c.path);
        EXPECT_EQ(toastText(), c.message);
        EXPECT_EQ(route(id), kept2);
        EXPECT_EQ(events(id, "log").size(), 2u);
    }
}

// Gives the race and its route different lengths, 80 and 42.3 km, so a label that reads the wrong
// one is noticed.
TEST_F(RouteTab, DistanceInTheUserUnitsSectionsInKilometres) {
    const std::string id = addRaceWithTeam("Ready");
    Doc fields = Doc::object();
    fields["distance"] = 80;
    fields["location"] = "Kiruna";
    fields["route"] = Doc::parse(R"({"totalDistance":42.3,"elevGain":120,"elevLoss":80,"profile":[{"d":0.0,"ele":400},
        {"d":20.0,"ele":520},{"d":42.3,"ele":440}],"waypoints":[{"name":"Nord","distFromStart":20.0}],"importedAt":1})");
    repo->patch("races", id, fields);
    AppSettings::instance().setUnits("us");
    auto s = open(id, "route");
    EXPECT_EQ(text(s->content(), "routeStart"), QStringLiteral("Start: Kiruna"));
    // 80 km are 49.7 miles, written with a decimal comma. The chips below stay in kilometres with
    // the stored decimal point.
    EXPECT_EQ(text(s->content(), "routeDistance"), QStringLiteral("Distanz: 49,7 mi"));
    EXPECT_EQ(texts(s->content(), "routeChip").value(0), QStringLiteral("Distanz: 42.3 km"));
    EXPECT_EQ(texts(s->content(), "routeChip").value(1), QStringLiteral("↑ 120 m"));
    // With checkpoints at 20 and 45 km and the finish at 80, the sections are 20, 45 - 20 = 25 and
    // 80 - 45 = 35 km. The length of the route plays no part.
    EXPECT_EQ(texts(s->content(), "segmentLength"),
              (QStringList{QStringLiteral("20.0 km"), QStringLiteral("25.0 km"), QStringLiteral("35.0 km")}));
    EXPECT_EQ(texts(s->content(), "waypointText"), QStringList{QStringLiteral("Nord · 20.0 km")});

    // Without a race distance: the last section has no length and the line
    // falls back to the last checkpoint.
    AppSettings::instance().setUnits("metric");
    fields = Doc::object();
    fields["distance"] = "";
    repo->patch("races", id, fields);
    // The screen is not opened again here: the open tab has to follow the changed race by itself.
    QApplication::processEvents();
    EXPECT_EQ(text(s->content(), "routeDistance"), QStringLiteral("Distanz: 45,0 km"));
    EXPECT_EQ(texts(s->content(), "segmentLength"),
              (QStringList{QStringLiteral("20.0 km"), QStringLiteral("25.0 km"), QStringLiteral("–")}));
}

TEST_F(RouteTab, Screenshot) {
    const std::string id = addRaceWithTeam("Ready");
    auto s = open(id, "route");
    const QString wpts = QStringLiteral(R"(<wpt lat="%1" lon="20.22"><name>Nord</name></wpt><wpt lat="%2" lon="20.22"><name>Süd</name></wpt>)")
                             .arg(northOf(20000), 0, 'f', 9)
                             .arg(northOf(45000), 0, 'f', 9);
    std::vector<RoutePoint> pts;
    // 601 points 100 m apart make 60 km. A long wave and a short one are added for a lively
    // profile between 235 and 525 m.
    for (int i = 0; i <= 600; ++i) pts.push_back({i * 100.0, 380 + 120 * std::sin(i / 60.0) + 25 * std::sin(i / 7.0)});
    importFile(*s, writeFile(QStringLiteral("polar.gpx"), gpxText(pts, wpts).toUtf8()));
    // Distance and place are patched after the import, and the card must still be there
    // afterwards, since a patch leaves the fields it does not name alone.
    Doc fields = Doc::object();
    fields["distance"] = 60;
    fields["location"] = "Kiruna";
    repo->patch("races", id, fields);
    QApplication::processEvents();
    ASSERT_TRUE(visible(s->content(), "routeCard"));
    s->resize(480, 960);
    // The new size takes effect in the layout before the picture is taken.
    QApplication::processEvents();
    tests::saveScreenshot(s.get(), QStringLiteral("race_route_tab"));
}
