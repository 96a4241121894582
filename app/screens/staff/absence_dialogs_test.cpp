// The absence manager and the absence editor.
#include "screens/staff/absence_editor.h"
#include "screens/staff/absence_manager.h"
#include "screens/staff/staff_screens_fixture.h"
#include "screens/staff/staff_ui.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;
using zelvori::screens::testing::j;

namespace {

// Drives the absence manager and the absence editor through their buttons, menus and pickers and
// checks both the texts shown and the documents stored. The two openers keep the running coroutine
// in pending and return the dialog it opened under the host window, so a test can act on the
// dialog and then wait for pending to finish. Records are put straight into the repository, and
// where a dialog is already open, _changed() makes it rebuild. The expected texts fix today at 7
// March 2025 and assume German labels. Since each opener overwrites pending, a test finishes one
// dialog before it opens the next.
struct AbsenceDialogsTest : zelvori::screens::testing::StaffScreens {
    // pending is assigned before the dialog is looked up, because the call itself opens the dialog
    // and then stays suspended until the dialog closes.
    AbsenceManagerDialog* manager(const std::string& uid = "u1") {
        pending = absenceManager(&host, *repo, "Gustav", uid);
        return opened<AbsenceManagerDialog>(&host);
    }
    // With no id the editor starts a new absence; with an id it loads the stored one, and extend
    // then limits what can be changed. Presets stand in for a missing or unreadable stored value.
    AbsenceEditor* editor(bool extend = false, std::optional<std::string> id = std::nullopt,
                          std::optional<std::string> presetFrom = std::nullopt,
                          std::optional<std::string> presetKind = std::nullopt) {
        pending = editAbsence(&host, *repo, "Gustav", "u1", extend, std::move(id), std::move(presetFrom), std::move(presetKind));
        return opened<AbsenceEditor>(&host);
    }
    // Bypasses the save path, so tests can plant records the editor would not write, such as
    // unreadable days or an unknown kind. No availability document is created here by the test
    // itself.
    void absence(const std::string& id, const char* text) { repo->restoreDoc("absences", id, j(text)); }
    // Throws when the id is missing, which fails the test. Call it again after a save instead of
    // holding on to the reference.
    const Doc& stored(const std::string& id) { return repo->collection("absences").at(id); }
    // Compares the data behind the menu entries rather than their labels, so the result does not
    // depend on the language.
    static QStringList choices(QMenu* menu) {
        QStringList out;
        for (auto* a : menu->actions()) out << a->data().toString();
        return out;
    }
    static QString rowTitle(AbsenceManagerDialog* d, const std::string& id) {
        return d->row(id)->findChild<QLabel*>(QStringLiteral("absenceTitle"))->text();
    }
};

}  // namespace

// Walks one open manager dialog through the whole life of its rows: empty, filled, ended, deleted,
// rebuilt. The steps build on each other, so the order matters.
TEST_F(AbsenceDialogsTest, ManagerListsEndsAndDeletes) {
    as(Role::admin);
    auto* d = manager();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Verfügbarkeit / Abwesenheit: Gustav"));
    EXPECT_EQ(texts<QLabel>(d, "absenceNone"), QStringList{"Keine Abwesenheiten erfasst."});
    EXPECT_EQ(d->addButton()->text(), QStringLiteral("Abwesenheit erfassen"));

    absence("open", R"({"uid":"u1","name":"Gustav","kind":"vacation","from":"2025-03-01","to":"","reason":"Skandinavien"})");
    absence("past", R"({"uid":"u1","name":"Gustav","kind":"sick","from":"2025-02-01","to":"2025-02-03"})");
    absence("today", R"({"uid":"u1","name":"Gustav","kind":"other","from":"2025-03-07","to":"2025-03-09"})");
    absence("other", R"({"uid":"u2","name":"Cora","kind":"sick","from":"2025-03-01","to":""})");
    repo->_changed();
    // Rows replaced by a rebuild may still be waiting for deletion, and findChildren would find
    // them. Qt runs deferred deletes here only when they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(texts<QLabel>(d, "absenceNone").isEmpty());
    // The latest start comes first: 7 March, 1 March, 1 February. The record of u2 is left out
    // because the manager was opened for u1.
    EXPECT_EQ(d->shownIds(), (std::vector<std::string>{"today", "open", "past"}));
    EXPECT_EQ(rowTitle(d, "open"), QStringLiteral("Urlaub · 01.03.2025 – Ende offen"));
    EXPECT_EQ(texts<QLabel>(d->row("open"), "absenceReason"), QStringList{"Skandinavien"});
    EXPECT_EQ(texts<QLabel>(d->row("open"), "absenceSign"), QStringList{"🏖"});
    EXPECT_EQ(rowTitle(d, "past"), QStringLiteral("Krank · 01.02.2025 – 03.02.2025 (beendet)"));
    EXPECT_EQ(choices(d->menuOf("open")), (QStringList{"edit", "extend", "end", "del"}));
    // The last day, 3 February, lies before today, so there is nothing left to extend or end.
    EXPECT_EQ(choices(d->menuOf("past")), (QStringList{"edit", "del"}));
    QTest::qWait(30);
    tests::saveScreenshot(d, QStringLiteral("absence_manager"));

    // Ending one that started earlier: back today, so it ended yesterday.
    d->choose("open", "end");
    // endedOn holds the first day back, not the last day away. Stored as 7 March, it makes the
    // title below end on 6 March.
    EXPECT_EQ(str(stored("open"), "endedOn"), "2025-03-07");
    EXPECT_EQ(rowTitle(d, "open"), QStringLiteral("Urlaub · 01.03.2025 – 06.03.2025 (beendet)"));
    EXPECT_EQ(toast(), QStringLiteral("Abwesenheit gespeichert."));
    // Ending one that started today leaves no day and no end text.
    d->menuOf("today")->actions()[2]->trigger();
    // Triggering the menu entry may finish after the call returns, so the stored document is
    // polled. Index 2 is "end" in the order edit, extend, end, del checked above for the open
    // absence.
    ASSERT_TRUE(tests::waitUntil([&] { return stored("today").contains("endedOn"); }));
    // Back on 7 March after a start on 7 March would give a last day of 6 March, before the start.
    // The title therefore has an empty end, and the availability document is marked void.
    EXPECT_EQ(rowTitle(d, "today"), QStringLiteral("Sonstige Abwesenheit · 07.03.2025 –  (beendet)"));
    EXPECT_TRUE(repo->collection("availability").at("today").value("void", false));
    EXPECT_EQ(choices(d->menuOf("today")), (QStringList{"edit", "del"}));

    // Deleting asks first and removes all three documents.
    d->choose("past", "del");
    // The question is a child of the manager dialog, so it is searched for there and not under the
    // host.
    auto* ask = opened<ZelvDialog>(d, "zelvDialog");
    ASSERT_TRUE(ask);
    ask->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    // The records go only after the question has been answered and its coroutine has resumed,
    // hence the wait.
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->collection("absences").count("past"); }));
    EXPECT_FALSE(repo->collection("availability").count("past"));
    EXPECT_FALSE(repo->collection("absenceKinds").count("past"));
    EXPECT_EQ(d->shownIds(), (std::vector<std::string>{"today", "open"}));

    // Rebuilds leave one row per absence.
    repo->_changed();
    repo->_changed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Without the flush before it, this count could include old rows that are only marked for
    // deletion.
    EXPECT_EQ(d->findChildren<QFrame*>(QStringLiteral("absenceRow")).size(), 2);

    // The add button opens the editor for this member while the manager stays.
    d->addButton()->click();
    // This editor was opened by the manager's button and has the manager as its parent. pending
    // still belongs to the manager, so it becomes ready only after both dialogs have been closed,
    // the inner one first.
    auto* e = opened<AbsenceEditor>(d);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->titleLabel()->text(), QStringLiteral("Abwesenheit erfassen"));
    EXPECT_TRUE(d->isVisible());
    e->reject();
    d->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
}

// The record exists and belongs to the member shown, yet a guide gets the same text as for an
// empty list, so nothing tells them that something is hidden.
TEST_F(AbsenceDialogsTest, ManagerShowsNothingToOtherMembers) {
    as(Role::guide);
    absence("a1", R"({"uid":"u1","name":"Gustav","kind":"vacation","from":"2025-03-01","to":""})");
    repo->_changed();
    auto* d = manager();
    ASSERT_TRUE(d);
    EXPECT_EQ(texts<QLabel>(d, "absenceNone"), QStringList{"Keine Abwesenheiten erfasst."});
    EXPECT_TRUE(d->shownIds().empty());
    d->reject();
}

// Uses one editor after another on the same repository: a new sick note, a vacation with a refused
// end, then an extension of the first record. The id of the first record is kept to tell the two
// apart.
TEST_F(AbsenceDialogsTest, EditorStartsSavesAndRefusesAnEndBeforeTheStart) {
    as(Role::kennelmanager);
    // New: sick, today, open end.
    auto* e = editor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), "sick");
    EXPECT_EQ(e->kindBox()->currentText(), QStringLiteral("🤒 Krank"));
    EXPECT_EQ(e->startButton()->text(), QStringLiteral("Von: 07.03.2025"));
    EXPECT_EQ(e->endButton()->text(), QStringLiteral("Bis (geplantes Ende): Ende offen"));
    // isVisibleTo asks whether the button would show if the dialog did, so the answer does not
    // hinge on the window state.
    EXPECT_FALSE(e->openEndButton()->isVisibleTo(e));
    EXPECT_TRUE(e->kindBox()->isEnabled());
    EXPECT_EQ(texts<QLabel>(e, "absenceName"), QStringList{"Gustav"});
    e->reasonField()->setPlainText(QStringLiteral("  Rücken "));
    e->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    ASSERT_EQ(repo->collection("absences").size(), 1u);
    // The id is made during the save, so the test reads it from the single entry.
    const std::string id = repo->collection("absences").begin()->first;
    Doc saved = stored(id);
    // The value of "at" is left out of the exact comparison below. All other fields must match, so
    // an unexpected endedOn would fail the test too.
    saved.erase("at");
    // The typed "  Rücken " is stored trimmed, and an open end is stored as an empty "to" rather
    // than left out.
    EXPECT_EQ(saved, j(R"({"uid":"u1","name":"Gustav","kind":"sick","from":"2025-03-07","to":"","reason":"Rücken"})"));
    EXPECT_EQ(toast(), QStringLiteral("Abwesenheit gespeichert."));

    // From the calendar's quick action: a vacation on the proposed day.
    e = editor(false, std::nullopt, "2025-03-20", "vacation");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kindBox()->currentText(), QStringLiteral("🏖 Urlaub"));
    EXPECT_EQ(e->start(), QDate(2025, 3, 20));
    // An end a day before the start is refused and the dialog stays.
    e->setEnd(QDate(2025, 3, 19));
    EXPECT_TRUE(e->openEndButton()->isVisibleTo(e));
    e->saveButton()->click();
    EXPECT_EQ(notice(e), QStringLiteral("Das Ende darf nicht vor dem Beginn liegen."));
    closeNotice(opened<ZelvDialog>(e, "zelvDialog"));
    EXPECT_TRUE(e->isVisible());
    // Still one record: the refusal came before anything was written.
    EXPECT_EQ(repo->collection("absences").size(), 1u);
    // An end on the start day is fine.
    e->setEnd(QDate(2025, 3, 20));
    // The editor ignores a save while its notice is open. The notice must be gone and the waiting
    // coroutine resumed, which the short wait allows for, or the click below would be lost.
    ASSERT_TRUE(tests::waitUntil([&] { return e->findChildren<ZelvDialog*>(QStringLiteral("zelvDialog")).isEmpty(); }));
    QTest::qWait(10);
    e->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    ASSERT_EQ(repo->collection("absences").size(), 2u);
    bool found = false;
    // Map order says nothing about which record is newer, so the vacation is found as the one
    // whose id differs from the first.
    for (const auto& [aid, a] : repo->collection("absences"))
        if (aid != id) {
            found = true;
            EXPECT_EQ(str(a, "kind"), "vacation");
            EXPECT_EQ(str(a, "from"), "2025-03-20");
            EXPECT_EQ(str(a, "to"), "2025-03-20");
        }
    EXPECT_TRUE(found);

    // Extending: only the end and the reason can change.
    e = editor(true, id);
    // The locked fields follow from the extend flag alone; the record is loaded just as for an
    // ordinary edit, which the reason below shows.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->titleLabel()->text(), QStringLiteral("Verlängern"));
    EXPECT_FALSE(e->kindBox()->isEnabled());
    EXPECT_FALSE(e->startButton()->isEnabled());
    EXPECT_TRUE(e->endButton()->isEnabled());
    EXPECT_EQ(e->reasonField()->toPlainText(), QStringLiteral("Rücken"));
    e->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
}

// The absence runs from 9 to 15 March. Training p1 on the 12th and task t1 on the 10th fall
// inside; p2 on the 30th is too late, and t2 on the 11th is already done, so two conflicts remain.
TEST_F(AbsenceDialogsTest, EditorFollowUpListsPlansAndTasksInside) {
    as(Role::admin);
    repo->restoreDoc("trainings", "p1", j(R"({"date":"2025-03-12","assignedTo":["u1"],"teamName":"Abendrunde","status":"geplant"})"));
    repo->restoreDoc("trainings", "p2", j(R"({"date":"2025-03-30","assignedTo":["u1"],"teamName":"Später","status":"geplant"})"));
    repo->restoreDoc("tasks", "t1", j(R"({"title":"Zwinger 3 reinigen","assignee":"u1","due":"2025-03-10"})"));
    repo->restoreDoc("tasks", "t2", j(R"({"title":"Schon erledigt","assignee":"u1","due":"2025-03-11","done":true})"));
    repo->_changed();
    auto* e = editor(false, std::nullopt, "2025-03-09", "vacation");
    ASSERT_TRUE(e);
    e->setEnd(QDate(2025, 3, 15));
    e->saveButton()->click();
    // The editor has closed by now, so the follow-up dialog hangs on the host window.
    auto* follow = opened<ZelvDialog>(&host, "absenceConflicts");
    ASSERT_TRUE(follow);
    EXPECT_EQ(follow->titleLabel()->text(), QStringLiteral("⚠️ 2 Konflikt(e)"));
    EXPECT_EQ(texts<QLabel>(follow, "conflictHead"), QStringList{"Bestehende Planungen im Zeitraum – bitte umplanen:"});
    // Tasks and trainings are merged by day: the task of the 10th comes before the training of the
    // 12th.
    EXPECT_EQ(texts<QLabel>(follow, "conflictLine"),
              (QStringList{"📋 10.03.2025 · Zwinger 3 reinigen", "📅 12.03.2025 · Abendrunde"}));
    EXPECT_EQ(repo->collection("absences").size(), 1u);  // saved all the same
    QTest::qWait(30);
    tests::saveScreenshot(follow, QStringLiteral("absence_conflicts"));
    follow->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    // The task behind pending spans the follow-up dialog as well and is ready only after its OK.
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
}

// An absence can hold a planned end in "to" and an early return in endedOn. The cases check when a
// save keeps endedOn and when it drops it.
TEST_F(AbsenceDialogsTest, AnEditKeepsTheEarlyEndUnlessANewEndIsChosen) {
    as(Role::admin);
    absence("a1", R"({"uid":"u1","name":"Gustav","kind":"vacation","from":"2025-03-01","to":"2025-03-20","reason":"Urlaub","endedOn":"2025-03-05"})");
    absence("a2", R"({"uid":"u1","name":"Gustav","kind":"sick","from":"2025-02-01","to":"","endedOn":"2025-02-10"})");
    repo->_changed();

    // Fixing only the reason keeps it ended.
    auto* e = editor(false, "a1");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->titleLabel()->text(), QStringLiteral("Abwesenheit bearbeiten"));
    // The button shows the planned end, 20 March, and not the early return on 5 March.
    EXPECT_EQ(e->endButton()->text(), QStringLiteral("Bis (geplantes Ende): 20.03.2025"));
    e->reasonField()->setPlainText(QStringLiteral("Urlaub Norwegen"));
    e->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    EXPECT_EQ(str(stored("a1"), "endedOn"), "2025-03-05");
    EXPECT_EQ(str(stored("a1"), "reason"), "Urlaub Norwegen");
    // Back on 5 March means away up to and including 4 March.
    EXPECT_EQ(str(repo->collection("availability").at("a1"), "to"), "2025-03-04");

    // Picking an end again re-opens it up to that end.
    e = editor(false, "a1");
    // The returned task is kept in a variable while the test works the calendar; the new end
    // arrives only when the coroutine resumes after accept.
    auto picking = e->pickEnd();
    auto* picker = opened<ZelvDialog>(e, "datePicker");
    ASSERT_TRUE(picker);
    picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2025, 3, 22));
    picker->accept();
    ASSERT_TRUE(tests::waitUntil([&] { return e->end() == QDate(2025, 3, 22); }));
    e->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    EXPECT_FALSE(stored("a1").contains("endedOn"));
    EXPECT_EQ(str(stored("a1"), "to"), "2025-03-22");

    // "Ende offen" re-opens it as well: the open-ended one runs on again.
    absence("a3", R"({"uid":"u1","name":"Gustav","kind":"sick","from":"2025-02-01","to":"2025-02-20","endedOn":"2025-02-10"})");
    repo->_changed();
    e = editor(false, "a3");
    e->openEndButton()->click();
    EXPECT_EQ(e->endButton()->text(), QStringLiteral("Bis (geplantes Ende): Ende offen"));
    EXPECT_FALSE(e->openEndButton()->isVisibleTo(e));
    e->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    EXPECT_FALSE(stored("a3").contains("endedOn"));
    EXPECT_EQ(str(stored("a3"), "to"), "");

    // An ended open-ended absence saved unchanged stays ended.
    e = editor(false, "a2");
    // The end is empty here just as after pressing "Ende offen" above. The difference is that
    // nobody touched it, so endedOn survives.
    e->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    EXPECT_EQ(str(stored("a2"), "endedOn"), "2025-02-10");
    // The fallback is true, so a missing "void" fails the check instead of passing unnoticed.
    EXPECT_FALSE(repo->collection("availability").at("a2").value("void", true));
    EXPECT_EQ(str(repo->collection("availability").at("a2"), "to"), "2025-02-09");
}

// Covers stored values the editor could not have produced itself: an unknown kind, days beyond the
// calendar's limits and text that is no date.
TEST_F(AbsenceDialogsTest, EditorEdgeCases) {
    as(Role::admin);
    // A stored day outside the pickers' range opens them at the nearest limit.
    absence("old", R"({"uid":"u1","name":"Gustav","kind":"kur","from":"2019-05-01","to":"2101-01-01"})");
    repo->_changed();
    auto* e = editor(false, "old");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kindBox()->currentText(), QStringLiteral("⛔ Sonstige Abwesenheit"));
    // The button shows the stored day as it is; the limits apply to the calendar alone.
    EXPECT_EQ(e->startButton()->text(), QStringLiteral("Von: 01.05.2019"));
    struct Pick { const char* what; bool start; QDate shown; };
    // 1 May 2019 lies before the first selectable day, 1 January 2020, and 1 January 2101 after
    // the last, 1 January 2100.
    for (const Pick& p : {Pick{"start", true, QDate(2020, 1, 1)}, Pick{"end", false, QDate(2100, 1, 1)}}) {
        SCOPED_TRACE(p.what);
        auto picking = p.start ? e->pickStart() : e->pickEnd();
        auto* picker = opened<ZelvDialog>(e, "datePicker");
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->findChild<QCalendarWidget*>()->selectedDate(), p.shown);
        picker->reject();
        ASSERT_TRUE(tests::waitUntil([&] { return picking.isReady(); }));
    }
    // Dismissing the pickers changed nothing.
    EXPECT_EQ(e->start(), QDate(2019, 5, 1));
    EXPECT_EQ(e->end(), QDate(2101, 1, 1));
    e->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));

    // Unreadable stored days: start today, open end.
    absence("bad", R"({"uid":"u1","kind":"sick","from":"irgendwann","to":"bald"})");
    repo->_changed();
    e = editor(false, "bad");
    // Neither text parses to a day. The start falls back to today because one is required, while
    // the end may stay empty.
    EXPECT_EQ(e->start(), QDate(2025, 3, 7));
    EXPECT_FALSE(e->end());
    e->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
}

// The editor opens for a guide; the permission is checked at the save. The refusal leaves the
// dialog open and both collections empty.
TEST_F(AbsenceDialogsTest, EditorWritesNothingForAMemberWhoIsNoManager) {
    as(Role::guide);
    auto* e = editor();
    ASSERT_TRUE(e);
    e->saveButton()->click();
    EXPECT_EQ(notice(e), QStringLiteral("Keine Berechtigung"));
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(repo->collection("absences").empty());
    EXPECT_TRUE(repo->collection("availability").empty());
    closeNotice(opened<ZelvDialog>(e, "zelvDialog"));
    e->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
}

TEST_F(AbsenceDialogsTest, ShortTextFieldsShowTheirLinesWithoutAScrollBar) {
    QWidget box;
    auto* col = new QVBoxLayout(&box);
    auto* one = shortTextField(1, 3, 0);
    auto* two = shortTextField(2, 2, 0);
    col->addWidget(one);
    col->addWidget(two);
    box.resize(360, 200);
    box.show();
    // A child of a window that is not shown is never visible, so the scroll bar checks would pass
    // without proving anything if the box were not on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    one->setPlainText(QStringLiteral("Familienfeier"));
    two->setPlainText(QStringLiteral("Zeile eins\nZeile zwei"));
    QApplication::processEvents();
    EXPECT_FALSE(one->verticalScrollBar()->isVisible());
    EXPECT_FALSE(two->verticalScrollBar()->isVisible());
    // Past its last line the field stops growing and scrolls.
    one->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    // The new height and the scroll bar may follow from posted events, which have to run before
    // the check.
    QApplication::processEvents();
    EXPECT_TRUE(one->verticalScrollBar()->isVisible());
}
