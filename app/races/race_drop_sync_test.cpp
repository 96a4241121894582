// The same dog dropped from a race on two offline machines: after both have
// sent, the server holds one drop, one change-log line and one care entry.
#include "races/race_store.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "testing/cloud_machine.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::races;

namespace {

const QDateTime kDropStart(QDate(2025, 3, 8), QTime(11, 0), Qt::UTC);

using DropMachine = tests::CloudMachine;

struct RaceDropSyncTest : ::testing::Test {
    tests::LocalCloud cloud;
    int machines = 0;

    RaceDropSyncTest() {
        pinNow(kDropStart);
        setKennelId("k1");
        cloud.emu().seed("kennels/k1/races/r1", {{"name", "Finnmark"}, {"status", "Laufend"}});
        for (const char* dog : {"d1", "d2"}) {
            cloud.emu().seed(std::string("kennels/k1/dogs/") + dog, {{"name", std::string("Nova ") + dog}});
            cloud.emu().seed(std::string("kennels/k1/raceDogs/r1__") + dog,
                             {{"raceId", "r1"}, {"dogId", dog}, {"dropped", false}, {"distanceCompleted", nullptr}});
        }
    }
    ~RaceDropSyncTest() override {
        pinNow(std::nullopt);
        resetKennelId();
    }

    std::unique_ptr<DropMachine> started(Role role) {
        return tests::startCloudMachine(cloud, "k1", role, "drop" + std::to_string(++machines) + "@example.org");
    }
    static void runSync(DropMachine& m) { tests::syncMachine(m); }
    // Dropped with no kennel open, so no run starts and the writes wait in the outbox.
    static bool dropOffline(DropMachine& m, const std::string& dogId, const char* reason) {
        setKennelId("");
        DropInput drop;
        drop.dogId = dogId;
        drop.date = isoDay(now());
        drop.time = "12:00";
        drop.reason = reason;
        drop.handoverTo = "Handler";
        drop.pickupStatus = "WAITING";
        const Doc race = m.repo->collection("races").at("r1");
        const bool done = raceDogDrop(*m.repo, "r1", race, drop, nullptr);
        setKennelId("k1");
        return done;
    }

    // Server documents of a collection matching a field value.
    std::vector<Doc> serverDocs(const std::string& coll, const std::string& key, const std::string& value) {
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
        auto a = started(c.first);
        auto b = started(c.second);
        ASSERT_TRUE(a->repo->collection("raceDogs").count(std::string("r1__") + c.dog));
        ASSERT_TRUE(dropOffline(*a, c.dog, "Lameness"));
        ASSERT_TRUE(dropOffline(*b, c.dog, "Fatigue"));
        // On one machine a second report of the same dog writes nothing.
        EXPECT_FALSE(dropOffline(*b, c.dog, "Other"));

        runSync(*a);
        runSync(*b);
        for (DropMachine* m : {a.get(), b.get()}) {
            EXPECT_EQ(m->repo->pending(), 0);
            // (The start record is the managers' to change.)
            if (isManager(m->repo->membership().role)) {
                EXPECT_EQ(m->repo->rejected(), 0);
            }
        }

        const auto drops = serverDocs("raceEvents", "dogId", c.dog);
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0]["kind"], "drop");
        EXPECT_EQ(drops[0]["reason"], "Lameness") << "the first report stands";
        std::size_t lines = 0;
        for (const Doc& ev : serverDocs("raceEvents", "kind", "log"))
            lines += ev.value("action", std::string()) == "dogdrop" && ev["after"].value("dogId", std::string()) == c.dog;
        EXPECT_EQ(lines, 1u);
        EXPECT_EQ(serverDocs("care", "dogId", c.dog).size(), 1u);
        EXPECT_EQ(Doc::parse(cloud.emu().doc(std::string("kennels/k1/raceDogs/r1__") + c.dog)->dump())["dropped"], true);

        // After a pull both machines show the one drop.
        runSync(*a);
        runSync(*b);
        for (DropMachine* m : {a.get(), b.get()}) {
            std::size_t held = 0;
            for (const auto& [id, ev] : m->repo->collection("raceEvents"))
                held += ev.value("kind", std::string()) == "drop" && ev.value("dogId", std::string()) == c.dog;
            EXPECT_EQ(held, 1u);
            EXPECT_EQ(m->repo->collection("raceEvents").at(dropEventId("r1", c.dog))["reason"], "Lameness");
        }
    }
}
