/*
 * Drives PrepToursScreen over a repository filled with one plan per case, and reads the result
 * back from the built widgets. The fixture puts in plans that should appear and plans that should
 * not; each test then builds the screen under its own role or with changed data. The helper
 * tiles() turns the widget tree into a list in reading order, so the tests can index the entries
 * from the top. It goes by widget positions, so a test has to size and show the screen and let
 * events run before calling it.
 */
#include "screens/training/prep_tours.h"

#include "core/ui/glyph_text.h"
#include "screens/common/page_registry.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"
#include "training/gespanne.h"
#include "testing/doc_json.h"

#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Today is Monday 10.03.2025.
struct PrepTest : tests::TrainingScreensTest {
    // Ids of the two dogs the repository starts with. One stands in the tour's slots, the other in
    // its guest unit, so the expected lines can tell the two sources apart.
    std::string a, b;
    // Pages a tap would have opened. The replaced page pusher collects them here, and the
    // destructor deletes them.
    std::vector<QWidget*> pushed;

    PrepTest() {
        a = addDog(R"({"name":"Aki","leader":true})");
        b = addDog(R"({"name":"Balu"})");
        // Taps end in this list instead of a real navigation. The lambda holds this, so the pusher
        // must be reset before the fixture goes.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        repo->put("equipment", "s1", Doc{{"type", "trailer"}, {"name", "Hänger"}});
        // A three-day tour from tomorrow, a training today, one in five days, one in a week (out of range).
        Doc tour{{"kind", "Tour"}, {"tourName", "Seenrunde"}, {"date", "2025-03-11"}, {"dateEnd", "2025-03-13"},
                 {"time", "09:00"}, {"timeEnd", "16:00"}, {"status", "geplant"}, {"assignedNames", {"Anna"}},
                 {"teamName", "Stamm"}, {"slots", training::slotsFromDogs({a, "g1"})},
                 {"guests", {Doc{{"id", "g1"}, {"name", "Gastwuff"}}}}, {"equipIds", {"s1"}}};
        // Balu stands in this unit and not in the slots, which is why the expected team line names
        // Aki and Gastwuff but not him.
        tour["gespanne"] = {Doc{{"id", "1"}, {"type", "guest"}, {"guideUid", "u2"}, {"dogIds", {b}}}};
        tour["assignedTo"] = {"u1", "u2"};
        repo->put("trainings", "tour", tour);
        repo->put("trainings", "train", j(R"({"kind":"Training","date":"2025-03-10","time":"14:00","status":"unterwegs","teamName":"Jung",
                                              "gespanne":[{"id":"1","dogIds":["x"]}]})"));
        // Neither time nor kind: the entry is expected to sort before the timed one of the same
        // day and to be titled "Training".
        repo->put("trainings", "early", j(R"({"date":"2025-03-10","status":"geplant"})"));
        repo->put("trainings", "done", j(R"({"date":"2025-03-10","status":"durchgeführt","closed":true})"));
        // Closed by the flag alone, with the status still "geplant"; it must stay out of the list
        // just like the plan before it.
        repo->put("trainings", "closed", j(R"({"date":"2025-03-10","status":"geplant","closed":true})"));
        repo->put("trainings", "later", j(R"({"date":"2025-03-15","time":"08:00","status":"geplant","tourType":"Tagestour"})"));
        // Seven days after today. The window ends six days on, at 16.03., so this plan is the
        // first one outside it.
        repo->put("trainings", "week", j(R"({"date":"2025-03-17","status":"geplant"})"));
    }
    ~PrepTest() override {
        // Reset first, since the stored lambda points into this fixture.
        setPagePusher({});
        for (auto* p : pushed) delete p;
    }

    // Per shown tile: the day heading above it, its title and its lines.
    struct Tile {
        QString day, title, sub;
        bool tappable = false;
        QWidget* widget = nullptr;
    };
    // Pairs each tile with its heading by vertical position, as nothing in the widgets links the
    // two. All positions are mapped to the content widget so that they compare.
    static std::vector<Tile> tiles(PrepToursScreen& s) {
        std::vector<Tile> out;
        QWidget* root = s.content();
        std::vector<std::pair<int, QString>> days;
        for (auto* h : root->findChildren<QLabel*>("prepDay")) days.emplace_back(h->mapTo(root, QPoint()).y(), h->text());
        for (auto* t : root->findChildren<QWidget*>("prepTile")) {
            Tile tile;
            const int y = t->mapTo(root, QPoint()).y();
            // The last heading above the tile wins, which relies on the headings being found from
            // top to bottom.
            for (const auto& [dy, text] : days)
                if (dy < y) tile.day = text;
            tile.title = t->findChild<QLabel*>("prepTitle")->text();
            tile.sub = t->findChild<GlyphText*>("prepSubtitle")->property("plain").toString();
            tile.tappable = t->property("tappable").toBool();
            tile.widget = t;
            out.push_back(tile);
        }
        // Found order need not be screen order; sorting by position lets the tests use t[0] as the
        // topmost entry.
        std::sort(out.begin(), out.end(), [root](const Tile& x, const Tile& y) {
            return x.widget->mapTo(root, QPoint()).y() < y.widget->mapTo(root, QPoint()).y();
        });
        return out;
    }
};

}  // namespace

// Six tiles from four plans: the three-day tour gives one per day (11., 12. and 13.03.), the
// others one each. The empty 14. and 16.03. get no heading.
TEST_F(PrepTest, OtherRolesSeeEveryDayWithoutPhaseLines) {
    PrepToursScreen s(*repo);
    s.resize(460, 1200);
    s.show();
    QApplication::processEvents();
    EXPECT_EQ(s.headings(), (QStringList{"Heute · 10.03.2025", "Morgen · 11.03.2025", "12.03.2025", "13.03.2025", "15.03.2025"}));
    const auto t = tiles(s);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].day, "Heute · 10.03.2025");
    EXPECT_EQ(t[0].title, "Training");  // no time: first
    EXPECT_EQ(t[0].sub, "Noch kein Team zugeordnet");
    EXPECT_EQ(t[1].title, "14:00 · Training · Jung");  // running, listed like a planned one
    EXPECT_FALSE(t[1].tappable);                      // a training is never tappable, units or not
    EXPECT_EQ(t[2].day, "Morgen · 11.03.2025");
    EXPECT_EQ(t[2].title, "09:00–16:00 · Seenrunde · Stamm");
    EXPECT_EQ(t[2].sub, "Guide: Anna\n2 Guides, 1 Gäste-Vurizaz, 1 Hund\n🚚 Hänger\nTeam 1: Aki 🏅, Gastwuff 🎫");
    EXPECT_TRUE(t[2].tappable);
    EXPECT_EQ(t[3].day, "12.03.2025");
    // Without phase lines a middle day reads exactly like the first day of the tour.
    EXPECT_EQ(t[3].sub, t[2].sub);
    EXPECT_EQ(t[4].day, "13.03.2025");
    EXPECT_EQ(t[5].day, "15.03.2025");
    EXPECT_EQ(t[5].title, "08:00 · Tagestour");
    tests::saveScreenshot(&s, "prep_tours");

    // A tap on the tour opens its overview; a tap on a training nothing.
    QTest::mouseClick(t[1].widget, Qt::LeftButton);
    EXPECT_TRUE(pushed.empty());
    QTest::mouseClick(t[2].widget, Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), "page_TourOverviewScreen");
}

// The tour's middle day drops out, so 12.03. loses its heading and five tiles remain of six. A
// one-day plan both starts and returns, hence the combined line on the first tile.
TEST_F(PrepTest, DogHandlerSeesStartAndReturnOnly) {
    repo = makeRepo(Role::doghandler);
    PrepToursScreen s(*repo);
    s.resize(460, 1200);
    s.show();
    QApplication::processEvents();
    EXPECT_EQ(s.headings(), (QStringList{"Heute · 10.03.2025", "Morgen · 11.03.2025", "13.03.2025", "15.03.2025"}));
    const auto t = tiles(s);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_TRUE(t[0].sub.startsWith("▶ Start und Rückkehr: Teams vorbereiten, danach Hunde versorgen\n"));
    EXPECT_TRUE(t[2].sub.startsWith("▶ Start: Teams vorbereiten\nGuide: Anna"));
    EXPECT_TRUE(t[3].sub.startsWith("🏁 Rückkehr: Hunde versorgen und zurückbringen\n"));
    EXPECT_EQ(t[3].day, "13.03.2025");
}

TEST_F(PrepTest, EmptyTodayAndTomorrowAndRebuilds) {
    // What stays in the collection is closed or out of range, so the list has to come out empty.
    for (const char* id : {"tour", "train", "early", "later"}) repo->removeDoc("trainings", id);
    PrepToursScreen s(*repo);
    EXPECT_EQ(s.headings(), (QStringList{"Heute · 10.03.2025", "Morgen · 11.03.2025"}));
    QStringList none;
    for (auto* l : s.content()->findChildren<QLabel*>("prepNone")) none << l->text();
    EXPECT_EQ(none, (QStringList{"Keine Touren geplant.", "Keine Touren geplant."}));
    // A new plan shows at once; three rebuilds leave one tile.
    for (int i = 0; i < 3; ++i) repo->put("trainings", "new", j(R"({"kind":"Tour","date":"2025-03-11","status":"geplant"})"));
    s.show();
    QApplication::processEvents();
    int shown = 0;
    // Counts visible tiles, so that a replaced tile which is hidden but not yet deleted does not
    // spoil the count.
    for (auto* t : s.findChildren<QWidget*>("prepTile"))
        if (t->isVisible()) ++shown;
    EXPECT_EQ(shown, 1);
    // Today still has no plan, so its placeholder must remain.
    EXPECT_EQ(s.findChildren<QLabel*>("prepNone").size() >= 1, true);
}

// A sled in the plan turns its lines into rich text; they still stand one
// under the other, each in full.
TEST_F(PrepTest, LinesStayApartWithAVehicleIcon) {
    repo->put("equipment", "s2", Doc{{"type", "sled"}, {"name", "Schlitten Nord"}});
    Doc tour = repo->collection("trainings").at("tour");
    tour["equipIds"] = {"s1", "s2"};
    // Put under the same id, this takes the place of the tour and does not add a second one.
    repo->put("trainings", "tour", tour);
    PrepToursScreen s(*repo);
    s.resize(460, 1200);
    s.show();
    QApplication::processEvents();
    const auto t = tiles(s);
    ASSERT_GE(t.size(), 3u);
    auto* sub = t[2].widget->findChild<GlyphText*>("prepSubtitle");
    ASSERT_TRUE(sub);
    const QStringList lines = t[2].sub.split(QLatin1Char('\n'));
    // Still four lines with two vehicles: both share the vehicle line.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(sub->textFormat(), Qt::RichText);
    // Four lines need four line heights, not one run-on paragraph.
    EXPECT_GE(sub->height(), 4 * sub->fontMetrics().lineSpacing());
    // Grabs the one tile into a label, so that the picture shows its lines without the rest of the
    // screen.
    QWidget* tile = t[2].widget;
    QLabel pic;
    pic.setPixmap(tile->grab());
    pic.resize(tile->size());
    tests::saveScreenshot(&pic, "prep_tours_lines");
}
