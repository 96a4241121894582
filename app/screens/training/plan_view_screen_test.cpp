/*
 * Checks the plan page against a real repository filled by the fixture: a test adds a plan, builds
 * the screen on it and compares the texts read back by accessor or object name. Changes go through
 * the repository, never through the screen, so the tests also cover the path from the changed
 * signal to rebuild(). Pages opened by a click are caught by a page pusher that the fixture
 * installs and removes.
 */
#include "screens/training/plan_view_screen.h"

#include "core/ui/glyph_text.h"
#include "screens/common/page_registry.h"
#include "screens/training/team_graphic.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"
#include "training/gespanne.h"
#include "testing/doc_json.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;
using Rows = std::vector<std::pair<QString, QString>>;

namespace {

using zelvori::tests::j;

struct PlanViewTest : tests::TrainingScreensTest {
    std::string a, b;
    std::vector<QWidget*> pushed;

    PlanViewTest() {
        a = addDog(R"({"name":"Aki","leader":true})");
        b = addDog(R"({"name":"Balu"})");
        // Pages from openPage() land in this list, where a test can look at them, and belong to
        // the fixture from then on.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    ~PlanViewTest() override {
        // The pusher holds a pointer to this fixture, so it is taken out first. The pages are
        // deleted in this destructor, before the base fixture is torn down.
        setPagePusher({});
        for (auto* p : pushed) delete p;
    }

    // A missing root or label gives an empty string, so a failed lookup ends in a text mismatch
    // and not in a crash.
    static QString text(QWidget* root, const char* name) {
        auto* l = root ? root->findChild<QLabel*>(QString::fromUtf8(name)) : nullptr;
        return l ? l->text() : QString();
    }
    static QStringList texts(QWidget* root, const char* name) {
        QStringList out;
        for (auto* l : root->findChildren<QLabel*>(QString::fromUtf8(name))) out << l->text();
        return out;
    }

    // The uneven entries drive the edge cases: a blank third name, a guest that is no object, the
    // equipment id "gone", and a second unit without label, guide name or extras. Guest g1 sits in
    // the main team and in unit 10, but its name stands only in the plan's guests.
    Doc tour() {
        Doc unit1{{"id", "10"}, {"type", "guest"}, {"guideUid", "u2"}, {"guideName", "Bert"}, {"label", "Familie Berg"},
                  {"teamName", "Gäste-Vurizaz"}, {"info", "Erstes Mal"}, {"equipIds", {"s1"}}, {"dogIds", {"g1", b}},
                  {"slots", training::slotsFromDogs({"g1", b})}};
        Doc unit2{{"id", "11"}, {"type", "own"}, {"guideUid", "u3"}, {"teamName", "Reserve"}, {"dogIds", {a}},
                  {"slots", training::slotsFromDogs({a})}};
        Doc plan{{"kind", "Tour"}, {"tourName", "Seenrunde"}, {"tourType", "Mehrtagestour"}, {"date", "2025-03-12"},
                 {"dateEnd", "2025-03-14"}, {"time", "09:00"}, {"timeEnd", "16:00"}, {"status", "geplant"},
                 {"assignedTo", {"u1", "u2", "u3"}}, {"assignedNames", {"Anna", "Bert", ""}}, {"teamId", "t1"},
                 {"teamName", "Stamm"}, {"teamDogIds", {a, "g1"}}, {"slots", training::slotsFromDogs({a, "g1"})},
                 {"guests", {Doc{{"id", "g1"}, {"name", "Gastwuff"}}, "kaputt"}},
                 {"equipIds", {"s1", "gone"}}, {"note", "Treffpunkt Hof"},
                 {"weather", j(R"({"tmin":-8.4,"tmax":-2.5,"wind":"leicht","precip":"Schnee","trail":"gut","auto":true})")}};
        plan["gespanne"] = {unit1, unit2};
        return plan;
    }
};

}  // namespace

TEST_F(PlanViewTest, TitleFollowsThePlanAndAMissingPlanSaysSo) {
    struct Case { const char* what; Doc plan; const char* title; };
    // The tour name wins if there is one; otherwise the kind gives the title, and a plan without a
    // kind is a training.
    const Case cases[] = {
        {"training without name", j(R"({"kind":"Training","tourType":"Tagestour","date":"2025-03-12"})"), "Training"},
        {"no kind", j(R"({"date":"2025-03-12"})"), "Training"},
        {"tour without name", j(R"({"kind":"Tour","tourType":"Tagestour"})"), "Tour"},
        {"named", j(R"({"kind":"Tour","tourName":"Seenrunde"})"), "Seenrunde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = repo->add("trainings", c.plan);
        PlanViewScreen screen(*repo, id, &window);
        EXPECT_EQ(screen.titleText(), QString::fromUtf8(c.title));
    }
    PlanViewScreen missing(*repo, "nope", &window);
    EXPECT_EQ(missing.titleText(), "");
    EXPECT_EQ(text(&missing, "planGone"), "Diese Tour gibt es nicht mehr.");
    EXPECT_TRUE(missing.sectionHeadings().isEmpty());

    // Removed while open: the page turns into the same text and its title empties.
    const std::string id = repo->add("trainings", tour());
    PlanViewScreen open(*repo, id, &window);
    QStringList titles;
    // Connected after construction, so the first title "Seenrunde" is not recorded and the list
    // holds just the change to empty.
    QObject::connect(&open, &PlanViewScreen::titleChanged, [&](const QString& t) { titles << t; });
    repo->removeDoc("trainings", id);
    // No events are processed in between, so the page must have rebuilt before removeDoc()
    // returned.
    EXPECT_EQ(text(&open, "planGone"), "Diese Tour gibt es nicht mehr.");
    EXPECT_EQ(titles, (QStringList{""}));
}

TEST_F(PlanViewTest, GeneralRows) {
    struct Case { const char* what; Doc plan; Rows rows; };
    // The 5 dogs are 2 in the main team, 2 in unit 10 and 1 in unit 11; a dog seated twice counts
    // twice. In the later cases rows vanish with their values: blank names give no performer row,
    // and "bald" is no date and gives no date row. An end day equal to the start or before it
    // leaves a single day.
    const Case cases[] = {
        {"tour over three days", tour(),
         {{"Datum", "12.03.2025 – 14.03.2025 · 09:00–16:00"}, {"Training oder Tour", "Tour · Mehrtagestour"},
          {"Status", "Offen"}, {"Durchgeführt von", "Anna, Bert"}, {"Vurizaze dieser Tour", "3 Guides, 1 Gäste-Vurizaz, 5 Hunde"},
          {"Notiz", "Treffpunkt Hof"}}},
        {"start time without end, end day equal", j(R"({"date":"2025-03-12","dateEnd":"2025-03-12","time":"09:00","timeEnd":"","kind":"Training","tourType":"Tagestour","note":"","assignedNames":["",""]})"),
         {{"Datum", "12.03.2025 · 09:00"}, {"Training oder Tour", "Training"}, {"Status", "Offen"}}},
        {"end before date, no kind", j(R"({"date":"2025-03-12","dateEnd":"2025-03-01"})"),
         {{"Datum", "12.03.2025"}, {"Training oder Tour", "Training"}, {"Status", "Offen"}}},
        {"no date, done", j(R"({"date":"bald","status":"durchgeführt","closed":true,"kind":"Tour","gespanne":[]})"),
         {{"Training oder Tour", "Tour"}, {"Status", "Durchgeführt"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = repo->add("trainings", c.plan);
        PlanViewScreen screen(*repo, id, &window);
        EXPECT_EQ(screen.generalRows(), c.rows);
    }
}

TEST_F(PlanViewTest, LineupSection) {
    // Slots without a dog and no positions: no line-up section at all.
    const std::string empty = repo->add("trainings", j(R"({"date":"2025-03-12","slots":{"leaderL":"","leaderR":"","team":[{"l":"","r":""}]}})"));
    PlanViewScreen none(*repo, empty, &window);
    EXPECT_EQ(none.sectionHeadings(), (QStringList{"Allgemein", "Wetter"}));

    // Only the older positions: text lines in line-up order; an unknown dog is left out.
    Doc old{{"date", "2025-03-12"}, {"dogIds", {b, "x9", a}}, {"positions", Doc{{a, "Leader"}, {b, "Wheel"}, {"x9", "Team 1"}}}};
    const std::string oldId = repo->add("trainings", old);
    PlanViewScreen text(*repo, oldId, &window);
    EXPECT_EQ(text.sectionHeadings(), (QStringList{"Allgemein", "Aufstellung", "Wetter"}));
    // Balu comes first in dogIds, yet the lines run from Leader to Wheel. The id x9 has no record,
    // so its name is dropped while its row stays.
    EXPECT_EQ(PlanViewTest::text(&text, "lineupText"), "Leader: Aki 🏅\nTeam 1: \nWheel: Balu");
    EXPECT_EQ(text.content()->findChild<TeamGraphic*>(), nullptr);

    // Slots with dogs: the read-only graphic, the plan's guest named with 🎫.
    const std::string id = repo->add("trainings", tour());
    PlanViewScreen drawn(*repo, id, &window);
    auto* graphic = drawn.content()->findChild<TeamGraphic*>("lineupGraphic");
    ASSERT_NE(graphic, nullptr);
    EXPECT_FALSE(graphic->editable());
    EXPECT_EQ(graphic->params().slotSize, 64);
    // Two dogs make the one pair row of the line-up (after lead and swing).
    EXPECT_EQ(graphic->label({2, true}), "Aki 🏅");
    // This name can only come from the plan's guests, which _lineup() adds to the graphic's dogs;
    // the entry "kaputt" is passed over there.
    EXPECT_EQ(graphic->label({2, false}), "Gastwuff 🎫");
}

TEST_F(PlanViewTest, UnitsEquipmentAndWeather) {
    // Both the tour and unit 10 refer to s1. The tour's other id, "gone", gets no record and leads
    // to the "?" line below.
    repo->put("equipment", "s1", Doc{{"type", "trailer"}, {"name", "Hänger"}});
    const std::string id = repo->add("trainings", tour());
    PlanViewScreen screen(*repo, id, &window);
    EXPECT_EQ(screen.sectionHeadings(),
              (QStringList{"Allgemein", "Aufstellung", "Vurizaze dieser Tour", "Ausrüstung", "Wetter"}));
    EXPECT_EQ(texts(screen.content(), "unitTitle"), (QStringList{"🎫 Familie Berg · Bert", "🐕 Reserve · "}));
    // The unit holds just the id g1, so this also shows that guests are looked up on the plan.
    EXPECT_EQ(texts(screen.content(), "unitLineup"), (QStringList{"Team 1: Gastwuff 🎫, Balu", "Team 1: Aki 🏅"}));
    auto extras = screen.content()->findChildren<GlyphText*>("unitExtra");
    // Unit 11 has neither equipment nor info, so a single extra label is left.
    ASSERT_EQ(extras.size(), 1);
    EXPECT_EQ(extras[0]->glyphText(), "🚚 Hänger\nℹ️ Erstes Mal");
    auto* equip = screen.content()->findChild<GlyphText*>("equipText");
    ASSERT_NE(equip, nullptr);
    EXPECT_EQ(equip->glyphText(), "🚚 Hänger\n🧰 ?");
    // The stored weather, without margins of its own.
    QString weather;
    // The exact wording is not pinned down; a degree sign shows that temperatures reached the
    // card.
    for (auto* l : screen.content()->findChild<QWidget*>("weatherSection")->findChildren<QLabel*>()) weather += l->text();
    EXPECT_TRUE(weather.contains("°")) << weather.toStdString();

    ASSERT_NE(screen.overviewButton(), nullptr);
    EXPECT_EQ(screen.overviewButton()->text(), "Gruppenübersicht");
    screen.overviewButton()->click();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), "page_TourOverviewScreen");

    screen.resize(460, 1500);
    screen.show();
    QApplication::processEvents();
    tests::saveScreenshot(&screen, "plan_view");

    // Without units: no units row, no section, no button; it follows the change at once.
    Doc noUnits = tour();
    noUnits["gespanne"] = Doc::array();
    // The page has rebuilt by the time patch() returns. Old content may still be waiting for
    // deletion, so the checks below use accessors that read the newest build.
    repo->patch("trainings", id, Doc{{"gespanne", Doc::array()}});
    EXPECT_EQ(screen.overviewButton(), nullptr);
    EXPECT_FALSE(screen.sectionHeadings().contains("Vurizaze dieser Tour"));
    for (const auto& [label, value] : screen.generalRows()) EXPECT_NE(label, "Vurizaze dieser Tour");
    // A training with units shows none of them either.
    repo->patch("trainings", id, Doc{{"kind", "Training"}, {"gespanne", tour()["gespanne"]}});
    EXPECT_EQ(screen.overviewButton(), nullptr);
    // The tour name is used for a training too, so changing the kind leaves the title alone.
    EXPECT_EQ(screen.titleText(), "Seenrunde");
}

// Three changes in a row replace the content three times, and the replaced ones can still be
// children of the screen when the buttons are counted.
TEST_F(PlanViewTest, RebuildsLeaveNoStrayButtons) {
    const std::string id = repo->add("trainings", tour());
    PlanViewScreen screen(*repo, id, &window);
    for (int i = 0; i < 3; ++i) repo->patch("trainings", id, Doc{{"note", "Runde " + std::to_string(i)}});
    QApplication::processEvents();
    int visible = 0;
    for (auto* b : screen.findChildren<QPushButton*>("overviewButton"))
        if (b->isVisibleTo(&screen)) ++visible;
    screen.show();
    QApplication::processEvents();
    visible = 0;
    // The search may also find buttons of replaced content. Those are hidden along with their
    // parent, so visibility decides and not the number found; isVisible() needs the screen to be
    // shown first.
    for (auto* b : screen.findChildren<QPushButton*>("overviewButton"))
        if (b->isVisible()) ++visible;
    EXPECT_EQ(visible, 1);
}
