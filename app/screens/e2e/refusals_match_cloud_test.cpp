// What the screens refuse, the cloud refuses too: for a few writes each
// screen's own role check and the emulator's answer to the same write, role
// by role, side by side, so the two cannot drift apart.
#include "breeding/breeding.h"
#include "core/roles.h"
#include "emulator_fixture.h"
#include "equipment/stock.h"
#include "staff/members.h"
#include "training/plan_access.h"
#include "work/tasks.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;

namespace {

struct Member {
    Role role;
    bool breeding;
    std::unique_ptr<FirebaseRest> client;
    Membership membership() const {
        Membership m;
        m.role = role;
        m.active = true;
        if (breeding) m.perms = {"breeding"};
        return m;
    }
};

class RefusalsMatchCloud : public ::testing::Test {
protected:
    RefusalsMatchCloud() {
        cloud.emu().seed("kennels/k1", Doc{{"name", "Nordlicht"}, {"adminCount", 1}});
        int n = 0;
        for (Role r : allRoles()) members.push_back({r, false, cloud.signedIn("m" + std::to_string(n++) + "@x.org")});
        members.push_back({Role::guide, true, cloud.signedIn("breeder@x.org")});
        for (const auto& m : members) {
            Doc perms = m.breeding ? Doc::array({"breeding"}) : Doc::array();
            cloud.emu().seed("kennels/k1/members/" + m.client->uid(), Doc{{"role", roleName(m.role)}, {"active", true}, {"perms", perms}});
        }
        admin = members[0].client->uid();
    }
    // Whether the cloud took the write; the document is put back as it was either way.
    template <typename Write>
    bool cloudTakes(const std::string& path, const std::optional<Doc>& before, Write write) {
        if (before) cloud.emu().seed(path, *before);
        bool taken = true;
        try {
            run(write());
        } catch (const RestException& e) {
            EXPECT_TRUE(e.isDenied()) << path << ": " << e.what();
            taken = false;
        }
        if (before) cloud.emu().seed(path, *before);
        return taken;
    }
    std::string label(const Member& m) const { return roleName(m.role) + (m.breeding ? "+breeding" : ""); }

    LocalCloud cloud;
    std::vector<Member> members;
    std::string admin;
};

}  // namespace

TEST_F(RefusalsMatchCloud, TaskCards) {
    const std::string path = "kennels/k1/tasks/t1";
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        const std::string uid = m.client->uid();
        const bool manager = isManager(m.role);
        // Somebody else's open task: edit and delete are offered to managers only.
        const Doc others{{"title", "Füttern"}, {"assignee", "x"}, {"done", false}, {"createdBy", admin}};
        const auto onOthers = work::taskActions(others, uid, manager);
        EXPECT_EQ(onOthers.edit, cloudTakes(path, others, [&] { return m.client->patchDoc(path, Doc{{"title", "Tränken"}}); }));
        EXPECT_EQ(onOthers.remove, cloudTakes(path, others, [&] { return m.client->deleteDoc(path); }));
        // Its own open task: every role finishes it.
        const Doc own{{"title", "Füttern"}, {"assignee", uid}, {"done", false}, {"createdBy", admin}};
        const auto onOwn = work::taskActions(own, uid, manager);
        EXPECT_TRUE(onOwn.finish);
        EXPECT_EQ(onOwn.finish, cloudTakes(path, own, [&] {
                      return m.client->patchDoc(path, Doc{{"done", true}, {"doneBy", uid}, {"doneAt", "2026-01-02T08:00:00Z"}});
                  }));
    }
}

TEST_F(RefusalsMatchCloud, StockScreen) {
    const Doc food{{"name", "Futter"}, {"consumable", true}, {"category", "food"}, {"qty", 5}, {"log", Doc::array()}};
    const Doc medication{{"name", "Metacam"}, {"consumable", true}, {"category", "medication"}, {"qty", 5}, {"log", Doc::array()}};
    const std::string path = "kennels/k1/equipment/s1";
    const Doc movement{{"qty", 4}, {"log", Doc::array({Doc{{"id", "mv1"}, {"delta", -1}}})}};
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        EXPECT_EQ(equipment::canMoveStock(m.role, food), cloudTakes(path, food, [&] { return m.client->patchDoc(path, movement); }));
        EXPECT_EQ(equipment::canMoveStock(m.role, medication), cloudTakes(path, medication, [&] { return m.client->patchDoc(path, movement); }));
        EXPECT_EQ(equipment::canEditStockItem(m.role, food), cloudTakes(path, food, [&] { return m.client->patchDoc(path, Doc{{"name", "Trockenfutter"}}); }));
        EXPECT_EQ(equipment::canEditStockItem(m.role, medication),
                  cloudTakes(path, medication, [&] { return m.client->patchDoc(path, Doc{{"minQty", 2}}); }));
        const std::string fresh = "kennels/k1/equipment/s-" + m.client->uid();
        EXPECT_EQ(equipment::canCreateStock(m.role), cloudTakes(fresh, std::nullopt, [&] { return m.client->setDoc(fresh, medication); }));
    }
}

TEST_F(RefusalsMatchCloud, MembersScreen) {
    const Doc inactive{{"role", "guide"}, {"active", false}, {"name", "Ben"}};
    const Doc active{{"role", "guide"}, {"active", true}, {"name", "Cleo"}};
    const std::string path = "kennels/k1/members/someone";
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        const staff::MemberViewer viewer{m.client->uid(), m.role};
        // The roster opens in manager mode for managers only; there the card offers the deletion.
        const bool offered = isManager(m.role) && staff::memberCardActions(inactive, "someone", viewer).remove;
        EXPECT_EQ(offered, cloudTakes(path, inactive, [&] { return m.client->deleteDoc(path); }));
        EXPECT_FALSE(staff::memberCardActions(active, "someone", viewer).remove);
        EXPECT_FALSE(cloudTakes(path, active, [&] { return m.client->deleteDoc(path); }));
    }
}

TEST_F(RefusalsMatchCloud, PlansAndBreeding) {
    const std::string plan = "kennels/k1/trainings/t1";
    const Doc byAdmin{{"date", "2026-01-10"}, {"createdBy", admin}, {"assignedTo", Doc::array({admin})}, {"status", "geplant"}};
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        // A plan of somebody else that the member is not assigned to: its equipment is the owner's to change.
        EXPECT_EQ(training::mayChangePlan(byAdmin, m.client->uid(), isManager(m.role)),
                  cloudTakes(plan, byAdmin, [&] { return m.client->patchDoc(plan, Doc{{"equipIds", Doc::array({"e1"})}}); }));
        const std::string record = "kennels/k1/brPlans/p-" + m.client->uid();
        EXPECT_EQ(breeding::brCanEdit(m.membership()),
                  cloudTakes(record, std::nullopt, [&] { return m.client->setDoc(record, Doc{{"damId", "d1"}, {"by", m.client->uid()}}); }));
    }
}
