// Read marks of two members against the local cloud: both stay.
#include "work/messages.h"

#include "core/firebase_rest.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using emulator::Json;

namespace {

// The repository holds raw pointers to the other two and is declared last, so it is destroyed
// first.
struct Member {
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
};

// The kennel id is process-wide, so it is set before any member is made and reset when the test
// ends.
struct ReadMarks : ::testing::Test {
    tests::LocalCloud cloud;
    int count = 0;

    ReadMarks() { setKennelId("k1"); }
    ~ReadMarks() override { resetKennelId(); }

    std::unique_ptr<Member> member() {
        auto m = std::make_unique<Member>();
        // The running number gives each member of a test an account of its own: r1, r2 and so on.
        const std::string email = "r" + std::to_string(++count) + "@example.org";
        m->rest = cloud.signedIn(email);
        cloud.emu().seed("kennels/k1/members/" + m->rest->uid(), Json{{"role", "guide"}, {"active", true}, {"name", email}});
        m->store = LocalStore::open("k1", m->rest->uid(), tests::tempDir(QString::fromStdString("marks" + m->rest->uid())));
        Membership ms;
        ms.role = Role::guide;
        ms.active = true;
        m->repo = std::make_unique<DogRepository>(m->rest.get(), m->store.get(), ms, m->rest->uid(), email);
        return m;
    }
    // Waits for a sync already under way, then runs one more, so that changes made on the server
    // or queued locally just before are exchanged. A failed wait ends only this helper, not the
    // calling test.
    static void settle(Member& m) {
        ASSERT_TRUE(tests::waitUntil([&] { return !m.repo->syncing(); }, std::chrono::seconds(20)));
        tests::run(m.repo->sync(true));
    }
};

}  // namespace

TEST_F(ReadMarks, TwoReadersAtOnceBothStay) {
    auto sender = member();
    auto a = member();
    auto b = member();
    cloud.emu().seed("kennels/k1/messages/m1",
                     Json{{"from", sender->rest->uid()}, {"to", "all"}, {"text", "Futter kommt"}, {"readBy", Json::object()}});
    settle(*a);
    settle(*b);
    ASSERT_TRUE(a->repo->collection("messages").count("m1"));
    ASSERT_TRUE(b->repo->collection("messages").count("m1"));

    // Both mark it read from the same copy; b sends after a.
    const Doc msgA = a->repo->collection("messages").at("m1");
    // Taken before either patch, so b's patch knows nothing of a's mark. Written as it stands it
    // would replace {a} with {b}; the checks below expect {a, b}.
    const Doc msgB = b->repo->collection("messages").at("m1");
    a->repo->patch("messages", "m1", work::readMarkPatch(msgA, a->rest->uid()));
    settle(*a);
    b->repo->patch("messages", "m1", work::readMarkPatch(msgB, b->rest->uid()));
    settle(*b);

    const auto server = cloud.emu().doc("kennels/k1/messages/m1");
    ASSERT_TRUE(server);
    const Json readBy = (*server)["readBy"];
    EXPECT_TRUE(readBy.contains(a->rest->uid()));
    EXPECT_TRUE(readBy.contains(b->rest->uid()));
    EXPECT_EQ(b->repo->rejected(), 0);
    // No clash notice for a read mark.
    for (const auto& n : b->repo->notices()) EXPECT_EQ(n.find("m1"), std::string::npos) << n;
    // The union must reach b's local copy too, not only the server.
    EXPECT_TRUE(b->repo->collection("messages").at("m1")["readBy"].contains(a->rest->uid()));
    EXPECT_TRUE(work::unreadMessages(*b->repo, b->rest->uid()).empty());
}

TEST_F(ReadMarks, OtherPatchesStillNameTheirClash) {
    // Only read marks are united: a clash on another key of a message is still told.
    auto a = member();
    cloud.emu().seed("kennels/k1/messages/m2", Json{{"from", a->rest->uid()}, {"to", "all"}, {"text", "alt"}, {"readBy", Json::object()}});
    settle(*a);
    // Changes the text on the server behind a's back: a still holds "alt" and patches to "neu"
    // while the server already has "anders". Both sides moved away from the same base, which makes
    // the clash.
    Json changed = *cloud.emu().doc("kennels/k1/messages/m2");
    changed["text"] = "anders";
    cloud.emu().seed("kennels/k1/messages/m2", changed);
    a->repo->patch("messages", "m2", Doc{{"text", "neu"}});
    settle(*a);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(a->repo->notices().empty());
    EXPECT_NE(a->repo->notices().front().find("Feld text"), std::string::npos);
}
