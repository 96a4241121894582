// A guide holding the breeding permission adopts a pup and later carries a
// new weighing and health entry over, against the local cloud with its
// access rules on: every write of the adoption must be accepted.
#include "breeding/br_adopt.h"
#include "breeding/br_pups.h"
#include "breeding/breeding.h"

#include "core/firebase_rest.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

// One signed-in device with its own connection, store and repository. The repository holds raw
// pointers to the other two, so it is declared last and destroyed first.
struct AdoptMachine {
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
};

struct AdoptCloudTest : ::testing::Test {
    tests::LocalCloud cloud;

    // The kennel id is process-wide and has to match the k1 in the seeded member path and in the
    // local stores.
    AdoptCloudTest() { setKennelId("k1"); }
    ~AdoptCloudTest() override { resetKennelId(); }

    // Signs in, seeds the member document, opens a store and starts a repository, in that order:
    // the uid from the sign-in names both the document and the store directory, and the membership
    // has to be in the cloud before the first sync is checked against it.
    std::unique_ptr<AdoptMachine> machine(Role role, const std::string& email, std::vector<std::string> perms) {
        auto m = std::make_unique<AdoptMachine>();
        m->rest = cloud.signedIn(email);
        const std::string uid = m->rest->uid();
        emulator::Json permList = emulator::Json::array();
        for (const auto& p : perms) permList.push_back(p);
        cloud.emu().seed("kennels/k1/members/" + uid,
                         {{"role", roleName(role)}, {"active", true}, {"perms", permList}, {"name", email}});
        m->store = LocalStore::open("k1", uid, tests::tempDir(QString::fromStdString("adoptcloud" + uid)));
        // The same role and permissions as in the seeded document, so the local right to edit and
        // the cloud's rules agree. perms is moved here, so the copy into permList has to come
        // earlier.
        Membership ms;
        ms.role = role;
        ms.active = true;
        ms.name = email;
        ms.perms = std::move(perms);
        m->repo = std::make_unique<DogRepository>(m->rest.get(), m->store.get(), ms, uid, email);
        m->repo->start();
        settle(*m->repo);
        return m;
    }
    // A fatal assertion needs a function returning void, which is why the wait is not written
    // inside machine. A timeout ends only this function; the caller carries on.
    static void settle(DogRepository& repo) {
        ASSERT_TRUE(tests::waitUntil([&] { return !repo.syncing(); }, std::chrono::seconds(20)));
    }
    // Waits before and after, so the forced sync does not overlap one already running and its
    // results are in when the caller goes on.
    static void sync(DogRepository& repo) {
        settle(repo);
        tests::run(repo.sync(true));
        settle(repo);
    }
    static void expectAllAccepted(DogRepository& repo) {
        EXPECT_EQ(repo.rejected(), 0);
        EXPECT_EQ(repo.store()->rejectedCount(), 0);
        for (const auto& op : repo.store()->rejectedOps()) ADD_FAILURE() << "refused: " << op.coll << "/" << op.id;
        // Without this check, writes still waiting to be sent would pass as accepted.
        EXPECT_EQ(repo.store()->pendingCount(), 0);
    }
};

}  // namespace

TEST_F(AdoptCloudTest, GuideWithBreedingPermissionAdoptsAndResyncsWithEveryWriteAccepted) {
    auto bm = machine(Role::admin, "boss@example.org", {});
    // The guide role is paired with the breeding permission, which brWriteAdoption requires before
    // it writes anything.
    auto gm = machine(Role::guide, "guide@example.org", {"breeding"});
    DogRepository& boss = *bm->repo;
    DogRepository& guide = *gm->repo;

    const std::string fee = boss.save(std::nullopt, Doc::parse(R"({"name":"Fee","gender":"Hündin"})"));
    boss.put("brLit", "L1", Doc::parse(R"({"name":"W","damId":")" + fee + R"(","birth":"2026-01-10"})"));
    // The fixed ids p1 and h1 return in the ids of the care documents checked at the end. The
    // entry h1 has a next date, so it leads to two of them.
    boss.put("brPups", "p1", Doc::parse(R"({"litterId":"L1","tempId":"W-1","name":"Aki","status":"reserved","birthWeight":450,)"
                                        R"("weights":[{"id":"w1","date":"2026-02-01","g":1500}],)"
                                        R"("health":[{"id":"h1","type":"Impfung","date":"2026-02-02","note":"","next":"2026-02-23"}],"dogId":""})"));
    boss.put("brDocs", "doc1", Doc::parse(R"({"ownerKind":"pup","ownerId":"p1","dogId":"","title":"Impfpass"})"));
    sync(boss);
    expectAllAccepted(boss);

    sync(guide);
    // The guide starts with its own empty store, so the pup can only have come through the cloud.
    ASSERT_TRUE(guide.collection("brPups").count("p1"));
    ASSERT_TRUE(brCanEdit(guide.membership()));
    const BrData data = brDataOf(guide);
    ASSERT_FALSE(brAdoptError(data, "p1"));
    const std::string dogId = brAdoptionDogId(data, "p1");
    ASSERT_TRUE(brWriteAdoption(guide, "p1", dogId, brBuildAdoption(data, "p1", guide.uid(), dogId)));

    // Later a weighing and a health entry, carried over by the re-sync.
    Doc pup = guide.collection("brPups").at("p1");
    // Appended to a copy of the whole lists, which the patch then writes back. w1 and h1 are still
    // in them, so the sync has to skip what the adoption already carried over.
    pup["weights"].push_back(Doc{{"id", "w2"}, {"date", "2026-03-01"}, {"g", 2500}});
    pup["health"].push_back(Doc{{"id", "h2"}, {"type", "Wurmkur"}, {"date", "2026-03-01"}, {"note", ""}});
    guide.patch("brPups", "p1", Doc{{"weights", pup["weights"]}, {"health", pup["health"]}});
    brSyncPupToDog(guide, "p1");
    sync(guide);
    expectAllAccepted(guide);

    // What the guide wrote arrived as written.
    sync(boss);
    ASSERT_TRUE(boss.dogs().count(dogId));
    EXPECT_EQ(boss.dogs().at(dogId)["weight"], 2.5);
    // The birth weight, w1 and w2. The older two must not be added again by the sync, and the
    // newest, 2500 g, gives the dog's weight of 2.5 kg.
    EXPECT_EQ(boss.dogs().at(dogId)["weightLog"].size(), 3u);
    // h1 gives one entry for itself and one ending in -n for its next date; h2 has no next date
    // and gives just one.
    for (const char* care : {"bc-p1-h1", "bc-p1-h1-n", "bc-p1-h2"}) EXPECT_TRUE(boss.collection("care").count(care)) << care;
    // The pup and its document both point to the new dog, so the patches that follow the save
    // arrived too.
    EXPECT_EQ(boss.collection("brPups").at("p1")["dogId"], dogId);
    EXPECT_EQ(boss.collection("brDocs").at("doc1")["dogId"], dogId);
}
