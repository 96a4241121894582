/*
 * Exercises the message rules on small literal documents: what counts as unread, what a read mark
 * writes, how tabs and delivery states are derived, how the directory is filled and what a new
 * message holds. The functions get their inputs as plain arguments and hand back values, so no
 * repository is set up here. The viewing member has the uid `me` in these tests; the other uids
 * are senders, recipients or readers seen from that side.
 */
#include "work/messages.h"

#include "core/firebase_rest.h"
#include "work/work_test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::work;
using zelvori::work::testing::j;

namespace {

// Three people besides `me`, which is the number a message to `all` is measured against: the texts
// "2/3" and "1/3" in the delivery cases come from it.
Directory kennelOfFour() { return {{"me", "Mia"}, {"u1", "Anna"}, {"u2", "Ben"}, {"u3", "Cleo"}}; }

}  // namespace

TEST(Unread, OnlyOthersMessagesToMeOrAllWithoutMyMark) {
    const DocMap messages = {
        {"m1", j(R"({"from":"u1","to":"all"})")},                              // no readBy at all
        {"m2", j(R"({"from":"u1","to":"me","readBy":{}})")},
        {"m3", j(R"({"from":"u1","to":"all","readBy":{"me":true}})")},
        {"m4", j(R"({"from":"me","to":"all","readBy":{}})")},                  // own
        {"m5", j(R"({"from":"u1","to":"u2","readBy":{}})")},                   // somebody else's
        {"m6", j(R"({"from":"u1","to":"all","readBy":["me"]})")},               // not a map: unread
    };
    // m3 drops out through its mark, m4 because `me` sent it, and m5 because it is addressed to u2
    // alone.
    const auto unread = unreadMessages(messages, "me");
    std::vector<std::string> ids;
    for (const auto& [id, m] : unread) ids.push_back(id);
    // Order is part of the check, because vectors compare element by element.
    EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m2", "m6"}));
}

TEST(Unread, ReadMarkCopiesTheMapAndAddsMe) {
    // Without a `readBy` the patch starts a fresh map. It names no other field, so `from` does not
    // reappear in it.
    EXPECT_EQ(readMarkPatch(j(R"({"from":"u1"})"), "me"), j(R"({"readBy":{"me":true}})"));
    // The mark of u2 has to be carried along: a patch holding just `me` would lose the earlier
    // readers wherever the field is replaced as a whole.
    EXPECT_EQ(readMarkPatch(j(R"({"readBy":{"u2":true}})"), "me"), j(R"({"readBy":{"u2":true,"me":true}})"));
}

TEST(MessageLists, TabsAndOrder) {
    // Ids and dates run in different orders on purpose: by id it is a, b, c, by date descending b,
    // c, a. A list that was left unsorted would fail.
    const DocMap messages = {{"a", j(R"({"from":"me","at":"2025-03-01T10:00:00Z"})")},
                             {"b", j(R"({"from":"u1","at":"2025-03-03T10:00:00Z"})")},
                             {"c", j(R"({"from":"u2","at":"2025-03-02T10:00:00Z"})")}};
    const auto sorted = messagesNewestFirst(messages);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].first, "b");
    // The tab takes the sorted list and keeps its order, so b (3 March) still stands before c (2
    // March).
    const auto in = messagesOfTab(sorted, "in", "me");
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].first, "b");
    EXPECT_EQ(in[1].first, "c");
    const auto out = messagesOfTab(sorted, "out", "me");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, "a");
}

TEST(Delivery, StatusByReadersOutboxAndDirectory) {
    struct Case {
        const char* what;
        const char* message;
        // No value means the directory is not loaded, which differs from a directory that holds
        // only `me`: the first gives plain "Gesendet", the second adds that nobody else is there.
        std::optional<Directory> dir;
        bool pending;
        const char* icon;
        const char* text;
        QStringList readers;
    };
    // The row read by all three is also pending and still expects green, so complete reading
    // outranks the outbox. In the x9 row two uids have read, yet the text says 1/3, because only
    // u1 has a directory entry.
    const Case cases[] = {
        {"one member has read", R"({"to":"u1","readBy":{"u1":true}})", kennelOfFour(), false, "🟢", "Gelesen", {"Anna"}},
        {"two of three have read", R"({"to":"all","readBy":{"u1":true,"u3":true}})", kennelOfFour(), false, "🟡", "Gelesen von 2/3",
         {"Anna", "Cleo"}},
        {"all three have read", R"({"to":"all","readBy":{"u1":true,"u2":true,"u3":true}})", kennelOfFour(), true, "🟢", "Gelesen",
         {"Anna", "Ben", "Cleo"}},
        {"a reader without entry is named by uid and not counted", R"({"to":"all","readBy":{"u1":true,"x9":true}})", kennelOfFour(), false,
         "🟡", "Gelesen von 1/3", {"Anna", "x9"}},
        {"still in the outbox", R"({"to":"all","readBy":{}})", kennelOfFour(), true, "🔴", "Nicht übertragen", {}},
        {"alone in the directory", R"({"to":"all","readBy":{}})", Directory{{"me", "Mia"}}, false, "🟡",
         "Gesendet (keine weiteren Personen im Kennel)", {}},
        {"directory not loaded", R"({"to":"all"})", std::nullopt, false, "🟡", "Gesendet", {}},
        {"personal, unread", R"({"to":"u2","readBy":{}})", kennelOfFour(), false, "🟡", "Gesendet", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> pending;
        // Pending is expressed by the message's own id being in the set, so it must match the id
        // passed to deliveryStatus.
        if (c.pending) pending.insert("m1");
        const auto d = deliveryStatus("m1", j(c.message), "me", c.dir, pending);
        EXPECT_EQ(d.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(d.text, QString::fromUtf8(c.text));
        EXPECT_EQ(d.readers, c.readers);
    }
    // The member list names a reader the directory does not know.
    const auto named = deliveryStatus("m1", j(R"({"to":"all","readBy":{"x9":true}})"), "me", kennelOfFour(), {}, {{"x9", "Xaver"}});
    // With a name supplied in the last argument, x9 is no longer shown as a bare uid.
    EXPECT_EQ(named.readers, QStringList{"Xaver"});
}

TEST(Directory, ManagersAddActiveMembersWithoutEntry) {
    const std::vector<RemoteDoc> entries = {{"me", j(R"({"name":"Mia","role":"admin"})"), {}}, {"u1", j(R"({"name":"Anna"})"), {}}};
    // Each member covers one rule: u1 already has an entry, u2 is a plain addition, u3 lacks a
    // name, u4 has the role `other`, and u5 is inactive.
    const std::vector<RemoteDoc> members = {{"u1", j(R"({"name":"Anna M.","active":true,"role":"guide"})"), {}},
                                            {"u2", j(R"({"name":"Ben","active":true,"role":"vet"})"), {}},
                                            {"u3", j(R"({"active":true,"role":"doghandler"})"), {}},
                                            {"u4", j(R"({"name":"Olaf","active":true,"role":"other"})"), {}},
                                            {"u5", j(R"({"name":"Pia","active":false,"role":"guide"})"), {}}};
    const auto plain = directoryOf(entries);
    ASSERT_EQ(plain.size(), 2u);
    // Two entries plus u2 and u3 make four; u4 is left out although active.
    const auto full = directoryOf(entries, &members);
    ASSERT_EQ(full.size(), 4u);
    EXPECT_EQ(full[1].name, "Anna");  // the entry wins over the member document
    EXPECT_EQ(full[2].uid, "u2");
    // A member document without a name is listed under its uid.
    EXPECT_EQ(full[3].name, "u3");

    const auto choices = recipientChoices(full, "me");
    // One choice for the whole team plus the three people other than `me`, who cannot be picked as
    // recipient.
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0], (std::pair<std::string, QString>{"all", QStringLiteral("👥 Kennelteam")}));
    EXPECT_EQ(choices[1].second, QStringLiteral("Anna"));
}

TEST(Recipient, StoredNameThenLookupThenUid) {
    const DirectoryNames dir = {{"u1", "Anna"}};
    EXPECT_EQ(recipientText(j(R"({"to":"all"})"), {}, dir), QStringLiteral("Kennelteam"));
    EXPECT_EQ(recipientText(j(R"({"to":"u1","toName":"Anni"})"), {}, dir), QStringLiteral("Anni"));
    // The plan save's messages carry no toName.
    EXPECT_EQ(recipientText(j(R"({"to":"u1","toName":""})"), {}, dir), QStringLiteral("Anna"));
    // Both sources know u1 here, and the lookup passed as second argument wins over the directory.
    EXPECT_EQ(recipientText(j(R"({"to":"u1"})"), {{"u1", "Anna Member"}}, dir), QStringLiteral("Anna Member"));
    EXPECT_EQ(recipientText(j(R"({"to":"u9"})"), {}, dir), QStringLiteral("u9"));
}

TEST(NewMessage, BlanksSendNothing) {
    EXPECT_FALSE(newMessage("me", "Mia", "all", "", "", "   \n "));
    // For `all` the given recipient name is dropped, the text is trimmed, and the empty dog id
    // leaves no `dogId` field behind.
    EXPECT_EQ(*newMessage("me", "Mia", "all", "ignored", "", "  Hallo  "),
              j(R"({"from":"me","fromName":"Mia","to":"all","text":"Hallo","readBy":{}})"));
    // A personal message with no recipient name stores the uid as `toName`.
    EXPECT_EQ(*newMessage("me", "Mia", "u1", "", "d1", "Aki lahmt"),
              j(R"({"from":"me","fromName":"Mia","to":"u1","toName":"u1","dogId":"d1","text":"Aki lahmt","readBy":{}})"));
}
