/*
 * Keeps documents, removed-author records, accounts, refresh tokens and one clock value in an
 * SQLite file. Opening looks at the first bytes of the file: content that does not start like an
 * SQLite database goes to takeOverJson, which builds a database beside it and renames it into
 * place, and then openDb opens the path. The put, erase and read methods run SQL from a cache in
 * prepare(), which hands out a Stmt that binds, steps and resets itself. begin(), commit() and
 * rollback() share one depth counter, so several writes can land as one transaction. SQLite errors
 * surface as StoreFileError.
 */
#include "emulator_store.h"

#include <QFile>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace zelvori::emulator {

// A cached prepared statement, reset and unbound again when it goes out of scope.
class StoreFile::Stmt {
public:
    // Borrows the statement: the cache in statements_ owns it, and ~StoreFile finalizes it.
    Stmt(StoreFile& store, sqlite3_stmt* stmt) : store_(store), stmt_(stmt) {}
    // A copy would reset the same cached statement a second time, possibly in the middle of a
    // read. prepare() can still return a Stmt by value because the object is built in place.
    Stmt(const Stmt&) = delete;
    ~Stmt() {
        // Without the reset a SELECT left after its first row, as in readDoc, would keep its read
        // open, and the next bind on the cached statement would be refused. The reset keeps old
        // parameter values, so they are cleared separately.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Stmt& bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may go away
        // before step(). Parameter numbers start at 1, while the column numbers in text() and
        // int64() start at 0.
        check(sqlite3_bind_text(stmt_, i, text.data(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bind(int i, qint64 value) {
        check(sqlite3_bind_int64(stmt_, i, value));
        return *this;
    }
    // True while a row is there.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        // fail() does not return, so the false below means the statement is finished, not that it
        // went wrong.
        if (rc != SQLITE_DONE) store_.fail(rc);
        return false;
    }
    void run() {
        while (step()) {
        }
    }
    std::string_view text(int col) const {
        // The pointer belongs to SQLite and holds until the next step or reset, so a caller that
        // keeps the text must copy it. The text is fetched before its byte count, since fetching
        // may convert the column and change its length. NULL reads as an empty view.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(stmt_, col))) : std::string_view();
    }
    qint64 int64(int col) const { return sqlite3_column_int64(stmt_, col); }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) store_.fail(rc);
    }
    StoreFile& store_;
    sqlite3_stmt* stmt_;
};

namespace {

// Raised with each change of the tables' shape; 0 is a database that is not ours yet.
constexpr int kFormat = 1;

// REPLACE swaps the whole row with the same key, so a put serves for both new and changed records.
constexpr const char* kDocPut = "INSERT OR REPLACE INTO docs(path,fields,createTime,updateTime) VALUES(?,?,?,?)";
constexpr const char* kDocErase = "DELETE FROM docs WHERE path = ?";
constexpr const char* kDocAll = "SELECT path,fields,createTime,updateTime FROM docs ORDER BY path";
constexpr const char* kDocOne = "SELECT path,fields,createTime,updateTime FROM docs WHERE path = ?";
constexpr const char* kRemovedPut = "INSERT OR REPLACE INTO removedAuthors(path,names) VALUES(?,?)";
constexpr const char* kRemovedErase = "DELETE FROM removedAuthors WHERE path = ?";
constexpr const char* kRemovedAll = "SELECT path,names FROM removedAuthors ORDER BY path";
constexpr const char* kRemovedOne = "SELECT names FROM removedAuthors WHERE path = ?";
constexpr const char* kAccountPut = "INSERT OR REPLACE INTO accounts(key,uid,email,salt,hash) VALUES(?,?,?,?,?)";
constexpr const char* kAccountErase = "DELETE FROM accounts WHERE key = ?";
// Sorted by key but does not return it; the reader gets the address as it was written, in email.
constexpr const char* kAccountAll = "SELECT uid,email,salt,hash FROM accounts ORDER BY key";
constexpr const char* kTokenPut = "INSERT OR REPLACE INTO refreshTokens(token,uid,authMs) VALUES(?,?,?)";
constexpr const char* kTokenEraseOf = "DELETE FROM refreshTokens WHERE uid = ?";
constexpr const char* kTokenEraseAll = "DELETE FROM refreshTokens";
// Moves the sign-in times back instead of moving a clock: with 1000 bound, an authMs of 5000
// becomes 4000.
constexpr const char* kTokenAge = "UPDATE refreshTokens SET authMs = authMs - ?";
constexpr const char* kTokenAll = "SELECT token,uid,authMs FROM refreshTokens ORDER BY token";
constexpr const char* kMetaPut = "INSERT OR REPLACE INTO meta(key,value) VALUES(?,?)";
constexpr const char* kMetaGet = "SELECT value FROM meta WHERE key = ?";

// Run at each opening, which IF NOT EXISTS makes harmless for tables already there. An altered
// column would not reach an existing table this way. meta.value has no declared type, so the
// integer bound by setLastMicros stays an integer.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS docs(path TEXT PRIMARY KEY NOT NULL, fields TEXT NOT NULL, createTime TEXT NOT NULL,"
    " updateTime TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS removedAuthors(path TEXT PRIMARY KEY NOT NULL, names TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS accounts(key TEXT PRIMARY KEY NOT NULL, uid TEXT NOT NULL, email TEXT NOT NULL,"
    " salt TEXT NOT NULL, hash TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS refreshTokens(token TEXT PRIMARY KEY NOT NULL, uid TEXT NOT NULL,"
    " authMs INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS refreshTokensOf ON refreshTokens(uid);"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;";

// The length is given because the sixteenth byte is a NUL; built from the literal alone, the array
// would stop at 15 bytes and match no database.
const QByteArray kSqliteHead("SQLite format 3\0", 16);

// Accounts and kennel documents are personal data: the file is the owner's
// only, and SQLite gives its -wal file the same mode.
void makePrivateFile(const QString& path) {
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile f(path);
    // NewOnly creates the file with the narrow mode from the start, so there is no moment with
    // wider rights. If the file exists, or appears between the check and the open, the mode is set
    // on it below.
    if (!f.exists() && f.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode)) return;
    QFile::setPermissions(path, mode);
}

void removeDatabaseFiles(const QString& path) {
    // The side files go too, since SQLite would take a leftover -wal or -journal for part of a new
    // database of the same name. Removing a file that is not there does nothing.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

// --- Reading the earlier JSON data file member by member, so no object keyed
// by document paths is ever built. The text is checked as JSON first.

size_t skipSpace(std::string_view t, size_t i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    return i;
}

// Where the value starting at `i` ends.
size_t valueEnd(std::string_view t, size_t i) {
    // Finds the end by scanning only and relies on the text having been accepted as JSON before.
    // The result is one past the last character of the value.
    if (i >= t.size()) return i;
    if (t[i] == '"') {
        // The character after a backslash is skipped, so an escaped quote does not end the string:
        // for "a\"b" starting at 0 the closing quote is at 5 and the result is 6.
        for (++i; i < t.size() && t[i] != '"'; ++i)
            if (t[i] == '\\') ++i;
        // A backslash at the very end can push i past the text, hence the limit.
        return std::min(i + 1, t.size());
    }
    if (t[i] == '{' || t[i] == '[') {
        // One counter serves braces and brackets, because accepted JSON pairs them properly. For
        // {"a":[1]} it goes 1, 2, 1, 0 and the result is 9.
        int depth = 0;
        bool inString = false;
        for (; i < t.size(); ++i) {
            const char c = t[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                // Braces and brackets inside a string are text and must not move the depth.
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return t.size();
    }
    while (i < t.size() && !std::strchr(",}] \t\r\n", t[i])) ++i;
    // Numbers, true, false and null run up to a comma, a closing bracket or white space.
    return i;
}

// Each member of the object `t` with its key and the text of its value.
void eachMember(std::string_view t, const std::function<void(const std::string& key, std::string_view value)>& member) {
    // Text that is not an object yields no calls. Members come in file order, and a repeated key
    // is reported each time, so with the REPLACE statements the last one wins.
    size_t i = skipSpace(t, 0);
    if (i >= t.size() || t[i] != '{') return;
    i = skipSpace(t, i + 1);
    while (i < t.size() && t[i] == '"') {
        const size_t keyEnd = valueEnd(t, i);
        // The key is parsed with its quotes, so escapes in it are decoded. The value stays raw
        // text.
        const std::string key = nlohmann::json::parse(t.substr(i, keyEnd - i)).get<std::string>();
        i = skipSpace(t, keyEnd);
        if (i >= t.size() || t[i] != ':') return;
        i = skipSpace(t, i + 1);
        const size_t end = valueEnd(t, i);
        // The value is a view into t without surrounding blanks; it is valid only as long as the
        // text behind t.
        member(key, t.substr(i, end - i));
        i = skipSpace(t, end);
        if (i < t.size() && t[i] == ',') i = skipSpace(t, i + 1);
    }
}

// Looking at the first character is enough, because eachMember has skipped the blanks before the
// value.
bool isObject(std::string_view value) { return !value.empty() && value.front() == '{'; }

std::string textOf(std::string_view value) {
    const auto v = nlohmann::json::parse(value);
    return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

StoreFile::StoreFile(const QString& path) {
    QFile f(path);
    // A missing, unreadable or empty file skips the take-over and goes straight to openDb, which
    // creates the database or reports the error.
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray head = f.read(kSqliteHead.size());
        if (!head.isEmpty() && head != kSqliteHead) {
            // The check has consumed the first 16 bytes; without going back the JSON text would
            // lack its beginning.
            f.seek(0);
            takeOverJson(path, f.readAll());
        }
    }
    openDb(path);
}

StoreFile::~StoreFile() {
    // Statements go first: sqlite3_close refuses a connection that still has unfinalized ones.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    if (db_) sqlite3_close(db_);
}

void StoreFile::openDb(const QString& path) {
    // Set before anything can fail, since exec() and fail() put it in their messages.
    path_ = path.toStdString();
    // Comes before SQLite opens the path, so that SQLite finds a file with the right mode instead
    // of creating one. It takes an empty file as a new database.
    makePrivateFile(path);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    // One emulator per file: a second one finds it locked instead of
    // keeping a copy of its own that drifts apart.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    int format = 0, tables = 0;
    {
        Stmt s = prepare("PRAGMA user_version");
        if (s.step()) format = int(s.int64(0));
    }
    {
        Stmt s = prepare("SELECT count(*) FROM sqlite_master");
        if (s.step()) tables = int(s.int64(0));
    }
    if (format > kFormat) throw StoreFileError(path.toStdString() + " was written by a newer emulator");
    // A new file has version 0 and no tables and passes; version 0 with tables was filled by
    // something else.
    if (format == 0 && tables > 0) throw StoreFileError(path.toStdString() + " is an SQLite database of another program");
    exec("PRAGMA journal_mode=WAL");
    // A write is answered only once it is on the disk.
    exec("PRAGMA synchronous=FULL");
    exec(kSchema);
    exec(("PRAGMA user_version=" + std::to_string(kFormat)).c_str());
    // Takes the file's lock now, kept until the emulator closes it.
    exec("BEGIN EXCLUSIVE; COMMIT");
}

// For fixed SQL without parameters or results. It may hold several statements, as in clear(), and
// is not cached.
void StoreFile::exec(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // Copied into a string before sqlite3_free releases the buffer it came from.
        const std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw StoreFileError(path_ + ": " + msg);
    }
}

StoreFile::Stmt StoreFile::prepare(const char* sql) {
    // The map compares addresses, not text, so sql must be a constant that outlives the store; a
    // buffer reused for other SQL would get the wrong statement. Two live Stmts for the same
    // constant share one cursor, so a row callback must not start the read that is calling it.
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        // Stored only after a successful prepare, so a failure leaves no null entry in the cache.
        it = statements_.emplace(sql, stmt).first;
    }
    return Stmt(*this, it->second);
}

void StoreFile::fail(int rc) {
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw StoreFileError(path_ + ": in use by another emulator");
    throw StoreFileError(path_ + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
}

void StoreFile::begin() {
    // Only the outermost call reaches SQLite: begin, begin, commit, commit sends BEGIN at the
    // first call and COMMIT at the fourth.
    if (depth_++ == 0) exec("BEGIN");
}

void StoreFile::commit() {
    // Also met after an inner rollback(), which sets the depth to 0: the outer commit() then does
    // nothing, as its changes are already undone.
    if (depth_ == 0) return;
    if (--depth_ == 0) exec("COMMIT");
}

void StoreFile::rollback() {
    if (depth_ == 0) return;
    depth_ = 0;
    // SQLite ends a transaction by itself on some errors, such as a full disk, and ROLLBACK would
    // then fail. Autocommit being on shows that nothing is open.
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
}

void StoreFile::putDoc(const std::string& path, const std::string& fields, const std::string& createTime, const std::string& updateTime) {
    // The Stmt lives to the end of this expression, so it is reset before the method returns.
    // Outside begin() and commit() the write is a transaction of its own.
    prepare(kDocPut).bind(1, path).bind(2, fields).bind(3, createTime).bind(4, updateTime).run();
}

void StoreFile::eraseDoc(const std::string& path) { prepare(kDocErase).bind(1, path).run(); }

void StoreFile::putRemovedAuthors(const std::string& path, const std::string& names) {
    prepare(kRemovedPut).bind(1, path).bind(2, names).run();
}

void StoreFile::eraseRemovedAuthors(const std::string& path) { prepare(kRemovedErase).bind(1, path).run(); }

void StoreFile::putAccount(const std::string& key, const std::string& uid, const std::string& email, const std::string& salt,
                           const std::string& hash) {
    // Accounts are told apart by key alone: a second put under the same key replaces the uid, salt
    // and hash too.
    prepare(kAccountPut).bind(1, key).bind(2, uid).bind(3, email).bind(4, salt).bind(5, hash).run();
}

void StoreFile::eraseAccount(const std::string& key) { prepare(kAccountErase).bind(1, key).run(); }

void StoreFile::putRefreshToken(const std::string& token, const std::string& uid, qint64 authMs) {
    prepare(kTokenPut).bind(1, token).bind(2, uid).bind(3, authMs).run();
}

void StoreFile::eraseRefreshTokens(const std::string& uid) {
    if (uid.empty())
        prepare(kTokenEraseAll).run();
    else
        prepare(kTokenEraseOf).bind(1, uid).run();
}

void StoreFile::ageRefreshTokens(qint64 ms) { prepare(kTokenAge).bind(1, ms).run(); }

void StoreFile::setLastMicros(qint64 micros) { prepare(kMetaPut).bind(1, std::string_view("lastMicros")).bind(2, micros).run(); }

void StoreFile::clear() {
    // Makes the four deletes one change, or joins a transaction already open. The meta table is
    // left alone, so lastMicros survives clearing.
    begin();
    exec("DELETE FROM docs; DELETE FROM removedAuthors; DELETE FROM accounts; DELETE FROM refreshTokens;");
    commit();
}

void StoreFile::eachDoc(const DocRow& row) {
    // The views given to row hold only during that call. The statement stays open over the whole
    // walk, so row must not call eachDoc again; readDoc has a statement of its own.
    Stmt s = prepare(kDocAll);
    while (s.step()) row(s.text(0), s.text(1), s.text(2), s.text(3));
}

bool StoreFile::readDoc(const std::string& path, const DocRow& row) {
    Stmt s = prepare(kDocOne);
    s.bind(1, path);
    if (!s.step()) return false;
    row(s.text(0), s.text(1), s.text(2), s.text(3));
    return true;
}

void StoreFile::eachRemovedAuthors(const std::function<void(std::string_view, std::string_view)>& row) {
    Stmt s = prepare(kRemovedAll);
    while (s.step()) row(s.text(0), s.text(1));
}

std::optional<std::string> StoreFile::readRemovedAuthors(const std::string& path) {
    Stmt s = prepare(kRemovedOne);
    s.bind(1, path);
    if (!s.step()) return std::nullopt;
    // The text must be copied here, because s is reset on return and its view would then dangle.
    return std::string(s.text(0));
}

void StoreFile::eachAccount(const std::function<void(std::string_view, std::string_view, std::string_view, std::string_view)>& row) {
    Stmt s = prepare(kAccountAll);
    while (s.step()) row(s.text(0), s.text(1), s.text(2), s.text(3));
}

void StoreFile::eachRefreshToken(const std::function<void(std::string_view, std::string_view, qint64)>& row) {
    Stmt s = prepare(kTokenAll);
    while (s.step()) row(s.text(0), s.text(1), s.int64(2));
}

qint64 StoreFile::lastMicros() {
    Stmt s = prepare(kMetaGet);
    s.bind(1, std::string_view("lastMicros"));
    // Gives 0 when no value has been stored yet.
    return s.step() ? s.int64(0) : 0;
}

// The earlier data file: one JSON object with "accounts" (an array),
// "refreshTokens", "docs" and "removedAuthors" (objects keyed by token or
// path) and "lastMicros". Its content goes into a database beside it, which
// then takes its name; the file is kept as `<path>.bak`. Until the last
// rename the file is untouched, so an interrupted take-over starts again.
void StoreFile::takeOverJson(const QString& path, const QByteArray& bytes) {
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    const size_t first = skipSpace(text, 0);
    // The earlier emulator always wrote the member "docs" as an object.
    bool docs = false;
    // The whole text is checked before eachMember touches it, since the scanner itself would run
    // over broken JSON without noticing.
    if (first < text.size() && text[first] == '{' && nlohmann::json::accept(text))
        eachMember(text, [&docs](const std::string& key, std::string_view value) { docs = docs || (key == "docs" && isObject(value)); });
    if (!docs)
        throw StoreFileError(path.toStdString() + " is neither a data file of the emulator nor one of its earlier JSON files; it was left as it is");
    const QString importing = path + QStringLiteral(".importing");
    // Clears what an interrupted take-over left, so no rows of an unfinished draft are mixed in.
    removeDatabaseFiles(importing);
    try {
        // Lives only inside the try block: its destructor closes the database before the rename
        // below, and also before the handlers delete its files.
        StoreFile fresh;
        fresh.openDb(importing);
        // Until it takes the file's name the new database is only a draft: no journal, one flush at the end.
        fresh.exec("PRAGMA journal_mode=OFF");
        fresh.begin();
        eachMember(text, [&](const std::string& key, std::string_view value) {
            if (key == "accounts") {
                // A member of the wrong type makes value() throw, and the json::exception handler
                // then gives up the whole take-over. Entries that are no object or have no uid are
                // passed over.
                const auto list = nlohmann::json::parse(value);
                if (!list.is_array()) return;
                for (const auto& a : list) {
                    if (!a.is_object()) continue;
                    const std::string uid = a.value("uid", ""), email = a.value("email", "");
                    if (uid.empty()) continue;
                    std::string lower = email;
                    // The cast matters: std::tolower is undefined for negative values, which bytes
                    // above 127 have where char is signed.
                    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
                    fresh.putAccount(lower, uid, email, a.value("salt", ""), a.value("hash", ""));
                }
            } else if (key == "refreshTokens") {
                eachMember(value, [&](const std::string& token, std::string_view t) {
                    const auto one = nlohmann::json::parse(t);
                    if (one.is_object()) fresh.putRefreshToken(token, one.value("uid", ""), one.value("authMs", qint64(0)));
                });
            } else if (key == "docs") {
                eachMember(value, [&](const std::string& docPath, std::string_view doc) {
                    // The columns are NOT NULL, so a document lacking a part still gets a value:
                    // an empty object for fields, empty text for the times. The fields text is
                    // stored as it stands, without being rebuilt.
                    std::string fields = "{}", created, updated;
                    eachMember(doc, [&](const std::string& k, std::string_view v) {
                        if (k == "fields" && isObject(v))
                            fields = std::string(v);
                        else if (k == "createTime")
                            created = textOf(v);
                        else if (k == "updateTime")
                            updated = textOf(v);
                    });
                    fresh.putDoc(docPath, fields, created, updated);
                    ++fresh.takenOver_;
                });
            } else if (key == "removedAuthors") {
                eachMember(value, [&](const std::string& docPath, std::string_view names) {
                    if (isObject(names)) fresh.putRemovedAuthors(docPath, std::string(names));
                });
            } else if (key == "lastMicros") {
                const auto v = nlohmann::json::parse(value);
                if (v.is_number_integer()) fresh.setLastMicros(v.get<qint64>());
            }
        });
        fresh.commit();
        // Copied out because fresh and its counter end with this block.
        takenOver_ = fresh.takenOver_;
    } catch (const nlohmann::json::exception& e) {
        removeDatabaseFiles(importing);
        throw StoreFileError(path.toStdString() + ": the earlier JSON data file cannot be taken over (" + e.what() + "); it was left as it is");
    } catch (const StoreFileError&) {
        removeDatabaseFiles(importing);
        throw;
    }
    // The old file stays beside the database, under a name of its own.
    const QString bak = path + QStringLiteral(".bak"), bakPart = bak + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a partial copy from an earlier attempt has to go first.
    // Copying to .part and renaming means .bak does not appear half written.
    QFile::remove(bakPart);
    if (!QFile::copy(path, bakPart) || std::rename(QFile::encodeName(bakPart).constData(), QFile::encodeName(bak).constData()) != 0)
        throw StoreFileError("cannot keep " + path.toStdString() + " as " + bak.toStdString());
    QFile::setPermissions(bak, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A -wal beside a JSON file belongs to no database of ours.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
    // On POSIX systems the rename replaces the JSON file in one step, so the path holds either the
    // old data or the finished database.
    if (std::rename(QFile::encodeName(importing).constData(), QFile::encodeName(path).constData()) != 0)
        throw StoreFileError("cannot put the database in place of " + path.toStdString());
    tookOver_ = true;
}

}  // namespace zelvori::emulator
