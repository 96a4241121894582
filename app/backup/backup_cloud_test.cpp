// A kennel admin restores a backup against the local cloud with its access
// rules on: documents other members wrote come back as they were, their
// authors unchanged, and every write of the restore is accepted.
#include "backup/backup.h"

#include "core/firebase_rest.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "emulator_fixture.h"
#include "testing/cloud_machine.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;

namespace {

struct BackupCloudTest : ::testing::Test {
    tests::LocalCloud cloud;

    BackupCloudTest() { setKennelId("k1"); }
    ~BackupCloudTest() override { resetKennelId(); }

    std::unique_ptr<tests::CloudMachine> machine(Role role, const std::string& email) { return machineOn(cloud, role, email); }
    static std::unique_ptr<tests::CloudMachine> machineOn(tests::LocalCloud& cloud, Role role, const std::string& email) {
        return tests::startCloudMachine(cloud, "k1", role, email);
    }
    // Writes the plan's documents back as the backup page does.
    static void restorePlanned(DogRepository& repo, const backup::RestorePlan& plan) {
        repo.beginRestore();
        repo.restoreDocs(plan.items);
        repo.endRestore();
        repo._changed();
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
    const backup::Backup backup = backup::buildBackup(boss.allData(), boss.uid(), "k1", "manual", "", QDateTime::currentDateTimeUtc());

    // The guide drops both; the admin's machine follows.
    guide.removeDoc("trainings", run);
    guide.removeDoc("notes", note);
    syncRestore(guide);
    expectNothingRefused(guide);
    syncRestore(boss);
    ASSERT_FALSE(boss.collection("trainings").count(run));
    ASSERT_FALSE(boss.collection("notes").count(note));

    const backup::RestorePlan plan = backup::planRestore(backup.data, boss.allData());
    ASSERT_EQ(plan.items.size(), 2u);
    restorePlanned(boss, plan);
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

namespace {

// Every document of the backup, as the cloud holds it now under kennel k1.
void expectCloudHolds(tests::LocalCloud& cloud, const backup::Backup& backup) {
    for (const auto& [coll, docs] : backup.data)
        for (const auto& [id, doc] : docs) {
            SCOPED_TRACE(coll + "/" + id);
            const auto held = cloud.emu().doc("kennels/k1/" + coll + "/" + id);
            ASSERT_TRUE(held.has_value());
            EXPECT_EQ(nlohmann::json::parse(held->dump()), nlohmann::json::parse(doc.dump()));
        }
}

}  // namespace

// Members write, read and delete after the backup; the admin's restore brings
// back every document of the backup as it was, without a refused write, and
// does so again into a cloud that never held any of them.
TEST_F(BackupCloudTest, ARestoreAfterDeletionsBySeveralMembersBringsBackTheWholeBackup) {
    auto am = machine(Role::admin, "boss@example.org");
    auto km = machine(Role::kennelmanager, "km@example.org");
    auto gm = machine(Role::guide, "guide@example.org");
    auto vm = machine(Role::vet, "vet@example.org");
    auto dm = machine(Role::doghandler, "handler@example.org");
    DogRepository& boss = *am->repo;
    DogRepository& guide = *gm->repo;
    DogRepository& vet = *vm->repo;
    DogRepository& handler = *dm->repo;
    const std::string g = guide.uid(), v = vet.uid(), h = handler.uid();

    const std::string dog = boss.save(std::nullopt, Doc::parse(R"({"name":"Fee","gender":"Hündin"})"));
    syncRestore(boss);
    const std::string run = guide.add("trainings", Doc{{"kind", "Training"}, {"date", "2026-03-01"}, {"status", "durchgeführt"},
                                                       {"dogIds", Doc::array({dog})}, {"createdBy", g}});
    const std::string note = guide.add("notes", Doc{{"text", "Futter bestellen"}, {"by", g}});
    const std::string message = guide.add("messages", Doc{{"from", g}, {"to", "all"}, {"text", "Hallo"}, {"readBy", Doc::object()}});
    const std::string quick = guide.add("quicknotes", Doc{{"text", "Leine flicken"}, {"by", g}});
    const std::string leave = guide.add("leaveRequests", Doc{{"uid", g}, {"kind", "vacation"}, {"from", "2026-04-01"},
                                                             {"to", "2026-04-03"}, {"status", "pending"}});
    const std::string seen = guide.add("observations", Doc{{"dogId", dog}, {"text", "lahmt"}, {"reportedBy", g}, {"resolved", false}});
    syncRestore(guide);
    const std::string care = vet.add("care", Doc{{"dogId", dog}, {"type", "Medikament"}, {"date", "2026-03-01"}, {"recurrence", "daily"},
                                                 {"createdBy", v}, {"assignee", h}});
    syncRestore(vet);
    syncRestore(handler);
    ASSERT_TRUE(handler.giveMed(false, care, "2026-03-02", handler.membership().name, h));
    syncRestore(handler);
    for (auto* m : {gm.get(), vm.get(), dm.get()}) expectNothingRefused(*m->repo);

    syncRestore(boss);
    backup::Backup backup = backup::buildBackup(boss.allData(), boss.uid(), "k1", "manual", "", QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(backup::documentsOf(backup.data, "messages").count(message));
    ASSERT_TRUE(backup::documentsOf(backup.data, "medLog").size() >= 1u);
    ASSERT_TRUE(backup::documentsOf(backup.data, "observations").count(seen));

    // After the backup: the vet reads the message, the guide removes its own
    // documents, a kennel manager turns the leave request down and removes it.
    syncRestore(vet);
    vet.patch("messages", message, Doc{{"readBy", Doc{{v, true}}}});
    syncRestore(vet);
    syncRestore(guide);
    for (const auto& [coll, id] : {std::pair{"trainings", run}, {"notes", note}, {"messages", message}, {"quicknotes", quick}})
        guide.removeDoc(coll, id);
    syncRestore(guide);
    syncRestore(*km->repo);
    km->repo->patch("leaveRequests", leave, Doc{{"status", "rejected"}});
    km->repo->removeDoc("leaveRequests", leave);
    syncRestore(*km->repo);
    for (auto* m : {gm.get(), vm.get(), km.get()}) expectNothingRefused(*m->repo);
    syncRestore(boss);
    ASSERT_FALSE(boss.collection("notes").count(note));

    const backup::RestorePlan plan = backup::planRestore(backup.data, boss.allData());
    // The run, the note, the message (its read mark) and the leave request; the
    // guide's quick note was never the admin's to see, so no backup holds it.
    EXPECT_EQ(plan.items.size(), 4u);
    restorePlanned(boss, plan);
    syncRestore(boss);
    expectNothingRefused(boss);
    expectCloudHolds(cloud, backup);
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/restores/" + boss.uid()).has_value());

    // A cloud that never held the kennel's documents: the admin restores the whole backup into it.
    tests::LocalCloud fresh;
    auto nm = machineOn(fresh, Role::admin, "boss@example.org");
    DogRepository& again = *nm->repo;
    const backup::RestorePlan all = backup::planRestore(backup.data, again.allData());
    restorePlanned(again, all);
    syncRestore(again);
    expectNothingRefused(again);
    expectCloudHolds(fresh, backup);
}
