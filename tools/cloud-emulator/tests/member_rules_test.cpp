// Who may change which member document: nobody their own role or rights,
// only an admin makes an admin or touches an admin's document.
#include "emulator_fixture.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

// Each test gets its own emulator and three signed-in clients whose member documents are seeded
// straight into the store, so the starting roles owe nothing to the requests under test. A test
// then writes as one of the clients and reads the result back through cloud.emu(), not through a
// client, so that no read right can colour what it sees.
struct MemberRules : ::testing::Test {
    LocalCloud cloud;
    // Declared after cloud and so destroyed before it: members go in reverse order, and no client
    // outlives its emulator.
    std::unique_ptr<FirebaseRest> admin, manager, guide;

    MemberRules() {
        admin = cloud.signedIn("admin@example.org");
        manager = cloud.signedIn("manager@example.org");
        guide = cloud.signedIn("guide@example.org");
        // The count matches the one admin seeded below; the batch case tries to raise it to 2.
        cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}, {"adminCount", 1}});
        seedMember(*admin, "admin");
        seedMember(*manager, "kennelmanager");
        seedMember(*guide, "guide");
    }
    // The client has to be signed in first, since its uid names the document. The name is set to
    // the email, which the profile test compares with at its end.
    void seedMember(const FirebaseRest& who, const char* role) {
        cloud.emu().seed(path(who), Json{{"role", role}, {"active", true}, {"perms", Json::array()}, {"name", who.email()}});
    }
    static std::string path(const FirebaseRest& who) { return "kennels/k1/members/" + who.uid(); }
    // Reads the store itself. The document must exist, as the optional is dereferenced unchecked.
    std::string roleOf(const FirebaseRest& who) { return (*cloud.emu().doc(path(who)))["role"]; }
    // Copies the stored document and replaces one key, for whole writes. Everything else equals
    // what is stored, so a refusal can only come from that key. The document must exist.
    Json whole(const FirebaseRest& who, const char* key, Json value) {
        Json d = *cloud.emu().doc(path(who));
        d[key] = std::move(value);
        return d;
    }
};

}  // namespace

TEST_F(MemberRules, AKennelManagerCannotPromoteItselfNorTouchTheAdmin) {
    // The request sits in a function, so it is made, and whole() reads the store, when the loop
    // reaches the case and not while the table is built.
    struct Case { const char* what; std::function<RestException()> refused; };
    const Case cases[] = {
        {"own role by patch", [&] { return refusal(manager->patchDoc(path(*manager), Json{{"role", "admin"}})); }},
        {"own role by whole write", [&] { return refusal(manager->setDoc(path(*manager), whole(*manager, "role", "admin"))); }},
        {"own rights", [&] { return refusal(manager->patchDoc(path(*manager), Json{{"perms", Json::array({"breeding"})}})); }},
        {"demote the admin", [&] { return refusal(manager->patchDoc(path(*admin), Json{{"role", "guide"}})); }},
        {"deactivate the admin", [&] { return refusal(manager->patchDoc(path(*admin), Json{{"active", false}})); }},
        {"delete the admin", [&] { return refusal(manager->deleteDoc(path(*admin))); }},
        {"promote another", [&] { return refusal(manager->patchDoc(path(*guide), Json{{"role", "admin"}})); }},
        {"new admin member",
         [&] { return refusal(manager->setDoc("kennels/k1/members/newcomer", Json{{"role", "admin"}, {"active", true}, {"perms", Json::array()}})); }},
        {"promotion hidden in a batch",
         [&] {
             // Pairs the kennel's new count with the role change. The commit has to fail as a
             // whole: the count is still 1 below, so its first write must not land without the
             // second.
             return refusal(manager->commit(
                 {{Json{{"name", "Nordlicht"}, {"adminCount", 2}}, "kennels/k1"}, {whole(*manager, "role", "admin"), path(*manager)}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.refused().isDenied());
    }
    // A denied answer does not prove that nothing was stored, so the targets of the refused writes
    // are read back as well.
    EXPECT_EQ(roleOf(*manager), "kennelmanager");
    EXPECT_EQ(roleOf(*admin), "admin");
    EXPECT_EQ((*cloud.emu().doc(path(*admin)))["active"], true);
    EXPECT_EQ(roleOf(*guide), "guide");
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/members/newcomer").has_value());
    EXPECT_EQ((*cloud.emu().doc("kennels/k1"))["adminCount"], 1);

    // What a kennel manager may do: other non-admin members, and its own profile.
    EXPECT_NO_THROW(run(manager->patchDoc(path(*guide), Json{{"role", "doghandler"}, {"perms", Json::array({"breeding"})}})));
    EXPECT_NO_THROW(run(manager->patchDoc(path(*manager), Json{{"contact", "0171 555"}, {"languages", Json::array({"de"})}})));
    EXPECT_EQ(roleOf(*guide), "doghandler");
}

TEST_F(MemberRules, AnAdminChangesOthersButNotItself) {
    EXPECT_TRUE(refusal(admin->patchDoc(path(*admin), Json{{"role", "guide"}})).isDenied());
    EXPECT_TRUE(refusal(admin->patchDoc(path(*admin), Json{{"perms", Json::array({"breeding"})}})).isDenied());
    EXPECT_EQ(roleOf(*admin), "admin");
    // The order counts: the manager gets the admin role here, and with it its patch of the admin's
    // document goes through below. As a kennel manager it had its patches of that document refused
    // in the test above.
    EXPECT_NO_THROW(run(admin->patchDoc(path(*manager), Json{{"role", "admin"}})));
    EXPECT_EQ(roleOf(*manager), "admin");
    // Now an admin itself, the former manager may change the other admin.
    EXPECT_NO_THROW(run(manager->patchDoc(path(*admin), Json{{"name", "Anna B."}})));
    // Contact belongs to the profile, so even the admin's own document takes it, unlike role and
    // perms above.
    EXPECT_NO_THROW(run(admin->patchDoc(path(*admin), Json{{"contact", "0171 1"}})));
}

TEST_F(MemberRules, OnItsOwnDocumentAMemberChangesOnlyItsProfile) {
    // All nine keys go in one patch, so a single key outside the profile would have the whole
    // request refused.
    const Json profile = Json::parse(R"({"licenseClass":["B"],"trailer":true,"firstAid":true,"firstAidUntil":"2026-01-31",
        "photo":"","birthDate":"1990-05-01","languages":["de","en"],"contact":"0171 2","email":"g@example.org"})");
    // The same steps for three roles: on its own document, a higher role gives no further rights.
    for (auto* who : {guide.get(), manager.get(), admin.get()}) {
        SCOPED_TRACE(who->email());
        EXPECT_NO_THROW(run(who->patchDoc(path(*who), profile)));
        // Starts from the stored document, so role, perms, active and name are sent back as they
        // are. A whole write that carries these keys unchanged must pass; only contact and
        // noticeVersion differ.
        Json all = *cloud.emu().doc(path(*who));
        all["contact"] = "0171 3";
        all["noticeVersion"] = 1;
        EXPECT_NO_THROW(run(who->setDoc(path(*who), all)));
        struct Case { const char* key; Json value; };
        // The first four keys are stored already and get a different value, "vet" being the role
        // of none of the three. The last three are not in the document yet, so adding a key is
        // tried as well as changing one.
        const Case refused[] = {{"role", "vet"}, {"perms", Json::array({"breeding"})}, {"active", false}, {"name", "Neu"},
                                {"pendingDpa", true}, {"inviteCode", "ABCD2345"}, {"note", "x"}};
        for (const auto& c : refused) {
            SCOPED_TRACE(c.key);
            EXPECT_TRUE(refusal(who->patchDoc(path(*who), Json{{c.key, c.value}})).isDenied());
            // The patch above names the key alone, while this carries it among unchanged ones;
            // neither way may get it through.
            EXPECT_TRUE(refusal(who->setDoc(path(*who), whole(*who, c.key, c.value))).isDenied());
        }
        const Json now = *cloud.emu().doc(path(*who));
        // The value of the allowed whole write, not the "0171 2" of the patch before it, so none
        // of the refused writes that followed has touched it.
        EXPECT_EQ(now["contact"], "0171 3");
        EXPECT_EQ(now["active"], true);
        EXPECT_EQ(now["name"], who->email());
        EXPECT_FALSE(now.contains("note"));
    }
}

TEST_F(MemberRules, OtherMembersAreTheManagersButTheirDirectoryEntriesTheirOwn) {
    // The entry is a document of its own under the same uid, so changing the member leaves it as
    // it is.
    const std::string dir = "kennels/k1/directory/" + guide->uid();
    cloud.emu().seed(dir, Json{{"name", "Gina"}, {"role", "guide"}});
    auto other = cloud.signedIn("other@example.org");
    seedMember(*other, "vet");
    // A member that is no manager touches neither another's document nor its entry.
    EXPECT_TRUE(refusal(other->patchDoc(path(*guide), Json{{"contact", "1"}})).isDenied());
    EXPECT_TRUE(refusal(other->setDoc("kennels/k1/members/newcomer", Json{{"role", "guide"}, {"active", true}})).isDenied());
    EXPECT_TRUE(refusal(other->deleteDoc(path(*guide))).isDenied());
    EXPECT_TRUE(refusal(other->patchDoc(dir, Json{{"role", "vet"}})).isDenied());
    EXPECT_TRUE(refusal(other->deleteDoc(dir)).isDenied());
    EXPECT_EQ(roleOf(*guide), "guide");
    // A kennel manager changes the member; of the directory entry of an active
    // member it writes the role and nothing else, that of a deactivated one it clears.
    EXPECT_NO_THROW(run(manager->patchDoc(dir, Json{{"role", "vet"}})));
    EXPECT_TRUE(refusal(manager->patchDoc(dir, Json{{"name", "Gustav"}})).isDenied());
    // The role alone passed two lines up; the extra contact makes the whole patch fail, so the
    // role stays "vet" below.
    EXPECT_TRUE(refusal(manager->patchDoc(dir, Json{{"role", "guide"}, {"contact", "1"}})).isDenied());
    EXPECT_TRUE(refusal(manager->deleteDoc(dir)).isDenied());
    EXPECT_EQ((*cloud.emu().doc(dir))["role"], "vet");
    EXPECT_EQ((*cloud.emu().doc(dir))["name"], "Gina");
    // From here on the member is inactive. That is what lets the manager's deletion of the entry,
    // refused just before, go through below, while renaming it stays refused and the other member
    // still may not delete it.
    EXPECT_NO_THROW(run(manager->setDoc(path(*guide), whole(*guide, "active", false))));
    EXPECT_TRUE(refusal(manager->patchDoc(dir, Json{{"name", "Gustav"}})).isDenied());
    EXPECT_TRUE(refusal(other->deleteDoc(dir)).isDenied());
    EXPECT_NO_THROW(run(manager->deleteDoc(dir)));
    EXPECT_NO_THROW(run(manager->createDoc("kennels/k1/members/newcomer", Json{{"role", "guide"}, {"active", true}})));
    EXPECT_NO_THROW(run(manager->deleteDoc(path(*guide))));
}

TEST_F(MemberRules, InvitationsNeverMakeAnAdmin) {
    // Invitations from here differ in role and maker only, so a refusal comes down to one of
    // these, to the caller or to the code in the path.
    auto invite = [](const char* role, const std::string& by) {
        return Json{{"role", role}, {"perms", Json::array()}, {"name", ""}, {"active", true}, {"createdBy", by},
                    {"createdAt", 1}, {"expiresAt", 2}};
    };
    for (auto* who : {admin.get(), manager.get()}) {
        SCOPED_TRACE(who->email());
        EXPECT_TRUE(refusal(who->setDoc("kennels/k1/invites/ADMNADMN", invite("admin", who->uid()))).isDenied());
        // A rule that merely shut out "admin" would let this role through; it has to name the
        // roles it takes.
        EXPECT_TRUE(refusal(who->setDoc("kennels/k1/invites/BOSSBOSS", invite("boss", who->uid()))).isDenied());
        // Keeps the codes of the two rounds apart, GUDEGUDA for the admin and GUDEGUDM for the
        // manager, so each round creates its invitations and overwrites none.
        const std::string mine = who == admin.get() ? "A" : "M";
        EXPECT_NO_THROW(run(who->setDoc("kennels/k1/invites/GUDEGUD" + mine, invite("guide", who->uid()))));
        EXPECT_NO_THROW(run(who->setDoc("kennels/k1/invites/KMGRKMG" + mine, invite("kennelmanager", who->uid()))));
        // Made in the caller's name, which never changes.
        EXPECT_TRUE(refusal(who->setDoc("kennels/k1/invites/VETXVET" + mine, invite("vet", "someone-else"))).isDenied());
    }
    // GUDEGUDA is stored since the admin's round, so this is an overwrite that would turn
    // createdBy from the admin to the manager. The same invitation under a new code went through
    // in the loop.
    EXPECT_TRUE(refusal(manager->setDoc("kennels/k1/invites/GUDEGUDA", invite("guide", manager->uid()))).isDenied());
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/invites/ADMNADMN").has_value());
    // Role and maker are in order here, so it is the guide's own role that gets this refused.
    EXPECT_TRUE(refusal(guide->setDoc("kennels/k1/invites/VETXVETX", invite("vet", guide->uid()))).isDenied());
}
