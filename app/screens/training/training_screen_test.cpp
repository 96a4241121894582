/*
 * Drives TrainingScreen over a repository of small JSON documents and checks which plans it lists,
 * what each card shows and what the buttons write back. The usual path is to store documents,
 * build the screen, click children found by object name, and then read either the widgets or the
 * stored documents. Dialogs are fetched with modal<T>() after the click, and the event loop has to
 * run before their results can be read, hence settle() and waitUntil() between action and check.
 * The later tests compare widget pointers and the screen's counters to tell an update in place
 * from a full rebuild.
 */
#include "screens/training/training_screen.h"

#include "core/ui/glyph_text.h"
#include "screens/common/page_registry.h"
#include "screens/training/plan_editor.h"
#include "screens/training/plan_churn.h"
#include "screens/training/plan_finish_dialog.h"
#include "screens/training/run_form.h"
#include "screens/training/training_screens_fixture.h"
#include "staff/absences.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/screenshot.h"
#include "training/track_request.h"
#include "testing/doc_json.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Adds two stored dogs and a recorder for opened pages to the shared fixture. The page pusher and
// the track request are global, so both are set on the way in and cleared on the way out;
// otherwise a later test could call a lambda holding a dead this, or start with a leftover plan
// id.
struct TrainingScreenTest : tests::TrainingScreensTest {
    // Opened pages in the order they were pushed. The fixture owns them: nothing else here takes
    // them over, and the destructor deletes them.
    std::vector<QWidget*> pushed;
    // The ids addDog returned. They are known only at run time, so tests set dogIds in code and
    // not inside the JSON text.
    std::string aki, balu;

    TrainingScreenTest() {
        aki = addDog(R"({"name":"Aki"})");
        balu = addDog(R"({"name":"Balu"})");
        // Stands in for navigation: a page is recorded and not shown, so a test can check its
        // object name.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        training::trackRequest().setValue(std::nullopt);
    }
    ~TrainingScreenTest() override {
        setPagePusher({});
        // This runs in the destructor body, while the repo and window of the base fixture still
        // exist for pages that refer to them.
        for (auto* p : pushed) delete p;
        training::trackRequest().setValue(std::nullopt);
    }

    // Runs the event loop a few times, so that work queued while handling one event gets its turn
    // too. It waits for no condition; tests that need a particular write to have happened use
    // waitUntil.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // This and item() return references into the store. A test that compares before and after must
    // copy the document first, as the const Doc before variables do.
    const Doc& plan(const std::string& id) { return repo->collection("trainings").at(id); }
    const Doc& item(const std::string& id) { return repo->collection("equipment").at(id); }
    // Replaces the repository by one for another role; plans stored earlier can still be read
    // through it. Screens are built on *repo, so a screen that should act in the new role has to
    // be constructed after this call.
    void asRole(Role role) { repo = makeRepo(role); }

    // The names of the visible tool buttons of a card, in order.
    static QStringList cardButtons(QWidget* card) {
        QStringList out;
        // A missing card gives an empty list, so the comparison fails with a readable message and
        // the test does not crash.
        if (!card) return out;
        // isVisibleTo(card) asks whether the button would show if the card did, so the answer
        // holds even while the card itself is not on screen. Buttons without an object name are
        // skipped.
        for (auto* b : card->findChildren<QToolButton*>())
            if (b->isVisibleTo(card) && !b->objectName().isEmpty()) out << b->objectName();
        return out;
    }
    // Texts of the labels with one object name. A line the card does not have gives an empty list,
    // which is how tests check that it is absent. The card itself must exist, as there is no null
    // check here.
    static QStringList lines(QWidget* card, const char* name) {
        QStringList out;
        for (auto* l : card->findChildren<QLabel*>(QLatin1String(name))) out << l->text();
        return out;
    }
    // Finds the button by type and object name, so a QPushButton needs T given explicitly.
    // ASSERT_TRUE leaves only this helper: a missing button is recorded as a fatal failure, but
    // the calling test runs on.
    template <class T = QToolButton>
    static void click(QWidget* card, const char* name) {
        auto* b = card ? card->findChild<T*>(QLatin1String(name)) : nullptr;
        ASSERT_TRUE(b) << name;
        b->click();
    }
};

}  // namespace

// Covers the mine filter, the sort order, the wording of empty lists and what the floating button
// opens. The signed-in user is u1.
TEST_F(TrainingScreenTest, SelectionOrderEmptyTextsAndTheFloatingButton) {
    // Stored before "early" on purpose of the order check: both are on 12 March, so only the times
    // 14:00 and 08:00 can put them the other way round.
    repo->put("trainings", "late", j(R"({"date":"2025-03-12","time":"14:00","status":"geplant","assignedTo":["u1"]})"));
    repo->put("trainings", "early", j(R"({"date":"2025-03-12","time":"08:00","status":"unterwegs","assignedTo":["u2","u1"]})"));
    // Created by u1 but assigned to u2. The first list below leaves it out, so having created a
    // plan does not make it count as one's own there.
    repo->put("trainings", "created", j(R"({"date":"2025-03-11","status":"geplant","createdBy":"u1","assignedTo":["u2"]})"));
    repo->put("trainings", "ran", j(R"({"date":"2025-03-09","status":"durchgeführt","closed":true,"assignedTo":["u1"]})"));
    repo->put("trainings", "lastweek", j(R"({"date":"2025-03-03","status":"geplant"})"));

    TrainingScreen mine(*repo, "planned", true, true, &window);
    mine.show();
    // Neither the plan of another member nor the one without assignees appears.
    EXPECT_EQ(mine.listed(), (std::vector<std::string>{"early", "late"}));
    EXPECT_TRUE(mine.card("early")->objectName() == "plannedCard");
    TrainingScreen all(*repo, "all", false, false, &window);
    all.show();
    // Open plans come first, ascending by date and time: 3 March, 11 March, then 12 March at 08:00
    // and 14:00. The finished run of 9 March follows them all, although three of the open plans
    // are dated later.
    EXPECT_EQ(all.listed(), (std::vector<std::string>{"lastweek", "created", "early", "late", "ran"}));
    EXPECT_EQ(all.card("ran")->objectName(), "planEntry");

    // Empty forms.
    repo = makeRepo(Role::admin);
    for (const auto& id : {"late", "early", "created", "ran", "lastweek"}) repo->removeDoc("trainings", id);
    struct Case { const char* mode; bool embedded; const char* text; };
    // The done mode has its own wording as a page but the general one when embedded, so both forms
    // are tried.
    const Case cases[] = {
        {"planned", true, "Keine Trainings."}, {"done", true, "Keine Trainings."},
        {"done", false, "Noch keine Läufe protokolliert."}, {"all", false, "Keine Trainings."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.embedded ? " embedded" : " page"));
        TrainingScreen s(*repo, c.mode, c.embedded, false, &window);
        s.show();
        ASSERT_TRUE(s.emptyLabel());
        EXPECT_EQ(s.emptyLabel()->text(), QString::fromUtf8(c.text));
        // Only the page form carries the floating button; an embedded list returns null here.
        EXPECT_EQ(s.addButton() != nullptr, !c.embedded);
    }

    // The floating button: the run record for finished runs, the editor otherwise.
    TrainingScreen done(*repo, "done", false, false, &window);
    done.show();
    EXPECT_EQ(done.addButton()->text(), "Lauf erfassen");
    done.addButton()->click();
    auto* form = modal<RunForm>();
    ASSERT_TRUE(form);
    // The dialog is closed and its pending events are run before the next screen opens one.
    form->reject();
    settle();
    TrainingScreen page(*repo, "all", false, false, &window);
    page.show();
    EXPECT_EQ(page.addButton()->text(), "Training");
    page.addButton()->click();
    auto* editor = modal<PlanEditor>();
    ASSERT_TRUE(editor);
    // A draft without a plan id means the editor is creating a plan, not changing a stored one.
    EXPECT_FALSE(editor->draft().planId.has_value());
    editor->reject();
    settle();
}

// Checks the button row for each combination of plan state, kind and role. Today is 10 March 2025
// in these tests, which decides whether a start is offered.
TEST_F(TrainingScreenTest, CardButtonsByStateKindAndRole) {
    repo->put("trainings", "running", j(R"({"date":"2025-03-10","status":"unterwegs","teamName":"Stamm"})"));
    repo->put("trainings", "tomorrow", j(R"({"date":"2025-03-11","status":"geplant"})"));
    // Began yesterday and ends tomorrow. Today lies inside the range, so the tour can be started
    // although its first day has passed.
    repo->put("trainings", "tour", j(R"({"kind":"Tour","tourName":"Seenrunde","date":"2025-03-09","dateEnd":"2025-03-11","status":"geplant"})"));
    repo->put("trainings", "today", j(R"({"date":"2025-03-10","status":"geplant"})"));
    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();
    // Order matters in these checks, because two string lists are equal only if they match
    // position by position.
    const QStringList managerTraining{"startButton", "viewButton", "weatherButton", "editButton", "doneButton", "removeButton"};
    EXPECT_EQ(cardButtons(screen.card("today")), managerTraining);
    EXPECT_EQ(cardButtons(screen.card("running")),
              (QStringList{"resetButton", "viewButton", "weatherButton", "editButton", "doneButton", "removeButton"}));
    // A plan dated tomorrow has neither start nor reset, but a manager can already finish, edit or
    // remove it.
    EXPECT_EQ(cardButtons(screen.card("tomorrow")), (QStringList{"viewButton", "weatherButton", "editButton", "doneButton", "removeButton"}));
    EXPECT_EQ(cardButtons(screen.card("tour")),
              (QStringList{"startButton", "overviewButton", "mailButton", "whatsappButton", "printButton", "viewButton",
                           "weatherButton", "editButton", "doneButton", "removeButton"}));
    EXPECT_EQ(screen.card("running")->findChild<QLabel*>("cardTitle")->text(), "Stamm");
    // The tour has no team name, and the title then shows the kind, not the tour name "Seenrunde".
    EXPECT_EQ(screen.card("tour")->findChild<QLabel*>("cardTitle")->text(), "Tour");

    // The list entries of the page form.
    TrainingScreen page(*repo, "all", false, false, &window);
    page.show();
    // The entries mix tool buttons and push buttons, so the search goes through their common base
    // class. Unlike cardButtons() it does not filter by visibility: every named button counts.
    QStringList entry;
    for (auto* b : page.card("today")->findChildren<QAbstractButton*>())
        if (!b->objectName().isEmpty()) entry << b->objectName();
    EXPECT_EQ(entry, (QStringList{"weatherButton", "finishButton", "editButton", "deleteButton"}));

    // Not a manager: no editing, no removal; start, reset and finish on the plans it is assigned to or created only.
    asRole(Role::guide);
    {
        // The block ends the life of these screens before the patches below, so the next ones are
        // built from the changed plans.
        TrainingScreen others(*repo, "planned", true, false, &window);
        others.show();
        EXPECT_EQ(cardButtons(others.card("today")), (QStringList{"viewButton", "weatherButton"}));
        EXPECT_EQ(cardButtons(others.card("running")), (QStringList{"viewButton", "weatherButton"}));
        TrainingScreen othersPage(*repo, "all", false, false, &window);
        othersPage.show();
        EXPECT_FALSE(othersPage.card("today")->findChild<QPushButton*>("finishButton"));
    }
    // One plan is opened to u1 by assignment and the other by authorship, so each of the two
    // grounds for the extra buttons is tried on its own.
    repo->patch("trainings", "today", j(R"({"assignedTo":["u1"]})"));
    repo->patch("trainings", "running", j(R"({"createdBy":"u1"})"));
    TrainingScreen guide(*repo, "planned", true, false, &window);
    guide.show();
    EXPECT_EQ(cardButtons(guide.card("today")), (QStringList{"startButton", "viewButton", "weatherButton", "doneButton"}));
    EXPECT_EQ(cardButtons(guide.card("running")), (QStringList{"resetButton", "viewButton", "weatherButton", "doneButton"}));
    TrainingScreen guidePage(*repo, "all", false, false, &window);
    guidePage.show();
    EXPECT_FALSE(guidePage.card("today")->findChild<QToolButton*>("editButton"));
    EXPECT_FALSE(guidePage.card("today")->findChild<QToolButton*>("deleteButton"));

    // Tapping: the plan view and the tour overview open as pages by name.
    click(guide.card("tour"), "viewButton");
    click(guide.card("tour"), "overviewButton");
    // Fatal on purpose, since the next two lines index into the vector.
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0]->objectName(), "page_PlanViewScreen");
    EXPECT_EQ(pushed[1]->objectName(), "page_TourOverviewScreen");
}

// Checks the warning lines for absent members and for dogs planned twice, in both directions
// between two overlapping plans.
TEST_F(TrainingScreenTest, ConflictAndDoubleBookingLines) {
    // u2 is away for the last two days of the tour; u3 only asked for leave; u4 has another plan.
    staff::saveAbsence(*repo, "u2", "Bert", "Urlaub", "2025-03-13", "2025-03-20", "");
    // A request that is still pending must not count as an absence, so u3 appears in no warning
    // below.
    repo->put("leaveRequests", "l1", j(R"({"uid":"u3","from":"2025-03-12","to":"2025-03-12","status":"pending"})"));
    // Only u1 has a stored name. The blank entries leave the directory, and after it the uid, to
    // name the others.
    Doc tour = j(R"({"kind":"Tour","tourName":"Seenrunde","date":"2025-03-12","dateEnd":"2025-03-14","status":"geplant",
                     "assignedTo":["u1","u2","u3","u4"],"assignedNames":["Anna","","",""]})");
    tour["dogIds"] = {aki, balu};
    repo->put("trainings", "tour", tour);
    // Falls on the second day of the tour and shares both dogs and u4 with it. Only the dogs lead
    // to a double-booking line; the shared member does not.
    Doc other = j(R"({"teamName":"Rudel","date":"2025-03-13","status":"geplant","assignedTo":["u4"]})");
    other["dogIds"] = {aki, balu};
    repo->put("trainings", "other", other);

    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();
    // Bert's name comes from the member directory once it has loaded.
    screen.setDirectory({{"u2", "Bert"}});
    // The absence runs 13 to 20 March and the tour 12 to 14 March, so the line names only the
    // overlap, 13 to 14 March. Each shared dog gets a line of its own.
    EXPECT_EQ(lines(screen.card("tour"), "cardWarning"),
              (QStringList{QStringLiteral("🔴 Konflikt: Bert nicht verfügbar (13.03.2025 – 14.03.2025)"),
                           QStringLiteral("⚠️ Hund doppelt eingeplant: Aki (auch in Rudel 13.03.2025)"),
                           QStringLiteral("⚠️ Hund doppelt eingeplant: Balu (auch in Rudel 13.03.2025)")}));
    // Seen from the other side, the tour is named by its tour name and dated by its first day, 12
    // March, although the clash is on the 13th.
    EXPECT_EQ(lines(screen.card("other"), "cardWarning"),
              (QStringList{QStringLiteral("⚠️ Hund doppelt eingeplant: Aki (auch in Seenrunde 12.03.2025)"),
                           QStringLiteral("⚠️ Hund doppelt eingeplant: Balu (auch in Seenrunde 12.03.2025)")}));
    // Without a name anywhere the uid stands.
    screen.setDirectory({});
    EXPECT_EQ(lines(screen.card("tour"), "cardWarning").value(0), QStringLiteral("🔴 Konflikt: u2 nicht verfügbar (13.03.2025 – 14.03.2025)"));

    // A member who is no manager sees the absence but not the double bookings.
    asRole(Role::guide);
    TrainingScreen guide(*repo, "planned", true, false, &window);
    guide.show();
    // The one line left is the absence of u2. The two dog lines are gone, which also leaves the
    // other card with no warning at all.
    EXPECT_EQ(lines(guide.card("tour"), "cardWarning").size(), 1);
    EXPECT_TRUE(lines(guide.card("other"), "cardWarning").isEmpty());
}

// Checks the text lines of a tour card with every kind of detail filled in, then takes a picture
// of the list.
TEST_F(TrainingScreenTest, CardLinesAndScreenshot) {
    repo->put("equipment", "s1", j(R"({"name":"Schlitten Nord","type":"sled","status":"ready"})"));
    repo->put("equipment", "g1", j(R"({"name":"GPS 2","type":"gps","status":"ready"})"));
    Doc tour = j(R"({"kind":"Tour","tourName":"Seenrunde","tourType":"Mehrtagestour","date":"2025-03-10","dateEnd":"2025-03-12",
                     "time":"09:00","tripEndTime":"16:00","status":"unterwegs","teamName":"Stamm","plannedKm":42,
                     "assignedTo":["u1"],"assignedNames":["Anna"],"equipIds":["s1","g1"],"note":"Treffpunkt Hof",
                     "guests":[{"id":"x1","name":"Wuff","owner":"Berg"}],
                     "weather":{"tmin":-8.4,"tmax":-2.5,"wind":"leicht","precip":"Schnee","trail":"gut","auto":true}})");
    // Built from local time, so the card reads 07:05 in whatever time zone the test runs. It
    // differs from the planned 09:00, which shows that both times reach the line.
    tour["startedAt"] = QDateTime(QDate(2025, 3, 10), QTime(7, 5)).toMSecsSinceEpoch();
    tour["gespanne"] = {j(R"({"id":"10","type":"guest","guideUid":"u1","label":"Familie Berg","dogIds":["a","b"]})")};
    repo->put("trainings", "tour", tour);
    // This plan and the next only fill the list for the picture; no check reads them.
    repo->put("trainings", "t2", j(R"({"kind":"Training","date":"2025-03-10","time":"14:00","timeEnd":"15:30","teamName":"Jungspunde",
                                       "status":"geplant","assignedTo":["u1"],"assignedNames":["Anna"],"plannedKm":12.5})"));
    repo->put("trainings", "t3", j(R"({"kind":"Training","date":"2025-03-11","status":"geplant","teamName":"Rentner"})"));
    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();
    QWidget* card = screen.card("tour");
    // The planned time follows the first date, the actual start follows the running mark, and 42
    // km is written with one decimal and a comma. The tripEndTime of 16:00 does not appear in this
    // line.
    EXPECT_EQ(lines(card, "cardInfo"),
              (QStringList{QStringLiteral("10.03.2025 09:00 – 12.03.2025 · Tour (Seenrunde) · ▶ unterwegs 07:05 · geplant 42,0 km")}));
    EXPECT_EQ(lines(card, "cardPeople"), (QStringList{QStringLiteral("👤 Anna")}));
    EXPECT_EQ(lines(card, "cardUnits").size(), 1);
    EXPECT_EQ(lines(card, "cardGuests"), (QStringList{QStringLiteral("🎫 Wuff 🎫 (Berg)")}));
    EXPECT_EQ(lines(card, "cardNote"), (QStringList{QStringLiteral("Treffpunkt Hof")}));
    auto* eq = card->findChild<GlyphText*>("cardEquipment");
    ASSERT_TRUE(eq);
    EXPECT_TRUE(eq->glyphText().endsWith(QStringLiteral("Schlitten Nord, 📡 GPS 2")) || eq->glyphText().contains(QStringLiteral("GPS 2")));

    // Fixed sizes keep the picture independent of the default window size.
    window.resize(760, 700);
    screen.resize(720, 660);
    screen.show();
    settle();
    tests::saveScreenshot(&screen, QStringLiteral("training_planned_cards"));
}

// Starting a plan depends on the state of its equipment: an item with status "out" blocks it, one
// that needs repair leads to a question, and a ready one is taken into use.
TEST_F(TrainingScreenTest, StartBlocksAsksAndStarts) {
    repo->put("equipment", "lamp", j(R"({"name":"Stirnlampe","type":"lamp","status":"out"})"));
    repo->put("equipment", "sled", j(R"({"name":"Schlitten","type":"sled","status":"needs_repair"})"));
    repo->put("equipment", "cart", j(R"({"name":"Wagen","type":"cart","status":"ready"})"));
    repo->put("equipment", "sled2", j(R"({"name":"Schlitten 2","type":"sled","status":"needs_repair"})"));
    // The lamp blocks before the sled that needs repair is asked about.
    repo->put("trainings", "blocked", j(R"({"date":"2025-03-10","status":"geplant","equipIds":["sled2","lamp"]})"));
    repo->put("trainings", "repair", j(R"({"date":"2025-03-10","status":"geplant","equipIds":["sled","cart"]})"));
    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();

    // Blocked: the red notice and nothing written.
    const Doc before = plan("blocked");
    click(screen.card("blocked"), "startButton");
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("🔴 Stirnlampe kann nicht verwendet werden."));
    // Compares the whole document, so a stray field written before the block was noticed would
    // fail here too.
    EXPECT_EQ(plan("blocked"), before);
    EXPECT_FALSE(training::trackRequest().value());

    // An item that needs repair: asked first; "Abbrechen" changes nothing.
    click(screen.card("repair"), "startButton");
    auto* ask = modal<ZelvDialog>();
    ASSERT_TRUE(ask);
    // Only the sled is named; the cart on the same plan is ready and needs no question.
    EXPECT_EQ(ask->findChild<QLabel*>("questionText")->text(),
              QStringLiteral("Diese Ausrüstung ist nicht einsatzbereit – trotzdem starten?\nSchlitten"));
    ask->findChild<QPushButton*>("cancelButton")->click();
    settle();
    EXPECT_EQ(str(plan("repair"), "status"), "geplant");

    screen.rebuild();
    // The card is looked up again after the rebuild, because the earlier widget may have been
    // replaced.
    click(screen.card("repair"), "startButton");
    ask = modal<ZelvDialog>();
    ASSERT_TRUE(ask);
    ask->findChild<QPushButton*>("startButton")->click();
    // The click only answers the question. The write follows when the event loop resumes the
    // waiting start, so the test waits for the status.
    ASSERT_TRUE(tests::waitUntil([&] { return str(plan("repair"), "status") == "unterwegs"; }));
    const Doc& started = plan("repair");
    ASSERT_TRUE(started["startedAt"].is_number_integer());
    // The test clock stands at 10:00 local time on 10 March, and the start is stored as an integer
    // count of milliseconds.
    EXPECT_EQ(started["startedAt"].get<long long>(), QDateTime(QDate(2025, 3, 10), QTime(10, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(str(started, "startedBy"), "Anna");
    // The ready cart is now in use and remembers which plan holds it; a later release relies on
    // that link.
    EXPECT_EQ(str(item("cart"), "status"), "in_use");
    EXPECT_EQ(str(item("cart")["inUse"], "planId"), "repair");
    // The sled keeps its repair mark. Overwriting it with "in_use" would lose the damage, since a
    // release sets items in use back to ready.
    EXPECT_EQ(str(item("sled"), "status"), "needs_repair");
    // Starting also asks for tracking of this plan, through the global request that the blocked
    // attempt left unset.
    EXPECT_EQ(training::trackRequest().value(), std::optional<std::string>("repair"));

    // The rebuilt card offers the reset now.
    settle();
    EXPECT_EQ(cardButtons(screen.card("repair")).value(0), "resetButton");
}

// Follows one cart through a reset and a removal. Both have to release it, or it would stay bound
// to a plan that no longer runs.
TEST_F(TrainingScreenTest, ResetAndRemoval) {
    repo->put("equipment", "cart", j(R"({"name":"Wagen","type":"cart","status":"in_use","serviceKm":100,"kmSinceService":5,
                                         "inUse":{"planId":"run","by":"Anna","since":1}})"));
    repo->put("trainings", "run", j(R"({"date":"2025-03-10","status":"unterwegs","startedAt":1741590000000,"startedBy":"Anna","equipIds":["cart"]})"));
    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();
    click(screen.card("run"), "resetButton");
    settle();
    EXPECT_EQ(str(plan("run"), "status"), "geplant");
    // The start fields are overwritten and not erased, so they can still be read from the document
    // afterwards.
    EXPECT_EQ(plan("run")["startedAt"], Doc(""));
    EXPECT_EQ(plan("run")["startedBy"], Doc(""));
    EXPECT_EQ(str(item("cart"), "status"), "ready");
    EXPECT_TRUE(item("cart")["inUse"].is_null());
    // A reset is not a finished run: no after-run check is noted and the distance since service
    // stays at 5.
    EXPECT_FALSE(item("cart").contains("postRun"));
    EXPECT_EQ(item("cart")["kmSinceService"], Doc(5));

    // Removal asks first; "Abbrechen" keeps the plan.
    repo->patch("equipment", "cart", j(R"({"status":"in_use","inUse":{"planId":"run","by":"Anna","since":1}})"));
    // The patch above binds the cart again while the plan itself is back to "geplant", so the
    // removal has to go by the item's own link and not by the plan's status.
    screen.rebuild();
    click(screen.card("run"), "removeButton");
    auto* ask = modal<ZelvDialog>();
    ASSERT_TRUE(ask);
    ask->findChild<QPushButton*>("cancelButton")->click();
    settle();
    EXPECT_TRUE(repo->collection("trainings").count("run"));
    click(screen.card("run"), "removeButton");
    ask = modal<ZelvDialog>();
    ASSERT_TRUE(ask);
    ask->findChild<QPushButton*>("deleteButton")->click();
    // Confirming only resumes the waiting removal, so the test waits until the document is gone.
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->collection("trainings").count("run"); }));
    EXPECT_EQ(str(item("cart"), "status"), "ready");
    settle();
    EXPECT_TRUE(screen.listed().empty());

    // Called by name for a member who is no manager: a notice, nothing written.
    repo->put("trainings", "p2", j(R"({"date":"2025-03-10","status":"geplant"})"));
    asRole(Role::guide);
    bool ended = false;
    // A lambda coroutine reaches its captures through the lambda object, so call has to outlive
    // the task. Waiting for ended further down makes sure the coroutine is finished before both go
    // out of scope.
    auto call = [&]() -> QCoro::Task<> {
        co_await TrainingScreen::_remove(&window, repo.get(), "p2");
        ended = true;
    };
    // A QCoro task starts running when it is called and goes on to its first suspension, so the
    // dialog is already open when modal() looks for it.
    auto t = call();
    auto* notice = modal<ZelvDialog>();
    ASSERT_TRUE(notice);
    // Without a delete button this is a plain notice. Closing it lets the coroutine run to its
    // end.
    EXPECT_FALSE(notice->findChild<QPushButton*>("deleteButton"));
    notice->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return ended; }));
    EXPECT_TRUE(repo->collection("trainings").count("p2"));
}

// Takes the finish dialog from rejected input through a full save, then checks each document the
// save touches: plan, equipment, observation and message.
TEST_F(TrainingScreenTest, FinishDialog) {
    // The cart starts at 5 km since service. The 7,5 km entered below are credited on release,
    // which gives the 12.5 checked at the end.
    repo->put("equipment", "cart", j(R"({"name":"Wagen","type":"cart","status":"in_use","serviceKm":100,"kmSinceService":5,
                                         "inUse":{"planId":"p","by":"Anna","since":1}})"));
    Doc p = j(R"({"date":"2025-03-10","status":"unterwegs","teamName":"Stamm","equipIds":["cart"]})");
    // "guest1" has no document among the dogs, and the dialog then offers only the two stored ones
    // for rating.
    p["dogIds"] = {aki, balu, "guest1"};
    repo->put("trainings", "p", p);
    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();
    click(screen.card("p"), "doneButton");
    auto* dialog = modal<PlanFinishDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "Durchführung 10.03.2025");
    EXPECT_EQ(dialog->dogs(), (std::vector<std::string>{aki, balu}));
    EXPECT_EQ(dialog->vehicleIds(), (std::vector<std::string>{"cart"}));

    // Nothing that reads as a distance, or a negative one, keeps it open and says why under the field.
    EXPECT_FALSE(dialog->distError()->isVisibleTo(dialog));
    struct Bad { const char* text; const char* message; };
    // Blank input, with or without spaces, counts as missing. "-2" and "-0,5" do read as numbers
    // but are refused for being negative, with the same message as "abc".
    for (const Bad& bad : {Bad{"", "Pflichtfeld"}, Bad{"  ", "Pflichtfeld"}, Bad{"abc", "Bitte eine Zahl eingeben"},
                           Bad{"-2", "Bitte eine Zahl eingeben"}, Bad{"-0,5", "Bitte eine Zahl eingeben"}}) {
        SCOPED_TRACE(bad.text);
        dialog->distField()->setText(QString::fromUtf8(bad.text));
        dialog->saveButton()->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->distError()->isVisible());
        EXPECT_EQ(dialog->distError()->text(), QString::fromUtf8(bad.message));
    }
    // Typing again takes the message away.
    QTest::keyClicks(dialog->distField(), QStringLiteral("7"));
    EXPECT_FALSE(dialog->distError()->isVisible());
    // A decimal comma is accepted: "7,5" is stored as 7.5, and the duration "45,5" as 45.5.
    dialog->distField()->setText("7,5");
    dialog->durationField()->setText("45,5");
    // The spaces and the line break around the text must be gone in the stored resultNote.
    dialog->noteField()->setPlainText("  Gut gelaufen \n");
    // Only Balu is rated. Aki stays as he was, so a single observation is expected after saving.
    dialog->rate(balu, "problem");
    // The pending events run first, so that the chips for this rating exist before they are looked
    // up.
    settle();
    auto chips = dialog->ratings()->findChildren<QPushButton*>("detailChip");
    ASSERT_EQ(chips.size(), 7);
    // Matched by the stored detail and not by the label, because the label changes with the
    // language.
    for (auto* c : chips)
        if (c->property("detail") == "Verletzung") c->click();
    settle();
    auto* note = dialog->ratings()->findChild<QLineEdit*>("dogNote");
    ASSERT_TRUE(note);
    note->setText("Pfote links");
    // The cart came back damaged.
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->property("state").toString() == "repair") b->click();
    settle();
    // The field is named after the item it belongs to, here "eqc-" followed by the id "cart".
    auto* eqNote = dialog->findChild<QLineEdit*>("eqc-cart");
    ASSERT_TRUE(eqNote);
    eqNote->setText("Achse");
    tests::saveScreenshot(dialog, QStringLiteral("training_finish_dialog"));
    dialog->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return str(plan("p"), "status") == "durchgeführt"; }));

    const Doc& done = plan("p");
    EXPECT_EQ(done["closed"], Doc(true));
    // The type is checked apart from the value: a text such as "7,5" copied from the field would
    // fail here.
    ASSERT_TRUE(done["distKm"].is_number_float());
    EXPECT_DOUBLE_EQ(done["distKm"].get<double>(), 7.5);
    ASSERT_TRUE(done["durationMin"].is_number_float());
    EXPECT_DOUBLE_EQ(done["durationMin"].get<double>(), 45.5);
    EXPECT_EQ(str(done, "resultNote"), "Gut gelaufen");
    EXPECT_EQ(str(done, "doneBy"), "u1");
    // Written in UTC: 10:00 on the test clock is 09:00Z, one hour behind local time.
    EXPECT_EQ(str(done, "doneAt"), "2025-03-10T09:00:00.000Z");
    EXPECT_EQ(str(done, "source"), "manual");
    // Released first (ready, km credited), then reported damaged, which settles the after-run check;
    // the other way round the release would have put the damaged cart back to "ready".
    EXPECT_DOUBLE_EQ(item("cart")["kmSinceService"].get<double>(), 12.5);
    EXPECT_EQ(str(item("cart"), "status"), "needs_repair");
    // Present and false, meaning the check is settled. After a reset, by contrast, the field is
    // absent.
    EXPECT_EQ(item("cart")["postRun"], Doc(false));
    EXPECT_TRUE(item("cart")["inUse"].is_null());

    std::vector<Doc> obs;
    // The documents are gathered into a vector because their ids are generated and cannot be asked
    // for by name.
    for (const auto& [id, o] : repo->collection("observations")) obs.push_back(o);
    ASSERT_EQ(obs.size(), 1u);
    EXPECT_EQ(str(obs[0], "dogId"), balu);
    EXPECT_EQ(str(obs[0], "severity"), "problem");
    EXPECT_EQ(str(obs[0], "text"), "Verletzung – Pfote links");
    QStringList texts;
    // rfind with position 0 tests for a prefix. Messages that do not begin with the flag are left
    // out of the count.
    for (const auto& [id, m] : repo->collection("messages"))
        if (str(m, "text").rfind("🏁", 0) == 0) texts << qs(str(m, "text"));
    ASSERT_EQ(texts.size(), 1);
    // The first line gives distance and team, and the second the rated dog with the same text as
    // its observation. Aki is not mentioned.
    EXPECT_EQ(texts[0], QStringLiteral("🏁 7,5 km · Stamm\n🔴 Balu (Verletzung – Pfote links)"));
}

// The quiet case: no dog stands out, the optional fields stay blank and the distance is typed in
// miles.
TEST_F(TrainingScreenTest, FinishWithAllDogsOkInMilesAndCancel) {
    // The units are a global setting, so it is made before the screen and its dialogs exist.
    AppSettings::instance().setUnits("us");
    Doc p = j(R"({"date":"2025-03-10","status":"geplant"})");
    p["dogIds"] = {aki};
    repo->put("trainings", "p", p);
    repo->put("trainings", "q", j(R"({"date":"2025-03-10","status":"geplant"})"));
    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();

    // Closed without saving: nothing changes.
    const Doc before = plan("q");
    click(screen.card("q"), "doneButton");
    auto* dialog = modal<PlanFinishDialog>();
    ASSERT_TRUE(dialog);
    dialog->distField()->setText("3");
    // A distance was already typed, so this shows that cancelling drops the input and does not
    // save it.
    dialog->cancelButton()->click();
    settle();
    EXPECT_EQ(plan("q"), before);

    click(screen.card("p"), "doneButton");
    dialog = modal<PlanFinishDialog>();
    ASSERT_TRUE(dialog);
    dialog->distField()->setText("10");
    dialog->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return str(plan("p"), "status") == "durchgeführt"; }));
    // 10 miles times 1.609344 are 16.09344 km. The store keeps kilometres whatever unit is shown.
    EXPECT_NEAR(plan("p")["distKm"].get<double>(), 16.09344, 1e-6);
    // Fields left blank are not written at all, so readers have to check that they exist.
    EXPECT_FALSE(plan("p").contains("durationMin"));
    EXPECT_FALSE(plan("p").contains("resultNote"));
    EXPECT_TRUE(repo->collection("observations").empty());
    // Not even the summary with the flag is sent when no dog was rated.
    EXPECT_TRUE(repo->collection("messages").empty());
}

TEST_F(TrainingScreenTest, DoneListOpensTheAnalysisAndScreenshot) {
    // r0 is dated 9 March and each further run one day earlier, so the ids ascend while the dates
    // descend.
    for (int i = 0; i < 6; ++i) {
        Doc run = j(R"({"kind":"Training","status":"durchgeführt","closed":true,"teamName":"Stamm","distKm":12.4,"durationMin":55,
                        "assignedNames":["Anna"],"source":"manual","route":"Seeweg"})");
        run["date"] = QDate(2025, 3, 9).addDays(-i).toString(Qt::ISODate).toStdString();
        if (i == 1) run["resultNote"] = "Tiefschnee, Hunde motiviert";
        repo->put("trainings", "r" + std::to_string(i), run);
    }
    TrainingScreen screen(*repo, "done", false, false, &window);
    screen.show();
    // The done list runs from newest to oldest, the reverse of the open plans.
    EXPECT_EQ(screen.listed().front(), "r0");
    auto* entry = screen.card("r1");
    EXPECT_EQ(entry->findChild<QLabel*>("entryTitle")->text(), "08.03.2025");
    // The parts are joined in a fixed order with the result note last. Only r1 has such a note.
    EXPECT_EQ(entry->findChild<GlyphText*>("entrySubtitle")->glyphText(),
              QStringLiteral("Training · Stamm · mit Anna · Seeweg · 12,4 km · 55 min · Tiefschnee, Hunde motiviert"));
    // Clicked directly, since the click() helper looks for a QToolButton by default and this is a
    // push button.
    entry->findChild<QPushButton*>("analysisButton")->click();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), "page_TrainingAnalysisScreen");
    window.resize(480, 820);
    screen.resize(480, 760);
    screen.show();
    settle();
    tests::saveScreenshot(&screen, QStringLiteral("training_done_list"));
}

// A long list builds entries only as far as the view needs, and adds more as the scroll bar nears
// the end.
TEST_F(TrainingScreenTest, ALongListBuildsItsEntriesAsItIsScrolled) {
    for (int i = 0; i < 100; ++i) {
        Doc run = j(R"({"status":"durchgeführt","closed":true,"teamName":"Stamm"})");
        run["date"] = QDate(2025, 3, 9).addDays(-i).toString(Qt::ISODate).toStdString();
        // Starting at 100 gives every id three digits, so r100 is the newest run, of 9 March, and
        // r199 the oldest, 99 days earlier.
        repo->put("trainings", "r" + std::to_string(100 + i), run);
    }
    TrainingScreen screen(*repo, "done", false, false, &window);
    // The height limits how many entries are needed at first; with room for all of them nothing
    // would be left to build later.
    screen.resize(480, 600);
    screen.show();
    settle();
    // The list of ids is complete from the start. Only the widgets come later, so card() is null
    // for an entry not yet built.
    ASSERT_EQ(screen.listed().size(), 100u);
    EXPECT_TRUE(screen.card("r100"));
    EXPECT_FALSE(screen.card("r199"));
    auto* scroll = screen.findChild<QScrollArea*>("trainingScroll");
    ASSERT_TRUE(scroll);
    // Each jump to the end can build more entries and so move the maximum further down, which is
    // why it is read again each round. The limit of ten rounds stops the loop if nothing more is
    // built.
    for (int i = 0; i < 10 && !screen.card("r199"); ++i) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
    }
    EXPECT_TRUE(screen.card("r199"));
    // False means that no entry is left to build.
    EXPECT_FALSE(screen.showMore());
    // The oldest entry comes last, once.
    auto entries = screen.findChildren<QFrame*>("planEntry");
    EXPECT_EQ(entries.size(), 100);
}

// Not a timed test: run with --gtest_also_run_disabled_tests to see the figures.
TEST_F(TrainingScreenTest, DISABLED_RebuildBenchmark) {
    repo->put("equipment", "s1", j(R"({"name":"Schlitten 1","type":"sled","status":"ready"})"));
    // Spread over 900 dates, so each date carries five or six runs.
    for (int i = 0; i < 5000; ++i) {
        Doc run = j(R"({"kind":"Training","status":"durchgeführt","closed":true,"teamName":"Stamm","distKm":12.4,"durationMin":55,
                        "assignedNames":["Anna"],"equipIds":["s1"],"route":"Seeweg"})");
        run["date"] = QDate(2025, 3, 9).addDays(-(i % 900)).toString(Qt::ISODate).toStdString();
        run["dogIds"] = {aki, balu};
        repo->put("trainings", "r" + std::to_string(100000 + i), run);
    }
    // Spread over 60 days. Plans on the same day have numbers 60 apart and thus the same parity,
    // so they share a dog, and every day has double bookings to work out.
    for (int i = 0; i < 200; ++i) {
        Doc p = j(R"({"kind":"Training","status":"geplant","teamName":"Stamm","assignedTo":["u1","u2"],"assignedNames":["Anna","Bert"],
                      "equipIds":["s1"],"time":"08:00","timeEnd":"10:00"})");
        p["date"] = QDate(2025, 3, 10).addDays(i % 60).toString(Qt::ISODate).toStdString();
        p["dogIds"] = {i % 2 ? aki : balu};
        repo->put("trainings", "p" + std::to_string(1000 + i), p);
    }
    // Covers eleven of those days, so some cards also have to show an absence of u2.
    staff::saveAbsence(*repo, "u2", "Bert", "Urlaub", "2025-03-20", "2025-03-30", "");
    // Prints the mean of three rebuilds and asserts nothing, since times differ between machines.
    auto measure = [](const char* what, TrainingScreen& s) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 3; ++i) s.rebuild();
        std::printf("%s: %zu entries, %.1f ms per rebuild\n", what, s.listed().size(), t.elapsed() / 3.0);
    };
    TrainingScreen done(*repo, "done", false, false, &window);
    done.show();
    measure("Absolviert, 5000 done runs", done);
    TrainingScreen planned(*repo, "planned", true, false, &window);
    planned.show();
    measure("planned cards, 200 open plans (manager)", planned);
}

// The rating's detail chips are named in the chosen language; the stored details stay German.
TEST_F(TrainingScreenTest, FinishDialogChipsFollowTheLanguage) {
    auto& settings = AppSettings::instance();
    // A temporary folder keeps the language change apart from other stored settings. The folders
    // are set before load(), and the language is chosen after it.
    settings.setSettingsDir(tests::tempDir(QStringLiteral("finish_langs")));
    settings.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    settings.load();
    settings.setLang("en");
    Doc p = j(R"({"date":"2025-03-10","status":"unterwegs","teamName":"Stamm"})");
    p["dogIds"] = {aki};
    repo->put("trainings", "p", p);
    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();
    click(screen.card("p"), "doneButton");
    auto* dialog = modal<PlanFinishDialog>();
    ASSERT_TRUE(dialog);
    dialog->rate(aki, "watch");
    settle();
    QStringList texts, details;
    // Label and stored detail are collected in one pass, so equal positions in the two lists
    // belong to the same chip, such as "Paws" and "Pfoten".
    for (auto* c : dialog->ratings()->findChildren<QPushButton*>("detailChip")) {
        texts << c->text();
        details << c->property("detail").toString();
    }
    EXPECT_EQ(texts, (QStringList{"Paws", "Gait", "Appetite", "Behaviour", "Exhaustion", "Injury", "Other"}));
    EXPECT_EQ(details, (QStringList{"Pfoten", "Gangbild", "Appetit", "Verhalten", "Erschöpfung", "Verletzung", "Sonstiges"}));
    dialog->reject();
    // The settings object is shared by the whole process, so German and the previous lack of an
    // asset folder are put back for the tests that follow.
    settings.setLang("de");
    settings.setAssetsDir({});
}

// Checks how little is rebuilt after a change. A card that keeps its pointer was left alone; a
// different pointer means that it was made anew.
TEST_F(TrainingScreenTest, UpdatesOnlyTheEntriesWhoseInputsChanged) {
    repo->put("equipment", "s1", j(R"({"name":"Schlitten Nord","type":"sled","status":"ready"})"));
    repo->put("trainings", "a", j(R"({"date":"2025-03-10","status":"geplant","teamName":"Stamm","equipIds":["s1"]})"));
    repo->put("trainings", "b", j(R"({"date":"2025-03-11","status":"geplant","teamName":"Rentner"})"));
    TrainingScreen screen(*repo, "planned", true, false, &window);
    screen.show();
    settle();
    QWidget* a = screen.card("a");
    QWidget* b = screen.card("b");
    // The starting values for all later comparisons: builds counts whole-list builds, updates the
    // passes over an existing list, and entriesBuilt the single cards made.
    const int builds = screen.builds(), updates = screen.updates(), entries = screen.entriesBuilt();

    // Member names as they were (a second load of the directory): nothing to do.
    screen.setMembers(tourMembersStart(repo->membership(), repo->uid(), repo->email()));
    screen.setDirectory({});
    EXPECT_EQ(screen.updates(), updates);
    EXPECT_EQ(screen.card("a"), a);

    // Collections the list does not show: no update at all.
    repo->put("pens", "z1", j(R"({"name":"Zwinger 1"})"));
    repo->add("tasks", j(R"({"title":"Zaun prüfen"})"));
    // Hands the gathered changes to the listeners now; settle() then lets the screen react to
    // them.
    repo->flushChanges();
    settle();
    EXPECT_EQ(screen.builds(), builds);
    EXPECT_EQ(screen.updates(), updates);

    // One plan changed: its card alone is built again.
    repo->patch("trainings", "b", j(R"({"note":"Treffpunkt Hof"})"));
    repo->flushChanges();
    settle();
    EXPECT_EQ(screen.builds(), builds);
    EXPECT_EQ(screen.card("a"), a);
    EXPECT_NE(screen.card("b"), b);
    EXPECT_EQ(lines(screen.card("b"), "cardNote"), QStringList{"Treffpunkt Hof"});
    // Exactly one more card than before, so the card of "a" was not built and thrown away either.
    EXPECT_EQ(screen.entriesBuilt(), entries + 1);
    // A renamed item: only the card that names it.
    b = screen.card("b");
    repo->patch("equipment", "s1", j(R"({"name":"Schlitten Süd"})"));
    repo->flushChanges();
    settle();
    // The plan itself was not written. Its card depends on the item it names, so a change to the
    // equipment has to reach it.
    EXPECT_NE(screen.card("a"), a);
    EXPECT_EQ(screen.card("b"), b);
    EXPECT_TRUE(screen.card("a")->findChild<GlyphText*>("cardEquipment")->property("plain").toString().contains("Schlitten Süd"));
    // A new plan between them: the others stay.
    a = screen.card("a");
    repo->put("trainings", "c", j(R"({"date":"2025-03-10","time":"06:00","status":"geplant","teamName":"Früh"})"));
    repo->flushChanges();
    settle();
    // "a" has no time and comes before "c" at 06:00 on the same day; "b" follows on the 11th.
    EXPECT_EQ(screen.listed(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(screen.card("a"), a);
    EXPECT_EQ(screen.card("b"), b);
    // processEvents() does not carry out deferred deletions, so replaced cards could still be
    // found as children. Running them here makes the count cover only the live ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen.findChildren<QFrame*>("plannedCard").size(), 3);
    EXPECT_EQ(screen.builds(), builds);
}

// An entry rebuilt above the visible part must not move what the reader is looking at.
TEST_F(TrainingScreenTest, AnUpdateKeepsTheScrollPositionOfALongList) {
    for (int i = 0; i < 100; ++i) {
        Doc run = j(R"({"status":"durchgeführt","closed":true,"teamName":"Stamm"})");
        run["date"] = QDate(2025, 3, 9).addDays(-i).toString(Qt::ISODate).toStdString();
        repo->put("trainings", "r" + std::to_string(100 + i), run);
    }
    TrainingScreen screen(*repo, "done", false, false, &window);
    screen.resize(480, 600);
    screen.show();
    settle();
    auto* bar = screen.findChild<QScrollArea*>("trainingScroll")->verticalScrollBar();
    // The middle leaves room to drift in both directions; at either end a shift could be hidden by
    // the limit of the bar.
    bar->setValue(bar->maximum() / 2);
    settle();
    const int at = bar->value();
    // At zero the later comparison would prove nothing.
    ASSERT_GT(at, 0);
    QWidget* first = screen.card("r100");
    // The second entry from the top lies above the position just set, and the added distance
    // changes its text.
    repo->patch("trainings", "r101", j(R"({"distKm":14})"));
    repo->flushChanges();
    settle();
    EXPECT_EQ(bar->value(), at);
    EXPECT_EQ(screen.card("r100"), first);
    // The one build is the first, so the change went through an update.
    EXPECT_EQ(screen.builds(), 1);
}

// The list updated in place shows what a list built afresh shows, after every one of many random writes.
TEST_F(TrainingScreenTest, UpdatedInPlaceItShowsWhatAFreshBuildShows) {
    // The fixed seed makes the random writes the same in each run, so a failing step can be
    // repeated.
    tests::PlanChurn churn(*repo, QDate(2025, 3, 10), 76);
    churn.seed();
    struct Form { const char* mode; bool embedded; };
    const Form forms[] = {{"planned", true}, {"all", false}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.mode);
        // Laid out as shown, but not painted: painting is not what is compared, and it costs.
        QWidget host;
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(760, 900);
        new QVBoxLayout(&host);
        // Owned by host once it is in the layout. The pointer is replaced when the role changes
        // further down.
        auto* updated = new TrainingScreen(*repo, f.mode, f.embedded, false);
        host.layout()->addWidget(updated);
        host.show();
        settle();
        // Builds a second screen over the same repository in a host of the same size and compares
        // the two. It reads updated by reference, so it keeps working after a role change has
        // replaced that page. The second screen dies with its host at the end of the call.
        auto freshOne = [&](const std::string& what) {
            QWidget freshHost;
            freshHost.setAttribute(Qt::WA_DontShowOnScreen);
            freshHost.resize(760, 900);
            new QVBoxLayout(&freshHost);
            auto* fresh = new TrainingScreen(*repo, f.mode, f.embedded, false);
            freshHost.layout()->addWidget(fresh);
            freshHost.show();
            settle();
            ZELV_EXPECT_SAME_PAGE(updated, fresh, what);
        };
        // A fatal failure inside the lambda leaves only the lambda, so the loop has to ask for it
        // and stop; otherwise one difference would be reported for every step that follows.
        for (int i = 0; i < 80 && !HasFatalFailure(); ++i) {
            const std::string did = churn.step();
            repo->flushChanges();
            settle();
            freshOne("after step " + std::to_string(i) + ": " + did);
        }
        if (HasFatalFailure()) return;
        // The settings written now and then rebuild the whole list; everything else updates it.
        EXPECT_GT(updated->updates(), 4 * updated->builds());
        // Then the other steps a page kept open lives through.
        std::string did;
        // The repository is passed as a function because a role change replaces it; a stored
        // reference would then point to a destroyed object.
        tests::PageSteps steps([this]() -> DogRepository& { return *repo; }, zelvori::now(), 76,
                               [&](DogRepository&, std::mt19937&, const QDate&) { did = churn.step(); });
        // A new role: the shell makes the page anew over the new repository.
        steps.onRoleChange([&](Role next) {
            // The order matters: the new repository is made from the old one, the page goes while
            // its repository still exists, and only then is the old one replaced. The churn is
            // pointed at the new one before the page is built again.
            auto made = tests::forRole(*repo, next);
            delete updated;
            repo = std::move(made);
            churn.rebind(*repo);
            updated = new TrainingScreen(*repo, f.mode, f.embedded, false);
            host.layout()->addWidget(updated);
            settle();
        });
        // The last write is named as well, because the step that shows a difference need not be
        // the one that wrote the data.
        steps.run(20, [&](const std::string& what) {
            settle();
            freshOne(what + ", last write: " + did);
        });
        if (HasFatalFailure()) return;
    }
}

// Here the scroll area belongs to the surrounding page and not to the screen, and the embedded
// cards must still be built only as they come near the view.
TEST_F(TrainingScreenTest, PlanCardsInAScrolledPageAreBuiltAsItIsScrolled) {
    for (int i = 0; i < 60; ++i) {
        Doc p = j(R"({"status":"geplant","teamName":"Stamm"})");
        p["date"] = QDate(2025, 3, 10).addDays(i).toString(Qt::ISODate).toStdString();
        // p100 is today's plan and p159 that of 8 May, 59 days later, so the ids follow the list
        // order.
        repo->put("trainings", "p" + std::to_string(100 + i), p);
    }
    QScrollArea page(&window);
    // Lets the screen take the width of the page and grow in height as cards are added.
    page.setWidgetResizable(true);
    auto* screen = new TrainingScreen(*repo, "planned", true, false);
    // The scroll area takes ownership of the screen, so it is not deleted by hand.
    page.setWidget(screen);
    page.resize(480, 600);
    page.show();
    settle();
    ASSERT_EQ(screen->listed().size(), 60u);
    EXPECT_TRUE(screen->card("p100"));
    EXPECT_FALSE(screen->card("p159"));
    // As with the long list, each jump can add cards and extend the range, and the number of
    // rounds is limited.
    for (int i = 0; i < 20 && !screen->card("p159"); ++i) {
        page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
        settle();
    }
    EXPECT_TRUE(screen->card("p159"));
    // An update keeps what was built and where the page stands.
    const int at = page.verticalScrollBar()->value();
    QWidget* first = screen->card("p100");
    // The second card is far above the view now, so rebuilding it must neither move the page nor
    // drop the cards built by scrolling.
    repo->patch("trainings", "p101", j(R"({"note":"Treffpunkt Hof"})"));
    repo->flushChanges();
    settle();
    EXPECT_EQ(screen->card("p100"), first);
    EXPECT_TRUE(screen->card("p159"));
    EXPECT_EQ(page.verticalScrollBar()->value(), at);
    EXPECT_EQ(screen->builds(), 1);
}
