/*
 * Signs a user in with Firebase and reads and writes Firestore documents over HTTP, as coroutines.
 * Document calls check their path, then pass through `_authed` or `_authedText`, which let
 * `_ensure` renew the ID token and hand the request to `_exchange`; sign-in and token renewal use
 * `_http` without that token. Plain documents become typed JSON through `encodeAt` or
 * `TypedWriter`, and answers come back through `decodeAt` or, for listings, `ListingPage`. The
 * session members (tokens, expiry, uid) are shared by calls that may overlap, so code after a
 * `co_await` cannot assume they are unchanged. Document writes clear the members cache before they
 * are sent. A refused or failed request ends in a `RestException`, with code 0 when no usable
 * answer arrived.
 */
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

// Firebase ID tokens are good for an hour, so renewing after 3000 seconds leaves ten minutes in
// which a request can still finish with the old one.
constexpr int kTokenLifetimeSec = 3000;
// Compared with the time a members list was stored: after 30 seconds `listDocs` fetches it again.
constexpr int kMembersCacheMs = 30000;

// Encodes everything but letters, digits and "-._~", so "/" becomes "%2F" and "&" becomes "%26".
// That suits one path segment or one query value, but would destroy the slashes of a whole path.
std::string enc(const std::string& s) { return QUrl::toPercentEncoding(QString::fromStdString(s)).toStdString(); }

// Each segment on its own, so an id can never add a query or another level.
std::string encodePath(const std::string& path) {
    // "dogs/Box A" comes out as "dogs/Box%20A": the slashes between segments are written by hand
    // and the text between them goes through `enc`. The last segment has no slash after it, which
    // ends the loop.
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

// "kennels/k1/dogs/d7" gives "d7", a text without a slash is returned whole, and one that ends in
// a slash gives an empty text.
std::string lastSegment(const std::string& s) {
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Ids from users, files and the server never reach a URL unless every segment
// follows the id rule: ".." would be resolved and write another document.
void requirePath(const std::string& path) {
    // The code and kind are those the server uses for a bad request, so callers can treat a local
    // refusal like a refused answer. The path is shown through `shownDocId` because it may hold
    // control characters or run very long.
    if (!isValidDocPath(path)) throw RestException(400, "Ungültiger Dokumentpfad: " + shownDocId(path), "INVALID_ARGUMENT");
}

// A 200 answer that should carry documents but is no readable JSON: never
// taken for an empty result, which a pull would apply as "all deleted".
RestException unreadable(int status) { return RestException(status, "Antwort des Servers nicht lesbar.", "UNREADABLE"); }

// The reference points into `r`, so the result must stay alive while it is used. It is not const
// because `remoteFrom` moves the values out of it.
Doc& readable(HttpResult& r) {
    if (!r.body) throw unreadable(r.status);
    return *r.body;
}

// A key as one segment of a field path: plain names stand as they are, any
// other key ("Box A-1", "a.b", "1st") goes in back-quotes, or the store would
// refuse it or read its dots as nesting.
std::string fieldPathOf(const std::string& key) {
    // A leading digit or an empty key rules out the plain form, and so does any byte outside
    // ASCII, since it falls in none of the ranges below: "größe" is quoted.
    bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9');
    for (char c : key)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    // Inside the quotes a back-quote or backslash gets a backslash in front, or it would end the
    // quoted part early: the key a`b becomes `a\`b`.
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

// Counts a value without its own field name, which the enclosing map adds. For {"name":"Rex"} that
// is 4 + 1 for the name and 3 + 1 for the text, 9 in all. Booleans and null count one byte through
// the default case. Past the depth limit the recursion stops with 1; reporting such a value as an
// error is left to the encoder.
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


}  // namespace

// Path "dogs/7" with {"name":"Rex"} gives 48 + 9 + 7 = 64 bytes. The count is taken from the plain
// document and not from the much longer typed JSON that is sent.
std::size_t documentBytes(const std::string& path, const Doc& fields) {
    // The name counts every segment's bytes plus one, which sums to the path's length plus one.
    return 16 + 32 + valueBytes(fields, 0) + path.size() + 1;
}

namespace {

// A write the store would refuse for its size is refused here, before
// anything is sent; the caller keeps its local copy. Returns the size.
std::size_t requireSize(const std::string& path, const Doc& fields) {
    // A document of exactly the limit passes; one byte more is refused.
    const std::size_t n = documentBytes(path, fields);
    if (n <= kMaxDocumentBytes) return n;
    // Rounded, but never shown as the 1,0 MiB that would still fit.
    const std::size_t tenths = std::max<std::size_t>(11, (n * 10 + kMaxDocumentBytes / 2) / kMaxDocumentBytes);
    const std::string id = lastSegment(path);
    // `tenths` holds tenths of a MiB, split here around a decimal comma. 2,000,000 bytes give 19
    // and read "1,9"; 1,100,000 bytes would round to 10 but are raised to 11 and read "1,1".
    throw RestException(400,
                        "Dokument zu gro\u00DF: \u201E" + shownDocId(id) + "\u201C hat " + std::to_string(tenths / 10) + "," +
                            std::to_string(tenths % 10) +
                            " MiB, in der Cloud ist h\u00F6chstens 1 MiB m\u00F6glich. Die \u00C4nderung bleibt unter \u201ENicht \u00FCbernommene \u00C4nderungen\u201C auf diesem Ger\u00E4t gesichert.",
                        "INVALID_ARGUMENT");
}

// The length test comes first because the subtraction is unsigned and would wrap around for a text
// shorter than the tail.
bool endsWith(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0; }

// Unlike the function of the same name in doc.h, this one tells a missing or null field (none)
// from an empty text. A literal key selects it, since turning a literal into `const char*` is a
// better match than building a `string_view`.
std::optional<std::string> textOf(const Doc& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    return asText(*it);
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
    // Qt numbers its errors in blocks: below 100 the network layer, from 101 the proxy, from 201
    // the content and above that protocol and server errors. HostNotFoundError (3) is therefore a
    // transport failure, while ContentNotFoundError (203) is an HTTP 404 to be read as an answer.
    // Zero means no error.
    const int n = static_cast<int>(e);
    return n >= 1 && n < 200;
}

}  // namespace

// ---------------------------------------------------------------------------

RestException::RestException(int c, std::string m, std::string s) : code(c), message(std::move(m)), status(std::move(s)) {
    // Built after the initialiser list because `toString` reads `code` and `message`, which must
    // already hold their values.
    what_ = toString();
}

std::string RestException::toString() const { return "RestException(" + std::to_string(code) + "): " + message; }

// ---------------------------------------------------------------------------
// Typed values

namespace {

// Declared ahead because maps and values call each other in turn.
Doc encodeAt(const Doc& value, int depth);

// The top level of a document must be a map, so null or a list throws here instead of being sent
// as an empty document. The result has no "mapValue" around it; `encodeAt` adds that for nested
// maps.
Doc encodeFieldsAt(const Doc& fields, int depth) {
    if (!fields.is_object()) throw std::invalid_argument(std::string("Nicht unterstuetzter Typ: ") + fields.type_name());
    Doc out = Doc::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = encodeAt(it.value(), depth + 1);
    return out;
}

Doc encodeAt(const Doc& value, int depth) {
    // A list costs one step of depth and a map two, one in `encodeAt` and one in `encodeFieldsAt`.
    // The decoder and `TypedWriter` step the same way, so all three reach the limit at the same
    // nesting.
    if (depth > kMaxJsonDepth) throw std::invalid_argument("Zu tief verschachtelt");
    Doc out = Doc::object();
    switch (value.type()) {
    case Doc::value_t::null: out["nullValue"] = nullptr; break;
    case Doc::value_t::boolean: out["booleanValue"] = value.get<bool>(); break;
    // Whole numbers travel as text, which keeps all 64 bits where a JSON reader might go through a
    // double. 7 becomes {"integerValue":"7"}, while 7.0 is a float to the JSON library and becomes
    // a "doubleValue", so the two kinds stay apart in the store.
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
    // Reached by the library's remaining kinds, binary and discarded values, which have no typed
    // form here.
    default: throw std::invalid_argument(std::string("Nicht unterstuetzter Typ: ") + value.type_name());
    }
    return out;
}

// J is `const Doc` (values copied out) or `Doc` (values moved out: a listing's
// typed values are read once, straight into the document).
template <typename J>
Doc decodeAt(J& typed, int depth);

template <typename J>
Doc decodeFieldsAt(J& fields, int depth) {
    // Anything but a map reads as an empty map, so a damaged answer gives a document without
    // fields and no exception. The encoder is stricter and throws.
    Doc out = Doc::object();
    if (!fields.is_object()) return out;
    // `ordered_json` keeps its members in a vector, so the room can be set aside once instead of
    // moving the members each time it grows.
    out.get_ref<Doc::object_t&>().reserve(fields.size());
    for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = decodeAt(it.value(), depth + 1);
    return out;
}

// One typed value whose list and map contents `listOf` and `mapOf` read
// (a whole typed tree decodes them in turn; a listing read as it arrives
// holds them decoded already).
template <typename J, typename ListOf, typename MapOf>
Doc decodeOne(J& typed, ListOf&& listOf, MapOf&& mapOf) {
    // Copies when the caller's tree is const and moves otherwise, decided at compile time. After a
    // move the typed value is hollow and must not be read again.
    auto take = [](J& v) -> Doc {
        if constexpr (std::is_const_v<J>)
            return v;
        else
            return std::move(v);
    };
    if (!typed.is_object()) return nullptr;
    // The kinds are tried in turn and the first one found decides. A value of the wrong JSON kind
    // under "stringValue" is still kept, as its text.
    if (auto it = typed.find("stringValue"); it != typed.end()) return it->is_string() ? take(*it) : Doc(asText(*it));
    if (auto it = typed.find("integerValue"); it != typed.end()) {
        // The store sends "42" as text, but a bare JSON integer is accepted too. Text that does
        // not read as an integer gives null, not zero, so a damaged number cannot pass for a real
        // one.
        if (it->is_number_integer()) return it->template get<long long>();
        if (const auto n = readInteger(asText(*it))) return *n;
        return nullptr;
    }
    if (auto it = typed.find("doubleValue"); it != typed.end()) {
        if (it->is_number()) return it->template get<double>();
        if (auto n = asNumber(*it)) return *n;  // "NaN"/"Infinity" arrive as text
        return nullptr;
    }
    if (auto it = typed.find("booleanValue"); it != typed.end()) return it->is_boolean() ? take(*it) : Doc(nullptr);
    if (typed.contains("nullValue")) return nullptr;
    // A timestamp becomes plain text here, and the encoder has no timestamp kind: a document that
    // is read and written back holds a string in that field.
    if (auto it = typed.find("timestampValue"); it != typed.end()) return asText(*it);
    // An empty list can arrive as {"arrayValue":{}} without "values"; it still has to read as an
    // empty list and not as null. Empty maps are handled the same way below.
    if (auto it = typed.find("arrayValue"); it != typed.end()) {
        if (it->is_object())
            if (auto v = it->find("values"); v != it->end() && v->is_array()) return listOf(*v);
        return Doc::array();
    }
    if (auto it = typed.find("mapValue"); it != typed.end()) {
        if (it->is_object())
            if (auto f = it->find("fields"); f != it->end()) return mapOf(*f);
        return Doc::object();
    }
    // Kinds without a branch above, such as "geoPointValue" or "bytesValue", end here as null.
    return nullptr;
}

// Past the nesting limit a value reads as none, like any value of an unknown kind.
template <typename J>
Doc decodeAt(J& typed, int depth) {
    // The encoder throws at this limit, but a reader gives up only the value that lies too deep
    // and keeps the rest of the document.
    if (depth > kMaxJsonDepth) return nullptr;
    return decodeOne(
        typed,
        [depth](J& values) {
            Doc out = Doc::array();
            out.get_ref<Doc::array_t&>().reserve(values.size());
            for (auto& e : values) out.push_back(decodeAt(e, depth + 1));
            return out;
        },
        [depth](J& fields) { return decodeFieldsAt(fields, depth + 1); });
}

// A listing page read as it arrives: each typed value becomes its plain value
// as soon as it closes and each document is kept in `docs` as it closes, so
// neither the typed tree nor the page's own list of documents is ever built.
class ListingPage : public DocBuilder {
public:
    // Filled by `place` in the order of the page and handed to the caller once the page has been
    // parsed to its end. It is kept apart from the tree that `take` returns.
    std::vector<RemoteDoc> docs;

protected:
    enum Kind { kPage = 1, kDocs, kDoc, kFields, kTyped, kMapValue, kArrayValue, kValues };

    // Names a container by its parent's kind and its key. A nested map runs kPage, kDocs, kDoc,
    // kFields, kTyped, kMapValue and back to kFields, so one set of rules covers any nesting. The
    // JSON shape must fit as well: "documents" given as an object is merely plain.
    int kindOf(bool object, int parent, const std::string* key) override {
        // List elements may come without a key, so the pointer is tested before it is read.
        auto is = [key](const char* name) { return key && *key == name; };
        switch (parent) {
        case kRoot: return object ? kPage : kPlain;
        case kPage: return !object && is("documents") ? kDocs : kPlain;
        case kDocs: return object ? kDoc : kPlain;
        case kDoc: return object && is("fields") ? kFields : kPlain;
        // The key is deliberately not looked at here: a user's own field may be called "fields" or
        // "mapValue", and it is still an ordinary typed value at this place.
        case kFields:
        case kValues: return object ? kTyped : kPlain;
        case kTyped: return object && is("mapValue") ? kMapValue : object && is("arrayValue") ? kArrayValue : kPlain;
        case kMapValue: return object && is("fields") ? kFields : kPlain;
        case kArrayValue: return !object && is("values") ? kValues : kPlain;
        default: return kPlain;
        }
    }

    // Inner values close before the ones around them, so when a typed value gets here its "values"
    // or "fields" are already plain. Returning true keeps the value in the tree being built, false
    // leaves it out.
    bool place(Doc& value, int kind, int parent) override {
        // Something that is no object where a typed value belongs, such as 5 in {"age":5}, becomes
        // null, the same result `decodeOne` gives for it.
        if (parent == kFields || parent == kValues) {
            // A typed value: its list and map contents arrived decoded.
            value = kind != kTyped ? Doc(nullptr)
                                   : decodeOne(value, [](Doc& list) { return std::move(list); },
                                               [](Doc& map) { return map.is_object() ? std::move(map) : Doc::object(); });
            return true;
        }
        if (parent == kDocs) {
            RemoteDoc r;
            // A name ending in "/documents/dogs/d7" gives the id "d7". A document without a name
            // still enters the list, with an empty id.
            r.id = lastSegment(textOf(value, "name").value_or(""));
            if (value.is_object()) {
                // The fields were decoded as they closed, so they are moved as they stand;
                // decoding them a second time would turn the plain values into null.
                if (auto f = value.find("fields"); f != value.end() && f->is_object()) r.fields = std::move(*f);
                r.updateTime = textOf(value, "updateTime");
                r.createTime = textOf(value, "createTime");
            }
            docs.push_back(std::move(r));
            // The document now lives in `docs`; leaving it out of the tree means the page is not
            // held in memory twice.
            return false;
        }
        return true;
    }
};

// The document of an answer, which is read once: its values move into the fields.
RemoteDoc remoteFrom(Doc& d, std::string id) {
    RemoteDoc r;
    r.id = std::move(id);
    // An answer that is no object gives a document with just its id, without fields or times.
    if (d.is_object()) {
        auto f = d.find("fields");
        if (f != d.end()) r.fields = decodeFieldsAt(*f, 0);
        r.updateTime = textOf(d, "updateTime");
        r.createTime = textOf(d, "createTime");
    }
    return r;
}

}  // namespace

namespace {

// The typed form written straight into a request's text: the same bytes as
// encodeFields(...).dump(), without building that tree first. `Out` is a
// std::string or the QByteArray a request is sent from (no copy on the way).
template <typename Out>
class TypedWriter {
public:
    // `_dump` and `_out` append to the same target, so text written through either lands in order.
    // The target is held by reference and must outlive the writer.
    explicit TypedWriter(Out& out) : _out(out), _dump(nlohmann::detail::output_adapter<char, Out>(out), ' ') {}

    // The cast is needed because `std::string` counts in an unsigned type and `QByteArray` in a
    // signed one.
    void add(std::string_view s) { _out.append(s.data(), static_cast<typename Out::size_type>(s.size())); }

    void text(std::string_view s) {
        // Printable ASCII without quote or backslash needs no escaping and is copied straight
        // through. "Rex" takes that way; "Bär" or a text with a line break goes to the library,
        // which also throws on invalid UTF-8.
        bool plain = true;
        for (char c : s) plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
        if (plain) {
            _out += '"';
            add(s);
            _out += '"';
        } else {
            _dump.dump(Doc(std::string(s)), false, false, 0);  // escaped (and checked) as dump() does
        }
    }

    // Has to stay in step with `encodeFieldsAt`: same error for a value that is no map, same depth
    // steps. If it throws midway the target holds half a text, so the caller must drop it.
    void fields(const Doc& fields, int depth) {
        if (!fields.is_object()) throw std::invalid_argument(std::string("Nicht unterstuetzter Typ: ") + fields.type_name());
        _out += '{';
        bool first = true;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (!first) _out += ',';
            first = false;
            text(it.key());
            _out += ':';
            value(it.value(), depth + 1);
        }
        _out += '}';
    }

    // Mirrors `encodeAt` case by case; a change to the typed form has to be made in both, or a
    // commit would store something else than a single write. The list [1,"a"] is written as
    // {"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"a"}]}}.
    void value(const Doc& v, int depth) {
        if (depth > kMaxJsonDepth) throw std::invalid_argument("Zu tief verschachtelt");
        switch (v.type()) {
        case Doc::value_t::null: add(R"({"nullValue":null})"); break;
        case Doc::value_t::boolean: add(v.get<bool>() ? R"({"booleanValue":true})" : R"({"booleanValue":false})"); break;
        case Doc::value_t::number_integer: integer(std::to_string(v.get<long long>())); break;
        case Doc::value_t::number_unsigned: integer(std::to_string(v.get<unsigned long long>())); break;
        // Both go through the library's own writer, so number format and escaping match `dump()`.
        // The string is dumped from `v` itself, without the temporary that `text` needs.
        case Doc::value_t::number_float:
        case Doc::value_t::string:
            add(v.is_string() ? R"({"stringValue":)" : R"({"doubleValue":)");
            _dump.dump(v, false, false, 0);
            _out += '}';
            break;
        case Doc::value_t::array: {
            add(R"({"arrayValue":{"values":[)");
            bool first = true;
            for (const auto& e : v) {
                if (!first) _out += ',';
                first = false;
                value(e, depth + 1);
            }
            add("]}}");
            break;
        }
        case Doc::value_t::object:
            add(R"({"mapValue":{"fields":)");
            fields(v, depth + 1);
            // `fields` has closed its own brace, so two remain: the one of "mapValue" and the
            // outer one.
            add("}}");
            break;
        default: throw std::invalid_argument(std::string("Nicht unterstuetzter Typ: ") + v.type_name());
        }
    }

private:
    // Digits and a minus sign never need escaping, so the quotes can be written around them
    // directly.
    void integer(const std::string& digits) {
        add(R"({"integerValue":")");
        add(digits);
        add("\"}");
    }

    Out& _out;
    nlohmann::detail::serializer<Doc> _dump;
};

}  // namespace

// {"name":"Rex"} gives {"name":{"stringValue":"Rex"}}. Throws like `encodeFields` for a value that
// is no map or is nested too deep.
std::string encodedFieldsText(const Doc& fields) {
    std::string out;
    TypedWriter<std::string>(out).fields(fields, 0);
    return out;
}

Doc encodeValue(const Doc& value) { return encodeAt(value, 0); }
Doc encodeFields(const Doc& fields) { return encodeFieldsAt(fields, 0); }
// The argument is const, so values are copied and the caller's tree stays whole.
Doc decodeValue(const Doc& typed) { return decodeAt(typed, 0); }
Doc decodeFields(const Doc& fields) { return decodeFieldsAt(fields, 0); }

// ---------------------------------------------------------------------------

FirebaseRest::FirebaseRest(CloudSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), net_(std::make_unique<QNetworkAccessManager>()),
      tokenExpiry_(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) {
    // Redirects are not followed: a 3xx answer reaches the callers as a status other than 200, and
    // the bearer token goes to no address but the one asked for.
    net_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

FirebaseRest::~FirebaseRest() = default;

// Token expiry and cache age both read the time here, so a clock that is set in `clock_` governs
// the two together.
QDateTime FirebaseRest::now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

// Starts with "?", so it has to be the first part of a query.
std::string FirebaseRest::keyQuery() const { return "?key=" + enc(settings_.apiKey); }

// Nothing is put between the base and "projects/", so `firestoreBase` has to bring its trailing
// slash. `functionsBase` is the other way round: `functionUrl` adds the slash.
std::string FirebaseRest::documentsRoot() const {
    return settings_.firestoreBase + "projects/" + enc(settings_.projectId) + "/databases/(default)/documents";
}

// The store's own name for a document, sent inside a JSON body. It must not be percent-encoded as
// in a URL, or the "%20" would become part of the id.
std::string FirebaseRest::resourceName(const std::string& path) const {
    return "projects/" + settings_.projectId + "/databases/(default)/documents/" + path;
}

std::string FirebaseRest::docUrl(const std::string& path) const {
    return path.empty() ? documentsRoot() : documentsRoot() + "/" + encodePath(path);
}

std::string FirebaseRest::functionUrl(std::string_view name) const { return settings_.functionsBase + "/" + std::string(name); }

// ---------------------------------------------------------------------------
// Transport

QCoro::Task<HttpResult> FirebaseRest::_http(std::string method, std::string url, std::optional<Doc> body, bool auth, bool parse) {
    // Named first: a temporary made inside a co_await's arguments is not safe with every compiler.
    QByteArray data = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    co_return co_await _exchange(std::move(method), std::move(url), std::move(data), auth, parse);
}

QCoro::Task<HttpResult> FirebaseRest::_exchange(std::string method, std::string url, QByteArray data, bool auth, bool parse) {
    // The URL was percent-encoded piece by piece when it was built. Reading it as encoded keeps an
    // escape such as "%2F" as it is instead of escaping its "%" again.
    const QUrl qurl = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::TolerantMode);
    const QString host = qurl.host();
    QNetworkRequest req(qurl);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    if (auth && idToken_) req.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*idToken_));
    QTimer connectTimer, phaseTimer;
    connectTimer.setSingleShot(true);
    phaseTimer.setSingleShot(true);
    // The handlers below write to these locals by reference. That works because the frame stays
    // alive while the coroutine waits for the reply.
    bool timedOut = false, connectTimedOut = false;

    QNetworkReply* reply = net_->sendCustomRequest(req, QByteArray::fromStdString(method), data);
    // Releases the reply on every way out, exceptions included. It is deleted later and not at
    // once because this coroutine may be resumed from within one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply, [](QNetworkReply* r) { r->deleteLater(); });

    // The abort waits for the next turn: aborting finishes the request at once, and the
    // timers (locals of this frame) must not go while their own signal is being sent.
    auto abortSoon = [reply] { QTimer::singleShot(0, reply, [reply] { reply->abort(); }); };
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&, abortSoon] { connectTimedOut = true; abortSoon(); });
    QObject::connect(&phaseTimer, &QTimer::timeout, reply, [&, abortSoon] { timedOut = true; abortSoon(); });
    // The timer is the receiver, so the connection ends with this frame; the reply lives on until
    // the event loop deletes it and must not call into locals that are gone. A second connection
    // attempt while the timer runs does not extend the limit.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer, [&] {
        if (!connectTimer.isActive()) connectTimer.start(limits_.connectMs);
    });
    bool sent = false, head = false;
    // From here the server has the request and `headMs` limits the wait for its headers. Qt may
    // send this signal more than once, and late: a repeat must not restart the wait, nor replace
    // the body limit once the headers are there.
    QObject::connect(reply, &QNetworkReply::requestSent, &phaseTimer, [&] {
        connectTimer.stop();
        if (sent || head) return;
        sent = true;
        phaseTimer.start(limits_.headMs);
    });
    // Only the first headers start the body limit, so it covers the whole body and is not renewed
    // with each piece that arrives.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &phaseTimer, [&] {
        connectTimer.stop();
        if (head) return;
        head = true;
        phaseTimer.start(limits_.bodyMs);
    });
    // Covers everything up to the sent request, including name lookup and upload. It also covers a
    // reused connection, where no connecting signal comes and `connectTimer` never starts.
    phaseTimer.start(limits_.requestMs);

    co_await reply;
    connectTimer.stop();
    phaseTimer.stop();

    // Connected, but no answer in time: a slow server, not a missing connection.
    if (timedOut) throw RestException(0, "Zeitueberschreitung", RestException::kAnswerLost);
    // No `kAnswerLost` here: the request was never sent, so the server cannot have acted on it.
    if (connectTimedOut) throw RestException(0, transportMessage(QNetworkReply::TimeoutError, host));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors that come with an HTTP status are passed on as answers, so that callers can read the
    // server's own message. If the other side closed the line after the request went out, a write
    // may have been applied, and the exception says so with `kAnswerLost`.
    if (isTransportError(reply->error()) || !status.isValid())
        throw RestException(0, transportMessage(reply->error(), host),
                            (sent || head) && reply->error() == QNetworkReply::RemoteHostClosedError ? RestException::kAnswerLost : "");

    // An answer cut off before its announced length is a lost answer, whatever
    // status it began with: reading half of it would take a failure for a refusal
    // or a success without its update time.
    const QByteArray bytes = reply->readAll();
    // With 500 bytes announced and 200 read, the answer counts as lost. A chunked answer announces
    // no length and skips this test.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > bytes.size())
        throw RestException(0, transportMessage(QNetworkReply::RemoteHostClosedError, host), RestException::kAnswerLost);

    HttpResult result;
    result.status = status.toInt();
    // Text that is no JSON leaves `body` empty without an error here, since the status may matter
    // more; callers that need the content ask through `readable`.
    if (parse)
        result.body = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    else
        result.raw = bytes;
    co_return result;
}

QCoro::Task<> FirebaseRest::_ensure() {
    // The usual way out: a token that is still good costs no request.
    if (idToken_ && now() < tokenExpiry_) co_return;
    if (!refreshToken_) throw RestException(401, "Nicht angemeldet");
    Doc body = Doc::object();
    body["grant_type"] = "refresh_token";
    body["refresh_token"] = *refreshToken_;
    // Copied before the wait because the members may change while the request runs; `who` then
    // shows whether the answer still belongs to the signed-in user.
    const std::string who = uid_;
    const std::string sentRefresh = *refreshToken_;
    HttpResult r = co_await _http("POST", settings_.tokenBase + "token" + keyQuery(), body, false);
    // A sign-out or another user's sign-in while the renewal ran must not be undone by it.
    if (!refreshToken_ || uid_ != who) throw RestException(401, "Nicht angemeldet");
    auto id = r.body ? textOf(*r.body, "id_token") : std::nullopt;
    // A missing connection has already left `_http` with code 0, so being offline is not mistaken
    // for an expired sign-in. The stored tokens are untouched when this throws.
    if (r.status != 200 || !id || id->empty()) throw RestException(401, "Anmeldung abgelaufen");
    idToken_ = *id;
    auto refresh = textOf(*r.body, "refresh_token");
    // The server may hand out a new refresh token, which then replaces the old one. If it sends
    // none, the one just used stays valid and is kept.
    refreshToken_ = refresh && !refresh->empty() ? *refresh : sentRefresh;
    tokenExpiry_ = now().addSecs(kTokenLifetimeSec);
}

QCoro::Task<HttpResult> FirebaseRest::_authed(std::string method, std::string url, std::optional<Doc> body, bool parse) {
    QByteArray data = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    co_return co_await _authedText(std::move(method), std::move(url), std::move(data), parse);
}

QCoro::Task<HttpResult> FirebaseRest::_authedText(std::string method, std::string url, QByteArray body, bool parse) {
    co_await _ensure();
    HttpResult r = co_await _exchange(method, url, body, true, parse);
    // The server can refuse a token that looks current by the local clock. Dropping it forces
    // `_ensure` to renew whatever the expiry says, and the same request is sent once more. A
    // second 401 goes back to the caller, so this cannot loop.
    if (r.status == 401) {
        idToken_.reset();
        co_await _ensure();
        r = co_await _exchange(method, url, body, true, parse);
    }
    co_return r;
}

namespace {

// The "error" object of an error answer: the body's own, or that of the first
// element when the answer is a list (as streamed answers like runQuery send it).
const Doc* errorObject(const std::optional<Doc>& body) {
    // The result points into `body` and is good only as long as that is. Both {"error":{...}} and
    // [{"error":{...}}] lead to the inner object; an empty list or any other shape gives null.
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

// A 404 with {"error":{"status":"NOT_FOUND","message":"x"}} gives code 404, kind "NOT_FOUND" and
// message "x". Without a readable error object the message is "Status 404" and the kind stays
// empty.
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
    // Taken from the request, not the answer; calls whose body has no address get an empty text
    // and do not use it.
    const std::string email = body.value("email", std::string());
    HttpResult r = co_await _http("POST", settings_.identityBase + call + keyQuery(), body, false);
    if (r.status != 200) throw RestException(r.status, _msgOf(r.body, std::to_string(r.status)));
    // A reset mail or a deleted account leaves the session members as they are; `signOut` is what
    // clears them.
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
    // Asks for a refresh token along with the ID token. Without it `_ensure` could not renew the
    // session later.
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
    // White space around the address is dropped here, while `signIn` and `signUp` send it as
    // given.
    body["email"] = QString::fromStdString(email).trimmed().toStdString();
    co_await identityCall("accounts:sendOobCode", std::move(body), false);
}

QCoro::Task<> FirebaseRest::deleteAccount() {
    // This request carries the ID token in its body and bypasses `_authed`, so the renewal has to
    // be asked for explicitly.
    co_await _ensure();
    Doc body = Doc::object();
    body["idToken"] = idToken_.value_or("");
    co_await identityCall("accounts:delete", std::move(body), false);
}

// A renewal still on its way finds the refresh token gone and gives up instead of signing the user
// back in. The expiry can stay, since a missing ID token alone forces a renewal, and cached
// members lists are keyed by uid.
void FirebaseRest::signOut() {
    idToken_.reset();
    refreshToken_.reset();
    uid_.clear();
    email_.clear();
}

// Sends nothing, so it works offline. There is no ID token yet, and the first call that needs one
// gets it with the refresh token given here.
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
    // Only a missing document reads as none. Other failures throw, so a refused or broken read is
    // not taken for a deleted document.
    if (r.status == 404) co_return std::nullopt;
    if (r.status != 200) throw _err(r.status, r.body);
    co_return remoteFrom(readable(r), lastSegment(path));
}

QCoro::Task<std::vector<RemoteDoc>> FirebaseRest::listDocs(std::string path) {
    requirePath(path);
    const bool members = endsWith(path, "/members");
    // The uid is part of the key, so after a change of user the next one does not get a list that
    // was read with another's rights.
    const std::string key = uid_ + "|" + path;
    if (members) {
        auto it = membersCache_.find(key);
        if (it != membersCache_.end() && now() < it->second.at.addMSecs(kMembersCacheMs)) {
            std::vector<RemoteDoc> copy = it->second.docs;  // co_return of an lvalue member would move out of the cache
            co_return copy;
        }
    }
    std::vector<RemoteDoc> docs;
    co_await fetchAllPages(path, [&docs](std::vector<RemoteDoc>& page) { std::move(page.begin(), page.end(), std::back_inserter(docs)); });
    // Reached only when every page has arrived; a failing page throws before this, so half a list
    // is never cached.
    if (members) membersCache_[key] = CacheEntry{now(), docs};
    co_return std::move(docs);
}

QCoro::Task<> FirebaseRest::listDocs(std::string path, std::function<void(std::vector<RemoteDoc>&)> each) {
    requirePath(path);
    if (endsWith(path, "/members")) {  // through the cache
        auto docs = co_await listDocs(path);
        // A members list comes in one call with all its documents, any other list in one call per
        // page. The callback may move the documents out: what it gets is a copy, not the cache
        // itself.
        each(docs);
        co_return;
    }
    co_await fetchAllPages(path, std::move(each));
}

// Pages reach `each` while later ones are still outstanding. If one of those fails the task throws
// after some documents were already delivered, so a caller may treat the list as complete only
// once the task has finished.
QCoro::Task<> FirebaseRest::fetchAllPages(std::string path, std::function<void(std::vector<RemoteDoc>&)> each) {
    std::optional<std::string> pageToken;
    while (true) {
        // With 700 documents and full pages this takes three requests: 300, 300 and 100.
        std::string url = docUrl(path) + "?pageSize=300";
        if (pageToken) url += "&pageToken=" + enc(*pageToken);
        // Asks for the raw bytes, because parsing them into a tree first would undo what
        // `ListingPage` saves.
        HttpResult r = co_await _authed("GET", url, std::nullopt, false);
        const std::string_view text(r.raw.constData(), static_cast<std::size_t>(r.raw.size()));
        if (r.status != 200) throw _err(r.status, parseJson(text));
        // Read as it arrives: the page's typed values go straight into its documents.
        ListingPage page;
        if (!Doc::sax_parse(text.begin(), text.end(), &page)) throw unreadable(r.status);
        // `text` is a view into these bytes and must not be used from here on. The documents hold
        // their own values, and the memory is free again before the callback runs.
        r.raw.clear();
        const Doc rest = page.take();  // the page without its documents
        pageToken = textOf(rest, "nextPageToken");
        each(page.docs);
        // The last page has no token or an empty one. An empty page in between does not end the
        // loop as long as it names a next one.
        if (!pageToken || pageToken->empty()) break;
    }
}

QCoro::Task<std::vector<RemoteDoc>> FirebaseRest::queryEquals(std::string parentPath, std::string collectionId, std::string field,
                                                              std::string value, std::string op) {
    requirePath(parentPath + "/" + collectionId);
    Doc from = Doc::object();
    from["collectionId"] = collectionId;
    Doc filter = Doc::object();
    filter["field"] = Doc::object();
    // Goes out as given, not through `fieldPathOf`: "a.b" means field b inside map a, and a key
    // with special characters has to arrive already quoted.
    filter["field"]["fieldPath"] = field;
    filter["op"] = op;
    filter["value"] = Doc::object();
    // The value is sent as text, so it matches text fields; "7" does not find a stored number 7.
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
    for (auto& e : *r.body) {
        if (!e.is_object()) continue;
        // The store also sends elements without a document, for instance one with just a read time
        // when nothing matches. They are skipped.
        auto d = e.find("document");
        if (d == e.end() || d->is_null()) continue;
        out.push_back(remoteFrom(*d, lastSegment(textOf(*d, "name").value_or(""))));
    }
    co_return out;
}

QCoro::Task<std::optional<std::string>> FirebaseRest::patchDoc(std::string path, Doc fields, std::optional<std::string> ifUpdateTime,
                                                               bool mustExist) {
    requirePath(path);
    // Counts the fields being sent, not the ones already stored, so the server can still refuse a
    // document that grows too large through this change.
    requireSize(path, fields);
    Doc body = Doc::object();
    body["fields"] = encodeFields(fields);
    // Cleared before the request and not after its success: if the answer is lost the write may
    // still have happened, and a cached list would then be out of date.
    membersCache_.clear();
    // Without a mask the store would replace the whole document: an empty change changes nothing.
    if (fields.empty()) co_return ifUpdateTime;
    std::string query;
    // The mask names the top-level keys, so other fields stay, while a map among the fields is
    // replaced as a whole. {"name":..., "Box A":...} gives
    // "updateMask.fieldPaths=name&updateMask.fieldPaths=%60Box%20A%60".
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!query.empty()) query += '&';
        query += "updateMask.fieldPaths=" + enc(fieldPathOf(it.key()));
    }
    // One condition at most is sent. A matching update time already implies that the document
    // exists, so it takes precedence over `mustExist`.
    if (ifUpdateTime)
        query += "&currentDocument.updateTime=" + enc(*ifUpdateTime);
    else if (mustExist)
        query += "&currentDocument.exists=true";
    HttpResult r = co_await _authed("PATCH", docUrl(path) + "?" + query, body);
    if (r.status != 200) throw _err(r.status, r.body);
    // None means the write went through but its time is unknown, because a refusal has thrown on
    // the line above.
    co_return r.body ? textOf(*r.body, "updateTime") : std::nullopt;
}

QCoro::Task<std::optional<std::string>> FirebaseRest::setDoc(std::string path, Doc data, std::optional<std::string> ifUpdateTime) {
    requirePath(path);
    requireSize(path, data);
    Doc body = Doc::object();
    body["fields"] = encodeFields(data);
    membersCache_.clear();
    // No mask is sent, so the document is replaced as a whole and stored fields missing from
    // `data` disappear. Without `ifUpdateTime` it is also created if it is not there yet.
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
    // The condition makes the server refuse the write if the id is already taken, so an existing
    // document is never overwritten.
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
    // A document that is already gone is what the caller wanted, so repeating a delete after a
    // lost answer succeeds.
    if (r.status != 200 && r.status != 404) throw _err(r.status, r.body);
}

QCoro::Task<std::vector<std::optional<std::string>>> FirebaseRest::commit(std::vector<CommitWrite> writes) {
    // The pointers lead into `writes`, which this coroutine owns until the inner commit has
    // finished. The vector must not be changed after this loop.
    std::vector<const CommitWrite*> each;
    each.reserve(writes.size());
    for (const auto& w : writes) each.push_back(&w);
    co_return co_await commit(std::move(each));
}

QCoro::Task<std::vector<std::optional<std::string>>> FirebaseRest::commit(std::vector<const CommitWrite*> writes) {
    // Room for the whole text at once (a typed value takes a few times its
    // stored bytes): growing it step by step copies it each time, and memory
    // is touched only as far as it is written.
    std::size_t room = 64;
    // All paths and sizes are checked before any text is built, so one bad write throws and none
    // of them is sent. A path of 20 bytes with 1,000 stored bytes reserves 512 + 20 + 4,000; this
    // is an estimate, and the text still grows if it needs more.
    for (const CommitWrite* w : writes) {
        requirePath(w->path);
        room += 512 + w->path.size() + (w->remove ? 0 : 4 * requireSize(w->path, w->data));
    }
    QByteArray body;
    body.reserve(static_cast<qsizetype>(room));
    body += R"({"writes":[)";
    TypedWriter<QByteArray> out(body);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const CommitWrite& w = *writes[i];
        if (i > 0) body += ',';
        // Neither branch closes the write's own brace, because the condition further down still
        // belongs inside it.
        if (w.remove) {
            body += R"({"delete":)";
            out.text(resourceName(w.path));
        } else {
            body += R"({"update":{"name":)";
            out.text(resourceName(w.path));
            body += R"(,"fields":)";
            out.fields(w.data, 0);
            body += '}';
            // Without a mask the update replaces the whole document, as `setDoc` does; with it
            // just the named fields change, as in `patchDoc`. The paths stand in JSON here and are
            // escaped as text, not percent-encoded.
            if (w.fieldsOnly) {
                body += R"(,"updateMask":{"fieldPaths":[)";
                bool first = true;
                for (auto it = w.data.begin(); it != w.data.end(); ++it) {
                    if (!first) body += ',';
                    first = false;
                    out.text(fieldPathOf(it.key()));
                }
                body += "]}";
            }
        }
        // The order decides when several are set: the update time first, then `mustNotExist`, then
        // `mustExist`.
        if (w.ifUpdateTime) {
            body += R"(,"currentDocument":{"updateTime":)";
            out.text(*w.ifUpdateTime);
            body += '}';
        } else if (w.mustNotExist) {
            body += R"(,"currentDocument":{"exists":false})";
        } else if (w.mustExist) {
            body += R"(,"currentDocument":{"exists":true})";
        }
        body += '}';
    }
    body += "]}";
    // Noted before the request is sent, so nothing after the wait has to read the caller's writes
    // through their pointers.
    std::vector<bool> removes;
    removes.reserve(writes.size());
    for (const CommitWrite* w : writes) removes.push_back(w->remove);
    membersCache_.clear();
    HttpResult r = co_await _authedText("POST", documentsRoot() + ":commit", std::move(body));
    if (r.status != 200) throw _err(r.status, r.body);
    // A write answered without its result is a lost answer: the caller cannot record it.
    std::vector<std::optional<std::string>> times;
    const Doc* results = r.body && r.body->is_object() ? field(*r.body, "writeResults") : nullptr;
    // Results are matched to writes by position, so the count has to agree: two results for three
    // writes could not be assigned. An empty commit has nothing to match and passes.
    if (!removes.empty() && (!results || !results->is_array() || results->size() != removes.size()))
        throw RestException(0, "Antwort des Servers nicht lesbar.", "UNREADABLE");
    for (std::size_t i = 0; i < removes.size(); ++i)
        times.push_back(removes[i] ? std::nullopt : textOf((*results)[i], "updateTime"));
    co_return times;
}

// Takes part in token renewal and the one repeat after a 401, but hands back the answer whatever
// its status. The caller has to check the status, since no exception reports a refusal here.
QCoro::Task<HttpResult> FirebaseRest::callFunction(std::string url, Doc body) {
    co_return co_await _authed("POST", url, std::move(body));
}

}  // namespace zelvori
