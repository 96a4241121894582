/*
 * Runs LocalStore against real SQLite files and checks what a caller sees as well as what lands on
 * disk. Local writes change the document row and queue an operation in the outbox. From there an
 * operation is removed, or refused and later queued again, while meta rows remember the server's
 * time and base for the merge. Most tests share a fixture that opens one store in its own
 * directory. Several open a second raw connection to look past the store or to damage a row, and
 * they compare dumped text so that number kinds and key order count too.
 */
#include "data/local_store.h"

#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zelvori;

namespace {

using zelvori::tests::j;

// Reads one value through a second connection, as any other tool would see the file.
std::string scalar(const QString& path, const char* sql) {
    // The result is an empty string for a missing row, for a NULL value and for a statement that
    // does not prepare. A query that must tell NULL from empty text has to do so in its SQL, as
    // the ifnull in the meta base test does.
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Members are initialised in the order they stand here, so dir must come before store, which opens
// its file inside it. GoogleTest builds a new fixture object for each test, so the store is opened
// afresh every time.
struct StoreTest : ::testing::Test {
    QString dir = tests::tempDir("store");
    std::unique_ptr<LocalStore> store = LocalStore::open("alpine-kennel", "u1", dir);
};

}  // namespace

TEST(LocalStoreFile, NameReplacesEveryOtherCharacter) {
    // The hyphen survives while the dot turns into an underscore; the next line shows the same for
    // a space and an at sign. The collection of files on disk depends on this mapping, so a change
    // to it would make existing files unreachable under their old names.
    EXPECT_EQ(LocalStore::fileName("alpine-kennel", "u.1"), "zelvori_alpine-kennel_u_1.sqlite");
    EXPECT_EQ(LocalStore::fileName("my kennel", "a@b.c"), "zelvori_my_kennel_a_b_c.sqlite");
}

TEST_F(StoreTest, OpensWithWalFullSyncAndFourTables) {
    EXPECT_TRUE(store->path().endsWith("/zelvori_alpine-kennel_u1.sqlite"));
    EXPECT_EQ(store->pragmaValue("journal_mode"), "wal");
    // SQLite reports the level as a number, and 2 is FULL.
    EXPECT_EQ(store->pragmaValue("synchronous"), "2");
    EXPECT_THROW(store->pragmaValue("synchronous=OFF"), StoreError);
    // The filter hides SQLite's own tables, such as the sqlite_sequence it creates for
    // AUTOINCREMENT keys. Sorting happens in the inner query because group_concat joins rows in
    // the order it receives them.
    EXPECT_EQ(scalar(store->path(), "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "docs,meta,outbox,rejected");
}

TEST_F(StoreTest, ReopeningKeepsRowsAndWipeRemovesAllFiles) {
    // These four calls leave something in each table. The write to c1 moves from the outbox to the
    // rejected list but its document stays, hence two documents, one pending and one rejected
    // operation after reopening.
    store->saveLocal("care", "c1", j(R"({"a":1})"));
    store->reject(store->pending().front(), "nope");
    store->saveLocal("care", "c2", j(R"({"a":2})"));
    store->setMeta("care", "c1", "2025-01-01T00:00:00Z", j(R"({"a":0})"));
    const QString path = store->path();
    store->close();

    store = LocalStore::open("alpine-kennel", "u1", dir);
    EXPECT_EQ(store->all("care").size(), 2u);
    EXPECT_EQ(store->pendingCount(), 1);
    EXPECT_EQ(store->rejectedCount(), 1);
    ASSERT_TRUE(store->meta("care", "c1"));
    EXPECT_EQ(*store->meta("care", "c1")->ut, "2025-01-01T00:00:00Z");
    // In WAL mode the side file is there while a connection is in use, which makes the later check
    // that wipe removes it meaningful.
    EXPECT_TRUE(QFile::exists(path + "-wal"));
    // Closed before the wipe, so that the store no longer holds the files about to be removed.
    store->close();

    LocalStore::wipe("alpine-kennel", "u1", dir);
    // The empty suffix stands for the database file itself.
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(QFile::exists(path + suffix)) << suffix;
    // Wiping has to be repeatable: neither files already gone nor a store that was never created
    // may count as an error.
    EXPECT_NO_THROW(LocalStore::wipe("alpine-kennel", "u1", dir));
    EXPECT_NO_THROW(LocalStore::wipe("never", "created", tests::tempDir("empty")));
}

TEST_F(StoreTest, NumbersKeepTheirKindAndRowsComeInIdOrder) {
    // Covers what a round trip through text can lose: 2.0 must not return as 2, the large number
    // does not fit 32 bits, and a null field must stay present. The dump below also pins the key
    // order, which is the written one and not the alphabetical one.
    store->saveLocal("care", "b", j(R"({"int":2,"frac":2.0,"neg":-3,"big":12345678901234,"nul":null})"));
    // Saved as b, a, c, so the sorted result cannot come from the order of insertion.
    store->saveLocal("care", "a", j(R"({"x":1})"));
    store->saveLocal("care", "c", j(R"({"x":1})"));
    const auto docs = store->all("care");
    std::vector<std::string> ids;
    for (const auto& [id, doc] : docs) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
    const Doc& b = docs.at("b");
    EXPECT_TRUE(b["int"].is_number_integer());
    EXPECT_TRUE(b["frac"].is_number_float());
    EXPECT_EQ(b.dump(), R"({"int":2,"frac":2.0,"neg":-3,"big":12345678901234,"nul":null})");
}

TEST_F(StoreTest, PatchOfMissingRowCreatesPartialDocumentAndOutboxKeepsSenderKeys) {
    // The two documents have different readers. The first goes to the outbox unchanged, with its
    // __inc instruction for the sender; the second is what gets laid over the local document.
    // Mixing them up would show __inc as a field of the document or lose the increment on its way
    // out.
    store->patchLocal("equipment", "e1", j(R"({"qty":3,"__inc":{"qty":-1}})"), j(R"({"qty":3})"));
    EXPECT_EQ(store->all("equipment").at("e1").dump(), R"({"qty":3})");
    auto ops = store->pending();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].op, "patch");
    EXPECT_EQ(ops[0].data->dump(), R"({"qty":3,"__inc":{"qty":-1}})");

    store->saveLocal("equipment", "e2", j(R"({"a":1,"n":{"x":1,"y":2},"keep":true})"));
    // A patch replaces whole top-level fields. The new n drops its old y instead of being merged
    // with it, null is stored as a value and does not remove the field, and the unmentioned keep
    // stays. Replaced fields also hold their place in the key order.
    store->patchLocal("equipment", "e2", j(R"({"a":null,"n":{"x":5}})"), j(R"({"a":null,"n":{"x":5}})"));
    EXPECT_EQ(store->all("equipment").at("e2").dump(), R"({"a":null,"n":{"x":5},"keep":true})");
}

// The sender reads what the store knows of a whole batch's documents in one query.
TEST_F(StoreTest, MetaOfManyDocumentsInOneRead) {
    // An id with quotes, a backslash, a two-byte and a four-byte UTF-8 character, so that an error
    // in passing many keys to one query shows up as a missing entry.
    const std::string odd = "a \"b\" \\ \u00e4 \U0001F415";
    store->setMeta("care", "c1", "2025-01-01T00:00:00Z", j(R"({"a":0,"l":[1,2.5]})"));
    store->setMeta("tasks", "c1", std::nullopt, std::nullopt);
    store->setMeta("care", odd, "2025-02-01T00:00:00Z", std::nullopt);
    store->setMeta("care", "other", "2025-03-01T00:00:00Z", j("{}"));
    // Six keys are asked for and three come back: care/c1 is named twice but appears once, and
    // care/missing and medLog/c1 have no row. The id c1 occurs in several collections, so a match
    // on the id alone would give wrong entries.
    const auto known = store->meta({{"care", "c1"}, {"tasks", "c1"}, {"care", odd}, {"care", "missing"}, {"medLog", "c1"}, {"care", "c1"}});
    ASSERT_EQ(known.size(), 3u);  // neither the missing documents nor one not asked for
    for (const auto& [key, entry] : known) {
        SCOPED_TRACE(key.first + "/" + key.second);
        // The single read is the yardstick: both ways of reading must agree on the time, on
        // whether there is a base, and on its text.
        const auto one = store->meta(key.first, key.second);
        ASSERT_TRUE(one);
        EXPECT_EQ(entry.ut, one->ut);
        EXPECT_EQ(entry.base.has_value(), one->base.has_value());
        if (entry.base) EXPECT_EQ(entry.base->dump(), one->base->dump());
    }
    EXPECT_EQ(known.at({"care", "c1"}).base->dump(), R"({"a":0,"l":[1,2.5]})");
    // A row without time and base is still a known document, which differs from having no entry at
    // all.
    EXPECT_FALSE(known.at({"tasks", "c1"}).ut);
    EXPECT_TRUE(store->meta(std::vector<LocalStore::DocKey>{}).empty());
}

TEST_F(StoreTest, DeleteLocalQueuesDeleteAndKeepsMeta) {
    store->saveLocal("care", "c1", j(R"({"a":1})"));
    store->setMeta("care", "c1", std::nullopt, std::nullopt);
    store->deleteLocal("care", "c1");
    EXPECT_TRUE(store->all("care").empty());
    // The meta row outlives the document because the queued delete has not reached the server yet,
    // and what is known of the server's version is still of use until then.
    EXPECT_TRUE(store->meta("care", "c1"));
    auto ops = store->pending();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[1].op, "delete");
    // A delete carries no data at all, as opposed to data that is a JSON null.
    EXPECT_FALSE(ops[1].data);
}

TEST_F(StoreTest, SequenceNumbersAreNeverReused) {
    // The three writes take the numbers 1 to 3. After the queue is emptied the next one must get
    // 4; a key chosen as the highest present plus one would start again at 1, and a late removeOp
    // for an old number could then hit a new write.
    for (int i = 0; i < 3; ++i) store->saveLocal("care", "c" + std::to_string(i), Doc::object());
    for (const auto& op : store->pending()) store->removeOp(op.seq);
    store->saveLocal("care", "c9", Doc::object());
    auto ops = store->pending();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].seq, 4);
    EXPECT_EQ(store->pendingIds("care"), (std::set<std::string>{"c9"}));
}

TEST_F(StoreTest, ApplyRemoteSparesDocumentsWithQueuedWrites) {
    // Two starting points for the pull: "gone" has no queued write and is absent from the pulled
    // set, so it goes along with its meta row; "mine" has a queued write, so both its document and
    // its old meta row must stay.
    store->putLocalOnly("care", "gone", j(R"({"v":0})"));
    store->setMeta("care", "gone", "t0", j(R"({"v":0})"));
    store->saveLocal("care", "mine", j(R"({"v":"local"})"));
    store->setMeta("care", "mine", "t-old", j(R"({"v":"old"})"));
    // A row in another collection, to show that a pull of care removes nothing outside care.
    store->putLocalOnly("_meta", "kennel", j(R"({"k":1})"));

    // The map is taken as the complete content of the collection, so a document it lacks counts as
    // removed on the server.
    DocMap docs{{"mine", j(R"({"v":"server"})")}, {"new", j(R"({"v":1.5})")}};
    store->applyRemote("care", docs, {{"new", "t1"}, {"mine", "t2"}});

    const auto care = store->all("care");
    EXPECT_EQ(care.size(), 2u);
    EXPECT_EQ(care.at("mine").dump(), R"({"v":"local"})");
    EXPECT_EQ(care.at("new").dump(), R"({"v":1.5})");
    EXPECT_FALSE(store->meta("care", "gone"));
    // The time stays at t-old although the pull brought t2. Taking the newer time while keeping
    // the local text would make the queued write look as if it had been based on a version it
    // never saw.
    EXPECT_EQ(*store->meta("care", "mine")->ut, "t-old");
    EXPECT_EQ(*store->meta("care", "new")->ut, "t1");
    EXPECT_EQ(store->meta("care", "new")->base->dump(), R"({"v":1.5})");
    EXPECT_EQ(store->all("_meta").size(), 1u);

    // An empty pull is a valid state of the collection and clears what has no queued write, here
    // "new".
    store->applyRemote("care", {}, {});
    EXPECT_EQ(store->all("care").size(), 1u);  // only the pending one
}

// A pulled document, or one whose sent write landed as it stands, is not
// written a second time into its meta row. Every local change of it keeps the
// server's version there, the base of the next merge and of the precondition.
TEST_F(StoreTest, MetaBaseIsNoSecondCopyUntilTheDocumentChangesHere) {
    const std::string pulled = R"({"v":1,"w":"x"})";
    // Tells three states of the base column apart: "null" for no base, "0" for empty text, which
    // means the base is the document row's own text, and otherwise the length of a separate copy.
    // Here that is 15 for the pulled text, where characters and bytes are the same number.
    auto stored = [&](const std::string& id) {
        return scalar(store->path(), ("SELECT ifnull(length(base), 'null') FROM meta WHERE coll = 'care' AND id = '" + id + "'").c_str());
    };
    // One way of changing a document locally. The name doubles as the document's id, so each case
    // works on a row of its own.
    struct Case {
        const char* name;
        std::function<void(const std::string& id)> write;
    };
    const std::vector<Case> cases{
        {"whole document", [&](const std::string& id) { store->saveLocal("care", id, j(R"({"v":2})")); }},
        {"patch", [&](const std::string& id) { store->patchLocal("care", id, j(R"({"w":"y"})"), j(R"({"w":"y"})")); }},
        {"many", [&](const std::string& id) {
             // saveLocalAll takes pointers, so the write is a named local that lives through the
             // call.
             const DocWrite w{"care", id, j(R"({"v":3})")};
             store->saveLocalAll({&w});
         }},
        {"delete", [&](const std::string& id) { store->deleteLocal("care", id); }},
        {"merge result", [&](const std::string& id) { store->putLocalOnly("care", id, j(R"({"v":4})")); }},
    };
    DocMap docs;
    std::map<std::string, std::optional<std::string>> times;
    for (const auto& c : cases) {
        docs.emplace(c.name, j(pulled));
        times.emplace(c.name, "t1");
    }
    // One pull for every case, since a pull per case would remove the earlier documents that have
    // no queued write.
    store->applyRemote("care", docs, times);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stored(c.name), "0");
        ASSERT_TRUE(store->meta("care", c.name)->base);
        EXPECT_EQ(store->meta("care", c.name)->base->dump(), pulled);
        // The write overwrites the text the empty base refers to. The old text must therefore be
        // copied into the meta row as part of the change: the stored length goes from 0 to 15
        // while the base reads the same before and after. Without that copy the base would
        // silently become the local edit and a later merge would see no local change.
        c.write(c.name);
        EXPECT_EQ(stored(c.name), std::to_string(pulled.size()));
        EXPECT_EQ(store->meta("care", c.name)->base->dump(), pulled);
        EXPECT_EQ(*store->meta("care", c.name)->ut, "t1");
    }
    EXPECT_EQ(store->meta({{"care", "patch"}}).at({"care", "patch"}).base->dump(), pulled);

    // A landed write: the same text as the document is a reference, another is kept, none stays none.
    store->saveLocal("care", "sent", j(R"({"v":5})"));
    // The base given here equals the stored document, so it is kept as a reference with length 0.
    store->setMeta("care", "sent", "t2", j(R"({"v":5})"));
    EXPECT_EQ(stored("sent"), "0");
    EXPECT_EQ(store->meta("care", "sent")->base->dump(), R"({"v":5})");
    store->setMeta("care", "sent", "t3", j(R"({"v":6})"));
    EXPECT_EQ(store->meta("care", "sent")->base->dump(), R"({"v":6})");
    // No base is stored as NULL and must not be confused with the empty text of a reference, which
    // would read back as the document.
    store->setMeta("care", "sent", "t4", std::nullopt);
    EXPECT_EQ(stored("sent"), "null");
    EXPECT_FALSE(store->meta("care", "sent")->base);

    // Pulled again with other content: the reference follows the new text.
    store->applyRemote("care", {{"patch", j(R"({"v":7})")}}, {{"patch", "t5"}});
    EXPECT_EQ(stored("patch"), std::to_string(pulled.size()));  // a queued write keeps its row
    // Nothing local is queued for "later", so the second pull replaces the document and the
    // reference reads the new text without a copy being made of the old one.
    store->applyRemote("care", {{"later", j(R"({"v":7})")}}, {{"later", "t5"}});
    store->applyRemote("care", {{"later", j(R"({"v":8})")}}, {{"later", "t6"}});
    EXPECT_EQ(stored("later"), "0");
    EXPECT_EQ(store->meta("care", "later")->base->dump(), R"({"v":8})");
}

// A file of an earlier build: every meta row holds its base as text, no
// triggers. It opens, reads as before, and its rows stay as they are.
TEST(LocalStoreFile, EarlierFormatOpensAndKeepsItsBases) {
    const QString dir = tests::tempDir("store-old");
    {
        // The raw connection lives in its own block and is closed before the store opens the same
        // file.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir + "/" + LocalStore::fileName("k", "u")).toUtf8().constData(), &db), SQLITE_OK);
        // c1 and c3 carry a full copy of their document as base, c2 has none. These are the two
        // kinds of row that must keep their meaning next to the empty-text reference.
        const char* sql =
            "PRAGMA journal_mode=WAL;"
            "CREATE TABLE docs(coll TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL, PRIMARY KEY(coll,id));"
            "CREATE TABLE outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, coll TEXT NOT NULL, id TEXT NOT NULL, op TEXT NOT NULL, json TEXT);"
            "CREATE TABLE meta(coll TEXT NOT NULL, id TEXT NOT NULL, ut TEXT, base TEXT, PRIMARY KEY(coll,id));"
            "CREATE TABLE rejected(rid INTEGER PRIMARY KEY AUTOINCREMENT, coll TEXT NOT NULL, docid TEXT NOT NULL, op TEXT NOT NULL, json TEXT, reason TEXT, at INTEGER);"
            "INSERT INTO docs VALUES('care','c1','{\"v\":1}'),('care','c2','{\"v\":2}'),('care','c3','{\"v\":3}');"
            "INSERT INTO meta VALUES('care','c1','t1','{\"v\":1}'),('care','c2','t2',NULL),('care','c3','t3','{\"v\":3}');";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = LocalStore::open("k", "u", dir);
    EXPECT_EQ(store->meta("care", "c1")->base->dump(), R"({"v":1})");
    EXPECT_FALSE(store->meta("care", "c2")->base);  // no base is not read as the document
    // A local change may only fill in a base that is a reference. The copy of c1 must not be
    // replaced by anything, and c2 must not gain its old document as a base it never had.
    store->patchLocal("care", "c1", j(R"({"v":9})"), j(R"({"v":9})"));
    store->patchLocal("care", "c2", j(R"({"v":9})"), j(R"({"v":9})"));
    EXPECT_EQ(store->meta("care", "c1")->base->dump(), R"({"v":1})");
    EXPECT_FALSE(store->meta("care", "c2")->base);
    EXPECT_EQ(store->all("care").at("c1").dump(), R"({"v":9})");

    // Pulled again unchanged: the copy gives way to the reference.
    store->applyRemote("care", {{"c3", j(R"({"v":3})")}}, {{"c3", "t3"}});
    EXPECT_EQ(scalar(store->path(), "SELECT length(base) FROM meta WHERE id = 'c3'"), "0");
    EXPECT_EQ(store->meta("care", "c3")->base->dump(), R"({"v":3})");
    // The pull named c3 alone, yet c1 and c2 are still there because their patches are queued.
    EXPECT_EQ(store->all("care").size(), 3u);
}

TEST_F(StoreTest, RejectAndRequeue) {
    // The queue is now: set c1, patch e1, delete c1, set later. Refusing the second and third
    // leaves the first and the last.
    store->saveLocal("care", "c1", j(R"({"a":1})"));
    store->patchLocal("equipment", "e1", j(R"({"qty":2,"__inc":{"qty":1}})"), j(R"({"qty":2})"));
    store->deleteLocal("care", "c1");
    store->saveLocal("care", "later", Doc::object());
    auto ops = store->pending();
    store->reject(ops[1], "Keine Berechtigung");
    store->reject(ops[2], "");
    EXPECT_EQ(store->pendingCount(), 2);

    auto rejected = store->rejectedOps();
    ASSERT_EQ(rejected.size(), 2u);
    EXPECT_EQ(rejected[0].reason, "Keine Berechtigung");
    EXPECT_GT(rejected[0].at, 0);
    const Doc json = rejected[1].toJson();
    // The 46 characters end right after "data":, which fixes the names and order of the leading
    // fields without depending on the time that a full comparison would include.
    EXPECT_EQ(json.dump().substr(0, 46), R"({"coll":"care","id":"c1","op":"delete","data":)");
    EXPECT_TRUE(json["data"].is_null());

    // Bring the deleted document back locally, then re-queue its refused delete.
    // The write to c1 still queued counts as newer (later writes wait behind a
    // refused one): the delete goes in front of it and is not shown over it.
    store->putLocalOnly("care", "c1", j(R"({"a":1})"));
    store->putLocalOnly("equipment", "e1", j(R"({"qty":9})"));
    EXPECT_TRUE(store->requeueRejected(rejected[1].rid));
    EXPECT_TRUE(store->requeueRejected(rejected[0].rid));
    // An unknown number is answered with false and changes nothing.
    EXPECT_FALSE(store->requeueRejected(999));
    EXPECT_EQ(store->all("care").at("c1").dump(), R"({"a":1})");
    // The patch has no newer write on e1, so its qty of 2 shows over the 9, and __inc stays out of
    // the document.
    EXPECT_EQ(store->all("equipment").at("e1").dump(), R"({"qty":2})");

    ops = store->pending();
    ASSERT_EQ(ops.size(), 4u);
    // "later" leads although it was queued last. The delete does not slip in at the front; it
    // joins the end of the queue and the waiting write to c1 moves behind it, so the order per
    // document holds: first the delete, then the set.
    EXPECT_EQ(ops[0].id, "later");
    EXPECT_EQ(ops[1].op, "delete");
    EXPECT_EQ(ops[2].id, "c1");
    EXPECT_EQ(ops[2].op, "set");
    EXPECT_EQ(ops[3].data->dump(), R"({"qty":2,"__inc":{"qty":1}})");
    EXPECT_EQ(store->rejectedCount(), 0);

    // Without a newer write, the refused one goes to the end and shows again.
    store->reject(store->pending()[1], "");
    // The document is set to 1, then 2 by a queued write that is refused, then 3 locally. With no
    // other write to c2 waiting, queueing again brings back 2.
    store->putLocalOnly("care", "c2", j(R"({"b":1})"));
    store->saveLocal("care", "c2", j(R"({"b":2})"));
    store->reject(store->pending().back(), "");
    store->putLocalOnly("care", "c2", j(R"({"b":3})"));
    // The refused delete of c1 is in the list as well, so the newest entry is taken from the back.
    EXPECT_TRUE(store->requeueRejected(store->rejectedOps().back().rid));
    EXPECT_EQ(store->all("care").at("c2").dump(), R"({"b":2})");
    EXPECT_EQ(store->pending().back().id, "c2");
}

// A refused patch sent again shows only where no newer queued write of the
// document set the field, and goes out before those writes.
TEST_F(StoreTest, RequeuedPatchStaysBehindNewerValues) {
    store->patchLocal("tasks", "t1", j(R"({"title":"Heu","by":"Anna"})"), j(R"({"title":"Heu","by":"Anna"})"));
    store->reject(store->pending().front(), "Serverfehler");
    store->patchLocal("tasks", "t1", j(R"({"title":"Stroh"})"), j(R"({"title":"Stroh"})"));
    // Puts the document into the state without the refused patch, so that "by" can only come back
    // through queueing again.
    store->putLocalOnly("tasks", "t1", j(R"({"title":"Stroh"})"));
    ASSERT_TRUE(store->requeueRejected(store->rejectedOps().front().rid));
    // "by" returns because no waiting write set it; the title stays "Stroh" because the newer
    // patch did.
    EXPECT_EQ(store->all("tasks").at("t1").dump(), R"({"title":"Stroh","by":"Anna"})");
    const auto ops = store->pending();
    ASSERT_EQ(ops.size(), 2u);
    // The refused patch goes out whole, with its old title. That does no harm as the newer patch
    // follows it and sets the title again, which is why the order matters.
    EXPECT_EQ(ops[0].data->dump(), R"({"title":"Heu","by":"Anna"})");
    EXPECT_EQ(ops[1].data->dump(), R"({"title":"Stroh"})");
}

TEST_F(StoreTest, RejectedRecordToleratesNullReasonAndTime) {
    store->saveLocal("care", "c1", Doc::object());
    store->reject(store->pending().front(), "x");
    store->close();
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/zelvori_alpine-kennel_u1.sqlite").toUtf8().constData(), &db);
    // Writes NULL into both columns past the store, which is closed meanwhile and opened again for
    // the check.
    sqlite3_exec(db, "UPDATE rejected SET reason = NULL, at = NULL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    store = LocalStore::open("alpine-kennel", "u1", dir);
    auto r = store->rejectedOps();
    ASSERT_EQ(r.size(), 1u);
    // NULL reads as an empty reason and a time of 0, so callers need no extra case for it.
    EXPECT_EQ(r[0].reason, "");
    EXPECT_EQ(r[0].at, 0);
    store->discardRejected(r[0].rid);
    EXPECT_EQ(store->rejectedCount(), 0);
}

TEST_F(StoreTest, DeleteLocalOnlyClearsMeta) {
    store->putLocalOnly("_meta", "notice", j(R"({"v":1})"));
    store->setMeta("_meta", "notice", "t", std::nullopt);
    // Unlike deleteLocal, this drops the meta row too and queues nothing.
    store->deleteLocalOnly("_meta", "notice");
    EXPECT_TRUE(store->all("_meta").empty());
    EXPECT_FALSE(store->meta("_meta", "notice"));
    EXPECT_EQ(store->pendingCount(), 0);
}

TEST_F(StoreTest, FailedWriteLeavesNoHalfTransaction) {
    store->saveLocal("care", "c1", j(R"({"a":1})"));
    // A patch of a damaged row must fail and queue nothing.
    sqlite3* db = nullptr;
    // Changes the row behind the open store's back, as its own calls take documents and not raw
    // text.
    sqlite3_open(store->path().toUtf8().constData(), &db);
    sqlite3_exec(db, "UPDATE docs SET json = 'not json' WHERE id = 'c1'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The patch must parse the stored text to lay the new field over it, and fails there. The
    // count of 1 afterwards is the first save, so nothing of the failed patch stayed in the
    // outbox.
    EXPECT_THROW(store->patchLocal("care", "c1", j(R"({"b":1})"), j(R"({"b":1})")), StoreError);
    EXPECT_EQ(store->pendingCount(), 1);
    EXPECT_TRUE(store->all("care").empty());  // the unreadable row is skipped, not fatal
    store->close();
    // A closed store answers with StoreError.
    EXPECT_THROW(store->pendingCount(), StoreError);
}

TEST_F(StoreTest, LoadAllPutsEveryRowIntoItsCollectionsMap) {
    // Written out of id order and with the collections interleaved, as years of edits leave a file.
    store->putLocalOnly("care", "c3", j(R"({"n":3})"));
    store->putLocalOnly("tasks", "t1", j(R"({"n":1})"));
    store->putLocalOnly("care", "c1", j(R"({"n":1.0})"));
    store->putLocalOnly("notes", "x", j(R"({"n":0})"));
    store->putLocalOnly("care", "c2", j(R"({"n":2})"));
    store->putLocalOnly("care", "c0", j(R"({"n":0})"));
    sqlite3* db = nullptr;
    sqlite3_open(store->path().toUtf8().constData(), &db);
    // Cut-off JSON, to be skipped while the rows around it still load.
    sqlite3_exec(db, "UPDATE docs SET json = '[1' WHERE id = 'c2'", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    DocMap care, tasks;
    // A target is the map to fill and an optional callback for each row put into it; tasks goes
    // without one.
    LocalStore::LoadTarget careTarget{&care, nullptr};
    LocalStore::LoadTarget tasksTarget{&tasks, nullptr};
    std::vector<std::string> seen;
    careTarget.onRow = [&seen](const DocMap::value_type& e) { seen.push_back(e.first + "=" + e.second.dump()); };
    std::vector<std::string> asked;
    // Returning null skips a collection. The name arrives as a view, so it is copied into the list
    // for the check below.
    store->loadAll([&](std::string_view coll) -> LocalStore::LoadTarget* {
        asked.emplace_back(coll);
        if (coll == "care") return &careTarget;
        return coll == "tasks" ? &tasksTarget : nullptr;  // notes are not wanted
    });
    std::vector<std::string> ids;
    for (const auto& [id, doc] : care) ids.push_back(id + "=" + doc.dump());
    // In id order whatever the table's order; the unreadable row is skipped.
    EXPECT_EQ(ids, (std::vector<std::string>{"c0={\"n\":0}", "c1={\"n\":1.0}", "c3={\"n\":3}"}));
    // The callback ran for the three readable rows of care and not for the damaged c2.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(tasks.size(), 1u);
    // Asked once per run of rows of one collection.
    EXPECT_EQ(asked, (std::vector<std::string>{"care", "tasks", "care", "notes", "care"}));
}
