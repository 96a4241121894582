#pragma once
// The local SQLite database of one kennel and user: documents, outbox, change
// metadata and refused writes. Every write and its outbox record share one
// transaction, so the two never disagree on disk.

#include "core/doc.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvori {

// A failed SQLite call (disk full, locked or damaged file, ...).
class StoreError : public std::runtime_error {
public:
    StoreError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int code;  // SQLite result code
};

// Fields that only instruct the sending ("__inc", "__logAdd"): never stored or sent as fields.
inline bool isOutboxOnly(const std::string& key) { return key.size() >= 2 && key[0] == '_' && key[1] == '_'; }
// Marks a whole-document write that may only create its document (DogRepository::addOnce).
inline constexpr std::string_view kCreateOnceKey = "__once";
// How such a write is sent (OnceWrite): its fields that tell the same record,
// what it patches where the document exists, the record it belongs to.
inline constexpr std::string_view kSameIfKey = "__sameIf";
inline constexpr std::string_view kOrPatchKey = "__orPatch";
inline constexpr std::string_view kAfterKey = "__after";
// A delete's fields to write instead when the document is kept (someone else changed it).
inline constexpr std::string_view kIfKeptKey = "__ifKept";

// One queued write.
struct OutboxOp {
    std::int64_t seq = 0;
    std::string coll;
    std::string id;
    std::string op;             // "set", "patch" or "delete"
    std::optional<Doc> data;    // none for "delete"
};

// One queued write as the queue lists it: its data is fetched (as text) and
// read when its turn comes, not for the whole queue at once.
struct QueuedWrite {
    std::int64_t seq = 0;
    std::string coll;
    std::string id;
    std::string op;
    bool mayHoldList = false;         // its text has a list in it
    bool fetched = false;             // json holds the stored text (LocalStore::fetchData)
    bool gone = false;                // no longer queued when its text was fetched
    std::optional<std::string> json;  // none for "delete"
    // The write with its data read (none where the text is no map); fetched first.
    OutboxOp read() const;
};

// One write the server refused.
struct RejectedOp {
    std::int64_t rid = 0;
    std::string coll;
    std::string id;
    std::string op;
    std::optional<Doc> data;
    std::string reason;
    std::int64_t at = 0;        // milliseconds since the epoch
    // {"coll", "id", "op", "data", "reason", "at"} in this order (no rid).
    Doc toJson() const;
};

// What the store last heard from the server about one document.
struct MetaEntry {
    std::optional<Doc> base;        // the document as last known from the server
    std::optional<std::string> ut;  // its update time (RFC 3339)
};

class LocalStore {
public:
    // Opens (and creates) the database of this kennel and user in `dir`, or in
    // the per-user application-support directory when `dir` is empty. Store
    // work never waits on anything but the disk, so this runs synchronously.
    static std::unique_ptr<LocalStore> open(const std::string& kennelId, const std::string& uid, const QString& dir = {});
    // Removes the database and its "-wal"/"-shm" files; missing files are fine.
    // Close the store first.
    static void wipe(const std::string& kennelId, const std::string& uid, const QString& dir = {});

    // "zelvori_<kennel>_<uid>.sqlite" with every character outside
    // A-Z a-z 0-9 _ - replaced by "_".
    static QString fileName(const std::string& kennelId, const std::string& uid);
    // The application-support directory (`dir` when given).
    static QString directory(const QString& dir = {});

    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    void close();
    // The value of a connection setting such as "journal_mode" or
    // "synchronous" (a plain name only), for checks and diagnostics.
    std::string pragmaValue(const std::string& name);
    const QString& path() const { return _path; }

    // Documents of a collection in id order.
    DocMap all(const std::string& coll);
    // The same into `out` (emptied first), handing each document to `onRow`
    // right after it went in, while it is still in the cache.
    void all(const std::string& coll, DocMap& out, const std::function<void(const DocMap::value_type&)>& onRow);
    // Where loadAll puts one collection's documents; onRow as above.
    struct LoadTarget {
        DocMap* map = nullptr;
        std::function<void(const DocMap::value_type&)> onRow;
    };
    // Every document in one pass over the table, in the order rows were
    // written: `targetOf` is asked once per run of rows of one collection
    // (null: the rows are skipped).
    void loadAll(const std::function<LoadTarget*(std::string_view coll)>& targetOf);

    // Document and outbox record in one transaction.
    void saveLocal(const std::string& coll, const std::string& id, const Doc& data);
    // The same with an outbox record that differs from the document (keys only the sender reads).
    void saveLocal(const std::string& coll, const std::string& id, const Doc& data, const Doc& opData);
    // Many whole documents, each with its outbox record, in one transaction.
    void saveLocalAll(const std::vector<const DocWrite*>& writes);
    // docFields merged into the stored document (created when missing; null
    // stays null, nested maps are replaced whole); the outbox gets opFields.
    void patchLocal(const std::string& coll, const std::string& id, const Doc& opFields, const Doc& docFields);
    void deleteLocal(const std::string& coll, const std::string& id);
    // The same with data for the sender (kIfKeptKey).
    void deleteLocal(const std::string& coll, const std::string& id, const Doc& opData);

    // Documents that never leave the machine (no outbox record).
    void putLocalOnly(const std::string& coll, const std::string& id, const Doc& data);
    void deleteLocalOnly(const std::string& coll, const std::string& id);

    std::vector<OutboxOp> pending();
    // The same without each write's data.
    std::vector<QueuedWrite> queue();
    // Fetches the texts of queue[from, to) not yet fetched, in one read.
    void fetchData(std::vector<QueuedWrite>& queue, std::size_t from, std::size_t to);
    std::set<std::string> pendingIds(const std::string& coll);
    std::int64_t pendingCount();
    // removeOp, setMeta and clearMeta mark a sent write. Outside a
    // transaction they commit without waiting for the disk: a write whose
    // mark is lost is sent again and, with its precondition, lands once. The
    // next write of anything else (each reaches the disk before it returns)
    // or the store's closing flushes the marks before it with it.
    void removeOp(std::int64_t seq);
    // The marks of several writes sent together, in one transaction that
    // likewise commits without waiting for the disk.
    void markSent(const std::function<void()>& marks);
    // Queued write `seq` becomes (op, data) and the writes `folded` into it leave the outbox, in one transaction.
    void combineOps(std::int64_t seq, const std::string& op, const Doc& data, const std::vector<std::int64_t>& folded);
    // Moves the queued write to the refused writes (one transaction).
    void reject(const OutboxOp& op, const std::string& reason);

    std::optional<MetaEntry> meta(const std::string& coll, const std::string& id);
    using DocKey = std::pair<std::string, std::string>;  // collection, id
    // The same for many documents in one query; those the store knows nothing of are left out.
    std::map<DocKey, MetaEntry> meta(const std::vector<DocKey>& docs);
    // A base equal to the stored document is kept as a reference to it, not a
    // second copy; a later local change of the document copies it into the row first.
    void setMeta(const std::string& coll, const std::string& id, const std::optional<std::string>& ut,
                 const std::optional<Doc>& base);
    void clearMeta(const std::string& coll, const std::string& id);

    // A pulled collection: afterwards it holds exactly `docs`, except that
    // documents with a queued write keep their local content and meta row, and
    // those with a write set aside are not removed. Returns the ids of both kinds
    // that kept their local copy (read in the same moment). Commits without a
    // flush of its own, as the marks below do.
    std::set<std::string> applyRemote(const std::string& coll, const DocMap& docs,
                                      const std::map<std::string, std::optional<std::string>>& updateTimes);
    // Changes whenever another connection has committed to the file since the
    // last call's value: what this one wrote never moves it.
    std::int64_t dataVersion();

    std::vector<RejectedOp> rejectedOps();
    std::int64_t rejectedCount();
    void discardRejected(std::int64_t rid);
    // Puts a refused write back in the outbox ahead of the later writes queued
    // to its document (they move behind it, to the end); its local effect is
    // applied again, but not over fields those later writes set. False when no such rid.
    bool requeueRejected(std::int64_t rid);
    // The same for several, in rid order; the number put back.
    std::size_t requeueRejected(const std::vector<std::int64_t>& rids);

private:
    explicit LocalStore(sqlite3* db, QString path);

    class Stmt;
    Stmt prepare(const char* sql);
    void exec(const char* sql);
    // One statement run from the cache (transactions and settings of every write).
    void run(const char* sql);
    template <typename Body> void _tx(Body&& body);
    template <typename Body> void _mark(Body&& body);
    template <typename Body> void _oneRead(Body&& body);

    void writeDoc(const std::string& coll, const std::string& id, const Doc& data);
    void appendOutbox(const std::string& coll, const std::string& id, const std::string& op, const Doc* data);
    void mergeIntoDoc(const std::string& coll, const std::string& id, const Doc& fields);
    [[noreturn]] void fail(int rc);

    sqlite3* _db = nullptr;
    QString _path;
    // Found by the text without making a string of it first.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> _cache;  // prepared statements by SQL text
};

}  // namespace zelvori
