// A dog dropped from a race on several offline machines: after all have sent,
// in whatever order, the server and every machine hold one drop, and its
// start record, event, care entry and change-log line tell of that one drop.
#include "races/race_store.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "races/race_day.h"
#include "testing/cloud_machine.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::races;

namespace {

// 11:00 UTC on this day is 1741431600000 in epoch milliseconds, the same number the later tests
// store as startedAt, so a drop made at this clock reading happens at the very moment of the
// start.
const QDateTime kDropStart(QDate(2025, 3, 8), QTime(11, 0), Qt::UTC);

using DropMachine = tests::CloudMachine;

// The clock and the kennel id are set through free functions rather than held in the fixture, so
// the constructor sets them and the destructor puts them back. Each test gets its own LocalCloud,
// and all machines it starts share that one.
struct RaceDropSyncTest : ::testing::Test {
    tests::LocalCloud cloud;
    // Raised before use, so each machine of a test signs in under its own account and the "by" and
    // "createdBy" fields can tell the reporters apart.
    int machines = 0;

    RaceDropSyncTest() {
        pinNow(kDropStart);
        setKennelId("k1");
        // The checkpoint distances matter later: a drop at cp1 must end with distanceCompleted 20,
        // one at cp2 with 40. The names Alta and Karasjok come back in the care note.
        cloud.emu().seed("kennels/k1/races/r1",
                         {{"name", "Finnmark"},
                          {"status", "Laufend"},
                          {"checkpoints", Doc::array({Doc{{"id", "cp1"}, {"name", "Alta"}, {"distFromStart", 20}},
                                                      Doc{{"id", "cp2"}, {"name", "Karasjok"}, {"distFromStart", 40}}})}});
        for (const char* dog : {"d1", "d2"}) {
            cloud.emu().seed(std::string("kennels/k1/dogs/") + dog, {{"name", std::string("Nova ") + dog}});
            cloud.emu().seed(std::string("kennels/k1/raceDogs/r1__") + dog,
                             {{"raceId", "r1"}, {"dogId", dog}, {"dropped", false}, {"distanceCompleted", nullptr}});
        }
    }
    // Without this reset a later test in the same process would start with the pinned time and
    // "k1" still set.
    ~RaceDropSyncTest() override {
        pinNow(std::nullopt);
        resetKennelId();
    }

    // The new machine already holds what the cloud had when it was started; the tests rely on
    // this, seeding before the call what a machine should know and after it what it should not.
    std::unique_ptr<DropMachine> started(Role role) {
        return tests::startCloudMachine(cloud, "k1", role, "drop" + std::to_string(++machines) + "@example.org");
    }
    static void runSync(DropMachine& m) { tests::syncMachine(m); }
    // Dropped with no kennel open, so no run starts and the writes wait in the outbox.
    static bool dropOffline(DropMachine& m, const std::string& dogId, const char* reason, const std::string& checkpointId = {}) {
        setKennelId("");
        DropInput drop;
        drop.dogId = dogId;
        // The day follows the pinned clock while the time is fixed, so reports made at different
        // pinned minutes still carry the same date and time in their input.
        drop.date = isoDay(now());
        drop.time = "12:00";
        drop.reason = reason;
        drop.handoverTo = "Handler";
        drop.pickupStatus = "WAITING";
        // Read from the machine's own store, so the race must have been pulled before; at() throws
        // if it is absent.
        const Doc race = m.repo->collection("races").at("r1");
        // Stays null for a drop without a checkpoint, which later shows up as a null
        // dropCheckpointId and a null distanceCompleted.
        const Doc* cp = nullptr;
        if (!checkpointId.empty()) {
            drop.checkpointId = checkpointId;
            cp = findCheckpoint(race, checkpointId);
        }
        // The result is kept in a variable so the kennel id can be set again before returning. It
        // is false when the machine already holds a drop of this dog.
        const bool done = raceDogDrop(*m.repo, "r1", race, drop, cp);
        setKennelId("k1");
        return done;
    }

    // Server documents of a collection matching a field value.
    std::vector<Doc> serverDocs(const std::string& coll, const std::string& key, const std::string& value) {
        // A document without the field reads as an empty string and so does not match a non-empty
        // value. The dump and parse turn the emulator's JSON into the Doc type the tests compare
        // with.
        std::vector<Doc> out;
        const auto all = cloud.emu().docs("kennels/k1/" + coll + "/");
        for (const auto& [path, fields] : all.items()) {
            const Doc d = Doc::parse(fields.dump());
            if (d.value(key, std::string()) == value) out.push_back(d);
        }
        return out;
    }
};

}  // namespace

TEST_F(RaceDropSyncTest, TheSameDropOnTwoMachinesIsRecordedOnce) {
    struct Case { const char* what; const char* dog; Role first; Role second; };
    const Case cases[] = {
        {"two managers", "d1", Role::admin, Role::kennelmanager},
        {"a guide first, then a manager", "d2", Role::guide, Role::admin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both machines start before either drop, so each sees the dog as still running and
        // neither knows of the other's report.
        auto a = started(c.first);
        auto b = started(c.second);
        ASSERT_TRUE(a->repo->collection("raceDogs").count(std::string("r1__") + c.dog));
        ASSERT_TRUE(dropOffline(*a, c.dog, "Lameness"));
        ASSERT_TRUE(dropOffline(*b, c.dog, "Fatigue"));
        // On one machine a second report of the same dog writes nothing.
        EXPECT_FALSE(dropOffline(*b, c.dog, "Other"));

        // The order decides the outcome: a's report reaches the cloud first and stands. b's
        // differing report must then give way quietly, leaving nothing pending and nothing
        // rejected.
        runSync(*a);
        runSync(*b);
        for (DropMachine* m : {a.get(), b.get()}) {
            EXPECT_EQ(m->repo->pending(), 0);
            EXPECT_EQ(m->repo->rejected(), 0);
        }

        // The change-log line lives in the same collection but keeps the dog's id inside "after",
        // so this top-level match finds the drop event alone.
        const auto drops = serverDocs("raceEvents", "dogId", c.dog);
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0]["kind"], "drop");
        EXPECT_EQ(drops[0]["reason"], "Lameness") << "the first report stands";
        std::size_t lines = 0;
        for (const Doc& ev : serverDocs("raceEvents", "kind", "log"))
            lines += ev.value("action", std::string()) == "dogdrop" && ev["after"].value("dogId", std::string()) == c.dog;
        EXPECT_EQ(lines, 1u);
        // The care entry is the standing drop's: none after a guide's.
        EXPECT_EQ(serverDocs("care", "dogId", c.dog).size(), isManager(c.first) ? 1u : 0u);
        EXPECT_EQ(Doc::parse(cloud.emu().doc(std::string("kennels/k1/raceDogs/r1__") + c.dog)->dump())["dropped"], true);

        // After a pull both machines show the one drop.
        runSync(*a);
        // The second round is needed because a last synced before b had sent anything. For b it
        // confirms that its own "Fatigue" has been replaced by "Lameness".
        runSync(*b);
        for (DropMachine* m : {a.get(), b.get()}) {
            std::size_t held = 0;
            for (const auto& [id, ev] : m->repo->collection("raceEvents"))
                held += ev.value("kind", std::string()) == "drop" && ev.value("dogId", std::string()) == c.dog;
            EXPECT_EQ(held, 1u);
            // The event id is built from race and dog alone, so both machines wrote to the same
            // document; that is what lets two reports meet as one.
            EXPECT_EQ(m->repo->collection("raceEvents").at(dropEventId("r1", c.dog))["reason"], "Lameness");
        }
    }
}

namespace {

// Gives a copy of the machine's local document, or nullopt when there is none, so a test can
// compare absence as well as content.
std::optional<Doc> held(const DropMachine& m, const std::string& coll, const std::string& id) {
    const DocMap& docs = m.repo->collection(coll);
    const auto it = docs.find(id);
    if (it == docs.end()) return std::nullopt;
    return Doc::parse(it->second.dump());
}

}  // namespace

// The machine drops a dog whose start record it has never seen. Its write has to merge with the
// record in the cloud: start fields come from there, drop fields from the machine.
TEST_F(RaceDropSyncTest, ADropWhereTheStartRecordIsMissingKeepsTheFrozenStart) {
    for (const Role role : {Role::admin, Role::guide}) {
        SCOPED_TRACE(roleName(role));
        // One dog per role, so the second pass does not meet the drop left by the first.
        const std::string dog = std::string("f") + roleName(role);
        const std::string recordPath = "kennels/k1/raceDogs/r1__" + dog;
        cloud.emu().seed("kennels/k1/dogs/" + dog, {{"name", "Nova"}});
        auto m = started(role);
        // The start is frozen on another machine after this one last pulled.
        cloud.emu().seed(recordPath, {{"raceId", "r1"}, {"dogId", dog}, {"name", "Nova"}, {"startPosition", 3}, {"started", true},
                                      {"startedAt", 1741431600000LL}, {"dropped", false}, {"dropCheckpointId", nullptr},
                                      {"distanceCompleted", nullptr}});
        // Guards the premise: if the machine already held the record, the test would no longer
        // cover the missing case.
        ASSERT_FALSE(m->repo->collection("raceDogs").count("r1__" + dog));
        ASSERT_TRUE(dropOffline(*m, dog, "Lameness", "cp2"));
        runSync(*m);

        EXPECT_EQ(m->repo->pending(), 0);
        EXPECT_EQ(m->repo->rejected(), 0);
        // startedAt and startPosition were never on this machine when it dropped the dog, so
        // finding them here shows the drop did not overwrite the whole record. The distance of 40
        // is that of cp2.
        const Doc record = Doc::parse(cloud.emu().doc(recordPath)->dump());
        EXPECT_EQ(record["startedAt"], 1741431600000LL);
        EXPECT_EQ(record["startPosition"], 3);
        EXPECT_EQ(record["dropped"], true);
        EXPECT_EQ(record["dropCheckpointId"], "cp2");
        EXPECT_EQ(record["distanceCompleted"], 40);
        EXPECT_EQ(held(*m, "raceDogs", "r1__" + dog)->value("startedAt", 0LL), 1741431600000LL);

        // Elsewhere the dog has left the running team.
        auto other = started(Role::kennelmanager);
        EXPECT_EQ(held(*other, "raceDogs", "r1__" + dog)->value("dropped", false), true);
    }
}

TEST_F(RaceDropSyncTest, DropsAtTwoCheckpointsEndAsOneDropInEverySyncOrder) {
    // Three members report the same dog at different places while offline.
    struct Report { Role role; const char* checkpoint; const char* reason; };
    // The index into this table is also the index of the machine that makes the report. An empty
    // checkpoint means the dog was dropped at no checkpoint.
    const Report reports[] = {{Role::admin, "cp1", "Lameness"}, {Role::guide, "cp2", "Fatigue"}, {Role::kennelmanager, "", "Other"}};
    // Must start sorted, since next_permutation stops after the last ordering; from 0, 1, 2 it
    // yields all six.
    std::vector<int> order = {0, 1, 2};
    std::vector<std::vector<int>> orders;
    do orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    // Two machines too, each order.
    orders.push_back({0, 1});
    // With the two pairs there are eight rounds, dogs o0 to o7. In these pairs the third machine
    // reports nothing but must still end up showing the drop.
    orders.push_back({1, 0});

    // All dogs are seeded before the machines start, because the same three machines serve every
    // round.
    for (std::size_t round = 0; round < orders.size(); ++round) {
        const std::string dog = "o" + std::to_string(round);
        cloud.emu().seed("kennels/k1/dogs/" + dog, {{"name", "Nova " + dog}});
        cloud.emu().seed("kennels/k1/raceDogs/r1__" + dog,
                         {{"raceId", "r1"}, {"dogId", dog}, {"startPosition", 1}, {"startedAt", 1741431600000LL}, {"dropped", false},
                          {"dropCheckpointId", nullptr}, {"distanceCompleted", nullptr}});
    }
    std::vector<std::unique_ptr<DropMachine>> machines;
    for (const Report& r : reports) machines.push_back(started(r.role));

    for (std::size_t round = 0; round < orders.size(); ++round) {
        const std::vector<int>& sends = orders[round];
        const std::string dog = "o" + std::to_string(round);
        std::string trace;
        for (int i : sends) trace += std::to_string(i);
        SCOPED_TRACE("send order " + trace);
        // For the order 2, 0, 1 the reports are stamped 11:02, 11:00 and 11:01, and machine 2
        // sends first. Its report must stand although it is the latest by the clock, so arrival
        // counts, not time.
        for (std::size_t k = 0; k < sends.size(); ++k) {
            // Each reports a minute after the one before, in the order of the table.
            pinNow(kDropStart.addSecs(60 * sends[k]));
            const Report& r = reports[sends[k]];
            // Nobody has synced this round yet, so each machine still sees the dog as running and
            // accepts its own report.
            ASSERT_TRUE(dropOffline(*machines[sends[k]], dog, r.reason, r.checkpoint));
        }
        for (int i : sends) runSync(*machines[i]);
        // Two passes, so that whatever a later machine still sends in the first one reaches the
        // earlier machines in the second.
        for (int pass = 0; pass < 2; ++pass)
            for (auto& m : machines) runSync(*m);

        const std::string eventPath = "kennels/k1/raceEvents/" + dropEventId("r1", dog);
        ASSERT_TRUE(cloud.emu().doc(eventPath).has_value());
        const Doc event = Doc::parse(cloud.emu().doc(eventPath)->dump());
        const Doc record = Doc::parse(cloud.emu().doc("kennels/k1/raceDogs/r1__" + dog)->dump());
        // The first report to reach the cloud stands.
        const Report& first = reports[sends[0]];
        EXPECT_EQ(event["reason"], first.reason);
        // An empty checkpoint becomes a JSON null, not an empty string, in both the event and the
        // start record.
        const Doc cp = *first.checkpoint ? Doc(first.checkpoint) : Doc();
        EXPECT_EQ(event["checkpointId"], cp);
        EXPECT_EQ(record["dropped"], true);
        EXPECT_EQ(record["dropCheckpointId"], cp);
        EXPECT_EQ(record["distanceCompleted"], std::string(first.checkpoint) == "cp1" ? Doc(20) : std::string(first.checkpoint) == "cp2" ? Doc(40) : Doc());
        EXPECT_EQ(record["startedAt"], 1741431600000LL);

        std::size_t drops = 0, lines = 0;
        // All rounds share race r1, so the events of earlier dogs are in this list too and each
        // count has to check the dog.
        for (const Doc& ev : serverDocs("raceEvents", "raceId", "r1")) {
            drops += ev.value("kind", std::string()) == "drop" && ev.value("dogId", std::string()) == dog;
            if (ev.value("action", std::string()) == "dogdrop" && ev["after"].value("dogId", std::string()) == dog) {
                ++lines;
                EXPECT_EQ(ev["by"], event["by"]) << "the change-log line is the standing drop's";
            }
        }
        EXPECT_EQ(drops, 1u);
        EXPECT_EQ(lines, 1u);
        const auto care = serverDocs("care", "dogId", dog);
        if (isManager(first.role)) {
            ASSERT_EQ(care.size(), 1u);
            EXPECT_EQ(care[0]["createdBy"], event["by"]);
            // The place is the checkpoint's name, or a dash without one. The comma in the search
            // text makes sure the name ends there.
            const std::string place = std::string(first.checkpoint) == "cp1" ? "Alta" : std::string(first.checkpoint) == "cp2" ? "Karasjok" : "–";
            EXPECT_NE(care[0].value("note", std::string()).find("Checkpoint " + place + ","), std::string::npos) << care[0].dump();
        } else {
            EXPECT_TRUE(care.empty()) << "a guide's drop leaves no care entry";
        }

        // Every machine shows that one drop, and nothing is left waiting or refused.
        for (std::size_t i = 0; i < machines.size(); ++i) {
            SCOPED_TRACE("machine " + std::to_string(i));
            const DropMachine& m = *machines[i];
            EXPECT_EQ(m.repo->pending(), 0);
            EXPECT_EQ(m.repo->rejected(), 0);
            // These four ids depend only on race and dog, so the documents can be looked up
            // without knowing whose report won.
            for (const auto& [coll, id] : {std::pair<std::string, std::string>{"raceEvents", dropEventId("r1", dog)},
                                           {"raceEvents", dropLogId("r1", dog)},
                                           {"raceDogs", "r1__" + dog},
                                           {"care", dropCareId("r1", dog)}}) {
                const auto server = cloud.emu().doc("kennels/k1/" + coll + "/" + id);
                const auto local = held(m, coll, id);
                // Absence must agree as well: after a guide's report stands, a manager's machine
                // may not keep the care entry it wrote for its own drop.
                ASSERT_EQ(server.has_value(), local.has_value()) << coll << "/" << id;
                if (server) {
                    // Parsing both sides into plain nlohmann::json gives them one type and makes
                    // the comparison independent of key order.
                    EXPECT_EQ(nlohmann::json::parse(server->dump()), nlohmann::json::parse(local->dump())) << coll << "/" << id;
                }
            }
        }
    }
}

TEST_F(RaceDropSyncTest, ADropUnderAnIdTakenByAnotherEntryIsRefusedNotDone) {
    cloud.emu().faults.rules = false;  // as if the cloud let the guide take the id first
    // Both start before the ids are taken. Only this one syncs again before dropping, so it drops
    // with the foreign entries in its store while the other learns of them when sending.
    auto pulled = started(Role::admin);
    auto unaware = started(Role::guide);
    const auto guide = cloud.signedIn("taker@example.org");
    tests::run(guide->createDoc("kennels/k1/raceEvents/" + dropEventId("r1", "d1"),
                         Doc{{"raceId", "r1"}, {"kind", "note"}, {"type", "Other"}, {"text", "meins"}, {"ts", 1}, {"by", guide->uid()}}));
    // And the drop's care entry as an entry of another kind.
    tests::run(guide->createDoc("kennels/k1/care/" + dropCareId("r1", "d1"),
                                Doc{{"dogId", "d1"}, {"type", "Sonstiges"}, {"date", "2025-03-08"}, {"recurrence", "none"},
                                    {"note", "Impfung"}, {"createdBy", guide->uid()}}));
    runSync(*pulled);
    ASSERT_TRUE(pulled->repo->collection("raceEvents").count(dropEventId("r1", "d1")));

    for (DropMachine* m : {pulled.get(), unaware.get()}) {
        SCOPED_TRACE(roleName(m->repo->membership().role));
        // The first machine already holds an event under the drop's id, yet the drop goes through
        // locally, so the kind of the entry counts and not just its id.
        EXPECT_TRUE(dropOffline(*m, "d1", "Lameness", "cp1")) << "the note is no drop of the dog";
        runSync(*m);
        EXPECT_EQ(m->repo->pending(), 0);
        // The drop event, and what belongs to it, wait among the refused writes.
        std::set<std::string> refused;
        // A set keyed by collection and id, so several refused writes to one document count once.
        for (const RejectedOp& op : m->repo->rejectedOps()) refused.insert(op.coll + "/" + op.id);
        EXPECT_TRUE(refused.count("raceEvents/" + dropEventId("r1", "d1")));
        EXPECT_TRUE(refused.count("raceDogs/r1__d1"));
        EXPECT_TRUE(refused.count("raceEvents/" + dropLogId("r1", "d1")));
        // Only a manager's drop writes a care entry, so a guide's machine has none to be refused.
        EXPECT_EQ(refused.count("care/" + dropCareId("r1", "d1")), isManager(m->repo->membership().role) ? 1u : 0u);
        EXPECT_FALSE(m->repo->error().empty());
        // Nothing of it landed.
        EXPECT_EQ(Doc::parse(cloud.emu().doc("kennels/k1/raceEvents/" + dropEventId("r1", "d1"))->dump())["kind"], "note");
        // The start record stays undropped along with the rest, so the drop is refused as a whole,
        // and the second machine meets the same state in the cloud as the first.
        EXPECT_EQ(Doc::parse(cloud.emu().doc("kennels/k1/raceDogs/r1__d1")->dump())["dropped"], false);
        EXPECT_FALSE(cloud.emu().doc("kennels/k1/raceEvents/" + dropLogId("r1", "d1")).has_value());
        EXPECT_EQ(Doc::parse(cloud.emu().doc("kennels/k1/care/" + dropCareId("r1", "d1"))->dump())["note"], "Impfung");
    }
}
