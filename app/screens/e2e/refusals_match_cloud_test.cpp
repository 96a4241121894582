// What the screens refuse, the cloud refuses too: for a few writes each
// screen's own role check and the emulator's answer to the same write, role
// by role, side by side, so the two cannot drift apart. Where a screen offers
// an action it is pressed and its writes sent; none may come back refused.
#include "breeding/breeding.h"
#include "core/ids.h"
#include "core/roles.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "equipment/stock.h"
#include "health/med_gives.h"
#include "races/race_day.h"
#include "races/race_store.h"
#include "screens/equipment/equipment_screen.h"
#include "screens/handover/handover_screen.h"
#include "screens/health/care_entry.h"
#include "screens/health/health_section.h"
#include "screens/shell/shell_rules.h"
#include "screens/staff/staff_calendar_screen.h"
#include "screens/training/run_form.h"
#include "screens/training/training_screen.h"
#include "staff/members.h"
#include "testing/test_support.h"
#include "training/plan_access.h"
#include "training/plan_run.h"
#include "work/tasks.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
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
        setKennelId("k1");
        cloud.emu().seed("kennels/k1/dogs/d1", Doc{{"name", "Aki"}, {"status", "Aktiv"}});
    }
    ~RefusalsMatchCloud() override { resetKennelId(); }

    // A member's machine: its local store and repository, started, with its first pull done.
    struct Machine {
        std::unique_ptr<LocalStore> store;
        std::unique_ptr<DogRepository> repo;
    };
    std::unique_ptr<Machine> machine(const Member& m) {
        auto out = std::make_unique<Machine>();
        const std::string uid = m.client->uid();
        out->store = LocalStore::open("k1", uid, tempDir(QString::fromStdString("refusals" + uid)));
        out->repo = std::make_unique<DogRepository>(m.client.get(), out->store.get(), m.membership(), uid, m.client->email());
        out->repo->start();
        settle(*out->repo);
        return out;
    }
    // Sends what is queued and pulls; the number of refused writes the repository holds then.
    static std::int64_t sent(DogRepository& repo) {
        settle(repo);
        run(repo.sync(true));
        settle(repo);
        return repo.rejected();
    }
    static void settle(DogRepository& repo) { EXPECT_TRUE(waitUntil([&] { return !repo.syncing(); }, std::chrono::seconds(20))); }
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

// The documents one member's everyday work starts from, each its own.
struct Work {
    std::string note, race, record, item, plan;
};

Work seedWork(emulator::CloudEmulator& emu, const std::string& kennel, const std::string& uid, const std::string& admin,
              const std::vector<std::string>& colleagues) {
    const std::string k = "kennels/" + kennel;
    const std::string today = isoDay(zelvori::now());
    Work w{"n-" + uid, "r-" + uid, "r-" + uid + "__d1", "e-" + uid, "t-" + uid};
    // A colleague's handover note.
    emu.seed(k + "/notes/" + w.note,
             Doc{{"text", "Tor am Zwinger 3 klemmt"}, {"cat", "info"}, {"by", admin}, {"at", isoInstant(zelvori::now())}, {"resolved", false}});
    // A race under way with the dog on its start team.
    emu.seed(k + "/races/" + w.race, Doc{{"name", "Finnmark"}, {"date", today}, {"team", Doc::array({"d1"})}, {"createdBy", admin}});
    emu.seed(k + "/raceDogs/" + w.record,
             Doc{{"raceId", w.race}, {"dogId", "d1"}, {"name", "Aki"}, {"status", "running"}, {"distanceKm", 0}, {"createdBy", admin}});
    // A sled with a work order for this member.
    emu.seed(k + "/equipment/" + w.item, Doc{{"name", "Schlitten"}, {"category", "sled"}, {"status", "ready"}, {"job", "Kufen schleifen"},
                                                  {"assignedTo", Doc::array({uid})}, {"done", false}, {"createdBy", admin}});
    // Today's open plan of two colleagues.
    Doc to = Doc::array(), names = Doc::array();
    for (const auto& c : colleagues) {
        to.push_back(c);
        names.push_back("Kollege " + c.substr(0, 4));
    }
    emu.seed(k + "/trainings/" + w.plan, Doc{{"date", today}, {"time", "09:00"}, {"kind", "Training"}, {"activity", "Training"},
                                                  {"status", "geplant"}, {"closed", false}, {"createdBy", admin}, {"assignedTo", to},
                                                  {"assignedNames", names}, {"dogIds", Doc::array({"d1"})}});
    return w;
}

// "coll/id" of each refused write, for the failure message.
std::string refusedWrites(const DogRepository& repo) {
    std::string out;
    for (const auto& r : repo.rejectedOps()) out += " " + r.coll + "/" + r.id.substr(0, 12);
    return out;
}

template <typename T>
std::vector<T*> shownChildren(QWidget* w, const char* name) {
    std::vector<T*> out;
    for (auto* c : w->findChildren<T*>(QString::fromLatin1(name)))
        if (c->isEnabled()) out.push_back(c);
    return out;
}

// Presses what the screens offer this member of its everyday work and gives
// the actions it found: "handover" (a colleague's note done), "drop" (a dog
// dropped on race day), "order" (its work order closed), "run" (a run record
// completing a colleague's plan).
std::set<std::string> pressOffered(DogRepository& repo, const Work& w) {
    std::set<std::string> done;
    const Role role = repo.membership().role;
    const bool canBreed = repo.membership().canBreed();
    const auto more = shell::moreEntries(role, canBreed);
    const auto modules = shell::moduleKeys(role, canBreed);
    if (std::count(more.begin(), more.end(), "handover")) {
        screens::HandoverScreen screen(repo);
        const auto toggles = shownChildren<QPushButton>(&screen, "resolveButton");
        EXPECT_EQ(toggles.size(), 1u) << "the colleague's note";
        if (!toggles.empty()) {
            toggles.front()->click();
            done.insert("handover");
        }
    }
    // Race day: what the drop of the race-day screen writes, once confirmed.
    const auto record = repo.collection("raceDogs").find(w.record);
    if (std::count(modules.begin(), modules.end(), "races") && record != repo.collection("raceDogs").end()) {
        const Doc rec = record->second;
        races::DropInput drop;
        drop.dogId = "d1";
        drop.date = isoDay(zelvori::now());
        drop.time = "10:15";
        drop.reason = "injury";
        drop.handoverTo = "Handler";
        drop.pickupStatus = "WAITING";
        repo.patch("raceDogs", w.record, races::dropRecordPatch(rec, std::nullopt, nullptr));
        repo.add("raceEvents", races::raceDropEvent(w.race, drop, repo.uid()));
        if (isManager(role))
            repo.add("care", races::dropCareEntry("d1", drop.date, races::dropCareNote("Finnmark", std::nullopt, drop.reason, ""), repo.uid()));
        races::raceLog(repo, w.race, "dogdrop", nullptr, Doc{{"dogId", "d1"}, {"name", "Aki"}});
        done.insert("drop");
    }
    if (std::count(modules.begin(), modules.end(), "equipment")) {
        screens::EquipmentScreen screen(repo, QString(), std::nullopt);
        const auto close = shownChildren<QPushButton>(&screen, "eqDone");
        if (!close.empty()) {
            EXPECT_EQ(close.size(), 1u);
            close.front()->click();
            waitUntil([&] { return boolean(repo.collection("equipment").at(w.item), "done"); }, std::chrono::seconds(2));
            done.insert("order");
        }
    }
    // "Lauf erfassen" sits in the finished runs of the training hub, a tab of managers and field roles.
    if (isManager(role) || isField(role)) {
        screens::RunForm form(repo, {});
        const auto& plans = form.plans();
        const bool listed = std::any_of(plans.begin(), plans.end(), [&](const auto& p) { return p.first == w.plan; });
        if (listed) {
            form.choosePlan(w.plan);
            form.draft().dist = "14";
            form.save();
            EXPECT_EQ(form.error().toStdString(), "");
            done.insert("run");
        }
    }
    return done;
}

}  // namespace

TEST_F(RefusalsMatchCloud, TaskCards) {
    const std::string path = "kennels/k1/tasks/t1";
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        const std::string uid = m.client->uid();
        const bool manager = isManager(m.role);
        // Somebody else's open task: edit and delete are offered to managers only.
        const Doc others{{"title", "Füttern"}, {"assignee", "x"}, {"done", false}, {"createdBy", admin}};
        const bool breeder = m.membership().canBreed();
        const auto onOthers = work::taskActions(others, uid, manager, breeder);
        EXPECT_EQ(onOthers.edit, cloudTakes(path, others, [&] { return m.client->patchDoc(path, Doc{{"title", "Tränken"}}); }));
        EXPECT_EQ(onOthers.remove, cloudTakes(path, others, [&] { return m.client->deleteDoc(path); }));
        // Its own open task: every role finishes it.
        const Doc own{{"title", "Füttern"}, {"assignee", uid}, {"done", false}, {"createdBy", admin}};
        const auto onOwn = work::taskActions(own, uid, manager, breeder);
        EXPECT_TRUE(onOwn.finish);
        EXPECT_EQ(onOwn.finish, cloudTakes(path, own, [&] {
                      return m.client->patchDoc(path, Doc{{"done", true}, {"doneBy", uid}, {"doneAt", "2026-01-02T08:00:00Z"}});
                  }));
        // A breeding stage task left to nobody: those with the breeding right finish it, and only that.
        const Doc stage{{"title", "Röntgen"}, {"assignee", ""}, {"assigneeName", ""}, {"brKey", "p1:xray"}, {"done", false},
                        {"createdBy", admin}};
        const auto onStage = work::taskActions(stage, uid, manager, breeder);
        EXPECT_EQ(onStage.finish, breeder);
        EXPECT_EQ(onStage.finish, cloudTakes(path, stage, [&] {
                      return m.client->patchDoc(path, Doc{{"done", true}, {"doneBy", uid}, {"doneAt", "2026-01-02T08:00:00Z"}});
                  }));
        if (breeder && !manager)
            EXPECT_FALSE(cloudTakes(path, stage, [&] { return m.client->patchDoc(path, Doc{{"done", true}, {"doneBy", uid}, {"title", "X"}}); }));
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

TEST_F(RefusalsMatchCloud, StaffCalendarOffersWhatTheCloudTakes) {
    const std::string today = isoDay(zelvori::now());
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        const auto modules = shell::moduleKeys(m.role, m.membership().canBreed());
        if (!std::count(modules.begin(), modules.end(), "staff")) continue;
        const std::string uid = m.client->uid();
        auto mine = machine(m);
        screens::StaffCalendarScreen calendar(*m.client, [&mine] { return mine->repo.get(); });
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = calendar.findChild<QMenu*>(QStringLiteral("calNewEntryMenu"))) != nullptr; }));
        std::set<std::string> offered;
        for (QAction* a : menu->actions()) offered.insert(a->data().toString().toStdString());

        // A task is planned for a member picked from the member list.
        const std::string task = "kennels/k1/tasks/c-" + uid;
        const bool listed = cloudTakes("", std::nullopt, [&] { return m.client->listDocs("kennels/k1/members"); });
        const bool created = cloudTakes(task, std::nullopt, [&] {
            return m.client->setDoc(task, Doc{{"title", "Boxen streuen"}, {"assignee", uid}, {"due", today}, {"done", false}, {"createdBy", uid}});
        });
        EXPECT_EQ(offered.count("task") == 1, listed && created);
        const std::string plan = "kennels/k1/trainings/c-" + uid;
        EXPECT_EQ(offered.count("training") == 1, cloudTakes(plan, std::nullopt, [&] {
                      return m.client->setDoc(plan, Doc{{"date", today}, {"kind", "Training"}, {"status", "geplant"}, {"createdBy", uid},
                                                        {"assignedTo", Doc::array({uid})}});
                  }));
        // Leave: a manager enters the absence, anybody else asks for it.
        ASSERT_EQ(offered.count("absence"), 1u);
        if (isManager(m.role)) {
            const std::string absence = "kennels/k1/absences/c-" + uid;
            EXPECT_TRUE(cloudTakes(absence, std::nullopt, [&] {
                return m.client->setDoc(absence, Doc{{"uid", admin}, {"kind", "vacation"}, {"from", today}, {"to", today}});
            }));
        } else {
            const std::string request = "kennels/k1/leaveRequests/c-" + uid;
            EXPECT_TRUE(cloudTakes(request, std::nullopt, [&] {
                return m.client->setDoc(request, Doc{{"uid", uid}, {"status", "pending"}, {"kind", "vacation"}, {"from", today}, {"to", today}});
            }));
        }
    }
}

TEST_F(RefusalsMatchCloud, EverydayWorkIsTakenWhereOfferedAndRefusedWhereHidden) {
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        const std::string uid = m.client->uid();
        // Two colleagues who are neither this member nor the admin.
        std::vector<std::string> colleagues;
        for (const auto& o : members)
            if (o.client->uid() != uid && o.client->uid() != admin && colleagues.size() < 2) colleagues.push_back(o.client->uid());
        const Work w = seedWork(cloud.emu(), "k1", uid, admin, colleagues);
        auto mine = machine(m);
        const auto offered = pressOffered(*mine->repo, w);
        EXPECT_EQ(sent(*mine->repo), 0) << refusedWrites(*mine->repo);

        // What the screens hide, the cloud refuses.
        const bool field = isField(m.role);
        if (!offered.count("handover")) {
            const std::string note = "kennels/k1/notes/" + w.note;
            EXPECT_FALSE(cloudTakes(note, cloud.emu().doc(note), [&] { return m.client->patchDoc(note, Doc{{"resolved", true}, {"resolvedBy", uid}}); }));
        }
        if (!offered.count("drop")) {
            const std::string record = "kennels/k1/raceDogs/" + w.record;
            EXPECT_FALSE(cloudTakes(record, cloud.emu().doc(record), [&] { return m.client->patchDoc(record, Doc{{"status", "dropped"}}); }));
        }
        if (!offered.count("order") && !isManager(m.role)) {
            const std::string item = "kennels/k1/equipment/" + w.item;
            EXPECT_FALSE(cloudTakes(item, cloud.emu().doc(item), [&] {
                return m.client->patchDoc(item, Doc{{"done", true}, {"doneBy", uid}, {"doneAt", "2026-01-02T08:00:00Z"}});
            }));
        }
        if (!offered.count("run")) {
            const std::string plan = "kennels/k1/trainings/" + w.plan;
            EXPECT_FALSE(cloudTakes(plan, cloud.emu().doc(plan), [&] {
                return m.client->patchDoc(plan, Doc{{"status", "durchgeführt"}, {"closed", true}, {"distKm", 14.0}, {"doneBy", uid}});
            }));
        }
        // The next member's handover list shows its own colleague's note alone.
        run(members[0].client->deleteDoc("kennels/k1/notes/" + w.note));
        // Field roles and managers find the note, the drop and the order; a colleagues' plan
        // is completed by managers only. The vet and other find none but the note (vet).
        if (field || isManager(m.role)) {
            EXPECT_TRUE(offered.count("handover") && offered.count("drop"));
            EXPECT_EQ(offered.count("run") == 1, isManager(m.role));
            if (field) EXPECT_TRUE(offered.count("order"));
        } else {
            EXPECT_EQ(offered.count("handover") == 1, m.role == Role::vet);
        }
    }
}

TEST_F(RefusalsMatchCloud, WhatTheScreensHideTheCloudRefuses) {
    const std::string today = isoDay(zelvori::now());
    const Doc give{{"careId", "c1"}, {"dogId", "d1"}, {"date", today}, {"givenBy", admin}, {"givenByName", "Chefin"}, {"givenAt", isoInstant(zelvori::now())}};
    cloud.emu().seed("kennels/k1/medLog/g1", give);
    const DocMap medLog{{"g1", give}};
    const Doc medication{{"name", "Metacam"}, {"consumable", true}, {"category", "medication"}, {"qty", 5}, {"log", Doc::array()}};
    const Doc event{{"raceId", "r1"}, {"kind", "note"}, {"text", "Sturm am CP 2"}, {"by", admin}, {"at", 1}};
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        const std::string uid = m.client->uid();
        const std::string role = roleName(m.role);
        // Taking a give back ("Korrigieren").
        const std::string fix = "kennels/k1/medLog/mc-" + uid;
        const auto correction = health::planMedCorrection(medLog, "admin", m.client->email(), "g1", "falscher Hund",
                                                          uid, zelvori::now(), [] { return std::string("mc1"); });
        ASSERT_TRUE(correction);
        EXPECT_EQ(health::mayCorrectGive(role), cloudTakes(fix, std::nullopt, [&] { return m.client->setDoc(fix, correction->doc); }));
        // A heat entry needs the breeding right.
        const std::string heat = "kennels/k1/care/h-" + uid;
        EXPECT_EQ(breeding::brCanEdit(m.membership()), cloudTakes(heat, std::nullopt, [&] {
                      return m.client->setDoc(heat, Doc{{"dogId", "d1"}, {"type", "Läufigkeit"}, {"date", today}, {"by", uid}});
                  }));
        // Medication stock is deleted by managers only.
        const std::string stock = "kennels/k1/equipment/m-" + uid;
        EXPECT_EQ(isManager(m.role), cloudTakes(stock, medication, [&] { return m.client->deleteDoc(stock); }));
        // A race event is never rewritten but by its check-out or rest end.
        const std::string ev = "kennels/k1/raceEvents/ev-" + uid;
        if (!isManager(m.role)) EXPECT_FALSE(cloudTakes(ev, event, [&] { return m.client->patchDoc(ev, Doc{{"text", "kein Sturm"}}); }));
        // The directory: each member writes its own entry only.
        const std::string own = "kennels/k1/directory/" + uid, others = "kennels/k1/directory/" + admin;
        EXPECT_TRUE(cloudTakes(own, std::nullopt, [&] { return m.client->setDoc(own, Doc{{"name", label(m)}}); }));
        if (uid != admin)
            EXPECT_FALSE(cloudTakes(others, Doc{{"name", "Chefin"}}, [&] { return m.client->setDoc(others, Doc{{"name", "Jemand"}}); }));
    }
}

// Members who joined by invitation, as the app writes their member document,
// do every everyday action the screens give them without a refused write.
TEST_F(RefusalsMatchCloud, NewlyJoinedFieldStaffAndVetWorkWithoutRefusals) {
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const QString dir = tempDir("refusals_join");
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};
    // A kennel whose id an invitation code can carry.
    const std::string k = "kennels/nordlicht";
    cloud.emu().seed(k, Doc{{"name", "Nordlicht"}, {"adminCount", 1}});
    for (int i : {0, 2, 3})
        cloud.emu().seed(k + "/members/" + members[i].client->uid(),
                         Doc{{"role", roleName(members[i].role)}, {"active", true}, {"perms", Doc::array()}});
    cloud.emu().seed(k + "/dogs/d1", Doc{{"name", "Aki"}, {"status", "Aktiv"}});
    int n = 0;
    for (Role role : {Role::guide, Role::doghandler, Role::vet}) {
        SCOPED_TRACE(roleName(role));
        const std::string code = "ABCD234" + std::to_string(5 + n++);
        cloud.emu().seed(k + "/invites/" + code, Doc{{"role", roleName(role)}, {"perms", Doc::array()}, {"name", "Neu"}, {"active", true},
                                                          {"createdBy", admin}, {"createdAt", nowMs - 1000}, {"expiresAt", nowMs + 3'600'000}});
        const std::string email = "neu" + std::to_string(n) + "@x.org";
        const std::string uid = cloud.emu().createAccount(email, "secret1");
        auto session = std::make_unique<Session>(cloud.client(), Session::Options{dir + QString::number(n), &logins});
        run(session->login(QString::fromStdString(email), "secret1"));
        const Work w = seedWork(cloud.emu(), "nordlicht", uid, admin, {members[2].client->uid(), members[3].client->uid()});
        run(session->redeemInvite(QString::fromStdString("nordlicht-" + code), "Neu"));
        ASSERT_EQ(session->state(), SessionState::ready) << session->error().toStdString();
        DogRepository* repo = session->repo();
        ASSERT_TRUE(repo);
        settle(*repo);
        run(repo->sync(true));
        settle(*repo);
        const auto offered = pressOffered(*repo, w);
        EXPECT_EQ(sent(*repo), 0) << refusedWrites(*repo);
        if (role == Role::vet) {
            EXPECT_EQ(offered, std::set<std::string>{"handover"});
        } else {
            // The colleagues' plan is theirs to record: not offered, left as it was.
            EXPECT_EQ(offered, (std::set<std::string>{"drop", "handover", "order"}));
            EXPECT_EQ(cloud.emu().doc(k + "/trainings/" + w.plan)->value("status", ""), "geplant");
        }
        EXPECT_EQ(cloud.emu().doc(k + "/notes/" + w.note)->value("resolvedBy", ""), uid);
        run(session->logout());
        run(members[0].client->deleteDoc(k + "/notes/" + w.note));
    }
}

// The care entry page offers a member exactly the types the cloud takes from
// it (heats only with the breeding right), and only to those the cloud lets
// record care entries at all.
TEST_F(RefusalsMatchCloud, TheCareEntryOffersOnlyTypesTheCloudTakes) {
    const std::string today = isoDay(zelvori::now());
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        const std::string uid = m.client->uid();
        auto mine = machine(m);
        const std::string path = "kennels/k1/care/c-" + uid;
        auto entry = [&](const std::string& type) {
            return Doc{{"dogId", "d1"}, {"type", type}, {"date", today}, {"recurrence", "none"}, {"note", ""},
                       {"restriction", false}, {"createdBy", uid}, {"byName", m.client->email()}};
        };
        bool offered = false;
        {
            screens::HealthSection section(*mine->repo, "d1", QStringLiteral("health"));
            offered = section.findChild<QPushButton*>(QStringLiteral("careEntryButton")) != nullptr;
        }
        EXPECT_EQ(offered, cloudTakes(path, std::nullopt, [&] { return m.client->setDoc(path, entry("Tierarzt")); }));
        cloud.emu().forget(path);
        if (!offered) continue;
        screens::CareEntryScreen page(*mine->repo, {"d1"}, std::nullopt);
        auto* types = page.findChild<QComboBox*>(QStringLiteral("typeBox"));
        ASSERT_TRUE(types);
        std::set<std::string> shown;
        for (int i = 0; i < types->count(); ++i) {
            const std::string type = types->itemData(i).toString().toStdString();
            shown.insert(type);
            SCOPED_TRACE(type);
            EXPECT_TRUE(cloudTakes(path, std::nullopt, [&] { return m.client->setDoc(path, entry(type)); }));
            cloud.emu().forget(path);
        }
        // What the page leaves out, the cloud refuses.
        EXPECT_EQ(shown.count("Läufigkeit") == 1, cloudTakes(path, std::nullopt, [&] { return m.client->setDoc(path, entry("Läufigkeit")); }));
        cloud.emu().forget(path);
    }
}

// The plan cards offer start and finish exactly where the cloud takes them:
// on the plans a member is assigned to (any plan, for managers).
TEST_F(RefusalsMatchCloud, PlanCardsOfferTheRunsTheCloudTakes) {
    const std::string today = isoDay(zelvori::now());
    for (auto& m : members) {
        SCOPED_TRACE(label(m));
        if (m.role == Role::other || m.role == Role::vet) continue;  // no plans to see
        const std::string uid = m.client->uid();
        const std::string mineId = "a-" + uid, othersId = "o-" + uid;
        cloud.emu().seed("kennels/k1/trainings/" + mineId,
                         Doc{{"date", today}, {"kind", "Training"}, {"status", "geplant"}, {"createdBy", admin}, {"assignedTo", Doc::array({uid})}});
        cloud.emu().seed("kennels/k1/trainings/" + othersId,
                         Doc{{"date", today}, {"kind", "Training"}, {"status", "geplant"}, {"createdBy", admin}, {"assignedTo", Doc::array({"x"})}});
        auto mine = machine(m);
        screens::TrainingScreen screen(*mine->repo, "planned", true, false);
        for (const std::string& id : {mineId, othersId}) {
            SCOPED_TRACE(id);
            QWidget* card = screen.card(id);
            ASSERT_TRUE(card);
            const std::string path = "kennels/k1/trainings/" + id;
            const auto before = cloud.emu().doc(path);
            const bool start = card->findChild<QToolButton*>(QStringLiteral("startButton")) != nullptr;
            const bool finish = card->findChild<QToolButton*>(QStringLiteral("doneButton")) != nullptr;
            EXPECT_EQ(start, cloudTakes(path, before, [&] {
                          return m.client->patchDoc(path, training::planStartFields(1, mine->repo->membership().name));
                      }));
            EXPECT_EQ(finish, cloudTakes(path, before, [&] {
                          return m.client->patchDoc(path, Doc{{"status", "durchgeführt"}, {"closed", true}, {"distKm", 5.0}, {"doneBy", uid},
                                                              {"doneAt", isoInstant(zelvori::now())}, {"source", "manual"}});
                      }));
        }
    }
}
