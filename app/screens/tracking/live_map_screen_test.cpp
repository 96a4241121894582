/*
 * Drives the live map screen against an emulated cloud, with positions dated relative to a pinned
 * time. A test seeds positions with live(), opens the screen in a real window, waits for its load
 * to settle and reads back markers, lines and sheet. Later loads come from reload() or a shortened
 * poll timer, and faults put into the emulator make answers slow, refused or forbidden. Seeding
 * has to come before the load that should see it.
 */
#include "screens/tracking/live_map_screen.h"

#include "core/firebase_rest.h"
#include "core/roles.h"
#include "core/ui/glyph_text.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "screens/training/bottom_sheet.h"
#include "screens/tracking/tracking_screens_fixture.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;
using emulator::Json;

namespace {

// Searches the whole tree below root. No match gives an empty list, which the tests use to prove
// that a label is absent.
QStringList texts(QWidget* root, const char* name) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
    return out;
}

// One signed-in guide with a local repository and a phone-sized window. The repository works on a
// raw pointer to the store, so it is declared after it and destroyed before it.
struct LiveMap : MapScreens {
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    QWidget window;
    std::string me;

    LiveMap() {
        rest = cloud.signedIn("mia@example.org");
        me = rest->uid();
        // The member document in the cloud and the Membership given to the repository describe the
        // same active guide.
        cloud.emu().seed("kennels/k1/members/" + me, Json{{"role", "guide"}, {"active", true}, {"name", "Mia"}});
        Membership m;
        m.role = Role::guide;
        m.active = true;
        m.name = "Mia";
        store = LocalStore::open("k1", me, tests::tempDir(QStringLiteral("live_map")));
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, me, "mia@example.org");
        window.resize(420, 760);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~LiveMap() override {
        // The window's children go before the repository and the client they use.
        for (auto* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    }

    // A member's published position, `ageMs` old at the pinned time.
    void live(const std::string& uid, const char* name, long long ageMs, Json more = Json::object()) {
        // Defaults for a moving team that started an hour ago. A negative age puts the position
        // into the future.
        Json f{{"ownerUid", uid}, {"name", name}, {"lat", 67.85}, {"lon", 20.22}, {"atMs", nowMs() - ageMs},
               {"kmh", 11.24}, {"km", 5.56}, {"startMs", nowMs() - 3600000}};
        // Entries of `more` replace defaults of the same key, so a test can also spoil one:
        // {"lat", "67.8"} turns the number into text.
        for (auto it = more.begin(); it != more.end(); ++it) f[it.key()] = it.value();
        cloud.emu().seed("kennels/k1/live/" + uid, f);
    }
    // The repository is handed over as a getter, as the screen asks for it only when details open.
    // The window is shown because some checks depend on real visibility.
    LiveMapScreen* open() {
        auto* s = new LiveMapScreen(*rest, [this] { return repo.get(); });
        window.layout()->addWidget(s);
        window.show();
        settle(s);
        return s;
    }
    static void settle(LiveMapScreen* s) {
        // loading() is also false before a first load, so the count has to show that one was
        // started.
        EXPECT_TRUE(tests::waitUntil([&] { return !s->loading() && s->loadsStarted() > 0; }));
    }
    // _load runs up to its first wait before it returns, so the count has already risen here. It
    // would not rise if another load were still waiting.
    static void reload(LiveMapScreen* s) {
        const int before = s->loadsStarted();
        [[maybe_unused]] auto t = s->_load();
        EXPECT_EQ(s->loadsStarted(), before + 1);
        settle(s);
    }
    static QStringList labels(LiveMapScreen* s) {
        QStringList out;
        for (const auto& m : s->map()->markers()) out << m.label;
        return out;
    }
    // Expects each line to hold a label of that name; the result has the order of the strip.
    static QStringList tileTexts(LiveMapScreen* s, const char* name) {
        QStringList out;
        for (auto* t : s->tiles()) out << t->findChild<QLabel*>(QString::fromLatin1(name))->text();
        return out;
    }
    // Reads the name kept as a property on the icon label, as the pixmap itself doesn't tell which
    // icon it is.
    static QStringList tileIcons(LiveMapScreen* s) {
        QStringList out;
        for (auto* t : s->tiles()) out << t->findChild<QLabel*>(QStringLiteral("liveIcon"))->property("iconName").toString();
        return out;
    }
    BottomSheet* sheet() { return BottomSheet::openOver(&window); }
    // Waits until the sheet has really gone; otherwise the next sheet() could still find the old
    // one.
    void closeSheet() {
        if (auto* s = sheet()) s->finish(std::nullopt);
        tests::waitUntil([&] { return sheet() == nullptr; });
    }
};

}  // namespace

// An empty collection is a normal state, not an error: the map keeps its default camera and
// polling goes on.
TEST_F(LiveMap, NobodyOutShowsTheDefaultViewAndTheEmptyText) {
    auto* s = open();
    EXPECT_TRUE(s->errorText().isEmpty());
    EXPECT_FALSE(s->errorLabel()->isVisible());
    EXPECT_TRUE(s->map()->markers().empty());
    EXPECT_TRUE(s->tiles().empty());
    ASSERT_NE(s->emptyLabel(), nullptr);
    EXPECT_EQ(s->emptyLabel()->text(), "Zurzeit zeichnet niemand auf.");
    EXPECT_EQ(s->map()->camera(), (tracking::MapCamera{67.85, 20.22, 4}));
    EXPECT_EQ(s->pollTimer()->interval(), 10000);
    EXPECT_TRUE(s->pollTimer()->isActive());
}

// Checks both sides of each limit. At exactly 180000 ms a team still counts as heard, one
// millisecond more makes it silent, while a paused team an hour old does not. 7200000 ms is still
// shown and 7200001 is not; nor is a position 60001 ms ahead, or one whose latitude is text.
TEST_F(LiveMap, WhoIsShownAndWhoHasGoneSilent) {
    live("u1", "Nord", 180000);
    live("u2", "Süd", 180001);
    live("u3", "Pause", 3600000, {{"paused", true}});
    live("u4", "Alt", 7200000);
    live("u5", "Uralt", 7200001);
    live("u6", "Zukunft", -60001);
    live("u7", "Gast", 1000, {{"guestTeams", {"Familie Berg", "Schmidts"}}, {"team", "Polar"}});
    live("u8", "Ohne Ort", 1000, {{"lat", "67.8"}});
    // Published under another member's id: not shown under that name.
    cloud.emu().seed("kennels/k1/live/u9", Json{{"ownerUid", "u1"}, {"name", "Fremd"}, {"lat", 67.8}, {"lon", 20.1}, {"atMs", nowMs()}});
    auto* s = open();
    // Sorted by name and not by the ids, which would begin with Nord. Silent teams carry their age
    // in whole minutes: 7200000 ms gives 120, and 180001 ms gives 3. "+2" counts the guest teams.
    EXPECT_EQ(labels(s), (QStringList{"Alt (120 min)", "Gast +2", "Nord", "Pause", "Süd (3 min)"}));
    EXPECT_EQ(tileTexts(s, "liveTitle"), (QStringList{"Alt", "Gast · Polar", "Nord", "Pause", "Süd"}));
    const QStringList subs = tileTexts(s, "liveSubtitle");
    // The indexes follow the titles above: 1 is Gast, 2 is Nord, 4 is Süd. 11.24 and 5.56 are
    // rounded to one decimal and written with a comma.
    EXPECT_EQ(subs[2], "5,6 km · 11,2 km/h");
    EXPECT_EQ(subs[4], "Keine Meldung seit 3 Min · 5,6 km · 11,2 km/h");
    EXPECT_EQ(subs[1], QString::fromUtf8("5,6 km · 11,2 km/h · 🎫 2 Gäste-Teams"));
    EXPECT_EQ(tileIcons(s), (QStringList{"signal_off", "run", "run", "pause", "signal_off"}));
    EXPECT_EQ(s->emptyLabel(), nullptr);
}

TEST_F(LiveMap, PollsEveryTickAndSkipsTicksWhileALoadWaits) {
    auto* s = open();
    // Nothing is seeded yet, so the team that appears below can only have come from a later load.
    EXPECT_TRUE(s->visible().empty());
    // A shorter period for the test: the timer drives the loads.
    s->pollTimer()->setInterval(40);
    live("u1", "Nord", 1000);
    ASSERT_TRUE(tests::waitUntil([&] { return s->visible().size() == 1; }));
    EXPECT_EQ(labels(s), QStringList{"Nord"});

    // A slow answer: ticks meanwhile start nothing.
    cloud.emu().faults.slow.push_back({"", "/live", 0, "", "", 500, false});
    // Waits until a load is under way before the counts are taken, so the ticks that follow fall
    // into its wait.
    ASSERT_TRUE(tests::waitUntil([&] { return s->loading(); }));
    const int started = s->loadsStarted();
    const int skipped = s->ticksSkipped();
    // Room for about six ticks of 40 ms. The wait must end before the slow answer arrives, or a
    // finished load would let the next tick start another.
    QTest::qWait(250);
    EXPECT_EQ(s->loadsStarted(), started);
    EXPECT_GT(s->ticksSkipped(), skipped);
}

TEST_F(LiveMap, NoConnectionKeepsThePictureAndTheNextGoodLoadClearsTheText) {
    live("u1", "Nord", 1000);
    live("u2", "Süd", 200000);
    auto* s = open();
    ASSERT_EQ(s->visible().size(), 2u);
    cloud.refuse();
    reload(s);
    EXPECT_EQ(s->errorText(), "Keine Verbindung – Live-Karte pausiert.");
    // isVisibleTo asks whether the label would show within the window, whatever the state of the
    // window itself.
    EXPECT_TRUE(s->errorLabel()->isVisibleTo(&window));
    // The failed load redraws the kept positions: 200000 ms is past the silence limit and gives 3
    // whole minutes.
    EXPECT_EQ(labels(s), (QStringList{"Nord", "Süd (3 min)"}));
    EXPECT_EQ(s->tiles().size(), 2u);
    ASSERT_TRUE(cloud.resume());
    reload(s);
    EXPECT_TRUE(s->errorText().isEmpty());
    EXPECT_FALSE(s->errorLabel()->isVisibleTo(&window));

    // Refused reading: the server's own message, the list unchanged.
    cloud.emu().faults.fixed.push_back({"GET", "/live", 403,
                                        R"({"error":{"code":403,"message":"Missing or insufficient permissions.","status":"PERMISSION_DENIED"}})"});
    // This failure has a status code, so the screen shows the message from the answer instead of
    // its offline text.
    reload(s);
    EXPECT_EQ(s->errorText(), "Missing or insufficient permissions.");
    EXPECT_EQ(s->visible().size(), 2u);
}

TEST_F(LiveMap, ALoadThatReturnsAfterTheScreenHasGoneChangesNothing) {
    auto* s = open();
    cloud.emu().faults.slow.push_back({"", "/live", 0, "", "", 200, false});
    live("u1", "Nord", 1000);
    // Forgets the listing made by open(), so that only the load below is counted.
    cloud.emu().clearLog();
    [[maybe_unused]] auto t = s->_load();
    // Proves that the load is really waiting when the screen is deleted.
    ASSERT_TRUE(s->loading());
    delete s;
    // Gives the late answer time to arrive at the deleted screen.
    QTest::qWait(400);
    int listed = 0;
    for (const auto& e : cloud.emu().log()) listed += e.value("path", "").find("/live") != std::string::npos;
    // Just the one request: the poll timer went with the screen and started nothing more.
    EXPECT_EQ(listed, 1);
}

TEST_F(LiveMap, DetailsWithTheGroupOfThePlan) {
    Json unit1{{"id", "g1"}, {"type", "staff"}, {"dogIds", {"c"}}, {"guideUid", "u2"}};
    Json unit2{{"id", "g2"}, {"type", "guest"}, {"dogIds", {"d"}}, {"guideUid", "u2"}};
    Json unit3{{"id", "g3"}, {"type", "staff"}, {"dogIds", {"e"}}, {"guideUid", "u3"}};
    // The plan goes into the local repository, not the cloud. Anna and Ben share it, Cleo names
    // one that isn't there, and Dora has none.
    repo->put("trainings", "p1", Doc{{"kind", "Tour"}, {"tourName", "Kungsleden"}, {"date", "2025-03-06"}, {"dateEnd", "2025-03-08"},
                                     {"teamId", "team1"}, {"assignedTo", {"u1", "u2", "u3"}},
                                     {"gespanne", Doc::array({unit1, unit2, unit3})}});
    live("u1", "Anna", 240000, {{"planId", "p1"}, {"team", "Polar"}, {"dogs", 8}, {"guestTeams", {"Berg"}}});
    live("u2", "Ben", 20000, {{"planId", "p1"}, {"paused", true}, {"lat", 67.9}, {"lon", 20.5}});
    live("u3", "Cleo", 5000, {{"planId", "weg"}, {"lat", 67.7}, {"lon", 19.9}});
    live("u4", "Dora", 5000, {{"lat", 68.0}, {"lon", 20.9}, {"summary", "1 Guide, 6 Hunde"}});
    auto* s = open();
    ASSERT_EQ(s->visible().size(), 4u);

    // Anna, silent, from her line in the strip.
    QTest::mouseClick(s->tiles()[0], Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_NE(sheet(), nullptr);
    QWidget* body = sheet()->panel();
    EXPECT_EQ(texts(body, "liveDetailsName"), QStringList{"Anna"});
    EXPECT_EQ(texts(body, "liveDetailsSilent"), QStringList{"Keine Meldung seit 4 Min · Letzte bekannte Position"});
    EXPECT_EQ(texts(body, "liveRowLabel"), (QStringList{"Tour / Training", "Team", "Geschwindigkeit", "Strecke", "Hunde", "Status",
                                                        "Gestartet", "Stand", "Datum", "Vurizaze", "Gäste-Teams"}));
    // The 8 dogs are what Anna's position published, the 3 come from the plan's units with one dog
    // each. 240000 ms gives "vor 4 Min", and 13:30 is an hour before the pinned time.
    EXPECT_EQ(texts(body, "liveRowValue"), (QStringList{"Kungsleden", "Polar", "11,2 km/h", "5,6 km", "8", "unterwegs", "13:30",
                                                        "vor 4 Min", "06.03.2025 – 08.03.2025", "3 Guides, 1 Gäste-Vurizaz, 3 Hunde",
                                                        "1: Berg"}));
    EXPECT_EQ(texts(body, "liveGroupLine"), QStringList{"2 von 4 Teams draußen"});
    QStringList members;
    for (auto* g : body->findChildren<GlyphText*>(QStringLiteral("liveGroupMember"))) members << g->glyphText();
    // A moving team's line starts with this private-use character, written as a number because it
    // has no standard look; Ben's starts with the pause sign.
    const QString sled = QString(QChar(char16_t(0xE903)));
    EXPECT_EQ(members, (QStringList{sled + " Anna · Polar · 11,2 km/h · 5,6 km", QString::fromUtf8("⏸ Ben · 11,2 km/h · 5,6 km")}));
    tests::saveScreenshot(&window, QStringLiteral("live_map_details"));
    closeSheet();

    // Ben, from his marker on the map: the same group.
    s->map()->setCamera(tracking::fitCamera({{67.85, 20.22}, {67.9, 20.5}, {67.7, 19.9}, {68.0, 20.9}}, s->map()->width(),
                                            s->map()->height(), 70));
    // Marker 1 is Ben, since markers have the order of the lines. The camera was fitted to all
    // four positions so that his marker lies inside the map.
    QTest::mouseClick(s->map(), Qt::LeftButton, {}, s->map()->markerRect(1).center().toPoint());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(texts(sheet()->panel(), "liveDetailsName"), QStringList{"Ben"});
    // His position is 20 seconds old, so the silent line must be missing.
    EXPECT_TRUE(texts(sheet()->panel(), "liveDetailsSilent").isEmpty());
    EXPECT_EQ(texts(sheet()->panel(), "liveGroupLine"), QStringList{"2 von 4 Teams draußen"});
    closeSheet();

    // Cleo's plan is not in the repository; Dora has none.
    QTest::mouseClick(s->tiles()[2], Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_NE(sheet(), nullptr);
    // Without the plan there is no total to compare with, and the line gives only the number of
    // teams out.
    EXPECT_EQ(texts(sheet()->panel(), "liveGroupLine"), QStringList{"1 Teams draußen"});
    closeSheet();
    QTest::mouseClick(s->tiles()[3], Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_NE(sheet(), nullptr);
    // No plan id, no group line; the summary published with the position still appears among the
    // rows.
    EXPECT_TRUE(texts(sheet()->panel(), "liveGroupLine").isEmpty());
    EXPECT_TRUE(texts(sheet()->panel(), "liveRowValue").contains("1 Guide, 6 Hunde"));
    closeSheet();
}

TEST_F(LiveMap, ScreenshotWithTwoTeamsOneSilentOnTheStandInTiles) {
    live("u1", "Nord", 30000, {{"team", "Polar"}, {"lat", 67.872}, {"lon", 20.19}, {"guestTeams", {"Familie Berg"}}});
    // 420000 ms is seven minutes, well past the limit, so this team is the silent one.
    live("u2", "Süd", 420000, {{"team", "Taiga"}, {"lat", 67.83}, {"lon", 20.29}, {"planId", "p1"}});
    auto* s = open();
    ASSERT_EQ(s->visible().size(), 2u);
    // As the user would zoom in on the two.
    s->map()->setCamera(tracking::fitCamera({{67.872, 20.19}, {67.83, 20.29}}, s->map()->width(), s->map()->height(), 80));
    // Waits for the background, so the picture isn't taken with tiles still on their way.
    ASSERT_TRUE(tilesSettled(*s->map()));
    EXPECT_EQ(s->map()->tiles().stats().failures, 0);
    tests::saveScreenshot(&window, QStringLiteral("live_map"));
    QTest::mouseClick(s->map(), Qt::LeftButton, {}, s->map()->markerRect(1).center().toPoint());
    ASSERT_NE(sheet(), nullptr);
    // The condition is never met, so this simply keeps events running for 50 ms and lets the sheet
    // draw before the picture.
    tests::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    tests::saveScreenshot(&window, QStringLiteral("live_map_silent_details"));
}
