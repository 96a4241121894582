#include "core/firebase_rest.h"

#include "core/doc_id.h"
#include "core/json_input.h"
#include "core/numbers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>
#include <algorithm>
#include <stdexcept>

namespace zelvori {

namespace {

constexpr int kTokenLifetimeSec = 3000;
constexpr int kMembersCacheMs = 30000;

std::string enc(const std::string& s) { return QUrl::toPercentEncoding(QString::fromStdString(s)).toStdString(); }

// Each segment on its own, so an id can never add a query or another level.
std::string encodePath(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        out += enc(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string lastSegment(const std::string& s) {
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Ids from users, files and the server never reach a URL unless every segment
// follows the id rule: ".." would be resolved and write another document.
void requirePath(const std::string& path) {
    if (!isValidDocPath(path)) throw RestException(400, "Ungültiger Dokumentpfad: " + shownDocId(path), "INVALID_ARGUMENT");
}

// A 200 answer that should carry documents but is no readable JSON: never
// taken for an empty result, which a pull would apply as "all deleted".
const Doc& readable(const HttpResult& r) {
    if (!r.body) throw RestException(r.status, "Antwort des Servers nicht lesbar.", "UNREADABLE");
    return *r.body;
}

// A key as one segment of a field path: plain names stand as they are, any
// other key ("Box A-1", "a.b", "1st") goes in back-quotes, or the store would
// refuse it or read its dots as nesting.
std::string fieldPathOf(const std::string& key) {
    bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9');
    for (char c : key)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (plain) return key;
    std::string out = "`";
    for (char c : key) {
        if (c == '`' || c == '\\') out += '\\';
        out += c;
    }
    return out + "`";
}

// The document store's count of a document's bytes: every segment of its
// name, every field name and text by its bytes plus one, numbers eight bytes.
constexpr std::size_t kMaxDocumentBytes = 1'048'576;

std::size_t valueBytes(const Doc& v, int depth) {
    if (depth > kMaxJsonDepth) return 1;
    switch (v.type()) {
    case Doc::value_t::string: return v.get_ref<const std::string&>().size() + 1;
    case Doc::value_t::number_integer:
    case Doc::value_t::number_unsigned:
    case Doc::value_t::number_float: return 8;
    case Doc::value_t::array: {
        std::size_t n = 0;
        for (const auto& e : v) n += valueBytes(e, depth + 1);
        return n;
    }
    case Doc::value_t::object: {
        std::size_t n = 0;
        for (auto it = v.begin(); it != v.end(); ++it) n += it.key().size() + 1 + valueBytes(it.value(), depth + 1);
        return n;
    }
    default: return 1;
    }
}

std::size_t documentBytes(const std::string& path, const Doc& fields) {
    // The name counts every segment's bytes plus one, which sums to the path's length plus one.
    return 16 + 32 + valueBytes(fields, 0) + path.size() + 1;
}

// A write the store would refuse for its size is refused here, before
// anything is sent; the caller keeps its local copy.
void requireSize(const std::string& path, const Doc& fields) {
    const std::size_t n = documentBytes(path, fields);
    if (n <= kMaxDocumentBytes) return;
    // Rounded, but never shown as the 1,0 MiB that would still fit.
    const std::size_t tenths = std::max<std::size_t>(11, (n * 10 + kMaxDocumentBytes / 2) / kMaxDocumentBytes);
    const std::string id = lastSegment(path);
    throw RestException(400,
                        "Dokument zu gro\u00DF: \u201E" + shownDocId(id) + "\u201C hat " + std::to_string(tenths / 10) + "," +
                            std::to_string(tenths % 10) +
                            " MiB, in der Cloud ist h\u00F6chstens 1 MiB m\u00F6glich. Die \u00C4nderung bleibt unter \u201ENicht \u00FCbernommene \u00C4nderungen\u201C auf diesem Ger\u00E4t gesichert.",
                        "INVALID_ARGUMENT");
}

bool endsWith(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0; }

std::optional<std::string> textOf(const Doc& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    return asText(*it);
}

RemoteDoc remoteFrom(const Doc& d, std::string id) {
    RemoteDoc r;
    r.id = std::move(id);
    if (d.is_object()) {
        auto f = d.find("fields");
        if (f != d.end()) r.fields = decodeFields(*f);
        r.updateTime = textOf(d, "updateTime");
        r.createTime = textOf(d, "createTime");
    }
    return r;
}

// The system's wording of a failure kind; never the URL, whose query may hold the API key.
std::string transportMessage(QNetworkReply::NetworkError e, const QString& host) {
    const std::string at = host.isEmpty() ? std::string() : " (" + host.toStdString() + ")";
    switch (e) {
    case QNetworkReply::ConnectionRefusedError: return "Keine Verbindung: Connection refused" + at;
    case QNetworkReply::RemoteHostClosedError: return "Keine Verbindung: Connection closed by remote host" + at;
    case QNetworkReply::HostNotFoundError: return "Keine Verbindung: Host not found" + at;
    case QNetworkReply::TimeoutError: return "Keine Verbindung: Connection timed out" + at;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return "Keine Verbindung: Network unavailable" + at;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError: return "Keine Verbindung: Proxy error" + at;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::UnknownServerError: return "Sichere Verbindung fehlgeschlagen: TLS handshake failed" + at;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError: return "Verbindungsfehler: HTTP protocol error" + at;
    case QNetworkReply::UnknownNetworkError:
    default: return "Keine Verbindung: Network error" + at;
    }
}

// Network-level failures; any other error kind that comes with an HTTP status
// (Qt maps 400 to a protocol error, 404 to a content error, ...) is an answer.
bool isTransportError(QNetworkReply::NetworkError e) {
    const int n = static_cast<int>(e);
    return n >= 1 && n < 200;
}

}  // namespace

// ---------------------------------------------------------------------------

RestException::RestException(int c, std::string m, std::string s) : code(c), message(std::move(m)), status(std::move(s)) {
    what_ = toString();
}

std::string RestException::toString() const { return "RestException(" + std::to_string(code) + "): " + message; }

// ---------------------------------------------------------------------------
// Typed values

namespace {

Doc encodeAt(const Doc& value, int depth);

Doc encodeFieldsAt(const Doc& fields, int depth) {
    if (!fields.is_object()) throw std::invalid_argument(std::string("Nicht unterstuetzter Typ: ") + fields.type_name());
    Doc out = Doc::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = encodeAt(it.value(), depth + 1);
    return out;
}

Doc encodeAt(const Doc& value, int depth) {
    if (depth > kMaxJsonDepth) throw std::invalid_argument("Zu tief verschachtelt");
    Doc out = Doc::object();
    switch (value.type()) {
    case Doc::value_t::null: out["nullValue"] = nullptr; break;
    case Doc::value_t::boolean: out["booleanValue"] = value.get<bool>(); break;
    case Doc::value_t::number_integer: out["integerValue"] = std::to_string(value.get<long long>()); break;
    case Doc::value_t::number_unsigned: out["integerValue"] = std::to_string(value.get<unsigned long long>()); break;
    case Doc::value_t::number_float: out["doubleValue"] = value.get<double>(); break;
    case Doc::value_t::string: out["stringValue"] = value.get<std::string>(); break;
    case Doc::value_t::array: {
        Doc values = Doc::array();
        for (const auto& v : value) values.push_back(encodeAt(v, depth + 1));
        out["arrayValue"] = Doc::object();
        out["arrayValue"]["values"] = std::move(values);
        break;
    }
    case Doc::value_t::object:
        out["mapValue"] = Doc::object();
        out["mapValue"]["fields"] = encodeFieldsAt(value, depth + 1);
        break;
    default: throw std::invalid_argument(std::string("Nicht unterstuetzter Typ: ") + value.type_name());
    }
    return out;
}

Doc decodeAt(const Doc& typed, int depth);

Doc decodeFieldsAt(const Doc& fields, int depth) {
    Doc out = Doc::object();
    if (!fields.is_object()) return out;
    for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = decodeAt(it.value(), depth + 1);
    return out;
}

// Past the nesting limit a value reads as none, like any value of an unknown kind.
Doc decodeAt(const Doc& typed, int depth) {
    if (!typed.is_object() || depth > kMaxJsonDepth) return nullptr;
    if (auto it = typed.find("stringValue"); it != typed.end()) return it->is_string() ? *it : Doc(asText(*it));
    if (auto it = typed.find("integerValue"); it != typed.end()) {
        if (it->is_number_integer()) return it->get<long long>();
        if (const auto n = readInteger(asText(*it))) return *n;
        return nullptr;
    }
    if (auto it = typed.find("doubleValue"); it != typed.end()) {
        if (it->is_number()) return it->get<double>();
        if (auto n = asNumber(*it)) return *n;  // "NaN"/"Infinity" arrive as text
        return nullptr;
    }
    if (auto it = typed.find("booleanValue"); it != typed.end()) return it->is_boolean() ? *it : Doc(nullptr);
    if (typed.contains("nullValue")) return nullptr;
    if (auto it = typed.find("timestampValue"); it != typed.end()) return asText(*it);
    if (auto it = typed.find("arrayValue"); it != typed.end()) {
        Doc out = Doc::array();
        if (it->is_object()) {
            if (auto v = it->find("values"); v != it->end() && v->is_array())
                for (const auto& e : *v) out.push_back(decodeAt(e, depth + 1));
        }
        return out;
    }
    if (auto it = typed.find("mapValue"); it != typed.end()) {
        if (it->is_object()) {
            if (auto f = it->find("fields"); f != it->end()) return decodeFieldsAt(*f, depth + 1);
        }
        return Doc::object();
    }
    return nullptr;
}

}  // namespace

Doc encodeValue(const Doc& value) { return encodeAt(value, 0); }
Doc encodeFields(const Doc& fields) { return encodeFieldsAt(fields, 0); }
Doc decodeValue(const Doc& typed) { return decodeAt(typed, 0); }
Doc decodeFields(const Doc& fields) { return decodeFieldsAt(fields, 0); }

// ---------------------------------------------------------------------------

FirebaseRest::FirebaseRest(CloudSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), net_(std::make_unique<QNetworkAccessManager>()),
      tokenExpiry_(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) {
    net_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

FirebaseRest::~FirebaseRest() = default;

QDateTime FirebaseRest::now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

std::string FirebaseRest::keyQuery() const { return "?key=" + enc(settings_.apiKey); }

std::string FirebaseRest::documentsRoot() const {
    return settings_.firestoreBase + "projects/" + enc(settings_.projectId) + "/databases/(default)/documents";
}

std::string FirebaseRest::resourceName(const std::string& path) const {
    return "projects/" + settings_.projectId + "/databases/(default)/documents/" + path;
}

std::string FirebaseRest::docUrl(const std::string& path) const {
    return path.empty() ? documentsRoot() : documentsRoot() + "/" + encodePath(path);
}

std::string FirebaseRest::functionUrl(std::string_view name) const { return settings_.functionsBase + "/" + std::string(name); }

// ---------------------------------------------------------------------------
// Transport

QCoro::Task<HttpResult> FirebaseRest::_http(std::string method, std::string url, std::optional<Doc> body, bool auth) {
    const QUrl qurl = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::TolerantMode);
    const QString host = qurl.host();
    QNetworkRequest req(qurl);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    if (auth && idToken_) req.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*idToken_));
    const QByteArray data = body ? QByteArray::fromStdString(body->dump()) : QByteArray();

    QTimer connectTimer, phaseTimer;
    connectTimer.setSingleShot(true);
    phaseTimer.setSingleShot(true);
    bool timedOut = false, connectTimedOut = false;

    QNetworkReply* reply = net_->sendCustomRequest(req, QByteArray::fromStdString(method), data);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply, [](QNetworkReply* r) { r->deleteLater(); });

    // The abort waits for the next turn: aborting finishes the request at once, and the
    // timers (locals of this frame) must not go while their own signal is being sent.
    auto abortSoon = [reply] { QTimer::singleShot(0, reply, [reply] { reply->abort(); }); };
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&, abortSoon] { connectTimedOut = true; abortSoon(); });
    QObject::connect(&phaseTimer, &QTimer::timeout, reply, [&, abortSoon] { timedOut = true; abortSoon(); });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer, [&] {
        if (!connectTimer.isActive()) connectTimer.start(limits_.connectMs);
    });
    bool sent = false, head = false;
    QObject::connect(reply, &QNetworkReply::requestSent, &phaseTimer, [&] {
        connectTimer.stop();
        if (sent || head) return;
        sent = true;
        phaseTimer.start(limits_.headMs);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &phaseTimer, [&] {
        connectTimer.stop();
        if (head) return;
        head = true;
        phaseTimer.start(limits_.bodyMs);
    });
    phaseTimer.start(limits_.requestMs);

    co_await reply;
    connectTimer.stop();
    phaseTimer.stop();

    // Connected, but no answer in time: a slow server, not a missing connection.
    if (timedOut) throw RestException(0, "Zeitueberschreitung", RestException::kAnswerLost);
    if (connectTimedOut) throw RestException(0, transportMessage(QNetworkReply::TimeoutError, host));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(reply->error()) || !status.isValid())
        throw RestException(0, transportMessage(reply->error(), host),
                            (sent || head) && reply->error() == QNetworkReply::RemoteHostClosedError ? RestException::kAnswerLost : "");

    // An answer cut off before its announced length is a lost answer, whatever
    // status it began with: reading half of it would take a failure for a refusal
    // or a success without its update time.
    const QByteArray bytes = reply->readAll();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > bytes.size())
        throw RestException(0, transportMessage(QNetworkReply::RemoteHostClosedError, host), RestException::kAnswerLost);

    HttpResult result;
    result.status = status.toInt();
    result.body = parseJson(bytes.toStdString());
    co_return result;
}

QCoro::Task<> FirebaseRest::_ensure() {
    if (idToken_ && now() < tokenExpiry_) co_return;
    if (!refreshToken_) throw RestException(401, "Nicht angemeldet");
    Doc body = Doc::object();
    body["grant_type"] = "refresh_token";
    body["refresh_token"] = *refreshToken_;
    const std::string who = uid_;
    const std::string sentRefresh = *refreshToken_;
    HttpResult r = co_await _http("POST", settings_.tokenBase + "token" + keyQuery(), body, false);
    // A sign-out or another user's sign-in while the renewal ran must not be undone by it.
    if (!refreshToken_ || uid_ != who) throw RestException(401, "Nicht angemeldet");
    auto id = r.body ? textOf(*r.body, "id_token") : std::nullopt;
    if (r.status != 200 || !id || id->empty()) throw RestException(401, "Anmeldung abgelaufen");
    idToken_ = *id;
    auto refresh = textOf(*r.body, "refresh_token");
    refreshToken_ = refresh && !refresh->empty() ? *refresh : sentRefresh;
    tokenExpiry_ = now().addSecs(kTokenLifetimeSec);
}

QCoro::Task<HttpResult> FirebaseRest::_authed(std::string method, std::string url, std::optional<Doc> body) {
    co_await _ensure();
    HttpResult r = co_await _http(method, url, body, true);
    if (r.status == 401) {
        idToken_.reset();
        co_await _ensure();
        r = co_await _http(method, url, body, true);
    }
    co_return r;
}

namespace {

// The "error" object of an error answer: the body's own, or that of the first
// element when the answer is a list (as streamed answers like runQuery send it).
const Doc* errorObject(const std::optional<Doc>& body) {
    if (!body) return nullptr;
    const Doc* holder = &*body;
    if (holder->is_array()) {
        if (holder->empty()) return nullptr;
        holder = &holder->front();
    }
    if (!holder->is_object()) return nullptr;
    auto e = holder->find("error");
    return e != holder->end() && e->is_object() ? &*e : nullptr;
}

}  // namespace

RestException FirebaseRest::_err(int status, const std::optional<Doc>& body) {
    std::string st;
    if (const Doc* e = errorObject(body)) {
        if (auto s = textOf(*e, "status")) st = *s;
    }
    return RestException(status, _msgOf(body, "Status " + std::to_string(status)), st);
}

std::string FirebaseRest::_msgOf(const std::optional<Doc>& body, const std::string& fallback) {
    if (const Doc* e = errorObject(body)) {
        if (auto m = textOf(*e, "message")) return *m;
    }
    return fallback;
}

// ---------------------------------------------------------------------------
// Identity

QCoro::Task<> FirebaseRest::identityCall(std::string call, Doc body, bool keepSession) {
    const std::string email = body.value("email", std::string());
    HttpResult r = co_await _http("POST", settings_.identityBase + call + keyQuery(), body, false);
    if (r.status != 200) throw RestException(r.status, _msgOf(r.body, std::to_string(r.status)));
    if (!keepSession) co_return;
    const Doc& a = r.body ? *r.body : Doc();
    idToken_ = textOf(a, "idToken");
    refreshToken_ = textOf(a, "refreshToken");
    uid_ = textOf(a, "localId").value_or("");
    email_ = email;
    tokenExpiry_ = now().addSecs(kTokenLifetimeSec);
}

QCoro::Task<> FirebaseRest::signIn(std::string email, std::string password) {
    Doc body = Doc::object();
    body["email"] = email;
    body["password"] = password;
    body["returnSecureToken"] = true;
    co_await identityCall("accounts:signInWithPassword", std::move(body), true);
}

QCoro::Task<> FirebaseRest::signUp(std::string email, std::string password) {
    Doc body = Doc::object();
    body["email"] = email;
    body["password"] = password;
    body["returnSecureToken"] = true;
    co_await identityCall("accounts:signUp", std::move(body), true);
}

QCoro::Task<> FirebaseRest::sendPasswordReset(std::string email) {
    Doc body = Doc::object();
    body["requestType"] = "PASSWORD_RESET";
    body["email"] = QString::fromStdString(email).trimmed().toStdString();
    co_await identityCall("accounts:sendOobCode", std::move(body), false);
}

QCoro::Task<> FirebaseRest::deleteAccount() {
    co_await _ensure();
    Doc body = Doc::object();
    body["idToken"] = idToken_.value_or("");
    co_await identityCall("accounts:delete", std::move(body), false);
}

void FirebaseRest::signOut() {
    idToken_.reset();
    refreshToken_.reset();
    uid_.clear();
    email_.clear();
}

void FirebaseRest::restore(std::string uid, std::string email, std::string refreshToken) {
    uid_ = std::move(uid);
    email_ = std::move(email);
    refreshToken_ = std::move(refreshToken);
    idToken_.reset();
    tokenExpiry_ = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// ---------------------------------------------------------------------------
// Documents

QCoro::Task<std::optional<Doc>> FirebaseRest::getDoc(std::string path) {
    auto d = co_await getDocTimed(std::move(path));
    if (!d) co_return std::nullopt;
    co_return std::move(d->fields);
}

QCoro::Task<std::optional<RemoteDoc>> FirebaseRest::getDocTimed(std::string path) {
    // No document can live at such a path (an empty kennel id, "..").
    if (!isValidDocPath(path)) co_return std::nullopt;
    HttpResult r = co_await _authed("GET", docUrl(path));
    if (r.status == 404) co_return std::nullopt;
    if (r.status != 200) throw _err(r.status, r.body);
    co_return remoteFrom(readable(r), lastSegment(path));
}

QCoro::Task<std::vector<RemoteDoc>> FirebaseRest::listDocs(std::string path) {
    requirePath(path);
    const bool members = endsWith(path, "/members");
    const std::string key = uid_ + "|" + path;
    if (members) {
        auto it = membersCache_.find(key);
        if (it != membersCache_.end() && now() < it->second.at.addMSecs(kMembersCacheMs)) {
            std::vector<RemoteDoc> copy = it->second.docs;  // co_return of an lvalue member would move out of the cache
            co_return copy;
        }
    }
    std::vector<RemoteDoc> docs = co_await fetchAllPages(path);
    if (members) membersCache_[key] = CacheEntry{now(), docs};
    co_return std::move(docs);
}

QCoro::Task<std::vector<RemoteDoc>> FirebaseRest::fetchAllPages(std::string path) {
    std::vector<RemoteDoc> out;
    std::optional<std::string> pageToken;
    while (true) {
        std::string url = docUrl(path) + "?pageSize=300";
        if (pageToken) url += "&pageToken=" + enc(*pageToken);
        HttpResult r = co_await _authed("GET", url);
        if (r.status != 200) throw _err(r.status, r.body);
        const Doc& a = readable(r);
        if (a.is_object()) {
            if (auto d = a.find("documents"); d != a.end() && d->is_array()) {
                for (const auto& e : *d) out.push_back(remoteFrom(e, lastSegment(textOf(e, "name").value_or(""))));
            }
        }
        pageToken = textOf(a, "nextPageToken");
        if (!pageToken || pageToken->empty()) break;
    }
    co_return out;
}

QCoro::Task<std::vector<RemoteDoc>> FirebaseRest::queryEquals(std::string parentPath, std::string collectionId, std::string field,
                                                              std::string value, std::string op) {
    requirePath(parentPath + "/" + collectionId);
    Doc from = Doc::object();
    from["collectionId"] = collectionId;
    Doc filter = Doc::object();
    filter["field"] = Doc::object();
    filter["field"]["fieldPath"] = field;
    filter["op"] = op;
    filter["value"] = Doc::object();
    filter["value"]["stringValue"] = value;
    Doc query = Doc::object();
    query["from"] = Doc::array();
    query["from"].push_back(std::move(from));
    query["where"] = Doc::object();
    query["where"]["fieldFilter"] = std::move(filter);
    Doc body = Doc::object();
    body["structuredQuery"] = std::move(query);

    HttpResult r = co_await _authed("POST", docUrl(parentPath) + ":runQuery", body);
    if (r.status != 200) throw _err(r.status, r.body);
    std::vector<RemoteDoc> out;
    if (!readable(r).is_array()) co_return out;
    for (const auto& e : *r.body) {
        if (!e.is_object()) continue;
        auto d = e.find("document");
        if (d == e.end() || d->is_null()) continue;
        out.push_back(remoteFrom(*d, lastSegment(textOf(*d, "name").value_or(""))));
    }
    co_return out;
}

QCoro::Task<std::optional<std::string>> FirebaseRest::patchDoc(std::string path, Doc fields, std::optional<std::string> ifUpdateTime) {
    requirePath(path);
    requireSize(path, fields);
    Doc body = Doc::object();
    body["fields"] = encodeFields(fields);
    membersCache_.clear();
    // Without a mask the store would replace the whole document: an empty change changes nothing.
    if (fields.empty()) co_return ifUpdateTime;
    std::string query;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!query.empty()) query += '&';
        query += "updateMask.fieldPaths=" + enc(fieldPathOf(it.key()));
    }
    if (ifUpdateTime) query += "&currentDocument.updateTime=" + enc(*ifUpdateTime);
    HttpResult r = co_await _authed("PATCH", docUrl(path) + "?" + query, body);
    if (r.status != 200) throw _err(r.status, r.body);
    co_return r.body ? textOf(*r.body, "updateTime") : std::nullopt;
}

QCoro::Task<std::optional<std::string>> FirebaseRest::setDoc(std::string path, Doc data, std::optional<std::string> ifUpdateTime) {
    requirePath(path);
    requireSize(path, data);
    Doc body = Doc::object();
    body["fields"] = encodeFields(data);
    membersCache_.clear();
    std::string url = docUrl(path);
    if (ifUpdateTime) url += "?currentDocument.updateTime=" + enc(*ifUpdateTime);
    HttpResult r = co_await _authed("PATCH", url, body);
    if (r.status != 200) throw _err(r.status, r.body);
    co_return r.body ? textOf(*r.body, "updateTime") : std::nullopt;
}

QCoro::Task<std::optional<std::string>> FirebaseRest::createDoc(std::string path, Doc data) {
    requirePath(path);
    requireSize(path, data);
    Doc body = Doc::object();
    body["fields"] = encodeFields(data);
    membersCache_.clear();
    HttpResult r = co_await _authed("PATCH", docUrl(path) + "?currentDocument.exists=false", body);
    if (r.status != 200) throw _err(r.status, r.body);
    co_return r.body ? textOf(*r.body, "updateTime") : std::nullopt;
}

QCoro::Task<> FirebaseRest::deleteDoc(std::string path, std::optional<std::string> ifUpdateTime) {
    requirePath(path);
    membersCache_.clear();
    std::string url = docUrl(path);
    if (ifUpdateTime) url += "?currentDocument.updateTime=" + enc(*ifUpdateTime);
    HttpResult r = co_await _authed("DELETE", url);
    if (r.status != 200 && r.status != 404) throw _err(r.status, r.body);
}

QCoro::Task<> FirebaseRest::commit(std::vector<CommitWrite> writes) {
    for (const auto& w : writes) {
        requirePath(w.path);
        requireSize(w.path, w.data);
    }
    Doc list = Doc::array();
    for (const auto& w : writes) {
        Doc update = Doc::object();
        update["name"] = resourceName(w.path);
        update["fields"] = encodeFields(w.data);
        Doc entry = Doc::object();
        entry["update"] = std::move(update);
        if (w.ifUpdateTime || w.mustNotExist) {
            Doc pre = Doc::object();
            if (w.ifUpdateTime)
                pre["updateTime"] = *w.ifUpdateTime;
            else
                pre["exists"] = false;
            entry["currentDocument"] = std::move(pre);
        }
        list.push_back(std::move(entry));
    }
    Doc body = Doc::object();
    body["writes"] = std::move(list);
    membersCache_.clear();
    HttpResult r = co_await _authed("POST", documentsRoot() + ":commit", body);
    if (r.status != 200) throw _err(r.status, r.body);
}

QCoro::Task<HttpResult> FirebaseRest::callFunction(std::string url, Doc body) {
    co_return co_await _authed("POST", url, std::move(body));
}

}  // namespace zelvori
