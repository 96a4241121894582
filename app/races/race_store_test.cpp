/*
 * Exercises the race writes against a real DogRepository over a LocalStore in a temporary
 * directory, with no network side attached. Setup documents go in through `put`, `add`, `save` or
 * `restoreDoc`, and where a test checks what gets queued, the outbox is then cleared, so that it
 * shows just what the call under test added and in which order. The clock is pinned for the life
 * of the fixture, which makes every stamp predictable. Documents are then read back from the
 * repository's collections, since the queue and the local copy can differ. The plain event
 * builders at the end of their group need no repository and are compared as JSON text.
 */
#include "races/race_store.h"

#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "races/races.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelvori;
using namespace zelvori::races;

namespace {

using zelvori::tests::j;

// Milliseconds are set so that both stamp forms can be checked in full: the text
// "2025-03-01T08:15:30.123Z" and the epoch number 1740816930123.
const QDateTime kNow(QDate(2025, 3, 1), QTime(8, 15, 30, 123), Qt::UTC);

// Member order matters: the repository is handed a raw pointer to the store, so `store` is
// declared first and is destroyed after `repo`.
struct RaceStoreTest : ::testing::Test {
    QString dir = tests::tempDir("racestore");
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u7", dir);
    std::unique_ptr<DogRepository> repo;

    // The clock is pinned before the repository is built, so nothing it does on start can see the
    // real time.
    RaceStoreTest() {
        pinNow(kNow);
        repo = member("Mia", "mia@example.org");
    }
    // The pinned time is shared by the whole process; left in place it would leak into tests that
    // run after this one.
    ~RaceStoreTest() override { pinNow(std::nullopt); }

    // Builds another repository on the same store, so a second member sees the same documents and
    // queues into the same outbox. The role is guide, which matters for drops: a guide's report
    // adds no care entry.
    std::unique_ptr<DogRepository> member(std::string name, std::string email) {
        Membership m;
        m.role = Role::guide;
        m.active = true;
        m.name = std::move(name);
        auto r = std::make_unique<DogRepository>(nullptr, store.get(), m, "u7", std::move(email));
        r->start();
        r->stop();  // no timer in tests; writes still work
        return r;
    }

    // Call this after the setup writes and before the action under test, otherwise the setup shows
    // up in outbox().
    void clearOutbox() {
        for (const auto& op : store->pending()) store->removeOp(op.seq);
    }

    // Renders the queue as "op collection/id", for example "set raceDogs/r1__a", in queue order,
    // so comparing the list checks the order of the writes too.
    std::vector<std::string> outbox() {
        std::vector<std::string> out;
        for (const auto& op : store->pending()) out.push_back(op.op + " " + op.coll + "/" + op.id);
        return out;
    }

    // Keeps the list's order, so it can be compared directly with an expected sorting.
    std::vector<std::string> ids(const DocList& list) {
        std::vector<std::string> out;
        for (const auto& [id, doc] : list) out.push_back(id);
        return out;
    }
};

}  // namespace

// restoreDoc is used because the events need `at` values of their own, and e3 none at all. e4
// differs in kind and e5 in race, and both are older than e1, so a missing filter would put them
// near the front.
TEST_F(RaceStoreTest, EventsOfOneRaceAndKindOldestFirst) {
    repo->restoreDoc("raceEvents", "e1", j(R"({"raceId":"r1","kind":"cp","at":"2025-03-01T10:00:00.000Z"})"));
    repo->restoreDoc("raceEvents", "e2", j(R"({"raceId":"r1","kind":"cp","at":"2025-03-01T09:00:00.000Z"})"));
    repo->restoreDoc("raceEvents", "e3", j(R"({"raceId":"r1","kind":"cp"})"));
    repo->restoreDoc("raceEvents", "e4", j(R"({"raceId":"r1","kind":"rest","at":"2025-03-01T08:00:00.000Z"})"));
    repo->restoreDoc("raceEvents", "e5", j(R"({"raceId":"r2","kind":"cp","at":"2025-03-01T07:00:00.000Z"})"));
    repo->restoreDoc("raceEvents", "e6", j(R"({"raceId":"r1","kind":"cp","at":"2025-03-01T09:00:00.000Z"})"));

    // e3 has no `at` and leads, e2 and e6 tie at 09:00 and stay in repository order, and e1 at
    // 10:00 comes last.
    EXPECT_EQ(ids(raceEvents(*repo, "r1", "cp")), (std::vector<std::string>{"e3", "e2", "e6", "e1"}));
    EXPECT_EQ(ids(raceEvents(*repo, "r1", "rest")), std::vector<std::string>{"e4"});
    EXPECT_TRUE(raceEvents(*repo, "r3", "cp").empty());

    repo->restoreDoc("raceDogs", "r1__a", j(R"({"raceId":"r1","dogId":"a"})"));
    repo->restoreDoc("raceDogs", "r2__a", j(R"({"raceId":"r2","dogId":"a"})"));
    EXPECT_EQ(ids(raceDogDocs(*repo, "r1")), std::vector<std::string>{"r1__a"});
}

// The states are plain strings here, while the freeze logs an object as `after`: any JSON value
// can be passed.
TEST_F(RaceStoreTest, LogCarriesAuthorAndOnlyGivenStates) {
    const std::string id = raceLog(*repo, "r1", "status", Doc("Geplant"), Doc("Laufend"));
    const Doc& ev = repo->collection("raceEvents").at(id);
    EXPECT_EQ(id.front(), 'r');
    // Comparing the dumped text fixes the key order as well as the values; `at` comes last because
    // the repository adds it to the finished document.
    EXPECT_EQ(ev.dump(), R"({"raceId":"r1","kind":"log","action":"status","by":"u7","byName":"Mia",)"
                         R"("before":"Geplant","after":"Laufend","at":"2025-03-01T08:15:30.123Z"})");

    // Both states are left at their null default, and the keys must then be absent rather than
    // present as null.
    const Doc& bare = repo->collection("raceEvents").at(raceLog(*repo, "r1", "vet"));
    EXPECT_FALSE(bare.contains("before"));
    EXPECT_FALSE(bare.contains("after"));

    // Without a display name the e-mail stands in.
    auto nameless = member("", "ole@example.org");
    const Doc& byMail = nameless->collection("raceEvents").at(raceLog(*nameless, "r1", "rest"));
    EXPECT_EQ(byMail["byName"], "ole@example.org");
    EXPECT_EQ(_byName(*nameless), "ole@example.org");
}

// Two races share dog "a", so a delete that matched on the dog instead of the race would also
// remove r2__a.
TEST_F(RaceStoreTest, DeleteRemovesRecordsThenEventsThenTheRace) {
    repo->put("races", "r1", j(R"({"name":"Finnmark"})"));
    repo->put("races", "r2", j(R"({"name":"Other"})"));
    repo->put("raceDogs", "r1__a", j(R"({"raceId":"r1","dogId":"a"})"));
    repo->put("raceDogs", "r2__a", j(R"({"raceId":"r2","dogId":"a"})"));
    std::vector<std::string> events;
    // One event of each kind, because the delete has to clear all of them and not just the log.
    for (const char* kind : {"log", "cp", "rest", "drop", "vet", "note"})
        events.push_back(repo->add("raceEvents", Doc{{"raceId", "r1"}, {"kind", kind}}));
    const std::string keep = repo->add("raceEvents", j(R"({"raceId":"r2","kind":"log"})"));
    const std::string care = repo->add("care", j(R"({"dogId":"a","type":"Sonstiges","date":"2025-03-01"})"));
    clearOutbox();

    raceDelete(*repo, "r1");

    std::vector<std::string> want = {"delete raceDogs/r1__a"};
    for (const auto& id : events) want.push_back("delete raceEvents/" + id);
    // Event ids are generated, so creation order says nothing about the order of deletion, which
    // is expected by id. Sorting starts at the second entry to keep the start record first, and
    // the race is appended afterwards so that it stays last.
    std::sort(want.begin() + 1, want.end());
    want.push_back("delete races/r1");
    EXPECT_EQ(outbox(), want);
    EXPECT_FALSE(repo->collection("races").contains("r1"));
    EXPECT_TRUE(repo->collection("races").contains("r2"));
    EXPECT_TRUE(repo->collection("raceDogs").contains("r2__a"));
    EXPECT_EQ(repo->collection("raceEvents").size(), 1u);
    EXPECT_TRUE(repo->collection("raceEvents").contains(keep));
    EXPECT_TRUE(repo->collection("care").contains(care));

    // A race with nothing hanging on it: only the race goes.
    repo->put("races", "r3", j(R"({"name":"Bare"})"));
    clearOutbox();
    raceDelete(*repo, "r3");
    EXPECT_EQ(outbox(), std::vector<std::string>{"delete races/r3"});
}

// Dog "a" sits in both a lead and a team place, "b" in one team place, and "c" is a reserve with
// no dog document. That gives two start records, for a and b, although the snapshot counts 3.
TEST_F(RaceStoreTest, FreezeWritesRecordsSnapshotAndLogOnce) {
    repo->save(std::string("a"), j(R"({"name":"Aki"})"));
    repo->save(std::string("b"), j(R"({"name":"Bo"})"));
    repo->put("races", "r1", j(R"({"name":"R","status":"Laufend",
        "team":{"leadL":"a","team":[{"l":"b","r":"a"}],"reserve":["c"]}})"));
    clearOutbox();

    raceFreeze(*repo, "r1");

    const long long at = kNow.toMSecsSinceEpoch();
    const std::string logId = raceEvents(*repo, "r1", "log").at(0).first;
    // The order is part of the contract: start records first, then the snapshot on the race, then
    // the log line that reports it.
    EXPECT_EQ(outbox(), (std::vector<std::string>{"set raceDogs/r1__a", "set raceDogs/r1__b", "patch races/r1",
                                                  "set raceEvents/" + logId}));
    const Doc& rec = repo->collection("raceDogs").at("r1__a");
    std::vector<std::string> keys;
    for (auto it = rec.begin(); it != rec.end(); ++it) keys.push_back(it.key());
    // The full key list is compared, so fields whose value is not known at the start must still be
    // written.
    EXPECT_EQ(keys, (std::vector<std::string>{"raceId", "dogId", "name", "startPosition", "started", "startedAt",
                                              "finished", "dropped", "dropCheckpointId", "distanceCompleted",
                                              "finishPosition", "at"}));
    EXPECT_EQ(rec["name"], "Aki");
    // "a" is also `leadL`, but its single record ends up with the team position.
    EXPECT_EQ(rec["startPosition"], "team");
    EXPECT_EQ(rec["at"], "2025-03-01T08:15:30.123Z");
    // `startedAt` is epoch milliseconds while `at` on the same record is ISO text; the two must
    // not be swapped.
    EXPECT_EQ(rec["startedAt"], at);

    const Doc& race = repo->collection("races").at("r1");
    EXPECT_EQ(race["startSnapshot"]["at"], at);
    // Checked separately because comparing JSON numbers by value would also accept a floating
    // point one.
    EXPECT_TRUE(race["startSnapshot"]["at"].is_number_integer());
    EXPECT_EQ(race["startSnapshot"]["startedCount"], 3);
    EXPECT_EQ(race["at"], "2025-03-01T08:15:30.123Z");  // the document's own stamp stays text
    const Doc& log = repo->collection("raceEvents").at(logId);
    EXPECT_EQ(log["action"], "frozen");
    EXPECT_EQ(log["after"], j(R"({"startedCount":3})"));
    EXPECT_FALSE(log.contains("before"));

    // A start team is frozen once; an unknown race is left alone.
    clearOutbox();
    // The first call left a `startSnapshot` on r1, which makes this one a no-op; for "nope" no
    // race document may come into being either.
    raceFreeze(*repo, "r1");
    raceFreeze(*repo, "nope");
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(raceEvents(*repo, "r1", "log").size(), 1u);
    EXPECT_FALSE(repo->collection("races").contains("nope"));
}

// A race without a `team` key is still frozen. The two queued writes are the race patch and the
// log line, and the snapshot with 0 starters is what keeps a later call from freezing it again.
TEST_F(RaceStoreTest, FreezeOfAnEmptyTeamLogsZeroStarters) {
    repo->put("races", "r1", j(R"({"name":"R","status":"Laufend"})"));
    clearOutbox();
    raceFreeze(*repo, "r1");
    EXPECT_TRUE(raceDogDocs(*repo, "r1").empty());
    EXPECT_EQ(repo->collection("races").at("r1")["startSnapshot"]["startedCount"], 0);
    EXPECT_EQ(raceEvents(*repo, "r1", "log").at(0).second["after"], j(R"({"startedCount":0})"));
    EXPECT_EQ(outbox().size(), 2u);
}

// Needs no fixture, since the builders only turn their arguments into documents and `at` is not
// theirs to add.
TEST(RaceEventRecords, UnknownFieldsArePresentAsNull) {
    DropInput drop;
    drop.dogId = "a";
    drop.date = "2025-03-01";
    drop.time = "09:15";
    drop.reason = "Paw";
    drop.reasonText = "  links vorne ";
    drop.vetCheck = true;
    drop.handoverTo = "Handler";
    drop.pickupStatus = "WAITING";
    VetInput vet;
    vet.dogId = "b";
    vet.checkpointId = "c1";
    vet.date = "2025-03-01";
    vet.time = "10:00";
    vet.finding = " ok ";
    vet.continueOk = false;

    // Shows the difference between unknown and empty: an unset `checkpointId` or an open `outAt`
    // becomes null, while a text left blank, such as `vetNote`, stays "". The two patches hold
    // just the fields they change, so merging them leaves the rest of the event alone.
    const std::pair<Doc, const char*> cases[] = {
        {raceStayEvent("r1", "c1", 1000, 12, "u7"),
         R"({"raceId":"r1","kind":"cp","checkpointId":"c1","inAt":1000,"dogsIn":12,"outAt":null,"dogsOut":null,"by":"u7"})"},
        {raceStayOut(5000, 11), R"({"outAt":5000,"dogsOut":11})"},
        {raceRestEvent("r1", 2000, "u7"), R"({"raceId":"r1","kind":"rest","start":2000,"end":null,"by":"u7"})"},
        {raceRestEnd(3000), R"({"end":3000})"},
        {raceDropEvent("r1", drop, "u7"),
         R"({"raceId":"r1","kind":"drop","dogId":"a","checkpointId":null,"date":"2025-03-01","time":"09:15",)"
         R"("reason":"Paw","reasonText":"links vorne","vetCheck":true,"vetNote":"","handoverTo":"Handler",)"
         R"("pickupStatus":"WAITING","by":"u7"})"},
        {raceVetEvent("r1", vet, "u7"),
         R"({"raceId":"r1","kind":"vet","dogId":"b","checkpointId":"c1","date":"2025-03-01","time":"10:00",)"
         R"("finding":"ok","action":"","vetName":"","continueOk":false,"by":"u7"})"},
        {raceNoteEvent("r1", " Schnee ", 4000, "u7", "Mia"),
         R"({"raceId":"r1","kind":"note","type":"Other","text":"Schnee","ts":4000,"by":"u7","byName":"Mia"})"},
        {raceNoteEvent("r1", "   ", 4000, "u7", "Mia"), "null"},
    };
    for (const auto& [doc, want] : cases) EXPECT_EQ(doc.dump(), want);
}

// Goes through the states a drop can meet, one dog each: "a" has a start record, "b" just a held
// event, "e" a held event and an unmarked record, "f" a foreign document under the drop's id, and
// "c" nothing at all.
TEST_F(RaceStoreTest, DropWritesItsRecordsUnderIdsOfRaceAndDog) {
    repo->put("raceDogs", "r1__a", j(R"({"raceId":"r1","dogId":"a","dropped":false,"distanceCompleted":12.5})"));
    clearOutbox();
    const Doc race = j(R"({"name":"Finnmark"})");
    DropInput drop;
    drop.dogId = "a";
    drop.date = "2025-03-01";
    drop.time = "09:15";
    drop.reason = "Lameness";

    // A guide's report leaves no care entry.
    ASSERT_TRUE(raceDogDrop(*repo, "r1", race, drop, nullptr));
    // The event goes first, then the start record, then the log line. r1__a exists already, so it
    // is patched, not set.
    EXPECT_EQ(outbox(), (std::vector<std::string>{"set raceEvents/r1__a__drop", "patch raceDogs/r1__a", "set raceEvents/r1__a__droplog"}));
    for (const auto& op : store->pending()) {
        // Only the sender reads the mark that these may only be created.
        if (op.op == "set") {
            // Reading with a default of false makes a missing mark fail the check instead of
            // throwing. The patch is exempt because it changes a record that already exists.
            EXPECT_EQ(op.data->value("__once", false), true);
        }
        // The mark travels in the queued operation alone and must not reach the local document.
        EXPECT_FALSE(repo->collection(op.coll).at(op.id).contains("__once"));
    }
    EXPECT_EQ(repo->collection("raceEvents").at(dropLogId("r1", "a"))["action"], "dogdrop");
    EXPECT_EQ(repo->collection("raceEvents").at(dropEventId("r1", "a"))["kind"], "drop");

    // Once dropped, the dog is not dropped again; nor when only the drop event arrived.
    repo->restoreDoc("raceEvents", dropEventId("r1", "b"), j(R"({"raceId":"r1","kind":"drop","dogId":"b"})"));
    clearOutbox();
    // Refused through the start record, which the first drop marked as dropped.
    EXPECT_FALSE(raceDogDrop(*repo, "r1", race, drop, nullptr));
    drop.dogId = "b";
    // Refused through the held event alone; as "b" has no start record, there is nothing to mark
    // and the outbox stays empty.
    EXPECT_FALSE(raceDogDrop(*repo, "r1", race, drop, nullptr));
    EXPECT_TRUE(outbox().empty());
    // A start record that missed the standing drop's mark gets it, after that drop.
    const Doc raceWithCp = j(R"({"name":"Finnmark","checkpoints":[{"id":"cp2","name":"Karasjok","distFromStart":40}]})");
    repo->restoreDoc("raceDogs", "r1__e", j(R"({"raceId":"r1","dogId":"e","dropped":false,"startedAt":5})"));
    repo->restoreDoc("raceEvents", dropEventId("r1", "e"), j(R"({"raceId":"r1","kind":"drop","dogId":"e","checkpointId":"cp2"})"));
    clearOutbox();
    drop.dogId = "e";
    drop.checkpointId = std::nullopt;
    // The return value is false because no new drop is recorded, yet one patch is queued.
    // Checkpoint and distance come from the held event, not from this report: cp2 lies at 40 in
    // the race's checkpoints, so `distanceCompleted` becomes 40.
    EXPECT_FALSE(raceDogDrop(*repo, "r1", raceWithCp, drop, nullptr));
    EXPECT_EQ(outbox(), (std::vector<std::string>{"patch raceDogs/r1__e"}));
    EXPECT_EQ(repo->collection("raceDogs").at("r1__e")["dropCheckpointId"], "cp2");
    EXPECT_EQ(repo->collection("raceDogs").at("r1__e")["distanceCompleted"], 40);
    // Something else under the drop's id is no drop: the dog's drop is written, for the cloud to answer.
    repo->restoreDoc("raceEvents", dropEventId("r1", "f"), j(R"({"raceId":"r1","kind":"note","text":"x"})"));
    clearOutbox();
    drop.dogId = "f";
    // The document's kind is looked at, not just its id: a note in that place does not count as a
    // standing drop and is replaced locally.
    EXPECT_TRUE(raceDogDrop(*repo, "r1", race, drop, nullptr));
    EXPECT_EQ(repo->collection("raceEvents").at(dropEventId("r1", "f"))["kind"], "drop");
    clearOutbox();

    // A manager's report adds the care entry; a dog without a start record gets one, dropped.
    Membership boss;
    boss.role = Role::admin;
    boss.active = true;
    boss.name = "Mia";
    // Shares the store and the outbox with the guide's repository, so outbox() covers both.
    DogRepository manager(nullptr, store.get(), boss, "u7", "mia@example.org");
    manager.start();
    manager.stop();
    drop.dogId = "c";
    ASSERT_TRUE(raceDogDrop(manager, "r1", race, drop, nullptr));
    // The care entry sits between the start record and the log line, and the record is a "set"
    // because "c" had none.
    EXPECT_EQ(outbox(), (std::vector<std::string>{"set raceEvents/r1__c__drop", "set raceDogs/r1__c", "set care/r1__c__drop",
                                                 "set raceEvents/r1__c__droplog"}));
    EXPECT_EQ(manager.collection("raceDogs").at("r1__c")["dropped"], true);
    // Without a checkpoint the note shows a dash, and the code "Lameness" appears as its German
    // label.
    EXPECT_EQ(manager.collection("care").at(dropCareId("r1", "c"))["note"], "Dog Drop bei Finnmark, Checkpoint –, Grund: Lahmheit");
}
