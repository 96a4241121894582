// Synchronisation against the local cloud emulator: each "machine" is a
// repository with its own store and client; the clock is pinned.
#include "data/dog_repository.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "data/sync_plan.h"
#include "dogs/weight.h"
#include "equipment/stock.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zelvori;
using emulator::Json;

namespace {

using zelvori::tests::j;
// Compared without regard to key order.
nlohmann::json plain(const std::optional<Json>& doc) { return doc ? nlohmann::json::parse(doc->dump()) : nlohmann::json(); }
void pause(int ms) { tests::waitUntil([] { return false; }, std::chrono::milliseconds(ms)); }

const QDateTime kSyncStart(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);

struct SyncMachine {
    std::string uid;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    int notified = 0;
    DogRepository* operator->() { return repo.get(); }
};

struct SyncTest : ::testing::Test {
    tests::LocalCloud cloud;
    int machines = 0;

    SyncTest() {
        pinNow(kSyncStart);
        setKennelId("k1");
    }
    ~SyncTest() override {
        pinNow(std::nullopt);
        resetKennelId();
    }

    std::unique_ptr<SyncMachine> machine(Role role = Role::admin, std::vector<std::string> perms = {}) {
        auto m = std::make_unique<SyncMachine>();
        const std::string email = "m" + std::to_string(++machines) + "@example.org";
        m->rest = cloud.signedIn(email);
        m->uid = m->rest->uid();
        Json member = {{"role", roleName(role)}, {"active", true}, {"perms", perms}, {"name", email}};
        cloud.emu().seed("kennels/k1/members/" + m->uid, member);
        m->store = LocalStore::open("k1", m->uid, tests::tempDir(QString::fromStdString("sync" + m->uid)));
        Membership ms;
        ms.role = role;
        ms.active = true;
        ms.perms = perms;
        ms.name = email;
        m->repo = std::make_unique<DogRepository>(m->rest.get(), m->store.get(), ms, m->uid, email);
        QObject::connect(m->repo.get(), &DogRepository::changed, [p = m.get()] { ++p->notified; });
        return m;
    }

    // Started, with its first (full, deep) pull done.
    std::unique_ptr<SyncMachine> started(Role role = Role::admin, std::vector<std::string> perms = {}) {
        auto m = machine(role, perms);
        m->repo->start();
        idle(*m);
        return m;
    }

    static void idle(SyncMachine& m) { ASSERT_TRUE(tests::waitUntil([&] { return !m->syncing(); }, std::chrono::seconds(20))); }
    static void runSync(SyncMachine& m, bool force = false) {
        idle(m);
        tests::run(m->sync(force));
    }
    // Writes made inside `writes` stay queued (no run starts without a kennel).
    template <typename F>
    static void offline(F&& writes) {
        setKennelId("");
        writes();
        setKennelId("k1");
    }
    static void advance(int secs) { pinNow(now().addSecs(secs)); }

    std::vector<Json> requests(const std::string& method, const std::string& pathPart) {
        std::vector<Json> out;
        for (const auto& e : cloud.emu().log())
            if ((method.empty() || e["method"] == method) && e["path"].get<std::string>().find(pathPart) != std::string::npos)
                out.push_back(e);
        return out;
    }
    // Collections read by the last requests (lists and queries).
    std::set<std::string> fetched() {
        std::set<std::string> out;
        for (const auto& e : cloud.emu().log()) {
            const std::string path = e["path"];
            if (e["method"] == "POST" && path.find(":runQuery") != std::string::npos)
                out.insert(e["body"]["structuredQuery"]["from"][0]["collectionId"].get<std::string>());
            else if (e["method"] == "GET" && path.find("/documents/kennels/k1/") != std::string::npos) {
                const std::string rest = path.substr(path.find("/documents/kennels/k1/") + 22);
                if (rest.find('/') == std::string::npos) out.insert(rest);
            }
        }
        return out;
    }
    std::optional<Json> server(const std::string& coll, const std::string& id) {
        return cloud.emu().doc("kennels/k1/" + coll + "/" + id);
    }
    // The bytes a meta row keeps as its base ("null" for none), read through a second connection.
    static std::string baseBytes(SyncMachine& m, const std::string& coll, const std::string& id) {
        sqlite3* db = nullptr;
        sqlite3_open(m.store->path().toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT ifnull(length(base), 'null') FROM meta WHERE coll = ? AND id = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, coll.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        std::string out = "no row";
        if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    // Stops the machine, runs `sql` on its closed store file and starts it again on that file.
    void restart(SyncMachine& m, const char* sql) {
        idle(m);
        tests::run(m.repo->stop());
        m.repo.reset();
        const QString dir = QFileInfo(m.store->path()).absolutePath();
        const QString path = m.store->path();
        m.store.reset();
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        char* err = nullptr;
        sqlite3_exec(db, sql, nullptr, nullptr, &err);
        EXPECT_EQ(err, nullptr) << err;
        sqlite3_free(err);
        sqlite3_close(db);
        m.store = LocalStore::open("k1", m.uid, dir);
        Membership ms;
        ms.role = Role::admin;
        ms.active = true;
        ms.name = m.rest->email();
        m.repo = std::make_unique<DogRepository>(m.rest.get(), m.store.get(), ms, m.uid, m.rest->email());
        m.repo->start();
        idle(m);
    }
};

// ---------------------------------------------------------------- sending

TEST_F(SyncTest, RefusedOperationIsSetAsideAndTheOthersAreSent) {
    auto a = started(Role::guide);
    cloud.emu().faults.deny.push_back({"guide", "tasks", "write"});
    offline([&] {
        a->repo->put("observations", "o1", j(R"({"dogId":"d1"})"));
        a->repo->put("tasks", "t1", j(R"({"title":"Futter"})"));
        a->repo->put("observations", "o2", j(R"({"dogId":"d2"})"));
    });
    runSync(*a);

    EXPECT_TRUE(server("observations", "o1"));
    EXPECT_TRUE(server("observations", "o2"));
    EXPECT_FALSE(server("tasks", "t1"));
    EXPECT_EQ(a->repo->pending(), 0);
    ASSERT_EQ(a->repo->rejectedOps().size(), 1u);
    EXPECT_EQ(a->repo->rejectedOps()[0].reason, "Keine Berechtigung");
    EXPECT_EQ(a->repo->error(), "Änderung vom Server abgelehnt (keine Berechtigung).");
    ASSERT_FALSE(a->repo->notices().empty());
    EXPECT_EQ(a->repo->notices().front(), "tasks: Änderung vom Server abgelehnt (keine Berechtigung).");
    EXPECT_TRUE(a->repo->collection("tasks").count("t1"));  // the refused write keeps its local effect

    // The marker names only what got through.
    const auto markers = cloud.emu().doc("kennels/k1/meta/changes");
    ASSERT_TRUE(markers);
    EXPECT_TRUE(markers->contains("observations"));
    EXPECT_FALSE(markers->contains("tasks"));

    // Export, then re-send: refused again, back at the end with a new rid.
    const Doc exported = Doc::parse(a->repo->exportRejected());
    ASSERT_EQ(exported.size(), 1u);
    std::vector<std::string> keys;
    for (auto it = exported[0].begin(); it != exported[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"coll", "id", "op", "data", "reason", "at"}));
    const auto firstRid = a->repo->rejectedOps()[0].rid;
    offline([&] { a->repo->retryAllRejected(); });
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ(a->repo->pending(), 1);
    runSync(*a);
    ASSERT_EQ(a->repo->rejectedOps().size(), 1u);
    EXPECT_GT(a->repo->rejectedOps()[0].rid, firstRid);
    a->repo->discardRejected(a->repo->rejectedOps()[0].rid);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ(a->repo->exportRejected(), "[]");
}

TEST_F(SyncTest, DocumentOver1MiBIsSetAsideBeforeSendingAndKeptLocally) {
    auto a = started();
    Doc big = j(R"({"dogId":"d1","kind":"note"})");
    big["text"] = std::string(1'258'291, 'x');  // 1.2 MiB
    cloud.emu().clearLog();
    offline([&] {
        a->repo->put("care", "big", big);
        a->repo->put("care", "small", j(R"({"dogId":"d2"})"));
    });
    runSync(*a);

    EXPECT_TRUE(server("care", "small"));
    EXPECT_FALSE(server("care", "big"));
    EXPECT_TRUE(requests("PATCH", "/care/big").empty());
    ASSERT_EQ(a->repo->rejectedOps().size(), 1u);
    const std::string text = "Dokument zu gro\u00DF: \u201Ebig\u201C hat 1,2 MiB, in der Cloud ist h\u00F6chstens 1 MiB m\u00F6glich. "
                             "Die \u00C4nderung bleibt unter \u201ENicht \u00FCbernommene \u00C4nderungen\u201C auf diesem Ger\u00E4t gesichert.";
    EXPECT_EQ(a->repo->rejectedOps()[0].reason, text);
    EXPECT_EQ(a->repo->error(), "\u00C4nderung abgelehnt: " + text);
    // The document holds the write; once a pull has put the server's state
    // back, the refused write still has all of it and sending it again restores it.
    ASSERT_TRUE(a->repo->collection("care").count("big"));
    EXPECT_EQ(str(a->repo->collection("care").at("big"), "text").size(), 1'258'291u);
    advance(3600);
    runSync(*a, true);
    ASSERT_EQ(a->repo->rejectedOps().size(), 1u);
    ASSERT_TRUE(a->repo->rejectedOps()[0].data);
    // Compared by their parts, so a failure does not print a megabyte.
    auto holdsBig = [&](const Doc& d) { return str(d, "dogId") == "d1" && str(d, "text") == big["text"].get<std::string>(); };
    EXPECT_TRUE(holdsBig(*a->repo->rejectedOps()[0].data));
    offline([&] { a->repo->retryAllRejected(); });
    ASSERT_TRUE(a->repo->collection("care").count("big"));
    EXPECT_TRUE(holdsBig(a->repo->collection("care").at("big")));
    runSync(*a);
    EXPECT_EQ(a->repo->rejectedOps().size(), 1u);
    EXPECT_TRUE(requests("PATCH", "/care/big").empty());
    for (const auto& e : cloud.emu().log()) EXPECT_TRUE(e["status"] == 200 || (e["method"] == "GET" && e["status"] == 404)) << e.dump();
}

TEST_F(SyncTest, NoConnectionKeepsEverythingQueued) {
    auto a = started();
    offline([&] {
        a->repo->put("care", "c1", j(R"({"n":1})"));
        a->repo->put("care", "c2", j(R"({"n":2})"));
        a->repo->put("tasks", "t1", j(R"({"n":3})"));
    });
    cloud.emu().clearLog();
    cloud.refuse();
    runSync(*a, true);
    EXPECT_TRUE(a->repo->offline());
    EXPECT_EQ(a->repo->pending(), 3);
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/meta/changes"));

    ASSERT_TRUE(cloud.resume());
    runSync(*a);
    EXPECT_FALSE(a->repo->offline());
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_TRUE(server("tasks", "t1"));
}

// Before the member leaves, one answer that does not come (lost, or late on a
// busy server) is no outage: the writes behind it go out too. Without a
// connection the sending gives up soon and everything stays queued.
TEST_F(SyncTest, SendingBeforeLeavingGoesOnAfterALostAnswer) {
    auto a = started();
    offline([&] {
        a->repo->put("tasks", "t1", j(R"({"title":"Futter"})"));
        a->repo->put("tasks", "t2", j(R"({"title":"Wasser"})"));
        a->repo->patch("tasks", "t1", j(R"({"done":true})"));
    });
    cloud.emu().faults.dropNextWrites = 4;  // more runs in a row than a refused connection gets
    EXPECT_EQ(tests::run(a->repo->sendBeforeLeaving(std::chrono::seconds(15))), 0);
    ASSERT_TRUE(server("tasks", "t1") && server("tasks", "t2"));
    EXPECT_EQ((*server("tasks", "t1"))["done"], true);
    EXPECT_EQ((*server("tasks", "t2"))["title"], "Wasser");
    EXPECT_EQ(a->repo->rejected(), 0);

    offline([&] { a->repo->put("tasks", "t3", j(R"({"title":"Heu"})")); });
    cloud.refuse();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(tests::run(a->repo->sendBeforeLeaving(std::chrono::seconds(15))), 1);
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_TRUE(a->repo->offline());
}

TEST_F(SyncTest, OneMarkerWritePerRunNamingTheWrittenCollections) {
    auto a = started();
    offline([&] {
        a->repo->put("care", "c1", j(R"({"n":1})"));
        a->repo->patch("care", "c1", j(R"({"n":2})"));
        a->repo->put("tasks", "t1", j(R"({"n":3})"));
    });
    cloud.emu().clearLog();
    runSync(*a);
    EXPECT_EQ(requests("PATCH", "meta/changes").size(), 1u);
    const auto markers = cloud.emu().doc("kennels/k1/meta/changes");
    ASSERT_TRUE(markers);
    const Json expected = {{"care", kSyncStart.toMSecsSinceEpoch()}, {"tasks", kSyncStart.toMSecsSinceEpoch()}};
    EXPECT_EQ(*markers, expected);
    EXPECT_TRUE(a->repo->changedCollections().empty());
}

TEST_F(SyncTest, ConcurrentPatchesAreMerged) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}, {"done", false}, {"note", ""}});
    auto a = started();
    auto b = started();

    // Different fields: both arrive.
    a->repo->patch("tasks", "t1", j(R"({"done":true})"));
    idle(*a);
    b->repo->patch("tasks", "t1", j(R"({"note":"Napf"})"));
    idle(*b);
    EXPECT_EQ(plain(server("tasks", "t1")), nlohmann::json::parse(R"({"done":true,"note":"Napf","title":"Futter"})"));
    EXPECT_EQ(b->repo->notices().front(), "„t1“ wurde parallel von jemand anderem geändert – beide Änderungen wurden zusammengeführt.");
    EXPECT_EQ(b->repo->collection("tasks").at("t1")["done"], true);

    // The same field: this machine's value wins, the clash is named.
    runSync(*a, true);
    a->repo->patch("tasks", "t1", j(R"({"title":"Wasser"})"));
    idle(*a);
    b->repo->patch("tasks", "t1", j(R"({"title":"Heu"})"));
    idle(*b);
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Heu");
    EXPECT_EQ(b->repo->notices().front(), "Gleichzeitig geändert: „t1“, Feld title: dein Wert „Heu“ ersetzt „Wasser“.");
    EXPECT_EQ(b->repo->collection("tasks").at("t1")["title"], "Heu");
    EXPECT_EQ(b->repo->rejected(), 0);
}

// A pulled document and one whose write landed as it stands here are not kept
// a second time in their meta rows; a local change still merges three-way
// against the server's version it started from.
TEST_F(SyncTest, LocalChangesMergeAgainstTheServersVersionKeptWithoutASecondCopy) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}, {"done", false}, {"note", ""}});
    cloud.emu().seed("kennels/k1/tasks/t2", {{"title", "Wasser"}});
    auto a = started();
    auto b = started();
    EXPECT_EQ(baseBytes(*a, "tasks", "t1"), "0");
    a->repo->patch("tasks", "t2", j(R"({"done":true})"));
    a->repo->put("tasks", "t3", j(R"({"title":"Heu"})"));
    runSync(*a);
    ASSERT_EQ(a->repo->pending(), 0);
    for (const std::string id : {"t2", "t3"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(baseBytes(*a, "tasks", id), "0");
        EXPECT_EQ(plain(a->store->meta("tasks", id)->base), plain(server("tasks", id)));
        EXPECT_EQ(a->store->meta("tasks", id)->ut, cloud.emu().updateTime("kennels/k1/tasks/" + id));
    }

    // Different fields: both stay.
    offline([&] { a->repo->patch("tasks", "t1", j(R"({"done":true})")); });
    EXPECT_EQ(plain(a->store->meta("tasks", "t1")->base), nlohmann::json::parse(R"({"title":"Futter","done":false,"note":""})"));
    b->repo->patch("tasks", "t1", j(R"({"note":"Napf"})"));
    idle(*b);
    runSync(*a);
    EXPECT_EQ(plain(server("tasks", "t1")), nlohmann::json::parse(R"({"title":"Futter","done":true,"note":"Napf"})"));
    EXPECT_EQ(plain(a->repo->collection("tasks").at("t1")), plain(server("tasks", "t1")));
    EXPECT_EQ(a->repo->notices().front(), "„t1“ wurde parallel von jemand anderem geändert – beide Änderungen wurden zusammengeführt.");

    // The same field: this machine's value wins and the clash is named.
    offline([&] { a->repo->patch("tasks", "t1", j(R"({"title":"Wasser"})")); });
    b->repo->patch("tasks", "t1", j(R"({"title":"Heu"})"));
    idle(*b);
    runSync(*a);
    EXPECT_EQ(plain(server("tasks", "t1")), nlohmann::json::parse(R"({"title":"Wasser","done":true,"note":"Napf"})"));
    EXPECT_EQ(a->repo->notices().front(), "Gleichzeitig geändert: „t1“, Feld title: dein Wert „Wasser“ ersetzt „Heu“.");
    EXPECT_EQ(a->repo->rejected(), 0);
}

// A store of an earlier build holds a copy of the server's version in every
// meta row: it opens, merges against it, and rows it sends again lose the copy.
TEST_F(SyncTest, StoreOfAnEarlierBuildOpensAndSyncs) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}, {"done", false}});
    auto a = started();
    auto b = started();
    offline([&] {
        a->repo->patch("tasks", "t1", j(R"({"done":true})"));
        restart(*a, "DROP TRIGGER docs_base_kept; DROP TRIGGER docs_base_kept_gone;"
                    "UPDATE meta SET base = '{\"title\":\"Futter\",\"done\":false}' WHERE coll = 'tasks' AND id = 't1'");
    });
    EXPECT_EQ(baseBytes(*a, "tasks", "t1"), "31");
    EXPECT_EQ(a->repo->collection("tasks").at("t1")["done"], true);
    b->repo->patch("tasks", "t1", j(R"({"title":"Heu"})"));
    idle(*b);
    runSync(*a, true);
    EXPECT_EQ(plain(server("tasks", "t1")), nlohmann::json::parse(R"({"title":"Heu","done":true})"));
    EXPECT_EQ(a->repo->notices().front(), "„t1“ wurde parallel von jemand anderem geändert – beide Änderungen wurden zusammengeführt.");
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(baseBytes(*a, "tasks", "t1"), "0");
}

// The notices speak the member's language.
TEST_F(SyncTest, NoticesInTheMembersLanguage) {
    auto& settings = AppSettings::instance();
    settings.resetForTests();
    settings.setSettingsDir(tests::tempDir(QStringLiteral("sync_notices_fr")));
    settings.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    settings.load();
    settings.setLang("fr");
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}, {"done", false}, {"note", ""}});
    auto a = started();
    auto b = started();
    // Each machine writes once: different fields, then the same one.
    const std::pair<const char*, const char*> writes[] = {{R"({"done":true})", R"({"note":"Napf"})"},
                                                          {R"({"title":"Wasser"})", R"({"title":"Heu"})"}};
    std::vector<std::string> notices;
    for (const auto& [first, second] : writes) {
        runSync(*a, true);
        for (const auto& [m, patch] : {std::pair{a.get(), first}, std::pair{b.get(), second}}) {
            m->repo->patch("tasks", "t1", j(patch));
            idle(*m);
        }
        notices.push_back(b->repo->notices().empty() ? std::string() : b->repo->notices().front());
    }
    const std::string merged = notices[0], clash = notices[1];
    settings.setAssetsDir({});
    settings.resetForTests();
    EXPECT_EQ(merged, "„t1“ a été modifié en même temps par quelqu'un d'autre – les deux modifications ont été fusionnées.");
    EXPECT_EQ(clash, "Modifié en même temps : „t1“, champ title : votre valeur „Heu“ remplace „Wasser“.");
}

TEST_F(SyncTest, TheRepositorysOwnStampsRaiseNoClash) {
    cloud.emu().seed("kennels/k1/dogs/d1", {{"name", "Fee"}, {"feed", "200 g"}, {"coat", "kurz"}});
    auto a = started();
    auto b = started();
    // Both save the whole dog at different moments: each save stamps updatedAt and updatedBy.
    Doc dog = b->repo->dogs().at("d1");
    offline([&] {
        Doc mine = a->repo->dogs().at("d1");
        mine["feed"] = "250 g";
        a->repo->save("d1", mine);
    });
    runSync(*a);
    advance(60);
    offline([&] {
        dog["coat"] = "lang";
        b->repo->save("d1", dog);
    });
    runSync(*b);
    const auto onServer = server("dogs", "d1");
    ASSERT_TRUE(onServer);
    EXPECT_EQ((*onServer)["feed"], "250 g");
    EXPECT_EQ((*onServer)["coat"], "lang");
    EXPECT_EQ((*onServer)["updatedBy"], b->uid) << "the stamps still merge: this machine's save wins";
    EXPECT_EQ(b->repo->notices(),
              std::deque<std::string>{"„d1“ wurde parallel von jemand anderem geändert – beide Änderungen wurden zusammengeführt."});

    // A real clash beside the stamps: only the typed field is named.
    runSync(*a, true);
    offline([&] {
        Doc mine = a->repo->dogs().at("d1");
        mine["feed"] = "300 g";
        a->repo->save("d1", mine);
    });
    runSync(*a);
    advance(60);
    offline([&] {
        Doc again = b->repo->dogs().at("d1");
        again["feed"] = "180 g";
        b->repo->save("d1", again);
    });
    runSync(*b);
    EXPECT_EQ(b->repo->notices().front(), "Gleichzeitig geändert: „d1“, Feld feed: dein Wert „180 g“ ersetzt „300 g“.");
    for (const auto& n : b->repo->notices()) {
        EXPECT_EQ(n.find("updatedAt"), std::string::npos) << n;
        EXPECT_EQ(n.find("updatedBy"), std::string::npos) << n;
    }
}

// Weights recorded on two machines while offline: every entry reaches the
// server and both machines, whether the weight card or the dog form wrote it.
TEST_F(SyncTest, WeightsRecordedOnTwoMachinesAllStay) {
    cloud.emu().seed("kennels/k1/dogs/d1",
                     Json::parse(R"({"name":"Fee","weight":24.0,"weightLog":[{"id":"w0","date":"2025-02-01","value":"24"}]})"));
    auto a = started();
    auto b = started();
    auto weigh = [](SyncMachine& m, double kg) {  // as the weight card does
        const Doc& dog = m->dogs().at("d1");
        auto log = dogs::weightLogIfChanged(dog["weightLog"], Doc(kg), m.uid, [] { return newId("w"); }, isoDay(now()));
        m->patch("dogs", "d1", Doc{{"weight", kg}, {"weightLog", *log}});
    };
    auto logIds = [](const Doc& dog) {
        std::set<std::string> out;
        for (const auto& e : dog["weightLog"]) out.insert(e["id"].get<std::string>());
        return out;
    };
    offline([&] {
        weigh(*a, 25.0);
        Doc dog = b->repo->dogs().at("d1");  // the dog form
        dog["weight"] = 23.5;
        b->repo->save("d1", dog);
        advance(86400);
        weigh(*a, 25.5);
    });
    runSync(*a);
    runSync(*b);
    runSync(*a, true);
    const Doc onServer = Doc::parse(server("dogs", "d1")->dump());
    EXPECT_EQ(onServer["weightLog"].size(), 4u) << onServer.dump();
    EXPECT_EQ(logIds(a->repo->dogs().at("d1")), logIds(onServer));
    EXPECT_EQ(logIds(b->repo->dogs().at("d1")), logIds(onServer));
    EXPECT_EQ(onServer["weightLog"][0]["id"], "w0");
    for (const auto& n : b->repo->notices()) EXPECT_EQ(n.find("Feld weightLog"), std::string::npos) << n;
    EXPECT_FALSE(server("dogs", "d1")->contains("__listBase"));
    EXPECT_FALSE(a->repo->dogs().at("d1").contains("__listBase"));

    // One machine removes an entry while the other adds one: the removal and the addition both count.
    offline([&] {
        const Doc& dog = a->repo->dogs().at("d1");
        a->repo->patch("dogs", "d1", Doc{{"weightLog", dogs::weightLogWithout(dog["weightLog"], "w0")}});
        advance(86400);
        weigh(*b, 26.0);
    });
    runSync(*b);
    runSync(*a);
    runSync(*b, true);
    const Doc after = Doc::parse(server("dogs", "d1")->dump());
    EXPECT_EQ(after["weightLog"].size(), 4u) << after.dump();
    EXPECT_FALSE(logIds(after).count("w0"));
    EXPECT_EQ(logIds(a->repo->dogs().at("d1")), logIds(after));
    EXPECT_EQ(logIds(b->repo->dogs().at("d1")), logIds(after));
    EXPECT_EQ(a->repo->rejected() + b->repo->rejected(), 0);
}

TEST_F(SyncTest, PatchesOfADocumentDeletedElsewhereAreDropped) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    cloud.emu().seed("kennels/k1/equipment/e1", {{"name", "Leine"}, {"qty", 3}});
    auto a = started();
    auto b = started();
    offline([&] {
        a->repo->removeDoc("tasks", "t1");
        a->repo->removeDoc("equipment", "e1");
    });
    runSync(*a);
    EXPECT_FALSE(server("tasks", "t1"));

    offline([&] {
        b->repo->patch("tasks", "t1", j(R"({"title":"Wasser"})"));
        b->repo->patch("tasks", "t1", j(R"({"done":true})"));
        b->repo->patch("equipment", "e1", j(R"({"qty":2,"__inc":{"qty":-1},"name":"Leine"})"));
        b->repo->patch("equipment", "e1", j(R"({"note":"neu"})"));
    });
    runSync(*b);
    EXPECT_FALSE(server("tasks", "t1"));
    EXPECT_FALSE(server("equipment", "e1"));
    EXPECT_FALSE(b->repo->collection("tasks").count("t1"));
    EXPECT_FALSE(b->repo->collection("equipment").count("e1"));
    EXPECT_EQ(b->repo->pending(), 0);
    EXPECT_EQ(b->repo->rejected(), 0);
    const auto& n = b->repo->notices();
    EXPECT_EQ(n.front(), "„e1“ wurde von jemand anderem gelöscht – deine Änderung wurde nicht angewendet.");
    EXPECT_NE(std::find(n.begin(), n.end(), "„Leine“ wurde von jemand anderem gelöscht – Lagerbewegung nicht angewendet."), n.end());
    EXPECT_NE(std::find(n.begin(), n.end(), "„t1“ wurde von jemand anderem gelöscht – deine Änderung wurde nicht angewendet."), n.end());
}

TEST_F(SyncTest, WholeDocumentWriteRecreatesADeletedDocument) {
    cloud.emu().seed("kennels/k1/contacts/p1", {{"name", "Tierarzt"}});
    auto a = started();
    auto b = started();
    a->repo->removeDoc("contacts", "p1");
    idle(*a);
    b->repo->put("contacts", "p1", j(R"({"name":"Tierärztin"})"));
    idle(*b);
    ASSERT_TRUE(server("contacts", "p1"));
    EXPECT_EQ((*server("contacts", "p1"))["name"], "Tierärztin");
    EXPECT_EQ(b->repo->notices().front(), "„p1“ wurde von jemand anderem gelöscht – deine Version wurde neu angelegt.");
}

TEST_F(SyncTest, StockMovementIsReappliedToTheServerQuantity) {
    cloud.emu().seed("kennels/k1/equipment/e1", {{"name", "Futter"}, {"qty", 5}});
    auto a = started();
    auto b = started();
    a->repo->patch("equipment", "e1", j(R"({"qty":4})"));
    idle(*a);
    offline([&] { b->repo->patch("equipment", "e1", j(R"({"qty":3,"__inc":{"qty":-2}})")); });
    cloud.emu().faults.failNextWrites = 1;  // the first write meets yet another change
    runSync(*b);
    EXPECT_EQ((*server("equipment", "e1"))["qty"], 2);
    EXPECT_TRUE(b->repo->notices().empty());  // never merged
    EXPECT_EQ(b->repo->pending(), 0);
    EXPECT_FALSE(b->store->all("equipment").at("e1").contains("__inc"));
    EXPECT_FALSE(b->repo->collection("equipment").at("e1").contains("__inc"));
    EXPECT_FALSE(server("equipment", "e1")->contains("__inc"));
}

// The server applies a write but its answer never arrives: the next run must
// not apply it a second time, refuse it or report a merge with somebody else.
TEST_F(SyncTest, LostAnswersCountOnce) {
    cloud.emu().seed("kennels/k1/equipment/e1", {{"name", "Futter"}, {"qty", 5}, {"log", Json::array()}});
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    cloud.emu().seed("kennels/k1/tasks/t3", {{"title", "Heu"}});
    cloud.emu().seed("kennels/k1/dogs/d1", {{"name", "Rex"}});
    cloud.emu().seed("kennels/k1/care/c1", {{"dogId", "d1"}, {"type", "Medikament"}, {"medName", "Metacam"}});
    auto a = started();
    std::string auditId;
    // Every document with its fields and update time, the change markers left out.
    auto written = [&] {
        std::map<std::string, std::string> out;
        const Json all = cloud.emu().docs("kennels/k1/");
        for (const auto& [path, fields] : all.items())
            if (path != "kennels/k1/meta/changes") out[path] = fields.dump() + " @ " + *cloud.emu().updateTime(path);
        return out;
    };

    struct Case {
        const char* what;
        std::function<void()> write;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"stock movement",
         [&] {
             a->repo->patch("equipment", "e1", j(R"({"qty":3.0,"log":[{"type":"out","delta":-2.0,"qty":3.0}],"__inc":{"qty":-2.0},"__logAdd":[{"type":"out","delta":-2.0,"qty":3.0}]})"), false);
         },
         [&] {
             const auto e1 = *server("equipment", "e1");
             EXPECT_EQ(e1["qty"], 3.0);  // 5 -> 3, not 5 -> 3 -> 1
             ASSERT_EQ(e1["log"].size(), 1u);
             EXPECT_EQ(e1["log"][0]["id"], a->repo->collection("equipment").at("e1")["log"][0]["id"]);
         }},
        {"patch", [&] { a->repo->patch("tasks", "t1", j(R"({"done":true})")); },
         [&] { EXPECT_EQ((*server("tasks", "t1"))["done"], true); }},
        {"whole-document write", [&] { a->repo->put("tasks", "t2", j(R"({"title":"Wasser","done":true})")); },
         [&] { EXPECT_EQ((*server("tasks", "t2"))["done"], true); }},
        {"removal", [&] { a->repo->removeDoc("tasks", "t3"); }, [&] { EXPECT_FALSE(server("tasks", "t3")); }},
        {"medication give",
         [&] { ASSERT_TRUE(a->repo->giveMed(false, "c1", "2025-03-01", a->repo->membership().name, a->uid)); },
         [&] {
             EXPECT_EQ((*server("medLog", "mg_c1_2025-03-01"))["givenBy"], a->uid);
             EXPECT_TRUE(a->repo->medConflicts().empty());
         }},
        {"audit entry, which may only be created",
         [&] { auditId = a->repo->add("haudit", j(R"({"kind":"care_delete","dogId":"d1"})"), false); },
         [&] { EXPECT_TRUE(server("haudit", auditId)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offline(c.write);
        cloud.emu().faults.dropNextWrites = 1;
        runSync(*a);
        EXPECT_TRUE(a->repo->offline());
        EXPECT_EQ(cloud.emu().faults.dropNextWrites, 0);  // the write reached the server
        const auto afterFirst = written();
        runSync(*a);
        EXPECT_FALSE(a->repo->offline());
        EXPECT_EQ(a->repo->pending(), 0);
        EXPECT_EQ(a->repo->rejected(), 0) << (a->repo->rejected() ? a->repo->rejectedOps()[0].reason : "");
        EXPECT_TRUE(a->repo->notices().empty()) << a->repo->notices().front();
        c.check();
        // Nothing written twice (what was still queued behind it may follow).
        auto afterSecond = written();
        for (const auto& [path, state] : afterFirst) EXPECT_EQ(afterSecond[path], state) << path;
    }
}

// The item's log keeps 200 entries: a movement whose answer was lost is still
// recognised when it is resent after 250 newer movements of the same item.
TEST_F(SyncTest, LostStockAnswerCountsOnceAfterManyNewerMovements) {
    cloud.emu().seed("kennels/k1/equipment/e1", {{"name", "Futter"}, {"consumable", true}, {"qty", 1000.0}, {"log", Json::array()}});
    auto a = started();
    auto b = started();
    auto book = [](SyncMachine& m, double amount) {
        const Doc item = m->collection("equipment").at("e1");
        m->patch("equipment", "e1", equipment::stockMovePatch(item, "out", "", m->membership().name, now(), amount), false);
    };
    offline([&] { book(*a, 5); });
    cloud.emu().faults.dropNextWrites = 1;
    runSync(*a);
    ASSERT_TRUE(a->repo->offline());
    ASSERT_EQ((*server("equipment", "e1"))["qty"], 995.0);

    // Another machine books 250 movements, each laid onto the server's item
    // as its sender does (written here directly, which is much faster).
    offline([&] { book(*b, 1); });
    runSync(*b);
    ASSERT_EQ(b->repo->pending(), 0);
    for (int i = 1; i < 250; ++i) {
        Doc fields = Doc::parse(server("equipment", "e1")->dump());
        const Doc move = equipment::withMovementIds(equipment::stockMovePatch(fields, "out", "", "Bert", now(), 1),
                                                    [i] { return "mvb" + std::to_string(i); });
        const Doc written = equipment::applyStockOps(fields, move);
        for (const auto& [k, v] : written.items()) fields[k] = v;
        cloud.emu().seed("kennels/k1/equipment/e1", Json::parse(fields.dump()));
    }
    ASSERT_EQ((*server("equipment", "e1"))["qty"], 745.0);
    ASSERT_EQ((*server("equipment", "e1"))["log"].size(), 200u);

    runSync(*a);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ((*server("equipment", "e1"))["qty"], 745.0);  // not 740
}

// A server error is no refusal: the write stays queued in its place, no later
// write of the same document overtakes it, and it is sent once the server is well.
// A server error is no refusal while it may pass: the write and those behind it
// to the same document keep their place, writes to other documents go on.
TEST_F(SyncTest, ServerErrorKeepsTheWriteInPlaceWhileOthersGoOn) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    cloud.emu().seed("kennels/k1/equipment/e1", {{"name", "Futter"}, {"qty", 5.0}, {"log", Json::array()}});
    auto a = started();
    offline([&] {
        a->repo->patch("tasks", "t1", j(R"({"title":"Heu"})"));
        a->repo->patch("equipment", "e1", equipment::stockMovePatch(a->repo->collection("equipment").at("e1"), "out", "", a->repo->membership().name, now(), 2));
        a->repo->patch("tasks", "t1", j(R"({"title":"Wasser"})"));
    });
    const std::string kaputt = R"({"error":{"code":500,"message":"Internal error encountered.","status":"INTERNAL"}})";
    cloud.emu().faults.fixed.push_back({"PATCH", "tasks/t1", 500, kaputt});
    runSync(*a);
    EXPECT_EQ(a->repo->rejected(), 0) << (a->repo->rejected() ? a->repo->rejectedOps()[0].reason : "");
    EXPECT_EQ(a->repo->pending(), 2);
    EXPECT_EQ(a->repo->error(), "Internal error encountered.");
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Futter");
    EXPECT_EQ((*server("equipment", "e1"))["qty"], 3.0);

    advance(120);
    runSync(*a);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ(a->repo->pending(), 2);

    cloud.emu().faults.fixed.clear();
    runSync(*a);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_TRUE(a->repo->error().empty());
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Wasser");
}

// A server error that lasts (three runs and five minutes) sets the write aside
// with the reason, where it can be sent again like every refused write.
TEST_F(SyncTest, ServerErrorThatLastsSetsTheWriteAside) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    auto a = started();
    offline([&] { a->repo->patch("tasks", "t1", j(R"({"title":"Heu"})")); });
    const std::string kaputt = R"({"error":{"code":503,"message":"The service is currently unavailable.","status":"UNAVAILABLE"}})";
    cloud.emu().faults.fixed.push_back({"PATCH", "tasks/t1", 503, kaputt});
    for (int run = 0; run < 4; ++run) runSync(*a);  // many runs in a short while: not yet
    EXPECT_EQ(a->repo->rejected(), 0);
    advance(299);
    runSync(*a);
    EXPECT_EQ(a->repo->rejected(), 0);
    advance(2);
    runSync(*a);
    ASSERT_EQ(a->repo->rejected(), 1);
    EXPECT_EQ(a->repo->pending(), 0);
    const RejectedOp refused = a->repo->rejectedOps()[0];
    EXPECT_EQ(refused.reason, "Serverfehler: The service is currently unavailable.");
    EXPECT_EQ(a->repo->notices().front(), "tasks: \u00C4nderung abgelehnt: Serverfehler: The service is currently unavailable.");

    cloud.emu().faults.fixed.clear();
    a->repo->retryRejected(refused.rid);
    runSync(*a);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Heu");
}

// A change set aside while its document was deleted elsewhere, sent again
// after a pull has removed the document here: it must not make it again as a
// stub of the changed fields. The member hears that it was not applied.
TEST_F(SyncTest, ResentChangeOfADocumentDeletedMeanwhileDoesNotMakeItAgain) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}, {"by", "x"}});
    auto a = started();
    auto b = started();
    offline([&] { b->repo->patch("tasks", "t1", j(R"({"shared":3})")); });
    const std::string kaputt = R"({"error":{"code":503,"message":"The service is currently unavailable.","status":"UNAVAILABLE"}})";
    cloud.emu().faults.fixed.push_back({"PATCH", "tasks/t1", 503, kaputt});
    for (int run = 0; run < 3; ++run) runSync(*b);
    advance(301);
    runSync(*b);
    ASSERT_EQ(b->repo->rejected(), 1);
    cloud.emu().faults.fixed.clear();

    a->repo->removeDoc("tasks", "t1");
    idle(*a);
    runSync(*a);
    ASSERT_FALSE(server("tasks", "t1"));
    runSync(*b, true);
    EXPECT_EQ(b->repo->rejected(), 1);

    b->repo->retryAllRejected();
    runSync(*b);
    EXPECT_FALSE(server("tasks", "t1")) << server("tasks", "t1")->dump();
    EXPECT_FALSE(b->repo->collection("tasks").count("t1"));
    EXPECT_EQ(b->repo->pending(), 0);
    EXPECT_EQ(b->repo->rejected(), 0);
    const auto& n = b->repo->notices();
    EXPECT_NE(std::find(n.begin(), n.end(), "\u201Et1\u201C wurde von jemand anderem gel\u00F6scht \u2013 deine \u00C4nderung wurde nicht angewendet."), n.end());
}

// One member deletes a task while another changes a field of it offline,
// knowing the version it saw or not (a store that lost it), each sending first
// in turn. Sent after the delete, the change neither makes the task again as a
// stub of its fields (alone or in a request with other writes) nor is sent
// again and again: the task stays deleted everywhere and its writer is told.
// Sent before it, the change lands and the delete keeps the task.
TEST_F(SyncTest, AFieldChangeNeverMakesADeletedDocumentAgain) {
    const std::string gone = "\u201Et1\u201C wurde von jemand anderem gel\u00F6scht \u2013 deine \u00C4nderung wurde nicht angewendet.";
    const std::string kept = "\u201Et1\u201C wurde inzwischen von jemand anderem ge\u00E4ndert \u2013 nicht gel\u00F6scht.";
    struct Case { const char* what; bool versionKnown; bool deleteFirst; };
    const Case cases[] = {
        {"version known, delete first", true, true},
        {"version unknown, delete first", false, true},
        {"version known, change first", true, false},
        {"version unknown, change first", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud.emu().reset();
        cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}, {"by", "x"}});
        cloud.emu().seed("kennels/k1/tasks/t2", {{"title", "Wasser"}});
        auto a = started();
        auto b = started();
        auto other = started();
        if (!c.versionKnown) b->store->clearMeta("tasks", "t1");
        offline([&] {
            a->repo->removeDoc("tasks", "t1");
            b->repo->patch("tasks", "t1", j(R"({"shared":3})"));
            b->repo->patch("tasks", "t2", j(R"({"shared":4})"));  // goes in one request with t1's change
        });
        runSync(c.deleteFirst ? *a : *b);
        runSync(c.deleteFirst ? *b : *a);
        runSync(*other, true);

        EXPECT_EQ((*server("tasks", "t2"))["shared"], 4);
        EXPECT_EQ(a->repo->pending() + b->repo->pending(), 0);
        EXPECT_EQ(a->repo->rejected() + b->repo->rejected(), 0);
        const auto& toB = b->repo->notices();
        const auto& toA = a->repo->notices();
        if (c.deleteFirst) {
            EXPECT_FALSE(server("tasks", "t1")) << server("tasks", "t1")->dump();
            EXPECT_FALSE(b->repo->collection("tasks").count("t1"));
            EXPECT_FALSE(b->store->all("tasks").count("t1"));
            EXPECT_FALSE(other->repo->collection("tasks").count("t1"));
            EXPECT_NE(std::find(toB.begin(), toB.end(), gone), toB.end());
        } else {
            ASSERT_TRUE(server("tasks", "t1"));
            EXPECT_EQ(plain(server("tasks", "t1")), nlohmann::json::parse(R"({"title":"Futter","by":"x","shared":3})"));
            EXPECT_EQ(a->repo->collection("tasks").at("t1")["shared"], 3);
            EXPECT_EQ(other->repo->collection("tasks").at("t1")["shared"], 3);
            EXPECT_NE(std::find(toA.begin(), toA.end(), kept), toA.end());
            EXPECT_EQ(std::find(toB.begin(), toB.end(), gone), toB.end());
        }
    }
}

// The owner's delete of a task is set aside after a lasting server error; a
// pull shows the task again, the owner changes it, then sends the delete
// again: the delete lands first, and the change after it must not bring the
// task back as a stub holding only the changed field.
TEST_F(SyncTest, AChangeQueuedBehindADeleteSentAgainDoesNotMakeTheTaskAgain) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}, {"by", "x"}});
    auto a = started();
    const std::string kaputt = R"({"error":{"code":503,"message":"The service is currently unavailable.","status":"UNAVAILABLE"}})";
    cloud.emu().faults.fixed.push_back({"DELETE", "tasks/t1", 503, kaputt});
    a->repo->removeDoc("tasks", "t1");
    for (int run = 0; run < 3; ++run) runSync(*a);
    advance(301);
    runSync(*a);
    ASSERT_EQ(a->repo->rejected(), 1);
    cloud.emu().faults.fixed.clear();

    runSync(*a, true);
    ASSERT_TRUE(a->repo->collection("tasks").count("t1"));  // the server still has it
    a->repo->patch("tasks", "t1", j(R"({"shared":3})"));
    idle(*a);
    a->repo->retryAllRejected();
    idle(*a);
    runSync(*a);
    EXPECT_FALSE(server("tasks", "t1")) << server("tasks", "t1")->dump();
    EXPECT_FALSE(a->repo->collection("tasks").count("t1"));
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejected(), 0);
}

// A write that keeps meeting other changes is no refusal: it waits in its
// place for the next run, later writes to the same document wait behind it,
// writes to other documents go on.
TEST_F(SyncTest, ConflictOnEveryAttemptKeepsTheWriteQueued) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    cloud.emu().seed("kennels/k1/tasks/t2", {{"title", "Wasser"}});
    auto a = started();
    offline([&] {
        a->repo->patch("tasks", "t1", j(R"({"title":"Heu"})"));
        a->repo->patch("tasks", "t2", j(R"({"title":"Napf"})"));
        a->repo->patch("tasks", "t1", j(R"({"title":"Stroh"})"));
    });
    cloud.emu().faults.failNextWrites = 5;  // the request carrying t1 and t2 together, then t1's own four attempts
    runSync(*a);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ(a->repo->pending(), 2);
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Futter");
    EXPECT_EQ((*server("tasks", "t2"))["title"], "Napf");
    EXPECT_EQ(a->repo->collection("tasks").at("t1")["title"], "Stroh");

    runSync(*a);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Stroh");
}

// Stock movements of several machines syncing at the same moment all count;
// none is set aside, however often they meet each other.
TEST_F(SyncTest, StockMovementsOfManyMachinesAtOnceAllCount) {
    struct Case { int machines; int each; };
    for (const Case c : {Case{2, 10}, Case{4, 5}}) {
        const std::string item = "e" + std::to_string(c.machines);
        SCOPED_TRACE(item);
        cloud.emu().seed("kennels/k1/equipment/" + item,
                         {{"name", "Futter"}, {"consumable", true}, {"unit", "kg"}, {"qty", 100}, {"log", Json::array()}});
        std::vector<std::unique_ptr<SyncMachine>> ms;
        for (int i = 0; i < c.machines; ++i) ms.push_back(started());
        offline([&] {
            for (auto& m : ms)
                for (int k = 0; k < c.each; ++k)
                    m->repo->patch("equipment", item,
                                   equipment::stockMovePatch(m->repo->collection("equipment").at(item), "out", "", m->uid, now(), 1));
        });
        auto queued = [&] {
            std::int64_t n = 0;
            for (auto& m : ms) n += m->store->pendingCount();
            return n;
        };
        for (int round = 0; round < 30 && queued() > 0; ++round) {
            for (auto& m : ms) [[maybe_unused]] auto run = m->repo->sync();  // all at the same moment
            for (auto& m : ms) idle(*m);
            for (auto& m : ms) ASSERT_EQ(m->repo->rejected(), 0) << m->repo->rejectedOps()[0].reason;
        }
        EXPECT_EQ(queued(), 0);
        const auto onServer = server("equipment", item);
        ASSERT_TRUE(onServer);
        EXPECT_EQ(equipment::stockNum((*onServer)["qty"]), 100.0 - c.machines * c.each);
        EXPECT_EQ((*onServer)["log"].size(), static_cast<std::size_t>(c.machines * c.each));
    }
}

TEST_F(SyncTest, MedicationGiveIsCreatedOnlyOnce) {
    cloud.emu().faults.rules = false;  // the precondition alone must refuse the second give
    cloud.emu().seed("kennels/k1/dogs/d1", {{"name", "Rex"}});
    cloud.emu().seed("kennels/k1/care/c1", {{"dogId", "d1"}, {"type", "Medikament"}, {"medName", "Metacam"}});
    auto a = started();
    auto b = started();
    a->repo->put("medLog", "c1_2025-03-01", j(R"({"careId":"c1","dogId":"d1","date":"2025-03-01","givenBy":"a"})"));
    idle(*a);
    b->notified = 0;
    b->repo->put("medLog", "c1_2025-03-01", j(R"({"careId":"c1","dogId":"d1","date":"2025-03-01","givenBy":"b"})"));
    idle(*b);
    EXPECT_EQ((*server("medLog", "c1_2025-03-01"))["givenBy"], "a");
    ASSERT_EQ(b->repo->medConflicts().size(), 1u);
    const std::string text = b->repo->medConflicts()[0]["text"];
    EXPECT_EQ(text.rfind("Deine Gabe-Bestätigung wurde NICHT übernommen: Rex ", 0), 0u) << text;
    EXPECT_NE(text.find(" am 2025-03-01. Vermutlich"), std::string::npos) << text;
    EXPECT_EQ(b->repo->rejected(), 1);
    EXPECT_GE(b->notified, 3);  // the write, the refusal and the end of the run

    // A give whose earlier answer was lost is already there unchanged: sent, not refused.
    const Doc give = j(R"({"careId":"c1","dogId":"d1","date":"2025-03-02","givenBy":"b"})");
    cloud.emu().seed("kennels/k1/medLog/c1_2025-03-02", Json::parse(give.dump()));
    offline([&] { b->store->saveLocal("medLog", "c1_2025-03-02", give); });
    runSync(*b);
    EXPECT_EQ(b->repo->rejected(), 1);
    EXPECT_EQ(b->repo->pending(), 0);
}

// Entries that may only be created keep that precondition when resent after
// a lost answer: their own content found there counts as sent, and a different
// one is never overwritten.
TEST_F(SyncTest, CreateOnlyEntriesKeepTheirPreconditionWhenResent) {
    cloud.emu().faults.rules = false;  // the precondition alone must guard them
    cloud.emu().seed("kennels/k1/dogs/d1", {{"name", "Rex"}});
    auto a = started();
    auto resent = [&](const std::string& path) {
        std::vector<std::string> queries;
        for (const auto& e : requests("PATCH", path)) queries.push_back(e["rawQuery"]);
        return queries;
    };

    std::string audit;
    offline([&] { audit = a->repo->add("haudit", j(R"({"kind":"care_delete","dogId":"d1"})"), false); });
    cloud.emu().faults.dropNextWrites = 1;
    runSync(*a);
    ASSERT_TRUE(a->repo->offline());
    cloud.emu().clearLog();
    runSync(*a);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ(resent("/haudit/" + audit), std::vector<std::string>{"currentDocument.exists=false"});

    // The entry is not read back: "exists already" is the answer that it landed.
    EXPECT_TRUE(requests("GET", "/haudit/" + audit).empty());
    EXPECT_EQ((*server("haudit", audit))["kind"], "care_delete");
}

// Field staff may create audit entries but not read them: after a lost answer
// or a server error the entry still arrives, once, and nothing is set aside.
TEST_F(SyncTest, FieldStaffAuditEntryArrivesAfterALostAnswerOrAServerError) {
    cloud.emu().seed("kennels/k1/dogs/d1", {{"name", "Rex"}});
    cloud.emu().seed("kennels/k1/observations/o1", {{"dogId", "d1"}, {"text", "lahmt"}});  // the entry the lines record
    const std::string kaputt = R"({"error":{"code":500,"message":"Internal error encountered.","status":"INTERNAL"}})";
    for (const Role role : {Role::guide, Role::doghandler}) {
        auto g = started(role);
        SCOPED_TRACE(roleName(role));
        std::set<std::string> seen;
        auto entry = [&] {  // the entry written last
            for (const auto& [id, doc] : g->repo->collection("haudit"))
                if (str(doc, "by") == g->uid && seen.insert(id).second) return id;
            return std::string();
        };

        // The answer is lost after the entry landed.
        offline([&] { g->repo->haLog("obs_close", "d1", "o1", Doc(), Doc(), ""); });
        const std::string lost = entry();
        cloud.emu().faults.dropNextWrites = 1;
        runSync(*g);
        ASSERT_TRUE(g->repo->offline());
        runSync(*g);
        EXPECT_EQ(g->repo->pending(), 0);
        EXPECT_EQ(g->repo->rejected(), 0);
        EXPECT_TRUE(server("haudit", lost));

        // The server answers 500: the entry waits and arrives with the next run.
        offline([&] { g->repo->haLog("obs_reopen", "d1", "o1", Doc(), Doc(), ""); });
        const std::string failed = entry();
        ASSERT_FALSE(failed.empty());
        cloud.emu().faults.fixed.push_back({"PATCH", "/haudit/", 500, kaputt});
        runSync(*g);
        EXPECT_EQ(g->repo->rejected(), 0);
        EXPECT_EQ(g->repo->pending(), 1);
        cloud.emu().faults.fixed.clear();
        runSync(*g);
        EXPECT_EQ(g->repo->pending(), 0);
        EXPECT_EQ(g->repo->rejected(), 0);
        EXPECT_EQ((*server("haudit", failed))["kind"], "obs_reopen");
    }
}

TEST_F(SyncTest, QuotaPausesPullsButNotSends) {
    auto a = started();
    cloud.emu().faults.quota = true;
    runSync(*a, true);
    EXPECT_EQ(a->repo->error(), "Tageslimit von Firebase erreicht (Testprojekt). Abruf pausiert, Änderungen bleiben gespeichert.");
    ASSERT_TRUE(a->repo->pausedUntil());
    cloud.emu().faults.quota = false;

    advance(70);
    offline([&] { a->repo->put("care", "c1", j(R"({"n":1})")); });
    cloud.emu().clearLog();
    const auto lastPull = a->repo->lastPull();
    runSync(*a, true);
    EXPECT_TRUE(server("care", "c1"));
    EXPECT_EQ(a->repo->lastPull(), lastPull);
    EXPECT_TRUE(fetched().empty());
    EXPECT_TRUE(requests("GET", "meta/changes").empty());

    advance(840);
    runSync(*a);
    EXPECT_NE(a->repo->lastPull(), lastPull);
}

// ---------------------------------------------------------------- pulling

TEST_F(SyncTest, PullScheduleFollowsTheMarkers) {
    cloud.emu().seed("kennels/k1/care/c1", {{"dogId", "d1"}});
    auto a = machine();
    a->repo->start();
    idle(*a);
    // First run: full and deep, every collection.
    EXPECT_EQ(fetched().size(), DogRepository::pulledCollections().size());
    EXPECT_TRUE(a->repo->collection("care").count("c1"));
    EXPECT_TRUE(a->repo->markersReadable());

    // 70 s later, nothing moved: only the markers are read.
    advance(70);
    cloud.emu().clearLog();
    runSync(*a);
    EXPECT_TRUE(fetched().empty());
    EXPECT_EQ(requests("GET", "meta/changes").size(), 1u);
    EXPECT_EQ(cloud.emu().log().size(), 1u);

    // Another machine wrote "care": that collection alone.
    auto b = started();
    b->repo->put("care", "c2", j(R"({"dogId":"d2"})"));
    idle(*b);
    advance(70);
    cloud.emu().clearLog();
    runSync(*a);
    EXPECT_EQ(fetched(), (std::set<std::string>{"care"}));
    EXPECT_TRUE(a->repo->collection("care").count("c2"));

    // Unreadable markers: the next pull comes after 180 s and takes every non-deep collection.
    cloud.emu().faults.fixed.push_back({"GET", "meta/changes", 500, R"({"error":{"code":500,"message":"kaputt"}})"});
    advance(70);
    runSync(*a);
    EXPECT_FALSE(a->repo->markersReadable());
    advance(70);
    cloud.emu().clearLog();
    runSync(*a);
    EXPECT_TRUE(fetched().empty());
    advance(111);
    runSync(*a);
    std::set<std::string> nonDeep;
    for (const auto& c : DogRepository::pulledCollections())
        if (!DogRepository::isDeepCollection(c)) nonDeep.insert(c);
    EXPECT_EQ(fetched(), nonDeep);
    EXPECT_TRUE(a->repo->error().empty());
}

TEST_F(SyncTest, BackgroundRunsSendButDoNotPull) {
    auto a = started();
    a->repo->setForeground(false);
    advance(300);
    offline([&] { a->repo->put("care", "c1", j(R"({"n":1})")); });
    cloud.emu().clearLog();
    runSync(*a);
    EXPECT_TRUE(server("care", "c1"));
    EXPECT_TRUE(requests("GET", "meta/changes").empty());
    runSync(*a, true);  // forced: pulls even in the background
    EXPECT_EQ(requests("GET", "meta/changes").size(), 1u);
}

struct RoleCase {
    const char* what;
    Role role;
    std::vector<std::string> perms;
    std::map<std::string, std::set<std::string>> expected;  // collection -> ids afterwards
};

TEST_F(SyncTest, EachRoleFetchesItsShare) {
    const std::string me = "ME";
    // The cloud counts the trainings window from its own day: the same as the machines'.
    cloud.emu().faults.clockOffsetMs = kSyncStart.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
    // Seed a document "x" into every collection, plus the filtered cases.
    for (const auto& c : DogRepository::pulledCollections()) cloud.emu().seed("kennels/k1/" + c + "/x", {{"n", 1}});
    const auto seed = [&](const std::string& coll, const std::string& id, Json fields) {
        cloud.emu().seed("kennels/k1/" + coll + "/" + id, fields);
    };
    seed("tasks", "mine", {{"assignee", me}});
    seed("tasks", "open", {{"assignee", ""}});
    seed("tasks", "theirs", {{"assignee", "other"}});
    seed("tasks", "stage", {{"assignee", "other"}, {"brKey", "brg1:us"}});
    seed("tasks", "nokey", {{"assignee", "other"}, {"brKey", ""}});
    seed("equipment", "med", {{"category", "medication"}});
    seed("trainings", "created", {{"createdBy", me}, {"date", "2024-01-01"}});
    seed("trainings", "assigned", {{"assignedTo", Json::array({me})}, {"date", "2024-01-01"}});
    seed("trainings", "recent", {{"date", "2025-02-20"}});
    seed("trainings", "old", {{"date", "2025-01-01"}});
    seed("messages", "toall", {{"to", "all"}});
    seed("messages", "tome", {{"to", me}});
    seed("messages", "fromme", {{"from", me}, {"to", "other"}});
    seed("quicknotes", "mynote", {{"by", me}});
    seed("leaveRequests", "myleave", {{"uid", me}});
    seed("absenceKinds", "mykind", {{"uid", me}});

    const std::set<std::string> kept = {"local"};  // untouched: the local-only document stays
    const std::set<std::string> x = {"x"};
    const RoleCase cases[] = {
        {"guide", Role::guide, {},
         {{"dogs", x}, {"tasks", {"mine"}}, {"trainings", {"created", "assigned", "recent"}}, {"equipment", {"x", "med"}},
          {"brPlans", kept}, {"haudit", kept}, {"guests", x}, {"races", x}, {"messages", {"toall", "tome", "fromme"}},
          {"quicknotes", {"mynote"}}, {"leaveRequests", {"myleave"}}, {"absences", kept}, {"absenceKinds", {"mykind"}},
          {"availability", x}}},
        {"guide with breeding", Role::guide, {"breeding"},
         {{"tasks", {"mine", "open", "stage"}}, {"brPlans", x}, {"brDocs", x}, {"haudit", kept}}},
        {"other with breeding", Role::other, {"breeding"},
         {{"tasks", {"mine", "open", "stage"}}, {"brPreg", x}, {"dogs", kept}}},
        {"vet", Role::vet, {},
         {{"dogs", x}, {"tasks", {"mine"}}, {"trainings", kept}, {"equipment", {"med"}}, {"brPlans", x}, {"brMat", x},
          {"haudit", x}, {"races", kept}, {"guests", kept}, {"leaveRequests", kept}, {"absenceKinds", {"mykind"}},
          {"availability", x}}},
        {"other", Role::other, {},
         {{"dogs", kept}, {"care", kept}, {"tasks", {"mine"}}, {"trainings", kept}, {"equipment", kept}, {"brPlans", kept},
          {"messages", kept}, {"quicknotes", kept}, {"availability", kept}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = machine(c.role, c.perms);
        // The seeded documents name "ME": sign this machine in as that account
        // (the cloud binds kinds and leave requests to the caller's own uid).
        cloud.emu().createAccount("me@example.org", "secret1", me);
        cloud.emu().seed("kennels/k1/members/" + me,
                         {{"role", roleName(c.role)}, {"active", true}, {"perms", c.perms}, {"name", "me@example.org"}});
        auto rest = cloud.client();
        tests::run(rest->signIn("me@example.org", "secret1"));
        Membership ms;
        ms.role = c.role;
        ms.active = true;
        ms.perms = c.perms;
        m->repo = std::make_unique<DogRepository>(rest.get(), m->store.get(), ms, me, "me@example.org");
        m->rest = std::move(rest);
        for (const auto& coll : DogRepository::pulledCollections()) m->store->putLocalOnly(coll, "local", j(R"({"l":1})"));
        m->repo->start();
        idle(*m);
        for (const auto& [coll, ids] : c.expected) {
            SCOPED_TRACE(coll);
            std::set<std::string> held;
            for (const auto& [id, doc] : m->store->all(coll)) held.insert(id);
            EXPECT_EQ(held, ids);
        }
        if (c.role == Role::guide) EXPECT_EQ(m->repo->trainCoverFrom(), isoDay(kSyncStart.addDays(-30)));
        if (c.role == Role::vet || c.role == Role::other) EXPECT_FALSE(m->repo->trainCoverFrom());
        EXPECT_TRUE(m->repo->error().empty()) << m->repo->error();
        tests::run(m->repo->stop());
    }
}

TEST(FetchPlan, GuestDogsForManagersAndFieldRoles) {
    for (Role role : allRoles()) {
        SCOPED_TRACE(roleName(role));
        Membership m;
        m.role = role;
        m.active = true;
        const FetchPlan plan = fetchPlan("guests", m, "u1", "2025-01-01");
        const bool wanted = role != Role::vet && role != Role::other;
        EXPECT_EQ(plan.fetch, wanted);
        EXPECT_EQ(plan.all, wanted);
        EXPECT_TRUE(plan.queries.empty());
    }
}

TEST_F(SyncTest, ManagerHoldsAllTrainings) {
    auto a = started();
    EXPECT_EQ(a->repo->trainCoverFrom(), "0000-00-00");
    EXPECT_EQ(a->store->meta("_sys", "traincover")->base->dump(), R"({"role":"admin","from":"0000-00-00"})");
}

TEST_F(SyncTest, DeniedCollectionKeepsItsLocalStateAndThePullGoesOn) {
    cloud.emu().seed("kennels/k1/availability/v1", {{"n", 1}});
    cloud.emu().faults.deny.push_back({"vet", "haudit", "read"});
    auto a = machine(Role::vet);
    a->store->putLocalOnly("haudit", "h0", j(R"({"kind":"old"})"));
    a->repo->start();
    idle(*a);
    EXPECT_EQ(a->repo->error(), "Kein Zugriff auf „haudit“ (Berechtigung). Lokaler Stand bleibt.");
    EXPECT_TRUE(a->repo->collection("haudit").count("h0"));
    EXPECT_TRUE(a->repo->collection("availability").count("v1"));  // fetched after "haudit"
}

TEST_F(SyncTest, PullNeverReplacesADocumentWithAQueuedWrite) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    cloud.emu().seed("kennels/k1/tasks/t2", {{"title", "Wasser"}});
    auto a = started();
    auto b = started();
    b->repo->patch("tasks", "t1", j(R"({"title":"Heu"})"));
    idle(*b);
    // While a's pull waits for the tasks, a writes to t1 locally.
    cloud.emu().faults.slow.push_back({"GET", "kennels/k1/tasks", 0, "", "", 300});
    cloud.emu().clearLog();
    auto pull = a->repo->sync(true);
    ASSERT_TRUE(tests::waitUntil([&] { return !requests("GET", "kennels/k1/tasks").empty(); }));
    a->repo->patch("tasks", "t1", j(R"({"done":true})"));
    idle(*a);
    cloud.emu().faults.slow.clear();
    EXPECT_EQ(plain(a->store->all("tasks").at("t1")), nlohmann::json::parse(R"({"title":"Futter","done":true})"));
    EXPECT_EQ(a->repo->collection("tasks").at("t1")["done"], true);
    EXPECT_EQ(a->repo->collection("tasks").at("t2")["title"], "Wasser");
    EXPECT_EQ(a->repo->pending(), 1);  // sent by the next run
    runSync(*a);
    EXPECT_EQ(plain(server("tasks", "t1")), nlohmann::json::parse(R"({"title":"Heu","done":true})"));
}

// A pull removes a document somebody deleted while later collections are still
// on their way: a write made meanwhile must not find it in memory and send a
// patch that creates it again as a stub.
TEST_F(SyncTest, DocumentsAPullRemovedAreGoneFromMemoryAtOnce) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    auto a = started();
    auto b = started();
    b->repo->removeDoc("tasks", "t1");
    idle(*b);
    ASSERT_FALSE(server("tasks", "t1"));
    cloud.emu().faults.slow.push_back({"GET", "kennels/k1/trainings", 0, "", "", 400});
    cloud.emu().clearLog();
    auto pull = a->repo->sync(true);
    ASSERT_TRUE(tests::waitUntil([&] { return !requests("GET", "kennels/k1/trainings").empty(); }));
    EXPECT_TRUE(a->repo->syncing());
    EXPECT_FALSE(a->repo->collection("tasks").count("t1"));
    idle(*a);
    cloud.emu().faults.slow.clear();
    EXPECT_FALSE(a->repo->collection("tasks").count("t1"));
    EXPECT_FALSE(server("tasks", "t1"));
}

// A pull keeps what it fetched in memory instead of reading it back: a pull
// that brings nothing new leaves the held documents as they are (references
// readers hold stay valid, nothing is read again), and so do collections it
// skips; a change another connection made to the file is still read.
TEST_F(SyncTest, APullReadsBackOnlyWhatAnotherConnectionChanged) {
    cloud.emu().seed("kennels/k1/care/c1", {{"dogId", "d1"}});
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    auto a = started();
    const Doc* care = &a->repo->collection("care").at("c1");
    const Doc* task = &a->repo->collection("tasks").at("t1");

    advance(70);
    runSync(*a);  // markers unchanged: nothing fetched
    EXPECT_EQ(&a->repo->collection("care").at("c1"), care);
    EXPECT_EQ(&a->repo->collection("tasks").at("t1"), task);

    auto b = started();
    b->repo->put("care", "c2", j(R"({"dogId":"d2"})"));
    idle(*b);
    advance(70);
    runSync(*a);  // "care" alone
    EXPECT_TRUE(a->repo->collection("care").count("c2"));
    EXPECT_EQ(&a->repo->collection("tasks").at("t1"), task);

    // Another connection to the same file (another start of the app) writes: the pull reads the store again.
    auto other = LocalStore::open("k1", a->uid, QFileInfo(a->store->path()).absolutePath());
    other->putLocalOnly("notes", "n1", j(R"({"text":"von nebenan"})"));
    other.reset();
    advance(70);
    runSync(*a);
    EXPECT_TRUE(a->repo->collection("notes").count("n1"));
}

// A member's first pull on a new machine that already holds unsent writes:
// they survive it, in memory as in the store, and are sent afterwards.
TEST_F(SyncTest, UnsentWritesSurviveAFirstPull) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}, {"prio", 1}});
    cloud.emu().seed("kennels/k1/tasks/t3", {{"title", "Heu"}});
    auto a = machine();
    a->store->putLocalOnly("tasks", "gone", j(R"({"title":"alt"})"));  // held, but deleted on the server since
    offline([&] {
        a->repo->patch("tasks", "t1", j(R"({"title":"Futter kaufen"})"));
        a->repo->put("tasks", "new", j(R"({"title":"Neu"})"));
    });
    // The writes meet a passing server error and stay queued; the first pull goes on.
    const std::string later = R"({"error":{"code":503,"message":"später"}})";
    for (const char* method : {"PATCH", "DELETE", "POST"}) cloud.emu().faults.fixed.push_back({method, "kennels/k1/tasks", 503, later});
    cloud.emu().faults.fixed.push_back({"POST", ":commit", 503, later});
    a->repo->start();
    idle(*a);
    ASSERT_TRUE(a->repo->lastFullPull().has_value());
    const auto queued = a->store->pendingIds("tasks");
    ASSERT_TRUE(queued.count("t1") && queued.count("new")) << a->repo->pending();

    const DocMap& held = a->repo->collection("tasks");
    const DocMap stored = a->store->all("tasks");
    EXPECT_EQ(held.at("t1")["title"], "Futter kaufen");
    EXPECT_EQ(held.at("new")["title"], "Neu");
    EXPECT_EQ(held.at("t3")["title"], "Heu");
    EXPECT_FALSE(held.count("gone"));
    ASSERT_EQ(held.size(), stored.size());
    for (const auto& [id, doc] : held) EXPECT_EQ(plain(doc), plain(stored.at(id))) << id;
    EXPECT_TRUE(a->store->meta("tasks", "t3").has_value());
    EXPECT_FALSE(a->store->meta("tasks", "t1").has_value());  // a queued write keeps what it was written against

    cloud.emu().faults.fixed.clear();
    runSync(*a);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(plain(server("tasks", "t1")), nlohmann::json::parse(R"({"title":"Futter kaufen","prio":1})"));
    EXPECT_EQ(plain(server("tasks", "new"))["title"], "Neu");
}

// A first pull that breaks off half way (a collection answers with a server
// error) keeps what it applied; the next pull brings the rest. Every document
// is then held and stored with the update time the server gave it.
TEST_F(SyncTest, InterruptedFirstPullIsCompletedByTheNext) {
    for (int i = 0; i < 700; ++i)  // three pages
        cloud.emu().seed("kennels/k1/care/c" + std::to_string(1000 + i), {{"dogId", "d" + std::to_string(i % 7)}, {"n", i}});
    for (int i = 0; i < 20; ++i) cloud.emu().seed("kennels/k1/trainings/r" + std::to_string(i), {{"date", "2025-02-1" + std::to_string(i % 10)}});
    cloud.emu().seed("kennels/k1/notes/n1", {{"text", "Zaun"}});
    cloud.emu().faults.fixed.push_back({"GET", "kennels/k1/trainings", 500, R"({"error":{"code":500,"message":"kaputt"}})"});
    auto a = started();
    EXPECT_EQ(a->repo->error(), "kaputt");
    EXPECT_EQ(a->repo->collection("care").size(), 700u);  // applied before the break
    EXPECT_TRUE(a->repo->collection("trainings").empty());
    EXPECT_TRUE(a->repo->collection("notes").empty());

    cloud.emu().faults.fixed.clear();
    runSync(*a, true);
    EXPECT_TRUE(a->repo->error().empty());
    auto rest = cloud.signedIn("reader@example.org");
    cloud.emu().seed("kennels/k1/members/" + rest->uid(), {{"role", "admin"}, {"active", true}});
    for (const std::string coll : {"care", "trainings", "notes"}) {
        SCOPED_TRACE(coll);
        const auto onServer = tests::run(rest->listDocs("kennels/k1/" + coll));
        const DocMap stored = a->store->all(coll);
        ASSERT_EQ(a->repo->collection(coll).size(), onServer.size());
        ASSERT_EQ(stored.size(), onServer.size());
        for (const auto& d : onServer) {
            EXPECT_EQ(plain(a->repo->collection(coll).at(d.id)), plain(d.fields)) << d.id;
            EXPECT_EQ(plain(stored.at(d.id)), plain(d.fields)) << d.id;
            const auto meta = a->store->meta(coll, d.id);
            ASSERT_TRUE(meta.has_value()) << d.id;
            EXPECT_EQ(meta->ut, d.updateTime) << d.id;
            EXPECT_EQ(plain(meta->base), plain(d.fields)) << d.id;
        }
    }
    EXPECT_EQ(a->repo->forDog("care", "d3").size(), 100u);  // the index follows
}

// ---------------------------------------------------------------- runs and stop

TEST_F(SyncTest, SyncDuringARunReturnsAtOnce) {
    auto a = started();
    cloud.emu().faults.slow.push_back({"GET", "meta/changes", 0, "", "", 300});
    auto first = a->repo->sync(true);
    EXPECT_TRUE(a->repo->syncing());
    cloud.emu().clearLog();
    auto second = a->repo->sync(true);
    EXPECT_TRUE(second.isReady());
    idle(*a);
}

TEST_F(SyncTest, StopWaitsForTheRunAndNothingHappensAfterIt) {
    cloud.emu().seed("kennels/k1/equipment/e1", {{"name", "Futter"}, {"qty", 5}});
    auto a = started();
    offline([&] { a->repo->patch("equipment", "e1", j(R"({"qty":3,"__inc":{"qty":-2}})")); });
    cloud.emu().faults.slow.push_back({"PATCH", "equipment/e1", 0, "", "", 300});
    cloud.emu().clearLog();
    auto run = a->repo->sync();
    ASSERT_TRUE(a->repo->syncing());
    // The movement is on the server; its answer is still on the way.
    ASSERT_TRUE(tests::waitUntil([&] { return !requests("PATCH", "equipment/e1").empty(); }));
    a->notified = 0;
    tests::run(a->repo->stop());
    EXPECT_FALSE(a->repo->syncing());
    EXPECT_EQ(a->notified, 0);
    a->repo.reset();
    cloud.emu().faults.slow.clear();
    pause(50);

    // The replacement repository on the same store does not move the stock twice.
    Membership ms;
    ms.role = Role::admin;
    ms.active = true;
    a->repo = std::make_unique<DogRepository>(a->rest.get(), a->store.get(), ms, a->uid, "x@example.org");
    a->repo->start();
    idle(*a);
    EXPECT_EQ((*server("equipment", "e1"))["qty"], 3);
    EXPECT_EQ(a->repo->pending(), 0);
    tests::run(a->repo->stop());
    a->store.reset();  // closed under no run
    pause(50);
}

}  // namespace

// ---------------------------------------------------------------- what a machine never saw

// A whole document written by a machine that never saw the server's copy
// replaces nothing it did not see: the fields only the server holds stay.
TEST_F(SyncTest, WholeDocumentWriteOfAnUnseenDocumentMergesWithIt) {
    auto a = started();
    auto b = started();
    b->repo->put("tasks", "t9", j(R"({"title":"Futter","note":"vom Tierarzt"})"));
    idle(*b);
    offline([&] { a->repo->put("tasks", "t9", j(R"({"title":"Heu"})")); });
    runSync(*a);
    const auto onServer = server("tasks", "t9");
    ASSERT_TRUE(onServer);
    EXPECT_EQ((*onServer)["title"], "Heu");
    EXPECT_EQ((*onServer)["note"], "vom Tierarzt");
    EXPECT_EQ(a->repo->collection("tasks").at("t9")["note"], "vom Tierarzt");
    EXPECT_EQ(a->repo->notices().front(), "Gleichzeitig geändert: „t9“, Feld title: dein Wert „Heu“ ersetzt „Futter“.");
    EXPECT_EQ(a->repo->rejected(), 0);
}

// A delete removes only what its machine saw: changed elsewhere since, the
// document stays, the member is told, and the fields given for that case land.
TEST_F(SyncTest, DeleteOfADocumentChangedElsewhereKeepsIt) {
    cloud.emu().seed("kennels/k1/trainings/r1", {{"status", "unterwegs"}, {"date", "2025-03-01"}});
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    auto a = started();
    auto b = started();
    b->repo->patch("trainings", "r1", j(R"({"note":"Pfote ansehen"})"));
    idle(*b);
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});  // a new version, nothing changed: still deleted
    offline([&] {
        a->repo->removeDoc("trainings", "r1", true, j(R"({"status":"geplant"})"));
        a->repo->removeDoc("tasks", "t1");
    });
    runSync(*a);
    runSync(*a);
    EXPECT_FALSE(server("tasks", "t1"));
    const auto kept = server("trainings", "r1");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["note"], "Pfote ansehen");
    EXPECT_EQ((*kept)["status"], "geplant");
    ASSERT_TRUE(a->repo->collection("trainings").count("r1"));
    EXPECT_EQ(a->repo->collection("trainings").at("r1")["note"], "Pfote ansehen");
    const auto& n = a->repo->notices();
    EXPECT_NE(std::find(n.begin(), n.end(), "„r1“ wurde inzwischen von jemand anderem geändert – nicht gelöscht."), n.end());
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejected(), 0);
}

// "Erneut senden" puts a write set aside back in front of the document's
// later writes, which waited behind it, and shows nothing older over them.
TEST_F(SyncTest, ResentWriteKeepsItsPlaceBeforeTheLaterOnes) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    auto a = started();
    const std::string kaputt = R"({"error":{"code":503,"message":"The service is currently unavailable.","status":"UNAVAILABLE"}})";
    std::string made;
    offline([&] {
        a->repo->patch("tasks", "t1", j(R"({"title":"Heu","note":"Anna"})"));
        made = a->repo->add("tasks", j(R"({"note":"Anna"})"));
    });
    cloud.emu().faults.fixed.push_back({"PATCH", "tasks/", 503, kaputt});
    cloud.emu().faults.fixed.push_back({"POST", ":commit", 503, kaputt});
    runSync(*a);
    runSync(*a);
    advance(301);
    runSync(*a);
    ASSERT_EQ(a->repo->rejected(), 2);
    cloud.emu().faults.fixed.clear();
    offline([&] {
        a->repo->patch("tasks", "t1", j(R"({"title":"Stroh"})"));
        a->repo->patch("tasks", made, j(R"({"title":"Wasser"})"));
    });
    runSync(*a);
    // The later writes wait behind the ones set aside: no stub, no newer title first.
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Futter");
    EXPECT_FALSE(server("tasks", made));
    EXPECT_EQ(a->repo->pending(), 2);

    offline([&] { a->repo->retryAllRejected(); });
    EXPECT_EQ(a->repo->collection("tasks").at("t1")["title"], "Stroh");
    EXPECT_EQ(a->repo->collection("tasks").at("t1")["note"], "Anna");
    EXPECT_EQ(a->repo->collection("tasks").at(made)["title"], "Wasser");
    runSync(*a);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Stroh");
    EXPECT_EQ((*server("tasks", "t1"))["note"], "Anna");
    ASSERT_TRUE(server("tasks", made));
    EXPECT_EQ((*server("tasks", made))["title"], "Wasser");
    EXPECT_EQ((*server("tasks", made))["note"], "Anna");
    EXPECT_EQ(a->repo->collection("tasks").at("t1")["title"], "Stroh");
}

// A write that keeps meeting other changes tells nobody that it replaced
// anything; once that has lasted it is set aside, named once with its document.
TEST_F(SyncTest, WriteThatKeepsConflictingIsSetAsideWithoutClashNotices) {
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Futter"}});
    auto a = started();
    cloud.emu().seed("kennels/k1/tasks/t1", {{"title", "Wasser"}});  // changed elsewhere since
    offline([&] { a->repo->patch("tasks", "t1", j(R"({"title":"Heu"})")); });
    cloud.emu().faults.failNextWrites = 1000;
    runSync(*a);
    runSync(*a);
    EXPECT_EQ(a->repo->rejected(), 0);
    advance(301);
    runSync(*a);
    cloud.emu().faults.failNextWrites = 0;
    for (const auto& n : a->repo->notices()) EXPECT_EQ(n.find("ersetzt"), std::string::npos) << n;
    ASSERT_EQ(a->repo->rejected(), 1);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejectedOps()[0].reason, "Immer wieder gleichzeitig geändert: „tasks/t1“");
    EXPECT_EQ(a->repo->error(), "Änderung abgelehnt: Immer wieder gleichzeitig geändert: „tasks/t1“");
    EXPECT_EQ(a->repo->notices().size(), 1u);

    // Sent again once the others are done: it lands, and only now is the clash news.
    a->repo->retryRejected(a->repo->rejectedOps()[0].rid);
    runSync(*a);
    EXPECT_EQ(a->repo->rejected(), 0);
    EXPECT_EQ((*server("tasks", "t1"))["title"], "Heu");
    EXPECT_EQ(a->repo->notices().front(), "Gleichzeitig geändert: „t1“, Feld title: dein Wert „Heu“ ersetzt „Wasser“.");
}

// Weight writes queued by the previous build carry no list start: two of
// them go as one write, so a weight another machine added meanwhile stays.
TEST_F(SyncTest, QueuedListWritesOfThePreviousBuildKeepAColleaguesEntry) {
    cloud.emu().seed("kennels/k1/dogs/d1",
                     Json::parse(R"({"name":"Fee","weightLog":[{"id":"w0","date":"2025-02-01","value":"24"}]})"));
    auto a = started();
    auto b = started();
    const Doc w0 = j(R"({"id":"w0","date":"2025-02-01","value":"24"})");
    const Doc w1 = j(R"({"id":"w1","date":"2025-03-01","value":"25"})");
    const Doc w2 = j(R"({"id":"w2","date":"2025-03-02","value":"26"})");
    b->repo->patch("dogs", "d1", Doc{{"weightLog", Doc::array({w0, j(R"({"id":"wB","date":"2025-03-01","value":"23"})")})}});
    idle(*b);
    // As the previous build queued them: the whole list, no start.
    a->store->patchLocal("dogs", "d1", Doc{{"weightLog", Doc::array({w0, w1})}}, Doc{{"weightLog", Doc::array({w0, w1})}});
    a->store->patchLocal("dogs", "d1", Doc{{"weightLog", Doc::array({w0, w1, w2})}}, Doc{{"weightLog", Doc::array({w0, w1, w2})}});
    runSync(*a);
    const auto dog = server("dogs", "d1");
    std::set<std::string> ids;
    for (const auto& e : (*dog)["weightLog"]) ids.insert(e["id"].get<std::string>());
    EXPECT_EQ(ids, (std::set<std::string>{"w0", "wB", "w1", "w2"}));
    EXPECT_EQ(a->repo->pending(), 0);
}

// Still open: a weight whose add landed while its answer was lost, then was
// removed on another machine, comes back when the add is sent again; the merge
// cannot tell "landed and removed since" from "never landed" without a record
// of removed entries. Enabled once such a record exists.
TEST_F(SyncTest, DISABLED_AnEntryAddedWithItsAnswerLostAndRemovedElsewhereStaysRemoved) {
    cloud.emu().seed("kennels/k1/dogs/d1",
                     Json::parse(R"({"name":"Fee","weight":24.0,"weightLog":[{"id":"w0","date":"2025-02-01","value":"24"}]})"));
    auto a = started();
    auto b = started();
    offline([&] {
        const Doc& dog = b->repo->dogs().at("d1");
        auto log = dogs::weightLogIfChanged(dog["weightLog"], Doc(25.0), b->uid, [] { return std::string("w1"); }, isoDay(now()));
        b->repo->patch("dogs", "d1", Doc{{"weight", 25.0}, {"weightLog", *log}});
    });
    cloud.emu().faults.dropNextWrites = 1;
    runSync(*b);
    ASSERT_EQ(b->repo->pending(), 1);
    runSync(*a, true);
    ASSERT_EQ(a->repo->dogs().at("d1")["weightLog"].size(), 2u);
    offline([&] { a->repo->patch("dogs", "d1", Doc{{"weightLog", dogs::weightLogWithout(a->repo->dogs().at("d1")["weightLog"], "w1")}}); });
    runSync(*a);
    ASSERT_EQ(server("dogs", "d1")->at("weightLog").size(), 1u);
    runSync(*b);
    runSync(*b, true);
    EXPECT_EQ(server("dogs", "d1")->at("weightLog").size(), 1u) << server("dogs", "d1")->dump();
}
