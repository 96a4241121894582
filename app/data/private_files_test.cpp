// The local store and the saved login are the user's alone: 0600 in 0700 folders.
#include "core/private_files.h"
#include "data/local_store.h"
#include "data/saved_login.h"

#include "testing/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {
QFileDevice::Permissions modeOf(const QString& path) {
    // Qt reports the user's rights as well; only owner, group and other bits count here.
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}
}  // namespace

TEST(PrivateFiles, StoreAndSavedLoginAreOwnerOnly) {
    const QString base = tests::tempDir("private");
    const QString storeDir = base + "/support/zelvori";
    {
        auto store = LocalStore::open("k1", "u1", storeDir);
        store->saveLocal("dogs", "d1", Doc{{"name", "Luna"}});
    }
    const QString db = storeDir + "/" + LocalStore::fileName("k1", "u1");
    EXPECT_EQ(modeOf(db), kOwnerOnlyFile);
    for (const char* suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(db + suffix)) EXPECT_EQ(modeOf(db + suffix), kOwnerOnlyFile) << suffix;
    EXPECT_EQ(modeOf(storeDir), kOwnerOnlyFolder);
    EXPECT_EQ(modeOf(base + "/support"), kOwnerOnlyFolder);

    // A store file left readable by an older version is tightened when opened.
    QFile::setPermissions(db, kOwnerOnlyFile | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    LocalStore::open("k1", "u1", storeDir);
    EXPECT_EQ(modeOf(db), kOwnerOnlyFile);

    const QString loginDir = base + "/login";
    LoginStorage storage(loginDir, std::make_unique<FileSecretStore>(loginDir + "/secret/token"));
    SavedLogin l;
    l.kennel = "k1";
    l.uid = "u1";
    l.email = "anna@example.org";
    l.refresh = "r1";
    l.role = "guide";
    storage.save(l);
    EXPECT_EQ(modeOf(storage.filePath()), kOwnerOnlyFile);
    EXPECT_EQ(modeOf(loginDir), kOwnerOnlyFolder);
    EXPECT_EQ(modeOf(loginDir + "/secret"), kOwnerOnlyFolder);
}
