// Queued writes to different documents go to the cloud many to a request,
// each with its own precondition, and keep every guarantee of a write sent
// alone: a clash is merged and sent again, the others land once, the writes
// to one document keep their order, a lost answer lands once.
#include "data/dog_repository.h"

#include "core/firebase_rest.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "testing/doc_json.h"
#include "testing/test_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zelvori;
using emulator::Json;

namespace {

const QDateTime kTogetherStart(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
const std::string kDocs = "/documents/kennels/k1/";

struct SendTogether : ::testing::Test {
    tests::LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest = cloud.signedIn("boss@example.org");
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;

    SendTogether() {
        pinNow(kTogetherStart);
        setKennelId("k1");
        cloud.emu().seed("kennels/k1/members/" + rest->uid(), Json{{"role", "admin"}, {"active", true}});
    }
    ~SendTogether() override {
        if (repo) tests::run(repo->stop());
        pinNow(std::nullopt);
        resetKennelId();
    }

    // Started over the documents seeded so far, its first pull done; with a
    // folder, over the store a closed one left there.
    void start(const QString& folder = {}) {
        store = LocalStore::open("k1", rest->uid(), folder.isEmpty() ? tests::tempDir(QStringLiteral("send_together")) : folder);
        Membership m;
        m.role = Role::admin;
        m.active = true;
        repo = std::make_unique<DogRepository>(rest.get(), store.get(), m, rest->uid(), rest->email());
        repo->start();
        idle();
    }
    void idle() { ASSERT_TRUE(tests::waitUntil([&] { return !repo->syncing(); }, std::chrono::seconds(20))); }
    void runSync() {
        idle();
        tests::run(repo->sync());
    }
    // Writes made inside stay queued (no run starts without a kennel).
    template <typename F>
    void offline(F&& writes) {
        setKennelId("");
        writes();
        setKennelId("k1");
    }
    std::optional<Json> server(const std::string& coll, const std::string& id) { return cloud.emu().doc("kennels/k1/" + coll + "/" + id); }

    // Queued, each `n` times over seeded tasks t0, t1, ...: a patch, a whole
    // document, a delete; then `n` new notes, whose ids it returns.
    std::vector<std::string> queueEveryKind(int n) {
        std::vector<std::string> made;
        offline([&] {
            for (int i = 0; i < n; ++i) repo->patch("tasks", "t" + std::to_string(i), tests::j(R"({"title":"Heu"})"));
            for (int i = n; i < 2 * n; ++i) repo->put("tasks", "t" + std::to_string(i), tests::j(R"({"title":"Wasser"})"));
            for (int i = 2 * n; i < 3 * n; ++i) repo->removeDoc("tasks", "t" + std::to_string(i));
            for (int i = 0; i < n; ++i) made.push_back(repo->add("notes", tests::j(R"({"text":"Futter"})")));
        });
        return made;
    }

    static bool isWrite(const Json& e) {
        const std::string path = e["path"];
        return e["method"] == "PATCH" || e["method"] == "DELETE" || path.find(":commit") != std::string::npos;
    }
    // Requests that write kennel documents, the change markers left out.
    int writeRequests() {
        int n = 0;
        for (const auto& e : cloud.emu().log())
            if (isWrite(e) && e["path"].get<std::string>().find("/meta/changes") == std::string::npos) ++n;
        return n;
    }
    // How often the server took a write of the document (answered 200), alone or in a request of many.
    int landed(const std::string& coll, const std::string& id) {
        const std::string tail = "kennels/k1/" + coll + "/" + id;
        int n = 0;
        for (const auto& e : cloud.emu().log()) {
            if (e["status"] != 200 || !isWrite(e)) continue;
            const std::string path = e["path"];
            if (path.find(":commit") == std::string::npos) {
                n += path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
                continue;
            }
            for (const auto& w : e["body"]["writes"]) {
                const std::string name = w.contains("update") ? w["update"]["name"].get<std::string>() : w["delete"].get<std::string>();
                n += name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
            }
        }
        return n;
    }
    // Reads of single kennel documents (what a clash or a lost answer makes the sender do).
    int reads() {
        int n = 0;
        for (const auto& e : cloud.emu().log()) {
            const std::string path = e["path"];
            const auto at = path.find(kDocs);
            n += e["method"] == "GET" && at != std::string::npos && path.find("/meta/changes") == std::string::npos &&
                 std::count(path.begin() + static_cast<std::ptrdiff_t>(at + kDocs.size()), path.end(), '/') == 1;
        }
        return n;
    }
    // Every kennel document with its fields and update time, the change markers left out.
    std::map<std::string, std::string> written() {
        std::map<std::string, std::string> out;
        const auto all = cloud.emu().docs("kennels/k1/");
        for (const auto& [path, fields] : all.items())
            if (path != "kennels/k1/meta/changes") out[path] = fields.dump() + " @ " + *cloud.emu().updateTime(path);
        return out;
    }
};

// Every kind of write that needs no read first: new documents, whole
// documents and fields of seen ones, deletes of seen ones.
TEST_F(SendTogether, QueuedWritesGoManyToARequestEachAgainstTheVersionItSaw) {
    for (int i = 0; i < 12; ++i) cloud.emu().seed("kennels/k1/tasks/t" + std::to_string(i), {{"title", "Futter"}, {"n", i}});
    start();
    cloud.emu().clearLog();
    const std::vector<std::string> made = queueEveryKind(4);
    ASSERT_EQ(repo->pending(), 16);
    runSync();

    EXPECT_EQ(repo->pending(), 0);
    EXPECT_EQ(repo->rejected(), 0);
    EXPECT_TRUE(repo->notices().empty()) << repo->notices().front();
    EXPECT_EQ(writeRequests(), 1);
    EXPECT_EQ(reads(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((*server("tasks", "t" + std::to_string(i)))["title"], "Heu");
        EXPECT_EQ((*server("tasks", "t" + std::to_string(i)))["n"], i);  // only the field written
    }
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ((*server("tasks", "t" + std::to_string(i)))["title"], "Wasser");
        EXPECT_FALSE(server("tasks", "t" + std::to_string(i))->contains("n"));  // the whole document replaced
    }
    for (int i = 8; i < 12; ++i) EXPECT_FALSE(server("tasks", "t" + std::to_string(i)));
    for (const auto& id : made) EXPECT_TRUE(server("notes", id));

    // Each landed write knows the version it made: the next ones go against it without a clash or a read.
    cloud.emu().clearLog();
    offline([&] {
        repo->patch("tasks", "t0", tests::j(R"({"title":"Stroh"})"));
        repo->put("tasks", "t4", tests::j(R"({"title":"Napf"})"));
        repo->patch("notes", made[0], tests::j(R"({"done":true})"));
        repo->removeDoc("notes", made[1]);
    });
    runSync();
    EXPECT_EQ(repo->pending(), 0);
    EXPECT_TRUE(repo->notices().empty()) << repo->notices().front();
    EXPECT_EQ(reads(), 0);
    EXPECT_EQ(writeRequests(), 1);
    EXPECT_EQ((*server("tasks", "t0"))["title"], "Stroh");
    EXPECT_EQ((*server("tasks", "t4"))["title"], "Napf");
    EXPECT_EQ((*server("notes", made[0]))["done"], true);
    EXPECT_FALSE(server("notes", made[1]));
}

// A long queue goes in requests the store takes (at most 500 writes each).
TEST_F(SendTogether, ALongQueueGoesInRequestsOfBoundedSize) {
    start();
    cloud.emu().clearLog();
    std::vector<DocWrite> writes;
    for (int i = 0; i < 1100; ++i) writes.push_back({"notes", "n" + std::to_string(i), tests::j(R"({"text":"Futter"})")});
    std::vector<const DocWrite*> queued;
    for (const auto& w : writes) queued.push_back(&w);
    store->saveLocalAll(queued);
    runSync();
    EXPECT_EQ(repo->pending(), 0);
    EXPECT_EQ(cloud.emu().docs("kennels/k1/notes/").size(), 1100u);
    int commits = 0;
    for (const auto& e : cloud.emu().log())
        if (isWrite(e) && e["path"].get<std::string>().find("/meta/changes") == std::string::npos) {
            EXPECT_EQ(e["status"], 200) << e["path"];
            ++commits;
        }
    EXPECT_GE(commits, 3);
    EXPECT_LE(commits, 8);
}

// The queue's writes are fetched in pieces as their requests are built: a
// long queue left by a closed store goes after a restart, a document's later
// writes in later requests after its earlier ones, each write once.
TEST_F(SendTogether, ALongQueueLeftByAClosedStoreGoesInOrderAfterARestart) {
    start();
    std::vector<DocWrite> writes;
    auto note = [&](int i, const std::string& text) {
        Doc doc = Doc::object();
        doc["text"] = text;
        writes.push_back({"notes", "n" + std::to_string(i), doc});
    };
    for (int i = 0; i < 600; ++i) note(i, "erste");
    note(5, "zweite");
    for (int i = 600; i < 1100; ++i) note(i, "erste");
    note(5, "dritte");
    note(600, "zweite");
    for (int i = 1100; i < 1200; ++i) note(i, "erste");
    std::vector<const DocWrite*> queued;
    for (const auto& w : writes) queued.push_back(&w);
    offline([&] { store->saveLocalAll(queued); });
    tests::run(repo->stop());
    repo.reset();
    const QString folder = QFileInfo(store->path()).absolutePath();
    store.reset();

    cloud.emu().clearLog();
    start(folder);
    runSync();
    EXPECT_EQ(repo->pending(), 0);
    EXPECT_EQ(repo->rejected(), 0) << (repo->rejected() ? repo->rejectedOps()[0].reason : "");
    // Every document as its last queued write left it.
    std::map<std::string, std::string> expected, held;
    for (const auto& w : writes) expected["kennels/k1/notes/" + w.id] = w.doc.dump();
    const auto notes = cloud.emu().docs("kennels/k1/notes/");
    for (const auto& [path, fields] : notes.items()) held[path] = fields.dump();
    EXPECT_EQ(held.size(), 1200u);
    EXPECT_TRUE(held == expected);
    EXPECT_EQ(held["kennels/k1/notes/n5"], R"({"text":"dritte"})");
    EXPECT_GE(writeRequests(), 3);
    // Each later write went against the version its earlier one left: no
    // clash, no read, nothing told (a write landing twice would clash).
    EXPECT_EQ(reads(), 0);
    EXPECT_TRUE(repo->notices().empty()) << repo->notices().front();
}

// One write of the request meets another member's change: the request lands
// nowhere, the others land once all the same, the clashing one is merged and
// sent again, and a document's later write follows its earlier one.
TEST_F(SendTogether, AWriteMeetingAChangeIsMergedWhileTheOthersLandOnce) {
    for (int i = 0; i < 20; ++i) cloud.emu().seed("kennels/k1/tasks/t" + std::to_string(i), {{"title", "Futter"}});
    cloud.emu().seed("kennels/k1/tasks/gone", {{"title", "Futter"}});
    start();
    // Changed elsewhere since this machine read them.
    cloud.emu().seed("kennels/k1/tasks/t7", {{"title", "Futter"}, {"note", "von Anna"}});
    cloud.emu().seed("kennels/k1/tasks/gone", {{"title", "Futter"}, {"note", "von Anna"}});
    cloud.emu().clearLog();
    offline([&] {
        for (int i = 0; i < 20; ++i) repo->patch("tasks", "t" + std::to_string(i), tests::j(R"({"title":"Heu"})"));
        repo->removeDoc("tasks", "gone");
        repo->patch("tasks", "t7", tests::j(R"({"title":"Stroh"})"));
    });
    ASSERT_EQ(repo->pending(), 22);
    runSync();

    EXPECT_EQ(repo->pending(), 0);
    EXPECT_EQ(repo->rejected(), 0);
    for (int i = 0; i < 20; ++i) {
        if (i == 7) continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(landed("tasks", "t" + std::to_string(i)), 1);
        EXPECT_EQ((*server("tasks", "t" + std::to_string(i)))["title"], "Heu");
    }
    // The merged first write, then the later one over it; the other member's note stays.
    EXPECT_EQ(landed("tasks", "t7"), 2);
    EXPECT_EQ((*server("tasks", "t7"))["title"], "Stroh");
    EXPECT_EQ((*server("tasks", "t7"))["note"], "von Anna");
    EXPECT_EQ(repo->collection("tasks").at("t7")["title"], "Stroh");
    EXPECT_EQ(repo->collection("tasks").at("t7")["note"], "von Anna");
    // The delete that met a change keeps the document, and says so.
    ASSERT_TRUE(server("tasks", "gone"));
    EXPECT_EQ((*server("tasks", "gone"))["note"], "von Anna");
    EXPECT_TRUE(repo->collection("tasks").count("gone"));
    const auto& notices = repo->notices();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "\u201Egone\u201C wurde inzwischen von jemand anderem ge\u00E4ndert \u2013 nicht gel\u00F6scht."),
              notices.end());
    EXPECT_NE(std::find(notices.begin(), notices.end(),
                        "\u201Et7\u201C wurde parallel von jemand anderem ge\u00E4ndert \u2013 beide \u00C4nderungen wurden zusammengef\u00FChrt."),
              notices.end());
    EXPECT_LT(writeRequests(), 22);
}

// The server applies a request of many writes but its answer is cut off: the
// next run sends them again, and nothing lands twice.
TEST_F(SendTogether, ARequestWhoseAnswerWasLostLandsOnce) {
    for (int i = 0; i < 6; ++i) cloud.emu().seed("kennels/k1/tasks/t" + std::to_string(i), {{"title", "Futter"}});
    start();
    std::vector<std::string> made = queueEveryKind(2);
    offline([&] { made.push_back(repo->add("haudit", tests::j(R"({"kind":"care_delete","dogId":"d1"})"), false)); });
    cloud.emu().faults.dropNextWrites = 1;
    runSync();
    EXPECT_TRUE(repo->offline());
    EXPECT_EQ(repo->pending(), 9);
    // All of them reached the server with the one request.
    EXPECT_EQ((*server("tasks", "t0"))["title"], "Heu");
    EXPECT_EQ((*server("tasks", "t2"))["title"], "Wasser");
    EXPECT_FALSE(server("tasks", "t4"));
    EXPECT_TRUE(server("haudit", made[2]));
    const auto afterFirst = written();

    runSync();
    EXPECT_FALSE(repo->offline());
    EXPECT_EQ(repo->pending(), 0);
    EXPECT_EQ(repo->rejected(), 0) << (repo->rejected() ? repo->rejectedOps()[0].reason : "");
    EXPECT_TRUE(repo->notices().empty()) << repo->notices().front();
    EXPECT_EQ(written(), afterFirst);
}

}  // namespace
