// Sending a queue of writes waits on the disk once at most, not once per
// write; a member's own write still reaches it before it returns, and writes
// whose marks a crash took are sent again and land once.
#include "data/dog_repository.h"

#include "core/firebase_rest.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "equipment/stock.h"
#include "emulator_fixture.h"
#include "testing/doc_json.h"
#include "testing/test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zelvori;
using emulator::Json;

namespace {

using zelvori::tests::j;

// A file system layer over the default one that counts the flushes to disk.
namespace counting {

int syncs = 0;
sqlite3_vfs* real = nullptr;
sqlite3_vfs vfs;
sqlite3_io_methods methods;

struct File {
    sqlite3_file base;
    sqlite3_file* inner;
};

sqlite3_file* in(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
    if (file->inner->pMethods) methods.iVersion = file->inner->pMethods->iVersion;
    f->pMethods = file->inner->pMethods ? &methods : nullptr;
    return rc;
}

void install() {
    if (!real) {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "zelvori-counting";
        vfs.pNext = nullptr;
        vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        vfs.xOpen = open;
        vfs.xDelete = [](sqlite3_vfs*, const char* n, int s) { return real->xDelete(real, n, s); };
        vfs.xAccess = [](sqlite3_vfs*, const char* n, int fl, int* out) { return real->xAccess(real, n, fl, out); };
        vfs.xFullPathname = [](sqlite3_vfs*, const char* n, int size, char* out) { return real->xFullPathname(real, n, size, out); };
        methods.xClose = [](sqlite3_file* f) { return in(f)->pMethods->xClose(in(f)); };
        methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return in(f)->pMethods->xRead(in(f), b, n, o); };
        methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return in(f)->pMethods->xWrite(in(f), b, n, o); };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return in(f)->pMethods->xTruncate(in(f), s); };
        methods.xSync = [](sqlite3_file* f, int fl) {
            ++syncs;
            return in(f)->pMethods->xSync(in(f), fl);
        };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return in(f)->pMethods->xFileSize(in(f), s); };
        methods.xLock = [](sqlite3_file* f, int l) { return in(f)->pMethods->xLock(in(f), l); };
        methods.xUnlock = [](sqlite3_file* f, int l) { return in(f)->pMethods->xUnlock(in(f), l); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* o) { return in(f)->pMethods->xCheckReservedLock(in(f), o); };
        methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return in(f)->pMethods->xFileControl(in(f), op, a); };
        methods.xSectorSize = [](sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) { return in(f)->pMethods->xDeviceCharacteristics(in(f)); };
        methods.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) { return in(f)->pMethods->xShmMap(in(f), r, s, e, p); };
        methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return in(f)->pMethods->xShmLock(in(f), o, n, fl); };
        methods.xShmBarrier = [](sqlite3_file* f) { in(f)->pMethods->xShmBarrier(in(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int d) { return in(f)->pMethods->xShmUnmap(in(f), d); };
        methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return in(f)->pMethods->xFetch(in(f), o, n, p); };
        methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return in(f)->pMethods->xUnfetch(in(f), o, p); };
    }
    sqlite3_vfs_register(&vfs, 1);
}

// The default again; stores opened meanwhile keep counting.
void uninstall() { sqlite3_vfs_register(real, 1); }

}  // namespace counting

const QDateTime kMarksStart(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);

struct SentMarks : ::testing::Test {
    tests::LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest = cloud.signedIn("boss@example.org");
    QString dir = tests::tempDir(QStringLiteral("sent_marks"));

    SentMarks() {
        pinNow(kMarksStart);
        setKennelId("k1");
        cloud.emu().seed("kennels/k1/members/" + rest->uid(), Json{{"role", "admin"}, {"active", true}});
        counting::install();
    }
    ~SentMarks() override {
        counting::uninstall();
        pinNow(std::nullopt);
        resetKennelId();
    }

    std::unique_ptr<DogRepository> repoOver(LocalStore& store) {
        Membership m;
        m.role = Role::admin;
        m.active = true;
        auto repo = std::make_unique<DogRepository>(rest.get(), &store, m, rest->uid(), rest->email());
        repo->start();
        EXPECT_TRUE(tests::waitUntil([&] { return !repo->syncing(); }, std::chrono::seconds(20)));
        return repo;
    }
    std::optional<Json> server(const std::string& coll, const std::string& id) {
        return cloud.emu().doc("kennels/k1/" + coll + "/" + id);
    }
};

}  // namespace

TEST_F(SentMarks, QueueIsSentWithoutAFlushPerWriteAndALostMarkSendsOnce) {
    cloud.emu().seed("kennels/k1/equipment/e1", Json{{"name", "Futter"}, {"consumable", true}, {"qty", 100.0}, {"log", Json::array()}});
    auto store = LocalStore::open("k1", rest->uid(), dir + "/a");
    auto repo = repoOver(*store);
    ASSERT_TRUE(repo->collection("equipment").count("e1"));

    // Queued while no kennel is chosen, so no run starts on its own.
    setKennelId("");
    std::vector<std::string> tasks;
    for (int i = 0; i < 30; ++i) tasks.push_back(repo->add("tasks", Doc{{"title", "Aufgabe " + std::to_string(i)}}));
    repo->patch("equipment", "e1", equipment::stockMovePatch(repo->collection("equipment").at("e1"), "out", "", rest->uid(), now(), 5), false);
    setKennelId("k1");
    ASSERT_EQ(store->pendingCount(), 31);

    // The queue as it stands on disk, as a crash right after sending would leave it.
    QDir().mkpath(dir + "/b");
    const QString copy = dir + "/b/" + LocalStore::fileName("k1", rest->uid());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(store->path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const std::string sql = "VACUUM INTO '" + copy.toStdString() + "'";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    const int before = counting::syncs;
    tests::run(repo->sync());
    EXPECT_EQ(repo->pending(), 0);
    EXPECT_EQ(repo->rejected(), 0);
    // Thirty-one writes sent: their marks wait on the disk once at most, not each on its own.
    EXPECT_LE(counting::syncs - before, 2) << "flushes while sending";
    EXPECT_EQ((*server("equipment", "e1"))["qty"], 95.0);

    // The member's own write reaches the disk before it returns.
    const int own = counting::syncs;
    repo->add("tasks", Doc{{"title", "Danach"}});
    EXPECT_GE(counting::syncs - own, 1);
    tests::run(repo->sync());
    tests::run(repo->stop());

    // The machine comes back with every mark lost: the writes go out again and land once.
    auto again = LocalStore::open("k1", rest->uid(), dir + "/b");
    ASSERT_EQ(again->pendingCount(), 31);
    auto second = repoOver(*again);
    EXPECT_TRUE(tests::waitUntil([&] { return second->pending() == 0 && !second->syncing(); }, std::chrono::seconds(20)));
    EXPECT_EQ(second->rejected(), 0);
    EXPECT_EQ((*server("equipment", "e1"))["qty"], 95.0);  // not 90
    for (const auto& id : tasks) {
        SCOPED_TRACE(id);
        const auto held = server("tasks", id);
        ASSERT_TRUE(held);
        EXPECT_EQ((*held)["title"], repo->collection("tasks").at(id)["title"]);
    }
    EXPECT_EQ(cloud.emu().docs("kennels/k1/tasks/").size(), tasks.size() + 1);
    tests::run(second->stop());
}

// A pull writes every collection it fetched without waiting on the disk for
// each: what a crash loses of it is pulled again. The member's next write
// still reaches the disk before it returns, and takes the pulled rows with it.
TEST_F(SentMarks, PullWaitsOnTheDiskNotOncePerCollection) {
    for (const char* coll : {"dogs", "care", "tasks", "trainings", "notes", "settings"})
        for (int i = 0; i < 5; ++i) cloud.emu().seed("kennels/k1/" + std::string(coll) + "/x" + std::to_string(i), Json{{"n", i}});
    auto store = LocalStore::open("k1", rest->uid(), dir + "/pull");
    auto repo = repoOver(*store);

    const int before = counting::syncs;
    tests::run(repo->sync(true));  // full and deep: every collection written again
    EXPECT_EQ(repo->collection("notes").size(), 5u);
    EXPECT_LE(counting::syncs - before, 2) << "flushes while pulling";
    EXPECT_EQ(store->pragmaValue("synchronous"), "2");  // FULL again for the member's writes

    const int own = counting::syncs;
    repo->add("tasks", Doc{{"title", "Danach"}});
    EXPECT_GE(counting::syncs - own, 1);
    tests::run(repo->stop());
}
