// Ids that cannot become paths: refused by the repository before anything is
// written or sent, and never taken over from a pull.
#include "data/dog_repository.h"

#include "core/doc_id.h"
#include "core/firebase_rest.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zelvori;
using emulator::Json;

namespace {

// A local cloud with kennel k1 and a repository signed in as its kennelmanager. The repository
// gets raw pointers to rest and store, so it is declared after them: members are destroyed in
// reverse order, and it goes first.
struct HostileIds : ::testing::Test {
    tests::LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;

    HostileIds() {
        // The pinned clock and the kennel id outlive the fixture, so the destructor undoes both.
        pinNow(QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC));
        setKennelId("k1");
        rest = cloud.signedIn("anna@example.org");
        cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/k1/members/" + rest->uid(), Json{{"role", "kennelmanager"}, {"active", true}, {"perms", Json::array()}});
        cloud.emu().seed("kennels/k1/members/admin1", Json{{"role", "admin"}, {"active", true}, {"perms", Json::array()}});
        store = LocalStore::open("k1", rest->uid(), tests::tempDir("hostile-ids"));
        Membership ms;
        ms.role = Role::kennelmanager;
        ms.active = true;
        repo = std::make_unique<DogRepository>(rest.get(), store.get(), ms, rest->uid(), "anna@example.org");
    }
    ~HostileIds() override {
        pinNow(std::nullopt);
        resetKennelId();
    }
    void runSync() {
        // A sync already under way is waited for, up to 20 seconds, so the one below starts from
        // an idle repository. ASSERT_TRUE leaves only this helper: after a timeout the calling
        // test still goes on, marked as failed.
        ASSERT_TRUE(tests::waitUntil([&] { return !repo->syncing(); }, std::chrono::seconds(20)));
        tests::run(repo->sync(true));
    }
};

}  // namespace

TEST_F(HostileIds, WritesWithSuchIdsAreRefusedBeforeAnythingIsWrittenOrSent) {
    repo->start();
    runSync();
    // Both documents are recorded after the first sync, so a later difference can only come from
    // the writes tried below.
    const Json kennelBefore = *cloud.emu().doc("kennels/k1");
    const Json memberBefore = *cloud.emu().doc("kennels/k1/members/" + rest->uid());
    cloud.emu().clearLog();
    // Appended to kennels/k1/tasks/, the two ".." steps climb back to kennels/k1 and end at the
    // caller's own member document, where {"role": "admin"} would be a promotion. A plain ".."
    // would end at kennels/k1 itself.
    const std::string self = "x/../../members/" + rest->uid();

    struct Case { const char* what; std::function<void()> write; };
    const Case cases[] = {
        {"put ..", [&] { repo->put("tasks", "..", Doc{{"title", "x"}}); }},
        {"put path", [&] { repo->put("tasks", self, Doc{{"role", "admin"}}); }},
        {"patch ..", [&] { repo->patch("tasks", "..", Doc{{"done", true}}); }},
        {"patch path", [&] { repo->patch("tasks", self, Doc{{"role", "admin"}}); }},
        {"save", [&] { repo->save(std::string(".."), Doc{{"name", "Luna"}}); }},
        {"removeDoc", [&] { repo->removeDoc("tasks", ".."); }},
        {"remove", [&] { repo->remove(".."); }},
        {"restoreDoc", [&] { repo->restoreDoc("dogs", "a\nb", Doc{{"name", "Rex"}}); }},
        {"empty", [&] { repo->put("tasks", "", Doc::object()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.write(), InvalidDocId);
    }
    // The refusal has to come before the local store is touched: nothing queued, nothing stored,
    // nothing shown.
    EXPECT_EQ(store->pendingCount(), 0);
    EXPECT_TRUE(store->all("tasks").empty());
    EXPECT_TRUE(repo->collection("tasks").empty());
    EXPECT_TRUE(repo->dogs().empty());

    // A write that had slipped into the queue would be sent by this sync and show up as a PATCH in
    // the log.
    runSync();
    for (const auto& e : cloud.emu().log()) EXPECT_NE(e["method"], "PATCH") << e.dump();
    EXPECT_EQ(*cloud.emu().doc("kennels/k1"), kennelBefore);
    EXPECT_EQ(*cloud.emu().doc("kennels/k1/members/" + rest->uid()), memberBefore);
}

TEST_F(HostileIds, ClientRefusesSuchPathsWithoutARequest) {
    cloud.emu().clearLog();
    // Dot segments, an empty segment between two slashes, and a control character.
    const std::string bad[] = {"kennels/k1/tasks/..", "kennels/k1/tasks/x/../../members/u1", "kennels/k1/tasks/.", "kennels/k1//tasks",
                               "kennels/k1/tasks/a\x01"};
    for (const auto& path : bad) {
        SCOPED_TRACE(path);
        // Nothing can be read there either.
        EXPECT_FALSE(tests::run(rest->getDoc(path)).has_value());
        // The list is built in full before the first check, so all the calls have run by then. The
        // commit pairs a good path with the bad one: it must be refused as a whole, which the
        // check on tasks/ok below confirms.
        for (auto&& e : {tests::refusal(rest->setDoc(path, Doc::object())), tests::refusal(rest->patchDoc(path, Doc{{"a", 1}})),
                         tests::refusal(rest->deleteDoc(path)),
                         tests::refusal(rest->commit({{Doc::object(), "kennels/k1/tasks/ok"}, {Doc::object(), path}}))}) {
            EXPECT_EQ(e.code, 400);
            EXPECT_EQ(e.status, "INVALID_ARGUMENT");
        }
    }
    EXPECT_EQ(tests::refusal(rest->queryEquals("kennels/k1", "..", "a", "b")).code, 400);
    EXPECT_EQ(tests::refusal(rest->listDocs("kennels/../tasks")).code, 400);
    // With no request logged, the 400 codes above were made by the client and not by the server.
    EXPECT_EQ(cloud.emu().log().size(), 0u);
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/tasks/ok").has_value());
}

TEST_F(HostileIds, PulledDocumentWithSuchAnIdIsSkippedAndNoted) {
    // Planted past the rules, as another client might have.
    cloud.emu().seed("kennels/k1/tasks/..", Json{{"title", "Trick"}});
    cloud.emu().seed("kennels/k1/tasks/t1", Json{{"title", "Futter"}});
    repo->start();
    runSync();
    // The bad id costs only its own document; t1 from the same pull still arrives.
    EXPECT_EQ(repo->collection("tasks").size(), 1u);
    EXPECT_TRUE(repo->collection("tasks").count("t1"));
    EXPECT_EQ(store->all("tasks").count(".."), 0u);
    // Fatal on purpose, because front() below needs at least one notice.
    ASSERT_FALSE(repo->notices().empty());
    EXPECT_NE(repo->notices().front().find("tasks/"), std::string::npos);
    // Noted once, not at every pull.
    const auto count = repo->notices().size();
    runSync();
    EXPECT_EQ(repo->notices().size(), count);
}
