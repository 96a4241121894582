#pragma once
// A local stand-in for the cloud services the app uses: identity and token
// renewal, the document store with the kennel's access rules, the two
// agreement functions and the update manifest, plus a test-control interface
// under /__emulator/ (loopback only, with the per-run control token in the
// header X-Emulator-Token, never with an Origin header).

#include "http_server.h"
#include "request_log.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zelvori::emulator {

// A fixed answer, delay or hang for requests whose method matches (empty: any)
// and whose decoded path contains `path`.
struct Fault {
    std::string method;
    std::string path;
    int status = 0;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    int delayMs = 0;
    bool hang = false;
};

// An extra refusal for a role on a kennel collection; access is "read" or "write".
struct Denial {
    std::string role;
    std::string collection;
    std::string access;
};

// Faults drawn at random for each document-store request, each with its
// probability (0 to 1; together at most 1). The same seed and the same
// requests give the same faults.
struct Chaos {
    unsigned seed = 1;
    double refuse = 0;          // the connection drops before the request is handled
    double quota = 0;           // 429 RESOURCE_EXHAUSTED, nothing handled
    double serverError = 0;     // 500 INTERNAL, nothing handled
    double race = 0;            // a write with a precondition meets another change first
    double dropAfterApply = 0;  // a write is applied, then the connection drops without an answer
    double hang = 0;            // handled, then never answered
    bool on() const { return refuse + quota + serverError + race + dropAfterApply + hang > 0; }
};

struct Faults {
    bool refuse = false;       // drop every connection without an answer
    bool quota = false;        // document and function calls answer 429
    int failNextWrites = 0;    // the next N writes answer FAILED_PRECONDITION
    int dropNextWrites = 0;    // the next N writes (commits too) are applied, then their connection drops unanswered
    Chaos chaos;
    std::vector<Fault> fixed;  // fixed answers
    std::vector<Fault> slow;   // delays and hangs
    std::vector<Denial> deny;
    bool rules = true;         // false: any signed-in caller may read and write anything
    qint64 clockOffsetMs = 0;
    qint64 maxSignInAgeSec = 300;  // older sign-ins cannot delete the account
    bool legacyAuthErrors = false; // EMAIL_NOT_FOUND / INVALID_PASSWORD instead of INVALID_LOGIN_CREDENTIALS
    int maxFailedSignIns = 5;      // then TOO_MANY_ATTEMPTS_TRY_LATER
    std::string dpa = "final";     // "final", "draft" or "unreleased"
    int updateStatus = 200;
    std::string updateBody = R"({"version":"1.0.2","url":"","notes":""})";
};

struct QueryFilter;
class StoreFile;

class CloudEmulator : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::string apiKey;
        QString dataFile;  // SQLite database, an earlier JSON data file is taken over; empty: memory only
        QString controlTokenFile;  // written (mode 0600) with this run's control token; empty: none
    };
    // Throws StoreFileError when the data file cannot be opened or taken over.
    explicit CloudEmulator(Options options, QObject* parent = nullptr);
    ~CloudEmulator() override;

    HttpResponse handle(const HttpRequest& request);

    // --- test control (the HTTP control interface calls the same)
    Faults faults;
    void reset();
    // Returns the uid; an existing address keeps its uid and gets the new password.
    std::string createAccount(const std::string& email, const std::string& password, const std::string& uid = {});
    void seed(const std::string& path, const Json& plainFields);
    // Removes the document and all the store remembers of it, as if it had never been written.
    void forget(const std::string& path);
    std::optional<Json> doc(const std::string& path) const;  // plain fields
    std::optional<std::string> updateTime(const std::string& path) const;
    nlohmann::json docs(const std::string& prefix) const;  // path -> plain fields
    // How often each chaos fault was drawn, by its name in Chaos.
    const std::map<std::string, int>& injected() const { return injected_; }
    // Bounded: see RequestLog.
    const Json& log() const { return log_.entries(); }
    void clearLog() { log_.clear(); }
    const std::vector<std::string>& resetMails() const { return mails_; }
    void expireIdTokens(const std::string& uid = {});
    void revokeRefreshTokens(const std::string& uid = {});
    void ageSignIns(qint64 seconds);  // makes every sign-in this much older
    const std::string& apiKey() const { return apiKey_; }
    const std::string& controlToken() const { return controlToken_; }

    qint64 nowMs() const;
    // The current day in UTC, "YYYY-MM-DD".
    std::string todayText() const;
    std::string nowText() const;

private:
    struct Account {
        std::string uid, email, salt, hash;
        int failed = 0;
    };
    struct Token {
        std::string uid;
        qint64 expiresMs = 0;
        qint64 authMs = 0;
    };
    struct Stored {
        Json fields;  // typed
        std::string createTime, updateTime;
    };
    struct Write {
        std::string path;
        std::optional<Json> fields;  // typed; none = delete
        // The preconditions it carries, checked after the rules.
        std::optional<std::string> ifUpdateTime;
        std::optional<bool> ifExists;
        std::vector<std::string> named;  // the top-level fields it names (its mask, or every field of a whole write)
    };
    using DocLookup = std::function<const Stored*(const std::string&)>;

    HttpResponse route(const HttpRequest& r);
    HttpResponse control(const HttpRequest& r);
    HttpResponse identity(const HttpRequest& r, const QString& call);
    HttpResponse token(const HttpRequest& r);
    HttpResponse documents(const HttpRequest& r, const std::string& project, const QByteArray& rest);
    HttpResponse function(const HttpRequest& r, const QString& name);
    HttpResponse getDpa(const std::string& uid, const Json& body);
    HttpResponse acceptDpa(const std::string& uid, const Json& body);

    std::optional<std::string> caller(const HttpRequest& r) const;
    Json session(const Account& a);
    std::string nextUpdateTime();
    std::string docName(const std::string& project, const std::string& path) const;
    Json docJson(const std::string& project, const std::string& path, const Stored& s) const;

    // A single document (`doc` its plain fields, none when missing) or, with
    // `filters`, a listing (no filters) or query.
    bool canRead(const std::string& uid, const std::vector<std::string>& segs, const Json* doc,
                 const std::vector<QueryFilter>* filters) const;
    bool canWrite(const std::string& uid, const Write& w, const DocLookup& before, const DocLookup& after) const;
    // The preconditions (their failure answered only to a caller who may read the document), then the
    // rules, of writes applied together; the refusal or failure to answer, if any. A failed
    // existence precondition answers 404 or 409, for a lone PATCH and a whole commit alike.
    std::optional<HttpResponse> judgeWrites(const std::string& uid, const std::vector<Write>& writes, const DocLookup& before,
                                            const DocLookup& after);
    // What a write answers: the whole document to a caller who may read it, else its name and update time.
    Json writeAnswer(const std::string& uid, const std::string& project, const std::string& path) const;
    std::vector<std::string> namedFields(const std::string& path, const Json* maskPaths, const Json* givenFields) const;
    std::optional<Json> activeMember(const std::string& kennel, const std::string& uid) const;
    bool denied(const std::string& role, const std::string& collection, const char* access) const;
    void applyWrites(const std::vector<Write>& writes, std::vector<std::string>* times);

    std::string drawChaos(const HttpRequest& r, bool write);
    void load();
    // Writes what memory holds of `paths` (documents and the writers of removed
    // ones) to the data file in one transaction; on failure memory takes back
    // what the file holds.
    void persist(const std::vector<std::string>& paths);
    void reread(const std::vector<std::string>& paths);

    std::string apiKey_;
    QString dataFile_;
    std::unique_ptr<StoreFile> store_;  // none: memory only
    std::string controlToken_;
    std::map<std::string, Account> accounts_;  // lower-case e-mail
    std::map<std::string, Token> idTokens_;
    std::map<std::string, Token> refreshTokens_;
    std::map<std::string, Stored> docs_;
    // Per path of a removed kennel document: the plain fields that named its
    // writer, so a backup restore may bring it back in that name only.
    std::map<std::string, Json> removedAuthors_;
    qint64 lastMicros_ = 0;
    qint64 startMicros_ = 0;  // when this run began: a restore record from before it opens nothing
    RequestLog log_;
    std::vector<std::string> mails_;
    std::optional<unsigned> chaosSeed_;
    std::mt19937 chaosRng_;
    std::map<std::string, int> injected_;
    bool raceNext_ = false;  // the request being handled meets a concurrent change
};

// Typed values as the document store writes and reads them.
Json toTyped(const Json& plain);
Json fromTyped(const Json& typed);
Json fieldsToTyped(const Json& plain);
Json fieldsFromTyped(const Json& typed);

// A small valid one-page PDF showing `lines`.
QByteArray simplePdf(const std::vector<std::string>& lines);

}  // namespace zelvori::emulator
