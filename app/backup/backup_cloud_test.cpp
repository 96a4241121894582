// A kennel admin restores a backup against the local cloud with its access
// rules on: documents other members wrote come back as they were, their
// authors unchanged, and every write of the restore is accepted.
#include "backup/backup.h"

#include "core/firebase_rest.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;

namespace {

struct RestoreMachine {
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
};

struct BackupCloudTest : ::testing::Test {
    tests::LocalCloud cloud;

    BackupCloudTest() { setKennelId("k1"); }
    ~BackupCloudTest() override { resetKennelId(); }

    std::unique_ptr<RestoreMachine> machine(Role role, const std::string& email) {
        auto m = std::make_unique<RestoreMachine>();
        m->rest = cloud.signedIn(email);
        const std::string uid = m->rest->uid();
        cloud.emu().seed("kennels/k1/members/" + uid,
                         {{"role", roleName(role)}, {"active", true}, {"perms", emulator::Json::array()}, {"name", email}});
        m->store = LocalStore::open("k1", uid, tests::tempDir(QString::fromStdString("restorecloud" + uid)));
        Membership ms;
        ms.role = role;
        ms.active = true;
        ms.name = email;
        m->repo = std::make_unique<DogRepository>(m->rest.get(), m->store.get(), ms, uid, email);
        m->repo->start();
        settleRestore(*m->repo);
        return m;
    }
    static void settleRestore(DogRepository& repo) {
        ASSERT_TRUE(tests::waitUntil([&] { return !repo.syncing(); }, std::chrono::seconds(20)));
    }
    static void syncRestore(DogRepository& repo) {
        settleRestore(repo);
        tests::run(repo.sync(true));
        settleRestore(repo);
    }
    static void expectNothingRefused(DogRepository& repo) {
        EXPECT_EQ(repo.rejected(), 0);
        for (const auto& op : repo.store()->rejectedOps()) ADD_FAILURE() << "refused: " << op.coll << "/" << op.id;
        EXPECT_EQ(repo.store()->pendingCount(), 0);
    }
};

}  // namespace

TEST_F(BackupCloudTest, AdminRestoresDocumentsOtherMembersCreated) {
    auto am = machine(Role::admin, "boss@example.org");
    auto gm = machine(Role::guide, "guide@example.org");
    DogRepository& boss = *am->repo;
    DogRepository& guide = *gm->repo;
    const std::string guideUid = guide.uid();

    boss.save(std::nullopt, Doc::parse(R"({"name":"Fee","gender":"Hündin"})"));
    syncRestore(boss);
    syncRestore(guide);
    const std::string run = guide.add("trainings", Doc{{"kind", "Training"}, {"date", "2026-03-01"}, {"status", "durchgeführt"},
                                                       {"dogIds", Doc::array()}, {"createdBy", guideUid}});
    const std::string note = guide.add("notes", Doc{{"text", "Futter bestellen"}, {"by", guideUid}, {"createdBy", guideUid}});
    syncRestore(guide);
    expectNothingRefused(guide);

    syncRestore(boss);
    ASSERT_TRUE(boss.collection("trainings").count(run));
    ASSERT_TRUE(boss.collection("notes").count(note));
    const Doc backup = backup::buildBackup(boss.allData(), boss.uid(), "k1", "manual", "", QDateTime::currentDateTimeUtc());

    // The guide drops both; the admin's machine follows.
    guide.removeDoc("trainings", run);
    guide.removeDoc("notes", note);
    syncRestore(guide);
    expectNothingRefused(guide);
    syncRestore(boss);
    ASSERT_FALSE(boss.collection("trainings").count(run));
    ASSERT_FALSE(boss.collection("notes").count(note));

    const backup::RestorePlan plan = backup::planRestore(backup["data"], boss.allData());
    ASSERT_EQ(plan.items.size(), 2u);
    for (const auto& item : plan.items) boss.restoreDoc(item.collection, item.id, item.doc);
    boss._changed();
    syncRestore(boss);
    expectNothingRefused(boss);

    // Back in the cloud with their author as written: the guide sees them again.
    syncRestore(guide);
    ASSERT_TRUE(guide.collection("trainings").count(run));
    EXPECT_EQ(guide.collection("trainings").at(run)["createdBy"], guideUid);
    ASSERT_TRUE(guide.collection("notes").count(note));
    EXPECT_EQ(guide.collection("notes").at(note)["by"], guideUid);
}

// A member without the manager right still cannot write a document in another member's name.
TEST_F(BackupCloudTest, GuideCannotCreateInAnotherMembersName) {
    auto am = machine(Role::admin, "boss@example.org");
    auto gm = machine(Role::guide, "guide@example.org");
    DogRepository& guide = *gm->repo;
    guide.put("notes", "n1", Doc{{"text", "x"}, {"by", am->repo->uid()}, {"createdBy", am->repo->uid()}});
    syncRestore(guide);
    EXPECT_EQ(guide.store()->rejectedCount(), 1);
}
