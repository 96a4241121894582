/*
 * Drives the task list and its dialogs as a user would: tasks are seeded in the repository, real
 * widgets are clicked, and then both the widgets and the stored documents are checked. Dialogs
 * open from coroutines, so a test starts one, keeps its task alive, waits for the dialog to appear
 * under its parent widget and polls until the write has landed. The tests that use a manager role
 * cover filtering, creating, editing and deleting, while a guide sees only a reduced list and a
 * read-only view. Seeded days, roles and member records decide which buttons, notices and presets
 * are expected.
 */
#include "screens/work/tasks_screen.h"

#include "core/ui/pick_field.h"
#include "core/ui/pickers.h"
#include "screens/work/work_screens_fixture.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;
using zelvori::screens::testing::j;

namespace {

// Adds a shown host widget and a slot for the running dialog coroutine to the shared work fixture.
// `pending` is declared after `host`, so it is destroyed first, and both go before anything the
// base fixture owns.
struct TasksScreenTest : zelvori::screens::testing::WorkScreens {
    // A visible host for the dialogs.
    QWidget host;
    // The host is shown up front because the dialogs open on top of it and several checks ask
    // whether a child is really visible.
    TasksScreenTest() {
        host.resize(480, 700);
        host.show();
    }

    // Finds children by object name at any depth below a card, so the tests don't depend on how
    // the card nests its layouts. The result is empty when a button is absent, which lets a test
    // check with `size()` or `isEmpty()` that an action isn't offered.
    template <class T>
    static QList<T*> in(QWidget* card, const char* name) {
        return card->findChildren<T*>(QString::fromUtf8(name));
    }
    // Reads the chip captions in the order `findChildren` returns them. Without a chip row the
    // list is empty, so the null pointer that `chipRow()` may return is never followed.
    static QStringList chipTexts(TasksScreen& s) {
        QStringList out;
        if (s.chipRow())
            for (auto* b : s.chipRow()->findChildren<QPushButton*>(QStringLiteral("assigneeChip"))) out << b->text();
        return out;
    }
    // The coroutine has already started when it arrives here, since a QCoro task runs at once up
    // to its first suspension. It is stored before the wait so that it has an owner while the
    // dialog is open.
    TaskDialog* dialogFor(QCoro::Task<> task) {
        pending = std::move(task);
        return opened<TaskDialog>(&host);
    }
    // Holds one coroutine at a time; assigning a new one replaces the last. It is optional so that
    // a test can drop a finished one with `reset()` before it opens the next dialog.
    std::optional<QCoro::Task<>> pending;
};

}  // namespace

// Five tasks cover the cases a manager's card distinguishes: somebody else's, own and open, own
// and done, nobody's, and one whose assignee has no name.
TEST_F(TasksScreenTest, ManagerListWithChipsAndCardActions) {
    as(Role::admin);
    repo->restoreDoc("tasks", "t1", j(R"({"title":"Zwinger 3 reinigen","assignee":"u2","assigneeName":"Ben","due":"2025-03-07","done":false,"at":"2025-03-06T08:00:00Z"})"));
    Doc own = j(R"({"title":"Metacam für Aki","assigneeName":"Mia","dogId":"d1","dogName":"Aki","careId":"c1","due":"2025-03-07","done":false,"at":"2025-03-05T08:00:00Z"})");
    // The signed-in user's id comes from the fixture, so it is set here and can't stand in the
    // JSON literal.
    own["assignee"] = me;
    repo->restoreDoc("tasks", "t2", own);
    Doc ownDone = j(R"({"title":"Futter bestellen","assigneeName":"Mia","done":true,"feedback":"2 Sack bestellt","at":"2025-03-07T08:00:00Z"})");
    ownDone["assignee"] = me;
    repo->restoreDoc("tasks", "t3", ownDone);
    repo->restoreDoc("tasks", "t4", j(R"({"title":"Ultraschall Luna","assignee":"","assigneeName":"","due":"2025-03-10","at":"2025-03-04T08:00:00Z"})"));
    repo->restoreDoc("tasks", "t5", j(R"({"title":"Schlitten 2: Kufe","assignee":"u3","assigneeName":"","due":"2025-03-09","desc":"Riss","at":"2025-03-03T08:00:00Z"})"));
    repo->_changed();

    TasksScreen s(*repo, rest.get());
    s.resize(480, 720);
    s.show();
    // Open tasks come first, newest `at` on top, and done ones go last. `t4` precedes `t5`
    // although it is due later (10 March against 9 March), because `at` decides and not the due
    // day. `t3` has the newest `at` of all and still ends the list.
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"t1", "t2", "t4", "t5", "t3"}));
    // `t5` has an assignee but an empty name and so gets the "?" chip. `t4` has no assignee and
    // adds no chip.
    EXPECT_EQ(chipTexts(s), (QStringList{"Alle", "Ben", "Mia", "?"}));
    ASSERT_TRUE(s.addButton());
    EXPECT_EQ(s.addButton()->text(), QStringLiteral("+  Aufgabe"));

    // Own open give task: edit and "Gegeben", no delete.
    QWidget* mine = s.card("t2");
    EXPECT_EQ(in<QToolButton>(mine, "taskEdit").size(), 1);
    ASSERT_EQ(in<QPushButton>(mine, "taskFinish").size(), 1);
    // The task carries a `careId`, which turns the button into "Gegeben"; a plain task shows
    // "Erledigt", as the member test checks.
    EXPECT_EQ(in<QPushButton>(mine, "taskFinish")[0]->text(), QStringLiteral("Gegeben"));
    EXPECT_EQ(in<QToolButton>(mine, "taskDelete").size(), 0);
    EXPECT_EQ(in<QLabel>(mine, "taskIcon")[0]->property("icon").toString(), QStringLiteral("medical"));
    // Dog, assignee and due day are joined in this order, and the ISO day 2025-03-07 is shown as
    // 07.03.2025.
    EXPECT_EQ(in<QLabel>(mine, "taskSubtitle")[0]->text(), QStringLiteral("Hund: Aki · für Mia · fällig 07.03.2025"));
    // Own done task: only delete; struck through.
    QWidget* done = s.card("t3");
    EXPECT_EQ(in<QToolButton>(done, "taskEdit").size(), 0);
    EXPECT_EQ(in<QPushButton>(done, "taskFinish").size(), 0);
    EXPECT_EQ(in<QToolButton>(done, "taskDelete").size(), 1);
    EXPECT_TRUE(in<QLabel>(done, "taskTitle")[0]->font().strikeOut());
    // Somebody else's: edit and delete.
    EXPECT_EQ(in<QToolButton>(s.card("t1"), "taskDelete").size(), 1);
    EXPECT_EQ(in<QPushButton>(s.card("t1"), "taskFinish").size(), 0);
    // Gives the event loop time to lay out and paint before the picture is taken.
    QTest::qWait(30);
    tests::saveScreenshot(&s, QStringLiteral("tasks_manager"));

    // A chip filters; tasks without assignee only under "Alle".
    auto chips = s.chipRow()->findChildren<QPushButton*>(QStringLiteral("assigneeChip"));
    // Index 1 is Ben, whose id is `u2`, because "Alle" takes index 0.
    QTest::mouseClick(chips[1], Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return s.filter() == "u2"; }));
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"t1"}));
    // The chip is looked up again and not taken from `chips`, so the click stays valid even if the
    // filter change replaced the buttons.
    s.chipRow()->findChildren<QPushButton*>(QStringLiteral("assigneeChip"))[0]->click();
    ASSERT_TRUE(tests::waitUntil([&] { return s.filter().empty(); }));
    // An empty filter stands for "Alle" and brings back all five, the unassigned `t4` included.
    EXPECT_EQ(s.shownIds().size(), 5u);

    // Deleting asks first.
    in<QToolButton>(s.card("t1"), "taskDelete")[0]->click();
    auto* ask = opened<ZelvDialog>(&s);
    ASSERT_TRUE(ask);
    // The button is found by its caption, so a click on it also proves the wording of the
    // question.
    for (auto* b : ask->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Löschen")) b->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->collection("tasks").count("t1"); }));
    // Three rebuilds leave one card per task.
    repo->_changed();
    repo->_changed();
    // Widgets released with `deleteLater` remain children until their deferred delete event runs.
    // Without this flush `findChildren` could still count cards of earlier rebuilds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Five tasks were seeded and one deleted, so four cards must remain.
    EXPECT_EQ(s.findChildren<QFrame*>(QStringLiteral("taskCard")).size(), 4);
}

// The screen is built while the repository has no tasks, then filled, so one object is checked in
// both states.
TEST_F(TasksScreenTest, MemberSeesOwnTasksWithoutChipsOrEditing) {
    as(Role::guide);
    TasksScreen empty(*repo, rest.get());
    empty.show();
    ASSERT_TRUE(empty.emptyLabel());
    EXPECT_EQ(empty.emptyLabel()->text(), QStringLiteral("Keine Aufgaben."));
    EXPECT_FALSE(empty.addButton());

    Doc open = j(R"({"title":"Hunde füttern","assigneeName":"Mia","at":"2025-03-06T08:00:00Z"})");
    open["assignee"] = me;
    repo->restoreDoc("tasks", "t1", open);
    Doc done = j(R"({"title":"Wasser","assigneeName":"Mia","done":true,"at":"2025-03-05T08:00:00Z"})");
    done["assignee"] = me;
    repo->restoreDoc("tasks", "t2", done);
    repo->restoreDoc("tasks", "t3", j(R"({"title":"Wurmkur Welpen","assignee":"","brKey":"l1:worm","at":"2025-03-04T08:00:00Z"})"));
    // A breeder's machine holds every stage task, also one given to somebody else: not listed.
    repo->restoreDoc("tasks", "t4", j(R"({"title":"Ultraschall","assignee":"u9","assigneeName":"Olaf","brKey":"p1:us","at":"2025-03-04T08:00:00Z"})"));
    // The screen already exists, so the four tasks must reach it through the repository's change
    // and not through its constructor.
    repo->_changed();
    EXPECT_FALSE(empty.chipRow());
    // The label is expected to be null once there are tasks, so callers must not keep the pointer
    // across a rebuild.
    EXPECT_FALSE(empty.emptyLabel());
    // `t3` is listed although it belongs to nobody. It stands before `t2` despite its older `at`
    // (4 March against 5 March), because `t2` is done and done tasks go last.
    EXPECT_EQ(empty.shownIds(), (std::vector<std::string>{"t1", "t3", "t2"}));
    EXPECT_EQ(in<QPushButton>(empty.card("t1"), "taskFinish")[0]->text(), QStringLiteral("Erledigt"));
    // The label exists but is hidden, as this task has neither dog nor due day to show.
    // `isVisibleTo` asks whether it would show if the card did, so the result doesn't hang on the
    // window's state.
    EXPECT_EQ(in<QLabel>(empty.card("t1"), "taskSubtitle")[0]->isVisibleTo(empty.card("t1")), false);  // no "für" for members
    // `t2` is done and `t3` is nobody's; a guide gets no button on either, even though both are
    // listed.
    for (const char* id : {"t2", "t3"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(in<QPushButton>(empty.card(id), "taskFinish").isEmpty());
        EXPECT_TRUE(in<QToolButton>(empty.card(id), "taskEdit").isEmpty());
        EXPECT_TRUE(in<QToolButton>(empty.card(id), "taskDelete").isEmpty());
    }
    // A tap on a done card does nothing.
    QTest::mouseClick(empty.card("t2"), Qt::LeftButton);
    // A dialog would open with a delay, so the check that none exists needs this wait to mean
    // anything.
    QTest::qWait(50);
    EXPECT_TRUE(empty.findChildren<TaskDialog*>().isEmpty());

    // Finishing with an empty report: done without feedback.
    in<QPushButton>(empty.card("t1"), "taskFinish")[0]->click();
    auto* fin = opened<ZelvDialog>(&empty, "finishDialog");
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->titleLabel()->text(), QStringLiteral("Hunde füttern"));
    fin->findChild<QPushButton*>(QStringLiteral("finishOk"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return boolean(repo->collection("tasks").at("t1"), "done"); }));
    // An empty report leaves the key out altogether; it isn't stored as an empty text.
    EXPECT_FALSE(repo->collection("tasks").at("t1").contains("feedback"));
    EXPECT_EQ(repo->collection("tasks").at("t1")["doneBy"], me);
}

// Covers how the two presets are turned into dialog values, what a saved new task contains, and
// how the due day is picked and cleared.
TEST_F(TasksScreenTest, PresetsInactiveMemberAndTheDueDay) {
    as(Role::admin);
    member("u1", "Anna");
    member("u2", "Ben", "guide", false);
    auto* d = dialogFor(createTask(&host, *repo, rest.get(), Doc("07.03.2025"), "u2"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Neue Aufgabe"));
    EXPECT_EQ(d->saveButton()->text(), QStringLiteral("Anlegen"));
    EXPECT_EQ(d->dueField()->valueText(), QStringLiteral("07.03.2025"));
    EXPECT_TRUE(d->dueField()->showsClear());
    // Inactive: the first listed active member instead (Anna or Mia, in the cloud's order).
    EXPECT_NE(d->assignee(), "u2");
    EXPECT_FALSE(d->assignee().empty());
    // Choosing Anna outright makes the stored document below predictable, whichever member was the
    // fallback.
    d->setAssignee("u1");
    EXPECT_EQ(d->memberPicker()->shownText(), QStringLiteral("Anna"));

    // Nothing without a title.
    d->saveButton()->click();
    QTest::qWait(20);
    // The document count proves that the click wrote nothing; the dialog stays usable and saves
    // once it has a title.
    EXPECT_TRUE(repo->collection("tasks").empty());
    d->titleField()->setText(QStringLiteral("  Leinen prüfen "));
    d->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("tasks").size() == 1; }));
    Doc t = repo->collection("tasks").begin()->second;
    // The timestamp varies from run to run, so it is removed and the rest compared as a whole.
    // That way an unexpected extra key, such as one for an unset dog or medication, fails the test
    // too.
    t.erase("at");
    Doc want = j(R"({"title":"Leinen prüfen","assignee":"u1","assigneeName":"Anna","due":"2025-03-07","done":false})");
    want["createdBy"] = me;
    EXPECT_EQ(t, want);
    pending.reset();

    // An ISO preset is used as it is; clearing the day empties it.
    auto* iso = dialogFor(createTask(&host, *repo, rest.get(), Doc("2025-03-09"), "u1"));
    ASSERT_TRUE(iso);
    EXPECT_EQ(iso->due(), "2025-03-09");
    EXPECT_EQ(iso->assignee(), "u1");
    // The picker runs from 2020 to 2100 and starts at the due day.
    auto picking = iso->pickDue();
    auto* picker = opened<ZelvDialog>(iso, "datePicker");
    ASSERT_TRUE(picker);
    auto* cal = picker->findChild<QCalendarWidget*>();
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(cal->maximumDate(), QDate(2100, 1, 1));
    EXPECT_EQ(cal->selectedDate(), QDate(2025, 3, 9));
    cal->setSelectedDate(QDate(2025, 4, 2));
    picker->accept();
    ASSERT_TRUE(tests::waitUntil([&] { return iso->due() == "2025-04-02"; }));
    EXPECT_EQ(iso->dueField()->valueText(), QStringLiteral("02.04.2025"));
    // With a day set, the symbol button clears it. This takes effect at once, so no wait is needed
    // before the checks.
    iso->dueField()->symbolButton()->click();
    EXPECT_EQ(iso->due(), "");
    EXPECT_EQ(iso->dueField()->valueText(), QString());
    EXPECT_FALSE(iso->dueField()->showsClear());
    iso->reject();
}

// One due day, 7 March, falls inside both an absence (7 to 8 March) and a tour (6 to 9 March).
// Anna is absent, which blocks saving; Cleo is on tour, which only warns.
TEST_F(TasksScreenTest, ConflictLinesAndTheMedicationChoice) {
    as(Role::admin);
    member("u1", "Anna");
    member("u3", "Cleo");
    repo->restoreDoc("absences", "a1", j(R"({"uid":"u1","name":"Anna","kind":"sick","from":"2025-03-07","to":"2025-03-08"})"));
    repo->restoreDoc("trainings", "p1", j(R"({"date":"2025-03-06","dateEnd":"2025-03-09","assignedTo":["u3"],"status":"geplant","teamName":"Nordtour"})"));
    const std::string aki = repo->save(std::nullopt, j(R"({"name":"Aki","chip":"276000"})"));
    // Bo has no medication entry and serves as the dog for which the drop-down must disappear.
    const std::string bo = repo->save(std::nullopt, j(R"({"name":"Bo"})"));
    Doc med = j(R"({"type":"Medikament","medName":"Metacam","dose":"2 ml"})");
    med["dogId"] = aki;
    repo->add("care", med);

    auto* d = dialogFor(createTask(&host, *repo, rest.get(), Doc("2025-03-07"), "u3"));
    ASSERT_TRUE(d);
    d->titleField()->setText(QStringLiteral("Geschirre flicken"));
    // A multi-day tour: a red line, and it still saves.
    ASSERT_EQ(d->conflictTexts().size(), 1);
    EXPECT_TRUE(d->conflictTexts()[0].startsWith(QStringLiteral("🔴 Cleo ist im Zeitraum bereits auf Tour eingeplant")));

    EXPECT_FALSE(d->medBox()->isVisibleTo(d));
    d->setDog(aki);
    ASSERT_TRUE(d->medBox()->isVisibleTo(d));
    // The first row is the "–" for no medication, so the dog's single entry sits at index 1. Its
    // caption joins name and dose: "Metacam" and "2 ml".
    ASSERT_EQ(d->medBox()->count(), 2);
    EXPECT_EQ(d->medBox()->itemText(0), QStringLiteral("–"));
    EXPECT_EQ(d->medBox()->itemText(1), QStringLiteral("Metacam 2 ml"));
    // Each entry carries the care id as item data. The id belongs to Aki, so switching to Bo must
    // drop it, or the task would be saved with another dog's medication.
    d->setCare(d->medBox()->itemData(1).toString().toStdString());
    d->setDog(bo);
    EXPECT_FALSE(d->careId());
    EXPECT_FALSE(d->medBox()->isVisibleTo(d));
    d->setDog(aki);
    // The id is read from the box again after it was refilled for Aki, and the choice is made anew
    // because the switch to Bo cleared it.
    d->setCare(d->medBox()->itemData(1).toString().toStdString());

    // Absent: the notice, nothing saved, the dialog stays.
    d->setAssignee("u1");
    ASSERT_EQ(d->conflictTexts().size(), 1);
    // The line names the task's day, 07.03.2025, and not the whole absence up to 8 March; the kind
    // `sick` appears as "Krank".
    EXPECT_EQ(d->conflictTexts()[0], QStringLiteral("🔴 Anna ist im Zeitraum nicht verfügbar (07.03.2025) (Krank)."));
    d->resize(400, 640);
    QTest::qWait(30);
    tests::saveScreenshot(d, QStringLiteral("task_dialog_conflict"));
    d->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !notice(d).isEmpty(); }));
    EXPECT_EQ(notice(d), QStringLiteral("🔴 Anna ist im Zeitraum nicht verfügbar (07.03.2025) (Krank)."));
    EXPECT_TRUE(repo->collection("tasks").empty());
    // `findChildren` doesn't return `d` itself, so this closes the notice on top and leaves the
    // task dialog open.
    for (auto* n : d->findChildren<ZelvDialog*>())
        if (n->isVisible()) n->accept();
    QTest::qWait(20);
    EXPECT_TRUE(d->isVisible());

    // The same dialog is used for the second try, so a refused save must leave it able to save
    // again with title, dog and medication kept. The checks on `dogName` and `careId` below rely
    // on that.
    d->setAssignee("u3");
    d->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("tasks").size() == 1; }));
    const Doc t = repo->collection("tasks").begin()->second;
    EXPECT_EQ(t["assignee"], "u3");
    EXPECT_EQ(t["dogName"], "Aki");
    EXPECT_TRUE(t["careId"].is_string());
}

TEST_F(TasksScreenTest, NoActiveMemberShowsTheOfflineNotice) {
    as(Role::admin);
    // The signed-in user is the only member here, so marking that record inactive leaves nobody to
    // choose from.
    cloud.emu().seed("kennels/k1/members/" + me, emulator::Json{{"role", "admin"}, {"active", false}});
    pending = createTask(&host, *repo, rest.get(), Doc(), "");
    ASSERT_TRUE(tests::waitUntil([&] { return currentToast() != nullptr; }));
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Mitglieder konnten nicht geladen werden (Verbindung?)."));
    EXPECT_TRUE(host.findChildren<TaskDialog*>().isEmpty());
    // No client at all: the same.
    pending = createTask(&host, *repo, nullptr, Doc(), "");
    EXPECT_TRUE(host.findChildren<TaskDialog*>().isEmpty());
}

// The same stored task is opened first as a guide, who reads and finishes it, and then as a
// manager, who gets the edit dialog.
TEST_F(TasksScreenTest, OpenEditsForManagersAndShowsTheTaskToOthers) {
    as(Role::guide);
    Doc task = j(R"({"title":"Kufe Schlitten 2","assigneeName":"Mia","due":"2025-03-08","desc":"Riss an der linken Kufe","done":false})");
    task["assignee"] = me;
    repo->restoreDoc("tasks", "t1", task);
    pending = openTask(&host, *repo, rest.get(), "gone");
    // An unknown id opens nothing, so there is nothing to wait for; the pause gives a wrongly
    // opened dialog the chance to show up.
    QTest::qWait(20);
    EXPECT_TRUE(host.findChildren<ZelvDialog*>().isEmpty());

    pending = openTask(&host, *repo, rest.get(), "t1");
    auto* view = opened<ZelvDialog>(&host, "taskView");
    ASSERT_TRUE(view);
    // The text has one line each for member, day and description, in that order.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("taskViewText"))->text(),
              QStringLiteral("👤 Mia\n📅 08.03.2025\nRiss an der linken Kufe"));
    view->findChild<QPushButton*>(QStringLiteral("taskViewDone"))->click();
    // The report dialog is looked up below `host`, the widget the view was opened on, and not
    // below the view.
    auto* fin = opened<ZelvDialog>(&host, "finishDialog");
    ASSERT_TRUE(fin);
    fin->findChild<QPlainTextEdit*>(QStringLiteral("finishReport"))->setPlainText(QStringLiteral("  neue Kufe montiert "));
    fin->findChild<QPushButton*>(QStringLiteral("finishOk"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return boolean(repo->collection("tasks").at("t1"), "done"); }));
    // Blanks around the report are trimmed before it is stored.
    EXPECT_EQ(repo->collection("tasks").at("t1")["feedback"], "neue Kufe montiert");

    // A manager edits the same task, done or not.
    as(Role::kennelmanager);
    // Puts the open version of the task back, since the first half of the test has finished it.
    repo->restoreDoc("tasks", "t1", task);
    member("u1", "Anna");
    pending = openTask(&host, *repo, rest.get(), "t1");
    auto* edit = opened<TaskDialog>(&host);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->titleLabel()->text(), QStringLiteral("Aufgabe bearbeiten"));
    EXPECT_EQ(edit->saveButton()->text(), QStringLiteral("Speichern"));
    EXPECT_EQ(edit->titleField()->text(), QStringLiteral("Kufe Schlitten 2"));
    EXPECT_EQ(edit->due(), "2025-03-08");
    edit->reject();
}

// A breeding task left to nobody: moving its due day hands it to no one, and
// only picking a member assigns it.
TEST_F(TasksScreenTest, AnUnassignedTaskStaysUnassignedWhenEdited) {
    as(Role::admin);
    member("u1", "Anna");
    member("u3", "Cleo");
    repo->restoreDoc("tasks", "t1", j(R"({"title":"Röntgen Luna","assignee":"","assigneeName":"","due":"2025-03-10","brKey":"p1:xray","done":false})"));
    repo->_changed();
    pending = openTask(&host, *repo, rest.get(), "t1");
    auto* edit = opened<TaskDialog>(&host);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->assignee(), "");
    EXPECT_EQ(edit->memberPicker()->shownText(), QStringLiteral("–"));  // nobody chosen
    // With nobody chosen there is no one whose absences or tours could clash, so no conflict line
    // may show.
    EXPECT_TRUE(edit->conflictTexts().isEmpty());
    edit->setDue("2025-03-12");
    edit->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return str(repo->collection("tasks").at("t1"), "due") == "2025-03-12"; }));
    const Doc& moved = repo->collection("tasks").at("t1");
    // Kept as the empty text: that is how breeders' machines fetch the tasks left to nobody.
    EXPECT_EQ(moved["assignee"], "");
    EXPECT_EQ(moved["assigneeName"], "");
    // The dialog has no field for `brKey`, so its survival shows that saving an edit keeps keys
    // the dialog doesn't know.
    EXPECT_EQ(moved["brKey"], "p1:xray");
    pending.reset();

    // Picking a member assigns it.
    pending = openTask(&host, *repo, rest.get(), "t1");
    auto* again = opened<TaskDialog>(&host);
    ASSERT_TRUE(again);
    again->setAssignee("u3");
    again->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return str(repo->collection("tasks").at("t1"), "assignee") == "u3"; }));
    // Only the id was set; the name comes from the member list given to the dialog.
    EXPECT_EQ(repo->collection("tasks").at("t1")["assigneeName"], "Cleo");
}

// Like the care entry's time: the whole due field opens the day picker, its
// calendar symbol included; once a day is set the symbol gives way to clearing.
TEST_F(TasksScreenTest, EveryPartOfTheDueFieldOpensThePicker) {
    as(Role::admin);
    member("u1", "Anna");
    auto* d = dialogFor(createTask(&host, *repo, rest.get(), Doc(), "u1"));
    ASSERT_TRUE(d);
    // The click points below are computed from the row's size, so the layout has to settle first.
    QTest::qWait(20);
    auto* row = d->findChild<QFrame*>(QStringLiteral("taskDueRow"));
    ASSERT_TRUE(row);
    // What sits at a point of the field, as a click there meets it.
    const auto at = [row](QPoint p) -> std::pair<QWidget*, QPoint> {
        QWidget* w = row->childAt(p);
        if (!w) return {row, p};
        return {w, w->mapFrom(row, p)};
    };
    struct Case { const char* what; QPoint point; };
    const Case cases[] = {
        {"calendar symbol", QPoint(row->width() - 16, row->height() / 2)},
        {"empty value", QPoint(20, row->height() / 2)},
        {"frame edge", QPoint(row->width() / 2, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [target, local] = at(c.point);
        QTest::mouseClick(target, Qt::LeftButton, {}, local);
        auto* picker = opened<ZelvDialog>(d, "datePicker");
        ASSERT_TRUE(picker);
        picker->reject();
        // A closed picker may be hidden first and deleted later, so either state counts as closed.
        ASSERT_TRUE(tests::waitUntil([&] { return d->findChildren<ZelvDialog*>(QStringLiteral("datePicker")).isEmpty() ||
                                                  !d->findChild<ZelvDialog*>(QStringLiteral("datePicker"))->isVisible(); }));
        // Removes the old picker for good, so that the next round can't find it in place of a
        // newly opened one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Cancelling must leave the day empty; otherwise the symbol would turn into the clear
        // button and the remaining cases would test something else.
        EXPECT_EQ(d->due(), "");
    }
    // With a day the symbol's place clears it, and nothing opens.
    d->setDue("2025-03-12");
    // The target is looked up after `setDue`, because the widget at that spot may differ once a
    // day is set.
    const auto [clear, local] = at(QPoint(row->width() - 16, row->height() / 2));
    QTest::mouseClick(clear, Qt::LeftButton, {}, local);
    EXPECT_EQ(d->due(), "");
    QTest::qWait(50);
    // Hidden pickers from the rounds above may still exist as children, so visibility is checked
    // and not their number.
    for (auto* p : d->findChildren<ZelvDialog*>(QStringLiteral("datePicker"))) EXPECT_FALSE(p->isVisible());
    d->reject();
}
