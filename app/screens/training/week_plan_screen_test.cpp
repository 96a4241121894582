// The week tab: grid or day by the window's width, the weekly goal cards and
// their dialog, and the training calendar's entries, cells and create sheet.
// The clock stands at Monday 10.03.2025 10:00 (week 2025-W11).
#include "screens/training/week_plan_screen.h"

#include "core/ids.h"
#include "screens/common/page_registry.h"
#include "screens/training/elide_text.h"
#include "screens/training/plan_churn.h"
#include "screens/training/plan_print_dialog.h"
#include "screens/training/training_calendar.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/screenshot.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// Shared set-up for the week tab tests. Page pushes and the plan action are diverted into the two
// vectors below, so a test can check what would have been opened while the week screen itself
// stays in place and can be clicked again.
struct WeekTest : TrainingScreensTest {
    // Pages handed to the page pusher, in push order. They are neither shown nor put anywhere, so
    // the fixture owns them and deletes them in its destructor.
    std::vector<QWidget*> pushed;
    // The arguments of each call of the plan action, in call order. The tests compare entries by
    // index and use the size to notice a new call.
    std::vector<Doc> planArgs;
    // The screen opened last. The destructor deletes it, so a test that deletes the screen earlier
    // has to set this back to null.
    WeekPlanScreen* screen = nullptr;

    WeekTest() {
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        // The action ends without suspending, so its arguments are in planArgs as soon as the
        // caller has run it.
        registerAction("TrainingScreen::plan", [this](QWidget*, DogRepository&, Doc args) -> QCoro::Task<> {
            planArgs.push_back(args);
            co_return;
        });
        auto* col = new QVBoxLayout(&window);
        // Without margins the screen gets the full window width. The tests at 860 and 859 pixels
        // depend on this, since any margin would shift the limit between grid and day.
        col->setContentsMargins(0, 0, 0, 0);
        window.resize(900, 820);
    }
    // The screen goes before the window it sits in. Both hooks are global and capture this
    // fixture, so they are replaced with empty ones; otherwise they would point at a destroyed
    // object when the next test runs.
    ~WeekTest() override {
        delete screen;
        for (auto* p : pushed) delete p;
        registerAction("TrainingScreen::plan", {});
        setPagePusher({});
    }

    // The window gets its width before the screen is made, so the screen is laid out at the wanted
    // size. The pointer is simply overwritten: a test that opens a second screen deletes the first
    // one itself.
    WeekPlanScreen* open(int width = 900) {
        window.resize(width, 820);
        screen = new WeekPlanScreen(*repo, &window);
        window.layout()->addWidget(screen);
        screen->show();
        settle();
        return screen;
    }
    // Handling one event can post the next, for instance a resize that leads to a new layout,
    // hence several rounds. processEvents leaves widgets marked with deleteLater alive here, so
    // their deletion is sent explicitly; without it, replaced cards and rows would still be found
    // by the searches below.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The caller picks the id, so the entry can be found again later through its planId property.
    void plan(const std::string& id, const char* json) { repo->put("trainings", id, Doc::parse(json)); }
    void team(const std::string& id, const char* json) { repo->put("teams", id, Doc::parse(json)); }

    // First widget of that name and type below the given one that is not hidden relative to it. A
    // missing widget and a hidden one both give null, so expecting false covers either case.
    // Visibility is judged only up to the given parent, so a host that is not on screen does not
    // matter.
    template <class W = QWidget>
    static W* child(QWidget* in, const char* name) {
        for (auto* w : in->findChildren<W*>(QLatin1String(name)))
            if (w->isVisibleTo(in)) return w;
        return nullptr;
    }
    // Texts of the visible labels (or elided texts) of that name under `in`, in layout order.
    static QStringList texts(QWidget* in, const char* name) {
        // Found widgets come in object tree order, which need not match the layout once parts have
        // been replaced. The position is therefore kept with each text and used for sorting.
        std::vector<std::pair<QPoint, QString>> found;
        for (auto* w : in->findChildren<QWidget*>(QLatin1String(name))) {
            if (!w->isVisibleTo(in)) continue;
            QString t;
            // A widget of another type still adds an empty text, so the size of the result remains
            // the number of visible widgets of that name.
            if (auto* l = qobject_cast<QLabel*>(w)) t = l->text();
            else if (auto* e = qobject_cast<ElideText*>(w)) t = e->text();
            else if (auto* b = qobject_cast<QPushButton*>(w)) t = b->text();
            const QPoint at = w->mapTo(in, QPoint());
            found.emplace_back(at, t);
        }
        // Top to bottom, then left to right: positions (200,10), (0,40), (100,10) come out as
        // (100,10), (200,10), (0,40). Widgets count as one line only if their tops are exactly
        // equal.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
        });
        QStringList out;
        for (const auto& f : found) out << f.second;
        return out;
    }
    // Compares a dynamic property as text and skips hidden widgets. A property that was not set
    // reads as an empty text, so searching for an empty value matches such widgets too.
    static QWidget* withProp(QWidget* in, const char* name, const char* prop, const QString& value) {
        for (auto* w : in->findChildren<QWidget*>(QLatin1String(name)))
            if (w->property(prop).toString() == value && w->isVisibleTo(in)) return w;
        return nullptr;
    }
    // The assertion leaves only this helper, not the calling test, though the failure is recorded.
    // The widget must survive the settle before the click. The click goes near the top left
    // corner, not to the centre, which is the default.
    static void tap(QWidget* w) {
        ASSERT_TRUE(w);
        settle();  // laid out, as it is before anybody can click
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    }
    // Besides the id of a line-up this takes "#free" for the spontaneous teams and an empty text
    // for the unassigned trainings.
    QWidget* card(const char* teamId) { return withProp(screen, "goalCard", "teamId", QString::fromUtf8(teamId)); }
    // A stat that is not on the card gives an empty text, so the comparison in the test fails
    // instead of a null pointer being followed.
    static QString stat(QWidget* card, const QString& label) {
        if (auto* s = withProp(card, "stat", "label", label)) return s->findChild<QLabel*>("statValue")->text();
        return {};
    }
    // Throws if the document does not exist. A test that expects a removed line-up therefore asks
    // the collection with count instead.
    const Doc& teamDoc(const char* id) { return repo->collection("teams").at(id); }
};

// Checks both sides of the width limit, 860 for the grid and 859 for the day, and that the shown
// day is kept across the switch while the step changes from seven days to one.
TEST_F(WeekTest, WidthDecidesBetweenWeekGridAndDay) {
    open(860);
    screen->setDay(QDate(2025, 3, 3));
    EXPECT_TRUE(screen->wide());
    ASSERT_TRUE(screen->calendar());
    EXPECT_TRUE(screen->calendar()->wide());
    EXPECT_EQ(child<QLabel>(screen, "weekTitle")->text(), "KW 10 · 03.03.–09.03.2025");
    EXPECT_EQ(texts(screen, "calHeadDay"), (QStringList{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}));
    child<QPushButton>(screen, "weekForward")->click();
    EXPECT_EQ(screen->day(), QDate(2025, 3, 10));
    child<QPushButton>(screen, "weekBack")->click();
    child<QPushButton>(screen, "weekBack")->click();
    // The calendar went from 03.03. forward to 10.03. and then back twice by seven days, which
    // gives 24.02.
    EXPECT_EQ(screen->day(), QDate(2025, 2, 24));

    window.resize(859, 820);
    settle();
    EXPECT_FALSE(screen->wide());
    EXPECT_TRUE(screen->dayMode());
    EXPECT_FALSE(screen->calendar()->wide());
    EXPECT_EQ(child<QLabel>(screen, "weekTitle")->text(), "Mo 24.02.2025");
    child<QPushButton>(screen, "weekForward")->click();
    EXPECT_EQ(screen->day(), QDate(2025, 2, 25));
    EXPECT_EQ(child<QPushButton>(screen, "weekForward")->iconSize(), QSize(32, 32));

    // The goals view has no day mode: weeks and 7-day steps at any width.
    child<QPushButton>(screen, "viewGoals")->click();
    EXPECT_FALSE(screen->dayMode());
    EXPECT_EQ(screen->step(), 7);
    // The day is 25.02. by now, a Tuesday. The title covers its whole week, from Monday 24.02. to
    // Sunday 02.03., and prints the year once, at the end.
    EXPECT_EQ(child<QLabel>(screen, "weekTitle")->text(), "KW 9 · 24.02.–02.03.2025");

    screen->setCalendarView(true);
    window.resize(860, 820);
    settle();
    screen->setDay(QDate(2025, 12, 31));
    // 31.12.2025 is a Wednesday, and the Thursday of its week is 01.01.2026. By the ISO rule the
    // week belongs to the year of its Thursday, so it is week 1, and the year shown is that of the
    // Sunday.
    EXPECT_EQ(child<QLabel>(screen, "weekTitle")->text(), "KW 1 · 29.12.–04.01.2026");
    screen->setDay(QDate(2025, 2, 12));
    EXPECT_EQ(child<QLabel>(screen, "weekTitle")->text(), "KW 7 · 10.02.–16.02.2025");
}

// The button depends on whether today lies in the shown period, not on whether the chosen day is
// today. The same day can therefore hide it in the week grid and show it in the day view.
TEST_F(WeekTest, BackToNowOnlyOutsideTheShownPeriod) {
    open(900);
    EXPECT_FALSE(child(screen, "weekNow"));
    child<QPushButton>(screen, "weekBack")->click();
    ASSERT_TRUE(child(screen, "weekNow"));
    EXPECT_EQ(child<QPushButton>(screen, "weekNow")->text(), "Diese Woche");
    child<QPushButton>(screen, "weekNow")->click();
    EXPECT_EQ(screen->day(), QDate(2025, 3, 10));
    // Another day of the current week is still "this week".
    screen->setDay(QDate(2025, 3, 14));
    EXPECT_FALSE(child(screen, "weekNow"));

    window.resize(500, 820);
    settle();
    ASSERT_TRUE(screen->dayMode());
    // The day is still Friday 14.03. In the grid its week contained today, but the day view shows
    // that Friday alone, so the way back appears, now worded for a day.
    ASSERT_TRUE(child(screen, "weekNow"));
    EXPECT_EQ(child<QPushButton>(screen, "weekNow")->text(), "Heute");
    child<QPushButton>(screen, "weekNow")->click();
    EXPECT_FALSE(child(screen, "weekNow"));
    child<QPushButton>(screen, "weekForward")->click();
    EXPECT_EQ(child<QPushButton>(screen, "weekNow")->text(), "Heute");
}

TEST_F(WeekTest, GoalCardsShowProgressAndEntries) {
    team("t1", R"({"name":"Alpha","wg2025W11":40})");
    // This goal is stored as text, unlike the number above. Beta's card must count with it all the
    // same, which its 115 % further down proves.
    team("t2", R"({"name":"Beta","wg2025W11":"40"})");
    team("t3", R"({"name":"Gamma"})");
    team("t4", R"({"name":"Delta","wg2025W11":25})");
    // Neither a goal nor an entry in this week, so the expected card titles leave this line-up
    // out.
    team("t5", R"({"name":"Epsilon"})");
    addDog(R"({"name":"Aki"})");
    // Alpha has 30 + 10 = 40 km driven against a goal of 40, which is the exact limit for reaching
    // it. The 8.5 km of the third training are still open and must count as planned, not as
    // driven.
    plan("a1", R"({"date":"2025-03-10","time":"08:00","teamId":"t1","status":"durchgeführt","distKm":30})");
    plan("a2", R"({"date":"2025-03-11","teamId":"t1","status":"durchgeführt","distKm":10,"plannedKm":12})");
    plan("a3", R"({"date":"2025-03-13","time":"09:00","teamId":"t1","plannedKm":8.5})");
    plan("b1", R"({"date":"2025-03-12","teamId":"t2","status":"durchgeführt","distKm":46})");
    // Gamma's two entries carry no distance at all, one done and one under way, to check the texts
    // used in place of a number.
    plan("g1", R"({"date":"2025-03-12","teamId":"t3","status":"durchgeführt"})");
    plan("g2", R"({"date":"2025-03-15","teamId":"t3","status":"unterwegs"})");
    // Same line-up and same week as Alpha's trainings. If tours were counted, Alpha's planned
    // distance and its list of entries would change.
    plan("tour", R"({"kind":"Tour","tourName":"Seenrunde","date":"2025-03-12","teamId":"t1","plannedKm":50})");
    // Dogs but no line-up puts this one into the "#free" card. The next plan has neither and ends
    // up in the unassigned card with the empty key.
    plan("f1", R"({"date":"2025-03-14","dogIds":["x"],"status":"durchgeführt","distKm":5})");
    plan("n1", R"({"date":"2025-03-14"})");
    open(900);
    child<QPushButton>(screen, "viewGoals")->click();

    // Cards by name: line-ups with goal or entries, then "#free" and the unassigned row.
    EXPECT_EQ(texts(screen, "cardTitle"), (QStringList{"Alpha", "Beta", "Delta", "Gamma", "Individuelle Vurizaze", "Nicht zugeordnet"}));

    QWidget* alpha = card("t1");
    EXPECT_EQ(stat(alpha, "Wochenziel"), "40,0 km");
    EXPECT_EQ(stat(alpha, "Schon gefahren"), "40,0 km");
    // Nothing is left at exactly 40 of 40, so a tick stands in place of a distance. Beta, beyond
    // its goal, shows the surplus with a plus sign, and Delta, below it, shows the plain rest.
    EXPECT_EQ(stat(alpha, "Noch bis zum Ziel"), "✓");
    auto* bar = child(alpha, "goalBar");
    EXPECT_DOUBLE_EQ(bar->property("fraction").toDouble(), 1.0);
    EXPECT_EQ(bar->property("barColor").toString(), "#4cc38a");
    EXPECT_EQ(child<QLabel>(alpha, "goalPercent")->text(), "100 %");
    EXPECT_EQ(child<QLabel>(alpha, "goalReached")->text(), "Ziel erreicht");
    EXPECT_EQ(child<QLabel>(alpha, "stillPlanned")->text(), "Noch geplant: 8,5 km in 1 Trainings");
    EXPECT_EQ(texts(alpha, "itemDay"), (QStringList{"Mo 10.03. · 08:00", "Di 11.03.", "Do 13.03. · 09:00"}));
    // The planned distance follows in brackets for the done training that has one, here 12 km
    // planned and 10 driven. The first training has no planned distance, so its brackets are
    // missing.
    EXPECT_EQ(texts(alpha, "itemKm"),
              (QStringList{"Gefahren: 30,0 km", "Gefahren: 10,0 km (geplant 12,0 km)", "Geplant: 8,5 km"}));
    EXPECT_EQ(texts(alpha, "badgeText"), (QStringList{"Abgeschlossen", "Abgeschlossen", "Geplant"}));
    EXPECT_EQ(child<QPushButton>(alpha, "goalButton")->text(), "Ziel ändern");

    QWidget* beta = card("t2");
    EXPECT_EQ(stat(beta, "Noch bis zum Ziel"), "+6,0 km");
    // 46 of 40 km is 1.15, so the percentage goes on past 100.
    EXPECT_EQ(child<QLabel>(beta, "goalPercent")->text(), "115 %");

    QWidget* delta = card("t4");
    // Delta has a goal but no entries. It still gets a card, with the bar in the accent colour at
    // 0 %, and without the divider.
    EXPECT_EQ(stat(delta, "Schon gefahren"), "0,0 km");
    EXPECT_EQ(stat(delta, "Noch bis zum Ziel"), "25,0 km");
    EXPECT_EQ(child(delta, "goalBar")->property("barColor").toString(), ZelvColors::light().accent.name());
    EXPECT_EQ(child<QLabel>(delta, "goalPercent")->text(), "0 %");
    EXPECT_FALSE(child(delta, "goalReached"));
    EXPECT_FALSE(child(delta, "divider"));

    QWidget* gamma = card("t3");
    EXPECT_EQ(child<QLabel>(gamma, "cardNote")->text(), "Wochenziel setzen, um den Fortschritt zu sehen.");
    EXPECT_EQ(child<QPushButton>(gamma, "goalButton")->text(), "Wochenziel setzen");
    EXPECT_EQ(texts(gamma, "itemKm"), (QStringList{"Gefahren: –", "Keine Planstrecke hinterlegt"}));
    EXPECT_EQ(texts(gamma, "badgeText"), (QStringList{"Abgeschlossen", "Unterwegs"}));
    EXPECT_FALSE(child(gamma, "stillPlanned"));  // open, but without km

    QWidget* free = card("#free");
    EXPECT_EQ(child<QLabel>(free, "cardNote")->text(),
              "Spontan zusammengestellte Teams – kein Wochenziel. Schon gefahren: 5,0 km");
    EXPECT_FALSE(child(free, "goalButton"));
    EXPECT_EQ(child<QLabel>(card(""), "cardNote")->text(), "Diese Trainings zählen für kein Wochenziel.");
    EXPECT_EQ(child<QLabel>(screen, "weekToursNote")->text(), "Touren sind hier nicht eingerechnet.");
    // The tour shows nowhere here.
    EXPECT_FALSE(withProp(screen, "goalItem", "planId", "tour"));
    EXPECT_TRUE(child(screen, "weekPlanTraining"));
    EXPECT_FALSE(child(screen, "weekPrint"));
    settle();
    tests::saveScreenshot(&window, QStringLiteral("week_goals"));

    // Lines open the plan: a done one in the run analysis, an open one in the plan view.
    tap(withProp(alpha, "goalItem", "planId", "a1"));
    tap(withProp(screen, "goalItem", "planId", "a3"));
    // The first page was only collected and did not cover the screen, so the second tap still
    // reached the list.
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0]->objectName(), "page_TrainingAnalysisScreen");
    EXPECT_EQ(pushed[1]->objectName(), "page_PlanViewScreen");

    // "Training planen": today in the current week, the Monday in another.
    child<QPushButton>(screen, "weekPlanTraining")->click();
    child<QPushButton>(screen, "weekForward")->click();
    child<QPushButton>(screen, "weekPlanTraining")->click();
    ASSERT_EQ(planArgs.size(), 2u);
    EXPECT_EQ(planArgs[0], (Doc{{"presetKind", "Training"}, {"presetDate", "2025-03-10"}}));
    EXPECT_EQ(planArgs[1], (Doc{{"presetKind", "Training"}, {"presetDate", "2025-03-17"}}));
    // Goals are stored per week, and those above belong to week 11. In week 12 no line-up has a
    // goal or an entry, so the empty text replaces the cards.
    EXPECT_EQ(child<QLabel>(screen, "weekEmpty")->text(), "Keine Trainings in dieser Woche.");
}

TEST_F(WeekTest, OthersSeeTheGoalsButSetNone) {
    team("t1", R"({"name":"Alpha"})");
    plan("a1", R"({"date":"2025-03-11","teamId":"t1"})");
    // The repository is swapped before the screen is opened, so the page is built for the guide
    // from the start and does not have to react to a change of role.
    repo = makeRepo(Role::guide);
    open(900);
    child<QPushButton>(screen, "viewGoals")->click();
    EXPECT_EQ(child<QLabel>(card("t1"), "cardNote")->text(), "Kein Wochenziel");
    EXPECT_FALSE(child(screen, "goalButton"));
    EXPECT_FALSE(child(screen, "weekPlanTraining"));
    EXPECT_FALSE(child(screen, "weekGoalOther"));

    // A goal dialog opened anyway writes nothing for a non-manager.
    QCoro::Task<> t = WeekPlanScreen::_editGoal(screen, repo.get(), nullptr, "t1", "Alpha", "2025-W11");
    // The guide has no button that leads here, so the dialog is started directly. It is already
    // open at this point, because the task runs on its own until it has to wait for the dialog.
    auto* d = modal<ZelvDialog>();
    ASSERT_TRUE(d);
    d->findChild<QLineEdit*>("goalField")->setText("30");
    d->findChild<QPushButton*>("goalSave")->click();
    // Waits for the whole task, not just for the dialog to close. A check made earlier could pass
    // simply because the write had not been reached yet.
    waitUntil([&] { return t.isReady(); });
    EXPECT_FALSE(teamDoc("t1").contains("wg2025W11"));
}

TEST_F(WeekTest, GoalDialogWritesKilometresOrRemovesTheGoal) {
    team("t1", R"({"name":"Alpha"})");
    team("gone", R"({"name":"Weg"})");
    plan("a1", R"({"date":"2025-03-11","teamId":"t1"})");
    open(900);
    child<QPushButton>(screen, "viewGoals")->click();

    // Runs one full round of the dialog: open, check the title, save or remove, wait for the end.
    // The card is looked up anew each time, since a changed goal may have replaced it. With remove
    // set the typed text is not read, so it may be null.
    auto edit = [&](const char* typed, bool remove = false) {
        child<QPushButton>(card("t1"), "goalButton")->click();
        auto* d = modal<ZelvDialog>();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->titleLabel()->text(), "Wochenziel · Alpha");
        if (remove) {
            ASSERT_TRUE(d->findChild<QPushButton*>("goalRemove"));
            d->findChild<QPushButton*>("goalRemove")->click();
        } else {
            d->findChild<QLineEdit*>("goalField")->setText(QString::fromUtf8(typed));
            d->findChild<QPushButton*>("goalSave")->click();
        }
        // Both steps are needed: first the dialog has to be gone, then the stored goal has to
        // reach the card, or the next round would find an outdated button.
        waitUntil([] { return !QApplication::activeModalWidget(); });
        settle();
    };
    const Doc* goal = nullptr;
    // Tells a field that is absent from one that holds null. Removing a goal is expected to leave
    // null in the document, so an absent field must not pass for a removed goal.
    auto stored = [&]() -> Doc {
        goal = field(teamDoc("t1"), "wg2025W11");
        return goal ? *goal : Doc("missing");
    };

    edit("22,75");
    EXPECT_EQ(stored(), Doc(22.75));
    EXPECT_TRUE(stored().is_number_float());
    // The field shows the stored goal; no removal button without a goal.
    child<QPushButton>(card("t1"), "goalButton")->click();
    auto* d = modal<ZelvDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLineEdit*>("goalField")->text(), "22,75");
    EXPECT_EQ(d->findChild<QLabel*>("goalFieldLabel")->text(), "Wochenziel (km)");
    settle();
    tests::saveScreenshot(d, QStringLiteral("week_goal_dialog"));
    d->findChild<QPushButton*>("goalCancel")->click();
    waitUntil([] { return !QApplication::activeModalWidget(); });
    EXPECT_EQ(stored(), Doc(22.75));

    // Zero, negative numbers, words and an empty field are no goals. The dialog closes, but the
    // earlier 22.75 stays; in particular, an empty field does not remove the goal.
    for (const char* bad : {"0", "-3", "abc", ""}) {
        SCOPED_TRACE(bad);
        edit(bad);
        EXPECT_EQ(stored(), Doc(22.75));
    }
    // A lone dash is the typed way to remove the goal, unlike "-3" above, which is ignored.
    edit("-");
    EXPECT_EQ(stored(), Doc(nullptr));
    EXPECT_EQ(child<QPushButton>(card("t1"), "goalButton")->text(), "Wochenziel setzen");
    edit("30");
    EXPECT_EQ(stored(), Doc(30.0));
    edit(nullptr, true);
    EXPECT_EQ(stored(), Doc(nullptr));

    // With US units the typed miles are stored in km.
    AppSettings::instance().setUnits("us");
    // The page is built anew by hand so that its distances appear in the newly chosen unit.
    screen->rebuild();
    edit("10");
    // 10 miles are 16.09344 km, stored with two decimals as 16.09. Converted back that is 9.998
    // miles, which the card shows as 10,0 again.
    EXPECT_EQ(stored(), Doc(16.09));
    EXPECT_EQ(stat(card("t1"), "Wochenziel"), "10,0 mi");
    // The settings object is shared by the whole process, so the unit is put back for the tests
    // that follow.
    AppSettings::instance().setUnits("metric");

    // A line-up removed while its dialog is open is not brought back by the goal.
    QCoro::Task<> t = WeekPlanScreen::_editGoal(screen, repo.get(), nullptr, "gone", "Weg", "2025-W11");
    auto* dg = modal<ZelvDialog>();
    ASSERT_TRUE(dg);
    // Removed after the dialog opened and before saving. The save therefore has to look at the
    // line-up again at that moment, as writing the goal blindly could create a document holding
    // nothing else.
    repo->removeDoc("teams", "gone");
    dg->findChild<QLineEdit*>("goalField")->setText("12");
    dg->findChild<QPushButton*>("goalSave")->click();
    waitUntil([&] { return t.isReady(); });
    EXPECT_FALSE(repo->collection("teams").count("gone"));
}

// The picker offers just the line-ups without a card this week. With none left it does not open at
// all, and choosing one leads on to the goal dialog.
TEST_F(WeekTest, GoalForAnotherLineUp) {
    team("t1", R"({"name":"alpha","wg2025W11":20})");
    open(900);
    child<QPushButton>(screen, "viewGoals")->click();
    // Every line-up has a card: nothing opens.
    child<QPushButton>(screen, "weekGoalOther")->click();
    settle();
    EXPECT_FALSE(QApplication::activeModalWidget());

    team("t2", R"({"name":"Zeta"})");
    team("t3", R"({"name":"Beta"})");
    team("t4", R"({})");
    child<QPushButton>(screen, "weekGoalOther")->click();
    auto* picker = modal<ZelvDialog>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->objectName(), "teamPicker");
    EXPECT_EQ(picker->titleLabel()->text(), "Vurizaz wählen");
    // The line-up without a name is labelled with its id. It stands ahead of Beta although t comes
    // after B, so the order does not follow the label. The first line-up is missing because its
    // goal already gives it a card.
    EXPECT_EQ(texts(picker, "teamOption"), (QStringList{"t4", "Beta", "Zeta"}));
    static_cast<QPushButton*>(withProp(picker, "teamOption", "id", "t2"))->click();
    // Waiting for any modal dialog would not do, as the picker could still be the active one. The
    // object name makes sure the second dialog has arrived.
    waitUntil([] {
        auto* d = qobject_cast<ZelvDialog*>(QApplication::activeModalWidget());
        return d && d->objectName() == "goalDialog";
    });
    auto* d = modal<ZelvDialog>();
    EXPECT_EQ(d->titleLabel()->text(), "Wochenziel · Zeta");
    d->findChild<QLineEdit*>("goalField")->setText("15,5");
    d->findChild<QPushButton*>("goalSave")->click();
    waitUntil([] { return !QApplication::activeModalWidget(); });
    settle();
    // The default makes a missing goal compare as unequal, so the test reports a failure and does
    // not throw.
    EXPECT_EQ(teamDoc("t2").value("wg2025W11", Doc()), Doc(15.5));
    EXPECT_TRUE(card("t2"));
}

// One week of entries covers the combinations of status, time, distance and kind. It is read first
// from the compact grid and then from the day view, where the same entries are worded more fully.
TEST_F(WeekTest, CalendarEntriesCompactAndLarge) {
    team("t1", R"({"name":"Alpha","wg2025W11":20})");
    for (const char* n : {"A", "B", "C", "D", "E", "F"}) addDog((std::string(R"({"name":")") + n + "\"}").c_str());
    std::vector<std::string> dogIds;
    for (const auto& [id, dog] : repo->dogs()) dogIds.push_back(id);
    // The ids are read back from the repository, where their order says nothing about the names.
    // Sorting them by name makes the expected text start with A, B, C.
    std::sort(dogIds.begin(), dogIds.end(), [&](const auto& a, const auto& b) { return repo->nameOf(a) < repo->nameOf(b); });
    plan("p1", R"({"date":"2025-03-10","teamId":"t1"})");
    plan("p2", R"({"date":"2025-03-11","time":"07:30","teamId":"t1","plannedKm":8.5})");
    plan("p3", R"({"date":"2025-03-12","teamId":"t1","status":"durchgeführt"})");
    plan("p4", R"({"date":"2025-03-13","time":"08:00","teamId":"t1","plannedKm":6})");
    // A distance stored as text with a decimal comma. Together with the 6 km on the same day it
    // must give the sum of 15,5 km.
    plan("p5", R"({"date":"2025-03-13","time":"14:00","teamId":"t1","plannedKm":"9,5"})");
    plan("p6", R"({"date":"2025-03-14","teamId":"t1","plannedKm":6})");
    plan("p7", R"({"kind":"Tour","date":"2025-03-14","teamId":"t1"})");
    plan("p8", R"({"date":"2025-03-15","teamId":"t1","status":"unterwegs","time":"10:00"})");
    Doc free = Doc::parse(R"({"date":"2025-03-12","status":"durchgeführt","distKm":4})");
    free["dogIds"] = dogIds;
    repo->put("trainings", "p9", free);
    plan("p10", R"({"kind":"Tour","tourName":"Seenrunde","date":"2025-03-15","dateEnd":"2025-03-17"})");

    open(1200);
    TrainingCalendar* cal = screen->calendar();
    ASSERT_TRUE(cal && cal->wide());
    QWidget* row = withProp(cal, "calRow", "rowKey", "t1");
    ASSERT_TRUE(row);
    // A missing entry gives a readable marker, so a failed comparison shows that the entry was not
    // there at all.
    auto entry = [](QWidget* in, const char* planId) {
        QWidget* e = withProp(in, "calEntry", "planId", planId);
        return e ? e->findChild<ElideText*>("entryText")->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(entry(row, "p1"), "Geplant · –");
    EXPECT_EQ(entry(row, "p2"), "07:30 · 8,5 km");
    EXPECT_EQ(entry(row, "p3"), "–");
    EXPECT_EQ(entry(row, "p7"), "Tour");
    EXPECT_EQ(entry(row, "p8"), "10:00");
    EXPECT_EQ(entry(cal, "p10"), "Seenrunde");
    // Σ for two trainings of a cell, none for a training beside a tour.
    EXPECT_EQ(texts(row, "cellSum"), (QStringList{"Σ 15,5 km"}));
    // The driven distance stays at 0 of 20 km: the one done training of this line-up has no
    // distance, and the planned kilometres of the open ones do not count as driven.
    EXPECT_EQ(child<QLabel>(row, "rowGoal")->text(), "0,0 km von 20,0 km");
    // The "#free" row names three dogs, then the count of the rest.
    QWidget* freeRow = withProp(cal, "calRow", "rowKey", "#free");
    ASSERT_TRUE(freeRow);
    EXPECT_EQ(child<ElideText>(freeRow, "entryDogs")->text(), "🐕 A, B, C +3");
    EXPECT_EQ(child<QLabel>(freeRow, "rowGoal")->text(), "Woche: 4,0 km");
    EXPECT_FALSE(child(row, "entryDogs"));
    // Every saved line-up and the other rows in order; the header marks today.
    std::vector<QString> keys;
    for (auto* r : cal->findChildren<QWidget*>("calRow")) keys.push_back(r->property("rowKey").toString());
    // The tour with a line-up stays in that line-up's row, as checked above with p7. The tour row
    // at the end takes the one without a line-up.
    EXPECT_EQ(keys, (std::vector<QString>{"t1", "#free", "#tours"}));
    EXPECT_TRUE(withProp(cal, "calHead", "day", "2025-03-10")->property("today").toBool());
    // The cells of one row are equally high.
    std::set<int> heights;
    for (auto* cell : row->findChildren<QWidget*>("calCell")) heights.insert(cell->height());
    // The set keeps distinct heights, so a single element means that empty cells are as high as
    // the ones with two entries and a sum.
    EXPECT_EQ(heights.size(), 1u);
    EXPECT_GE(*heights.begin(), 64);
    EXPECT_EQ(child(cal, "calRowTitle")->width(), 150);
    settle();
    tests::saveScreenshot(&window, QStringLiteral("week_calendar_grid"));

    // Large entries in the day view.
    window.resize(520, 900);
    settle();
    ASSERT_FALSE(screen->calendar()->wide());
    // The calendar is asked for again after the day is set, because a new day builds the page anew
    // and an older pointer could be gone.
    auto dayEntry = [&](const QDate& d, const char* planId) {
        screen->setDay(d);
        return entry(screen->calendar(), planId);
    };
    EXPECT_EQ(dayEntry(QDate(2025, 3, 10), "p1"), "Geplant · ohne Strecke");
    EXPECT_EQ(dayEntry(QDate(2025, 3, 11), "p2"), "Geplant · 07:30 · 8,5 km");
    EXPECT_EQ(dayEntry(QDate(2025, 3, 12), "p3"), "Abgeschlossen · –");
    // Here five dogs are named before the rest is counted, so six dogs give five names and +1. The
    // grid names three and gives +3.
    EXPECT_EQ(child<ElideText>(screen->calendar(), "entryDogs")->text(), "🐕 A, B, C, D, E +1");
    EXPECT_EQ(dayEntry(QDate(2025, 3, 15), "p8"), "Unterwegs · 10:00");
    screen->setDay(QDate(2025, 3, 13));
    QWidget* dayCard = withProp(screen->calendar(), "calDayCard", "rowKey", "t1");
    EXPECT_EQ(child<QLabel>(dayCard, "rowSum")->text(), "Σ 15,5 km");
    EXPECT_EQ(child<QLabel>(dayCard, "rowGoal")->text(), "Wochenziel: 0,0 km von 20,0 km");
    // On 13.03. only the line-up has trainings. The cards for spontaneous teams and for tours are
    // empty, which makes two such texts, while all three cards offer the button to add.
    EXPECT_EQ(texts(screen->calendar(), "calNothing"), (QStringList{"Nichts geplant.", "Nichts geplant."}));
    EXPECT_EQ(texts(screen->calendar(), "calAdd").size(), 3);
    settle();
    tests::saveScreenshot(&window, QStringLiteral("week_calendar_day"));
}

TEST_F(WeekTest, EntriesOpenTheirPlan) {
    plan("done", R"({"date":"2025-03-10","status":"durchgeführt","distKm":3})");
    plan("tour", R"({"kind":"Tour","date":"2025-03-11"})");
    plan("open", R"({"date":"2025-03-12"})");
    open(900);
    // The tapped pages are collected and not shown, so the calendar stays in place for the next
    // entry.
    for (const char* id : {"done", "tour", "open"}) tap(withProp(screen->calendar(), "calEntry", "planId", id));
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(pushed[0]->objectName(), "page_TrainingAnalysisScreen");
    EXPECT_EQ(pushed[1]->objectName(), "page_TourOverviewScreen");
    EXPECT_EQ(pushed[2]->objectName(), "page_PlanViewScreen");
    // Tapping an entry does not also create in its cell.
    EXPECT_FALSE(sheet());
}

// What is handed to the plan editor depends on the row and the kind chosen: a line-up is preset
// for a training in the row of an existing line-up, and left out in the other cases tried here.
TEST_F(WeekTest, CreatingFromACellOrTheDayView) {
    team("t1", R"({"name":"Alpha"})");
    // This line-up has no document, only the name saved in the plan. Its row must still appear, or
    // the entry would be lost from the calendar.
    plan("g", R"({"date":"2025-03-12","teamId":"gone","teamName":"Altes Team"})");
    plan("f", R"({"date":"2025-03-12","dogIds":["d1"]})");
    open(900);
    TrainingCalendar* cal = screen->calendar();
    // Searches the current calendar on each call, since the one captured at the start of the test
    // may have been replaced in the meantime.
    auto cell = [&](const char* key, const char* day) -> QWidget* {
        for (auto* c : screen->calendar()->findChildren<QWidget*>("calCell"))
            if (c->property("rowKey").toString() == key && c->property("day").toString() == day) return c;
        return nullptr;
    };
    auto choose = [&](QWidget* c, const char* what) {
        tap(c);
        BottomSheet* s = sheet();
        ASSERT_TRUE(s);
        if (std::string(what) == "Training") { EXPECT_EQ(s->findChild<QLabel*>("createTitle")->text(), "Do 13.03.2025"); }
        s->findChild<QPushButton*>(QStringLiteral("create") + what)->click();
        // The sheet has to be gone before the next tap, or the following round could find the old
        // one.
        waitUntil([&] { return !BottomSheet::openOver(&window); });
        settle();
    };
    // Three rows of seven days make 21 cells. Two of them hold an entry and have no plus sign,
    // which leaves 19.
    EXPECT_EQ(texts(cal, "cellPlus").size(), 7 * 3 - 2);
    choose(cell("t1", "2025-03-13"), "Training");
    choose(cell("t1", "2025-03-13"), "Tour");
    choose(cell("gone", "2025-03-13"), "Training");
    choose(cell("#free", "2025-03-13"), "Training");
    ASSERT_EQ(planArgs.size(), 4u);
    // Only this first choice carries a line-up. A tour takes none, "gone" no longer exists, and
    // "#free" is the key of a row and not of a line-up.
    EXPECT_EQ(planArgs[0], (Doc{{"presetDate", "2025-03-13"}, {"presetKind", "Training"}, {"presetTeamId", "t1"}}));
    EXPECT_EQ(planArgs[1], (Doc{{"presetDate", "2025-03-13"}, {"presetKind", "Tour"}}));
    EXPECT_EQ(planArgs[2], (Doc{{"presetDate", "2025-03-13"}, {"presetKind", "Training"}}));
    EXPECT_EQ(planArgs[3], (Doc{{"presetDate", "2025-03-13"}, {"presetKind", "Training"}}));

    // A change arriving while the sheet is open rebuilds the calendar; the choice still opens the editor.
    tap(cell("t1", "2025-03-14"));
    ASSERT_TRUE(sheet());
    team("t2", R"({"name":"Neu"})");
    settle();
    sheet()->findChild<QPushButton*>("createTraining")->click();
    waitUntil([&] { return planArgs.size() == 5u; });
    // The line-up was fixed when the cell was tapped, so it is still t1 although the calendar has
    // gained a row since.
    EXPECT_EQ(planArgs[4].value("presetTeamId", Doc()), Doc("t1"));
    // Dismissed: nothing.
    tap(cell("t1", "2025-03-14"));
    ASSERT_TRUE(sheet());
    sheet()->finish(std::nullopt);
    settle();
    EXPECT_EQ(planArgs.size(), 5u);

    // The day view's button takes the shown day.
    window.resize(600, 820);
    settle();
    screen->setDay(QDate(2025, 3, 16));
    QWidget* dayCard = withProp(screen->calendar(), "calDayCard", "rowKey", "t1");
    dayCard->findChild<QPushButton*>("calAdd")->click();
    sheet()->findChild<QPushButton*>("createTraining")->click();
    waitUntil([&] { return planArgs.size() == 6u; });
    EXPECT_EQ(planArgs[5], (Doc{{"presetDate", "2025-03-16"}, {"presetKind", "Training"}, {"presetTeamId", "t1"}}));
}

TEST_F(WeekTest, NonManagersOpenButDoNotCreate) {
    team("t1", R"({"name":"Alpha"})");
    plan("p", R"({"date":"2025-03-12","teamId":"t1"})");
    repo = makeRepo(Role::guide);
    open(900);
    TrainingCalendar* cal = screen->calendar();
    EXPECT_TRUE(texts(cal, "cellPlus").isEmpty());
    auto* cell = withProp(cal, "calCell", "day", "2025-03-13");
    ASSERT_TRUE(cell);
    tap(cell);
    EXPECT_FALSE(sheet());
    // Calls the creation directly, past the missing plus signs. The task is finished at once,
    // which shows that it did not stop to wait for a choice in a sheet.
    QCoro::Task<> t = cal->create(cal, QDate(2025, 3, 13), "t1");
    EXPECT_TRUE(t.isReady());
    EXPECT_FALSE(BottomSheet::openOver(&window));
    tap(withProp(cal, "calEntry", "planId", "p"));
    EXPECT_EQ(pushed.size(), 1u);
    window.resize(600, 820);
    settle();
    EXPECT_FALSE(child(screen, "calAdd"));
    EXPECT_TRUE(planArgs.empty());
}

// With no line-ups the calendar shows a hint, and a manager can jump from it to the line-ups tab.
// The screen therefore sits inside a real tab widget here, not in the fixture's window.
TEST_F(WeekTest, NoLineUpsYet) {
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Vurizaz"));
    auto* holder = new QWidget;
    auto* col = new QVBoxLayout(holder);
    tabs.addTab(holder, QStringLiteral("Woche"));
    tabs.resize(900, 700);
    tabs.show();
    tabs.setCurrentIndex(1);
    auto* week = new WeekPlanScreen(*repo);
    col->addWidget(week);
    settle();
    ASSERT_TRUE(week->calendar());
    EXPECT_EQ(texts(week, "calNoTeamsText"), (QStringList{"Noch keine Vurizaze angelegt."}));
    EXPECT_EQ(week->calendar()->findChildren<QWidget*>("calRow").size(), 0);
    ASSERT_TRUE(child(week, "calNoTeamsGo"));
    child<QPushButton>(week, "calNoTeamsGo")->click();
    // The button acts on the tab widget around the screen and selects its first tab, where the
    // line-ups are.
    EXPECT_EQ(tabs.currentIndex(), 0);

    // Day view: the day chips and the same text.
    tabs.setCurrentIndex(1);
    tabs.resize(600, 700);
    settle();
    EXPECT_FALSE(week->calendar()->wide());
    EXPECT_EQ(texts(week, "dayChip").size(), 7);
    EXPECT_EQ(texts(week, "calNoTeamsText"), (QStringList{"Noch keine Vurizaze angelegt."}));

    // Outside a tab view there is nowhere to switch to.
    open(900);
    EXPECT_FALSE(child(screen, "calNoTeamsGo"));
    // Nor for others.
    delete screen;
    // The fixture deletes this pointer again at the end, so it must not keep the old address.
    screen = nullptr;
    auto guide = makeRepo(Role::guide);
    auto* theirs = new WeekPlanScreen(*guide);
    col->addWidget(theirs);
    // Takes the first screen out of the layout, leaving the whole tab to the second one.
    week->hide();
    tabs.resize(900, 700);
    settle();
    EXPECT_FALSE(child(theirs, "calNoTeamsGo"));
    // The guide's repository is declared after the tabs and is therefore destroyed before them.
    // Deleting the screen here keeps it from outliving the repository it shows.
    delete theirs;
    delete week;
}

// The week runs from Monday to Sunday, so Sunday 16.03. is the last chip of the week that began on
// 10.03., not the first of the next one.
TEST_F(WeekTest, DayViewOfASundayShowsTheWeekBefore) {
    team("t1", R"({"name":"Alpha"})");
    open(600);
    screen->setDay(QDate(2025, 3, 16));
    EXPECT_EQ(child<QLabel>(screen, "weekTitle")->text(), "So 16.03.2025");
    EXPECT_EQ(texts(screen, "dayChip"), (QStringList{"Mo 10", "Di 11", "Mi 12", "Do 13", "Fr 14", "Sa 15", "So 16"}));
    QWidget* sunday = withProp(screen, "dayChip", "day", "2025-03-16");
    EXPECT_TRUE(static_cast<QPushButton*>(sunday)->isChecked());
    EXPECT_FALSE(static_cast<QPushButton*>(withProp(screen, "dayChip", "day", "2025-03-10"))->isChecked());
    static_cast<QPushButton*>(withProp(screen, "dayChip", "day", "2025-03-11"))->click();
    EXPECT_EQ(screen->day(), QDate(2025, 3, 11));
    EXPECT_EQ(child<QLabel>(screen, "weekTitle")->text(), "Di 11.03.2025");
}

TEST_F(WeekTest, PrintOpensThePlanListForTheShownWeek) {
    open(900);
    screen->setDay(QDate(2025, 3, 13));
    child<QPushButton>(screen, "weekPrint")->click();
    auto* d = modal<PlanPrintDialog>();
    ASSERT_TRUE(d);
    // The shown day is a Thursday, but the dialog gets its full week, with both the Monday and the
    // Sunday included.
    EXPECT_EQ(d->days(), std::make_pair(QDate(2025, 3, 10), QDate(2025, 3, 16)));
    d->cancelButton()->click();
    waitUntil([] { return !QApplication::activeModalWidget(); });
}

TEST_F(WeekTest, RebuildsReplaceTheirContent) {
    team("t1", R"({"name":"Alpha","wg2025W11":20})");
    open(900);
    for (int i = 0; i < 3; ++i) plan("p" + std::to_string(i), R"({"date":"2025-03-12","teamId":"t1"})");
    settle();
    // These counts include hidden widgets, so content left over from an earlier build would show
    // up as a second button or a second calendar.
    EXPECT_EQ(buttons(screen, "viewCal").size(), 1u);
    EXPECT_EQ(screen->findChildren<TrainingCalendar*>().size(), 1);
    child<QPushButton>(screen, "viewGoals")->click();
    settle();
    // The three trainings belong to one line-up and share one card.
    EXPECT_EQ(screen->findChildren<QWidget*>("goalCard").size(), 1);
    EXPECT_EQ(buttons(screen, "goalButton").size(), 1u);
}

// Not timed, and not run by default (filling the store takes long): prints how long one
// build of each view takes over five years of plans.
TEST_F(WeekTest, DISABLED_FiveYearsOfPlansBenchmark) {
    for (int t = 0; t < 30; ++t) {
        Doc team = Doc{{"name", "Team " + std::to_string(t)}};
        team["wg2025W11"] = 20 + t;
        repo->restoreDoc("teams", "t" + std::to_string(t), team);
    }
    const QDate first(2021, 1, 1);
    for (int i = 0; i < 5000; ++i) {
        // Spreads 5000 plans evenly over the 1826 days from 2021 to 2025, between two and three a
        // day. The last index gives 4999 * 1826 / 5000 = 1825, which is 31.12.2025.
        const QDate d = first.addDays(i * 1826 / 5000);
        Doc p = Doc{{"date", isoDay(d)}, {"time", "08:00"}, {"plannedKm", 10.5}, {"status", i % 3 ? "geplant" : "durchgeführt"},
                    {"distKm", 11}};
        // Every tenth plan is a tour over three days, so entries that reach into the following
        // days are part of the load.
        if (i % 10 == 0) {
            p["kind"] = "Tour";
            p["dateEnd"] = isoDay(d.addDays(2));
        }
        if (i % 7) p["teamId"] = "t" + std::to_string(i % 30);
        // Starting at 100000 gives all ids the same length, so their order as text is also their
        // order by number.
        repo->restoreDoc("trainings", "p" + std::to_string(100000 + i), p);
    }
    // The documents were restored in bulk, so the change is announced by hand once all of them are
    // in.
    repo->_changed();
    open(1200);
    screen->setDay(QDate(2025, 3, 12));
    QElapsedTimer timer;
    const int runs = 10;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        screen->rebuild();
        // Part of the measured time, so that layout work posted by the rebuild counts as well.
        QCoreApplication::processEvents();
    }
    const double grid = static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;
    screen->setCalendarView(false);
    timer.restart();
    for (int i = 0; i < runs; ++i) {
        screen->rebuild();
        QCoreApplication::processEvents();
    }
    const double goals = static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;
    settle();
    EXPECT_EQ(screen->findChildren<QWidget*>("goalCard").size(), 31);  // 30 line-ups and the unassigned row
    std::printf("week grid rebuild: %.1f ms, goals view rebuild: %.1f ms (5000 plans, 30 line-ups)\n", grid, goals);
}

}  // namespace

TEST_F(WeekTest, AChangeRebuildsOnlyTheRowsThatShowIt) {
    team("t1", R"({"name":"Alpha","wg2025W11":20})");
    team("t2", R"({"name":"Beta"})");
    plan("p1", R"({"date":"2025-03-11","teamId":"t1","plannedKm":8})");
    plan("p2", R"({"date":"2025-03-12","teamId":"t2","plannedKm":9})");
    // Both views must keep the same promise, so the steps run once for the calendar rows and once
    // for the goal cards, each time on a new screen.
    for (bool calendar : {true, false}) {
        SCOPED_TRACE(calendar ? "calendar" : "goals");
        open(1200);
        if (!calendar) screen->setCalendarView(false);
        settle();
        const char* rowName = calendar ? "calRow" : "goalCard";
        const char* key = calendar ? "rowKey" : "teamId";
        QWidget* alpha = withProp(screen, rowName, key, "t1");
        QWidget* beta = withProp(screen, rowName, key, "t2");
        ASSERT_TRUE(alpha && beta);
        // Reference values for the checks below: an update in place must raise the second counter
        // by one and leave the first alone.
        const int builds = screen->builds(), updates = screen->updates();

        // Not shown here: no update.
        repo->put("pens", "z1", Doc{{"name", "Zwinger 1"}});
        repo->add("tasks", Doc{{"title", "Zaun"}});
        repo->flushChanges();
        settle();
        EXPECT_EQ(screen->updates(), updates);
        // Compares addresses: the same pointer means that the widget was kept and not replaced by
        // an equal one.
        EXPECT_EQ(withProp(screen, rowName, key, "t1"), alpha);

        // One plan moved to another day of its row: that row alone.
        repo->patch("trainings", "p2", Doc{{"date", calendar ? "2025-03-13" : "2025-03-14"}});
        // The two passes use different target days because the plan already stands on 13.03. when
        // the second begins. The same date again would change nothing, and no update would follow.
        repo->flushChanges();
        settle();
        EXPECT_EQ(screen->builds(), builds);
        EXPECT_EQ(screen->updates(), updates + 1);
        EXPECT_EQ(withProp(screen, rowName, key, "t1"), alpha);
        EXPECT_NE(withProp(screen, rowName, key, "t2"), beta);
        if (calendar) EXPECT_EQ(withProp(screen, "calEntry", "planId", "p2")->parentWidget()->property("day").toString(), "2025-03-13");
        delete screen;
        screen = nullptr;
    }
}

// The week updated in place shows what a week built afresh shows, after every one of many random writes.
TEST_F(WeekTest, UpdatedInPlaceItShowsWhatAFreshBuildShows) {
    PlanChurn churn(*repo, QDate(2025, 3, 10), 11);
    churn.seed();
    // The name goes into the failure trace; the width and the flag together select grid, day view
    // or goals.
    struct View { const char* what; int width; bool calendar; };
    const View views[] = {{"grid", 1200, true}, {"day", 600, true}, {"goals", 1200, false}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        open(v.width);
        screen->setCalendarView(v.calendar);
        settle();
        std::string did;
        // The repository is fetched through a function on each step because a change of role
        // replaces it while the steps go on.
        tests::PageSteps steps([this]() -> DogRepository& { return *repo; }, zelvori::now(), 11,
                               [&](DogRepository&, std::mt19937&, const QDate&) { did = churn.step(); });
        // A new role: the shell makes the page anew over the new repository.
        steps.onRoleChange([&](Role next) {
            // The order matters: the new repository is made from the old one, the screen is
            // deleted while its repository still exists, and only then is the old one replaced.
            // The writer of random changes is pointed at the new one before it continues.
            auto made = tests::forRole(*repo, next);
            delete screen;
            screen = nullptr;
            repo = std::move(made);
            churn.rebind(*repo);
            open(v.width);
            screen->setCalendarView(v.calendar);
        });
        steps.run(24, [&](const std::string& what) {
            settle();
            // Laid out as shown, but not painted: painting is not what is compared, and it costs.
            QWidget freshHost;
            freshHost.setAttribute(Qt::WA_DontShowOnScreen);
            freshHost.resize(v.width, 820);
            new QVBoxLayout(&freshHost);
            freshHost.layout()->setContentsMargins(0, 0, 0, 0);
            // Built from the documents as they are now, this screen has no history and serves as
            // the reference. The host's layout takes it over, so it goes away with the host after
            // each comparison.
            auto* fresh = new WeekPlanScreen(*repo);
            freshHost.layout()->addWidget(fresh);
            fresh->setCalendarView(v.calendar);
            freshHost.show();
            settle();
            ZELV_EXPECT_SAME_PAGE(screen, fresh, what + ", last write: " + did);
        });
        // A fatal failure inside the callbacks leaves only the callback, so the test has to stop
        // here itself before moving on to the next view.
        if (HasFatalFailure()) return;
        delete screen;
        screen = nullptr;
    }
}

// A day's sum shows all of it in a cell narrower than its text, after the
// update that made it longer as in a fresh build.
TEST_F(WeekTest, ADaySumShowsWholeInANarrowCell) {
    // Two trainings on one day are needed, since a cell with a single one shows no sum.
    team("t1", R"({"name":"Alpha"})");
    plan("p1", R"({"date":"2025-03-11","teamId":"t1","plannedKm":1})");
    plan("p2", R"({"date":"2025-03-11","teamId":"t1","plannedKm":1})");
    const int width = 860;  // the narrowest week grid
    open(width);
    window.show();
    settle();
    ASSERT_TRUE(screen->calendar()->wide());
    ASSERT_EQ(texts(screen, "cellSum"), (QStringList{"Σ 2,0 km"}));
    // The text as the label lays it out, inside the label.
    auto whole = [](QLabel* l) {
        // Measures the text under the same alignment and wrapping the label uses. Both directions
        // are compared, because a wrapped text can fit in width and still be cut off at the
        // bottom.
        const QRect room = l->contentsRect();
        const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect need = l->fontMetrics().boundingRect(room, flags, l->text());
        return need.width() <= room.width() && need.height() <= room.height();
    };

    // Raises the sum from 2,0 to 1234567.5 + 1 = 1234568,5 km, a text too long for one line of the
    // cell.
    repo->patch("trainings", "p2", Doc{{"plannedKm", 1234567.5}});
    repo->flushChanges();
    settle();
    QLabel* sum = child<QLabel>(screen, "cellSum");
    ASSERT_TRUE(sum);
    ASSERT_EQ(sum->text(), "Σ 1234568,5 km");
    // Guards the test itself: if the text fitted on one line, the check below would hold without
    // any wrapping.
    ASSERT_GT(sum->fontMetrics().horizontalAdvance(sum->text()), sum->parentWidget()->width()) << "the cell is wide enough for one line";
    EXPECT_TRUE(whole(sum)) << sum->width() << "x" << sum->height();
    tests::saveScreenshot(&window, QStringLiteral("week_calendar_long_sum"));

    QWidget freshHost;
    freshHost.resize(width, 820);
    new QVBoxLayout(&freshHost);
    freshHost.layout()->setContentsMargins(0, 0, 0, 0);
    auto* fresh = new WeekPlanScreen(*repo);
    freshHost.layout()->addWidget(fresh);
    freshHost.show();
    settle();
    QLabel* freshSum = child<QLabel>(fresh, "cellSum");
    ASSERT_TRUE(freshSum);
    EXPECT_TRUE(whole(freshSum));
    // Equal sizes show that the label updated in place was laid out again for its longer text and
    // did not keep its old height.
    EXPECT_EQ(sum->size(), freshSum->size());
}
