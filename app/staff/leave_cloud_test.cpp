// Leave requests and absences between two machines over the local cloud:
// what a guide and a manager may fetch and write there.
#include "staff/absences.h"
#include "staff/leave.h"

#include "core/firebase_rest.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "emulator_fixture.h"
#include "testing/cloud_machine.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::staff;

namespace {

// Holds one local cloud per test and lets several machines join it under the same kennel. The
// kennel id is global state: the constructor sets it before any machine starts, and the destructor
// resets it for later tests.
struct LeaveCloudTest : ::testing::Test {
    tests::LocalCloud cloud;

    LeaveCloudTest() { setKennelId("k1"); }
    ~LeaveCloudTest() override { resetKennelId(); }

    std::unique_ptr<tests::CloudMachine> machine(Role role, const std::string& email) {
        return tests::startCloudMachine(cloud, "k1", role, email);
    }
    // Waits up to 20 seconds for a sync already under way, then runs a full one to its end. A
    // failed wait leaves only this helper, not the calling test.
    static void sync(DogRepository& repo) {
        ASSERT_TRUE(tests::waitUntil([&] { return !repo.syncing(); }, std::chrono::seconds(20)));
        tests::run(repo.sync(true));
    }
};

}  // namespace

TEST_F(LeaveCloudTest, GuidePullsItsOwnRequestsAndKindsAfterApproval) {
    auto bm = machine(Role::admin, "boss@example.org");
    auto gm = machine(Role::guide, "guide@example.org");
    auto cm = machine(Role::guide, "colleague@example.org");
    DogRepository& boss = *bm->repo;
    DogRepository& guide = *gm->repo;
    DogRepository& colleague = *cm->repo;

    const std::string mine = submitLeave(guide, "2030-03-10", "sick", "Gustav", "Fieber", "2030-03-12", guide.uid());
    const std::string theirs =
        submitLeave(colleague, "2030-03-10", "vacation", "Cora", "", "2030-03-11", colleague.uid());
    // Order matters: both guides must push their requests before the boss syncs, or the boss has
    // nothing to approve.
    sync(guide);
    sync(colleague);
    sync(boss);
    ASSERT_EQ(boss.collection("leaveRequests").size(), 2u);

    const auto absenceId = approveLeave(boss, mine, boss.uid(), boss.membership().name);
    ASSERT_TRUE(absenceId);
    ASSERT_TRUE(approveLeave(boss, theirs, boss.uid(), boss.membership().name));
    // Sends the approvals and absences up; the zero counts below show the server accepted every
    // write.
    sync(boss);
    EXPECT_EQ(boss.rejected(), 0);
    EXPECT_EQ(boss.store()->rejectedCount(), 0);

    sync(guide);
    EXPECT_TRUE(guide.error().empty()) << guide.error();
    // Its own request only, decided; both public copies; its own kind; no full record.
    ASSERT_EQ(guide.collection("leaveRequests").size(), 1u);
    EXPECT_EQ(guide.collection("leaveRequests").at(mine)["status"], "approved");
    EXPECT_EQ(guide.collection("availability").size(), 2u);
    EXPECT_EQ(guide.collection("absenceKinds").size(), 1u);
    EXPECT_TRUE(guide.collection("absences").empty());
    // absenceDocs joins the public copies with the kinds this guide may read, so its own absence
    // shows sick while the colleague's has no kind.
    const DocMap seen = absenceDocs(guide);
    EXPECT_EQ(seen.at(*absenceId)["kind"], "sick");
    EXPECT_FALSE(seen.at(*absenceId).contains("reason"));
    for (const auto& [id, a] : seen)
        if (id != *absenceId) EXPECT_FALSE(a.contains("kind"));
    // A plan-free colleague still reads as unavailable with an end day, but without the reason.
    EXPECT_EQ(staffStatusText(statusOf(guide, colleague.uid(), "2030-03-10"), false),
              QString::fromUtf8("Nicht verfügbar bis 11.03.2030"));

    tests::run(boss.stop());
    tests::run(guide.stop());
    tests::run(colleague.stop());
}

TEST_F(LeaveCloudTest, WithdrawalAfterAnApprovalElsewhereIsRefusedAndTheAbsenceStays) {
    auto bm = machine(Role::kennelmanager, "boss@example.org");
    auto gm = machine(Role::guide, "guide@example.org");
    DogRepository& boss = *bm->repo;
    DogRepository& guide = *gm->repo;
    const std::string id = submitLeave(guide, "2030-05-01", "vacation", "Gustav", "", "2030-05-03", guide.uid());
    sync(guide);
    sync(boss);
    const auto absenceId = approveLeave(boss, id, boss.uid(), boss.membership().name);
    ASSERT_TRUE(absenceId);
    // The approval must reach the server before the guide syncs again, since the test depends on
    // the guide acting on an outdated copy.
    sync(boss);

    // The guide has not pulled the decision yet and withdraws on its own machine.
    ASSERT_TRUE(withdrawLeave(guide, id));
    // The withdrawal succeeded locally because the guide's copy was still pending; this sync sends
    // it, and the server turns it down, which raises the rejected count to 1.
    sync(guide);
    EXPECT_EQ(guide.store()->rejectedCount(), 1);
    const auto onServer = cloud.emu().doc("kennels/k1/leaveRequests/" + id);
    ASSERT_TRUE(onServer);
    EXPECT_EQ((*onServer)["status"], "approved");
    // The server keeps the approved status and the absence together, so the two do not drift
    // apart.
    EXPECT_TRUE(cloud.emu().doc("kennels/k1/absences/" + *absenceId));

    // Once the decision has arrived, withdrawing is no longer offered.
    sync(guide);
    EXPECT_EQ(guide.collection("leaveRequests").at(id)["status"], "approved");
    // Now that the local copy says approved, withdrawLeave stops at its own check and writes
    // nothing.
    EXPECT_FALSE(withdrawLeave(guide, id));

    tests::run(boss.stop());
    tests::run(guide.stop());
}
