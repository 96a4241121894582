// Leave requests: validation, lists, impact and decisions.
#include "staff/leave.h"

#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "staff/absences.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::staff;

namespace {

using zelvori::tests::j;

// Owns a local store and the repository on top of it. The store is declared first so that it is
// destroyed last, because the repository holds a bare pointer to it. The two operators let a test
// pass the helper where a repository is wanted, while the store itself is reached through a dot.
struct LeaveRepo {
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    DogRepository& operator*() { return *repo; }
    DogRepository* operator->() { return repo.get(); }

    // The counter gives each instance its own directory name, leave1, leave2 and so on, so that
    // two repositories in one test run do not read each other's documents.
    LeaveRepo(Role role, const std::string& uid) {
        static int n = 0;
        store = LocalStore::open("k1", uid, tests::tempDir(QString("leave%1").arg(++n)));
        Membership m;
        m.role = role;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, uid);
    }
    const Doc& request(const std::string& id) { return repo->collection("leaveRequests").at(id); }
};

// Pins the clock for the scope of a test. The release sits in the destructor so that it also
// happens when an ASSERT leaves the test early; otherwise the pinned time would leak into the
// tests that follow.
struct PinnedClock {
    explicit PinnedClock(const QDateTime& t) { pinNow(t); }
    ~PinnedClock() { pinNow(std::nullopt); }
};

}  // namespace

// Runs a table against a fixed today of 2024-06-01. Rows that break two rules show which code
// wins: 2024-01-05 to 2024-01-01 is both reversed and past and gives "order", while 2022-01-01 to
// 2023-05-01 is both past and 485 days long and gives "past".
TEST(LeaveRules, ValidationFirstFailureWins) {
    // The days are Docs rather than strings so that a row can also pass null. An empty code means
    // the request is accepted.
    struct Case { const char* what; Doc from; const char* kind; Doc to; std::optional<std::string> code; };
    // Length is the distance between the two days, not the number of days covered: 2024-06-01 to
    // 2025-06-01 is 365 and passes, one day more fails. An end day of yesterday is refused for a
    // vacation but accepted for a sick note.
    const Case cases[] = {
        {"only a first day", "2024-06-01", "vacation", "", "dates"},
        {"nothing", nullptr, "vacation", nullptr, "dates"},
        {"unreadable end before start", "2024-06-01", "vacation", "1.13", "dates"},
        {"end before start", "2024-06-05", "vacation", "2024-06-01", "order"},
        {"end before start and past", "2024-01-05", "vacation", "2024-01-01", "order"},
        {"vacation ending yesterday", "2024-05-20", "vacation", "2024-05-31", "past"},
        {"sick note ending yesterday", "2024-05-20", "sick", "2024-05-31", std::nullopt},
        {"past and too long: past first", "2022-01-01", "other", "2023-05-01", "past"},
        {"started before, ends today", "2024-05-20", "vacation", "2024-06-01", std::nullopt},
        {"365 days pass", "2024-06-01", "vacation", "2025-06-01", std::nullopt},
        {"366 days fail", "2024-06-01", "vacation", "2025-06-02", "long"},
        {"365 days, sick note, german end", "2024-06-01", "sick", "1.6.2025", std::nullopt},
        {"german days", "1.6.2024", "vacation", "2.6.2024", std::nullopt},
    };
    // The rows share one expectation, so the trace is what names the failing row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(validateLeave(c.from, c.kind, c.to, "2024-06-01"), c.code);
    }
    // A leap year: 1 January to 1 January is 366 days.
    EXPECT_EQ(validateLeave("2024-01-01", "sick", "2025-01-01", "2024-01-01"), "long");
    // The last day of the same leap year is 365 days after the first, which is just within the
    // limit.
    EXPECT_EQ(validateLeave("2024-01-01", "sick", "2024-12-31", "2024-01-01"), std::nullopt);

    EXPECT_EQ(leaveErrorText("order"), "Das Ende liegt vor dem Beginn.");
    EXPECT_EQ(leaveErrorText("past"), "Der Zeitraum liegt in der Vergangenheit.");
    EXPECT_EQ(leaveErrorText("long"), QString::fromUtf8("Der Zeitraum ist länger als ein Jahr."));
    // A code without a text of its own falls back to the prompt to choose both days.
    EXPECT_EQ(leaveErrorText("what"), QString::fromUtf8("Bitte Beginn und Ende wählen."));
}

TEST(LeaveRules, NewRequestStatusAndLabels) {
    // Mind the argument order: the name and the note stand between the first and the last day.
    // German days are stored in ISO form, the unknown kind "holiday" becomes vacation, and a blank
    // note becomes an empty one.
    EXPECT_EQ(newLeaveRequest("7.3.2024", "holiday", "Uli", "   ", "2024-03-09", "u1"),
              j(R"({"uid":"u1","name":"Uli","kind":"vacation","from":"2024-03-07","to":"2024-03-09","note":"","status":"pending"})"));
    EXPECT_EQ(newLeaveRequest("2024-03-07", "sick", "Uli", " Fieber \n", "2024-03-07", "u1")["note"], "Fieber");

    // A missing status reads as pending, and so does "Approved", because the match is
    // case-sensitive.
    EXPECT_EQ(leaveStatus(j("{}")), LeaveStatus::pending);
    EXPECT_EQ(leaveStatus(j(R"({"status":"withdrawn"})")), LeaveStatus::withdrawn);
    EXPECT_EQ(leaveStatus(j(R"({"status":"Approved"})")), LeaveStatus::pending);
    EXPECT_EQ(leaveStatusLabel(LeaveStatus::withdrawn), QString::fromUtf8("Zurückgezogen"));
    EXPECT_EQ(leaveKindLabel("sick"), "Krankmeldung");
    EXPECT_EQ(leaveKindLabel("x"), "Urlaub");
    EXPECT_EQ(absenceKindOf(j(R"({"kind":"other"})")), "other");
    EXPECT_EQ(absenceKindOf(j(R"({"kind":5})")), "vacation");

    // l2 has no status and still counts as pending. It comes before l1 because the list is ordered
    // by first day, not by id.
    const DocMap requests = {
        {"l1", j(R"({"from":"2024-03-09","status":"pending"})")},
        {"l2", j(R"({"from":"2024-03-01"})")},
        {"l3", j(R"({"from":"2024-03-02","status":"approved"})")},
        {"l4", j(R"({"from":"2024-03-05","status":"withdrawn"})")},
        {"l5", j(R"({"from":"2024-03-05","status":"rejected"})")},
    };
    DocList pending = pendingLeaves(requests);
    // An ASSERT, because the indexes below would run past the end of a shorter list.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].first, "l2");
    EXPECT_EQ(pending[1].first, "l1");
}

// Three days means 72 hours back from now, not calendar days: a decision 71 hours old is listed,
// one 73 hours old is not.
TEST(LeaveRules, RecentDecisionsOfTheLastThreeDays) {
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);
    const auto at = [&](int hoursAgo) { return isoInstant(now.addSecs(-hoursAgo * 3600)); };
    DocMap requests;
    // A null time leaves the key out altogether, so "none" covers a decision without any time,
    // whereas "bad" covers one whose text does not read.
    const auto add = [&](const char* id, const char* uid, const char* status, const Doc& decidedAt) {
        Doc r = {{"uid", uid}, {"status", status}};
        if (!decidedAt.is_null()) r["decidedAt"] = decidedAt;
        requests[id] = r;
    };
    add("r71", "me", "rejected", at(71));
    add("r73", "me", "rejected", at(73));
    add("a1", "me", "approved", at(1));
    // Recent enough, but a withdrawal is the member's own act and is not listed as a decision.
    add("w1", "me", "withdrawn", at(1));
    add("none", "me", "approved", nullptr);
    add("bad", "me", "approved", "gestern");
    add("you", "you", "approved", at(1));
    // Without a zone the text reads as local time: 12:30 in Berlin is 11:30 UTC, half an hour ago.
    add("local", "me", "approved", "2024-03-10T12:30:00");
    // Read as UTC this would be 71.5 hours old and would be listed, so the row tells the two
    // readings apart. Both zoneless rows need Berlin as the local zone.
    add("localOld", "me", "approved", "2024-03-07T12:30:00");  // 11:30 UTC, 72.5 hours ago
    const DocList got = recentDecisions(requests, "me", now);
    std::vector<std::string> ids;
    for (const auto& [id, r] : got) ids.push_back(id);
    // Newest first: half an hour, one hour, 71 hours.
    EXPECT_EQ(ids, (std::vector<std::string>{"local", "a1", "r71"}));
}

TEST(LeaveRules, ImpactLeavesOutTheRequester) {
    const Doc request = j(R"({"uid":"me","from":"2024-03-10","to":"2024-03-12"})");
    // Both ends of the period count: "them" starts on its last day and is listed, "old" ended the
    // day before it and is not. The empty end of "you" means an absence that is still open.
    const std::vector<Doc> absences = {
        j(R"({"uid":"me","name":"Me","from":"2024-03-10","to":"2024-03-10"})"),
        j(R"({"uid":"you","name":"You","from":"2024-03-01","to":""})"),
        j(R"({"uid":"old","name":"Old","from":"2024-03-01","to":"2024-03-09"})"),
        j(R"({"uid":"them","from":"2024-03-12","to":"2024-03-20"})"),
    };
    // Of these only "yours" remains: "self" and "mine" belong to the requester, "done" is already
    // decided, and "later" starts a day after the period.
    const DocMap requests = {
        {"self", request},
        {"mine", j(R"({"uid":"me","name":"Me","from":"2024-03-11","to":"2024-03-11"})")},
        {"yours", j(R"({"uid":"you","name":"You","from":"2024-03-12","to":"2024-03-14","status":"pending"})")},
        {"done", j(R"({"uid":"you","name":"You","from":"2024-03-12","to":"2024-03-14","status":"approved"})")},
        {"later", j(R"({"uid":"you","name":"You","from":"2024-03-13","to":"2024-03-14"})")},
    };
    // Plans match through their list of assigned members and take their label from the kind; tasks
    // match through a single assignee and the due day, and are labelled by title.
    const DocMap plans = {{"p1", j(R"({"date":"2024-03-11","assignedTo":["me"],"kind":"Tour"})")},
                          {"p2", j(R"({"date":"2024-03-11","assignedTo":["you"]})")}};
    const DocMap tasks = {{"t1", j(R"({"assignee":"me","due":"2024-03-12","title":"Zaun"})")}};
    const LeaveImpact impact = leaveImpact("self", request, absences, requests, tasks, plans);
    // Entries read first day, name, last day. An open end is shown as 9999-12-31, and a missing
    // name stays empty.
    EXPECT_EQ(impact.otherAbsences,
              (std::vector<ImpactEntry>{{"2024-03-01", "You", "9999-12-31"}, {"2024-03-12", "", "2024-03-20"}}));
    EXPECT_EQ(impact.otherRequests, (std::vector<ImpactEntry>{{"2024-03-12", "You", "2024-03-14"}}));
    EXPECT_EQ(impact.plans, (std::vector<ExistingPlan>{{"training", "2024-03-11", "2024-03-11", "Tour"},
                                                       {"task", "2024-03-12", "2024-03-12", "Zaun"}}));
    EXPECT_FALSE(impact.clear());
    // With an unreadable first day there is no period to compare, so the impact is clear despite
    // the same data.
    EXPECT_TRUE(leaveImpact("x", j(R"({"uid":"me","from":"bald","to":"2024-03-12"})"), absences, requests, tasks, plans).clear());
}

// Follows requests through each outcome in one repository. The clock is pinned before anything is
// submitted because the decision and withdrawal times are compared as exact text.
TEST(LeaveDecisions, SubmitApproveRejectWithdraw) {
    const PinnedClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
    LeaveRepo boss(Role::admin, "boss");
    const std::string id = submitLeave(*boss, "2024-03-10", "sick", "Uli", " Husten ", "2024-03-12", "u1");
    EXPECT_EQ(id.rfind("l", 0), 0u);
    EXPECT_EQ(boss.request(id)["status"], "pending");
    EXPECT_TRUE(boss.request(id).contains("at"));

    // Approval returns the id of the absence it creates, or nothing when refused. ASSERT guards
    // the dereferences below.
    const auto absenceId = approveLeave(*boss, id, "boss", "Chefin");
    ASSERT_TRUE(absenceId);
    const Doc& absence = boss->collection("absences").at(*absenceId);
    EXPECT_EQ(absence["uid"], "u1");
    EXPECT_EQ(absence["kind"], "sick");
    EXPECT_EQ(absence["from"], "2024-03-10");
    EXPECT_EQ(absence["to"], "2024-03-12");
    // The request's note becomes the absence's reason, already trimmed.
    EXPECT_EQ(absence["reason"], "Husten");
    const Doc& decided = boss.request(id);
    EXPECT_EQ(decided["status"], "approved");
    // The decided request keeps the id of its absence, which ties the two documents together.
    EXPECT_EQ(decided["absenceId"], *absenceId);
    EXPECT_EQ(decided["decidedBy"], "boss");
    EXPECT_EQ(decided["decidedByName"], "Chefin");
    EXPECT_EQ(decided["decidedAt"], "2024-03-01T09:00:00.000Z");
    EXPECT_EQ(decided["name"], "Uli");  // the submission stays

    // Approving twice creates one absence; a decided request is not rejected or withdrawn.
    EXPECT_FALSE(approveLeave(*boss, id, "boss", "Chefin"));
    EXPECT_FALSE(rejectLeave(*boss, id, "boss", "Chefin", "nein"));
    EXPECT_EQ(boss->collection("absences").size(), 1u);
    EXPECT_EQ(boss.request(id)["status"], "approved");

    const std::string r2 = submitLeave(*boss, "2024-03-20", "vacation", "Uli", "", "2024-03-21", "u1");
    EXPECT_TRUE(rejectLeave(*boss, r2, "boss", "Chefin", "   "));
    EXPECT_EQ(boss.request(r2)["status"], "rejected");
    // A blank reason leaves the key out instead of storing an empty text.
    EXPECT_FALSE(boss.request(r2).contains("decisionNote"));
    EXPECT_EQ(rejectPatch("b", "B", " Zu voll ", "t")["decisionNote"], "Zu voll");

    // Submitted under the boss's own uid, since withdrawing is for one's own requests; the guide
    // test below shows the refusal for another member's.
    const std::string r3 = submitLeave(*boss, "2024-03-20", "vacation", "Boss", "", "2024-03-21", "boss");
    EXPECT_TRUE(withdrawLeave(*boss, r3));
    EXPECT_EQ(boss.request(r3)["status"], "withdrawn");
    EXPECT_EQ(boss.request(r3)["withdrawnAt"], "2024-03-01T09:00:00.000Z");
    EXPECT_FALSE(approveLeave(*boss, r3, "boss", "Chefin"));
    EXPECT_EQ(boss->collection("absences").size(), 1u);

    // Days that do not read are never approved.
    boss->restoreDoc("leaveRequests", "bad", j(R"({"uid":"u1","from":"2024-03-10","to":"","status":"pending"})"));
    EXPECT_FALSE(approveLeave(*boss, "bad", "boss", "Chefin"));
    EXPECT_FALSE(approveLeave(*boss, "missing", "boss", "Chefin"));
    EXPECT_EQ(boss->collection("absences").size(), 1u);
}

// A guide may neither approve nor reject, not even their own request, and may withdraw only their
// own while it is pending.
TEST(LeaveDecisions, RefusedCallsWriteNothing) {
    LeaveRepo guide(Role::guide, "me");
    guide->restoreDoc("leaveRequests", "mine", j(R"({"uid":"me","from":"2024-03-10","to":"2024-03-12","status":"pending"})"));
    guide->restoreDoc("leaveRequests", "yours", j(R"({"uid":"you","from":"2024-03-10","to":"2024-03-12","status":"pending"})"));
    // Approved on another machine; the approval has reached this one.
    guide->restoreDoc("leaveRequests", "decided", j(R"({"uid":"me","from":"2024-03-10","to":"2024-03-12","status":"approved","absenceId":"a1"})"));

    // Taken after the documents are in place, so that the later comparison shows just what the
    // refused calls add to the queue.
    const auto queued = guide.store->pending().size();
    EXPECT_FALSE(approveLeave(*guide, "mine", "me", "Ich"));
    EXPECT_FALSE(rejectLeave(*guide, "mine", "me", "Ich", ""));
    EXPECT_FALSE(withdrawLeave(*guide, "yours"));
    EXPECT_FALSE(withdrawLeave(*guide, "decided"));
    EXPECT_FALSE(withdrawLeave(*guide, "missing"));
    EXPECT_EQ(guide.store->pending().size(), queued);
    EXPECT_TRUE(guide->collection("absences").empty());
    EXPECT_EQ(guide.request("decided")["status"], "approved");
    EXPECT_EQ(guide.request("mine")["status"], "pending");

    // The same request goes through once the caller is entitled to it, which shows that the
    // refusals came from the rules and not from the setup.
    EXPECT_TRUE(withdrawLeave(*guide, "mine"));
    EXPECT_EQ(guide.request("mine")["status"], "withdrawn");
}
