#include "data/local_store.h"

#include "core/json_input.h"
#include "core/private_files.h"
#include "data/clock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <sqlite3.h>

namespace zelvori {

// A cached prepared statement, reset and unbound again when it goes out of scope.
class LocalStore::Stmt {
public:
    Stmt(LocalStore& store, sqlite3_stmt* stmt) : _store(store), _stmt(stmt) {}
    Stmt(const Stmt&) = delete;
    ~Stmt() {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    }

    Stmt& bind(int i, const std::string& text) {
        check(sqlite3_bind_text(_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // The text is not copied: it must stay as it is until the statement has run.
    Stmt& bindKept(int i, std::string_view text) {
        check(sqlite3_bind_text(_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
        return *this;
    }
    Stmt& bind(int i, std::int64_t value) {
        check(sqlite3_bind_int64(_stmt, i, value));
        return *this;
    }
    Stmt& bindNull(int i) {
        check(sqlite3_bind_null(_stmt, i));
        return *this;
    }
    Stmt& bind(int i, const std::optional<std::string>& text) { return text ? bind(i, *text) : bindNull(i); }

    // True while a row is there.
    bool step() {
        const int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        _store.fail(rc);
    }
    void run() {
        while (step()) {
        }
    }
    // Runs it and makes it ready for the next binding (a statement used for many rows).
    void runAgain() {
        run();
        sqlite3_reset(_stmt);
    }

    bool isNull(int col) const { return sqlite3_column_type(_stmt, col) == SQLITE_NULL; }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, col));
        const int n = sqlite3_column_bytes(_stmt, col);
        return p ? std::string(p, static_cast<size_t>(n)) : std::string();
    }
    std::string_view view(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, col));
        const int n = sqlite3_column_bytes(_stmt, col);
        return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
    }
    std::int64_t int64(int col) const { return sqlite3_column_int64(_stmt, col); }
    std::optional<std::string> optText(int col) const {
        return isNull(col) ? std::nullopt : std::optional<std::string>(text(col));
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) _store.fail(rc);
    }
    LocalStore& _store;
    sqlite3_stmt* _stmt;
};

namespace {

// An update in place (not a replace), so the trigger below sees the text it
// replaces; the same text again writes nothing (a pull brings back mostly unchanged documents).
constexpr const char* kDocPut =
    "INSERT INTO docs(coll,id,json) VALUES(?,?,?) ON CONFLICT(coll,id) DO UPDATE SET json = excluded.json"
    " WHERE json IS NOT excluded.json";
constexpr const char* kDocGet = "SELECT json FROM docs WHERE coll = ? AND id = ?";
constexpr const char* kDocDelete = "DELETE FROM docs WHERE coll = ? AND id = ?";
constexpr const char* kOutboxAdd = "INSERT INTO outbox(coll,id,op,json) VALUES(?,?,?,?)";
// A meta row's base '' stands for the docs row's text: a pulled document, or a
// sent one that landed as it stands here, is not written twice. NULL is no base.
constexpr const char* kMetaPut =
    "INSERT OR REPLACE INTO meta(coll,id,ut,base) VALUES(?1,?2,?3,"
    " CASE WHEN ?4 = (SELECT json FROM docs WHERE coll = ?1 AND id = ?2) THEN '' ELSE ?4 END)";
constexpr const char* kMetaPutDocBase =
    "INSERT INTO meta(coll,id,ut,base) VALUES(?,?,?,'') ON CONFLICT(coll,id) DO UPDATE SET ut = excluded.ut, base = ''"
    " WHERE ut IS NOT excluded.ut OR base IS NOT ''";
// The base as stored or, for '', the docs row's text.
constexpr const char* kMetaBase = "CASE WHEN m.base = '' THEN (SELECT json FROM docs d WHERE d.coll = m.coll AND d.id = m.id) ELSE m.base END";
constexpr const char* kMetaDelete = "DELETE FROM meta WHERE coll = ? AND id = ?";

std::string jsonText(const Doc& doc) { return doc.dump(); }

// A stored JSON text as a map; none for anything that is not one.
std::optional<Doc> parseObject(std::string_view text) {
    auto doc = parseJson(text);
    if (!doc || !doc->is_object()) return std::nullopt;
    return doc;
}

std::optional<Doc> parseData(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return parseObject(*text);
}

void mergeFields(Doc& target, const Doc& fields) {
    if (!fields.is_object()) return;
    for (auto it = fields.begin(); it != fields.end(); ++it) target[it.key()] = it.value();
}

QString sanitize(const std::string& text) {
    QString out = QString::fromStdString(text);
    for (auto& ch : out) {
        const bool ok = (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ||
                        ch == u'_' || ch == u'-';
        if (!ok) ch = u'_';
    }
    return out;
}

}  // namespace

QString LocalStore::fileName(const std::string& kennelId, const std::string& uid) {
    return QStringLiteral("zelvori_") + sanitize(kennelId + "_" + uid) + QStringLiteral(".sqlite");
}

QString LocalStore::directory(const QString& dir) {
    if (!dir.isEmpty()) return dir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::unique_ptr<LocalStore> LocalStore::open(const std::string& kennelId, const std::string& uid, const QString& dir) {
    const QString folder = directory(dir);
    if (!makePrivateDir(folder)) throw StoreError(SQLITE_CANTOPEN, "cannot create directory " + folder.toStdString());
    const QString path = QDir(folder).filePath(fileName(kennelId, uid));
    // The kennel's documents are personal data; SQLite gives the -wal and -shm
    // files the mode of the database file.
    makePrivateFile(path);

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw StoreError(rc, msg);
    }
    std::unique_ptr<LocalStore> store(new LocalStore(db, path));
    store->exec("PRAGMA journal_mode=WAL");
    store->exec("PRAGMA synchronous=FULL");
    store->exec("CREATE TABLE IF NOT EXISTS docs(coll TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL, PRIMARY KEY(coll,id))");
    store->exec("CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, coll TEXT NOT NULL, id TEXT NOT NULL, op TEXT NOT NULL, json TEXT)");
    store->exec("CREATE TABLE IF NOT EXISTS meta(coll TEXT NOT NULL, id TEXT NOT NULL, ut TEXT, base TEXT, PRIMARY KEY(coll,id))");
    // A local change of a document whose meta row points at it first copies
    // the text there: the server's version stays the base of the next merge.
    // Recursive triggers make a replace (a delete and an insert) fire it too.
    store->exec("PRAGMA recursive_triggers=ON");
    store->exec("CREATE TRIGGER IF NOT EXISTS docs_base_kept AFTER UPDATE OF json ON docs WHEN OLD.json IS NOT NEW.json BEGIN "
                "UPDATE meta SET base = OLD.json WHERE coll = OLD.coll AND id = OLD.id AND base = ''; END");
    store->exec("CREATE TRIGGER IF NOT EXISTS docs_base_kept_gone AFTER DELETE ON docs BEGIN "
                "UPDATE meta SET base = OLD.json WHERE coll = OLD.coll AND id = OLD.id AND base = ''; END");
    store->exec("CREATE TABLE IF NOT EXISTS rejected(rid INTEGER PRIMARY KEY AUTOINCREMENT, coll TEXT NOT NULL, docid TEXT NOT NULL, op TEXT NOT NULL, json TEXT, reason TEXT, at INTEGER)");
    return store;
}

void LocalStore::wipe(const std::string& kennelId, const std::string& uid, const QString& dir) {
    const QString base = QDir(directory(dir)).filePath(fileName(kennelId, uid));
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile file(base + QLatin1String(suffix));
        if (file.exists() && !file.remove())
            throw StoreError(SQLITE_IOERR, "cannot delete " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
    }
}

LocalStore::LocalStore(sqlite3* db, QString path) : _db(db), _path(std::move(path)) {}

LocalStore::~LocalStore() { close(); }

void LocalStore::close() {
    for (auto& [sql, stmt] : _cache) sqlite3_finalize(stmt);
    _cache.clear();
    if (_db) sqlite3_close(_db);
    _db = nullptr;
}

void LocalStore::fail(int rc) {
    throw StoreError(rc, _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc));
}

LocalStore::Stmt LocalStore::prepare(const char* sql) {
    if (!_db) throw StoreError(SQLITE_MISUSE, "store is closed");
    auto it = _cache.find(std::string_view(sql));
    if (it == _cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        it = _cache.emplace(sql, stmt).first;
    }
    return Stmt(*this, it->second);
}

void LocalStore::exec(const char* sql) {
    if (!_db) throw StoreError(SQLITE_MISUSE, "store is closed");
    char* err = nullptr;
    const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw StoreError(rc, msg);
    }
}

void LocalStore::run(const char* sql) { prepare(sql).run(); }

template <typename Body>
void LocalStore::_tx(Body&& body) {
    run("BEGIN");
    try {
        body();
        run("COMMIT");
    } catch (...) {
        try {
            run("ROLLBACK");
        } catch (...) {
            // The original error matters more than a failed rollback.
        }
        throw;
    }
}

// A mark of a sent write, committed without a flush of its own. The log
// keeps commits in order and a crash loses only its tail, so a mark never
// outlives an earlier write. Inside a transaction its commit decides.
template <typename Body>
void LocalStore::_mark(Body&& body) {
    if (!_db || !sqlite3_get_autocommit(_db)) {
        body();
        return;
    }
    run("PRAGMA synchronous=NORMAL");
    try {
        body();
    } catch (...) {
        try {
            run("PRAGMA synchronous=FULL");
        } catch (...) {
        }
        throw;
    }
    run("PRAGMA synchronous=FULL");
}

// Many lookups in one read transaction (when none is open): each statement
// outside one takes and drops the file's read lock on its own.
template <typename Body>
void LocalStore::_oneRead(Body&& body) {
    if (_db && sqlite3_get_autocommit(_db))
        _tx(body);
    else
        body();
}

void LocalStore::writeDoc(const std::string& coll, const std::string& id, const Doc& data) {
    prepare(kDocPut).bind(1, coll).bind(2, id).bind(3, jsonText(data)).run();
}

void LocalStore::appendOutbox(const std::string& coll, const std::string& id, const std::string& op, const Doc* data) {
    auto stmt = prepare(kOutboxAdd);
    stmt.bind(1, coll).bind(2, id).bind(3, op);
    if (data)
        stmt.bind(4, jsonText(*data));
    else
        stmt.bindNull(4);
    stmt.run();
}

void LocalStore::mergeIntoDoc(const std::string& coll, const std::string& id, const Doc& fields) {
    Doc doc = Doc::object();
    {
        auto stmt = prepare(kDocGet);
        stmt.bind(1, coll).bind(2, id);
        if (stmt.step()) {
            auto stored = parseObject(stmt.view(0));
            // A damaged row is left alone rather than replaced by a fragment.
            if (!stored) throw StoreError(SQLITE_CORRUPT, "stored document " + coll + "/" + id + " is not a JSON object");
            doc = std::move(*stored);
        }
    }
    mergeFields(doc, fields);
    writeDoc(coll, id, doc);
}

std::string LocalStore::pragmaValue(const std::string& name) {
    // Setting names cannot be bound as parameters, so only plain names pass.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    });
    if (!plain) throw StoreError(SQLITE_MISUSE, "not a setting name: " + name);
    const std::string sql = "PRAGMA " + name;
    auto stmt = prepare(sql.c_str());
    return stmt.step() ? stmt.text(0) : std::string();
}

DocMap LocalStore::all(const std::string& coll) {
    DocMap out;
    all(coll, out, nullptr);
    return out;
}

void LocalStore::all(const std::string& coll, DocMap& out, const std::function<void(const DocMap::value_type&)>& onRow) {
    out.clear();
    auto stmt = prepare("SELECT id, json FROM docs WHERE coll = ? ORDER BY id");
    stmt.bind(1, coll);
    while (stmt.step()) {
        auto doc = parseObject(stmt.view(1));
        if (!doc) continue;  // an unreadable row must not keep the rest from loading
        // Rows come in id order, so each belongs at the end: no search.
        auto it = out.emplace_hint(out.end(), stmt.text(0), std::move(*doc));
        if (onRow) onRow(*it);
    }
}

void LocalStore::loadAll(const std::function<LoadTarget*(std::string_view coll)>& targetOf) {
    // The table in its own order reads pages one after another; walking it
    // collection by collection in id order seeks once per row.
    auto stmt = prepare("SELECT coll, id, json FROM docs");
    std::string coll;
    LoadTarget* target = nullptr;
    while (stmt.step()) {
        if (const std::string_view c = stmt.view(0); c != coll) {
            coll.assign(c);
            target = targetOf(coll);
        }
        if (!target || !target->map) continue;
        auto doc = parseObject(stmt.view(2));
        if (!doc) continue;  // an unreadable row must not keep the rest from loading
        // Rows of a collection are mostly written in id order: the hint
        // usually holds, and a wrong one only costs the usual search.
        auto it = target->map->emplace_hint(target->map->end(), stmt.text(1), std::move(*doc));
        if (target->onRow) target->onRow(*it);
    }
}

namespace {
// A queued write's document without the instructions for the sender.
Doc storedFields(const Doc& data) {
    if (!data.is_object()) return data;
    Doc out = Doc::object();
    for (auto it = data.begin(); it != data.end(); ++it)
        if (!isOutboxOnly(it.key())) out[it.key()] = it.value();
    return out;
}
}  // namespace

void LocalStore::saveLocal(const std::string& coll, const std::string& id, const Doc& data) {
    _tx([&] {
        writeDoc(coll, id, storedFields(data));
        appendOutbox(coll, id, "set", &data);
    });
}

void LocalStore::saveLocal(const std::string& coll, const std::string& id, const Doc& data, const Doc& opData) {
    _tx([&] {
        writeDoc(coll, id, data);
        appendOutbox(coll, id, "set", &opData);
    });
}

void LocalStore::saveLocalAll(const std::vector<const DocWrite*>& writes) {
    _tx([&] {
        for (const DocWrite* w : writes) {
            const Doc& doc = w->doc;
            // Most documents carry no instructions for the sender: one text serves both rows.
            bool plain = true;
            if (doc.is_object())
                for (auto it = doc.begin(); plain && it != doc.end(); ++it) plain = !isOutboxOnly(it.key());
            const std::string text = jsonText(plain ? doc : storedFields(doc));
            prepare(kDocPut).bind(1, w->collection).bind(2, w->id).bind(3, text).run();
            prepare(kOutboxAdd).bind(1, w->collection).bind(2, w->id).bind(3, std::string("set")).bind(4, plain ? text : jsonText(doc)).run();
        }
    });
}

void LocalStore::patchLocal(const std::string& coll, const std::string& id, const Doc& opFields, const Doc& docFields) {
    _tx([&] {
        mergeIntoDoc(coll, id, docFields);
        appendOutbox(coll, id, "patch", &opFields);
    });
}

void LocalStore::deleteLocal(const std::string& coll, const std::string& id) {
    _tx([&] {
        prepare(kDocDelete).bind(1, coll).bind(2, id).run();
        appendOutbox(coll, id, "delete", nullptr);
    });
}

void LocalStore::deleteLocal(const std::string& coll, const std::string& id, const Doc& opData) {
    _tx([&] {
        prepare(kDocDelete).bind(1, coll).bind(2, id).run();
        appendOutbox(coll, id, "delete", &opData);
    });
}

void LocalStore::putLocalOnly(const std::string& coll, const std::string& id, const Doc& data) { writeDoc(coll, id, data); }

void LocalStore::deleteLocalOnly(const std::string& coll, const std::string& id) {
    prepare(kDocDelete).bind(1, coll).bind(2, id).run();
    clearMeta(coll, id);
}

OutboxOp QueuedWrite::read() const { return {seq, coll, id, op, parseData(json)}; }

std::vector<OutboxOp> LocalStore::pending() {
    std::vector<OutboxOp> out;
    auto stmt = prepare("SELECT seq,coll,id,op,json FROM outbox ORDER BY seq");
    while (stmt.step())
        out.push_back({stmt.int64(0), stmt.text(1), stmt.text(2), stmt.text(3), parseData(stmt.optText(4))});
    return out;
}

std::vector<QueuedWrite> LocalStore::queue() {
    std::vector<QueuedWrite> out;
    out.reserve(static_cast<std::size_t>(pendingCount()));
    auto stmt = prepare("SELECT seq, coll, id, op, instr(json, '[') > 0 FROM outbox ORDER BY seq");
    while (stmt.step()) {
        QueuedWrite& row = out.emplace_back();
        row.seq = stmt.int64(0);
        row.coll = stmt.text(1);
        row.id = stmt.text(2);
        row.op = stmt.text(3);
        row.mayHoldList = stmt.int64(4) != 0;
    }
    return out;
}

void LocalStore::fetchData(std::vector<QueuedWrite>& queue, std::size_t from, std::size_t to) {
    _oneRead([&] {
        for (std::size_t i = from; i < std::min(to, queue.size()); ++i) {
            QueuedWrite& row = queue[i];
            if (row.fetched) continue;
            auto stmt = prepare("SELECT json FROM outbox WHERE seq = ?");
            stmt.bind(1, row.seq);
            row.fetched = true;
            if (stmt.step())
                row.json = stmt.optText(0);
            else
                row.gone = true;
        }
    });
}

std::set<std::string> LocalStore::pendingIds(const std::string& coll) {
    std::set<std::string> out;
    auto stmt = prepare("SELECT DISTINCT id FROM outbox WHERE coll = ?");
    stmt.bind(1, coll);
    while (stmt.step()) out.insert(stmt.text(0));
    return out;
}

std::int64_t LocalStore::pendingCount() {
    auto stmt = prepare("SELECT COUNT(*) AS n FROM outbox");
    return stmt.step() ? stmt.int64(0) : 0;
}

void LocalStore::removeOp(std::int64_t seq) {
    _mark([&] { prepare("DELETE FROM outbox WHERE seq = ?").bind(1, seq).run(); });
}

void LocalStore::markSent(const std::function<void()>& marks) {
    _mark([&] { _tx(marks); });
}

void LocalStore::combineOps(std::int64_t seq, const std::string& op, const Doc& data, const std::vector<std::int64_t>& folded) {
    _tx([&] {
        prepare("UPDATE outbox SET op = ?, json = ? WHERE seq = ?").bind(1, op).bind(2, jsonText(data)).bind(3, seq).run();
        for (std::int64_t f : folded) removeOp(f);
    });
}

void LocalStore::reject(const OutboxOp& op, const std::string& reason) {
    const std::int64_t at = now().toMSecsSinceEpoch();
    _tx([&] {
        auto stmt = prepare("INSERT INTO rejected(coll,docid,op,json,reason,at) VALUES(?,?,?,?,?,?)");
        stmt.bind(1, op.coll).bind(2, op.id).bind(3, op.op);
        if (op.data)
            stmt.bind(4, jsonText(*op.data));
        else
            stmt.bindNull(4);
        stmt.bind(5, reason).bind(6, at).run();
        removeOp(op.seq);
    });
}

std::optional<MetaEntry> LocalStore::meta(const std::string& coll, const std::string& id) {
    static const std::string sql = std::string("SELECT m.ut, ") + kMetaBase + " FROM meta m WHERE m.coll = ? AND m.id = ?";
    auto stmt = prepare(sql.c_str());
    stmt.bind(1, coll).bind(2, id);
    if (!stmt.step()) return std::nullopt;
    return MetaEntry{parseData(stmt.optText(1)), stmt.optText(0)};
}

std::map<LocalStore::DocKey, MetaEntry> LocalStore::meta(const std::vector<DocKey>& docs) {
    // One lookup of the key each from a cached statement, all in one read:
    // cheaper than handing the keys over as a JSON list for the query to take apart.
    std::map<DocKey, MetaEntry> out;
    _oneRead([&] {
        for (const auto& key : docs)
            if (!out.count(key))
                if (auto entry = meta(key.first, key.second)) out.emplace(key, std::move(*entry));
    });
    return out;
}

void LocalStore::setMeta(const std::string& coll, const std::string& id, const std::optional<std::string>& ut,
                         const std::optional<Doc>& base) {
    _mark([&] {
        auto stmt = prepare(kMetaPut);
        stmt.bind(1, coll).bind(2, id).bind(3, ut);
        if (base)
            stmt.bind(4, jsonText(*base));
        else
            stmt.bindNull(4);
        stmt.run();
    });
}

void LocalStore::clearMeta(const std::string& coll, const std::string& id) {
    _mark([&] { prepare(kMetaDelete).bind(1, coll).bind(2, id).run(); });
}

std::int64_t LocalStore::dataVersion() {
    auto stmt = prepare("PRAGMA data_version");
    return stmt.step() ? stmt.int64(0) : 0;
}

std::set<std::string> LocalStore::applyRemote(const std::string& coll, const DocMap& docs,
                                              const std::map<std::string, std::optional<std::string>>& updateTimes) {
    auto kept = pendingIds(coll);
    // A document deleted elsewhere while a write of it is set aside stays until
    // that write is sent again or discarded: with its meta row the resent write
    // learns that it is gone, instead of making it anew as a stub of its fields.
    {
        auto aside = prepare("SELECT DISTINCT docid FROM rejected WHERE coll = ?");
        aside.bind(1, coll);
        while (aside.step())
            if (std::string id = aside.text(0); !docs.count(id)) kept.insert(std::move(id));
    }
    // Without a flush of its own, like a sent write's mark: rows a crash loses
    // are pulled again, and the member's next write flushes them with it.
    _mark([&] {
        _tx([&] {
            std::vector<std::string> stored;
            {
                auto stmt = prepare("SELECT id FROM docs WHERE coll = ?");
                stmt.bind(1, coll);
                while (stmt.step()) stored.push_back(stmt.text(0));
            }
            for (const auto& id : stored) {
                if (docs.count(id) || kept.count(id)) continue;
                prepare(kMetaDelete).bind(1, coll).bind(2, id).run();  // first: nothing to keep for the row going
                prepare(kDocDelete).bind(1, coll).bind(2, id).run();
            }
            auto putDoc = prepare(kDocPut);
            auto putMeta = prepare(kMetaPutDocBase);
            auto time = updateTimes.begin();  // both in id order
            for (const auto& [id, doc] : docs) {
                if (kept.count(id)) continue;
                const std::string text = jsonText(doc);
                putDoc.bindKept(1, coll).bindKept(2, id).bindKept(3, text).runAgain();
                while (time != updateTimes.end() && time->first < id) ++time;
                const bool timed = time != updateTimes.end() && time->first == id;
                putMeta.bindKept(1, coll).bindKept(2, id).bind(3, timed ? time->second : std::nullopt).runAgain();
            }
        });
    });
    return kept;
}

std::vector<RejectedOp> LocalStore::rejectedOps() {
    std::vector<RejectedOp> out;
    auto stmt = prepare("SELECT rid,coll,docid,op,json,reason,at FROM rejected ORDER BY rid");
    while (stmt.step()) {
        RejectedOp r;
        r.rid = stmt.int64(0);
        r.coll = stmt.text(1);
        r.id = stmt.text(2);
        r.op = stmt.text(3);
        r.data = parseData(stmt.optText(4));
        r.reason = stmt.isNull(5) ? std::string() : stmt.text(5);
        r.at = stmt.isNull(6) ? 0 : stmt.int64(6);
        out.push_back(std::move(r));
    }
    return out;
}

std::int64_t LocalStore::rejectedCount() {
    auto stmt = prepare("SELECT COUNT(*) AS n FROM rejected");
    return stmt.step() ? stmt.int64(0) : 0;
}

void LocalStore::discardRejected(std::int64_t rid) { prepare("DELETE FROM rejected WHERE rid = ?").bind(1, rid).run(); }

bool LocalStore::requeueRejected(std::int64_t rid) { return requeueRejected(std::vector<std::int64_t>{rid}) > 0; }

std::size_t LocalStore::requeueRejected(const std::vector<std::int64_t>& rids) {
    std::vector<RejectedOp> found;  // in rid order
    for (auto& r : rejectedOps())
        if (std::find(rids.begin(), rids.end(), r.rid) != rids.end()) found.push_back(std::move(r));
    if (found.empty()) return 0;
    auto sameDoc = [](const auto& a, const auto& b) { return a.coll == b.coll && a.id == b.id; };
    // Writes to the documents queued since they were set aside: newer than them.
    std::vector<OutboxOp> later;
    for (auto& op : pending())
        if (std::any_of(found.begin(), found.end(), [&](const RejectedOp& r) { return sameDoc(op, r); }))
            later.push_back(std::move(op));
    // What a newer write of the document sets: re-applying an older one leaves it.
    struct Newer {
        bool replaced = false;  // a whole-document write or delete decides the document
        std::set<std::string> fields;
        void add(const std::string& op, const std::optional<Doc>& data) {
            if (op != "patch") replaced = true;
            if (!data) return;
            for (auto it = data->begin(); it != data->end(); ++it) {
                if (!isOutboxOnly(it.key())) fields.insert(it.key());
                else if (it.value().is_object())  // a stock movement's "__inc" names the fields it moves
                    for (auto in = it.value().begin(); in != it.value().end(); ++in) fields.insert(in.key());
            }
        }
    };
    _tx([&] {
        for (std::size_t i = 0; i < found.size(); ++i) {
            const RejectedOp& r = found[i];
            Newer newer;
            for (std::size_t k = i + 1; k < found.size(); ++k)
                if (sameDoc(found[k], r)) newer.add(found[k].op, found[k].data);
            for (const auto& op : later)
                if (sameDoc(op, r)) newer.add(op.op, op.data);
            if (newer.replaced) {
                // nothing to show: a newer write decides
            } else if (r.op == "set" && r.data) {
                Doc doc = storedFields(*r.data);
                auto stmt = prepare(kDocGet);
                stmt.bind(1, r.coll).bind(2, r.id);
                if (stmt.step())
                    if (auto held = parseObject(stmt.view(0)))
                        for (const auto& key : newer.fields)
                            if (auto it = held->find(key); it != held->end()) doc[key] = *it;
                writeDoc(r.coll, r.id, doc);
            } else if (r.op == "patch" && r.data) {
                Doc docFields = Doc::object();
                for (auto it = r.data->begin(); it != r.data->end(); ++it)
                    if (!isOutboxOnly(it.key()) && !newer.fields.count(it.key())) docFields[it.key()] = it.value();
                mergeIntoDoc(r.coll, r.id, docFields);
            } else if (r.op == "delete") {
                prepare(kDocDelete).bind(1, r.coll).bind(2, r.id).run();
            }
            appendOutbox(r.coll, r.id, r.op, r.data ? &*r.data : nullptr);
            prepare("DELETE FROM rejected WHERE rid = ?").bind(1, r.rid).run();
        }
        for (const auto& op : later) {
            removeOp(op.seq);
            appendOutbox(op.coll, op.id, op.op, op.data ? &*op.data : nullptr);
        }
    });
    return found.size();
}

Doc RejectedOp::toJson() const {
    Doc out = Doc::object();
    out["coll"] = coll;
    out["id"] = id;
    out["op"] = op;
    out["data"] = data ? *data : Doc();
    out["reason"] = reason;
    out["at"] = at;
    return out;
}

}  // namespace zelvori
