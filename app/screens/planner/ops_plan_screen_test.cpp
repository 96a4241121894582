/*
 * Checks the operations planner through its real widgets, shown in a window over a repository on a
 * local store, with the clock pinned so that dates and "overdue" come out the same on each run. A
 * test first calls offline() or online(), writes plans through the repository, then calls open()
 * and looks up labels, buttons and tiles by object name or property. Live reports, member and
 * directory documents come from the emulator and exist in the online tests only. Page work that is
 * deferred or waits for the cloud is brought to an end with settle(), poll() or a timed wait
 * before anything is compared. The last tests check that an update in place builds few rows and
 * still ends at the same picture as a fresh page.
 */
#include "screens/planner/ops_plan_screen.h"

#include "core/firebase_rest.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "emulator_fixture.h"
#include "screens/common/page_registry.h"
#include "screens/training/plan_churn.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;
using emulator::Json;

namespace {

using zelvori::tests::j;

// Shared setup: pinned clock, light theme at text scale 1.0, kennel k1 and a narrow host window.
// The constructor makes no repository, so a test must call offline() or online() before open(),
// which dereferences repo. Navigation ends in two lists, pushed for the pages and opened for the
// names and arguments they were made with.
struct OpsPlanTest : ::testing::Test {
    // Tuesday 30.12.2025, 10:00.
    QDateTime pinned{QDate(2025, 12, 30), QTime(10, 0)};
    // The order of these four matters: the repository holds raw pointers to the store and the REST
    // client, so it is declared after them and goes first on destruction. In offline tests cloud
    // and rest stay null.
    std::unique_ptr<tests::LocalCloud> cloud;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    QWidget window;
    // Pages handed to the page pusher. They are not put into the window, so the fixture deletes
    // them itself.
    std::vector<QWidget*> pushed;
    std::vector<std::pair<std::string, Doc>> opened;
    // Own uid: this value offline, replaced by the emulator's uid in online().
    std::string me = "u_me";

    // The pinned time must stand before a page is made, because the page starts its range at
    // today. Text scale 1.0 matters as well: the tile widths, row heights and scroll positions
    // expected below are pixel values at that scale.
    OpsPlanTest() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(pinned);
        setKennelId("k1");
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        // Both target pages are registered as plain labels that record how they were asked for, so
        // a tap can be checked without building the real pages. The lambda copies name, since the
        // loop variable is gone when the page is made.
        for (const char* name : {"TourOverviewScreen", "PlanViewScreen"})
            registerPage(name, [this, name](DogRepository&, const Doc& args) -> QWidget* {
                opened.emplace_back(name, args);
                return new QLabel(QString::fromLatin1(name));
            });
        // Narrow, so the timeline scrolls.
        window.resize(420, 760);
        // Without margins the planner gets the full width of the window.
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Pages go first, while the repository they were built over still lives. The pusher and both
    // page builders capture this fixture and are global, so they are cleared before it disappears.
    // The repository is stopped before it is released, and only then are kennel and clock given
    // back.
    ~OpsPlanTest() override {
        for (auto* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
        for (auto* p : pushed) delete p;
        setPagePusher({});
        registerPage("TourOverviewScreen", {});
        registerPage("PlanViewScreen", {});
        if (repo) tests::run(repo->stop());
        repo.reset();
        resetKennelId();
        pinNow(std::nullopt);
    }

    // A repository without a cloud client: no live marks, no member names.
    void offline() {
        // Each store opens on a temporary directory, so no plans are carried over from another
        // test.
        store = LocalStore::open("k1", me, tests::tempDir(QStringLiteral("ops_plan")));
        Membership m;
        m.role = Role::admin;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, me, "mia@example.org");
    }
    // A repository of an admin signed in to the emulator.
    void online() {
        cloud = std::make_unique<tests::LocalCloud>();
        rest = cloud->signedIn("mia@example.org");
        // Has to come before the seeding and the store: the member document's path, the store and
        // the repository all use this uid.
        me = rest->uid();
        cloud->emu().seed("kennels/k1", Json{{"name", "Nordlicht"}});
        cloud->emu().seed("kennels/k1/members/" + me, Json{{"role", "admin"}, {"active", true}, {"name", "Mia"}});
        store = LocalStore::open("k1", me, tests::tempDir(QStringLiteral("ops_plan_cloud")));
        Membership m;
        m.role = Role::admin;
        m.active = true;
        m.name = "Mia";
        repo = std::make_unique<DogRepository>(rest.get(), store.get(), m, me, "mia@example.org");
    }
    // Taken from the pinned time and not the system clock, so a report's age is exact.
    long long nowMs() const { return pinned.toMSecsSinceEpoch(); }
    // A live report of uid for a plan, ageMs old at the pinned time.
    void live(const std::string& uid, const std::string& plan, long long ageMs, Json more = Json::object()) {
        // The document is keyed by uid, so a second call for the same uid writes the same report
        // again, while two uids can report for one plan. Fields in more are applied last and win
        // over the defaults, which is how a test sends a wrong ownerUid or a latitude that is
        // text.
        Json f{{"ownerUid", uid}, {"name", uid}, {"planId", plan}, {"lat", 67.85}, {"lon", 20.22}, {"atMs", nowMs() - ageMs}};
        for (auto it = more.begin(); it != more.end(); ++it) f[it.key()] = it.value();
        cloud->emu().seed("kennels/k1/live/" + uid, f);
    }

    // The layout makes the window the page's parent, so the fixture's destructor removes it. A
    // test may also delete the page earlier, which takes it out of the window. Plans written
    // before this call are part of the first build, later ones arrive as changes.
    OpsPlanScreen* open() {
        auto* s = new OpsPlanScreen(*repo);
        window.layout()->addWidget(s);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        return s;
    }
    // processEvents() alone leaves deleteLater() objects alive here, since no event loop is
    // running that would collect them; they are sent their delete event explicitly. Otherwise
    // replaced tiles would still be found by findChildren(). Several rounds are run because
    // handling one event may post the next.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Starts a reload and waits until the page counts it as finished. The count is read first, as
    // the reload starts running at once. It also rises after an error answer, so this works for
    // failing reads too. It needs online(): without a cloud client the count stays at 0 and the
    // wait would run out.
    static void poll(OpsPlanScreen* s) {
        const int before = s->pollsFinished();
        [[maybe_unused]] auto t = s->_loadLive();
        EXPECT_TRUE(tests::waitUntil([&] { return s->pollsFinished() > before; }));
        settle();
    }
    // Looks the label up anew on each call, since a build may have replaced it. A missing label
    // and an empty one both give an empty string.
    static QString text(OpsPlanScreen* s, const char* name) {
        auto* l = s->content()->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }
    static QStringList texts(QWidget* root, const char* name) {
        QStringList out;
        for (auto* l : root->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
        return out;
    }
    // Legend entries are plain widgets that carry their text as a property, so they cannot be read
    // with texts().
    static QStringList legend(OpsPlanScreen* s) {
        QStringList out;
        for (auto* w : s->content()->findChildren<QWidget*>(QStringLiteral("opsLegendItem"))) out << w->property("text").toString();
        return out;
    }
    static QStringList hours(OpsPlanScreen* s) {
        QStringList out;
        for (auto* l : s->findChildren<QLabel*>(QStringLiteral("opsHour"))) out << l->text();
        return out;
    }
    static QStringList marksOf(OpsTile* t) {
        QStringList out;
        for (const auto& m : t->marks()) out << m.icon;
        return out;
    }
    // First tile of the plan in block order, or nullptr. A plan with several guides has one tile
    // per guide, so pass the guide when it matters which one is meant. The pointer holds only
    // until that day's row is built anew; fetch it again after a change.
    static OpsTile* tileOf(OpsPlanScreen* s, const char* planId, const char* guide = nullptr) {
        for (auto* t : s->tiles())
            if (t->property("planId").toString() == QLatin1String(planId) &&
                (!guide || t->property("guide").toString() == QLatin1String(guide)))
                return t;
        return nullptr;
    }
    QPushButton* button(OpsPlanScreen* s, const QString& name) { return s->content()->findChild<QPushButton*>(name); }
    // Uses a real mouse click, which also moves focus. When the button is missing, the assertion
    // leaves this helper alone and the calling test goes on.
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
};

}  // namespace

TEST_F(OpsPlanTest, EmptyRangeShowsNavigationChoiceTextAndHint) {
    offline();
    auto* s = open();
    // The year stands only at the end of the range, even when the range crosses New Year: five
    // days from 30.12.2025 end on 03.01.2026.
    EXPECT_EQ(text(s, "opsRange"), QStringLiteral("30.12. – 03.01.2026"));
    EXPECT_EQ(text(s, "opsEmpty"), "Keine Einsätze in diesem Zeitraum.");
    EXPECT_EQ(text(s, "opsHint"), "Nur Ansicht. Antippen öffnet den Einsatz.");
    EXPECT_EQ(s->content()->findChild<QWidget*>("opsLegend"), nullptr);
    EXPECT_NE(s->content()->findChild<QToolButton*>("opsPrev"), nullptr);
    EXPECT_NE(s->content()->findChild<QToolButton*>("opsNext"), nullptr);
    EXPECT_EQ(button(s, "opsToday")->text(), "Heute");
    for (int n : {1, 3, 5, 7}) {
        auto* b = button(s, QStringLiteral("opsDays_%1").arg(n));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->isChecked(), n == 5);
    }
    EXPECT_TRUE(s->tiles().empty());
    EXPECT_EQ(s->pollTimer()->interval(), 30000);
    EXPECT_TRUE(s->pollTimer()->isActive());
    // Without a cloud client nothing is polled and nothing is marked.
    EXPECT_EQ(s->pollsFinished(), 0);
    EXPECT_TRUE(s->liveMarks().empty());

    // The arrows move by the day count, "Heute" comes back; one day reads as a range too.
    click(s->content()->findChild<QToolButton*>("opsNext"));
    EXPECT_EQ(text(s, "opsRange"), QStringLiteral("04.01. – 08.01.2026"));
    click(button(s, "opsDays_1"));
    EXPECT_EQ(text(s, "opsRange"), QStringLiteral("04.01. – 04.01.2026"));
    click(s->content()->findChild<QToolButton*>("opsPrev"));
    EXPECT_EQ(text(s, "opsRange"), QStringLiteral("03.01. – 03.01.2026"));
    // Going back to today changes the start and keeps the chosen day count, here 1.
    click(button(s, "opsToday"));
    EXPECT_EQ(s->from(), QDate(2025, 12, 30));
    EXPECT_EQ(s->dayCount(), 1);
}

// At scale 1.0 an hour is 64 px wide. The axis covers at least 07:00 to 19:00 and grows by whole
// hours; its last label is the start of the last hour, so an axis up to 20:00 ends with "19:00".
TEST_F(OpsPlanTest, AxisWidthFirstScrollAndTileWidth) {
    offline();
    // scroll is the wanted position before the bar's maximum limits it, width is the tile's width
    // in pixels.
    struct Case { const char* what; const char* plan; QString first; QString last; int scroll; int width; };
    // Scroll is (start - 1 h - axis start) x 64: 18:00 gives (17 - 7) x 64 = 640, while 05:30
    // would lie before the axis and gives 0. Width is the duration less 2 px: 90 minutes are 96 -
    // 2 = 94, 70 minutes are 74.7 - 2, rounded to 73. A plan without an end counts as one hour, 64
    // - 2 = 62. Twenty minutes would be about 19 px, so the smallest width of 40 applies.
    const Case cases[] = {
        {"early start widens to 05:00", R"({"date":"2025-12-30","time":"05:30","timeEnd":"07:00"})", "05:00", "18:00", 0, 94},
        {"late end widens to 20:00", R"({"date":"2025-12-31","time":"18:00","timeEnd":"19:10"})", "07:00", "19:00", 640, 73},
        {"end of day widens to 24:00", R"({"date":"2025-12-31","time":"23:00"})", "07:00", "23:00", 960, 62},
        {"earliest start at 09:00", R"({"date":"2026-01-02","time":"09:00","timeEnd":"09:20"})", "07:00", "18:00", 64, 40},
    };
    // The page and the plan are both removed at the end of each round; a plan left behind would
    // widen the next case's axis and move its first start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        repo->put("trainings", "p", j(c.plan));
        auto* s = open();
        const QStringList h = hours(s);
        ASSERT_FALSE(h.isEmpty());
        EXPECT_EQ(h.first(), c.first);
        EXPECT_EQ(h.last(), c.last);
        // An hour before the earliest start, as far as the bar reaches.
        ASSERT_TRUE(tests::waitUntil([&] { return s->hbar()->maximum() > 0 && s->hbar()->value() == std::min(c.scroll, s->hbar()->maximum()); },
                                     std::chrono::milliseconds(1000)))
            << s->hbar()->value() << " of " << s->hbar()->maximum();
        ASSERT_EQ(s->tiles().size(), 1u);
        EXPECT_EQ(s->tiles()[0]->width(), c.width);
        delete s;
        repo->removeDoc("trainings", "p");
    }
}

// Names pair with uids by position, so "Berta" belongs to u2 and the empty entry to u1. An unnamed
// guide appears with the uid in the legend but as "Ohne Guide" on the tile, while a plan without
// any guide gets the grey colour and the "Ohne Guide" legend entry.
TEST_F(OpsPlanTest, GuideColoursLegendNamesAndDogCounts) {
    offline();
    repo->put("trainings", "a", j(R"({"date":"2025-12-30","time":"08:00","timeEnd":"10:00","teamName":"Polar",
        "assignedTo":["u2","u1"],"assignedNames":["Berta",""],"dogIds":["d1","d2"]})"));
    repo->put("trainings", "b", j(R"({"date":"2025-12-31","time":"12:00","kind":"Tour","tourName":"Fjäll",
        "assignedTo":["u3"],"dogIds":["d3"]})"));
    repo->put("trainings", "c", j(R"({"date":"2025-12-30","dogIds":["d1","d4"]})"));
    auto* s = open();
    // Sorted by uid: u1 (no name anywhere: its uid), u2, u3.
    EXPECT_EQ(legend(s), (QStringList{"u1", "Berta", "u3", "Ohne Guide"}));
    OpsTile* a1 = tileOf(s, "a", "u1");
    OpsTile* a2 = tileOf(s, "a", "u2");
    ASSERT_TRUE(a1 && a2);
    // Colours follow the sorted uids and not the order within the plan: u1 takes the first colour
    // although the plan lists u2 first.
    EXPECT_EQ(a1->background(), QColor(0x3A74C9));
    EXPECT_EQ(a2->background(), QColor(0x2E8B6E));
    EXPECT_EQ(a1->line1(), QStringLiteral("Ohne Guide · Polar"));
    EXPECT_EQ(a2->line1(), QStringLiteral("Berta · Polar"));
    EXPECT_EQ(a2->line2(), QStringLiteral("08:00–10:00 · Training"));
    EXPECT_EQ(a2->accessibleName(), QStringLiteral("Berta · Polar, 08:00–10:00 · Training"));
    EXPECT_EQ(a2->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(tileOf(s, "b")->line2(), QStringLiteral("12:00 · Fjäll"));
    EXPECT_EQ(tileOf(s, "c")->background(), QColor(0x6B7A85));
    EXPECT_EQ(tileOf(s, "c")->line2(), QStringLiteral("Training"));
    // Two guides of one plan: two tiles, side by side.
    EXPECT_EQ(a1->y() == a2->y(), false);
    // Dogs are counted once per day: plans a and c name d1, d2 and d1, d4, which makes 3. Days
    // without dogs have no such label, so five days give only two texts.
    EXPECT_EQ(texts(s->content(), "opsDogs"), (QStringList{"3 Hunde", "1 Hund"}));
    EXPECT_EQ(texts(s->content(), "opsWeekday").mid(0, 3), (QStringList{"Di", "Mi", "Do"}));
    EXPECT_EQ(texts(s->content(), "opsDate").mid(0, 2), (QStringList{"30.12.", "31.12."}));

    // A member directory names the guide the plan does not.
    s->setDirectory({{"u1", "Uwe"}, {"u2", "Nicht Berta"}});
    settle();
    EXPECT_EQ(legend(s), (QStringList{"Uwe", "Berta", "u3", "Ohne Guide"}));
    EXPECT_EQ(tileOf(s, "a", "u1")->line1(), QStringLiteral("Uwe · Polar"));
    EXPECT_EQ(tileOf(s, "a", "u2")->line1(), QStringLiteral("Berta · Polar"));

    // Rebuilds replace the tiles, they do not pile up.
    for (int i = 0; i < 3; ++i) s->rebuild();
    settle();
    // Plan a has two tiles, one per guide, and b and c have one each.
    EXPECT_EQ(s->findChildren<OpsTile*>().size(), 4);
}

// At the pinned 10:00, plan a is under way but ended at 09:30, so it is overdue; plan b runs until
// 11:00. Both use u1 and d1 and overlap from 09:00 to 09:30, which marks both for guide and dog.
// Overdue replaces the play mark, turns the border red and the warning white.
TEST_F(OpsPlanTest, ConflictOverdueMarksAndTheirTooltip) {
    offline();
    repo->put("trainings", "a", j(R"({"date":"2025-12-30","time":"08:00","timeEnd":"09:30","status":"unterwegs",
        "assignedTo":["u1"],"dogIds":["d1"]})"));
    repo->put("trainings", "b", j(R"({"date":"2025-12-30","time":"09:00","timeEnd":"11:00","status":"unterwegs",
        "assignedTo":["u1"],"dogIds":["d1"]})"));
    repo->put("trainings", "c", j(R"({"date":"2025-12-30","time":"07:00","status":"durchgeführt","assignedTo":["u2"]})"));
    auto* s = open();
    OpsTile* a = tileOf(s, "a");
    OpsTile* b = tileOf(s, "b");
    OpsTile* c = tileOf(s, "c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(marksOf(a), QStringList{"warning"});
    EXPECT_EQ(a->marks()[0].tip, QStringLiteral("Guide ist zur gleichen Zeit in einem anderen Einsatz\n"
                                                 "Hund ist zur gleichen Zeit in einem anderen Einsatz\nÜberfällig"));
    EXPECT_EQ(a->marks()[0].color, QColor(Qt::white));
    EXPECT_EQ(a->border(), QColor(0xC24C36));
    // The tooltip belongs to the mark's rectangle only; a point in the tile's corner has none.
    EXPECT_EQ(a->tipAt(a->markRect(0).center()), a->marks()[0].tip);
    EXPECT_EQ(a->tipAt(QPoint(8, 8)), QString());
    // Resting the pointer on the warning shows its reasons.
    s->hbar()->setValue(a->property("left").toInt());
    settle();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseMove(a, a->markRect(0).center());
    EXPECT_TRUE(tests::waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == a->marks()[0].tip; },
                                 std::chrono::milliseconds(3000)));
    // Running, not overdue: play mark and amber warning without "Überfällig".
    EXPECT_EQ(marksOf(b), (QStringList{"play", "warning"}));
    EXPECT_EQ(b->marks()[1].color, QColor(0xFFD27A));
    EXPECT_EQ(b->marks()[1].tip, QStringLiteral("Guide ist zur gleichen Zeit in einem anderen Einsatz\n"
                                                 "Hund ist zur gleichen Zeit in einem anderen Einsatz"));
    EXPECT_EQ(b->border(), QColor(Qt::white));
    // Done: faded with a check mark.
    EXPECT_EQ(marksOf(c), QStringList{"check"});
    EXPECT_NEAR(c->background().alphaF(), 0.45, 0.01);
    EXPECT_TRUE(legend(s).contains("Konflikt"));
}

// The tour leads to the overview and the plain training to the plan view; both receive the plan's
// id as planId. The counts show that one tap opens exactly one page.
TEST_F(OpsPlanTest, TapOpensTheTourOverviewOrThePlanView) {
    offline();
    repo->put("trainings", "t1", j(R"({"date":"2025-12-30","dateEnd":"2026-01-01","kind":"Tour","time":"14:00"})"));
    repo->put("trainings", "p1", j(R"({"date":"2025-12-31","time":"09:00"})"));
    auto* s = open();
    click(tileOf(s, "t1"));
    click(tileOf(s, "p1"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, "TourOverviewScreen");
    EXPECT_EQ(str(opened[0].second, "planId"), "t1");
    EXPECT_EQ(opened[1].first, "PlanViewScreen");
    EXPECT_EQ(str(opened[1].second, "planId"), "p1");
    EXPECT_EQ(pushed.size(), 2u);
    // The keyboard reaches a tile as well.
    OpsTile* t = tileOf(s, "p1");
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(OpsPlanTest, DayCountScrollsAgainARepositoryChangeDoesNot) {
    offline();
    repo->put("trainings", "p", j(R"({"date":"2025-12-31","time":"09:00","timeEnd":"10:00"})"));
    auto* s = open();
    // The first scroll is deferred, so it is waited for: start 09:00 less one hour is one hour
    // after 07:00, 64 px.
    ASSERT_TRUE(tests::waitUntil([&] { return s->hbar()->value() == 64; }, std::chrono::milliseconds(1000)));
    s->hbar()->setValue(200);
    repo->put("trainings", "q", j(R"({"date":"2026-01-01","time":"11:00"})"));
    settle();
    // Gives a deferred jump the time to happen; checking at once could pass before an unwanted
    // scroll had run.
    QTest::qWait(50);
    EXPECT_EQ(s->hbar()->value(), 200);
    click(button(s, "opsDays_7"));
    EXPECT_EQ(s->from(), QDate(2025, 12, 30));
    EXPECT_EQ(text(s, "opsRange"), QStringLiteral("30.12. – 05.01.2026"));
    ASSERT_TRUE(tests::waitUntil([&] { return s->hbar()->value() == 64; }, std::chrono::milliseconds(1000)));
    // The tile texts follow the one position and stay readable while the block is scrolled past.
    repo->put("trainings", "long", j(R"({"date":"2025-12-30","time":"09:00","timeEnd":"17:00"})"));
    repo->put("trainings", "short", j(R"({"date":"2026-01-02","time":"09:00","timeEnd":"12:10"})"));
    settle();
    EXPECT_EQ(s->hbar()->value(), 64);
    OpsTile* longTile = tileOf(s, "long");
    OpsTile* shortTile = tileOf(s, "short");
    ASSERT_TRUE(longTile && shortTile);
    const int left = longTile->property("left").toInt();
    // Two hours after 07:00 are 128 px, and the tile starts 1 px further in. Both plans start at
    // 09:00, so they share this left edge.
    EXPECT_EQ(left, 129);
    EXPECT_EQ(shortTile->width(), 201);
    // The text moves right by as much of the tile as is scrolled out of view, here 100 px, but
    // keeps 150 px of the tile to stand in. The long tile has room for that; the short one, 201 px
    // wide, stops at 51.
    s->hbar()->setValue(left + 100);
    EXPECT_EQ(longTile->textShift(), 100);
    EXPECT_EQ(shortTile->textShift(), 201 - 150);
    s->hbar()->setValue(0);
    EXPECT_EQ(longTile->textShift(), 0);
    EXPECT_EQ(shortTile->textShift(), 0);
}

TEST_F(OpsPlanTest, NamesFromTheMemberDirectory) {
    online();
    cloud->emu().seed("kennels/k1/directory/u_ole", Json{{"name", "Ole Berg"}});
    repo->put("trainings", "a", j(R"({"date":"2025-12-30","time":"08:00","assignedTo":["u_ole"]})"));
    repo->put("trainings", "b", j(R"({"date":"2025-12-30","time":"12:00","assignedTo":["u_nobody"]})"));
    auto* s = open();
    // The directory is read from the cloud after the page is up, so the legend first shows the uid
    // and changes once the names arrive.
    ASSERT_TRUE(tests::waitUntil([&] {
        settle();
        return legend(s).contains("Ole Berg");
    }));
    // Sorted by uid, not by name: u_nobody stands before u_ole. The uid without a directory entry
    // keeps the fallback texts.
    EXPECT_EQ(legend(s), (QStringList{"u_nobody", "Ole Berg"}));
    EXPECT_EQ(tileOf(s, "a")->line1(), "Ole Berg");
    EXPECT_EQ(tileOf(s, "b")->line1(), "Ohne Guide");
}

TEST_F(OpsPlanTest, LiveMarksFromTheCloud) {
    online();
    for (const char* id : {"p2m", "p4m", "p2h", "pause", "mixed", "nocoord", "foreign"})
        repo->put("trainings", id, j(R"({"date":"2025-12-30","time":"08:00"})"));
    // The ages lie on either side of the limits: 2 minutes count as current, 4 minutes as out of
    // date, and 2 hours and 1 second are dropped. A paused report of 30 minutes still counts as
    // current. For a plan with two reports the current one decides, so "mixed" is not out of date.
    // A latitude sent as text makes the report unusable.
    live("u1", "p2m", 120000);
    live("u2", "p4m", 240000);
    live("u3", "p2h", 7201000);
    live("u4", "pause", 1800000, {{"paused", true}});
    live("u5", "mixed", 240000);
    live("u6", "mixed", 60000);
    live("u7", "nocoord", 1000, {{"lat", "67.8"}});
    // Published under another member's id: not taken.
    live("u8", "foreign", 1000, {{"ownerUid", "u1"}});
    auto* s = open();
    ASSERT_TRUE(tests::waitUntil([&] { return s->pollsFinished() > 0; }));
    settle();
    // The value is true when the plan has no current report, false when tracking is active. Plans
    // without a usable report are not in the map.
    const std::map<std::string, bool> expected{{"p2m", false}, {"p4m", true}, {"pause", false}, {"mixed", false}};
    EXPECT_EQ(s->liveMarks(), expected);
    EXPECT_EQ(marksOf(tileOf(s, "p2m")), QStringList{"my_location"});
    EXPECT_EQ(tileOf(s, "p2m")->marks()[0].tip, "Live-Tracking aktiv");
    EXPECT_EQ(marksOf(tileOf(s, "p4m")), QStringList{"location_off"});
    EXPECT_EQ(tileOf(s, "p4m")->marks()[0].tip, "Live-Tracking: keine aktuelle Meldung");
    EXPECT_EQ(tileOf(s, "p4m")->marks()[0].color, QColor(0xFFD27A));
    EXPECT_TRUE(marksOf(tileOf(s, "p2h")).isEmpty());
    EXPECT_EQ(marksOf(tileOf(s, "pause")), QStringList{"my_location"});
    EXPECT_EQ(marksOf(tileOf(s, "mixed")), QStringList{"my_location"});
    EXPECT_TRUE(marksOf(tileOf(s, "nocoord")).isEmpty());
    EXPECT_TRUE(marksOf(tileOf(s, "foreign")).isEmpty());

    // An error answer keeps the marks.
    cloud->emu().faults.fixed.push_back({"GET", "/live", 500, R"({"error":{"code":500,"message":"boom","status":"INTERNAL"}})"});
    // At 6 minutes 40 seconds this report would turn p2m to true. The unchanged marks after the
    // failed poll therefore show that the old state was kept, and the next successful poll brings
    // the change.
    live("u1", "p2m", 400000);
    poll(s);
    EXPECT_EQ(s->liveMarks(), expected);
    EXPECT_EQ(marksOf(tileOf(s, "p2m")), QStringList{"my_location"});
    cloud->emu().faults.fixed.clear();
    poll(s);
    EXPECT_TRUE(s->liveMarks().at("p2m"));
}

// The first poll is waited for, so the one started below is the read still under way when the page
// is deleted. The wait afterwards lets its answer arrive with the page gone.
TEST_F(OpsPlanTest, APollEndingAfterThePageClosedChangesNothing) {
    online();
    repo->put("trainings", "p", j(R"({"date":"2025-12-30","time":"08:00"})"));
    auto* s = open();
    ASSERT_TRUE(tests::waitUntil([&] { return s->pollsFinished() > 0; }));
    cloud->emu().faults.slow.push_back({"", "/live", 0, "", "", 200, false});
    live("u1", "p", 1000);
    [[maybe_unused]] auto t = s->_loadLive();
    delete s;
    QTest::qWait(400);
    settle();
    EXPECT_TRUE(window.findChildren<OpsPlanScreen*>().isEmpty());
}

// Plan f lies on the day before the range. Plan e has no time and fills the untimed strip.
TEST_F(OpsPlanTest, Screenshot) {
    online();
    // Five days from Tuesday: guides in colour, a double booking, an overdue run and a live team.
    repo->put("trainings", "a", j(R"({"date":"2025-12-30","time":"08:00","timeEnd":"10:30","teamName":"Polar",
        "assignedTo":["u1"],"assignedNames":["Anna"],"dogIds":["d1","d2"]})"));
    repo->put("trainings", "b", j(R"({"date":"2025-12-30","time":"09:30","timeEnd":"12:00","teamName":"Nordwind",
        "assignedTo":["u2"],"assignedNames":["Bert"],"dogIds":["d2","d3"]})"));
    repo->put("trainings", "c", j(R"({"date":"2025-12-30","time":"06:30","timeEnd":"09:00","teamName":"Frost","status":"unterwegs",
        "assignedTo":["u3"],"assignedNames":["Cleo"],"dogIds":["d5"]})"));
    repo->put("trainings", "t", j(R"({"date":"2025-12-31","dateEnd":"2026-01-02","kind":"Tour","tourName":"Fjälltour",
        "time":"13:00","tripEndTime":"11:00","status":"unterwegs","assignedTo":["u4","u2"],"assignedNames":["Dana","Bert"],
        "dogIds":["d6","d7","d8"]})"));
    repo->put("trainings", "d", j(R"({"date":"2026-01-03","time":"10:00","timeEnd":"11:30","teamName":"Polar",
        "assignedTo":["u1"],"assignedNames":["Anna"],"dogIds":["d1"]})"));
    repo->put("trainings", "e", j(R"({"date":"2025-12-31","teamName":"Welpen","dogIds":["d9"]})"));
    repo->put("trainings", "f", j(R"({"date":"2025-12-29","time":"08:00","status":"durchgeführt"})"));
    live("u4", "t", 60000);
    live("u3", "c", 300000);
    // Overrides the fixture's narrow window so that the picture shows more of the hour axis.
    window.resize(1000, 880);
    auto* s = open();
    ASSERT_TRUE(tests::waitUntil([&] { return s->pollsFinished() > 0; }));
    settle();
    QTest::qWait(50);
    // Marks stand in a fixed order: live tracking, then running, then the warning. Plan c ended at
    // 09:00 and is overdue at 10:00, and its report is 5 minutes old, hence out of date.
    EXPECT_EQ(marksOf(tileOf(s, "c")), (QStringList{"location_off", "warning"}));
    EXPECT_EQ(marksOf(tileOf(s, "t", "u4")), (QStringList{"my_location", "play"}));
    // Plans a and b overlap from 09:30 to 10:30 and share only dog d2; their guides differ, so the
    // tip begins with the dog.
    EXPECT_TRUE(tileOf(s, "a")->marks().back().tip.startsWith("Hund"));
    tests::saveScreenshot(&window, "ops_plan_5days");
}


TEST_F(OpsPlanTest, RowsGrowWithTheTextSize) {
    offline();
    // The text scale is changed below, so the settings are first pointed at a temporary directory.
    AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("ops_settings")));
    repo->put("trainings", "a", j(R"({"date":"2025-12-30","time":"08:00"})"));
    repo->put("trainings", "b", j(R"({"date":"2025-12-31","time":"08:00"})"));
    repo->put("trainings", "c", j(R"({"date":"2025-12-31"})"));
    auto* s = open();
    auto heights = [&] {
        std::vector<int> out;
        for (auto* w : s->content()->findChildren<QWidget*>("opsDayLabel")) out.push_back(w->height());
        return out;
    };
    // One lane is 54 + 8, below the smallest row of 72; the untimed strip adds 46.
    EXPECT_EQ(heights(), (std::vector<int>{72, 108, 72, 72, 72}));
    EXPECT_EQ(tileOf(s, "a")->height(), 50);
    // The page follows a change of the text size while it is shown, on the
    // notice the shell sends every page after a settings change.
    AppSettings::instance().setTextScale(1.3);
    applyZelvTheme(ThemeMode::light, 1.3);
    Changes everything;
    everything.all = true;
    emit repo->changes(everything);
    ASSERT_TRUE(tests::waitUntil([&] { return s->scale() == 1.3; }));
    settle();
    // Text-dependent parts grow and are rounded one by one, the 8 px of spacing stay: the smallest
    // row is 72 x 1.3 = 94. The second day has a lane of 70 + 8 and a strip of 60, together 138.
    // The tile is 4 px lower than its lane, 70 - 4 = 66.
    EXPECT_EQ(heights(), (std::vector<int>{94, 138, 94, 94, 94}));
    EXPECT_EQ(tileOf(s, "a")->height(), 66);
    // Where the time line stands and what it shows are those of a page opened at this size.
    auto fresh = std::make_unique<OpsPlanScreen>(*repo);
    // Needs the same size as the open page, or scroll range and layout would differ for that
    // reason alone.
    fresh->resize(s->size());
    fresh->show();
    settle();
    QTest::qWait(20);
    settle();
    EXPECT_EQ(fresh->hbar()->value(), s->hbar()->value());
    ZELV_EXPECT_SAME_PAGE(s, fresh.get(), "text size 1.3");
    // Scale and theme are global, so they are set back for whatever runs next.
    AppSettings::instance().setTextScale(1.0);
    applyZelvTheme(ThemeMode::light, 1.0);
}

// Tells the page's three counters apart: builds for the whole content, updates for passes in
// place, rowsBuilt for day rows. Equal tile pointers before and after a write show that the widget
// itself was kept.
TEST_F(OpsPlanTest, AChangeRebuildsOnlyTheDaysThatShowIt) {
    offline();
    repo->put("trainings", "a", j(R"({"date":"2025-12-30","time":"08:00","timeEnd":"10:00","assignedTo":["u1"]})"));
    repo->put("trainings", "b", j(R"({"date":"2025-12-31","time":"09:00","timeEnd":"11:00","assignedTo":["u1"]})"));
    auto* s = open();
    s->hbar()->setValue(120);
    OpsTile* a = tileOf(s, "a");
    // Read after the first build, so the comparisons below count only what the writes cause.
    const int builds = s->builds(), updates = s->updates(), rows = s->rowsBuilt();

    // Not shown here, or outside the shown days: nothing is built.
    repo->put("pens", "z1", j(R"({"name":"Zwinger 1"})"));
    repo->flushChanges();
    settle();
    EXPECT_EQ(s->updates(), updates);
    repo->put("trainings", "later", j(R"({"date":"2026-02-01","time":"09:00","assignedTo":["u1"]})"));
    repo->flushChanges();
    settle();
    EXPECT_EQ(s->rowsBuilt(), rows);
    EXPECT_EQ(tileOf(s, "a"), a);

    // A plan of one day changed: that day's row alone, the scroll position stays.
    repo->patch("trainings", "b", j(R"({"teamName":"Polar"})"));
    repo->flushChanges();
    settle();
    EXPECT_EQ(s->builds(), builds);
    // Exactly one row more: the day of plan b. The day of plan a keeps its tile although both
    // plans have the same guide.
    EXPECT_EQ(s->rowsBuilt(), rows + 1);
    EXPECT_EQ(tileOf(s, "a"), a);
    EXPECT_EQ(tileOf(s, "b")->line1(), QStringLiteral("Ohne Guide · Polar"));
    EXPECT_EQ(s->hbar()->value(), 120);
    EXPECT_EQ(s->findChildren<OpsTile*>().size(), 2);
}

// The planner updated in place shows and paints what a planner built afresh does, after every one of many random writes.
TEST_F(OpsPlanTest, UpdatedInPlaceItShowsWhatAFreshBuildShows) {
    offline();
    // The random writes start from a fixed number, as do the page steps below, so a failing run
    // can be repeated.
    tests::PlanChurn churn(*repo, pinned.date(), 102);
    churn.seed();
    auto* s = open();
    // Clicked without the mouse, as on the fresh page below: no focus or hover to tell them apart.
    button(s, "opsDays_7")->click();
    settle();
    std::string did;
    // The repository is passed as a function and not as a reference, because a role change
    // replaces the object during the run.
    tests::PageSteps steps([this]() -> DogRepository& { return *repo; }, pinned, 102,
                           [&](DogRepository&, std::mt19937&, const QDate&) { did = churn.step(); });
    // A new role: the shell makes the page anew over the new repository.
    steps.onRoleChange([&](Role next) {
        // The order counts: the new repository is made from the old one while that still exists,
        // and the page is deleted before the assignment destroys the repository it was built over.
        // The churn must then be pointed at the new one before it writes again.
        auto made = tests::forRole(*repo, next);
        delete s;
        repo = std::move(made);
        churn.rebind(*repo);
        s = open();
        button(s, "opsDays_7")->click();
    });
    steps.run(30, [&](const std::string& step) {
        const std::string what = step + ", last write: " + did;
        settle();
        // The comparison page lives in a host of the same size with the same margins, and is
        // destroyed with it at the end of each step.
        QWidget freshHost;
        freshHost.resize(window.size());
        new QVBoxLayout(&freshHost);
        freshHost.layout()->setContentsMargins(0, 0, 0, 0);
        auto* fresh = new OpsPlanScreen(*repo);
        freshHost.layout()->addWidget(fresh);
        freshHost.show();
        settle();
        if (auto* seven = fresh->content()->findChild<QPushButton*>(QStringLiteral("opsDays_7"))) seven->click();
        settle();
        // A fresh page scrolls to its first start; the compared pictures stand at the same place.
        for (auto* page : {s, fresh}) page->hbar()->setValue(0);
        settle();
        // Compares the pages' contents first, then their pixels; the step and the last write are
        // given along to find the cause of a difference.
        ZELV_EXPECT_SAME_PAGE(s, fresh, what);
        ASSERT_TRUE(tests::pagePicture(s) == tests::pagePicture(fresh)) << what;
    });
    // Makes sure the run did more than the first build, otherwise the comparisons would say
    // nothing about updating.
    EXPECT_EQ(s->builds() + s->updates() > 1, true);
}
