/*
 * Checks the finished run analysis as a user sees it: titles, figure texts, cards and their order,
 * chart geometry and saved screenshots. Most tests start from a plain run document, change a few
 * fields, store it in the fixture's repository and build a screen from the returned id; the race
 * test hands a document straight to the screen instead. The labels are then found by object name
 * and compared with the expected German text. Speeds and paces can be worked out from the distance
 * and duration in the documents. Tests that measure sizes or visibility must show the widget
 * first. Cloud settings are shared by the process, so the fixture sets and resets them.
 */
#include "screens/training/training_analysis_screen.h"

#include "core/cloud_settings.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "emulator_fixture.h"
#include "screens/common/page_stack.h"
#include "screens/dogs/dog_km_card.h"
#include "screens/tracking/tile_layer.h"
#include "screens/tracking/track_map.h"
#include "screens/training/team_graphic.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"
#include "training/gespanne.h"
#include "testing/doc_json.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>
#include <numbers>

using namespace zelvori;
using namespace zelvori::screens;
using Figures = std::vector<std::pair<QString, QString>>;

namespace {

using zelvori::tests::j;

// Degrees of latitude in one kilometre on a sphere of radius 6371 km, about 0.00899. Multiplying
// kilometres by it gives a step to the north; a step to the east needs the extra cosine used
// below.
constexpr double kDegPerKm = 180.0 / (6371.0 * std::numbers::pi);
constexpr long long kStart = 1762070400000LL;  // 02.11.2025 08:00 UTC

// A loop of `km` starting at 67.85° N: one point each 100 m, `kmh`
// throughout, the elevation rising and falling by 60 m.
Doc trackOf(double km, double kmh, bool times = true, bool ele = true, double swing = 0) {
    Doc track = Doc::array();
    // Counts the 100 m segments, not the points. The loop runs to n inclusive, so 3 km gives 30
    // segments and 31 points. Rounding keeps a product just below a whole number from losing a
    // segment.
    const int n = int(std::lround(km * 10));
    double lat = 67.85, lon = 20.22;
    // Elapsed time is summed as a double and rounded when stored, so rounding errors do not add
    // up. At 16 km/h a segment takes 22,500 ms, and 200 of them make the 75 minutes that gpsRun
    // states. The swing has to stay well below the speed, or the divisor could reach zero and
    // times would stop rising.
    double ms = 0;
    for (int i = 0; i <= n; ++i) {
        const double at = i * 0.1;
        Doc p{{"lat", lat}, {"lon", lon}};
        // With a swing the speed rises and falls around `kmh` (slower uphill).
        if (i > 0) ms += 0.1 / (kmh - swing * std::cos(at / 3.0) + swing * 0.3 * std::sin(at * 2.1)) * 3600000.0;
        if (times) p["t"] = kStart + static_cast<long long>(std::llround(ms));
        // Starts at 400 m and moves between 340 and 460 m. The US units test relies on that upper
        // bound for its range in feet.
        if (ele) p["ele"] = 400.0 + 60.0 * std::sin(at / 3.0);
        track.push_back(p);
        // The heading makes one full turn over the whole distance, which brings the track back
        // close to its start whatever length is asked for.
        const double heading = at / km * 2 * std::numbers::pi;
        lat += 0.1 * std::cos(heading) * kDegPerKm;
        // Meridians lie closer together in the north, so the same distance spans more degrees of
        // longitude. At 67.85° the cosine is about 0.377, which turns 0.1 km into roughly 0.0024°
        // instead of 0.0009°.
        lon += 0.1 * std::sin(heading) * kDegPerKm / std::cos(lat * std::numbers::pi / 180.0);
    }
    return track;
}

// Adds four dogs before each test and keeps their ids for the documents built below. Aki is the
// one dog stored with the leader flag, which is why the expected texts carry a medal after that
// name and not after Balu's, though both run in front.
struct AnalysisTest : tests::TrainingScreensTest {
    std::string aki, balu, cora, dina;

    AnalysisTest() {
        // No tile server: the maps of these tests ask nobody for tiles.
        CloudSettings none;
        none.tileBase.clear();
        CloudSettings::setCurrent(none);
        aki = addDog(R"({"name":"Aki","leader":true})");
        balu = addDog(R"({"name":"Balu"})");
        cora = addDog(R"({"name":"Cora"})");
        dina = addDog(R"({"name":"Dina"})");
    }

    // The settings are static and would outlive the test, so the defaults are put back here. This
    // also undoes the tile server that the screenshot test sets for itself.
    ~AnalysisTest() override { CloudSettings::setCurrent(CloudSettings()); }

    // The baseline document: 15 km in 45 minutes, which gives 20 km/h and 3:00 per kilometre. It
    // has no track, top speed, notes or weather, so a card that depends on one of these must be
    // missing or show its fallback text until a test adds the field.
    Doc manualRun() {
        Doc run{{"kind", "Training"}, {"status", "durchgeführt"}, {"date", "2025-11-02"}, {"time", "09:30"},
                {"teamName", "Rotes Team"}, {"distKm", 15}, {"durationMin", 45}, {"dogIds", {aki, balu, cora, dina}},
                {"slots", {{"leaderL", aki}, {"leaderR", balu}, {"team", Doc::array()}, {"wheelL", cora}, {"wheelR", dina}}}};
        return run;
    }

    // Extends the manual run with a recorded track and the optional fields. The 20 km in 75
    // minutes agree with the track's steady 16 km/h, while the stored top speed of 24.5 differs on
    // purpose, so a test can tell which source was shown. The second equipment id has no document
    // in the repository.
    Doc gpsRun() {
        Doc run = manualRun();
        run["distKm"] = 20.0;
        run["durationMin"] = 75;
        run["maxKmh"] = 24.5;
        run["track"] = trackOf(20, 16);
        run["route"] = "Seenrunde über den Hofberg";
        run["equipIds"] = {"s1", "gone"};
        run["tempC"] = -3;
        run["wind"] = "Leicht";
        run["snow"] = "Pulver";
        run["trailState"] = "Gut gespurt";
        run["weather"] = j(R"({"tmin":-28,"tmax":-12,"wind":"Stark","precip":"schnee","trail":"Gut"})");
        run["note"] = "Aki zog am Ende etwas nach links.";
        run["resultNote"] = "Gleichmäßiges Tempo.";
        return run;
    }

    // Returns the new document's id, which is what the screen's constructor takes. Changes made to
    // the local document afterwards need another call to be stored.
    std::string store(const Doc& run) { return repo->add("trainings", run); }

    // Gives an empty string for a null card and for a missing label alike. Tests use this to check
    // that a label is absent, so such a check cannot tell a missing label from an empty one.
    static QString text(const QWidget* root, const char* name) {
        auto* l = root ? root->findChild<QLabel*>(QString::fromUtf8(name)) : nullptr;
        return l ? l->text() : QString();
    }
    // Collects the labels sharing one object name, as table cells and tiles do. A null root gives
    // an empty list, so the size or list comparison in the test fails instead of the test
    // crashing.
    static QStringList texts(const QWidget* root, const char* name) {
        QStringList out;
        if (root)
            for (auto* l : root->findChildren<QLabel*>(QString::fromUtf8(name))) out << l->text();
        return out;
    }
    // Looks a value up by its caption, so a test need not know the position of the figure. The
    // fallback differs from the dash that the screen shows for an unknown value, which keeps "no
    // such figure" apart from "figure without a value".
    static QString valueOf(const Figures& f, const QString& caption) {
        for (const auto& [v, c] : f)
            if (c == caption) return v;
        return QStringLiteral("<none>");
    }
    static QString titleOf(const QWidget* card) { return text(card, "cardTitle"); }

    // Shows the widget and lets pending layout events run, because sizes, column positions and
    // isVisible() mean little before that. The assertion returns from this helper alone; the
    // calling test carries on after a failure.
    void showAt(QWidget& w, int width, int height = 900) {
        w.resize(width, height);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QApplication::processEvents();
    }
};

}  // namespace

// Covers a run entered without a recording: figures come from the stored distance and duration,
// and cards with nothing to show are left out.
TEST_F(AnalysisTest, RunRecordedByHandShowsFiguresWithoutTrack) {
    TrainingAnalysisScreen screen(*repo, store(manualRun()));
    showAt(screen, 480);
    EXPECT_EQ(screen.titleText(), "Auswertung · 02.11.2025");
    auto* header = screen.findChild<QLabel*>(QStringLiteral("headerLine"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "Training · Rotes Team · 09:30 Uhr");
    EXPECT_TRUE(header->styleSheet().contains(ZelvColors::light().muted.name()));

    const Figures keys = TrainingAnalysisScreen::figures(screen.findChild<QWidget*>(QStringLiteral("keyFigures")));
    // Compared as a whole list, so order and number count too: an extra figure, such as a climb
    // without a track, fails the test. The speed is 15 km / 0.75 h = 20 and the pace 45 min / 15 =
    // 3:00.
    const Figures want = {{"15,00 km", "Distanz"}, {"0:45 h", "Gesamtzeit"}, {"20,0 km/h", "Ø-Geschwindigkeit"},
                          {"3:00 /km", "Ø-Pace"},  {"4", "Hunde"}};
    EXPECT_EQ(keys, want);

    QWidget* route = screen.card(QStringLiteral("routeCard"));
    // A run without a track still gets its route card, with this sentence in place of a map.
    EXPECT_EQ(text(route, "noGps"), "Keine GPS-Daten: Dieses Training wurde ohne Aufzeichnung erfasst (nur Kennzahlen).");
    EXPECT_FALSE(route->findChild<TrackMap*>());
    const Figures routeFigures = TrainingAnalysisScreen::figures(route);
    EXPECT_EQ(routeFigures, (Figures{{"15,00", "km"}, {"0:45 h", "Dauer"}}));  // no moving time or pause

    QWidget* speed = screen.card(QStringLiteral("speedCard"));
    EXPECT_EQ(titleOf(speed), "Geschwindigkeit (km/h)");
    EXPECT_EQ(text(speed, "noSpeed"), "Kein Geschwindigkeitsverlauf: keine Zeitstempel aufgezeichnet.");
    // With neither a stored top speed nor a track there is no maximum, and a dash stands in its
    // place. The average still comes from distance and duration.
    EXPECT_EQ(TrainingAnalysisScreen::figures(speed), (Figures{{"20,0", "km/h Ø"}, {"–", "km/h max"}, {"0:45 h", "Dauer"}}));
    EXPECT_FALSE(speed->findChild<RunChart*>());

    // card() gives null for a card that was not built, so these checks are about existence and not
    // about visibility.
    EXPECT_FALSE(screen.card(QStringLiteral("elevCard")));
    EXPECT_FALSE(screen.card(QStringLiteral("summaryCard"))->findChild<QWidget*>(QStringLiteral("splitTable")));
    EXPECT_EQ(text(screen.card(QStringLiteral("notesCard")), "noNotes"), "Keine Notizen erfasst.");
    EXPECT_FALSE(screen.card(QStringLiteral("weatherCard")));
    EXPECT_FALSE(screen.card(QStringLiteral("resultCard")));
    EXPECT_FALSE(screen.card(QStringLiteral("unitsCard")));
}

TEST_F(AnalysisTest, TitlesDurationsAndAMissingRun) {
    // Each row lists the fields to change on the manual run, then the title, duration and header
    // expected from them. Fields that a row leaves out keep the values of manualRun.
    struct Case { const char* what; Doc changes; const char* title; const char* duration; const char* header; };
    // 95 minutes read as 1:35 h, and a missing duration as a dash. A date that does not have three
    // parts is shown as stored, and a missing one leaves the title with its separator. Empty parts
    // drop out of the header line together with their dots, and an empty kind reads "Training".
    const Case cases[] = {
        {"95 minutes", j(R"({"date":"2024-03-05","durationMin":95})"), "Auswertung · 05.03.2024", "1:35 h", "Training · Rotes Team · 09:30 Uhr"},
        {"no duration", j(R"({"durationMin":null,"kind":"","time":""})"), "Auswertung · 02.11.2025", "–", "Training · Rotes Team"},
        {"date in two parts", j(R"({"date":"2025-11","teamName":"","kind":"Tour"})"), "Auswertung · 2025-11", "0:45 h", "Tour · 09:30 Uhr"},
        {"no date", j(R"({"date":null})"), "Auswertung · ", "0:45 h", "Training · Rotes Team · 09:30 Uhr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc run = manualRun();
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
            // A null in the row means that the field is absent from the stored run, so the key is
            // erased rather than stored as null.
            if (it.value().is_null()) run.erase(it.key());
            else run[it.key()] = it.value();
        }
        TrainingAnalysisScreen screen(*repo, store(run));
        EXPECT_EQ(screen.titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(text(&screen, "headerLine"), QString::fromUtf8(c.header));
        const Figures keys = TrainingAnalysisScreen::figures(screen.findChild<QWidget*>(QStringLiteral("keyFigures")));
        EXPECT_EQ(valueOf(keys, "Gesamtzeit"), QString::fromUtf8(c.duration));
    }
    // An id that is not in the repository must give an empty screen with the bare title, no cards
    // and no figures, not a crash.
    TrainingAnalysisScreen missing(*repo, "nope");
    EXPECT_EQ(missing.titleText(), "Auswertung");
    EXPECT_FALSE(missing.hasDocument());
    EXPECT_TRUE(missing.cardOrder().isEmpty());
    EXPECT_FALSE(missing.findChild<QWidget*>(QStringLiteral("keyFigures")));
}

TEST_F(AnalysisTest, PositionsWithoutTimesDrawTheMapButNoProfile) {
    Doc run = manualRun();
    // Three kilometres with neither times nor elevations: 30 segments, hence the 31 points
    // expected on the map.
    run["track"] = trackOf(3, 12, false, false);
    TrainingAnalysisScreen screen(*repo, store(run));
    showAt(screen, 480);
    auto* map = screen.card(QStringLiteral("routeCard"))->findChild<TrackMap*>();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->points().size(), 31u);
    EXPECT_TRUE(map->markers().empty());
    EXPECT_TRUE(text(&screen, "noGps").isEmpty());
    // The map keeps a 3:2 shape at the width it is given. The tolerance leaves room for whole
    // pixels.
    EXPECT_NEAR(double(map->width()) / map->height(), 1.5, 0.02);
    // The wording differs from that of a run without any track, which speaks of missing timestamps
    // only. The second half of the test expects this same text when elevations are present, so it
    // hangs on the missing times.
    EXPECT_EQ(text(screen.card(QStringLiteral("speedCard")), "noSpeed"), "Für Profile fehlen Zeit- und Höhendaten im Track.");
    EXPECT_FALSE(screen.card(QStringLiteral("elevCard")));

    // Elevations alone give the elevation card but still no speed curve.
    run["track"] = trackOf(3, 12, false, true);
    TrainingAnalysisScreen withEle(*repo, store(run));
    ASSERT_TRUE(withEle.card(QStringLiteral("elevCard")));
    EXPECT_EQ(text(withEle.card(QStringLiteral("speedCard")), "noSpeed"), "Für Profile fehlen Zeit- und Höhendaten im Track.");
}

TEST_F(AnalysisTest, GpsRunFiguresSplitsAndCharts) {
    // Stored under the first id in the run's equipment list, so that one name can be resolved
    // while the other id finds nothing.
    repo->put("equipment", "s1", j(R"({"name":"Tourenschlitten","type":"Schlitten"})"));
    TrainingAnalysisScreen screen(*repo, store(gpsRun()));
    showAt(screen, 480);

    const Figures keys = TrainingAnalysisScreen::figures(screen.findChild<QWidget*>(QStringLiteral("keyFigures")));
    EXPECT_EQ(valueOf(keys, "Distanz"), "20,00 km");
    // 20 km in 1.25 h is 16 km/h, and 75 min / 20 is 3.75 min, written as 3:45.
    EXPECT_EQ(valueOf(keys, "Ø-Geschwindigkeit"), "16,0 km/h");
    EXPECT_EQ(valueOf(keys, "Ø-Pace"), "3:45 /km");
    EXPECT_EQ(valueOf(keys, "Equipment"), "Tourenschlitten");  // the unknown id is skipped
    // Only the presence of the two elevation figures is checked here, since their values are
    // measured on the track. Exact numbers follow below with a stored climb.
    EXPECT_NE(valueOf(keys, "Höhengewinn"), "<none>");
    EXPECT_NE(valueOf(keys, "Max. Höhe"), "<none>");

    QWidget* route = screen.card(QStringLiteral("routeCard"));
    EXPECT_EQ(text(route, "routeName"), "Seenrunde über den Hofberg");
    const Figures rf = TrainingAnalysisScreen::figures(route);
    // The track moves in each of its segments, so the whole 75 minutes count as moving and nothing
    // is left for the pause.
    EXPECT_EQ(valueOf(rf, "Bewegung"), "1:15 h");
    EXPECT_EQ(valueOf(rf, "Pause"), "0:00 h");

    // The stored top speed wins over the track's.
    EXPECT_EQ(valueOf(TrainingAnalysisScreen::figures(screen.card(QStringLiteral("speedCard"))), "km/h max"), "24,5");
    auto* speedChart = screen.card(QStringLiteral("speedCard"))->findChild<RunChart*>();
    ASSERT_TRUE(speedChart);
    EXPECT_EQ(speedChart->height(), RunChart::kHeight);
    EXPECT_EQ(speedChart->painter().color(), QColor::fromRgba(0xFF3B9EFF));

    QWidget* elev = screen.card(QStringLiteral("elevCard"));
    ASSERT_TRUE(elev);
    EXPECT_EQ(titleOf(elev), "Höhenprofil (m)");
    const Figures ef = TrainingAnalysisScreen::figures(elev);
    // Stops the test before the indexed reads below if the card has fewer figures. Climb and
    // descent are the third and fourth and carry an arrow before the number.
    ASSERT_EQ(ef.size(), 4u);
    EXPECT_TRUE(ef[2].first.startsWith("↑ "));
    EXPECT_TRUE(ef[3].first.startsWith("↓ "));
    EXPECT_EQ(elev->findChild<RunChart*>()->painter().color(), ZelvColors::light().accent2);

    // A run saved from a track file keeps its summary's climb: the analysis shows
    // that figure, as the import card did, not one measured again on the thinned track.
    Doc imported = gpsRun();
    // With stored totals the figures must be exactly these, both in the key figures and in the
    // elevation card. The two places have to agree on which source they use.
    imported["elevGain"] = 239;
    imported["elevLoss"] = 236;
    TrainingAnalysisScreen again(*repo, store(imported));
    EXPECT_EQ(valueOf(TrainingAnalysisScreen::figures(again.findChild<QWidget*>(QStringLiteral("keyFigures"))), "Höhengewinn"), "239");
    const Figures saved = TrainingAnalysisScreen::figures(again.card(QStringLiteral("elevCard")));
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[2].first, "↑ 239");
    EXPECT_EQ(saved[3].first, "↓ 236");

    // 20 km: the splits 1 to 15 only.
    QWidget* table = screen.card(QStringLiteral("summaryCard"))->findChild<QWidget*>(QStringLiteral("splitTable"));
    ASSERT_TRUE(table);
    EXPECT_EQ(texts(table, "splitHead"), (QStringList{"Split", "Ø km/h", "Max km/h"}));
    const QStringList cells = texts(table, "splitCell");
    // Fifteen rows of three columns. The cells come as one flat list, row by row, so index 42 is
    // the first cell of the fifteenth row (14 × 3) and index 1 the average of the first split.
    ASSERT_EQ(cells.size(), 45);
    EXPECT_EQ(cells[0], "1");
    EXPECT_EQ(cells[1], "16,0");
    EXPECT_EQ(cells[42], "15");

    // The note on the result comes first and the general note after it, with an empty line
    // between. Both have to be filled for that separator to be seen.
    EXPECT_EQ(text(screen.card(QStringLiteral("notesCard")), "notesText"), "Gleichmäßiges Tempo.\n\nAki zog am Ende etwas nach links.");
}

// Checks that units change at display time: the stored run stays in kilometres and metres while
// titles, figures and table cells switch.
TEST_F(AnalysisTest, UsUnitsConvertSpeedsPaceAndElevation) {
    AppSettings::instance().setUnits("us");
    Doc run = gpsRun();
    run.erase("maxKmh");
    TrainingAnalysisScreen screen(*repo, store(run));
    const Figures keys = TrainingAnalysisScreen::figures(screen.findChild<QWidget*>(QStringLiteral("keyFigures")));
    // 20 km × 0.6214 is 12.43 miles. The same factor turns 16 km/h into 9.94 mph, shown as 9,9,
    // and 3.75 min per km becomes 6.035 min per mile, or 6:02. The decimal comma stays, as it
    // belongs to the language and not to the units.
    EXPECT_EQ(valueOf(keys, "Distanz"), "12,43 mi");
    EXPECT_EQ(valueOf(keys, "Ø-Geschwindigkeit"), "9,9 mph");
    EXPECT_EQ(valueOf(keys, "Ø-Pace"), "6:02 /mi");
    EXPECT_EQ(titleOf(screen.card(QStringLiteral("speedCard"))), "Geschwindigkeit (mph)");
    EXPECT_EQ(titleOf(screen.card(QStringLiteral("elevCard"))), "Höhenprofil (ft)");
    // The second figure is the highest point, read as a whole number. toInt gives 0 for text that
    // is no plain integer, so a stray unit or separator in the figure would fail the lower bound
    // below.
    const Figures ef = TrainingAnalysisScreen::figures(screen.card(QStringLiteral("elevCard")));
    // 460 m at the top of the smoothed track is about 1509 ft.
    EXPECT_GT(ef[1].first.toInt(), 1450);
    EXPECT_LT(ef[1].first.toInt(), 1520);
    QWidget* table = screen.card(QStringLiteral("summaryCard"))->findChild<QWidget*>(QStringLiteral("splitTable"));
    const QStringList cells = texts(table, "splitCell");
    EXPECT_EQ(cells[0], "1");  // split numbers stay kilometres
    EXPECT_EQ(cells[1], "9,9");
    EXPECT_EQ(texts(table, "splitHead")[1], "Ø mph");
    // The chart's values are converted too.
    const auto* chart = screen.card(QStringLiteral("speedCard"))->findChild<RunChart*>();
    const auto g = chart->painter().geometry(QSizeF(300, 140));
    ASSERT_FALSE(g.empty());
    // The distance per dog goes through the same conversion as the key figure and must show the
    // same number.
    EXPECT_EQ(text(screen.card(QStringLiteral("lineupCard")), "kmPerDog"), "Jeder Hund: 12,43 mi");
}

TEST_F(AnalysisTest, MovingTimeCountsOnlyTheSegmentsThatMoved) {
    // Every second point lacks its time; a standstill of 20 min in the middle.
    Doc track = Doc::array();
    // Milliseconds since the start, where -1 marks a point that gets no time at all. The entries
    // pair up by index with the kilometres in the next array.
    const long long t[] = {0, -1, 240000, 480000, -1, 1680000, 1920000, -1, 2160000};
    const double km[] = {0, 0.5, 1, 2, 2, 2, 3, 3.5, 4};
    for (size_t i = 0; i < std::size(t); ++i) {
        // The points run due north on one meridian, so a distance in kilometres turns into
        // latitude with a single factor and each leg has exactly the length listed.
        Doc p{{"lat", 67.85 + km[i] * kDegPerKm}, {"lon", 20.22}};
        if (t[i] >= 0) p["t"] = kStart + t[i];
        track.push_back(p);
    }
    Doc run = manualRun();
    run["track"] = track;
    TrainingAnalysisScreen screen(*repo, store(run));
    const Figures rf = TrainingAnalysisScreen::figures(screen.card(QStringLiteral("routeCard")));
    // Moving: 2→3 (4 min, 1 km) and 5→6 (4 min, 1 km); 36 min recorded.
    EXPECT_EQ(valueOf(rf, "Bewegung"), "0:08 h");
    // The pause is the recorded 36 minutes less the 8 that moved, not the 20 minutes of
    // standstill: legs with an untimed end do not count as moving. The stored duration of 45
    // minutes plays no part, or the result would be 0:37.
    EXPECT_EQ(valueOf(rf, "Pause"), "0:28 h");
}

// Tests the painter without a screen. The size 216 × 140 leaves a plot of 200 × 124 inside a
// margin of 8, so the expected coordinates come out as whole numbers.
TEST_F(AnalysisTest, ChartPainterScalesBreaksAndFills) {
    const QColor blue = QColor::fromRgba(0xFF3B9EFF);
    // Equal speeds: a flat line on the lowest grid line.
    RunChartPainter flat({0, 1, 2, 4}, {std::nullopt, 12.0, 12.0, 12.0}, blue, Qt::gray);
    // x runs from 8 to 208 in proportion to the largest x, here 4: the values at 1, 2 and 4 land
    // on 58, 108 and 208. The empty first value takes no point but still keeps its place on the
    // axis.
    auto g = flat.geometry(QSizeF(216, 140));
    ASSERT_EQ(g.grid.size(), 3u);
    // Three grid lines at the top, the middle and the bottom of the plot: 8, 8 + 62 and 8 + 124.
    EXPECT_EQ(g.grid[0], QLineF(8, 8, 208, 8));
    EXPECT_EQ(g.grid[1], QLineF(8, 70, 208, 70));
    EXPECT_EQ(g.grid[2], QLineF(8, 132, 208, 132));
    ASSERT_EQ(g.pieces.size(), 1u);
    EXPECT_EQ(g.pieces[0], (QPolygonF{QPointF(58, 132), QPointF(108, 132), QPointF(208, 132)}));

    // A gap breaks the line; the range spans lowest to highest.
    RunChartPainter gap({0, 1, 2, 3, 4}, {10.0, 20.0, std::nullopt, 30.0, 10.0}, blue, Qt::gray);
    g = gap.geometry(QSizeF(216, 140));
    ASSERT_EQ(g.pieces.size(), 2u);
    // The range is 10 to 30, so 10 sits at the bottom (132), 20 halfway (70) and 30 at the top
    // (8). The missing value at x = 2 splits the line into two pieces.
    EXPECT_EQ(g.pieces[0], (QPolygonF{QPointF(8, 132), QPointF(58, 70)}));
    EXPECT_EQ(g.pieces[1], (QPolygonF{QPointF(158, 8), QPointF(208, 132)}));
    // The area runs down from the last point and back to the first one's x.
    const QRectF box = g.area.boundingRect();
    EXPECT_EQ(box, QRectF(8, 8, 200, 124));
    EXPECT_TRUE(g.area.contains(QPointF(180, 120)));
    // x = 100 lies between the two pieces, which end at 58 and start again at 158. The filled area
    // covers the gap even though the line breaks there.
    EXPECT_TRUE(g.area.contains(QPointF(100, 128)));

    // Fewer than two values: nothing, not even the grid.
    EXPECT_TRUE(RunChartPainter({0, 1}, {5.0, std::nullopt}, blue, Qt::gray).geometry(QSizeF(200, 140)).grid.empty());
    // All x at 0: divided by 1, not by 0.
    g = RunChartPainter({0, 0}, {1.0, 2.0}, blue, Qt::gray).geometry(QSizeF(216, 140));
    // Both points share x = 8, and the higher value still reaches the top of the plot. Dividing by
    // the largest x of 0 would have given no usable coordinate.
    EXPECT_EQ(g.pieces[0][1], QPointF(8, 8));

    // Changed x values and another grid colour alone do not ask for a repaint; the values and the
    // line colour do, as the next two checks show.
    EXPECT_FALSE(flat.shouldRepaint(RunChartPainter({9}, {std::nullopt, 12.0, 12.0, 12.0}, blue, Qt::red)));
    EXPECT_TRUE(flat.shouldRepaint(RunChartPainter({0, 1, 2, 4}, {12.0}, blue, Qt::gray)));
    EXPECT_TRUE(flat.shouldRepaint(RunChartPainter({0, 1, 2, 4}, {std::nullopt, 12.0, 12.0, 12.0}, Qt::red, Qt::gray)));

    // Drawn: line pixels in the colour, the area lightly filled.
    QImage img(216, 140, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read back from the image.
        QPainter p(&img);
        gap.paint(p, img.size());
    }
    // The exact middle of the first piece, between (8, 132) and (58, 70). The line colour has a
    // red part of 59 against 255 for the white ground, so a value under 150 means that the line
    // was drawn here.
    const QColor onLine = img.pixelColor(33, 101);
    EXPECT_LT(onLine.red(), 150);
    // A point below the second piece. Its red part must be lower than white but stay above 200,
    // which bounds the fill from both sides: it has to be there and it has to be faint.
    const QColor inArea = img.pixelColor(180, 125);
    EXPECT_LT(inArea.red(), 250);
    EXPECT_GT(inArea.red(), 200);
}

// Three sources for the lineup: stored slots, labelled positions when there are no slots, and the
// plain sentence when neither names a dog.
TEST_F(AnalysisTest, LineupGraphicOrPositionsOrNone) {
    TrainingAnalysisScreen withSlots(*repo, store(manualRun()));
    auto* graphic = withSlots.card(QStringLiteral("lineupCard"))->findChild<TeamGraphic*>();
    ASSERT_TRUE(graphic);
    // The analysis reuses the graphic of the planning side, so it has to be switched to read-only
    // here.
    EXPECT_FALSE(graphic->editable());
    EXPECT_EQ(graphic->params().slotSize, 68);
    EXPECT_EQ(graphic->label({0, true}), "Aki 🏅");
    EXPECT_EQ(text(withSlots.card(QStringLiteral("lineupCard")), "kmPerDog"), "Jeder Hund: 15,00 km");

    // Only positions (an imported run record): rows from the labels.
    Doc positions = manualRun();
    positions.erase("slots");
    // Like the braces in manualRun, this list of pairs makes an object, here from dog id to label.
    // Each label becomes a row of its own with the dog on the left and the right place empty.
    positions["positions"] = {{aki, "Leader"}, {balu, "Team 2"}, {cora, "Wheel"}};
    TrainingAnalysisScreen fromPositions(*repo, store(positions));
    graphic = fromPositions.card(QStringLiteral("lineupCard"))->findChild<TeamGraphic*>();
    ASSERT_TRUE(graphic);
    const std::vector<training::GangRow> rows = {{"lead", aki, ""}, {"team", balu, ""}, {"wheel", cora, ""}};
    EXPECT_EQ(graphic->params().rows, rows);

    // A slot map without dogs, or nothing at all.
    for (const char* json : {R"({"slots":{"leaderL":"","team":[]}})", R"({})"}) {
        // The first document has a slot map whose places are all empty, the second has none. Both
        // must end in the same text, so an existing but empty map may not produce an empty
        // graphic.
        SCOPED_TRACE(json);
        Doc none = manualRun();
        none.erase("slots");
        none.update(j(json));
        TrainingAnalysisScreen empty(*repo, store(none));
        EXPECT_FALSE(empty.card(QStringLiteral("lineupCard"))->findChild<TeamGraphic*>());
        EXPECT_EQ(text(empty.card(QStringLiteral("lineupCard")), "noLineup"), "Keine Aufstellung gespeichert.");
        // Without a lineup there is also no line about kilometres per dog.
        EXPECT_TRUE(text(empty.card(QStringLiteral("lineupCard")), "kmPerDog").isEmpty());
    }
}

// A tour with the run's own team and two further units. It covers how a tile gets its title, its
// guide's name and its dogs when some of these are missing.
TEST_F(AnalysisTest, TourShowsOneCollapsedTilePerTeam) {
    Doc plan = manualRun();
    plan["kind"] = "Tour";
    plan["tourName"] = "Nordlicht-Tour";
    // The names below belong to these ids by position. The third name is empty, so the tile guided
    // by u3 must fall back to the id itself.
    plan["assignedTo"] = {"u1", "u2", "u3"};
    plan["assignedNames"] = {"Anna", "Bert", ""};
    plan["teamGuide"] = "u1";
    plan["teamDogIds"] = {aki, balu};
    plan["slots"] = training::slotsFromDogs({aki, balu});
    // The guest dog is not in the repository. Its name has to be found in the run's own guest
    // list, and the lineup marks it with a ticket.
    plan["guests"] = {Doc{{"id", "g1"}, {"name", "Gastwuff"}}};
    // Two units that differ on purpose: a guest unit with a label and slots, and a unit of the own
    // kennel with neither. Together with the main team, which is always the first tile expected
    // here, they make three.
    plan["gespanne"] = {
        Doc{{"id", "10"}, {"type", "guest"}, {"guideUid", "u2"}, {"label", "Familie Berg"}, {"teamName", "Gäste"},
            {"dogIds", {"g1", cora}}, {"slots", training::slotsFromDogs({"g1", cora})}},
        Doc{{"id", "11"}, {"type", "own"}, {"guideUid", "u3"}, {"teamName", "Reserve"}, {"dogIds", {dina}}},
    };
    plan["dogIds"] = {aki, balu, "g1", cora, dina};
    TrainingAnalysisScreen screen(*repo, store(plan));
    showAt(screen, 480, 1400);
    QWidget* units = screen.card(QStringLiteral("unitsCard"));
    ASSERT_TRUE(units);
    // Built with the same summary functions that the training code offers, so this checks the
    // composition of the title and not the wording of the summary.
    EXPECT_EQ(titleOf(units), "Vurizaze dieser Tour · " + training::tourSummaryText(training::tourSummary(plan)));
    EXPECT_EQ(texts(units, "tileTitle"), (QStringList{"Eigenes Team: Rotes Team", "🎫 Familie Berg · Gäste", "Reserve"}));
    EXPECT_EQ(texts(units, "tileSubtitle"), (QStringList{"Anna · 2 Hunde", "Bert · 2 Hunde", "u3 · 1 Hunde"}));
    // The lineups exist while collapsed and are merely hidden, so they can be found and read
    // before a tile is opened.
    const auto bodies = units->findChildren<QLabel*>(QStringLiteral("tileLineup"));
    ASSERT_EQ(bodies.size(), 3);
    for (auto* b : bodies) EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(bodies[0]->text(), "Team 1: Aki 🏅, Balu");
    EXPECT_EQ(bodies[1]->text(), "Team 1: Gastwuff 🎫, Cora");
    EXPECT_EQ(bodies[2]->text(), "Dina");  // no slots: the dogs in a row

    auto heads = units->findChildren<QPushButton*>(QStringLiteral("tileHeader"));
    ASSERT_EQ(heads.size(), 3);
    // Opening the second tile must leave the first one closed. The screen has been shown by now,
    // without which isVisible() would stay false even for an open tile.
    QTest::mouseClick(heads[1], Qt::LeftButton);
    EXPECT_TRUE(bodies[1]->isVisible());
    EXPECT_FALSE(bodies[0]->isVisible());
    QApplication::processEvents();
    tests::saveScreenshot(units, QStringLiteral("analysis_tour_units"));
    QTest::mouseClick(heads[1], Qt::LeftButton);
    EXPECT_FALSE(bodies[1]->isVisible());

    // A tour without units has no such card.
    plan["gespanne"] = Doc::array();
    // An empty list of units removes the card although the run is still a tour and its own team
    // has dogs. The temporary screen lives until the end of the statement, long enough for the
    // check.
    EXPECT_FALSE(TrainingAnalysisScreen(*repo, store(plan)).card(QStringLiteral("unitsCard")));
}

// The run carries two sets of weather: the saved forecast and the values entered for the run. The
// first line and the warnings use the forecast, the item line uses the run's own fields.
TEST_F(AnalysisTest, WeatherLineItemsAndWarnings) {
    TrainingAnalysisScreen screen(*repo, store(gpsRun()));
    QWidget* wx = screen.card(QStringLiteral("weatherCard"));
    ASSERT_TRUE(wx);
    EXPECT_EQ(titleOf(wx), "Wetter");
    EXPECT_TRUE(text(wx, "weatherLine").startsWith("🌡 -28…-12°C"));
    // Here the wind is "Leicht" from the run, while the warning below speaks of strong wind from
    // the forecast. The two must not be mixed.
    EXPECT_EQ(text(wx, "weatherItems"), "🌡 -3,0 °C · 💨 Leicht · ❄️ Pulver · 🛤 Gut gespurt");
    const auto warnings = wx->findChildren<QLabel*>(QStringLiteral("weatherWarning"));
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[0]->text(), "🟡 Kälte: -28°C");
    EXPECT_EQ(warnings[1]->text(), "🟡 Starker Wind");
    EXPECT_TRUE(warnings[0]->styleSheet().contains(ZelvColors::light().warn.name()));

    // Only the run's own items, and only a note.
    Doc run = manualRun();
    // A note alone is enough for the card. It takes the place of the items, and without a forecast
    // the weather line stays empty.
    run["weatherNote"] = "Nebel am Morgen";
    TrainingAnalysisScreen noteOnly(*repo, store(run));
    ASSERT_TRUE(noteOnly.card(QStringLiteral("weatherCard")));
    EXPECT_EQ(text(noteOnly.card(QStringLiteral("weatherCard")), "weatherItems"), "Nebel am Morgen");
    EXPECT_TRUE(text(noteOnly.card(QStringLiteral("weatherCard")), "weatherLine").isEmpty());
    // A temperature that is text is no item.
    run.erase("weatherNote");
    // The temperature is now the sole weather field left, and as text it does not count, so no
    // card may appear.
    run["tempC"] = "-3";
    EXPECT_FALSE(TrainingAnalysisScreen(*repo, store(run)).card(QStringLiteral("weatherCard")));
}

// Races are not stored as trainings: the screen gets an empty id and the document itself, plus the
// rows for the result card. 12 km in 60 minutes give 12 km/h and 5:00 per kilometre.
TEST_F(AnalysisTest, RaceDocumentShowsResultsAndNoPerDogKilometres) {
    Doc race{{"date", "2025-02-14"}, {"time", "10:00"}, {"kind", "Rennen"}, {"teamName", "Finnmark 300"}, {"distKm", 12},
             {"durationMin", 60}, {"slots", {{"leaderL", aki}}}, {"dogIds", {aki}}, {"route", "Alta"}, {"resultNote", "Platz 4"}};
    TrainingAnalysisScreen screen(*repo, "", race, {{"Status", "Beendet"}, {"Platzierung", "4"}}, "Ergebnis");
    EXPECT_EQ(screen.titleText(), "Auswertung · 14.02.2025");
    QWidget* result = screen.card(QStringLiteral("resultCard"));
    ASSERT_TRUE(result);
    EXPECT_EQ(titleOf(result), "Ergebnis");
    EXPECT_EQ(texts(result, "resultLabel"), (QStringList{"Status", "Platzierung"}));
    EXPECT_EQ(texts(result, "resultValue"), (QStringList{"Beendet", "4"}));
    // The kilometres per dog belong to stored runs, as the end of this test shows, and must be
    // missing when the document was passed in.
    EXPECT_FALSE(screen.findChild<DogKmCard*>());
    const Figures keys = TrainingAnalysisScreen::figures(screen.findChild<QWidget*>(QStringLiteral("keyFigures")));
    EXPECT_EQ(valueOf(keys, "Ø-Geschwindigkeit"), "12,0 km/h");
    EXPECT_EQ(valueOf(keys, "Ø-Pace"), "5:00 /km");
    showAt(screen, 480, 1200);
    // In the narrow layout the result comes before the other cards.
    EXPECT_EQ(screen.cardOrder().first(), "resultCard");
    EXPECT_FALSE(screen.cardOrder().contains("dogKmCard"));

    // Without a title of its own the card is "Ergebnis"; without rows there is none.
    TrainingAnalysisScreen untitled(*repo, "", race, {{"Status", "Beendet"}});
    EXPECT_EQ(titleOf(untitled.card(QStringLiteral("resultCard"))), "Ergebnis");
    EXPECT_FALSE(TrainingAnalysisScreen(*repo, "", race).card(QStringLiteral("resultCard")));

    // A stored run has the per-dog kilometres card.
    TrainingAnalysisScreen stored(*repo, store(manualRun()));
    showAt(stored, 480, 1400);
    auto* km = stored.findChild<DogKmCard*>();
    ASSERT_TRUE(km);
    EXPECT_TRUE(km->isVisible());
    EXPECT_TRUE(stored.cardOrder().contains("dogKmCard"));

    // Rows may be pairs or objects with a label and a value. Entries of another shape, here a
    // plain string and a list with one element, are skipped without losing their neighbours.
    EXPECT_EQ(TrainingAnalysisScreen::resultRows(j(R"([["A","1"],{"label":"B","value":"2"},"x",["only"]])")),
              (TrainingAnalysisScreen::ResultRows{{"A", "1"}, {"B", "2"}}));
    // An object gives one row per key, and the number 4 becomes text. "Status" before "Platz" is
    // not alphabetical, so the rows have to follow the order in the JSON text.
    EXPECT_EQ(TrainingAnalysisScreen::resultRows(j(R"({"Status":"Beendet","Platz":4})")),
              (TrainingAnalysisScreen::ResultRows{{"Status", "Beendet"}, {"Platz", "4"}}));
    EXPECT_TRUE(TrainingAnalysisScreen::resultRows(j(R"("Platz 4")")).empty());
}

// Checks the switch between one and three columns at its exact edge: 980 pixels is wide, 979 is
// not.
TEST_F(AnalysisTest, ThreeColumnsFrom980Wide) {
    Doc run = gpsRun();
    TrainingAnalysisScreen screen(*repo, store(run), std::nullopt, {{"Platz", "1"}});
    showAt(screen, 980);
    EXPECT_TRUE(screen.wide());
    EXPECT_EQ(screen.cardOrder(), (QStringList{"lineupCard", "dogKmCard", "routeCard", "elevCard", "speedCard", "resultCard",
                                               "weatherCard", "summaryCard", "notesCard"}));
    const auto cols = screen.columns();
    ASSERT_EQ(cols.size(), 3u);
    const int left = cols[0]->width(), middle = cols[1]->width(), right = cols[2]->width();
    // The left column is 0.8 times as wide as the others. Whole-pixel widths explain the
    // tolerance, and the single pixel allowed between middle and right.
    EXPECT_NEAR(double(left) / middle, 0.8, 0.02);
    EXPECT_NEAR(middle, right, 1);
    EXPECT_EQ(cols[1]->x() - (cols[0]->x() + left), 14);
    EXPECT_EQ(cols[2]->x() - (cols[1]->x() + middle), 14);

    screen.resize(979, 900);
    QApplication::processEvents();
    EXPECT_FALSE(screen.wide());
    // In the narrow layout there are no columns to return, so callers must not index the list
    // without asking wide() first.
    EXPECT_TRUE(screen.columns().empty());
    EXPECT_EQ(screen.cardOrder(), (QStringList{"resultCard", "routeCard", "elevCard", "speedCard", "lineupCard", "dogKmCard",
                                               "weatherCard", "summaryCard", "notesCard"}));
    // The cards moved; none was lost or doubled.
    EXPECT_EQ(screen.findChildren<TrackMap*>().size(), 1);
    // Going back to the wide layout moves the same cards a second time. The count below would be 2
    // if the route card had been built anew and the old one kept.
    screen.resize(1200, 900);
    QApplication::processEvents();
    EXPECT_TRUE(screen.wide());
    EXPECT_EQ(screen.findChildren<QWidget*>(QStringLiteral("routeCard")).size(), 1);
}

// The screenshots, over the stand-in tile server.
TEST_F(AnalysisTest, Screenshots) {
    // Has to live through the whole test, since the settings taken from it point the tile layer at
    // this local server.
    tests::LocalCloud cloud;
    CloudSettings s = cloud.settings();
    s.appId = "org.kennel.test";
    CloudSettings::setCurrent(s);
    // An empty cache directory and cleared memory keep tiles from earlier tests or runs out of the
    // pictures.
    TileLayer::setCacheDir(tests::tempDir(QStringLiteral("analysis_tiles")));
    TileLayer::clearMemory();
    repo->put("equipment", "s1", j(R"({"name":"Tourenschlitten","type":"Schlitten"})"));
    Doc run = gpsRun();
    run["track"] = trackOf(20, 16, true, true, 4);
    // With a swing in speed the total time is no longer 75 minutes, so the duration is taken from
    // the last point's time. Otherwise the average would not fit the recorded track.
    run["durationMin"] = std::llround((run["track"].back()["t"].get<double>() - kStart) / 60000.0);
    const std::string id = store(run);
    // Waits up to ten seconds until the tile layer has nothing queued or in flight, painting the
    // map on each round. The extra 50 ms let the last events through before the picture is taken.
    auto settle = [](TrainingAnalysisScreen& screen) {
        auto* map = screen.findChild<TrackMap*>();
        ASSERT_TRUE(map);
        tests::waitUntil([&] {
            map->repaint();
            return map->tiles().inFlight() == 0 && map->tiles().queued() == 0;
        }, std::chrono::seconds(10));
        QTest::qWait(50);
    };
    // As a page with its title bar.
    auto shoot = [&](const std::string& runId, int width, int height, const char* name) {
        // The screen is used through a raw pointer while the page that shows it is held for the
        // length of one shot; neither may be touched after this lambda returns.
        auto* screen = new TrainingAnalysisScreen(*repo, runId);
        std::unique_ptr<QWidget> page(titledPage(screen->titleText(), screen, true));
        showAt(*page, width, height);
        // The manual run has no map, and the assertion inside the helper would fail for it.
        if (screen->findChild<TrackMap*>()) settle(*screen);
        QTest::qWait(50);
        tests::saveScreenshot(page.get(), QString::fromLatin1(name));
    };
    shoot(id, 1180, 1240, "analysis_gps_wide");
    shoot(id, 480, 2700, "analysis_gps_narrow");
    shoot(store(manualRun()), 480, 1700, "analysis_manual");
    TileLayer::clearMemory();
}
