/*
 * Exercises the backup store against real files in temporary folders. StoreTest passes its folder
 * and kennel "k1" straight to a store and covers ids, retention, listing, export times and
 * permissions. AutoTest covers autoBackup(), which finds its folder and kennel through
 * process-wide settings, so that fixture sets them and puts them back. The file chooser is
 * replaced by a fake messenger that returns prepared answers. Creation times are fixed, so
 * expected ids and the order of listings can be written out literally.
 */
#include "backup/backup_store.h"

#include "backup/backup.h"
#include "core/platform.h"
#include "core/settings.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "testing/fake_messenger.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::backup;

namespace {

using zelvori::tests::j;

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Holds exactly one dog, which is why a saved backup is expected to count 1 under "dogs".
Backup backupAt(const QDateTime& when, const std::string& kind, const std::string& kennel = "k1") {
    const DocMap dogs{{"d1", j(R"({"name":"Aki"})")}};
    return buildBackup({{"dogs", &dogs}}, "u1", kennel, kind, "", when);
}

// Returns void because ASSERT_TRUE needs that; a failed open ends only this helper, not the
// calling test. The file is flushed and closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::vector<std::string> ids(const std::vector<BackupMeta>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.id);
    return out;
}

// dir is one level below the temporary folder and is not created here, so tests can see whether
// the store makes it. It must be declared before store, which is initialized from it.
struct StoreTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("backups")) + QStringLiteral("/backups");
    BackupStore store{dir, "k1"};
};

}  // namespace

TEST_F(StoreTest, IdsFromCreationTimeWithSuffixes) {
    EXPECT_FALSE(QFileInfo::exists(dir));  // opening creates nothing
    const Backup b = backupAt(utc(2025, 3, 7, 8, 5, 12, 345), "manual");
    EXPECT_EQ(store.save(b).id, "bm7yhq789");
    // The same backup again has the same creation time, so the id gets 1 and then 2 appended to
    // the unchanged base.
    EXPECT_EQ(store.save(b).id, "bm7yhq7891");
    const BackupMeta third = store.save(b);
    EXPECT_EQ(third.id, "bm7yhq7892");
    EXPECT_EQ(third.kind, "manual");
    EXPECT_EQ(third.createdAt, utc(2025, 3, 7, 8, 5, 12, 345));
    // Comparing QDateTime values compares instants, so the line above would also pass for a UTC
    // time; the local form needs its own check.
    EXPECT_EQ(third.createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(third.counts["dogs"], 1);
    EXPECT_EQ(third.size, QFileInfo(dir + "/bm7yhq7892.json").size());
    EXPECT_EQ(store.read("bm7yhq7892"), backupText(b));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 3);  // no temporary file left
    EXPECT_THROW(store.read("nope"), BackupStoreError);
}

TEST_F(StoreTest, AutoRetentionKeepsSevenOfThisKennelOnly) {
    for (int day = 1; day <= 7; ++day) store.save(backupAt(utc(2025, 3, day, 10, 0), "auto"));
    // Older than every automatic backup of k1, yet it must survive, since retention counts kinds
    // separately.
    const std::string manualId = store.save(backupAt(utc(2025, 2, 1, 10, 0), "manual")).id;
    // Shares the folder with the k1 store, so the files of both kennels lie side by side and only
    // the kennel id keeps them apart.
    BackupStore other(dir, "k2");
    const std::string otherAuto = other.save(backupAt(utc(2025, 1, 1, 10, 0), "auto", "k2")).id;
    // Counts for k1 although it has no kennel id. Together with March 1 to 7 it makes eight
    // automatic backups, so this save removes the one of March 1.
    const std::string noKennel = store.save(backupAt(utc(2025, 3, 8, 10, 0), "auto", "")).id;  // the 8th counted: no kennel id
    ASSERT_EQ(store.list().size(), 8u);  // 7 autos + manual (oldest auto went)

    auto all = store.list();
    EXPECT_EQ(all.front().id, noKennel);
    EXPECT_EQ(all.back().id, manualId);
    for (const auto& m : all) EXPECT_NE(m.createdAt.date(), QDate(2025, 3, 1));
    EXPECT_TRUE(QFileInfo::exists(dir + "/" + QString::fromStdString(otherAuto) + ".json"));
    EXPECT_EQ(ids(other.list()), (std::vector<std::string>{noKennel, otherAuto}));  // none of k1
}

TEST_F(StoreTest, SixthSafetyCopyRemovesTheOldestSafetyCopy) {
    std::vector<std::string> safety;
    // Five copies from 8:00 to 8:04 just fill the limit; nothing is removed until the sixth at
    // 9:00 pushes out safety[0].
    for (int i = 0; i < 5; ++i) safety.push_back(store.save(backupAt(utc(2025, 3, 7, 8, i), "safety")).id);
    store.save(backupAt(utc(2025, 3, 1, 8, 0), "manual"));
    store.save(backupAt(utc(2025, 3, 7, 9, 0), "safety"));
    const auto left = ids(store.list());
    // Five safety copies and the manual one, which is older than all of them but not subject to
    // the safety limit.
    EXPECT_EQ(left.size(), 6u);
    EXPECT_EQ(std::count(left.begin(), left.end(), safety[0]), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), safety[1]), 1);
}

TEST_F(StoreTest, ListingSkipsStrayAndBadFiles) {
    const std::string good = store.save(backupAt(utc(2025, 3, 7, 8, 0), "manual")).id;
    writeFile(dir + "/notes.txt", "hello");
    // A complete backup newer than the good one: if the .tmp suffix were not excluded, it would
    // appear in the list.
    writeFile(dir + "/bxyz.json.tmp", QByteArray::fromStdString(backupText(backupAt(utc(2025, 3, 8, 8, 0), "manual"))));
    // A folder whose name fits the pattern, to show that the name alone does not make a backup.
    ASSERT_TRUE(QDir(dir).mkdir("x.json"));
    writeFile(dir + "/last_file.json", "2025-03-07T08:00:00.000Z");
    writeFile(dir + "/broken.json", "{\"format\":");
    writeFile(dir + "/list.json", "[1,2]");
    writeFile(dir + "/nodate.json", R"({"format":"zelvori-app-backup","createdAt":"yesterday"})");
    // Only a creation time, with no format, kind or data. That is enough to be listed, because the
    // head reader reaches the end of the object and finds a valid createdAt.
    writeFile(dir + "/plain.json", R"({"createdAt":"2025-03-09T08:00:00Z"})");
    const auto list = store.list();
    // "plain" comes first because March 9 is newer than March 7.
    EXPECT_EQ(ids(list), (std::vector<std::string>{"plain", good}));
    EXPECT_EQ(list[0].kind, "manual");
    EXPECT_EQ(list[0].counts, Doc::object());

    EXPECT_EQ(BackupStore(dir + "/missing", "k1").list().size(), 0u);
    store.remove("plain");
    store.remove("plain");  // gone already: no error
    // The fixture's folder is itself called backups, so this path would lead back to the existing
    // good file. Only the check of the id keeps remove() from deleting it.
    store.remove("../backups/" + good);  // never outside the folder
    EXPECT_EQ(ids(store.list()), (std::vector<std::string>{good}));
}

TEST_F(StoreTest, SaveFailureIsReported) {
    const QString parent = tests::tempDir(QStringLiteral("backups_blocked"));
    // A regular file under the folder's name keeps the folder from being created, so both kinds of
    // write must throw.
    writeFile(parent + "/backups", "a file where the folder belongs");
    BackupStore blocked(parent + "/backups", "k1");
    EXPECT_THROW(blocked.save(backupAt(utc(2025, 3, 7, 8, 0), "safety")), BackupStoreError);
    // QDir does not see a regular file as an existing folder, so listing gives nothing instead of
    // throwing.
    EXPECT_EQ(blocked.list().size(), 0u);
    EXPECT_THROW(blocked.markFileSaved(utc(2025, 3, 7, 8, 0)), BackupStoreError);
}

TEST_F(StoreTest, LastFileAndOverdue) {
    EXPECT_EQ(store.lastFile(), std::nullopt);
    // 09:05 at an offset of one hour is 08:05 UTC, the form expected in the file below.
    store.markFileSaved(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 12, 345), Qt::OffsetFromUTC, 3600));
    QFile f(dir + "/last_file.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("2025-03-07T08:05:12.345Z"));
    EXPECT_EQ(store.lastFile(), utc(2025, 3, 7, 8, 5, 12, 345));
    writeFile(dir + "/last_file.json", "  2025-03-01T10:00:00.000Z\n");
    EXPECT_EQ(store.lastFile(), utc(2025, 3, 1, 10, 0));
    writeFile(dir + "/last_file.json", "not a date");
    EXPECT_EQ(store.lastFile(), std::nullopt);
    // The record was just made unreadable, so there is no export time, and no founding date is
    // given either. With neither time the kennel counts as overdue.
    EXPECT_TRUE(backupOverdue(store.lastFile(), utc(2025, 3, 1, 10, 0), true));

    const QDateTime last = utc(2025, 3, 1, 10, 0);
    struct Case { const char* what; std::optional<QDateTime> last; QDateTime now; bool dogs; bool overdue; };
    // The pair at 14 days 23 hours and 15 days pins the limit: only whole days count, and there
    // must be more than 14 of them.
    const Case cases[] = {
        {"never, with dogs", std::nullopt, last, true, true},
        {"never, no dogs", std::nullopt, last, false, false},
        {"long ago, no dogs", last, last.addDays(100), false, false},
        {"14 days 23 hours", last, last.addSecs(14 * 86400 + 23 * 3600), true, false},
        {"15 days", last, last.addDays(15), true, true},
        {"3 days", last, last.addDays(3), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(backupOverdue(c.last, c.now, c.dogs), c.overdue);
    }

    // Without an export since, the kennel's founding is where the days start.
    struct Since { const char* what; std::optional<QDateTime> last; QDateTime created; QDateTime now; bool overdue; };
    // In the fourth case the export lies 33 days back but the founding only 3, so the later date
    // decides. The last case passes an invalid QDateTime, which is present as an optional but must
    // be treated like a missing one.
    const Since since[] = {
        {"founded 20 minutes ago", std::nullopt, last, last.addSecs(20 * 60), false},
        {"founded 14 days 23 hours ago", std::nullopt, last, last.addSecs(14 * 86400 + 23 * 3600), false},
        {"founded 15 days ago", std::nullopt, last, last.addDays(15), true},
        {"an export before the founding counts from the founding", last.addDays(-30), last, last.addDays(3), false},
        {"an old export after an old founding", last, last.addDays(-100), last.addDays(15), true},
        {"founding not readable", std::nullopt, QDateTime(), last, true},
    };
    for (const auto& c : since) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(backupOverdue(c.last, c.now, true, c.created), c.overdue);
    }
}

TEST_F(StoreTest, SaveBackupFileThroughTheFileChooser) {
    tests::FakeMessenger messenger;
    setPlatformMessenger(&messenger);
    const QString target = tests::tempDir(QStringLiteral("export")) + "/chosen.json";
    messenger.answer(engine::kFileSelectorChannel, "saveFile", [&](const engine::Value&) { return engine::Value(target.toStdString()); });

    // The non-ASCII letter shows that the bytes reach the file unchanged. waitFor() runs the
    // coroutine to its end before the checks below.
    EXPECT_TRUE(QCoro::waitFor(saveBackupFile("{\"x\":\"ä\"}", QDateTime(QDate(2025, 3, 7), QTime(9, 5)))));
    ASSERT_EQ(messenger.calls.size(), 1u);
    EXPECT_EQ(messenger.calls[0].args["suggestedName"], "zelvori-backup-2025-03-07_09-05.json");
    EXPECT_EQ(messenger.calls[0].args["filters"].dump(), R"x(["JSON (*.json)"])x");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\"x\":\"ä\"}"));
    EXPECT_EQ(store.lastFile(), std::nullopt);  // the caller records the export

    // A null answer stands for a dialog closed without a choice.
    messenger.answer(engine::kFileSelectorChannel, "saveFile", [](const engine::Value&) { return engine::Value(nullptr); });
    EXPECT_FALSE(QCoro::waitFor(saveBackupFile("{}", QDateTime::currentDateTime())));

    // A path was chosen but its folder does not exist, so opening the file fails; that must come
    // back as false, not as an exception.
    messenger.answer(engine::kFileSelectorChannel, "saveFile", [](const engine::Value&) { return engine::Value("/no/such/folder/x.json"); });
    EXPECT_FALSE(QCoro::waitFor(saveBackupFile("{}", QDateTime::currentDateTime())));
    // The messenger is a local object, so the global pointer to it has to be cleared before the
    // test ends.
    setPlatformMessenger(nullptr);
}

namespace {

// Points the process-wide backup folder and kennel id at test values and resets both afterwards,
// so later tests do not inherit them. repo is declared after local because it holds a raw pointer
// to it: members are destroyed in reverse order, so repo goes first.
struct AutoTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("auto_backups"));
    std::unique_ptr<LocalStore> local = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;

    AutoTest() {
        setBackupsDir(dir + "/backups");
        setKennelId("k1");
    }
    ~AutoTest() override {
        setBackupsDir({});
        resetKennelId();
    }
    // Each call replaces repo and destroys the previous one, so a reference returned earlier must
    // not be used after the next call. The local store stays the same.
    DogRepository& open(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, local.get(), m, "u1");
        repo->start();
        repo->stop();
        return *repo;
    }
    // Opens a fresh store each time, through the same settings that autoBackup() uses.
    std::vector<BackupMeta> autos() {
        std::vector<BackupMeta> out;
        for (auto& m : openBackupStore().list())
            if (m.kind == "auto") out.push_back(m);
        return out;
    }
};

}  // namespace

TEST_F(AutoTest, OncePerLocalDayOnlyWithDogsAndForManagers) {
    auto& r = open(Role::admin);
    // Built without a time zone, so it is local time, like the day comparison in hasAutoToday().
    const QDateTime evening(QDate(2025, 3, 7), QTime(23, 30));
    autoBackup(&r, evening);
    EXPECT_TRUE(autos().empty());  // no dogs yet

    r.save(std::nullopt, j(R"({"name":"Aki"})"));
    autoBackup(&r, evening);
    // 23:50 on the same day, so no second backup is made. The 31 minutes further down lead to
    // 00:01 on the next day, which allows one.
    autoBackup(&r, evening.addSecs(60 * 20));
    ASSERT_EQ(autos().size(), 1u);
    // The first call made the backup; the one 20 minutes later did not replace it.
    EXPECT_EQ(autos()[0].createdAt, evening);
    autoBackup(&r, evening.addSecs(60 * 31));  // after local midnight
    EXPECT_EQ(autos().size(), 2u);

    auto& guide = open(Role::guide);
    // Two days on there is no automatic backup for that day yet, so the daily limit cannot be what
    // holds this call or the null one back.
    autoBackup(&guide, evening.addDays(2));
    EXPECT_EQ(autos().size(), 2u);
    autoBackup(nullptr, evening.addDays(2));
    EXPECT_EQ(autos().size(), 2u);
}

TEST_F(AutoTest, FailureIsSilent) {
    auto& r = open(Role::kennelmanager);
    r.save(std::nullopt, j(R"({"name":"Aki"})"));
    QFile blocker(dir + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this folder is a regular file, so the folder cannot be created and save()
    // throws; autoBackup() has to swallow that.
    setBackupsDir(dir + "/blocked/backups");
    EXPECT_NO_THROW(autoBackup(&r, QDateTime(QDate(2025, 3, 7), QTime(9, 0))));
}

TEST_F(StoreTest, BackupsAreOwnerOnly) {
    // On Unix Qt also reports what the current user may do through the User flags. Masking them
    // leaves the owner, group and other bits, so an exact comparison shows that group and others
    // have none.
    const auto mode = [](const QString& path) { return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser); };
    const BackupMeta m = store.save(backupAt(utc(2025, 3, 7, 8, 5, 12, 345), "manual"));
    EXPECT_EQ(mode(dir + "/" + QString::fromStdString(m.id) + ".json"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(mode(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(StoreTest, ListingSkipsADeeplyNestedFile) {
    store.save(backupAt(utc(2025, 3, 7, 8, 5, 12, 345), "manual"));
    // The creation time is valid and stands before the nesting, so the head reader has already
    // stored it. The file must still be skipped, because that reader never reaches the end of the
    // head and the full reading has to reject the document too.
    writeFile(dir + "/bdeep.json", QByteArray(R"({"createdAt":"2025-03-07T08:05:12.345Z","x":)") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    EXPECT_EQ(ids(store.list()), std::vector<std::string>{"bm7yhq789"});
}

TEST_F(StoreTest, AutoTodayFromTheHeadOfEachFile) {
    // Yesterday's case lies 27 hours earlier, so it falls on another local day in whatever time
    // zone the test runs.
    const QDateTime today = utc(2025, 3, 7, 11, 0);
    // The head reader stops at its very first key here, without a creation time, so the right
    // answer can only come from the full reading.
    const QByteArray dataFirst = R"({"data":{"dogs":{"d1":{"name":"Aki"}}},"createdAt":"2025-03-07T09:00:00.000Z","kind":"auto"})";
    // The label alone exceeds the 65536 bytes read at first, so the first block ends inside it,
    // before createdAt and kind.
    const QByteArray longHead = QByteArray(R"({"label":")") + QByteArray(100000, 'x') +
                                R"(","createdAt":"2025-03-07T09:00:00.000Z","kind":"auto","data":{}})";
    struct Case {
        const char* what;
        std::function<void(BackupStore&)> write;
        bool expected;
    };
    const Case cases[] = {
        {"auto of today", [](BackupStore& s) { s.save(backupAt(utc(2025, 3, 7, 8, 0), "auto")); }, true},
        {"auto of yesterday", [](BackupStore& s) { s.save(backupAt(utc(2025, 3, 6, 8, 0), "auto")); }, false},
        {"manual of today", [](BackupStore& s) { s.save(backupAt(utc(2025, 3, 7, 8, 0), "manual")); }, false},
        {"another kennel's auto", [](BackupStore& s) { s.save(backupAt(utc(2025, 3, 7, 8, 0), "auto", "k2")); }, false},
        {"data before the head", [&](BackupStore& s) { writeFile(s.dir() + "/bfirst.json", dataFirst); }, true},
        {"head longer than read at once", [&](BackupStore& s) { writeFile(s.dir() + "/blong.json", longHead); }, true},
        {"not JSON", [&](BackupStore& s) { writeFile(s.dir() + "/bbad.json", R"({"createdAt":"2025-03-07T09:00)"); }, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, numbered 0, 1 and so on after the fixture's path;
        // otherwise the first case's backup would make the later ones true.
        const QString sub = dir + QString::number(n++);
        BackupStore s(sub, "k1");
        // Some cases write their file directly, without save(), so the folder has to exist
        // beforehand.
        ASSERT_TRUE(QDir().mkpath(sub));
        c.write(s);
        EXPECT_EQ(s.hasAutoToday(today), c.expected);
    }
}

// What a test writes without a folder of its own (the daily backup, settings,
// a store) stays out of the user's data folder.
TEST(TestData, StaysOutOfTheUsersDataFolder) {
    // The trailing slash limits the match to paths inside the folder; a neighbour whose name
    // merely starts the same way would otherwise match.
    const QString users = tests::userDataFolder() + QLatin1Char('/');
    EXPECT_FALSE(backupsDir().startsWith(users)) << backupsDir().toStdString();
    EXPECT_FALSE(LocalStore::directory({}).startsWith(users)) << LocalStore::directory({}).toStdString();
    EXPECT_FALSE(AppSettings::instance().settingsDir().startsWith(users)) << AppSettings::instance().settingsDir().toStdString();
}
