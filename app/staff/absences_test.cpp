// Absence records and what each role sees of them, over a repository on a temporary store.
#include "staff/absences.h"

#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::staff;

namespace {

// The member order matters: `repo` holds a raw pointer to the store, and members are destroyed in
// reverse order, so the repository goes before the store it works on.
struct Repo {
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    DogRepository* operator->() { return repo.get(); }
    DogRepository& operator*() { return *repo; }

    Repo(Role role, const std::string& uid) {
        // The counter gives every fixture in the process its own directory name, so two fixtures
        // with the same uid, such as the "me" ones in the role loop, do not ask for the same
        // folder.
        static int n = 0;
        store = LocalStore::open("k1", uid, tests::tempDir(QString("absences%1").arg(++n)));
        Membership m;
        m.role = role;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, uid);
    }
    // Counts queued operations rather than documents: the comparison adds 1 for a matching
    // collection and 0 otherwise, so a second write to the same document can be noticed.
    int writes(const std::string& coll) {
        int count = 0;
        for (const auto& op : store->pending()) count += op.coll == coll;
        return count;
    }
    // Returns null when the id is not in the collection, which the delete tests rely on. The
    // result points into a map entry, so the tests fetch it again after each write instead of
    // keeping it.
    const Doc* doc(const std::string& coll, const std::string& id) {
        const DocMap& all = repo->collection(coll);
        const auto it = all.find(id);
        return it == all.end() ? nullptr : &it->second;
    }
};

// Works on its own copy, so the stored document keeps the key. The tests use it to drop "at",
// whose value they do not pin down, before comparing whole documents.
Doc without(Doc d, const char* key) {
    d.erase(key);
    return d;
}

}  // namespace

TEST(AbsenceRecords, ThreeDocumentsAndThePublicCopy) {
    Repo r(Role::admin, "boss");
    const std::string id = saveAbsence(*r, "u1", "Uli", "sick", "2024-03-01", "", "Grippe");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(id.rfind("a", 0), 0u);
    // Whole documents are compared, so a stray key would fail as well. The open end is stored as
    // an empty "to", and no "endedOn" key appears because none was passed.
    EXPECT_EQ(without(*r.doc("absences", id), "at"),
              Doc::parse(R"({"uid":"u1","name":"Uli","kind":"sick","from":"2024-03-01","to":"","reason":"Grippe"})"));
    EXPECT_EQ(without(*r.doc("availability", id), "at"), Doc::parse(R"({"uid":"u1","from":"2024-03-01","to":"","void":false})"));
    EXPECT_EQ(without(*r.doc("absenceKinds", id), "at"), Doc::parse(R"({"uid":"u1","kind":"sick"})"));
    // Open end: absent on any later day.
    EXPECT_EQ(statusOf(*r, "u1", "2031-07-01").avail, Avail::red);
    // The text has no "bis …" part because the range runs to kOpenEnd.
    EXPECT_EQ(staffStatusText(statusOf(*r, "u1", "2031-07-01"), true), "Krank");

    // "endedOn" is the first day back: with 2024-03-03 the copy ends on 2024-03-02, and when it
    // equals "from" no day is left and `void` is set. In the last case "1.3.2024" is rewritten to
    // ISO form, while the unreadable "x" counts as an open end and is copied as "".
    struct Case { const char* what; Doc record; const char* copy; };
    const Case cases[] = {
        {"closed range", Doc::parse(R"({"uid":"u","name":"N","kind":"k","reason":"r","from":"2024-03-01","to":"2024-03-05"})"),
         R"({"uid":"u","from":"2024-03-01","to":"2024-03-05","void":false})"},
        {"ended early", Doc::parse(R"({"uid":"u","from":"2024-03-01","to":"2024-03-05","endedOn":"2024-03-03"})"),
         R"({"uid":"u","from":"2024-03-01","to":"2024-03-02","void":false})"},
        {"ended on its first day", Doc::parse(R"({"uid":"u","from":"2024-03-01","to":"","endedOn":"2024-03-01"})"),
         R"({"uid":"u","from":"2024-03-01","to":"","void":true})"},
        {"no uid", Doc::parse(R"({"from":"1.3.2024","to":"x"})"), R"({"uid":"","from":"2024-03-01","to":"","void":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(publicAbsence(c.record), Doc::parse(c.copy));
    }
}

TEST(AbsenceRecords, EndEditAndDelete) {
    Repo r(Role::kennelmanager, "boss");
    const std::string id = saveAbsence(*r, "u1", "Uli", "vacation", "2024-03-01", "2024-03-10", "");

    endAbsence(*r, id, "2024-03-20");  // after the end: no covered day changes
    EXPECT_EQ((*r.doc("absences", id))["endedOn"], "2024-03-20");
    // The day before the return is 2024-03-19, later than the planned end, so 2024-03-10 stays.
    EXPECT_EQ((*r.doc("availability", id))["to"], "2024-03-10");

    endAbsence(*r, id, "2024-03-05");
    EXPECT_EQ((*r.doc("availability", id))["to"], "2024-03-04");
    // The day of the return itself already counts as free; the last absent day is 2024-03-04.
    EXPECT_EQ(statusOf(*r, "u1", "2024-03-05"), greenStatus());

    endAbsence(*r, id, "2024-03-01");
    // The day before 2024-03-01 is 2024-02-29, which lies before the first day, so the absence
    // covers nothing.
    EXPECT_EQ((*r.doc("availability", id))["void"], true);
    EXPECT_EQ(statusOf(*r, "u1", "2024-03-01"), greenStatus());

    // An edit that leaves endedOn out removes the early end.
    saveAbsence(*r, "u1", "Uli", "vacation", "2024-03-01", "2024-03-10", "", std::nullopt, id);
    EXPECT_FALSE(r.doc("absences", id)->contains("endedOn"));
    EXPECT_EQ((*r.doc("availability", id))["void"], false);
    // Passing the existing id replaced the record instead of adding a second one.
    EXPECT_EQ(r->collection("absences").size(), 1u);

    deleteAbsence(*r, id);
    EXPECT_FALSE(r.doc("absences", id));
    EXPECT_FALSE(r.doc("availability", id));
    EXPECT_FALSE(r.doc("absenceKinds", id));
    // The queue length is taken after the delete, so the check below shows that ending a deleted
    // absence neither brings the record back nor queues a write.
    const int queued = int(r.store->pending().size());
    endAbsence(*r, id, "2024-03-02");
    EXPECT_FALSE(r.doc("absences", id));
    EXPECT_EQ(int(r.store->pending().size()), queued);
}

TEST(AbsenceRecords, BackfillOnlyByManagersAndOnlyOnce) {
    const char* record = R"({"uid":"u1","kind":"sick","from":"2024-03-01","to":""})";
    Repo guide(Role::guide, "u1");
    guide->restoreDoc("absences", "a1", Doc::parse(record));
    // Taken after seeding, so anything the restore itself queued does not count against the
    // backfill.
    const auto queued = guide.store->pending().size();
    backfillAbsenceKinds(*guide);
    EXPECT_EQ(guide.store->pending().size(), queued);

    Repo boss(Role::admin, "boss");
    boss->restoreDoc("absences", "a1", Doc::parse(record));
    // Of the four records only a1 qualifies: a2 already has its kind document, a3 has no kind to
    // copy and a4 has no member to file it under.
    boss->restoreDoc("absences", "a2", Doc::parse(R"({"uid":"u2","kind":"vacation","from":"2024-03-01"})"));
    boss->restoreDoc("absences", "a3", Doc::parse(R"({"uid":"u3","from":"2024-03-01"})"));  // no kind
    boss->restoreDoc("absences", "a4", Doc::parse(R"({"kind":"other","from":"2024-03-01"})"));  // no uid
    boss->restoreDoc("absenceKinds", "a2", Doc::parse(R"({"uid":"u2","kind":"vacation"})"));
    const int before = boss.writes("absenceKinds");
    backfillAbsenceKinds(*boss);
    // The second run finds the document written by the first, so both runs together must add
    // exactly one write.
    backfillAbsenceKinds(*boss);
    EXPECT_EQ(boss.writes("absenceKinds") - before, 1);
    EXPECT_EQ(without(*boss.doc("absenceKinds", "a1"), "at"), Doc::parse(R"({"uid":"u1","kind":"sick"})"));
}

TEST(AbsenceVisibility, EachRoleSeesItsShare) {
    // Every role gets the same documents, so any difference in what is seen comes from the role
    // alone.
    const auto seed = [](DogRepository& repo) {
        repo.restoreDoc("absences", "a1", Doc::parse(R"({"uid":"me","name":"Me","kind":"sick","from":"2024-03-01","to":"2024-03-05","reason":"Fieber"})"));
        repo.restoreDoc("absences", "a2", Doc::parse(R"({"uid":"you","name":"You","kind":"vacation","from":"2024-03-01","to":"2024-03-05","reason":"Meer"})"));
        repo.restoreDoc("availability", "a1", Doc::parse(R"({"uid":"me","from":"2024-03-01","to":"2024-03-05","void":false})"));
        repo.restoreDoc("availability", "a2", Doc::parse(R"({"uid":"you","from":"2024-03-01","to":"2024-03-05","void":false})"));
        repo.restoreDoc("absenceKinds", "a1", Doc::parse(R"({"uid":"me","kind":"sick"})"));
        // A kind document of someone else never lends its kind.
        repo.restoreDoc("absenceKinds", "a2", Doc::parse(R"({"uid":"you","kind":"vacation"})"));
    };
    Repo boss(Role::admin, "boss");
    seed(*boss);
    EXPECT_EQ(absenceDocs(*boss), boss->collection("absences"));
    // The absence runs from 1 to 5 March but is cut to the one-day period asked for, which is why
    // the sentence below shows a single date. The kind appears because the full record carries it.
    const auto bossSees = conflictsFor(*boss, {"you"}, "2024-03-02", "2024-03-02");
    ASSERT_EQ(bossSees.size(), 1u);
    EXPECT_EQ(conflictText(bossSees[0], "You", staffManager(*boss)),
              QString::fromUtf8("You ist im Zeitraum nicht verfügbar (02.03.2024) (Urlaub)."));

    for (Role role : {Role::vet, Role::guide}) {
        SCOPED_TRACE(roleName(role));
        Repo r(role, "me");
        seed(*r);
        const DocMap seen = absenceDocs(*r);
        ASSERT_EQ(seen.size(), 2u);
        // The public copy has no kind; this one is joined in from the member's own document in
        // `absenceKinds`.
        EXPECT_EQ(seen.at("a1")["kind"], "sick");
        EXPECT_FALSE(seen.at("a2").contains("kind"));
        for (const auto& [id, a] : seen) {
            EXPECT_FALSE(a.contains("name"));
            EXPECT_FALSE(a.contains("reason"));
        }
        EXPECT_EQ(staffStatusText(statusOf(*r, "you", "2024-03-02"), staffManager(*r)), QString::fromUtf8("Nicht verfügbar bis 05.03.2024"));
        const auto c = conflictsFor(*r, {"you"}, "2024-03-02", "2024-03-02");
        ASSERT_EQ(c.size(), 1u);
        // Asking for the reason on purpose still yields none: the kind is missing from the data
        // these roles get, so hiding it does not depend on the caller's flag.
        EXPECT_EQ(conflictText(c[0], "You", true), QString::fromUtf8("You ist im Zeitraum nicht verfügbar (02.03.2024)."));
    }

    Repo other(Role::other, "me");
    seed(*other);
    EXPECT_TRUE(absenceDocs(*other).empty());
    // This role gets no absences to evaluate, so the status comes out green although the seeded
    // data has "you" away on that day.
    EXPECT_EQ(statusOf(*other, "you", "2024-03-02"), greenStatus());
}

TEST(AbsenceVisibility, OwnKindRightAfterApprovalBeforeItsKindDocument) {
    Repo r(Role::guide, "me");
    r->restoreDoc("availability", "a1", Doc::parse(R"({"uid":"me","from":"2024-03-01","to":"2024-03-05","void":false})"));
    r->restoreDoc("availability", "a2", Doc::parse(R"({"uid":"you","from":"2024-03-01","to":"2024-03-05","void":false})"));
    r->restoreDoc("leaveRequests", "l1", Doc::parse(R"({"uid":"me","kind":"holiday","status":"approved","absenceId":"a1"})"));
    // Another member's approval (a manager's copy) names no kind for us.
    r->restoreDoc("leaveRequests", "l2", Doc::parse(R"({"uid":"you","kind":"sick","status":"approved","absenceId":"a2"})"));
    const DocMap seen = absenceDocs(*r);
    // The request says "holiday" but the absence shows "vacation", so the request's kind is mapped
    // and not copied as it stands.
    EXPECT_EQ(seen.at("a1")["kind"], "vacation");
    EXPECT_FALSE(seen.at("a2").contains("kind"));
    EXPECT_EQ(staffStatusText(statusOf(*r, "me", "2024-03-02"), true), "Urlaub bis 05.03.2024");

    // The later request for one absence wins; a kind already there stays.
    const DocMap leaves = {{"l1", Doc::parse(R"({"uid":"me","kind":"vacation","status":"approved","absenceId":"a1"})")},
                           {"l2", Doc::parse(R"({"uid":"me","kind":"sick","status":"approved","absenceId":"a1"})")},
                           {"l3", Doc::parse(R"({"uid":"me","kind":"other","status":"pending","absenceId":"a3"})")},
                           {"l4", Doc::parse(R"({"uid":"me","kind":"other","status":"approved","absenceId":"a4"})")}};
    const DocMap absences = {{"a1", Doc::parse(R"({"uid":"me"})")},
                             {"a3", Doc::parse(R"({"uid":"me"})")},
                             {"a4", Doc::parse(R"({"uid":"me","kind":"sick"})")}};
    // For a1 both l1 and l2 are approved and l2 comes later, giving "sick". The pending l3 adds
    // nothing to a3, and l4 does not replace the kind a4 already has.
    const DocMap out = withOwnKinds(absences, leaves, "me");
    EXPECT_EQ(out.at("a1")["kind"], "sick");
    EXPECT_FALSE(out.at("a3").contains("kind"));
    EXPECT_EQ(out.at("a4")["kind"], "sick");
}
