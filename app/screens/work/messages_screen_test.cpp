/*
 * Drives the messages screen against a repository, its store of pending writes and an emulated
 * cloud, and compares both the label texts and the stored documents. A test sets the role, seeds
 * messages, builds the screen and uses settle() to load the directory before it compares names
 * that come from there. Read marks and removals arrive through the event loop, so their arrival is
 * polled with waitUntil, while the absence of a mark is checked after a fixed wait.
 */
#include "screens/work/messages_screen.h"

#include "core/ui/pickers.h"
#include "screens/work/work_screens_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

using namespace zelvori;
using namespace zelvori::screens;
using zelvori::screens::testing::j;

namespace {

// The directory seeded here has four people: the user as Mia and the guides Anna, Ben and Cleo.
// The "2/3" in the sent list test counts the three others.
struct MessagesScreenTest : zelvori::screens::testing::WorkScreens {
    void directory() {
        cloud.emu().seed("kennels/k1/directory/" + me, emulator::Json{{"name", "Mia"}, {"role", "admin"}, {"contact", "0171 1"}});
        for (const auto& [uid, name] : std::vector<std::pair<std::string, std::string>>{{"u1", "Anna"}, {"u2", "Ben"}, {"u3", "Cleo"}})
            cloud.emu().seed("kennels/k1/directory/" + uid, emulator::Json{{"name", name}, {"role", "guide"}});
    }
    // Every sender but the user gets the fromName "Anna", even u2, whom the directory calls Ben.
    // This lets the tests tell a stored name from a directory name. A null `readBy` leaves the
    // field out; the default writes an empty object.
    Doc msg(const std::string& from, const std::string& to, const char* text, const char* at, Doc readBy = Doc::object()) {
        Doc m = {{"from", from}, {"fromName", from == me ? "Mia" : "Anna"}, {"to", to}, {"text", text}, {"at", at}};
        if (!readBy.is_null()) m["readBy"] = readBy;
        return m;
    }
    // Returns an empty string when the card has no such label, so a comparison with real text
    // fails instead of crashing. The card itself must exist.
    static QString textOf(QWidget* card, const char* name) {
        auto* l = card->findChild<QLabel*>(QString::fromUtf8(name));
        return l ? l->text() : QString();
    }
    // Runs the directory load to its end, then lets the event loop turn for 10 ms so that work
    // queued by the load can run.
    void settle(MessagesScreen& s) {
        tests::run(s.loadDirectory());
        QTest::qWait(10);
    }
};

}  // namespace

// Covers five inbox cases at once: no readBy field, a direct message, one already read, an own
// message and one whose dog does not exist. The sent tab is opened first to show that looking at
// it writes nothing.
TEST_F(MessagesScreenTest, InboxMarksReadAndTheSentListDoesNot) {
    as(Role::guide);
    directory();
    const std::string aki = repo->save(std::nullopt, j(R"({"name":"Aki"})"));
    Doc withDog = msg("u1", "all", "Aki frisst schlecht, bitte beobachten.", "2025-03-07T08:10:00Z", Doc());  // no readBy at all
    withDog["dogId"] = aki;
    repo->restoreDoc("messages", "m1", withDog);
    repo->restoreDoc("messages", "m2", msg("u2", me, "Kannst du morgen die Frühschicht übernehmen?", "2025-03-07T09:00:00Z"));
    repo->restoreDoc("messages", "m3", msg("u1", "all", "Gelesen schon", "2025-03-06T09:00:00Z", Doc{{me, true}}));
    repo->restoreDoc("messages", "m4", msg(me, "all", "Tor ist repariert.", "2025-03-07T10:00:00Z"));
    Doc gone = msg("u3", "all", "Luna ist abgeholt.", "2025-03-05T10:00:00Z");
    gone["dogId"] = "dGone";
    repo->restoreDoc("messages", "m5", gone);
    repo->_changed();
    // Taken after the seeding, so that only writes made by the screen itself can change the count.
    const int before = static_cast<int>(store->pending().size());

    // Opened on the sent list first: no read marks.
    MessagesScreen s(*repo, false, rest.get());
    s.setTab("out");
    s.resize(480, 900);
    s.show();
    settle(s);
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"m4"}));
    // Marking is queued, so a wrong mark would show up only after the event loop has run.
    QTest::qWait(30);
    EXPECT_EQ(static_cast<int>(store->pending().size()), before);
    EXPECT_FALSE(boolean(repo->collection("messages").at("m1"), "readBy"));

    s.setTab("in");
    // Newest first: m2 at 09:00 and m1 at 08:10 on the 7th, then m3 on the 6th and m5 on the 5th.
    // The own message m4 is left out.
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"m2", "m1", "m3", "m5"}));
    ASSERT_TRUE(tests::waitUntil([&] { return object(repo->collection("messages").at("m1"), "readBy").contains(me); }));
    ASSERT_TRUE(tests::waitUntil([&] { return object(repo->collection("messages").at("m5"), "readBy").contains(me); }));
    EXPECT_TRUE(object(repo->collection("messages").at("m2"), "readBy").contains(me));
    EXPECT_FALSE(object(repo->collection("messages").at("m4"), "readBy").contains(me));  // own: never
    // The ids stay in fresh() after the marks are written, so the cards keep their "new" label
    // while the user reads. m3 already carried the user's mark and is not among them.
    EXPECT_EQ(s.fresh(), (std::set<std::string>{"m1", "m2", "m5"}));
    EXPECT_TRUE(s.card("m1")->findChild<QLabel*>(QStringLiteral("messageNew")));
    EXPECT_FALSE(s.card("m3")->findChild<QLabel*>(QStringLiteral("messageNew")));
    // The stored fromName wins here: u2 is Ben in the directory.
    EXPECT_EQ(textOf(s.card("m2"), "messageHeader"), QStringLiteral("Anna → Mia"));
    EXPECT_EQ(textOf(s.card("m1"), "messageHeader"), QStringLiteral("Anna → Kennelteam"));
    // 08:10 UTC is shown as 09:10, the local time one hour ahead in March.
    EXPECT_EQ(textOf(s.card("m1"), "messageTime"), QStringLiteral("07.03. 09:10"));
    auto* link = s.card("m1")->findChild<QPushButton*>(QStringLiteral("messageDog"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), QStringLiteral("🐕 Aki ›"));
    EXPECT_FALSE(s.card("m5")->findChild<QPushButton*>(QStringLiteral("messageDog")));  // the dog is gone
    link->click();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogDetailScreen"));
    EXPECT_TRUE(work::unreadMessages(*repo, me).empty());
    QTest::qWait(30);
    tests::saveScreenshot(&s, QStringLiteral("messages_inbox"));

    // Reply: the sender becomes the recipient.
    s.card("m2")->findChild<QPushButton*>(QStringLiteral("messageReply"))->click();
    EXPECT_EQ(s.recipient(), "u2");
    // Unlike the card header, the picker takes the name from the directory, hence Ben.
    EXPECT_EQ(s.recipientPicker()->shownText(), QStringLiteral("Ben"));
}

// Each message stands for one delivery status: read by its single recipient, read by some, read
// only by an unknown id, and not yet transferred.
TEST_F(MessagesScreenTest, SentListShowsTheDeliveryStatus) {
    as(Role::admin);
    directory();
    repo->restoreDoc("messages", "m1", msg(me, "u1", "Bitte Zwinger 3 kontrollieren.", "2025-03-07T07:00:00Z", Doc{{"u1", true}}));
    Doc toAll = msg(me, "all", "Heute Abend Teambesprechung um 19 Uhr.", "2025-03-07T08:00:00Z", Doc{{"u1", true}, {"u3", true}});
    repo->restoreDoc("messages", "m2", toAll);
    Doc planned = msg(me, "u2", "📅 Du bist für die Tour am 09.03. eingeplant.", "2025-03-06T08:00:00Z");
    planned["toName"] = "";
    repo->restoreDoc("messages", "m3", planned);
    repo->restoreDoc("messages", "m4", msg(me, "all", "Neues Futter ist da.", "2025-03-05T08:00:00Z", Doc{{"x9", true}}));
    // Has to come before the next add: the messages above must count as transferred, and only the
    // one written afterwards may still be pending.
    synced();
    // Written while offline: still in the outbox.
    const std::string waiting = repo->add("messages", msg(me, "all", "Schnee räumen!", "2025-03-07T12:00:00Z"));

    MessagesScreen s(*repo, false, rest.get());
    s.resize(480, 1000);
    s.show();
    settle(s);
    s.setTab("out");
    EXPECT_TRUE(s.legend()->isVisibleTo(&s));
    EXPECT_EQ(textOf(s.card("m1"), "messageStatus"), QStringLiteral("🟢 Gelesen: Anna"));
    // Three people besides the sender are in the directory, and u1 and u3 have read it: 2 of 3.
    EXPECT_EQ(textOf(s.card("m2"), "messageStatus"), QStringLiteral("🟡 Gelesen von 2/3: Anna, Cleo"));
    // x9 has no directory entry, so its bare id is shown and no fraction is given.
    EXPECT_EQ(textOf(s.card("m4"), "messageStatus"), QStringLiteral("🟡 Gesendet: x9"));
    EXPECT_EQ(textOf(s.card(waiting), "messageStatus"), QStringLiteral("🔴 Nicht übertragen"));
    // The plan save's message without toName: the directory names the recipient.
    EXPECT_EQ(textOf(s.card("m3"), "messageHeader"), QStringLiteral("🟡 Mia → Ben"));
    EXPECT_TRUE(textOf(s.card("m2"), "messageHeader").startsWith(QStringLiteral("🟡 Mia → Kennelteam")));
    QTest::qWait(30);
    tests::saveScreenshot(&s, QStringLiteral("messages_sent"));

    // Only the sender removes, after asking.
    s.card("m4")->findChild<QPushButton*>(QStringLiteral("messageRemove"))->click();
    auto* ask = opened<ZelvDialog>(&s);
    ASSERT_TRUE(ask);
    // The dialog's buttons are told apart by their text; clicking the confirming one lets the
    // waiting removal go on.
    for (auto* b : ask->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Löschen")) b->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->collection("messages").count("m4"); }));

    // The directory entry carries the user's name; role and contact stay.
    const auto own = cloud.emu().doc("kennels/k1/directory/" + me);
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["name"], "Mia");
    EXPECT_EQ((*own)["contact"], "0171 1");
}

// Separates a directory that was not loaded from one that is loaded but holds nobody else; the
// status text differs between the two.
TEST_F(MessagesScreenTest, DirectoryAloneOrMissingAndManagersAddMembers) {
    as(Role::admin);
    repo->restoreDoc("messages", "m1", msg(me, "all", "Hallo?", "2025-03-07T07:00:00Z"));
    synced();
    {
        // No client: the directory stays unloaded.
        MessagesScreen s(*repo, false, nullptr);
        s.setTab("out");
        s.show();
        EXPECT_FALSE(s.directory());
        EXPECT_EQ(textOf(s.card("m1"), "messageStatus"), QStringLiteral("🟡 Gesendet"));
    }
    MessagesScreen s(*repo, false, rest.get());
    s.setTab("out");
    s.show();
    settle(s);
    ASSERT_TRUE(s.directory());
    EXPECT_EQ(textOf(s.card("m1"), "messageStatus"), QStringLiteral("🟡 Gesendet (keine weiteren Personen im Kennel)"));

    // A manager's directory holds active members without their own entry.
    member("u7", "Gustav");
    // The third argument gives Olga a state other than active, which keeps her out of the
    // directory below.
    member("u8", "Olga", "other");
    // A second screen is needed because the first loaded its directory before these members
    // existed.
    MessagesScreen again(*repo, false, rest.get());
    again.show();
    settle(again);
    ASSERT_TRUE(again.directory());
    std::vector<std::string> uids;
    for (const auto& e : *again.directory()) uids.push_back(e.uid);
    EXPECT_NE(std::find(uids.begin(), uids.end(), "u7"), uids.end());
    EXPECT_EQ(std::find(uids.begin(), uids.end(), "u8"), uids.end());
}

TEST_F(MessagesScreenTest, SendingClearsTheFormAndShowsTheSentList) {
    as(Role::guide);
    directory();
    const std::string aki = repo->save(std::nullopt, j(R"({"name":"Aki"})"));
    MessagesScreen s(*repo, true, rest.get());
    s.resize(480, 800);
    s.show();
    // The focus is set once the screen is shown, so it is polled.
    EXPECT_TRUE(tests::waitUntil([&] { return s.focusWidget() == s.textField(); }));
    settle(s);
    EXPECT_EQ(s.emptyLabel()->text(), QStringLiteral("Keine Nachrichten erhalten."));

    // Blanks send nothing and leave the form alone.
    s.setRecipient("u1");
    s.setDog(aki);
    s.textField()->setPlainText(QStringLiteral("   \n  "));
    s.sendButton()->click();
    EXPECT_TRUE(repo->collection("messages").empty());
    EXPECT_EQ(s.dogPicker()->value(), std::optional<std::string>(aki));
    EXPECT_EQ(s.tab(), "in");

    s.textField()->setPlainText(QStringLiteral("  Aki braucht neue Booties. "));
    s.sendButton()->click();
    ASSERT_EQ(repo->collection("messages").size(), 1u);
    Doc sent = repo->collection("messages").begin()->second;
    // The time of sending varies from run to run, so it is removed before the whole document is
    // compared. The empty readBy is part of the comparison: sending does not mark the message as
    // read by its sender.
    sent.erase("at");
    Doc want = j(R"({"fromName":"Mia","to":"u1","toName":"Anna","text":"Aki braucht neue Booties.","readBy":{}})");
    want["from"] = me;
    want["dogId"] = aki;
    // Both sides are parsed into plain nlohmann::json, where the order of keys does not matter.
    EXPECT_EQ(nlohmann::json::parse(sent.dump()), nlohmann::json::parse(want.dump()));
    EXPECT_EQ(s.tab(), "out");
    EXPECT_TRUE(s.textField()->toPlainText().isEmpty());
    EXPECT_FALSE(s.dogPicker()->value());
    // Text and dog are cleared after sending, but the recipient stays for a further message.
    EXPECT_EQ(s.recipient(), "u1");
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Nachricht gesendet"));
    EXPECT_EQ(s.emptyLabel(), nullptr);
    s.setTab("in");
    EXPECT_TRUE(s.shownIds().empty());  // own messages never reach the inbox
}
