#pragma once
// The emulator's data file: one SQLite database (WAL) with a row per document,
// per account, per refresh token and per removed document's writers. Each
// change of the emulator is one transaction, so a write costs the same however
// many documents the store holds, and a process killed in the middle of a
// commit leaves that commit whole or absent.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvori::emulator {

struct StoreFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class StoreFile {
public:
    // Opens or creates the database `path` (mode 0600). A file holding the
    // emulator's earlier JSON data is taken over first: its content moves into
    // the database and the file itself is kept as `<path>.bak`. Anything else
    // that is no SQLite database throws and stays untouched.
    explicit StoreFile(const QString& path);
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    // Whether an earlier JSON file was taken over at opening, and how many documents it held.
    bool tookOver() const { return tookOver_; }
    std::size_t takenOverDocuments() const { return takenOver_; }

    // Changes between begin() and commit() land together or not at all;
    // nested pairs join the outermost one. rollback() undoes the outermost.
    void begin();
    void commit();
    void rollback();

    void putDoc(const std::string& path, const std::string& fields, const std::string& createTime, const std::string& updateTime);
    void eraseDoc(const std::string& path);
    void putRemovedAuthors(const std::string& path, const std::string& names);
    void eraseRemovedAuthors(const std::string& path);
    // `key` is the lower-case address.
    void putAccount(const std::string& key, const std::string& uid, const std::string& email, const std::string& salt,
                    const std::string& hash);
    void eraseAccount(const std::string& key);
    void putRefreshToken(const std::string& token, const std::string& uid, qint64 authMs);
    // Every token of `uid`; every token at all when it is empty.
    void eraseRefreshTokens(const std::string& uid);
    void ageRefreshTokens(qint64 ms);
    void setLastMicros(qint64 micros);
    void clear();

    // Reading, each in key order.
    using DocRow = std::function<void(std::string_view path, std::string_view fields, std::string_view createTime,
                                      std::string_view updateTime)>;
    void eachDoc(const DocRow& row);
    // One document; false when it is not stored.
    bool readDoc(const std::string& path, const DocRow& row);
    void eachRemovedAuthors(const std::function<void(std::string_view path, std::string_view names)>& row);
    std::optional<std::string> readRemovedAuthors(const std::string& path);
    void eachAccount(const std::function<void(std::string_view uid, std::string_view email, std::string_view salt,
                                              std::string_view hash)>& row);
    void eachRefreshToken(const std::function<void(std::string_view token, std::string_view uid, qint64 authMs)>& row);
    qint64 lastMicros();

private:
    class Stmt;
    StoreFile() = default;
    void openDb(const QString& path);
    void exec(const char* sql);
    Stmt prepare(const char* sql);
    [[noreturn]] void fail(int rc);
    void takeOverJson(const QString& path, const QByteArray& text);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
    int depth_ = 0;
    bool tookOver_ = false;
    std::size_t takenOver_ = 0;
};

// A transaction on `store` (none: memory only), rolled back unless committed.
class StoreTransaction {
public:
    explicit StoreTransaction(StoreFile* store) : store_(store) {
        if (store_) store_->begin();
    }
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;
    void commit() {
        if (store_) store_->commit();
        store_ = nullptr;
    }
    ~StoreTransaction() {
        if (!store_) return;
        try {
            store_->rollback();
        } catch (const StoreFileError&) {
        }
    }

private:
    StoreFile* store_;
};

}  // namespace zelvori::emulator
