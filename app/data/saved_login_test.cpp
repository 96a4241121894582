/*
 * Drives LoginStorage against real files, with FileSecretStore standing in for the desktop's
 * secret service so no session bus is needed. Place ties a directory, a token path and a storage
 * together; the tests save or plant a record through it, then compare the JSON file, the token
 * file and what load returns. They cover the round trip, the move of a legacy token, unusable
 * records and clearing.
 */
#include "data/saved_login.h"

#include "testing/test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Member order matters: dir must be set before tokenPath and storage, whose initialisers read it.
struct Place {
    QString dir = tests::tempDir("login");
    QString tokenPath = dir + "/secret/token";
    LoginStorage storage{dir, std::make_unique<FileSecretStore>(tokenPath)};

    void writeFile(const QByteArray& bytes) {
        QFile f(storage.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes are flushed when f closes at the end of this function, so a following load
        // sees them.
        f.write(bytes);
    }
    QByteArray fileBytes() {
        QFile f(storage.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

SavedLogin sample() {
    SavedLogin l;
    l.kennel = "nordlicht";
    l.uid = "u1";
    l.email = "anna@example.org";
    l.refresh = "refresh-token-123";
    l.role = "guide";
    l.perms = {"breeding"};
    l.name = "Anna";
    l.contact = "0171";
    return l;
}

}  // namespace

TEST(SavedLogin, TokenGoesToTheProtectedStoreNotTheFile) {
    Place p;
    p.storage.save(sample());
    // Comparing the whole text pins the key order as well as the absence of a refresh key.
    EXPECT_EQ(p.fileBytes().toStdString(),
              R"({"kennel":"nordlicht","uid":"u1","email":"anna@example.org","role":"guide","perms":["breeding"],"name":"Anna","contact":"0171"})");
    EXPECT_EQ(p.storage.secrets().read(), "refresh-token-123");
    const auto perms = QFile::permissions(p.tokenPath);
    EXPECT_TRUE(perms.testFlag(QFile::ReadOwner));
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

    auto back = p.storage.load();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->refresh, "refresh-token-123");
    EXPECT_EQ(back->perms, std::vector<std::string>{"breeding"});
    EXPECT_EQ(back->contact, "0171");
}

TEST(SavedLogin, LegacyFileIsMigratedOnLoad) {
    Place p;
    p.writeFile(R"({"kennel":"k","uid":"u1","email":"a@b","refresh":"old-token","role":"guide"})");
    auto l = p.storage.load();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->refresh, "old-token");
    EXPECT_TRUE(l->perms.empty());
    // The token has now left the file, so the second load below can only succeed by taking it from
    // the store.
    EXPECT_FALSE(p.fileBytes().contains("old-token"));
    EXPECT_EQ(p.storage.secrets().read(), "old-token");
    // Still loads after the move.
    auto again = p.storage.load();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->refresh, "old-token");
}

TEST(SavedLogin, UnusableRecordsGiveNone) {
    struct Case { const char* what; const char* file; };
    const Case cases[] = {
        {"no token anywhere", R"({"uid":"u1","role":"guide"})"},
        {"not JSON", "{uid"},
        {"not an object", "[1,2]"},
        {"no role", R"({"uid":"u1","refresh":"t"})"},
        {"no uid", R"({"role":"guide","refresh":"t"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case: a token left in a shared store could stand in for the one a
        // file lacks.
        Place p;
        p.writeFile(c.file);
        EXPECT_FALSE(p.storage.load());
    }
    Place none;
    EXPECT_FALSE(none.storage.load());
}

TEST(SavedLogin, ClearRemovesFileAndToken) {
    Place p;
    p.storage.save(sample());
    p.storage.clear();
    EXPECT_FALSE(QFile::exists(p.storage.filePath()));
    EXPECT_FALSE(QFile::exists(p.tokenPath));
    // Reading after the token file is gone must give an empty string, not throw.
    EXPECT_EQ(p.storage.secrets().read(), "");
    p.storage.clear();  // nothing left: nothing happens
    EXPECT_FALSE(p.storage.load());
}
