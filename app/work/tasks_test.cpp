/*
 * Covers the task rules first as pure functions and then the three writes against a repository
 * from the shared test support. Documents put in with restoreDoc set the starting state, after
 * which a save, finish or delete is called and both its result and the stored collection are
 * checked. Refused and invalid calls are also checked for leaving nothing behind, mostly by
 * comparing the number of writes to `tasks`. The acting member is `me`, and the role given to the
 * repository decides what that member may do.
 */
#include "work/tasks.h"

#include "core/firebase_rest.h"
#include "work/work_test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::work;
using zelvori::work::testing::j;
using zelvori::work::testing::Repo;

namespace {

// Reduces a list to its ids so that one comparison checks both selection and order.
std::vector<std::string> ids(const DocList& list) {
    std::vector<std::string> out;
    for (const auto& [id, d] : list) out.push_back(id);
    return out;
}

// t2 has the latest `at` but is done, so sorting by date alone would put it first. t3 has neither
// an assignee nor a `done` field and must count as open. The uid ben occurs twice under different
// names.
DocMap someTasks() {
    return {{"t1", j(R"({"title":"Füttern","assignee":"ben","assigneeName":"Ben","done":false,"at":"2025-03-01T08:00:00Z"})")},
            {"t2", j(R"({"title":"Zwinger","assignee":"me","assigneeName":"Mia","done":true,"at":"2025-03-05T08:00:00Z"})")},
            {"t3", j(R"({"title":"Welpen","assignee":"","assigneeName":"","at":"2025-03-04T08:00:00Z"})")},
            {"t4", j(R"({"title":"Tierarzt","assignee":"ben","assigneeName":"Benedikt","done":false,"at":"2025-03-03T08:00:00Z"})")}};
}

}  // namespace

TEST(TaskList, OpenFirstNewestFirstAndTheFilterOnlyForManagers) {
    const DocMap tasks = someTasks();
    // The open ones come by date: t3 (4 March), t4 (3 March), t1 (1 March). t2 follows although it
    // dates from 5 March, because done outweighs date.
    EXPECT_EQ(ids(taskList(tasks, true, "", "me")), (std::vector<std::string>{"t3", "t4", "t1", "t2"}));
    // A filter on one person also removes the unassigned t3, which stands in no one's name.
    EXPECT_EQ(ids(taskList(tasks, true, "ben", "me")), (std::vector<std::string>{"t4", "t1"}));
    // A filter that names no assignee: everything.
    EXPECT_EQ(ids(taskList(tasks, true, "gone", "me")).size(), 4u);
    // A member who is not a manager: no filter, their own tasks and the unassigned one.
    EXPECT_EQ(ids(taskList(tasks, false, "ben", "me")), (std::vector<std::string>{"t3", "t2"}));
    // The two tasks of uid ben and the unassigned one; t2 belongs to `me` and is hidden.
    EXPECT_EQ(ids(taskList(tasks, false, "", "ben")), (std::vector<std::string>{"t3", "t4", "t1"}));

    const auto map = assigneeMap(tasks);
    ASSERT_EQ(map.size(), 2u);  // the unassigned task makes no chip
    EXPECT_EQ(map[0], (std::pair<std::string, std::string>{"ben", "Benedikt"}));  // the last one met names it
    EXPECT_EQ(map[1].first, "me");
    EXPECT_TRUE(showAssigneeChips(true, map));
    EXPECT_FALSE(showAssigneeChips(false, map));
    // Without t2 the only assignee left is ben, since t3 adds none. A map of one gives a manager
    // nothing to choose.
    DocMap one = {{"t1", tasks.at("t1")}, {"t3", tasks.at("t3")}, {"t4", tasks.at("t4")}};
    EXPECT_FALSE(showAssigneeChips(true, assigneeMap(one)));
}

TEST(TaskList, CardActionsByRoleAndState) {
    struct Case {
        const char* what;
        const char* task;
        // Manager rows set `breeder` as well, because managers hold the breeding right. That is
        // why a manager can finish the unassigned task with a `brKey` but not the one without.
        bool manager, breeder;
        bool edit, finish, remove;
    };
    // The three expected flags are edit, finish and remove. The first two rows show the manager's
    // own task changing sides: open, it can be finished but not removed; done, it can be removed
    // but not finished.
    const Case cases[] = {
        {"manager, own open", R"({"assignee":"me","done":false})", true, true, true, true, false},
        {"manager, own done", R"({"assignee":"me","done":true})", true, true, false, false, true},
        {"manager, other's open", R"({"assignee":"ben"})", true, true, true, false, true},
        {"manager, unassigned open", R"({"assignee":""})", true, true, true, false, true},
        {"manager, unassigned breeding task", R"({"assignee":"","brKey":"p1:xray"})", true, true, true, true, true},
        {"member, own open", R"({"assignee":"me"})", false, false, false, true, false},
        {"member, own done", R"({"assignee":"me","done":true})", false, false, false, false, false},
        {"member, unassigned breeding task", R"({"assignee":"","brKey":"p1:us"})", false, false, false, false, false},
        {"breeder, unassigned breeding task", R"({"assignee":"","brKey":"p1:due"})", false, true, false, true, false},
        {"breeder, done breeding task", R"({"assignee":"","brKey":"p1:due","done":true})", false, true, false, false, false},
        {"breeder, another's breeding task", R"({"assignee":"ben","brKey":"p1:us"})", false, true, false, false, false},
        {"breeder, unassigned task not of breeding", R"({"assignee":""})", false, true, false, false, false},
        {"done given as text stays open", R"({"assignee":"me","done":"true"})", false, false, false, true, false},
    };
    for (const auto& c : cases) {
        // Adds the row's description to a failure message, since the line number is the same for
        // each row.
        SCOPED_TRACE(c.what);
        const auto a = taskActions(j(c.task), "me", c.manager, c.breeder);
        EXPECT_EQ(a.edit, c.edit);
        // Tapping the card opens the dialog exactly when editing is allowed, so both flags share
        // one expected value.
        EXPECT_EQ(a.tapEdits, c.edit);
        EXPECT_EQ(a.finish, c.finish);
        EXPECT_EQ(a.remove, c.remove);
    }
    // Nobody with an empty uid finishes an unassigned task.
    EXPECT_FALSE(mayFinishTask(j(R"({"assignee":""})"), "", false));
    // `brKey` and the breeding right are both present here, so only the check for an empty uid can
    // refuse.
    EXPECT_FALSE(mayFinishTask(j(R"({"assignee":"","brKey":"p1:us"})"), "", true));
}

TEST(TaskList, SubtitleAndReadOnlyLines) {
    // `note` and `desc` are both set, and the task is done with feedback, so each optional part of
    // the two texts has something to show.
    const Doc t = j(R"({"title":"Sattel","dogName":"Aki","assigneeName":"Ben","due":"2025-03-07","done":true,"feedback":"ok",
                        "note":"Bitte prüfen","desc":"Riss am Gurt"})");
    EXPECT_EQ(taskSubtitle(t, true), QStringLiteral("Hund: Aki · für Ben · fällig 07.03.2025 · Rückmeldung: ok"));
    // Only the assignee is missing compared with the manager's text.
    EXPECT_EQ(taskSubtitle(t, false), QStringLiteral("Hund: Aki · fällig 07.03.2025 · Rückmeldung: ok"));
    // The unreadable day appears as written, while the feedback is dropped because the task is not
    // done.
    EXPECT_EQ(taskSubtitle(j(R"({"due":"bald","feedback":"x"})"), false), QStringLiteral("fällig bald"));
    EXPECT_EQ(taskSubtitle(j(R"({"assigneeName":"","due":"2025-03-10"})"), true), QStringLiteral("fällig 10.03.2025"));
    // `note` stands before `desc`. The dog's name and the feedback belong to the subtitle and do
    // not appear in this view.
    EXPECT_EQ(taskViewLines(t), (QStringList{QStringLiteral("👤 Ben"), QStringLiteral("📅 07.03.2025"), QStringLiteral("Bitte prüfen"),
                                             QStringLiteral("Riss am Gurt"), QStringLiteral("✅")}));
    // The same unreadable day gives no line here, nor does a description made of blanks, so the
    // list is empty.
    EXPECT_EQ(taskViewLines(j(R"({"due":"bald","desc":"  "})")), QStringList());
}

TEST(TaskDialogRules, MembersMedicationsAndConflicts) {
    // u2 is switched off, and u4 has the text "true" instead of the boolean; neither is active.
    // That leaves u1 and u3 in listing order.
    std::vector<RemoteDoc> listed = {{"u1", j(R"({"name":"Anna","email":"a@x.org","active":true})"), {}},
                                     {"u2", j(R"({"email":"b@x.org","active":false})"), {}},
                                     {"u3", j(R"({"email":"c@x.org","active":true})"), {}},
                                     {"u4", j(R"({"active":"true"})"), {}}};
    const auto members = activeTaskMembers(listed);
    ASSERT_EQ(members.size(), 2u);
    // u3 has no name, so the e-mail becomes the label.
    EXPECT_EQ(members[1].label, "c@x.org");
    EXPECT_EQ(chosenMember(members, "u3")->uid, "u3");
    EXPECT_EQ(chosenMember(members, "u2")->uid, "u1");  // inactive: the first listed instead
    EXPECT_EQ(chosenMember(members, "nobody")->uid, "u1");
    // With nobody to fall back on there is no choice, so callers have to test the result before
    // using it.
    EXPECT_FALSE(chosenMember({}, "u1"));
    // An edit keeps a task that is nobody's so; a gone member is replaced as before.
    EXPECT_FALSE(editedTaskMember(members, j(R"({"assignee":""})")));
    // A task without an `assignee` field is treated like one with the empty text.
    EXPECT_FALSE(editedTaskMember(members, j(R"({"title":"Röntgen"})")));
    // u2 is in the listing but inactive, hence not among the members passed in, and the first
    // member takes the place.
    EXPECT_EQ(editedTaskMember(members, j(R"({"assignee":"u2"})"))->uid, "u1");
    EXPECT_EQ(editedTaskMember(members, j(R"({"assignee":"u3"})"))->uid, "u3");

    // c3 has the wrong type and c4 belongs to another dog. The remaining three are dated 3, 2 and
    // 1 March as c2, c5 and c1, which is the order expected below.
    const DocMap care = {{"c1", j(R"({"dogId":"d1","type":"Medikament","medName":"Metacam","dose":"2 ml","at":"2025-03-01T00:00:00Z"})")},
                         {"c2", j(R"({"dogId":"d1","type":"Medikament","note":"Salbe","at":"2025-03-03T00:00:00Z"})")},
                         {"c3", j(R"({"dogId":"d1","type":"Impfung","at":"2025-03-04T00:00:00Z"})")},
                         {"c4", j(R"({"dogId":"d2","type":"Medikament","at":"2025-03-04T00:00:00Z"})")},
                         {"c5", j(R"({"dogId":"d1","type":"Medikament","dose":"1 Tbl.","at":"2025-03-02T00:00:00Z"})")}};
    const auto meds = medChoices(care, "d1");
    ASSERT_EQ(meds.size(), 3u);
    EXPECT_EQ(meds[0].label, QStringLiteral("Salbe"));
    // c5 has neither `medName` nor `note`, so the general word stands in and the dose is still
    // appended.
    EXPECT_EQ(meds[1].label, QStringLiteral("Medikament 1 Tbl."));
    EXPECT_EQ(meds[2].label, QStringLiteral("Metacam 2 ml"));
    EXPECT_TRUE(medChoices(care, "d3").empty());

    Repo boss(Role::admin);
    boss->restoreDoc("absences", "a1", j(R"({"uid":"u1","name":"Anna","kind":"sick","from":"2025-03-07","to":"2025-03-08"})"));
    // Runs from 6 to 9 March, so the 7th queried below lies inside it without being its first or
    // last day.
    boss->restoreDoc("trainings", "p1", j(R"({"date":"2025-03-06","dateEnd":"2025-03-09","assignedTo":["u3"],"status":"geplant"})"));
    const auto absent = taskConflicts(*boss, "u1", "Anna", "2025-03-07");
    ASSERT_EQ(absent.size(), 1u);
    // Both flags are set for an absence: the line is red and saving is blocked.
    EXPECT_TRUE(absent[0].red && absent[0].blocks);
    EXPECT_EQ(absent[0].text, QStringLiteral("Anna ist im Zeitraum nicht verfügbar (07.03.2025) (Krank)."));
    const auto tour = taskConflicts(*boss, "u3", "Cleo", "2025-03-07");
    ASSERT_EQ(tour.size(), 1u);
    EXPECT_TRUE(tour[0].red);
    // The tour is red as well, but the member can still be given the task.
    EXPECT_FALSE(tour[0].blocks);
    EXPECT_TRUE(taskConflicts(*boss, "u1", "Anna", "").empty());
    // The absence ends on 8 March, so the 10th is free.
    EXPECT_TRUE(taskConflicts(*boss, "u1", "Anna", "2025-03-10").empty());
}

TEST(TaskWrites, NewTaskHoldsOnlyTheSetFields) {
    Repo boss(Role::admin);
    // The values follow the field order of TaskInput: title, assignee, assigneeName, dogId,
    // dogName, careId, due. The blanks around the title must be gone after saving.
    TaskInput in{"  Futter holen ", "u1", "Anna", "", "", "", ""};
    ASSERT_EQ(saveTask(*boss, in), TaskWrite::done);
    ASSERT_EQ(boss->collection("tasks").size(), 1u);
    Doc t = boss->collection("tasks").begin()->second;
    // `at` is taken out before comparing because the clock is not pinned in this test and its
    // value would differ from run to run.
    t.erase("at");
    EXPECT_EQ(t, j(R"({"title":"Futter holen","assignee":"u1","assigneeName":"Anna","done":false,"createdBy":"me"})"));
    EXPECT_EQ(boss->collection("tasks").begin()->first.front(), 't');

    TaskInput give{"Metacam", "u1", "Anna", "d1", "Aki", "c1", "2025-03-07"};
    ASSERT_EQ(saveTask(*boss, give), TaskWrite::done);
    // Blank title, no member, an unreadable day: nothing.
    EXPECT_EQ(saveTask(*boss, {"  ", "u1", "Anna"}), TaskWrite::invalid);
    // A new task needs an assignee; only an existing task that is already nobody's may be saved
    // without one.
    EXPECT_EQ(saveTask(*boss, {"x", "", ""}), TaskWrite::invalid);
    EXPECT_EQ(saveTask(*boss, {"x", "u1", "Anna", "", "", "", "07.03.2025"}), TaskWrite::invalid);
    // Exactly the two successful saves; the three invalid ones added no write.
    EXPECT_EQ(boss.writes("tasks"), 2);
}

TEST(TaskWrites, EditClearingTheDogWritesNullsAndKeepsTheRest) {
    Repo boss(Role::kennelmanager);
    // Besides the seven fields of the dialog the task holds `done`, `feedback`, `brKey`, `eqId`,
    // `careIds` and `desc`, which an edit has to leave as they are.
    boss->restoreDoc("tasks", "t1", j(R"({"title":"Alt","assignee":"u1","assigneeName":"Anna","dogId":"d1","dogName":"Aki",
        "careId":"c1","due":"2025-03-07","done":true,"feedback":"gut","brKey":"p1:us","eqId":"e1","careIds":["c9"],"desc":"Riss"})"));
    // The care id is passed in although the dog is empty. saveTask clears it, since a care entry
    // is kept only with its dog, and it ends as null like the dog itself.
    ASSERT_EQ(saveTask(*boss, {"Neu", "u2", "Ben", "", "", "c1", ""}, std::string("t1")), TaskWrite::done);
    EXPECT_EQ(boss->collection("tasks").at("t1"),
              j(R"({"title":"Neu","assignee":"u2","assigneeName":"Ben","dogId":null,"dogName":null,"careId":null,"due":null,
                    "done":true,"feedback":"gut","brKey":"p1:us","eqId":"e1","careIds":["c9"],"desc":"Riss"})"));
    EXPECT_EQ(saveTask(*boss, {"Neu", "u2", "Ben"}, std::string("gone")), TaskWrite::missing);

    // A task that is nobody's stays so as the empty text; one with a member cannot lose it.
    boss->restoreDoc("tasks", "t2", j(R"({"title":"Röntgen","assignee":"","assigneeName":"","brKey":"p1:xray"})"));
    // Only the due day is meant to change. The assignee stays the empty text and does not become
    // null, while dog and care entry are written as null.
    ASSERT_EQ(saveTask(*boss, {"Röntgen", "", "", "", "", "", "2025-03-12"}, std::string("t2")), TaskWrite::done);
    EXPECT_EQ(boss->collection("tasks").at("t2"),
              j(R"({"title":"Röntgen","assignee":"","assigneeName":"","brKey":"p1:xray","dogId":null,"dogName":null,"careId":null,
                    "due":"2025-03-12"})"));
    // t1 belongs to u2 since the edit above, so an empty assignee is refused as invalid and the
    // stored one remains.
    EXPECT_EQ(saveTask(*boss, {"Neu", "", ""}, std::string("t1")), TaskWrite::invalid);
    EXPECT_EQ(boss->collection("tasks").at("t1")["assignee"], "u2");

    // A member who is not a manager edits nothing.
    Repo guide(Role::guide);
    guide->restoreDoc("tasks", "t1", j(R"({"title":"Alt","assignee":"me"})"));
    // The count is taken after seeding, so the later comparison does not depend on whether
    // restoreDoc itself is counted.
    const int seeded = guide.writes("tasks");
    // Being the task's assignee is not enough to edit it; the role decides.
    EXPECT_EQ(saveTask(*guide, {"Neu", "me", "Mia"}, std::string("t1")), TaskWrite::refused);
    EXPECT_EQ(guide->collection("tasks").at("t1")["title"], "Alt");
    EXPECT_EQ(guide.writes("tasks"), seeded);
}

TEST(TaskWrites, FinishingAGiveTaskRecordsTheGiveFirst) {
    // Pins the clock so that `doneAt` can be compared as an exact text further down.
    pinNow(QDateTime(QDate(2025, 3, 7), QTime(9, 15), Qt::UTC));
    Repo r(Role::guide, "me", "Mia");
    r->restoreDoc("care", "c1", j(R"({"dogId":"d1","type":"Medikament","medCategory":"Schmerzmittel","date":"2025-03-01"})"));
    r->restoreDoc("tasks", "t1", j(R"({"title":"Metacam","assignee":"me","dogId":"d1","careId":"c1","done":false})"));
    // A report of blanks is accepted: the task is finished and merely has no feedback.
    ASSERT_EQ(finishTask(*r, "t1", "   "), TaskWrite::done);
    ASSERT_EQ(r->collection("medLog").size(), 1u);
    Doc give = r->collection("medLog").begin()->second;
    give.erase("at");
    // The give copies dog and care entry from the task and points back to it through `taskId`. Its
    // note is present as the empty text, even though the task gets no `feedback`.
    EXPECT_EQ(give, j(R"({"dogId":"d1","careId":"c1","taskId":"t1","givenBy":"me","givenByName":"Mia","note":""})"));
    const Doc& t = r->collection("tasks").at("t1");
    EXPECT_EQ(t["done"], true);
    EXPECT_EQ(t["doneAt"], "2025-03-07T09:15:00.000Z");
    EXPECT_EQ(t["doneBy"], "me");
    EXPECT_FALSE(t.contains("feedback"));
    // The give is in the health audit.
    bool audited = false;
    // finishTask itself writes only to `medLog` and `tasks`, so this entry comes about through the
    // repository when the give is added.
    for (const auto& [id, e] : r->collection("haudit")) audited = audited || (e["kind"] == "med_given");
    EXPECT_TRUE(audited);
    // Done once: a second finish writes nothing.
    EXPECT_EQ(finishTask(*r, "t1", "nochmal"), TaskWrite::refused);
    EXPECT_EQ(r->collection("medLog").size(), 1u);
    // Releases the clock again, so that later tests in the same process do not run on the pinned
    // time.
    pinNow(std::nullopt);
}

TEST(TaskWrites, FinishWithoutCareEntryAndByOthers) {
    Repo r(Role::admin, "me", "");
    // A null `careId` must not be taken for a care entry, so finishing t1 adds nothing to
    // `medLog`.
    r->restoreDoc("tasks", "t1", j(R"({"title":"Zaun","assignee":"me","careId":null})"));
    r->restoreDoc("tasks", "t2", j(R"({"title":"Zwinger","assignee":"ben"})"));
    const int seeded = r.writes("tasks");
    const std::string longReport(250, 'x');
    // The blanks in front go first and the cut follows: 252 characters become 250 and then 200,
    // each of them an "x".
    ASSERT_EQ(finishTask(*r, "t1", "  " + longReport), TaskWrite::done);
    EXPECT_TRUE(r->collection("medLog").empty());
    EXPECT_EQ(r->collection("tasks").at("t1")["feedback"].get<std::string>().size(), 200u);
    // A manager finishes only its own tasks.
    EXPECT_EQ(finishTask(*r, "t2", "ok"), TaskWrite::refused);
    // An unknown id is reported as `missing` before any rights are looked at.
    EXPECT_EQ(finishTask(*r, "gone", "ok"), TaskWrite::missing);
    EXPECT_FALSE(boolean(r->collection("tasks").at("t2"), "done"));
    // One write in total, the patch of t1; the refused and the missing call added none.
    EXPECT_EQ(r.writes("tasks"), seeded + 1);
}

TEST(TaskWrites, DeleteFollowsTheTable) {
    Repo boss(Role::admin);
    boss->restoreDoc("tasks", "own", j(R"({"assignee":"me"})"));
    boss->restoreDoc("tasks", "ownDone", j(R"({"assignee":"me","done":true})"));
    boss->restoreDoc("tasks", "other", j(R"({"assignee":"ben"})"));
    // A manager cannot delete an own open task, but the same task marked done goes through in the
    // next line.
    EXPECT_EQ(deleteTask(*boss, "own"), TaskWrite::refused);
    EXPECT_EQ(deleteTask(*boss, "ownDone"), TaskWrite::done);
    EXPECT_EQ(deleteTask(*boss, "other"), TaskWrite::done);
    // Only `own` is left, which shows that the refused call did not remove it.
    EXPECT_EQ(boss->collection("tasks").size(), 1u);

    Repo guide(Role::guide);
    // Done and assigned to somebody else: a manager could delete it on either ground, so the
    // refusal below rests on the role alone.
    guide->restoreDoc("tasks", "t1", j(R"({"assignee":"ben","done":true})"));
    const int seeded = guide.writes("tasks");
    EXPECT_EQ(deleteTask(*guide, "t1"), TaskWrite::refused);
    EXPECT_EQ(guide->collection("tasks").size(), 1u);
    EXPECT_EQ(guide.writes("tasks"), seeded);
}
