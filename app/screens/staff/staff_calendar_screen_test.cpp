// The staff hub, the staff calendar and its cell dialog against the local cloud.
#include "screens/staff/absence_editor.h"
#include "screens/staff/leave_request_dialog.h"
#include "screens/staff/members_screen.h"
#include "screens/staff/staff_calendar_screen.h"
#include "screens/staff/staff_cell_dialog.h"
#include "screens/staff/staff_grid.h"
#include "screens/staff/staff_screens_fixture.h"

#include "core/firebase_rest.h"
#include "core/ui/pickers.h"
#include "emulator_fixture.h"
#include "screens/common/page_registry.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

using namespace zelvori;
using namespace zelvori::screens;
using emulator::Json;
using staff::CellKind;
using zelvori::screens::testing::j;

namespace {

// A free function with by-value parameters, not a coroutine lambda: the arguments live in the
// coroutine frame, so they outlast the caller. The body runs up to its end as soon as it is
// called, since a QCoro task starts eagerly, which is why some tests read `calls` right after a
// click.
QCoro::Task<> recordCall(std::vector<std::pair<std::string, Doc>>* calls, std::string name, Doc args) {
    calls->emplace_back(std::move(name), std::move(args));
    co_return;
}

// Runs the real screens against a local cloud and cuts them off at the registry: actions of other
// areas land in `calls`, pushed pages in `pages`. A test calls kennel() for the members and the
// role, put() or seedWeek() for local data, then open(). The first load has to be over before rows
// or cells are read. In these tests today is Friday 7 March 2025, so day index 0 of the week view
// is Monday the 3rd and index 4 is today.
struct StaffCalendarTest : zelvori::screens::testing::StaffScreens {
    // Members go in reverse order, so the window is destroyed before `rest`, and `rest` before the
    // cloud it talks to.
    tests::LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest;
    QWidget window;
    std::vector<std::pair<std::string, Doc>> calls;
    std::vector<std::pair<QString, QString>> pages;  // object name, listed arguments
    // One list for registering and for clearing, so an action added here is also taken out again
    // by the destructor.
    const std::vector<const char*> recorded = {"TrainingScreen::plan", "TrainingScreen::_remove", "TasksScreen::create"};

    StaffCalendarTest() {
        rest = cloud.signedIn("mia@example.org");
        me = rest->uid();
        // The width matters to the tests: a week (1038 px) fits into it, a month (1348 px) has to
        // scroll.
        window.resize(1120, 940);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        // The registry's other areas answer with a record of what they were asked.
        for (const char* name : recorded)
            registerAction(name, [this, n = std::string(name)](QWidget*, DogRepository&, Doc args) {
                return recordCall(&calls, n, std::move(args));
            });
        // The page is never shown. Its object name and the text of its argument label are noted,
        // then it is dropped with deleteLater(), because the screen that pushed it may still be on
        // the call stack.
        setPagePusher([this](QWidget*, QWidget* page) {
            auto* args = page->findChild<QLabel*>(QStringLiteral("placeholderArgs"));
            pages.emplace_back(page->objectName(), args ? args->text() : QString());
            page->deleteLater();
        });
    }
    ~StaffCalendarTest() override {
        pending.reset();
        // The registry outlives the test and its handlers capture `this`; empty ones take their
        // place so that no later call reaches a destroyed fixture. The page pusher is cleared for
        // the same reason.
        for (const char* name : recorded) registerAction(name, {});
        setPagePusher({});
        // Screens and dialogs go while `repo`, `rest`, `calls` and `pages` still exist, as the
        // screens hold a reference to `rest` and a getter for `repo`. Only direct children are
        // listed, so deleting one does not pull away another one as its descendant.
        for (auto* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    }

    // Goes to the server side of the emulator, so a screen sees a member only after a load. Plans,
    // tasks, absences and requests go straight into the repository through put() instead.
    void member(const std::string& uid, Json fields) { cloud.emu().seed("kennels/k1/members/" + uid, fields); }
    // The viewer with its member document, the others of the kennel, and the repository.
    void kennel(Role role) {
        // The signed-in user gets the role under test. Of the others, u4 has no name and u5 is not
        // active, which covers the fallback to the id and the filter for active members.
        member(me, Json{{"role", roleName(role)}, {"active", true}, {"name", "Mia"}});
        member("u2", Json{{"role", "guide"}, {"active", true}, {"name", "Ben"}});
        member("u3", Json{{"role", "doghandler"}, {"active", true}, {"name", "Cora"}});
        member("u4", Json{{"role", "vet"}, {"active", true}});
        member("u5", Json{{"role", "guide"}, {"active", false}, {"name", "Zed"}});
        // Comes last, after the member documents are in place. A test that calls kennel() again
        // for another role deletes its old screen first.
        as(role);
    }
    void put(const char* coll, const std::string& id, Doc doc) { repo->restoreDoc(coll, id, doc); }
    // The week of Friday 7 March 2025 as a manager sees it.
    void seedWeek() {
        // One tour over day indexes 0 to 3, to be merged into a single run.
        put("trainings", "p1", j(R"({"kind":"Tour","tourName":"Nordtour","teamName":"Team Nord","time":"08:00",
                                     "date":"2025-03-03","dateEnd":"2025-03-06","assignedTo":["u2"]})"));
        // This and the next plan give Cora two entries on the 7th, the one conflict of the week.
        put("trainings", "p2", j(R"({"kind":"Training","teamName":"Welpen","date":"2025-03-07","assignedTo":["u3"]})"));
        put("trainings", "p3", j(R"({"kind":"Tour","teamName":"Schlitten","date":"2025-03-07","assignedTo":["u3"]})"));
        // The status marks it as carried out, so it must not fill Mia's Wednesday.
        Doc done = j(R"({"kind":"Training","status":"durchgeführt","date":"2025-03-05"})");
        done["assignedTo"] = Doc::array({me});
        put("trainings", "p5", done);
        put("absences", "a1", j(R"({"uid":"u4","kind":"sick","from":"2025-03-05","to":"2025-03-06"})"));
        // No "to": the absence is open-ended from Sunday the 9th on.
        Doc open = j(R"({"kind":"vacation","from":"2025-03-09"})");
        open["uid"] = me;
        put("absences", "a2", open);
        Doc t1 = j(R"({"title":"Zwinger reinigen","due":"2025-03-06","done":false})");
        t1["assignee"] = me;
        put("tasks", "t1", t1);
        // Of the four requests only this one falls into the shown week as pending. The next two
        // are pending but later, so they count for the inbox only; the last one is approved and
        // does not count at all.
        put("leaveRequests", "l1", j(R"({"uid":"u2","status":"pending","kind":"sick","from":"2025-03-08","to":"2025-03-09"})"));
        put("leaveRequests", "l2", j(R"({"uid":"u3","status":"pending","kind":"vacation","from":"2025-03-10","to":"2025-03-12"})"));
        put("leaveRequests", "l3", j(R"({"uid":"u4","status":"pending","kind":"other","from":"2025-03-20","to":"2025-03-20"})"));
        put("leaveRequests", "l4", j(R"({"uid":"u3","status":"approved","kind":"vacation","from":"2025-03-03","to":"2025-03-03"})"));
    }

    StaffCalendarScreen* open() {
        // The repository is passed as a getter, not as a pointer, so the screen asks for the
        // current one. The layout makes the window the parent, which owns the screen unless a test
        // deletes it earlier.
        auto* s = new StaffCalendarScreen(*rest, [this] { return repo.get(); });
        window.layout()->addWidget(s);
        window.show();
        settle(s, 1);
        return s;
    }
    // Waits until the given number of loads has ended; a failed load counts too. It returns void
    // because ASSERT_TRUE needs that, and a timeout therefore ends only this function: the test
    // goes on with the failure recorded.
    static void settle(StaffCalendarScreen* s, int loads) {
        ASSERT_TRUE(tests::waitUntil([&] { return s->loadsDone() >= loads && !s->loading(); }));
        // Outside an event loop deferred deletes stay queued. Without this, findChild() could
        // still return widgets of a body that has been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Row index of a member, or -1 if the member is not shown. Needs a grid, so it must not be
    // used where the filters leave nobody; rowIds() covers that case with an empty list.
    static int rowOf(StaffCalendarScreen* s, const std::string& uid) {
        const auto& rows = s->grid()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].uid == uid) return static_cast<int>(i);
        return -1;
    }
    static std::vector<std::string> rowIds(StaffCalendarScreen* s) {
        std::vector<std::string> out;
        if (s->grid())
            for (const auto& r : s->grid()->rows()) out.push_back(r.uid);
        return out;
    }
    // The run of `row` that holds `day`.
    static int runOf(StaffGrid* g, int row, int day) {
        const auto& runs = g->rows()[row].runs;
        // A run covers the days from `first` up to, not including, `first + span`: {0, 4} holds
        // days 0 to 3, and day 4 belongs to the next run.
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (day >= runs[i].first && day < runs[i].first + runs[i].span) return static_cast<int>(i);
        return -1;
    }
    // Grabs the grid anew on each call. The image is in device pixels, so the logical point is
    // scaled by the pixel ratio first.
    static QColor pixel(StaffGrid* g, QPoint at) { return g->grab().toImage().pixelColor(at * g->devicePixelRatioF()); }
    static QColor fillAt(StaffGrid* g, int row, int day) {
        const QRect r = g->runRect(row, runOf(g, row, day));
        // Seven pixels below the top edge and centred across the run, to hit the fill and not the
        // border.
        return pixel(g, QPoint(r.center().x(), r.top() + 7));
    }
    // Clicks the middle of the run that holds `day`, not the day's own column. For a merged tour
    // the dialog is therefore the same whichever of its days is asked for.
    StaffCellDialog* tap(StaffCalendarScreen* s, int row, int day) {
        StaffGrid* g = s->grid();
        QTest::mouseClick(g, Qt::LeftButton, {}, g->runRect(row, runOf(g, row, day)).center());
        return opened<StaffCellDialog>(&window);
    }
    static QStringList itemTitles(StaffCellDialog* d) {
        QStringList out;
        for (auto* r : d->itemRows()) out << r->titleLabel()->text();
        return out;
    }
    static std::vector<std::string> actions(StaffCellDialog* d) {
        std::vector<std::string> out;
        for (const auto& [a, r] : d->actionRows()) out.push_back(a);
        return out;
    }
    // The row for an action, or null if the dialog does not offer it. Tests compare actions()
    // first or rely on the row being there.
    static CellDialogRow* action(StaffCellDialog* d, const std::string& name) {
        for (const auto& [a, r] : d->actionRows())
            if (a == name) return r;
        return nullptr;
    }
    static QLabel* label(QWidget* in, const char* name) { return in->findChild<QLabel*>(QLatin1String(name)); }
    static QStringList figureValues(StaffCalendarScreen* s) { return texts<QLabel>(s->body(), "figureValue"); }
    // A null string if there is no card, which differs from the title of a card without conflicts.
    static QString conflictTitle(StaffCalendarScreen* s) {
        auto* card = s->body()->findChild<CellDialogRow*>(QStringLiteral("conflictCard"));
        return card ? card->titleLabel()->text() : QString();
    }
};

// Compares each channel on its own, without alpha, so that small differences in rendering do not
// fail a colour check. With the default, 100 matches 76 to 124.
bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

// Follows one seeded week through all its outputs: rows, runs, cell texts, painted colours,
// figures and the conflict list. Most expectations depend on seedWeek() as a whole, so a plan
// added there can shift several of them.
TEST_F(StaffCalendarTest, ManagerWeekShowsMergedTourConflictsAndFigures) {
    kennel(Role::kennelmanager);
    seedWeek();
    StaffCalendarScreen* s = open();
    EXPECT_FALSE(s->loadFailed());
    EXPECT_EQ(s->todayButton()->text(), QStringLiteral("3. – 9.03.2025"));
    // Active members only, by name; the one without a name shows its id.
    EXPECT_EQ(rowIds(s), (std::vector<std::string>{"u4", "u2", "u3", me}));
    StaffGrid* g = s->grid();
    ASSERT_TRUE(g);
    EXPECT_EQ(StaffGrid::kNameWidth, 170);
    // The name column plus seven day columns of 124 px, 1038 px in all.
    EXPECT_EQ(g->width(), 170 + 7 * 124);
    EXPECT_EQ(g->headOf(0), (std::pair<QString, QString>{"Mo", "3.03."}));
    EXPECT_EQ(g->rows()[0].name, QStringLiteral("u4"));
    EXPECT_EQ(g->rows()[0].role, QStringLiteral("Tierarzt"));

    // Ben's four-day tour is one cell four columns wide with its name and days.
    const int ben = rowOf(s, "u2");
    // The tour takes four of the seven days, so four runs in all leave one each for the 7th, 8th
    // and 9th. The request over the 8th and 9th is thus not merged the way the tour is.
    ASSERT_EQ(g->rows()[ben].runs.size(), 4u);
    EXPECT_EQ(g->rows()[ben].runs[0], (staff::CellRun{0, 4}));
    // Four columns make 496 px, less 2 px that keep neighbouring runs apart.
    EXPECT_EQ(g->runRect(ben, 0).width(), 4 * 124 - 2);
    EXPECT_EQ(g->linesOf(ben, 0).main, QStringLiteral("Nordtour"));
    EXPECT_EQ(g->linesOf(ben, 0).second, QStringLiteral("03.03.2025 – 06.03.2025"));
    EXPECT_EQ(g->tooltipOf(ben, 0), QStringLiteral("Ben · 03.03.2025\nNordtour 03.03.2025 – 06.03.2025"));
    EXPECT_EQ(g->rows()[ben].cells[5].kind, CellKind::pending);  // a sick note not yet taken over

    // Row numbers are looked up by id, so these checks do not depend on the sorting.
    const int cora = rowOf(s, "u3");
    const int mia = rowOf(s, me);
    const int vet = rowOf(s, "u4");
    EXPECT_TRUE(g->rows()[cora].cells[4].conflict);
    // The cell has room for one plan; the other of the two is only counted. Index 4 is the 7th.
    EXPECT_EQ(g->linesOf(cora, runOf(g, cora, 4)).second, QStringLiteral("  +1"));
    EXPECT_EQ(g->linesOf(mia, runOf(g, mia, 3)).second, QStringLiteral("📋 1"));
    EXPECT_EQ(g->rows()[mia].cells[2].kind, CellKind::available);  // the finished training is gone

    // Painted fills, and the red border of a conflict.
    EXPECT_TRUE(near(fillAt(g, ben, 0), QColor("#F2C14E")));
    EXPECT_TRUE(near(fillAt(g, ben, 4), QColor("#2F8F63")));
    EXPECT_TRUE(near(fillAt(g, vet, 2), QColor("#C8534A")));
    EXPECT_TRUE(near(fillAt(g, mia, 6), QColor("#3F86D6")));
    EXPECT_TRUE(near(fillAt(g, ben, 5), QColor("#B88AE0")));
    const QRect clash = g->runRect(cora, runOf(g, cora, 4));
    // One pixel inside the left edge and halfway down, where only the border is. The tolerance is
    // wider because a thin line blends with what is next to it.
    EXPECT_TRUE(near(pixel(g, QPoint(clash.left() + 1, clash.center().y())), QColor("#E0715A"), 40));

    // Figures over everybody shown; one conflict.
    EXPECT_EQ(figureValues(s), (QStringList{"4", "2", "1", "1"}));
    EXPECT_EQ(texts<QLabel>(s->body(), "figureOf").value(0), QStringLiteral("von 4 Mitarbeitern"));
    EXPECT_EQ(conflictTitle(s), QStringLiteral("1 Konflikt(e)"));
    // Three open requests (the approved one does not count).
    auto* inbox = s->body()->findChild<QPushButton*>(QStringLiteral("calLeaveInbox"));
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->text(), QStringLiteral("Urlaubsanträge (3)"));
    EXPECT_EQ(texts<QPushButton>(s->body(), "quick_absence"), QStringList{"Urlaub / Abwesenheit eintragen"});
    // Gives the event loop time for pending layout and paint events before the picture is taken.
    QTest::qWait(30);
    tests::saveScreenshot(&window, QStringLiteral("staff_calendar_week"));

    // The conflict list.
    QTest::mouseClick(s->body()->findChild<CellDialogRow*>(QStringLiteral("conflictCard")), Qt::LeftButton);
    auto* list = opened<ZelvDialog>(&window, "conflictList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->titleLabel()->text(), QStringLiteral("⚠️ 1 Konflikt(e)"));
    EXPECT_EQ(texts<QLabel>(list, "conflictLine"), QStringList{"• Cora: Doppelbelegung Welpen / Schlitten (07.03.2025)."});
    QTest::qWait(30);
    tests::saveScreenshot(list, QStringLiteral("staff_calendar_conflicts"));
    closeNotice(list);

    // A tour inside an absence and a task on a day of absence are listed too.
    put("trainings", "p6", j(R"({"kind":"Training","teamName":"Früh","date":"2025-03-05","assignedTo":["u4"]})"));
    Doc task = j(R"({"title":"Impfen","due":"2025-03-06","assignee":"u4"})");
    put("tasks", "t2", task);
    // Computes the week again from the repository, without a new load, so conflicts() can be read
    // right after it.
    s->rebuild();
    QStringList lines;
    for (const auto& c : s->conflicts()) lines << staff::calConflictText(c, s->nameOfUid(c.uid));
    EXPECT_EQ(lines, (QStringList{"u4: „Früh“ liegt in einer Abwesenheit (05.03.2025).",
                                  "u4: Aufgabe „Impfen“ liegt in einer Abwesenheit (06.03.2025).",
                                  "Cora: Doppelbelegung Welpen / Schlitten (07.03.2025)."}));
}

// Covers the month layout, stepping back and forth in each view's own unit, and that repeated
// rebuilds leave no widgets behind.
TEST_F(StaffCalendarTest, MonthViewAndNavigation) {
    kennel(Role::admin);
    seedWeek();
    StaffCalendarScreen* s = open();
    // The view buttons are told apart by their "view" property, which holds the same key that
    // view() returns.
    for (auto* b : s->findChildren<QPushButton*>())
        if (b->property("view").toString() == QStringLiteral("month")) b->click();
    ASSERT_EQ(s->view(), "month");
    EXPECT_EQ(s->todayButton()->text(), QStringLiteral("03/2025"));
    StaffGrid* g = s->grid();
    EXPECT_EQ(g->days().size(), 31u);
    // 170 + 31 * 38 = 1348 px, wider than the window; hence the scroll area in the next part.
    EXPECT_EQ(g->width(), 170 + 31 * 38);
    EXPECT_EQ(g->cellHeight(), 38);
    EXPECT_EQ(g->headOf(30), (std::pair<QString, QString>{"Mo", "31"}));
    QTest::qWait(30);
    tests::saveScreenshot(&window, QStringLiteral("staff_calendar_month"));
    // A rebuild keeps the days scrolled to.
    auto across = [s] { return s->body()->findChild<QScrollArea*>(QStringLiteral("calGridScroll"))->horizontalScrollBar(); };
    // The grid is 1348 px wide and the window 1120 px, so at least 228 px are left to scroll. The
    // guard makes sure that 200 is reached and not clamped.
    ASSERT_GT(across()->maximum(), 200);
    across()->setValue(200);
    s->rebuild();
    // A new scroll area has no range until it is laid out, so the position can only be checked
    // after the events have run.
    QTest::qWait(30);
    EXPECT_EQ(across()->value(), 200);

    // Back a month from the 7th: 1 February, then the week and day views keep that anchor.
    s->findChild<QToolButton*>(QStringLiteral("calBack"))->click();
    // Stepping by a month lands on the first, not on the same day of the month before. A 31st thus
    // never meets a month that is too short.
    EXPECT_EQ(s->anchor(), QDateTime(QDate(2025, 2, 1), QTime(0, 0)));
    EXPECT_EQ(s->todayButton()->text(), QStringLiteral("02/2025"));
    EXPECT_EQ(s->grid()->days().size(), 28u);
    s->setView("week");
    // 1 February 2025 is a Saturday, so its week begins on Monday 27 January. The label names both
    // months when the week crosses from one into the other.
    EXPECT_EQ(s->todayButton()->text(), QStringLiteral("27.01. – 2.02.2025"));
    s->setView("day");
    EXPECT_EQ(s->todayButton()->text(), QStringLiteral("01.02.2025"));
    // A single day gets one wide column of 320 px, not the 124 px of the week.
    EXPECT_EQ(s->grid()->width(), 170 + 320);
    s->findChild<QToolButton*>(QStringLiteral("calForward"))->click();
    EXPECT_EQ(s->todayButton()->text(), QStringLiteral("02.02.2025"));
    // Goes back to today but stays in the day view, as the label with a single date shows.
    s->todayButton()->click();
    EXPECT_EQ(s->todayButton()->text(), QStringLiteral("07.03.2025"));
    // Three rebuilds leave one body, one grid.
    s->rebuild();
    s->rebuild();
    // The replaced bodies are only marked for deletion; until this runs, findChildren() would
    // count their grids and buttons as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s->findChildren<StaffGrid*>().size(), 1u);
    EXPECT_EQ(s->findChildren<QPushButton*>(QStringLiteral("quick_tour")).size(), 1u);
}

// Shows which filters reach the figures: the status box only hides rows, while the search narrows
// the rows and the count of available members alike.
TEST_F(StaffCalendarTest, FiltersSearchAndEmptyResults) {
    kennel(Role::kennelmanager);
    StaffCalendarScreen* s = open();
    // Nobody planned: "busy" shows nobody, while the figures still count everybody.
    s->statusBox()->setCurrentIndex(2);
    // With nobody left there is no grid at all, so grid() must be checked for null after a filter.
    EXPECT_EQ(s->grid(), nullptr);
    EXPECT_EQ(texts<QLabel>(s->body(), "calNoStaff"), QStringList{"Keine Mitarbeiter gefunden."});
    EXPECT_EQ(conflictTitle(s), QStringLiteral("Keine Konflikte"));
    EXPECT_EQ(figureValues(s), (QStringList{"4", "0", "0", "0"}));
    // "von" counts the rows shown, the number above it everybody. This is why the card reads 4 of
    // 0 here.
    EXPECT_EQ(texts<QLabel>(s->body(), "figureOf").value(0), QStringLiteral("von 0 Mitarbeitern"));
    EXPECT_TRUE(s->body()->findChild<QPushButton*>(QStringLiteral("calLeaveInbox")) == nullptr);

    // A member covered all week by a request is hidden by "available" but counted as available.
    put("leaveRequests", "l1", j(R"({"uid":"u2","status":"pending","kind":"vacation","from":"2025-03-01","to":"2025-03-10"})"));
    s->statusBox()->setCurrentIndex(1);
    EXPECT_EQ(rowIds(s), (std::vector<std::string>{"u4", "u3", me}));
    EXPECT_EQ(figureValues(s).value(0), QStringLiteral("4"));
    s->statusBox()->setCurrentIndex(0);

    // Search: blanks and case do not matter; a member without name by id.
    s->searchField()->setText(QStringLiteral("  bEN "));
    EXPECT_EQ(rowIds(s), (std::vector<std::string>{"u2"}));
    // Unlike the status filter above, the search does change this figure: one match, one member
    // counted.
    EXPECT_EQ(figureValues(s).value(0), QStringLiteral("1"));
    s->searchField()->setText(QStringLiteral("U4"));
    EXPECT_EQ(rowIds(s), (std::vector<std::string>{"u4"}));
    s->searchField()->clear();
    // Found by the role's key and not by its position, so the order of the list may change.
    s->roleBox()->setCurrentIndex(s->roleBox()->findData(QStringLiteral("doghandler")));
    EXPECT_EQ(rowIds(s), (std::vector<std::string>{"u3"}));
    EXPECT_EQ(s->roleBox()->itemText(0), QStringLiteral("Alle Rollen"));
    // "Alle Rollen" at index 0 plus seven roles.
    EXPECT_EQ(s->roleBox()->count(), 8);
}

// Takes one window through several roles in turn. Each part deletes its screen before kennel()
// sets up the next role, so no old screen is left to be found by opened() or findChild().
TEST_F(StaffCalendarTest, RolesTabsBannerAndFailedLoad) {
    // A guide: no tabs, the own row, the leave buttons with the number of own open requests.
    kennel(Role::guide);
    put("leaveRequests", "l1", Doc{{"uid", me}, {"status", "pending"}, {"kind", "vacation"}, {"from", "2025-03-20"}, {"to", "2025-03-21"}});
    auto* hub = new StaffHubScreen(*rest, [this] { return repo.get(); });
    window.layout()->addWidget(hub);
    window.show();
    // Known as soon as the hub is built; only the calendar's rows need the load.
    EXPECT_FALSE(hub->hasTabs());
    StaffCalendarScreen* s = hub->calendar();
    ASSERT_TRUE(s);
    settle(s, 1);
    EXPECT_EQ(rowIds(s), std::vector<std::string>{me});
    EXPECT_EQ(texts<QPushButton>(s->body(), "calLeaveAsk"), QStringList{"Urlaub beantragen"});
    EXPECT_EQ(texts<QPushButton>(s->body(), "calLeaveMine"), QStringList{"Meine Urlaubsanträge (1)"});
    s->body()->findChild<QPushButton*>(QStringLiteral("calLeaveMine"))->click();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first, QStringLiteral("page_MyLeaveScreen"));
    s->body()->findChild<QPushButton*>(QStringLiteral("quick_absence"))->click();
    auto* leave = opened<LeaveRequestDialog>(&window);
    ASSERT_TRUE(leave);
    // Without a chosen cell the request starts at today.
    EXPECT_EQ(leave->firstDay(), QDate(2025, 3, 7));
    leave->reject();
    delete hub;

    // A vet: no banner; the shortcut asks for leave. A plan needs a vehicle from the equipment,
    // and a task a member from the member list, neither of which a vet may read, so neither the
    // menu, the quick actions nor a cell offer one.
    kennel(Role::vet);
    s = open();
    EXPECT_EQ(s->body()->findChild<QWidget*>(QStringLiteral("calLeaveBanner")), nullptr);
    EXPECT_EQ(texts<QPushButton>(s->body(), "quick_absence"), QStringList{"Urlaub beantragen"});
    EXPECT_TRUE(texts<QPushButton>(s->body(), "quick_tour").isEmpty());
    EXPECT_TRUE(texts<QPushButton>(s->body(), "quick_training").isEmpty());
    auto* menu = s->body()->findChild<QMenu*>(QStringLiteral("calNewEntryMenu"));
    ASSERT_TRUE(menu);
    QStringList entries;
    for (auto* a : menu->actions()) entries << a->text();
    EXPECT_EQ(entries, QStringList{"Urlaub beantragen"});
    menu->actions().back()->trigger();
    leave = opened<LeaveRequestDialog>(&window);
    ASSERT_TRUE(leave);
    leave->reject();
    // Index 4 is the 7th, a free day, so the missing planning rows come from the role and not from
    // an absence.
    StaffCellDialog* cell = tap(s, 0, 4);
    ASSERT_TRUE(cell);
    EXPECT_EQ(actions(cell), std::vector<std::string>{"leave"});
    cell->reject();
    delete s;

    // A manager: both tabs; switching builds the view anew.
    kennel(Role::kennelmanager);
    hub = new StaffHubScreen(*rest, [this] { return repo.get(); });
    window.layout()->addWidget(hub);
    EXPECT_TRUE(hub->hasTabs());
    auto* tabs = hub->findChild<QWidget*>(QStringLiteral("staffTabs"));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(texts<QPushButton>(tabs), (QStringList{"Personalkalender", "Mitarbeiter"}));
    settle(hub->calendar(), 1);
    // Set to something other than the default, so that the check after the tab change can tell a
    // new calendar from the old one.
    hub->calendar()->setView("month");
    hub->setTab(1);
    EXPECT_TRUE(qobject_cast<MembersScreen*>(hub->current()));
    hub->setTab(0);
    ASSERT_TRUE(hub->calendar());
    EXPECT_EQ(hub->calendar()->view(), "week");
    // The calendar is a new object with its own count of loads, so one is enough here. Waiting
    // also lets that load end before the hub is deleted.
    settle(hub->calendar(), 1);
    delete hub;

    // No connection on a reload: the line, and the rows of the last load stay.
    kennel(Role::guide);
    s = open();
    ASSERT_EQ(rowIds(s), std::vector<std::string>{me});
    // From here on requests fail, to the end of the test. That is also what makes the last open()
    // a failed first load.
    cloud.refuse();
    // Pulled down at the top: two notches of the wheel read the list again.
    auto* viewport = s->findChild<QScrollArea*>(QStringLiteral("calScroll"))->viewport();
    for (int i = 0; i < 2; ++i) {
        // An angle of 120 is one notch, positive for scrolling up. The view is already at the top,
        // so the turn cannot scroll and counts as a pull.
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    // The second load is the failed one; waiting for only one would return at once with the state
    // of the first.
    settle(s, 2);
    EXPECT_TRUE(s->loadFailed());
    EXPECT_EQ(texts<QLabel>(s->body(), "calOffline"), QStringList{"Mitglieder konnten nicht geladen werden (Verbindung?)."});
    EXPECT_EQ(rowIds(s), std::vector<std::string>{me});
    delete s;
    // ... and after a failed first load, nobody.
    s = open();
    EXPECT_TRUE(s->loadFailed());
    EXPECT_EQ(texts<QLabel>(s->body(), "calNoStaff"), QStringList{"Keine Mitarbeiter gefunden."});
}

// The shortcuts take today in the week view and the shown day in the day view. Plans get the day
// as an ISO date, tasks as dd.mm.yyyy.
TEST_F(StaffCalendarTest, ShortcutsPresetTheRightDay) {
    kennel(Role::kennelmanager);
    StaffCalendarScreen* s = open();
    // Two weeks back: the shortcuts still plan from today.
    auto* back = s->findChild<QToolButton*>(QStringLiteral("calBack"));
    back->click();
    back->click();
    // Two weeks before 7 March is 21 February, whose week runs from the 17th to the 23rd.
    EXPECT_EQ(s->todayButton()->text(), QStringLiteral("17. – 23.02.2025"));
    s->body()->findChild<QPushButton*>(QStringLiteral("quick_tour"))->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "TrainingScreen::plan");
    EXPECT_EQ(str(calls[0].second, "presetDate"), "2025-03-07");
    EXPECT_EQ(str(calls[0].second, "presetKind"), "Tour");
    // An empty list rather than a missing key: nobody is preset, since no member was chosen.
    EXPECT_EQ(calls[0].second["presetWho"], Doc::array());
    EXPECT_EQ(str(calls[0].second, "mode"), "all");
    // In the day view the shown day, even in the past.
    s->setView("day");
    s->body()->findChild<QPushButton*>(QStringLiteral("quick_training"))->click();
    EXPECT_EQ(str(calls.back().second, "presetDate"), "2025-02-21");
    EXPECT_EQ(str(calls.back().second, "presetKind"), "Training");
    // The task entry of the menu: the day as dd.mm.yyyy, nobody preset.
    auto* menu = s->body()->findChild<QMenu*>(QStringLiteral("calNewEntryMenu"));
    // The entry is taken by position, counted from zero, so the order of the menu matters here.
    menu->actions()[2]->trigger();
    EXPECT_EQ(calls.back().first, "TasksScreen::create");
    EXPECT_EQ(str(calls.back().second, "presetDue"), "21.02.2025");
    EXPECT_FALSE(calls.back().second.contains("presetAssignee"));

    // A manager's absence shortcut asks for the member, then opens the editor with a vacation.
    s->todayButton()->click();
    s->body()->findChild<QPushButton*>(QStringLiteral("quick_absence"))->click();
    auto* pick = opened<PickDialog>(&window, "pickMember");
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->titleLabel()->text(), QStringLiteral("Mitarbeiter wählen"));
    pick->choose("u2");
    auto* editor = opened<AbsenceEditor>(&window);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->kind(), "vacation");
    EXPECT_EQ(editor->start(), QDate(2025, 3, 7));
    editor->reject();
    // Dismissing the picker opens nothing.
    s->body()->findChild<QPushButton*>(QStringLiteral("quick_absence"))->click();
    pick = opened<PickDialog>(&window, "pickMember");
    ASSERT_TRUE(pick);
    pick->reject();
    // Whatever follows the picker runs through the event loop; without the pause the check would
    // pass before an editor could open.
    QTest::qWait(20);
    // The editor rejected earlier may still exist as a child, so the check is for visible ones and
    // not for none at all.
    for (auto* e : s->findChildren<AbsenceEditor*>()) EXPECT_FALSE(e->isVisible());
}

// Goes through the kinds of cells with one manager. The indexes into `calls` and `pages` run on
// through the whole test, so a step added in between shifts the later ones.
TEST_F(StaffCalendarTest, CellDialogForAManager) {
    kennel(Role::kennelmanager);
    seedWeek();
    StaffCalendarScreen* s = open();
    const int ben = rowOf(s, "u2");

    // An empty day: "Verfügbar", the planning rows and the absence entry.
    StaffCellDialog* d = tap(s, ben, 4);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Ben · 07.03.2025"));
    ASSERT_TRUE(d->emptyLabel());
    EXPECT_EQ(d->emptyLabel()->text(), QStringLiteral("Verfügbar"));
    EXPECT_EQ(actions(d), (std::vector<std::string>{"tour", "training", "task", "absence"}));
    EXPECT_EQ(action(d, "absence")->titleLabel()->text(), QStringLiteral("Urlaub / Abwesenheit eintragen"));
    QTest::mouseClick(action(d, "tour"), Qt::LeftButton);
    // The action is not called within the click itself but after the dialog has been answered,
    // hence the wait.
    ASSERT_TRUE(tests::waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(str(calls[0].second, "presetDate"), "2025-03-07");
    // From a cell the member is preset, while the shortcut above the grid passes an empty list.
    EXPECT_EQ(calls[0].second["presetWho"], Doc::array({"u2"}));
    EXPECT_EQ(str(calls[0].second, "presetKind"), "Tour");
    EXPECT_FALSE(d && d->isVisible());

    d = tap(s, ben, 4);
    QTest::mouseClick(action(d, "task"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls[1].first, "TasksScreen::create");
    EXPECT_EQ(str(calls[1].second, "presetDue"), "07.03.2025");
    EXPECT_EQ(str(calls[1].second, "presetAssignee"), "u2");

    d = tap(s, ben, 4);
    QTest::mouseClick(action(d, "absence"), Qt::LeftButton);
    auto* editor = opened<AbsenceEditor>(&window);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->start(), QDate(2025, 3, 7));
    editor->reject();

    // The tour: its row opens the overview, the manager may edit it.
    d = tap(s, ben, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Ben · 03.03.2025"));  // the run's first day
    EXPECT_EQ(itemTitles(d), QStringList{"Tour · Nordtour 08:00"});
    EXPECT_EQ(d->itemRows()[0]->subtitleLabel()->text(), QStringLiteral("03.03.2025 – 06.03.2025"));
    EXPECT_TRUE(d->itemRows()[0]->findChild<QToolButton*>(QStringLiteral("planEdit")));
    QTest::mouseClick(d->itemRows()[0], Qt::LeftButton);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first, QStringLiteral("page_TourOverviewScreen"));
    EXPECT_EQ(pages[0].second, QStringLiteral("planId: p1"));
    // Opening the overview closed the dialog, so the edit button needs a new one.
    d = tap(s, ben, 1);
    d->itemRows()[0]->findChild<QToolButton*>(QStringLiteral("planEdit"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(str(calls[2].second, "editId"), "p1");

    // A clash: a training row does nothing; a removal answered "no" still closes the dialog.
    const int cora = rowOf(s, "u3");
    d = tap(s, cora, 4);
    EXPECT_EQ(itemTitles(d), (QStringList{"Training · Welpen", "Tour · Schlitten"}));
    EXPECT_FALSE(d->itemRows()[0]->tappable());
    QTest::mouseClick(d->itemRows()[0], Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    tests::saveScreenshot(d, QStringLiteral("staff_calendar_cell_dialog"));
    // The dialog may be deleted during the wait below. The guarded pointer turns null then, which
    // counts as closed.
    QPointer<StaffCellDialog> guard = d;
    // The recording action removes nothing, which to the dialog is the same as a removal that was
    // declined. So p2 must still be in the repository at the end.
    d->itemRows()[0]->findChild<QToolButton*>(QStringLiteral("planDelete"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return calls.size() == 4; }));
    EXPECT_EQ(calls[3].first, "TrainingScreen::_remove");
    EXPECT_EQ(str(calls[3].second, "planId"), "p2");
    ASSERT_TRUE(tests::waitUntil([&] { return !guard || !guard->isVisible(); }));
    EXPECT_TRUE(repo->collection("trainings").count("p2"));

    // Sick: no planning, the blocked line; the absence row opens the absence manager.
    d = tap(s, rowOf(s, "u4"), 2);
    EXPECT_EQ(itemTitles(d), QStringList{"Krank"});
    EXPECT_EQ(d->itemRows()[0]->subtitleLabel()->text(), QStringLiteral("05.03.2025 – 06.03.2025"));
    ASSERT_TRUE(d->blockedLabel());
    EXPECT_EQ(d->blockedLabel()->text(), QStringLiteral("🔴 Nicht planbar: u4 ist an diesem Tag abwesend."));
    // An absence takes away tour, training and task; only the entry for absences stays.
    EXPECT_EQ(actions(d), std::vector<std::string>{"absence"});
    d->reject();

    // An open-ended vacation shows its first day only; a pending sick note by its kind.
    d = tap(s, rowOf(s, me), 6);
    EXPECT_EQ(itemTitles(d), QStringList{"Urlaub"});
    EXPECT_EQ(d->itemRows()[0]->subtitleLabel()->text(), QStringLiteral("09.03.2025"));
    d->reject();
    // Day 5 is the 8th, the first day of Ben's pending request. Its row leads to the inbox, where
    // a manager decides on it.
    d = tap(s, ben, 5);
    EXPECT_EQ(itemTitles(d), QStringList{"Urlaubsantrag offen · Krankmeldung"});
    QTest::mouseClick(d->itemRows()[0], Qt::LeftButton);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].first, QStringLiteral("page_LeaveInboxScreen"));
}

// The counterpart to the manager's dialog: a guide sees the own row only, may plan but not edit or
// delete, and asks for leave where a manager enters an absence.
TEST_F(StaffCalendarTest, CellDialogForAGuide) {
    kennel(Role::guide);
    Doc plan = j(R"({"kind":"Tour","teamName":"Schlitten","date":"2025-03-07"})");
    plan["assignedTo"] = Doc::array({me});
    put("trainings", "p1", plan);
    // Goes into "availability" and not into "absences", with dates and uid but no kind. The cell
    // must still be blocked, without naming a reason.
    Doc copy = j(R"({"from":"2025-03-04","to":"2025-03-04"})");
    copy["uid"] = me;
    put("availability", "a1", copy);
    StaffCalendarScreen* s = open();
    ASSERT_EQ(rowIds(s), std::vector<std::string>{me});
    // Own day with a tour: the planning rows and a leave request, no plan buttons.
    StaffCellDialog* d = tap(s, 0, 4);
    ASSERT_TRUE(d);
    // Against the manager's list "task" is missing, and "leave" stands in place of "absence".
    EXPECT_EQ(actions(d), (std::vector<std::string>{"tour", "training", "leave"}));
    EXPECT_EQ(action(d, "leave")->titleLabel()->text(), QStringLiteral("Urlaub beantragen"));
    EXPECT_FALSE(d->findChild<QToolButton*>(QStringLiteral("planEdit")));
    EXPECT_FALSE(d->findChild<QToolButton*>(QStringLiteral("planDelete")));
    QTest::mouseClick(action(d, "leave"), Qt::LeftButton);
    auto* leave = opened<LeaveRequestDialog>(&window);
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave->firstDay(), QDate(2025, 3, 7));
    leave->reject();
    // A public copy without kind: "Nicht verfügbar", and the way to the absence manager.
    d = tap(s, 0, 1);
    EXPECT_EQ(itemTitles(d), QStringList{"Nicht verfügbar"});
    EXPECT_TRUE(d->itemRows()[0]->findChild<QToolButton*>(QStringLiteral("absenceManage")));
    EXPECT_EQ(actions(d), std::vector<std::string>{"leave"});
    d->reject();
}

// Not a timed test: prints what one rebuild of a large month costs.
TEST_F(StaffCalendarTest, BenchmarkMonthOfALargeKennel) {
    kennel(Role::kennelmanager);
    for (int m = 0; m < 56; ++m) {  // with the four of the kennel: 60
        const std::string uid = "m" + std::to_string(m);
        // Every third member is a doghandler, the others guides.
        member(uid, Json{{"role", m % 3 ? "guide" : "doghandler"}, {"active", true}, {"name", "Mitglied " + std::to_string(m)}});
    }
    // 365 days from here end on 7 March 2025, so the year of data runs up to today. Most of it
    // lies outside the month shown, which is the load a rebuild has to sort out.
    const QDate first(2024, 3, 8);
    int n = 0;
    for (int day = 0; day < 365; ++day) {
        const QDate d = first.addDays(day);
        // Six plans a day, each with one task, give 2190 of both. `n` runs on across the days and
        // keeps the ids unique.
        for (int k = 0; k < 6; ++k, ++n) {
            Doc plan = Doc::object();
            plan["kind"] = k % 2 ? "Tour" : "Training";
            plan["teamName"] = "Team " + std::to_string(k);
            plan["date"] = d.toString(Qt::ISODate).toStdString();
            // One tour a day lasts three days, so some plans reach across several cells.
            if (k == 1) plan["dateEnd"] = d.addDays(2).toString(Qt::ISODate).toStdString();
            // Fixed formulas instead of random numbers, so each run has the same data. Day 10 with
            // k = 1 gives m25 (81 % 56) and m23.
            plan["assignedTo"] = Doc::array({"m" + std::to_string((day * 7 + k * 11) % 56), "m" + std::to_string((day + k * 13) % 56)});
            repo->restoreDoc("trainings", "p" + std::to_string(n), plan);
            Doc task = Doc::object();
            task["title"] = "Aufgabe " + std::to_string(n);
            task["due"] = plan["date"];
            task["assignee"] = "m" + std::to_string((day * 3 + k) % 56);
            repo->restoreDoc("tasks", "t" + std::to_string(n), task);
        }
        // An absence of five days, first and last included, begins every third day. Day 3 makes m3
        // sick from 11 to 15 March 2024.
        if (day % 3 == 0) {
            Doc a = Doc::object();
            a["uid"] = "m" + std::to_string(day % 56);
            a["kind"] = day % 2 ? "sick" : "vacation";
            a["from"] = d.toString(Qt::ISODate).toStdString();
            a["to"] = d.addDays(4).toString(Qt::ISODate).toStdString();
            repo->restoreDoc("absences", "a" + std::to_string(day), a);
        }
    }
    StaffCalendarScreen* s = open();
    // Builds the month once before the clock starts, so the timed rebuild replaces a month view
    // that is already there.
    s->setView("month");
    ASSERT_EQ(s->grid()->rows().size(), 60u);
    QElapsedTimer t;
    t.start();
    s->rebuild();
    const qint64 model = t.elapsed();
    t.restart();
    // grab() paints the whole grid, including the columns scrolled out of view.
    const QImage painted = s->grid()->grab().toImage();
    const qint64 paint = t.elapsed();
    EXPECT_FALSE(painted.isNull());
    // The model alone over the whole collections, as a caller without the screen's per-member split would run it.
    std::vector<Doc> absences;
    // cellFor() takes the absences as a list, while the collection is keyed by id. The copying is
    // done before the clock is restarted and is not part of the time.
    for (const auto& [id, a] : repo->collection("absences")) absences.push_back(a);
    const auto days = staff::daysBetween("2025-03-01", "2025-03-31");
    t.restart();
    // Adds up the cells with a conflict. 60 members by 31 days make 1860 calls, each given all
    // plans, tasks and absences.
    int cells = 0;
    for (const auto& row : s->grid()->rows())
        for (const auto& day : days) cells += staff::cellFor(row.uid, day, absences, repo->collection("trainings"), repo->collection("tasks")).conflict;
    const qint64 whole = t.elapsed();
    // `n` is printed twice because each plan was stored with exactly one task.
    std::printf("staff calendar month, 60 members, %d plans, %d tasks: rebuild %lld ms, grid paint %lld ms, %zu conflicts; "
                "cells over the whole collections %lld ms (%d clashing)\n",
                n, n, static_cast<long long>(model), static_cast<long long>(paint), s->conflicts().size(),
                static_cast<long long>(whole), cells);
}
