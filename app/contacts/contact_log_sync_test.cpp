// Log entries written on two machines before they synchronise, against the local cloud.
#include "contacts/contact_log.h"

#include "core/firebase_rest.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace zelvori;
using emulator::Json;

namespace {

// One signed-in member with a local copy of the kennel. The repository holds plain pointers to
// rest and store, so it is declared last and destroyed first.
struct Machine {
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
};

// The kennel id is global state, set for each test and reset after it. The cloud belongs to the
// fixture and outlives the machines, which are locals of the test bodies.
struct LogSync : ::testing::Test {
    tests::LocalCloud cloud;
    // Gives each machine its own address, and with it its own account.
    int count = 0;

    LogSync() { setKennelId("k1"); }
    ~LogSync() override { resetKennelId(); }

    // Signing in comes first, because the uid names the member document and the store's directory.
    // The role is given twice, to the cloud and to the repository, so that both know the member as
    // a manager. A directory for each uid keeps the two local copies apart.
    std::unique_ptr<Machine> manager() {
        auto m = std::make_unique<Machine>();
        const std::string email = "m" + std::to_string(++count) + "@example.org";
        m->rest = cloud.signedIn(email);
        cloud.emu().seed("kennels/k1/members/" + m->rest->uid(), Json{{"role", "kennelmanager"}, {"active", true}, {"name", email}});
        m->store = LocalStore::open("k1", m->rest->uid(), tests::tempDir(QString::fromStdString("clog" + m->rest->uid())));
        Membership ms;
        ms.role = Role::kennelmanager;
        ms.active = true;
        m->repo = std::make_unique<DogRepository>(m->rest.get(), m->store.get(), ms, m->rest->uid(), email);
        return m;
    }
    // Waits for a running synchronisation, then runs one more to take in what came meanwhile. A
    // timeout fails the test but leaves only this function, so the caller goes on.
    static void settle(Machine& m) {
        ASSERT_TRUE(tests::waitUntil([&] { return !m.repo->syncing(); }, std::chrono::seconds(20)));
        tests::run(m.repo->sync(true));
    }
    // Needs a settle first: until c1 has arrived in the local copy, at() has nothing to return.
    static const Doc& contact(Machine& m) { return m.repo->collection("contacts").at("c1"); }
    // In id order: which machine's write reaches the server first decides the stored order.
    static std::vector<std::string> logIds(const Doc& c) {
        std::vector<std::string> out;
        for (const auto& e : contacts::contactLog(c)) out.push_back(str(e, "id"));
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(LogSync, EntriesAddedAndRemovedOnTwoMachinesAllCount) {
    auto a = manager();
    auto b = manager();
    cloud.emu().seed("kennels/k1/contacts/c1",
                     Json::parse(R"({"name":"Tierklinik Nord","type":"clinic","log":[
                        {"id":"l1","date":"2025-01-10","type":"Impfung","dogId":"","note":"alt"},
                        {"id":"l2","date":"2025-02-10","type":"Tierarzt","dogId":"","note":"auch alt"}]})"));
    settle(*a);
    settle(*b);
    ASSERT_EQ(logIds(contact(*a)).size(), 2u);
    ASSERT_EQ(logIds(contact(*b)).size(), 2u);

    // Both write from the same copy: a adds l3 and removes l1, b adds l4 and removes l2.
    a->repo->patch("contacts", "c1", contacts::logPatch(contact(*a), contacts::logAdded(contact(*a), "2025-03-01", "", "l3", "a", "Tierarzt")), false);
    // The contact is read anew for each patch, so the new log and its base come from the same
    // state.
    a->repo->patch("contacts", "c1", contacts::logPatch(contact(*a), contacts::logRemoved(contact(*a), "l1")), false);
    b->repo->patch("contacts", "c1", contacts::logPatch(contact(*b), contacts::logAdded(contact(*b), "2025-03-02", "", "l4", "b", "Impfung")), false);
    b->repo->patch("contacts", "c1", contacts::logPatch(contact(*b), contacts::logRemoved(contact(*b), "l2")), false);
    // a sends its changes, b merges its own into them, and the second round for a fetches the
    // result. Of l1 to l4, each machine removed one old entry and added one new one, which leaves
    // l3 and l4.
    settle(*a);
    settle(*b);
    settle(*a);

    const auto server = cloud.emu().doc("kennels/k1/contacts/c1");
    ASSERT_TRUE(server);
    // The emulator has its own JSON type; the round trip through text makes it a Doc.
    EXPECT_EQ(logIds(Doc::parse(server->dump())), (std::vector<std::string>{"l3", "l4"}));
    EXPECT_EQ(logIds(contact(*a)), (std::vector<std::string>{"l3", "l4"}));
    EXPECT_EQ(logIds(contact(*b)), (std::vector<std::string>{"l3", "l4"}));
    // The base only helps the merge and must not end up in the stored contact.
    EXPECT_FALSE(server->contains("__logBase"));
    // Two writes to the same field must merge without either being refused.
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ(b->repo->rejected(), 0);
    // No clash is reported for the log.
    for (const auto& n : b->repo->notices()) EXPECT_EQ(n.find("Feld log"), std::string::npos) << n;
}

TEST_F(LogSync, AWholeLogWrittenAgainstTheStoredBase) {
    // One write each, without the log it came from: the stored base tells what changed.
    auto a = manager();
    auto b = manager();
    cloud.emu().seed("kennels/k1/contacts/c1", Json::parse(R"({"name":"Hof","log":[{"id":"l1","date":"2025-01-10","type":"Sonstige"}]})"));
    settle(*a);
    settle(*b);
    a->repo->patch("contacts", "c1", Doc{{"log", contacts::logAdded(contact(*a), "2025-03-01", "", "l2", "", "Tierarzt")}}, false);
    // b's new log is empty, as l1 was its only entry. Written over the server's log as it stands,
    // it would also delete the l2 that a has just added.
    b->repo->patch("contacts", "c1", Doc{{"log", contacts::logRemoved(contact(*b), "l1")}}, false);
    settle(*a);
    settle(*b);
    // Without this round a would still show the state from before b's removal.
    settle(*a);
    EXPECT_EQ(logIds(contact(*a)), (std::vector<std::string>{"l2"}));
    EXPECT_EQ(logIds(contact(*b)), (std::vector<std::string>{"l2"}));
}
