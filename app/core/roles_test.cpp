/*
 * Checks how role names, role groups and membership documents are read. Role names must match
 * exactly, and a document with an unknown role or an active flag that is not a boolean gives no
 * membership. The lesser members are read more loosely: numbers become text, and an unreadable
 * notice version becomes 0.
 */
#include "core/roles.h"

#include <gtest/gtest.h>

using namespace zelvori;

TEST(Roles, ParseIsExactAndGroupsHold) {
    EXPECT_FALSE(roleParse("Admin").has_value());
    EXPECT_FALSE(roleParse("").has_value());
    EXPECT_FALSE(roleParse(Doc(1)).has_value());
    EXPECT_EQ(roleParse("guidehandler"), Role::guidehandler);
    // Runs over what allRoles gives, so a role added there must read back from its own name, carry
    // a label and, unless it is other, be able to read dogs.
    for (Role r : allRoles()) {
        EXPECT_EQ(roleParse(roleName(r)), r);
        EXPECT_EQ(canReadDogs(r), r != Role::other);
        EXPECT_FALSE(roleLabel(r).isEmpty());
    }
    for (Role r : {Role::vet, Role::other}) {
        EXPECT_FALSE(isManager(r));
        EXPECT_FALSE(isField(r));
    }
    EXPECT_TRUE(isManager(Role::kennelmanager));
    EXPECT_TRUE(isField(Role::doghandler));
    EXPECT_FALSE(isField(Role::admin));
}

TEST(Roles, CanBreed) {
    EXPECT_TRUE((Membership{Role::vet, true, {"breeding"}}).canBreed());
    EXPECT_FALSE((Membership{Role::guide, true, {}}).canBreed());
    // The perms hold only x, so it is not the breeding entry that lets this role breed.
    EXPECT_TRUE((Membership{Role::admin, true, {"x"}}).canBreed());
}

TEST(Roles, MembershipFromDocument) {
    // The text "true" is no boolean, so it does not count as active.
    EXPECT_FALSE(membershipFromDoc(Doc::parse(R"({"role":"guide","active":"true"})")).has_value());
    EXPECT_FALSE(membershipFromDoc(Doc::parse(R"({"role":"boss","active":true})")).has_value());
    EXPECT_FALSE(membershipFromDoc(Doc::parse(R"({"role":"guide"})")).has_value());

    auto m = membershipFromDoc(Doc::parse(R"({"role":"vet","active":true,"perms":["breeding",3],"name":"Ida","contact":123,"noticeVersion":1})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->role, Role::vet);
    EXPECT_TRUE(m->active);
    EXPECT_EQ(m->perms, (std::vector<std::string>{"breeding", "3"}));
    EXPECT_EQ(m->name, "Ida");
    EXPECT_EQ(m->contact, "123");
    EXPECT_EQ(m->noticeVersion, 1);
    EXPECT_TRUE(m->canBreed());

    auto bare = membershipFromDoc(Doc::parse(R"({"role":"guide","active":true,"noticeVersion":"x"})"));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->perms.empty());
    EXPECT_EQ(bare->name, "");
    EXPECT_EQ(bare->noticeVersion, 0);
    // A number written as text is still taken: "2" gives 2, while "x" above gives 0.
    EXPECT_EQ(membershipFromDoc(Doc::parse(R"({"role":"guide","active":true,"noticeVersion":"2"})"))->noticeVersion, 2);
}
