#pragma once
// The one client through which the app talks to its cloud services: identity,
// token renewal, documents and cloud functions, all JSON over HTTP(S).

#include "core/cloud_settings.h"
#include "core/doc.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace zelvori {

// A refused or failed cloud call. `code` is the HTTP status, 0 when no answer
// came; `message` is German and shown to users unchanged; `status` is the
// document store's error status ("FAILED_PRECONDITION", ...) or empty.
class RestException : public std::exception {
public:
    RestException(int code, std::string message, std::string status = {});
    int code = 0;
    std::string message;
    std::string status;
    bool isDenied() const { return code == 403; }
    // Write conflicts: 409, or the status FAILED_PRECONDITION or ABORTED.
    bool isConflict() const { return code == 409 || status == "FAILED_PRECONDITION" || status == "ABORTED"; }
    // No connection in the sense that a request did not get its answer in time,
    // or the answer was cut off: the server may well be there.
    bool answerLost() const { return code == 0 && status == kAnswerLost; }
    static constexpr const char* kAnswerLost = "ANSWER_LOST";
    QString text() const { return QString::fromStdString(message); }
    // "RestException(" + code + "): " + message
    std::string toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// A document as the server gave it.
struct RemoteDoc {
    std::string id;                         // last segment of its name or path
    Doc fields = Doc::object();             // decoded values
    std::optional<std::string> updateTime;  // exactly as sent; sent back as precondition
    std::optional<std::string> createTime;  // when the document was first written
};

// One HTTP answer: the status and the decoded body (none when the body was not JSON).
struct HttpResult {
    int status = 0;
    std::optional<Doc> body;
    QByteArray raw;  // the body as it came, when the caller reads it itself (body then none)
};

// One write of a batch, optionally with a precondition on the stored document.
struct CommitWrite {
    Doc data;
    std::string path;
    std::optional<std::string> ifUpdateTime;  // refused unless the stored version is still this one
    bool mustNotExist = false;                // refused when the document exists
    bool fieldsOnly = false;                  // writes only data's fields (as patchDoc), not the whole document
    bool remove = false;                      // deletes the document (data unused)
    bool mustExist = false;                   // without ifUpdateTime: refused (NOT_FOUND) where none exists
};

// The document store's count of a document's bytes (its limit is 1 MiB).
std::size_t documentBytes(const std::string& path, const Doc& fields);

// Time limits of one exchange, in milliseconds.
struct RestLimits {
    int connectMs = 8000;  // connection attempt
    int requestMs = 10000; // opening the request until it is sent
    int headMs = 15000;    // waiting for the response head
    int bodyMs = 15000;    // reading the body
};

// Typed values of the document store. Writing raises std::invalid_argument
// "Nicht unterstuetzter Typ: <type>" for anything but null, bool, integer,
// fractional number, text, list and string-keyed map.
Doc encodeValue(const Doc& value);
Doc encodeFields(const Doc& fields);
Doc decodeValue(const Doc& typed);
Doc decodeFields(const Doc& fields);
// The text of encodeFields(fields).dump(), written without building the typed tree.
std::string encodedFieldsText(const Doc& fields);

class FirebaseRest : public QObject {
    Q_OBJECT
public:
    explicit FirebaseRest(CloudSettings settings = CloudSettings::current(), QObject* parent = nullptr);
    ~FirebaseRest() override;

    // --- state
    const std::optional<std::string>& idToken() const { return idToken_; }
    const std::optional<std::string>& refreshToken() const { return refreshToken_; }
    const std::string& uid() const { return uid_; }
    const std::string& email() const { return email_; }
    QDateTime tokenExpiry() const { return tokenExpiry_; }
    const CloudSettings& settings() const { return settings_; }

    // Tests pin the clock and shorten the time limits.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    QDateTime now() const;
    void setLimits(RestLimits limits) { limits_ = limits; }
    const RestLimits& limits() const { return limits_; }

    // --- identity
    QCoro::Task<> signIn(std::string email, std::string password);
    QCoro::Task<> signUp(std::string email, std::string password);
    QCoro::Task<> sendPasswordReset(std::string email);
    // Deletes the signed-in account; the tokens stay until signOut.
    QCoro::Task<> deleteAccount();
    // Forgets tokens, uid and e-mail; no network call.
    void signOut();
    // Resumes a saved login; the next authenticated call renews the ID token first.
    void restore(std::string uid, std::string email, std::string refreshToken);

    // --- documents (paths relative to the documents root)
    QCoro::Task<std::optional<Doc>> getDoc(std::string path);
    QCoro::Task<std::optional<RemoteDoc>> getDocTimed(std::string path);
    // Every document of a collection; member lists are cached for 30 s per user.
    QCoro::Task<std::vector<RemoteDoc>> listDocs(std::string path);
    // The same page by page: each page's documents go to `each` as soon as it
    // has been read whole (no list of the whole collection is built).
    QCoro::Task<> listDocs(std::string path, std::function<void(std::vector<RemoteDoc>&)> each);
    QCoro::Task<std::vector<RemoteDoc>> queryEquals(std::string parentPath, std::string collectionId, std::string field, std::string value,
                                                    std::string op = "EQUAL");
    // Both return the new update time (none when the answer had none). A patch
    // without ifUpdateTime creates a missing document, unless `mustExist`: then
    // it is refused with the status NOT_FOUND.
    QCoro::Task<std::optional<std::string>> patchDoc(std::string path, Doc fields, std::optional<std::string> ifUpdateTime = std::nullopt,
                                                     bool mustExist = false);
    QCoro::Task<std::optional<std::string>> setDoc(std::string path, Doc data, std::optional<std::string> ifUpdateTime = std::nullopt);
    // Writes the document only when none exists there; otherwise refused with
    // the status ALREADY_EXISTS. Returns the new update time.
    QCoro::Task<std::optional<std::string>> createDoc(std::string path, Doc data);
    // A missing document counts as deleted. With ifUpdateTime the server
    // deletes only that version (FAILED_PRECONDITION otherwise).
    QCoro::Task<> deleteDoc(std::string path, std::optional<std::string> ifUpdateTime = std::nullopt);
    // All writes or none. The new update time of each write in its order (none for a delete).
    QCoro::Task<std::vector<std::optional<std::string>>> commit(std::vector<CommitWrite> writes);
    // The same without copies: the writes must stay until it has ended.
    QCoro::Task<std::vector<std::optional<std::string>>> commit(std::vector<const CommitWrite*> writes);
    // Authenticated POST; status and body come back unchecked.
    QCoro::Task<HttpResult> callFunction(std::string url, Doc body);
    // The URL of the cloud function `name`.
    std::string functionUrl(std::string_view name) const;

    // --- building blocks
    QCoro::Task<> _ensure();
    // `parse` false: the answer's body stays unread in `raw`.
    QCoro::Task<HttpResult> _authed(std::string method, std::string url, std::optional<Doc> body = std::nullopt, bool parse = true);
    QCoro::Task<HttpResult> _http(std::string method, std::string url, std::optional<Doc> body = std::nullopt, bool auth = true,
                                  bool parse = true);
    static RestException _err(int status, const std::optional<Doc>& body);
    static std::string _msgOf(const std::optional<Doc>& body, const std::string& fallback);

    std::string documentsRoot() const;   // URL of the documents root
    std::string resourceName(const std::string& path) const;
    size_t cachedMemberLists() const { return membersCache_.size(); }

private:
    QCoro::Task<> identityCall(std::string call, Doc body, bool keepSession);
    QCoro::Task<> fetchAllPages(std::string path, std::function<void(std::vector<RemoteDoc>&)> each);
    // A request whose body is already text.
    QCoro::Task<HttpResult> _authedText(std::string method, std::string url, QByteArray body, bool parse = true);
    QCoro::Task<HttpResult> _exchange(std::string method, std::string url, QByteArray body, bool auth, bool parse = true);
    std::string docUrl(const std::string& path) const;
    std::string keyQuery() const;

    struct CacheEntry {
        QDateTime at;
        std::vector<RemoteDoc> docs;
    };

    CloudSettings settings_;
    std::unique_ptr<QNetworkAccessManager> net_;
    std::optional<std::string> idToken_;
    std::optional<std::string> refreshToken_;
    QDateTime tokenExpiry_;
    std::string uid_;
    std::string email_;
    std::map<std::string, CacheEntry> membersCache_;
    std::function<QDateTime()> clock_;
    RestLimits limits_;
};

}  // namespace zelvori
