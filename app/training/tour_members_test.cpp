/*
 * Checks how the member list grows from the signed-in user and in which order the sources of a
 * person's name are tried. It calls only the plain functions on hand-made documents, so no cloud
 * client is needed.
 */
#include "training/tour_members.h"

#include "core/firebase_rest.h"

#include <gtest/gtest.h>

using namespace zelvori;

TEST(TourMembers, UserFirstThenListedMembers) {
    Membership m;
    m.role = Role::admin;
    // The membership exists but has no name yet, so the e-mail address is used.
    auto members = tourMembersStart(m, "u1", "anna@example.org");
    EXPECT_EQ(members, (MemberNames{{"u1", "anna@example.org"}}));
    m.name = "Anna";
    members = tourMembersStart(m, "u1", "x@example.org");
    RemoteDoc a{"u2", Doc{{"name", "Bert"}}, {}};
    RemoteDoc b{"u3", Doc{{"name", ""}, {"email", "c@example.org"}}, {}};
    RemoteDoc c{"u4", Doc::object(), {}};
    RemoteDoc self{"u1", Doc{{"name", "Anna K."}}, {}};
    // The four documents cover a plain name, an empty name with an e-mail, no fields at all, and
    // the user's own uid, which must not add a second entry.
    tourMembersAdd(members, {a, b, c, self});
    EXPECT_EQ(members, (MemberNames{{"u1", "Anna K."}, {"u2", "Bert"}, {"u3", "c@example.org"}, {"u4", "u4"}}));
    EXPECT_EQ(memberName(members, "u3"), "c@example.org");
    EXPECT_FALSE(memberName(members, "u9"));
}

TEST(TourMembers, PersonNameOrder) {
    const MemberNames members{{"u1", "Anna"}, {"u2", ""}};
    const DirectoryNames directory{{"u2", "Bert D."}, {"u3", "Carla D."}};
    struct Case { const char* what; const char* uid; const char* stored; const char* fallback; const char* name; };
    const Case cases[] = {
        {"stored name wins", "u1", "Anna (Tour)", "", "Anna (Tour)"},
        {"member list", "u1", "", "", "Anna"},
        {"empty member name gives way to the directory", "u2", "", "", "Bert D."},
        {"directory", "u3", "", "u3", "Carla D."},
        {"known nowhere: the caller's fallback", "u9", "", "u9", "u9"},
        {"known nowhere, no fallback", "u9", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(personName(c.uid, c.stored, members, directory, c.fallback), c.name);
    }
    // Three uids face two names, one of them a number: u2 reads "7", while u3 has no counterpart.
    const Doc plan{{"assignedTo", {"u1", "u2", "u3"}}, {"assignedNames", {"Anna", 7}}};
    EXPECT_EQ(storedAssigneeName(plan, "u2"), "7");
    EXPECT_EQ(storedAssigneeName(plan, "u3"), "");
    EXPECT_EQ(storedAssigneeName(plan, "u9"), "");
    RemoteDoc a{"u2", Doc{{"name", "Bert"}}, {}};
    RemoteDoc noName{"u4", Doc::object(), {}};
    // u4 has no name and gets no entry, unlike in the member list.
    EXPECT_EQ(directoryNamesOf({a, noName}), (DirectoryNames{{"u2", "Bert"}}));
}
