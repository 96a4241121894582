#include "training/tour_members.h"

#include "core/firebase_rest.h"

#include <gtest/gtest.h>

using namespace zelvori;

TEST(TourMembers, UserFirstThenListedMembers) {
    Membership m;
    m.role = Role::admin;
    auto members = tourMembersStart(m, "u1", "anna@example.org");
    EXPECT_EQ(members, (MemberNames{{"u1", "anna@example.org"}}));
    m.name = "Anna";
    members = tourMembersStart(m, "u1", "x@example.org");
    RemoteDoc a{"u2", Doc{{"name", "Bert"}}, {}};
    RemoteDoc b{"u3", Doc{{"name", ""}, {"email", "c@example.org"}}, {}};
    RemoteDoc c{"u4", Doc::object(), {}};
    RemoteDoc self{"u1", Doc{{"name", "Anna K."}}, {}};
    tourMembersAdd(members, {a, b, c, self});
    EXPECT_EQ(members, (MemberNames{{"u1", "Anna K."}, {"u2", "Bert"}, {"u3", "c@example.org"}, {"u4", "u4"}}));
    EXPECT_EQ(memberName(members, "u3"), "c@example.org");
    EXPECT_FALSE(memberName(members, "u9"));
}
