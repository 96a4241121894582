#include "cloud_emulator.h"

#include "tiles.h"

#include <charconv>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>
#include <cmath>
#include <optional>
#include <set>

namespace zelvori::emulator {

namespace {

const char* const kIdentity = "/identitytoolkit.googleapis.com/v1/accounts:";
const char* const kToken = "/securetoken.googleapis.com/v1/token";
const char* const kDocsPrefix = "/v1/projects/";
const char* const kFunctions = "/functions/";
const char* const kControl = "/__emulator/";
constexpr qint64 kIdTokenLifetimeMs = 3600 * 1000;
constexpr int kPbkdf2Rounds = 4096;

const std::set<std::string> kRoles = {"admin", "kennelmanager", "guide", "doghandler", "guidehandler", "vet", "other"};
// What a member may change on its own member document: the profile and the safety notice.
const char* const kOwnMemberKeys[] = {"licenseClass", "trailer", "firstAid", "firstAidUntil", "photo", "birthDate",
                                      "languages",    "contact", "email",    "noticeVersion", "noticeAt"};

// Written only by members with the breeding right (managers, or "breeding" in perms).
const std::set<std::string> kBreedingCollections = {"brPlans", "brMat", "brPreg", "brLit", "brPups", "brDocs"};

const char* const kDpaVersion = "1.0";
const char* const kDpaText =
    "# Auftragsverarbeitungsvertrag (AVV)\n"
    "## 1. Gegenstand\n"
    "Der Auftragsverarbeiter verarbeitet personenbezogene Daten des Kennelbetreibers ausschließlich für den Betrieb von Zelvori.\n"
    "## 2. Art der Daten\n"
    "| Kategorie | Beispiele |\n"
    "|---|---|\n"
    "| Mitarbeitende | Name, E-Mail, Rolle |\n"
    "| Kontakte | Name, Telefon |\n"
    "## 3. Pflichten\n"
    "- Vertraulichkeit aller Beschäftigten\n"
    "- **Technische und organisatorische Maßnahmen** nach Anlage 1\n";

std::string randomToken(int bytes = 24) {
    QByteArray b(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(b.begin(), b.end());
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string newUid() {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 28; ++i) s += digits[QRandomGenerator::system()->bounded(62)];
    return s;
}

std::string hashPassword(const std::string& password, const std::string& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(password), QByteArray::fromStdString(salt),
                                              kPbkdf2Rounds, 32)
        .toHex()
        .toStdString();
}

bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!seg.empty()) out.push_back(seg);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& segs, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && i < segs.size(); ++i) s += (i ? "/" : "") + segs[i];
    return s;
}

std::string microsText(qint64 micros) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "." + QString::number(micros % 1000000).rightJustified(6, '0').toStdString() +
           "Z";
}

// Update times compare as instants, so "....120000Z" and "....12Z" are the same.
std::optional<qint64> parseMicros(const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (t.size() < 20 || !t.endsWith('Z')) return std::nullopt;
    const QDateTime base = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!base.isValid()) return std::nullopt;
    QDateTime utc = base;
    utc.setTimeSpec(Qt::UTC);
    qint64 frac = 0;
    if (t[19] == '.') {
        QString digits = t.mid(20, t.size() - 21);
        bool ok = false;
        if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
        digits = digits.leftJustified(9, '0');
        frac = digits.toLongLong(&ok) / 1000;
        if (!ok) return std::nullopt;
    } else if (t.size() != 20) {
        return std::nullopt;
    }
    return utc.toMSecsSinceEpoch() * 1000 + frac;
}

HttpResponse json(int status, const Json& body) {
    HttpResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

const char* statusName(int code) {
    switch (code) {
    case 400: return "INVALID_ARGUMENT";
    case 401: return "UNAUTHENTICATED";
    case 403: return "PERMISSION_DENIED";
    case 404: return "NOT_FOUND";
    case 409: return "ABORTED";
    case 429: return "RESOURCE_EXHAUSTED";
    case 501: return "UNIMPLEMENTED";
    default: return "INTERNAL";
    }
}

// The document store's error body.
HttpResponse storeError(int code, const std::string& message, const std::string& status = {}) {
    Json e = Json::object();
    e["code"] = code;
    e["message"] = message;
    e["status"] = status.empty() ? statusName(code) : status;
    Json b = Json::object();
    b["error"] = e;
    return json(code, b);
}

// The identity service's error body: the code travels as the message.
HttpResponse identityError(const std::string& code, int status = 400) {
    Json err = Json::object();
    err["message"] = code;
    err["domain"] = "global";
    err["reason"] = "invalid";
    Json e = Json::object();
    e["code"] = status;
    e["message"] = code;
    e["errors"] = Json::array({err});
    Json b = Json::object();
    b["error"] = e;
    return json(status, b);
}

HttpResponse functionError(int status, const std::string& code) {
    Json b = Json::object();
    b["code"] = code;
    return json(status, b);
}

// Requests are parsed with a nesting limit: the parser copes with any depth,
// but copying, printing and the typed-value walks would run out of stack.
constexpr int kMaxDepth = 256;

bool tooDeep(const QByteArray& text) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The body as JSON; discarded when it is not JSON or nests too deep.
Json parseBody(const QByteArray& body) {
    if (tooDeep(body)) return Json(Json::value_t::discarded);
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// The document store's rule for a segment of a document name.
bool validSegment(const std::string& seg) {
    if (seg.empty() || seg.size() > 1500 || seg == "." || seg == "..") return false;
    if (!QByteArray::fromStdString(seg).isValidUtf8()) return false;
    for (unsigned char c : seg)
        if (c < 0x20 || c == 0x7F || c == '/') return false;
    // C1 controls, U+0080 to U+009F.
    for (size_t i = 0; i + 1 < seg.size(); ++i)
        if (static_cast<unsigned char>(seg[i]) == 0xC2 && static_cast<unsigned char>(seg[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(seg[i + 1]) <= 0x9F)
            return false;
    return true;
}

bool validPath(const std::string& path) {
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        if (!validSegment(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Names of query parameters and body members whose values the request log never shows.
bool isSecretName(const std::string& name) {
    std::string n;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto endsWith = [&](std::string_view tail) { return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0; };
    if (n == "key" || endsWith("apikey") || endsWith("authorization")) return true;
    if (endsWith("token") && !endsWith("pagetoken")) return true;  // page tokens only page
    for (const char* word : {"password", "passwd", "secret", "oobcode", "credential"})
        if (n.find(word) != std::string::npos) return true;
    return false;
}

void maskSecrets(Json& value, int depth = 0) {
    if (depth > kMaxDepth) {
        value = "***";
        return;
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretName(it.key()))
                it.value() = "***";
            else
                maskSecrets(it.value(), depth + 1);
        }
    } else if (value.is_array()) {
        for (auto& e : value) maskSecrets(e, depth + 1);
    }
}

const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string text(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v || v->is_null()) return {};
    return v->is_string() ? v->get<std::string>() : v->dump();
}

bool isTrue(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// The member document lists `perm` among its extra permissions.
bool hasPerm(const Json& memberDoc, const char* perm) {
    const Json* perms = member(memberDoc, "perms");
    if (!perms || !perms->is_array()) return false;
    for (const Json& p : *perms)
        if (p.is_string() && p.get<std::string>() == perm) return true;
    return false;
}

// A segment of a field path that may stand without back-quotes.
bool plainFieldName(std::string_view seg) {
    if (seg.empty() || (seg[0] >= '0' && seg[0] <= '9')) return false;
    for (char c : seg)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Field paths of masks and filters: dot-separated segments, each a plain name
// or quoted in back-quotes (with \` and \\ inside). Anything else, a bare
// "Box A-1" say, is no field path: none.
std::optional<std::vector<std::string>> parseFieldPath(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        std::string seg;
        if (i < path.size() && path[i] == '`') {
            ++i;
            bool closed = false;
            while (i < path.size()) {
                const char c = path[i++];
                if (c == '`') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i >= path.size() || (path[i] != '`' && path[i] != '\\')) return std::nullopt;
                    seg += path[i++];
                } else {
                    seg += c;
                }
            }
            if (!closed || seg.empty()) return std::nullopt;
        } else {
            const size_t dot = path.find('.', i);
            seg = path.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
            if (!plainFieldName(seg)) return std::nullopt;
            i += seg.size();
        }
        out.push_back(std::move(seg));
        if (i == path.size()) return out;
        if (path[i] != '.') return std::nullopt;
        ++i;
    }
}

// Only for paths already checked by parseFieldPath.
std::vector<std::string> fieldPathSegments(const std::string& path) { return parseFieldPath(path).value_or(std::vector<std::string>{path}); }

const Json* typedAt(const Json& fields, const std::vector<std::string>& segs) {
    const Json* cur = &fields;
    for (size_t i = 0; i < segs.size(); ++i) {
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(segs[i]);
        if (it == cur->end()) return nullptr;
        if (i + 1 == segs.size()) return &*it;
        const Json* map = member(*it, "mapValue");
        const Json* inner = map ? member(*map, "fields") : nullptr;
        if (!inner) return nullptr;
        cur = inner;
    }
    return nullptr;
}

void setTypedAt(Json& fields, const std::vector<std::string>& segs, const std::optional<Json>& value) {
    Json* cur = &fields;
    for (size_t i = 0; i + 1 < segs.size(); ++i) {
        Json& next = (*cur)[segs[i]];
        if (!next.is_object() || !next.contains("mapValue")) {
            if (!value) return;
            next = Json::object();
            next["mapValue"] = Json::object();
        }
        if (!next["mapValue"].contains("fields")) next["mapValue"]["fields"] = Json::object();
        cur = &next["mapValue"]["fields"];
    }
    if (value) {
        (*cur)[segs.back()] = *value;
    } else if (cur->is_object()) {
        cur->erase(segs.back());
    }
}

// ---------------------------------------------------------------------------
// Requests checked as the real document store checks them: a request it
// refuses is refused here too, so the tests see such a client fault.

constexpr size_t kMaxDocumentBytes = 1'048'576;

std::string unknownName(const std::string& name, const std::string& where) {
    return "Invalid JSON payload received. Unknown name \"" + name + "\" at '" + where + "': Cannot find field.";
}

// The first member of `obj` that its message does not declare, as the store words it.
std::optional<std::string> unknownMember(const Json& obj, std::initializer_list<std::string_view> known, const std::string& where) {
    if (!obj.is_object()) return "Invalid JSON payload received. Expected an object at '" + where + "'.";
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool found = false;
        for (std::string_view k : known) found = found || it.key() == k;
        if (!found) return unknownName(it.key(), where);
    }
    return std::nullopt;
}

// A whole text as one number, read as the C locale does whatever the
// process's is (no blanks, no "+", "." as the decimal point).
template <class Number>
std::optional<Number> emuNumberOf(std::string_view t) {
    Number v{};
    const auto [stop, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || stop != t.data() + t.size()) return std::nullopt;
    return v;
}

// An int64 written as text: an optional "-", then digits only.
std::optional<long long> int64Of(const std::string& t) { return emuNumberOf<long long>(t); }

bool int64Text(const Json& v) {
    if (v.is_number_integer()) return true;
    return v.is_string() && int64Of(v.get_ref<const std::string&>());
}

// What is wrong with a typed value, or none. `inArray`: it is an element of an array.
std::optional<std::string> valueProblem(const Json& v, const std::string& where, bool inArray, int depth) {
    if (depth > kMaxDepth) return "Invalid value at '" + where + "': nested too deep";
    if (!v.is_object()) return "Invalid value at '" + where + "': a value is an object with one kind";
    if (v.empty()) return "Invalid value at '" + where + "': the value has no kind";
    std::string kind;
    for (auto it = v.begin(); it != v.end(); ++it) {
        static const std::set<std::string> kinds = {"nullValue",   "booleanValue",   "integerValue", "doubleValue",
                                                    "timestampValue", "stringValue", "bytesValue",   "referenceValue",
                                                    "geoPointValue",  "arrayValue",  "mapValue"};
        if (!kinds.count(it.key())) return unknownName(it.key(), where);
        if (!kind.empty()) return "Invalid JSON payload received. Oneof field 'value_type' is already set. Cannot set '" + it.key() + "'";
        kind = it.key();
    }
    const Json& x = v.begin().value();
    auto wrong = [&](const char* type) { return "Invalid value at '" + where + "." + kind + "' (" + type + "), " + x.dump(); };
    if (kind == "nullValue") {
        if (!x.is_null() && x != "NULL_VALUE") return wrong("TYPE_ENUM");
    } else if (kind == "booleanValue") {
        if (!x.is_boolean()) return wrong("TYPE_BOOL");
    } else if (kind == "integerValue") {
        if (!int64Text(x)) return wrong("TYPE_INT64");
    } else if (kind == "doubleValue") {
        if (!x.is_number() && x != "NaN" && x != "Infinity" && x != "-Infinity") return wrong("TYPE_DOUBLE");
    } else if (kind == "geoPointValue") {
        if (auto bad = unknownMember(x, {"latitude", "longitude"}, where + ".geoPointValue")) return bad;
    } else if (kind == "arrayValue") {
        if (inArray) return "Invalid value at '" + where + "': an array value cannot directly contain another array value";
        if (auto bad = unknownMember(x, {"values"}, where + ".arrayValue")) return bad;
        if (const Json* values = member(x, "values")) {
            if (!values->is_array()) return wrong("TYPE_MESSAGE");
            for (size_t i = 0; i < values->size(); ++i)
                if (auto bad = valueProblem((*values)[i], where + ".arrayValue.values[" + std::to_string(i) + "]", true, depth + 1)) return bad;
        }
    } else if (kind == "mapValue") {
        if (auto bad = unknownMember(x, {"fields"}, where + ".mapValue")) return bad;
        if (const Json* fields = member(x, "fields")) {
            if (!fields->is_object()) return wrong("TYPE_MESSAGE");
            for (auto it = fields->begin(); it != fields->end(); ++it)
                if (auto bad = valueProblem(it.value(), where + ".mapValue.fields[" + it.key() + "]", false, depth + 1)) return bad;
        }
    } else if (!x.is_string()) {
        return wrong("TYPE_STRING");
    }
    return std::nullopt;
}

std::optional<std::string> fieldsProblem(const Json& fields, const std::string& where) {
    if (!fields.is_object()) return "Invalid value at '" + where + "': fields are a map";
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (auto bad = valueProblem(it.value(), where + "[" + it.key() + "]", false, 1)) return bad;
    return std::nullopt;
}

// A document as a request body carries it (`where` names it in the message).
std::optional<std::string> documentProblem(const Json& doc, const std::string& where) {
    if (auto bad = unknownMember(doc, {"name", "fields", "createTime", "updateTime"}, where)) return bad;
    if (const Json* f = member(doc, "fields")) return fieldsProblem(*f, where + ".fields");
    return std::nullopt;
}

std::optional<std::string> fieldPathProblem(const Json& path) {
    const std::string p = path.is_string() ? path.get<std::string>() : path.dump();
    if (!path.is_string() || !parseFieldPath(p))
        return "Invalid field path \"" + p + "\": a name other than letters, digits and \"_\" (not starting with a digit) is quoted in back-quotes";
    return std::nullopt;
}

// The store's size of a typed value: texts by their bytes plus one, numbers eight bytes.
size_t typedSize(const Json& v, int depth = 0) {
    if (!v.is_object() || v.empty() || depth > kMaxDepth) return 1;
    const std::string& kind = v.begin().key();
    const Json& x = v.begin().value();
    if (kind == "stringValue" || kind == "bytesValue" || kind == "referenceValue") return (x.is_string() ? x.get<std::string>().size() : 0) + 1;
    if (kind == "integerValue" || kind == "doubleValue" || kind == "timestampValue") return 8;
    if (kind == "geoPointValue") return 16;
    size_t n = 0;
    if (kind == "arrayValue") {
        if (const Json* values = member(x, "values"); values && values->is_array())
            for (const Json& e : *values) n += typedSize(e, depth + 1);
        return n;
    }
    if (kind == "mapValue") {
        if (const Json* f = member(x, "fields"); f && f->is_object())
            for (auto it = f->begin(); it != f->end(); ++it) n += it.key().size() + 1 + typedSize(it.value(), depth + 1);
        return n;
    }
    return 1;  // null, boolean
}

// The size the store counts for a document: its name, its fields and 32 bytes.
size_t documentSize(const std::string& path, const Json& fields) {
    size_t n = 16 + 32;
    for (const auto& seg : split(path)) n += seg.size() + 1;
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) n += it.key().size() + 1 + typedSize(it.value());
    return n;
}

std::optional<std::string> sizeProblem(const std::string& name, const std::string& path, const Json& fields) {
    const size_t n = documentSize(path, fields);
    if (n <= kMaxDocumentBytes) return std::nullopt;
    return "Document '" + name + "' cannot be written because its size (" + std::to_string(n) +
           " bytes) exceeds the maximum allowed size of 1,048,576 bytes.";
}

std::optional<std::string> filterProblem(const Json& f, const std::string& where, int depth) {
    if (depth > kMaxDepth) return "Invalid query: filters nested too deep";
    if (auto bad = unknownMember(f, {"compositeFilter", "fieldFilter", "unaryFilter"}, where)) return bad;
    if (const Json* cf = member(f, "compositeFilter")) {
        if (auto bad = unknownMember(*cf, {"op", "filters"}, where + ".compositeFilter")) return bad;
        if (const Json* fs = member(*cf, "filters"); fs && fs->is_array())
            for (size_t i = 0; i < fs->size(); ++i)
                if (auto bad = filterProblem((*fs)[i], where + ".compositeFilter.filters[" + std::to_string(i) + "]", depth + 1)) return bad;
    }
    for (const char* kind : {"fieldFilter", "unaryFilter"}) {
        const Json* ff = member(f, kind);
        if (!ff) continue;
        const std::string at = where + "." + kind;
        if (auto bad = std::string(kind) == "fieldFilter" ? unknownMember(*ff, {"field", "op", "value"}, at) : unknownMember(*ff, {"field", "op"}, at))
            return bad;
        if (const Json* field = member(*ff, "field")) {
            if (auto bad = unknownMember(*field, {"fieldPath"}, at + ".field")) return bad;
            if (auto bad = fieldPathProblem(field->contains("fieldPath") ? (*field)["fieldPath"] : Json(""))) return bad;
        }
        if (const Json* value = member(*ff, "value"))
            if (auto bad = valueProblem(*value, at + ".value", false, depth + 1)) return bad;
    }
    return std::nullopt;
}

// A runQuery body: the members the store declares, field paths and values as in writes.
std::optional<std::string> queryProblem(const Json& body) {
    if (auto bad = unknownMember(body, {"structuredQuery", "transaction", "newTransaction", "readTime", "explainOptions"}, "")) return bad;
    const Json* q = member(body, "structuredQuery");
    if (!q) return std::nullopt;
    if (auto bad = unknownMember(*q, {"select", "from", "where", "orderBy", "startAt", "endAt", "offset", "limit", "findNearest"}, "structured_query"))
        return bad;
    if (const Json* from = member(*q, "from"); from && from->is_array())
        for (const Json& c : *from)
            if (auto bad = unknownMember(c, {"collectionId", "allDescendants"}, "structured_query.from")) return bad;
    if (const Json* where = member(*q, "where"))
        if (auto bad = filterProblem(*where, "structured_query.where", 1)) return bad;
    return std::nullopt;
}

bool sameJson(const Json& a, const Json& b) { return a.dump() == b.dump(); }

// Plain fields of a stored document, keys sorted so comparisons ignore order.
nlohmann::json sortedPlain(const Json& typed) { return nlohmann::json::parse(fieldsFromTyped(typed).dump()); }


constexpr const char* kForecastPath = "/weatherapi/locationforecast/2.0/complete";
constexpr const char* kTilesPrefix = "/tiles/";

// A steady pseudo-random number in [0, 1) for one day and position, so a
// repeated request gives the same forecast.
double forecastNoise(qint64 dayIndex, double lat, double lon, int salt) {
    quint64 h = quint64(dayIndex) * 0x9E3779B97F4A7C15ull ^ quint64(qint64(std::lround(lat * 100))) * 0xC2B2AE3D27D4EB4Full ^
                quint64(qint64(std::lround(lon * 100))) * 0x165667B19E3779F9ull ^ quint64(salt) * 0x27D4EB2F165667C5ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return double(h >> 11) / double(1ull << 53);
}

double oneDecimal(double v) { return std::round(v * 10.0) / 10.0; }

// A point forecast in the shape of the real service's "complete" answer:
// hourly for 60 hours from the current hour, then every 6 hours, reaching 9
// days and a bit ahead. Temperatures follow latitude, season and the hour;
// wind and precipitation change by the day.
Json generatedForecast(double lat, double lon, qint64 nowMs) {
    const qint64 hourMs = 3600 * 1000;
    const qint64 start = nowMs / hourMs * hourMs;
    const qint64 end = start + (9 * 24 + 12) * hourMs;
    Json series = Json::array();
    for (qint64 t = start; t <= end;) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
        const qint64 day = t / (24 * hourMs);
        const double doy = at.date().dayOfYear();
        const double season = (lat >= 0 ? 1 : -1) * std::sin(2 * M_PI * (doy - 105) / 365.0);
        const double solarHour = std::fmod(at.time().hour() + lon / 15.0 + 24.0, 24.0);
        const double temp = 14 - 0.4 * std::abs(lat) + 11 * season + 4 * std::sin(2 * M_PI * (solarHour - 9) / 24.0) +
                            6 * (forecastNoise(day, lat, lon, 1) - 0.5);
        const double wind = 0.5 + 9 * forecastNoise(day, lat, lon, 2) * (0.6 + 0.4 * forecastNoise(t / hourMs, lat, lon, 3));
        const bool wet = forecastNoise(day, lat, lon, 4) > 0.55;
        const bool hourly = t < start + 60 * hourMs;
        const double amount = wet ? oneDecimal(forecastNoise(t / hourMs, lat, lon, 5) * (hourly ? 1.2 : 5.0)) : 0.0;
        const std::string symbol = amount <= 0 ? (forecastNoise(day, lat, lon, 6) > 0.5 ? "partlycloudy_day" : "cloudy")
                                   : temp < 0.5 ? "snow" : "rain";
        Json details = Json::object();
        details["air_pressure_at_sea_level"] = 1013.2;
        details["air_temperature"] = oneDecimal(temp);
        details["relative_humidity"] = 80.0;
        details["wind_from_direction"] = oneDecimal(360 * forecastNoise(day, lat, lon, 7));
        details["wind_speed"] = oneDecimal(wind);
        Json period = Json::object();
        period["summary"] = Json{{"symbol_code", symbol}};
        period["details"] = Json{{"precipitation_amount", amount}};
        Json data = Json::object();
        data["instant"] = Json{{"details", details}};
        data[hourly ? "next_1_hours" : "next_6_hours"] = period;
        Json entry = Json::object();
        entry["time"] = at.toString(Qt::ISODate).toStdString();
        entry["data"] = data;
        series.push_back(entry);
        // After the hourly part the steps fall on 00, 06, 12 and 18 UTC.
        t = hourly ? t + hourMs : (t / (6 * hourMs) + 1) * 6 * hourMs;
    }
    Json meta = Json::object();
    meta["updated_at"] = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC).toString(Qt::ISODate).toStdString();
    meta["units"] = Json{{"air_temperature", "celsius"}, {"precipitation_amount", "mm"}, {"wind_speed", "m/s"}};
    Json out = Json::object();
    out["type"] = "Feature";
    out["geometry"] = Json{{"type", "Point"}, {"coordinates", Json::array({lon, lat, 0})}};
    out["properties"] = Json{{"meta", meta}, {"timeseries", series}};
    return out;
}

// lat/lon of a forecast request: numbers within the earth's range.
std::optional<double> coordinate(const QString& text, double limit) {
    const auto v = emuNumberOf<double>(text.trimmed().toStdString());
    if (!v || !std::isfinite(*v) || std::abs(*v) > limit) return std::nullopt;
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Typed values

Json toTyped(const Json& v) {
    Json out = Json::object();
    switch (v.type()) {
    case Json::value_t::null: out["nullValue"] = nullptr; break;
    case Json::value_t::boolean: out["booleanValue"] = v.get<bool>(); break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: out["integerValue"] = v.dump(); break;
    case Json::value_t::number_float: out["doubleValue"] = v.get<double>(); break;
    case Json::value_t::string: out["stringValue"] = v; break;
    case Json::value_t::array: {
        Json values = Json::array();
        for (const auto& e : v) values.push_back(toTyped(e));
        out["arrayValue"] = Json::object();
        if (!values.empty()) out["arrayValue"]["values"] = values;
        break;
    }
    case Json::value_t::object:
        out["mapValue"] = Json::object();
        if (!v.empty()) out["mapValue"]["fields"] = fieldsToTyped(v);
        break;
    default: out["nullValue"] = nullptr; break;
    }
    return out;
}

Json fromTyped(const Json& t) {
    if (!t.is_object() || t.empty()) return nullptr;
    const std::string kind = t.begin().key();
    const Json& v = t.begin().value();
    if (kind == "stringValue" || kind == "timestampValue" || kind == "referenceValue" || kind == "bytesValue") return v;
    if (kind == "integerValue") {
        const auto n = int64Of(v.is_string() ? v.get<std::string>() : v.dump());
        return n ? Json(*n) : Json(nullptr);
    }
    if (kind == "doubleValue") return v.is_number() ? Json(v.get<double>()) : Json(nullptr);
    if (kind == "booleanValue") return v;
    if (kind == "arrayValue") {
        Json out = Json::array();
        if (const Json* values = member(v, "values"))
            for (const auto& e : *values) out.push_back(fromTyped(e));
        return out;
    }
    if (kind == "mapValue") {
        const Json* f = member(v, "fields");
        return f ? fieldsFromTyped(*f) : Json::object();
    }
    return nullptr;
}

Json fieldsToTyped(const Json& plain) {
    Json out = Json::object();
    if (plain.is_object())
        for (auto it = plain.begin(); it != plain.end(); ++it) out[it.key()] = toTyped(it.value());
    return out;
}

Json fieldsFromTyped(const Json& typed) {
    Json out = Json::object();
    if (typed.is_object())
        for (auto it = typed.begin(); it != typed.end(); ++it) out[it.key()] = fromTyped(it.value());
    return out;
}

// A tiny PDF: catalog, one page, Helvetica, one text object.
QByteArray simplePdf(const std::vector<std::string>& lines) {
    QByteArray content = "BT /F1 12 Tf 56 780 Td 16 TL\n";
    for (const auto& line : lines) {
        QByteArray esc;
        for (unsigned char c : QString::fromStdString(line).toLatin1()) {
            if (c == '(' || c == ')' || c == '\\') {
                esc += '\\';
                esc += static_cast<char>(c);
            } else if (c < 32 || c > 126) {
                esc += '\\' + QByteArray::number(c, 8).rightJustified(3, '0');
            } else {
                esc += static_cast<char>(c);
            }
        }
        content += "(" + esc + ") Tj T*\n";
    }
    content += "ET";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// ---------------------------------------------------------------------------

CloudEmulator::CloudEmulator(Options options, QObject* parent)
    : QObject(parent), apiKey_(std::move(options.apiKey)), dataFile_(options.dataFile), controlToken_(randomToken(24)) {
    load();
    if (!options.controlTokenFile.isEmpty()) {
        QSaveFile f(options.controlTokenFile);
        if (f.open(QIODevice::WriteOnly)) {
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            f.write(QByteArray::fromStdString(controlToken_));
            f.commit();
        }
    }
}

CloudEmulator::~CloudEmulator() = default;

qint64 CloudEmulator::nowMs() const { return QDateTime::currentMSecsSinceEpoch() + faults.clockOffsetMs; }

std::string CloudEmulator::nowText() const { return microsText(nowMs() * 1000); }

std::string CloudEmulator::nextUpdateTime() {
    lastMicros_ = std::max(lastMicros_ + 1, nowMs() * 1000);
    return microsText(lastMicros_);
}

void CloudEmulator::reset() {
    faults = Faults();
    accounts_.clear();
    idTokens_.clear();
    refreshTokens_.clear();
    docs_.clear();
    log_ = Json::array();
    mails_.clear();
    injected_.clear();
    save();
}

std::string CloudEmulator::createAccount(const std::string& email, const std::string& password, const std::string& uid) {
    Account& a = accounts_[lower(email)];
    if (a.uid.empty()) a.uid = uid.empty() ? newUid() : uid;
    a.email = email;
    a.salt = randomToken(16);
    a.hash = hashPassword(password, a.salt);
    a.failed = 0;
    save();
    return a.uid;
}

void CloudEmulator::seed(const std::string& path, const Json& plainFields) {
    const std::string t = nextUpdateTime();
    Stored& s = docs_[path];
    if (s.createTime.empty()) s.createTime = t;
    s.updateTime = t;
    s.fields = fieldsToTyped(plainFields);
    save();
}

std::optional<Json> CloudEmulator::doc(const std::string& path) const {
    auto it = docs_.find(path);
    if (it == docs_.end()) return std::nullopt;
    return fieldsFromTyped(it->second.fields);
}

std::optional<std::string> CloudEmulator::updateTime(const std::string& path) const {
    auto it = docs_.find(path);
    if (it == docs_.end()) return std::nullopt;
    return it->second.updateTime;
}

Json CloudEmulator::docs(const std::string& prefix) const {
    Json out = Json::object();
    for (const auto& [path, s] : docs_)
        if (path.rfind(prefix, 0) == 0) out[path] = fieldsFromTyped(s.fields);
    return out;
}

void CloudEmulator::expireIdTokens(const std::string& uid) {
    for (auto& [tok, t] : idTokens_)
        if (uid.empty() || t.uid == uid) t.expiresMs = 0;
}

void CloudEmulator::revokeRefreshTokens(const std::string& uid) {
    for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();) {
        if (uid.empty() || it->second.uid == uid) {
            it = refreshTokens_.erase(it);
        } else {
            ++it;
        }
    }
    save();
}

void CloudEmulator::ageSignIns(qint64 seconds) {
    for (auto& [tok, t] : idTokens_) t.authMs -= seconds * 1000;
    for (auto& [tok, t] : refreshTokens_) t.authMs -= seconds * 1000;
}

// ---------------------------------------------------------------------------

void CloudEmulator::logRequest(const HttpRequest& r) {
    // Texts go in as valid UTF-8 (the log is JSON and printed later), secrets masked wherever they appear.
    auto safe = [](const QByteArray& bytes) { return QString::fromUtf8(bytes).toStdString(); };
    Json e = Json::object();
    e["method"] = safe(r.method);
    e["path"] = r.path.toStdString();
    Json q = Json::array();
    QByteArray raw;
    for (const auto& [k, v] : r.query) {
        const std::string name = k.toStdString();
        q.push_back(Json::array({name, isSecretName(name) ? std::string("***") : v.toStdString()}));
    }
    for (const QByteArray& part : r.rawQuery.split('&')) {
        if (part.isEmpty()) continue;
        if (!raw.isEmpty()) raw += '&';
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        QByteArray decodedName = name;
        decodedName.replace('+', ' ');
        raw += isSecretName(QByteArray::fromPercentEncoding(decodedName).toStdString()) ? name + "=***" : part;
    }
    e["query"] = q;
    e["rawQuery"] = safe(raw);
    e["auth"] = !r.header("authorization").isEmpty();
    if (r.tls) e["tls"] = true;
    if (r.tls || r.path.startsWith(QLatin1String(kTilesPrefix))) e["userAgent"] = safe(r.header("user-agent"));
    Json body = parseBody(r.body);
    if (body.is_discarded()) {
        e["body"] = r.body.isEmpty() ? Json(nullptr) : Json("<" + std::to_string(r.body.size()) + " bytes>");
    } else {
        maskSecrets(body);
        e["body"] = std::move(body);
    }
    log_.push_back(std::move(e));
}

namespace {

bool isDocumentWrite(const HttpRequest& r) {
    if (!r.rawPath.startsWith(kDocsPrefix)) return false;
    return r.method == "PATCH" || r.method == "DELETE" || (r.method == "POST" && r.path.endsWith(QLatin1String(":commit")));
}

}  // namespace

// One fault of the chaos setting for this request, or "" for none.
std::string CloudEmulator::drawChaos(const HttpRequest& r, bool write) {
    const Chaos& c = faults.chaos;
    if (!c.on() || !r.rawPath.startsWith(kDocsPrefix)) return {};
    if (chaosSeed_ != c.seed) {
        chaosRng_.seed(c.seed);
        chaosSeed_ = c.seed;
    }
    const bool precondition = write && (!r.queryValue("currentDocument.updateTime").isEmpty() || r.body.contains("\"updateTime\""));
    const std::pair<const char*, double> kinds[] = {
        {"refuse", c.refuse},
        {"quota", c.quota},
        {"serverError", c.serverError},
        {"race", precondition ? c.race : 0.0},
        {"dropAfterApply", write ? c.dropAfterApply : 0.0},
        {"hang", c.hang},
    };
    double roll = std::uniform_real_distribution<double>(0.0, 1.0)(chaosRng_);
    for (const auto& [name, p] : kinds) {
        if (roll < p) {
            ++injected_[name];
            return name;
        }
        roll -= p;
    }
    return {};
}

HttpResponse CloudEmulator::handle(const HttpRequest& r) {
    if (r.path.startsWith(QLatin1String(kControl))) {
        if (!r.loopback) return storeError(403, "control interface is local only");
        // A web page in the user's browser can send simple cross-origin requests
        // to 127.0.0.1, but never without an Origin header or with our token.
        if (!r.header("origin").isEmpty()) return storeError(403, "control interface refuses browser requests");
        if (controlToken_.empty() || !sameSecret(r.header("x-emulator-token").toStdString(), controlToken_))
            return storeError(403, "control token missing or wrong");
        return control(r);
    }
    logRequest(r);
    const size_t logged = log_.size() - 1;
    // The answer's status joins its request in the log (0: no answer).
    auto answered = [&](HttpResponse resp) {
        if (logged < log_.size()) log_[logged]["status"] = resp.drop || resp.cut || resp.hang ? 0 : resp.status;
        return resp;
    };
    const bool write = isDocumentWrite(r);
    const std::string chaos = drawChaos(r, write);
    if (faults.refuse || chaos == "refuse") {
        HttpResponse drop;
        drop.drop = true;
        return answered(drop);
    }
    if (chaos == "quota") return answered(storeError(429, "Quota exceeded.", "RESOURCE_EXHAUSTED"));
    if (chaos == "serverError") return answered(storeError(500, "Internal error encountered.", "INTERNAL"));
    raceNext_ = chaos == "race";
    HttpResponse resp;
    bool fixed = false;
    const std::string path = r.path.toStdString();
    const std::string method = r.method.toStdString();
    for (const Fault& f : faults.fixed) {
        if ((f.method.empty() || f.method == method) && path.find(f.path) != std::string::npos) {
            resp.status = f.status;
            resp.body = QByteArray::fromStdString(f.body);
            resp.contentType = QByteArray::fromStdString(f.contentType);
            fixed = true;
            break;
        }
    }
    if (!fixed) resp = route(r);
    raceNext_ = false;
    for (const Fault& f : faults.slow) {
        if ((f.method.empty() || f.method == method) && path.find(f.path) != std::string::npos) {
            resp.delayMs = f.delayMs;
            resp.hang = f.hang;
            break;
        }
    }
    // The write has happened; only its answer goes missing.
    if (write && faults.dropNextWrites > 0) {
        --faults.dropNextWrites;
        resp.cut = true;
    }
    if (chaos == "dropAfterApply") resp.cut = true;
    if (chaos == "hang") resp.hang = true;
    return answered(resp);
}

HttpResponse CloudEmulator::route(const HttpRequest& r) {
    const QString path = r.path;
    if (path.startsWith(QLatin1String(kIdentity))) {
        if (r.method != "POST") return identityError("METHOD_NOT_ALLOWED", 404);
        return identity(r, path.mid(int(strlen(kIdentity))));
    }
    if (path == QLatin1String(kToken)) {
        if (r.method != "POST") return identityError("METHOD_NOT_ALLOWED", 404);
        return token(r);
    }
    if (r.rawPath.startsWith(kDocsPrefix)) {
        // /v1/projects/<p>/databases/(default)/documents<rest>
        const QByteArray after = r.rawPath.mid(qsizetype(strlen(kDocsPrefix)));
        const qsizetype slash = after.indexOf('/');
        const QByteArray marker = "/databases/(default)/documents";
        if (slash > 0 && after.mid(slash).startsWith(marker)) {
            const std::string project = QUrl::fromPercentEncoding(after.left(slash)).toStdString();
            return documents(r, project, after.mid(slash + marker.size()));
        }
        return storeError(404, "Not found");
    }
    if (path.startsWith(QLatin1String(kFunctions)) && r.method == "POST") return function(r, path.mid(int(strlen(kFunctions))));
    // The weather forecast answers over TLS only, as the real service does.
    if (path == QLatin1String(kForecastPath)) {
        if (!r.tls) return storeError(403, "https only");
        if (r.method != "GET") return storeError(405, "Method not allowed");
        const auto lat = coordinate(r.queryValue(QStringLiteral("lat")), 90);
        const auto lon = coordinate(r.queryValue(QStringLiteral("lon")), 180);
        if (!lat || !lon) return storeError(400, "lat and lon are required");
        return json(200, generatedForecast(*lat, *lon, nowMs()));
    }
    // The map tiles' stand-in, over plain HTTP and TLS alike; browsers may cache them for a day.
    if (path.startsWith(QLatin1String(kTilesPrefix))) {
        if (r.method != "GET") return storeError(405, "Method not allowed");
        const auto tile = tileAddress(path);
        if (!tile) return storeError(404, "Not found");
        HttpResponse t;
        t.contentType = "image/png";
        t.body = generatedTile(*tile);
        t.headers.emplace_back("Cache-Control", "public, max-age=86400");
        return t;
    }
    if (path == QLatin1String("/update.json") && r.method == "GET") {
        HttpResponse u;
        u.status = faults.updateStatus;
        u.body = QByteArray::fromStdString(faults.updateBody);
        return u;
    }
    return storeError(404, "Not found");
}

// ---------------------------------------------------------------------------
// Identity

Json CloudEmulator::session(const Account& a) {
    const std::string id = randomToken(), refresh = randomToken(32);
    idTokens_[id] = Token{a.uid, nowMs() + kIdTokenLifetimeMs, nowMs()};
    refreshTokens_[refresh] = Token{a.uid, 0, nowMs()};
    save();
    Json b = Json::object();
    b["kind"] = "identitytoolkit#VerifyPasswordResponse";
    b["localId"] = a.uid;
    b["email"] = a.email;
    b["displayName"] = "";
    b["idToken"] = id;
    b["registered"] = true;
    b["refreshToken"] = refresh;
    b["expiresIn"] = std::to_string(kIdTokenLifetimeMs / 1000);
    return b;
}

HttpResponse CloudEmulator::identity(const HttpRequest& r, const QString& call) {
    if (apiKey_.empty() || !sameSecret(r.queryValue("key").toStdString(), apiKey_)) {
        Json e = Json::object();
        e["code"] = 400;
        e["message"] = "API key not valid. Please pass a valid API key.";
        e["status"] = "INVALID_ARGUMENT";
        Json b = Json::object();
        b["error"] = e;
        return json(400, b);
    }
    const Json body = parseBody(r.body);
    if (!body.is_object()) return identityError("INVALID_JSON");
    const std::string email = text(body, "email");
    const std::string password = text(body, "password");

    if (call == "signUp") {
        if (email.empty()) return identityError("MISSING_EMAIL");
        if (email.find('@') == std::string::npos || email.find(' ') != std::string::npos) return identityError("INVALID_EMAIL");
        if (password.empty()) return identityError("MISSING_PASSWORD");
        if (accounts_.count(lower(email))) return identityError("EMAIL_EXISTS");
        if (QString::fromStdString(password).size() < 6) return identityError("WEAK_PASSWORD : Password should be at least 6 characters");
        createAccount(email, password);
        Json b = session(accounts_[lower(email)]);
        b["kind"] = "identitytoolkit#SignupNewUserResponse";
        return json(200, b);
    }
    if (call == "signInWithPassword") {
        if (email.empty()) return identityError("INVALID_EMAIL");
        if (password.empty()) return identityError("MISSING_PASSWORD");
        auto it = accounts_.find(lower(email));
        if (it == accounts_.end()) return identityError(faults.legacyAuthErrors ? "EMAIL_NOT_FOUND" : "INVALID_LOGIN_CREDENTIALS");
        Account& a = it->second;
        if (a.failed >= faults.maxFailedSignIns)
            return identityError("TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled due to many failed login attempts.");
        if (!sameSecret(hashPassword(password, a.salt), a.hash)) {
            ++a.failed;
            return identityError(faults.legacyAuthErrors ? "INVALID_PASSWORD" : "INVALID_LOGIN_CREDENTIALS");
        }
        a.failed = 0;
        return json(200, session(a));
    }
    if (call == "sendOobCode") {
        if (text(body, "requestType") != "PASSWORD_RESET") return identityError("INVALID_REQ_TYPE");
        if (email.empty()) return identityError("MISSING_EMAIL");
        if (!accounts_.count(lower(email)) && faults.legacyAuthErrors) return identityError("EMAIL_NOT_FOUND");
        mails_.push_back(email);
        Json b = Json::object();
        b["kind"] = "identitytoolkit#GetOobConfirmationCodeResponse";
        b["email"] = email;
        return json(200, b);
    }
    if (call == "delete") {
        auto t = idTokens_.find(text(body, "idToken"));
        if (t == idTokens_.end() || t->second.expiresMs <= nowMs()) return identityError("INVALID_ID_TOKEN");
        if (nowMs() - t->second.authMs >= faults.maxSignInAgeSec * 1000) return identityError("CREDENTIAL_TOO_OLD_LOGIN_AGAIN");
        const std::string uid = t->second.uid;
        for (auto it = accounts_.begin(); it != accounts_.end(); ++it) {
            if (it->second.uid == uid) {
                accounts_.erase(it);
                break;
            }
        }
        for (auto it = idTokens_.begin(); it != idTokens_.end();) it = it->second.uid == uid ? idTokens_.erase(it) : std::next(it);
        for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();) it = it->second.uid == uid ? refreshTokens_.erase(it) : std::next(it);
        save();
        Json b = Json::object();
        b["kind"] = "identitytoolkit#DeleteAccountResponse";
        return json(200, b);
    }
    return identityError("OPERATION_NOT_ALLOWED", 404);
}

HttpResponse CloudEmulator::token(const HttpRequest& r) {
    if (apiKey_.empty() || !sameSecret(r.queryValue("key").toStdString(), apiKey_)) {
        Json e = Json::object();
        e["code"] = 400;
        e["message"] = "API key not valid. Please pass a valid API key.";
        e["status"] = "INVALID_ARGUMENT";
        Json b = Json::object();
        b["error"] = e;
        return json(400, b);
    }
    const Json body = parseBody(r.body);
    if (!body.is_object()) return identityError("INVALID_JSON");
    if (text(body, "grant_type") != "refresh_token") return identityError("INVALID_GRANT_TYPE");
    const std::string refresh = text(body, "refresh_token");
    if (refresh.empty()) return identityError("MISSING_REFRESH_TOKEN");
    auto it = refreshTokens_.find(refresh);
    if (it == refreshTokens_.end()) return identityError("INVALID_REFRESH_TOKEN");
    bool known = false;
    for (const auto& [mail, a] : accounts_) known = known || a.uid == it->second.uid;
    if (!known) return identityError("USER_NOT_FOUND");
    const std::string id = randomToken();
    idTokens_[id] = Token{it->second.uid, nowMs() + kIdTokenLifetimeMs, it->second.authMs};
    Json b = Json::object();
    b["access_token"] = id;
    b["expires_in"] = std::to_string(kIdTokenLifetimeMs / 1000);
    b["token_type"] = "Bearer";
    b["refresh_token"] = refresh;
    b["id_token"] = id;
    b["user_id"] = it->second.uid;
    b["project_id"] = "local";
    return json(200, b);
}

std::optional<std::string> CloudEmulator::caller(const HttpRequest& r) const {
    const QByteArray h = r.header("authorization");
    if (!h.startsWith("Bearer ")) return std::nullopt;
    auto it = idTokens_.find(h.mid(7).trimmed().toStdString());
    if (it == idTokens_.end() || it->second.expiresMs <= nowMs()) return std::nullopt;
    return it->second.uid;
}

// ---------------------------------------------------------------------------
// Documents

std::string CloudEmulator::docName(const std::string& project, const std::string& path) const {
    return "projects/" + project + "/databases/(default)/documents/" + path;
}

Json CloudEmulator::docJson(const std::string& project, const std::string& path, const Stored& s) const {
    Json d = Json::object();
    d["name"] = docName(project, path);
    if (!s.fields.empty()) d["fields"] = s.fields;
    d["createTime"] = s.createTime;
    d["updateTime"] = s.updateTime;
    return d;
}

HttpResponse CloudEmulator::documents(const HttpRequest& r, const std::string& project, const QByteArray& rest) {
    const auto uid = caller(r);
    if (!uid) return storeError(401, "Request had invalid authentication credentials. Expected OAuth 2 access token.", "UNAUTHENTICATED");
    if (faults.quota) return storeError(429, "Quota exceeded.", "RESOURCE_EXHAUSTED");

    // "<path>:verb" — the verb is only recognised unencoded, so ids may hold an encoded ":".
    QByteArray rawPath = rest;
    QByteArray verb;
    const qsizetype lastSlash = rawPath.lastIndexOf('/');
    const qsizetype colon = rawPath.indexOf(':', lastSlash < 0 ? 0 : lastSlash);
    if (colon >= 0) {
        verb = rawPath.mid(colon + 1);
        rawPath = rawPath.left(colon);
    }
    // "documents", "documents:verb" or "documents/<segments>"; an empty segment
    // ("kennels//members/u1", a trailing "/") names nothing.
    if (!rawPath.isEmpty() && !rawPath.startsWith('/')) return storeError(404, "Not found");
    std::vector<std::string> segs;
    if (!rawPath.isEmpty()) {
        for (const QByteArray& part : rawPath.mid(1).split('/')) {
            segs.push_back(QByteArray::fromPercentEncoding(part).toStdString());
            if (!validSegment(segs.back()))
                return storeError(400, "Invalid resource name: a segment is empty, \".\", \"..\" or holds a \"/\" or a control character", "INVALID_ARGUMENT");
        }
    }
    const std::string path = join(segs, segs.size());
    const bool isWrite = r.method == "PATCH" || r.method == "DELETE" || verb == "commit";
    if (isWrite && faults.failNextWrites > 0) {
        --faults.failNextWrites;
        return storeError(400, "the stored version does not match the required base version", "FAILED_PRECONDITION");
    }
    const std::string prefix = "projects/" + project + "/databases/(default)/documents/";

    if (verb == "commit" && segs.empty() && r.method == "POST") {
        const Json body = parseBody(r.body);
        if (auto bad = unknownMember(body, {"writes", "transaction"}, "")) return storeError(400, *bad);
        const Json* writes = member(body, "writes");
        if (!writes || !writes->is_array()) return storeError(400, "Invalid JSON payload: writes missing");
        std::vector<Write> plan;
        std::map<std::string, std::string> preconditions;
        for (size_t wi = 0; wi < writes->size(); ++wi) {
            const Json& w = (*writes)[wi];
            const std::string at = "writes[" + std::to_string(wi) + "]";
            if (auto bad = unknownMember(w, {"update", "delete", "transform", "updateMask", "updateTransforms", "currentDocument"}, at))
                return storeError(400, *bad);
            if (member(w, "transform") || member(w, "updateTransforms")) return storeError(501, "Field transforms are not applied by the emulator.");
            if (member(w, "update") && member(w, "delete")) return storeError(400, "Invalid JSON payload received. Oneof field 'operation' is already set. Cannot set 'delete'");
            if (const Json* cd = member(w, "currentDocument"))
                if (auto bad = unknownMember(*cd, {"exists", "updateTime"}, at + ".currentDocument")) return storeError(400, *bad);
            if (const Json* mask = member(w, "updateMask")) {
                if (auto bad = unknownMember(*mask, {"fieldPaths"}, at + ".updateMask")) return storeError(400, *bad);
                if (const Json* paths = member(*mask, "fieldPaths")) {
                    if (!paths->is_array()) return storeError(400, "Invalid value at '" + at + ".updateMask.fieldPaths': a list of texts");
                    for (const Json& fp : *paths)
                        if (auto bad = fieldPathProblem(fp)) return storeError(400, *bad);
                }
            }
            Write one;
            std::string name;
            if (const Json* u = member(w, "update")) {
                if (auto bad = documentProblem(*u, at + ".update")) return storeError(400, *bad);
                name = text(*u, "name");
                const Json* f = member(*u, "fields");
                one.fields = f ? *f : Json::object();
                if (const Json* mask = member(w, "updateMask")) {
                    // Masked update: start from what is stored.
                    Json merged = Json::object();
                    const std::string p = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : std::string();
                    if (auto it = docs_.find(p); it != docs_.end()) merged = it->second.fields;
                    if (const Json* paths = member(*mask, "fieldPaths"))
                        for (const Json& fp : *paths) {
                            const auto fs = fieldPathSegments(fp.is_string() ? fp.get<std::string>() : "");
                            const Json* v = typedAt(*one.fields, fs);
                            setTypedAt(merged, fs, v ? std::optional<Json>(*v) : std::nullopt);
                        }
                    one.fields = merged;
                }
            } else if (const Json* d = member(w, "delete")) {
                name = d->is_string() ? d->get<std::string>() : std::string();
            } else {
                return storeError(400, "Invalid write");
            }
            if (name.rfind(prefix, 0) != 0) return storeError(400, "Invalid resource name: documents of another database");
            one.path = name.substr(prefix.size());
            if (!validPath(one.path)) return storeError(400, "Invalid resource name " + name, "INVALID_ARGUMENT");
            if (split(one.path).size() % 2 != 0 || split(one.path).empty()) return storeError(400, "Invalid document path");
            if (one.fields)
                if (auto big = sizeProblem(name, one.path, *one.fields)) return storeError(400, *big);
            if (const Json* cd = member(w, "currentDocument")) {
                const auto it = docs_.find(one.path);
                if (const Json* ut = member(*cd, "updateTime")) {
                    if (raceNext_ && it != docs_.end()) it->second.updateTime = nextUpdateTime();
                    const auto want = parseMicros(ut->is_string() ? ut->get<std::string>() : "");
                    if (it == docs_.end() || !want || parseMicros(it->second.updateTime) != want)
                        return storeError(400, "the stored version does not match the required base version", "FAILED_PRECONDITION");
                }
                if (const Json* ex = member(*cd, "exists"); ex && ex->is_boolean() && ex->get<bool>() != (it != docs_.end()))
                    return storeError(400, ex->get<bool>() ? "no entity to update" : "entity already exists",
                                      ex->get<bool>() ? "NOT_FOUND" : "ALREADY_EXISTS");
            }
            plan.push_back(std::move(one));
        }
        // Rules see the state before and after the whole batch.
        std::map<std::string, std::optional<Stored>> overlay;
        for (const Write& w : plan) {
            if (w.fields) {
                overlay[w.path] = Stored{*w.fields, {}, {}};
            } else {
                overlay[w.path] = std::nullopt;
            }
        }
        DocLookup before = [this](const std::string& p) -> const Stored* {
            auto it = docs_.find(p);
            return it == docs_.end() ? nullptr : &it->second;
        };
        DocLookup after = [this, &overlay](const std::string& p) -> const Stored* {
            if (auto o = overlay.find(p); o != overlay.end()) return o->second ? &*o->second : nullptr;
            auto it = docs_.find(p);
            return it == docs_.end() ? nullptr : &it->second;
        };
        for (const Write& w : plan)
            if (!canWrite(*uid, w, before, after)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        std::vector<std::string> times;
        applyWrites(plan, &times);
        Json results = Json::array();
        for (const auto& t : times) {
            Json one = Json::object();
            one["updateTime"] = t;
            results.push_back(one);
        }
        Json b = Json::object();
        b["writeResults"] = results;
        b["commitTime"] = times.empty() ? nowText() : times.back();
        return json(200, b);
    }

    if (verb == "runQuery" && r.method == "POST") {
        const Json body = parseBody(r.body);
        if (auto bad = queryProblem(body)) return storeError(400, *bad);
        const Json* q = member(body, "structuredQuery");
        const Json* from = q ? member(*q, "from") : nullptr;
        if (!from || !from->is_array() || from->empty()) return storeError(400, "structuredQuery.from missing");
        const std::string collection = text((*from)[0], "collectionId");
        if (collection.empty() || segs.size() % 2 != 0) return storeError(400, "Invalid query");
        if (!validSegment(collection)) return storeError(400, "Invalid collection id", "INVALID_ARGUMENT");
        std::vector<std::string> listSegs = segs;
        listSegs.push_back(collection);
        std::vector<Json> filters;
        if (const Json* where = member(*q, "where")) {
            if (const Json* ff = member(*where, "fieldFilter")) {
                filters.push_back(*ff);
            } else if (const Json* cf = member(*where, "compositeFilter")) {
                if (text(*cf, "op") != "AND") return storeError(400, "Only AND filters are supported");
                if (const Json* fs = member(*cf, "filters"))
                    for (const Json& f : *fs)
                        if (const Json* ff2 = member(f, "fieldFilter")) filters.push_back(*ff2);
            } else {
                return storeError(400, "Unsupported filter");
            }
        }
        for (const Json& f : filters) {
            const std::string op = text(f, "op");
            if (op != "EQUAL" && op != "ARRAY_CONTAINS" && op != "GREATER_THAN" && op != "GREATER_THAN_OR_EQUAL")
                return storeError(400, "Unsupported operator " + op);
        }
        // Filters are ANDed: one equality on "uid" with the caller's uid binds every answer to it.
        std::optional<std::string> onlyUid;
        for (const Json& f : filters) {
            const Json* fp = member(f, "field");
            const Json* want = member(f, "value");
            const Json* sv = want ? member(*want, "stringValue") : nullptr;
            if (text(f, "op") == "EQUAL" && fp && text(*fp, "fieldPath") == "uid" && sv && sv->is_string() && sv->get<std::string>() == *uid)
                onlyUid = *uid;
        }
        if (!canRead(*uid, listSegs, true, onlyUid)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        const std::string parent = join(listSegs, listSegs.size()) + "/";
        Json out = Json::array();
        const std::string readTime = nowText();
        for (auto it = docs_.lower_bound(parent); it != docs_.end() && it->first.rfind(parent, 0) == 0; ++it) {
            if (it->first.find('/', parent.size()) != std::string::npos) continue;
            bool match = true;
            for (const Json& f : filters) {
                const Json* fp = member(f, "field");
                const Json* field = typedAt(it->second.fields, fieldPathSegments(fp ? text(*fp, "fieldPath") : ""));
                const Json* want = member(f, "value");
                const std::string op = text(f, "op");
                if (!field || !want) {
                    match = false;
                } else if (op == "EQUAL") {
                    match = sameJson(*field, *want);
                } else if (op == "ARRAY_CONTAINS") {
                    const Json* av = member(*field, "arrayValue");
                    const Json* values = av ? member(*av, "values") : nullptr;
                    match = false;
                    if (values)
                        for (const Json& v : *values) match = match || sameJson(v, *want);
                } else {
                    const Json* a = member(*field, "stringValue");
                    const Json* b = member(*want, "stringValue");
                    match = a && b && a->is_string() && b->is_string() &&
                            (op == "GREATER_THAN" ? a->get<std::string>() > b->get<std::string>()
                                                  : a->get<std::string>() >= b->get<std::string>());
                }
                if (!match) break;
            }
            if (!match) continue;
            Json e = Json::object();
            e["document"] = docJson(project, it->first, it->second);
            e["readTime"] = readTime;
            out.push_back(e);
        }
        if (out.empty()) {
            Json e = Json::object();
            e["readTime"] = readTime;
            out.push_back(e);
        }
        return json(200, out);
    }
    if (!verb.isEmpty()) return storeError(404, "Unknown method " + verb.toStdString());
    if (segs.empty()) return storeError(400, "Invalid path");

    const bool isDoc = segs.size() % 2 == 0;
    if (r.method == "GET" && !isDoc) {
        if (!canRead(*uid, segs, true)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        bool ok = true;
        int pageSize = r.queryValue("pageSize").isEmpty() ? 20 : r.queryValue("pageSize").toInt(&ok);
        if (!ok || pageSize < 0) return storeError(400, "Invalid pageSize");
        if (pageSize == 0 || pageSize > 300) pageSize = 300;
        const std::string parent = path + "/";
        std::string startAfter;
        const QString pageToken = r.queryValue("pageToken");
        if (!pageToken.isEmpty()) {
            // Tokens look like "p/<base64 of the last path>+" so clients must encode them.
            if (!pageToken.startsWith("p/") || !pageToken.endsWith('+')) return storeError(400, "Invalid page token");
            startAfter = QByteArray::fromBase64(pageToken.mid(2, pageToken.size() - 3).toLatin1()).toStdString();
        }
        Json list = Json::array();
        std::string last;
        bool more = false;
        auto it = startAfter.empty() ? docs_.lower_bound(parent) : docs_.upper_bound(startAfter);
        for (; it != docs_.end() && it->first.rfind(parent, 0) == 0; ++it) {
            if (it->first.find('/', parent.size()) != std::string::npos) continue;
            if (int(list.size()) == pageSize) {
                more = true;
                break;
            }
            list.push_back(docJson(project, it->first, it->second));
            last = it->first;
        }
        Json b = Json::object();
        if (!list.empty()) b["documents"] = list;
        if (more) b["nextPageToken"] = "p/" + QByteArray::fromStdString(last).toBase64().toStdString() + "+";
        return json(200, b);
    }
    if (!isDoc) return storeError(400, "Invalid document path");

    if (r.method == "GET") {
        auto it = docs_.find(path);
        // A missing document tells nothing: it reads as bound to the caller and answers 404.
        const std::string owner = it == docs_.end() ? *uid : text(fieldsFromTyped(it->second.fields), "uid");
        if (!canRead(*uid, segs, false, owner)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        if (it == docs_.end()) return storeError(404, "Document \"" + docName(project, path) + "\" not found.", "NOT_FOUND");
        return json(200, docJson(project, path, it->second));
    }
    if (r.method == "DELETE") {
        Write w{path, std::nullopt};
        DocLookup before = [this](const std::string& p) -> const Stored* {
            auto it = docs_.find(p);
            return it == docs_.end() ? nullptr : &it->second;
        };
        DocLookup after = [&](const std::string& p) -> const Stored* { return p == path ? nullptr : before(p); };
        if (!canWrite(*uid, w, before, after)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        applyWrites({w}, nullptr);
        return json(200, Json::object());
    }
    if (r.method == "PATCH") {
        const Json body = parseBody(r.body);
        if (!body.is_object()) return storeError(400, "Invalid JSON payload");
        if (auto bad = documentProblem(body, "document")) return storeError(400, *bad);
        for (const QString& fp : r.queryValues("updateMask.fieldPaths"))
            if (auto bad = fieldPathProblem(Json(fp.toStdString()))) return storeError(400, *bad);
        const Json* f = member(body, "fields");
        const Json given = f && f->is_object() ? *f : Json::object();
        auto existing = docs_.find(path);
        const QString want = r.queryValue("currentDocument.updateTime");
        // Another writer got there first: the document moved on unchanged.
        if (raceNext_ && !want.isEmpty() && existing != docs_.end()) existing->second.updateTime = nextUpdateTime();
        if (!want.isEmpty()) {
            const auto w = parseMicros(want.toStdString());
            if (existing == docs_.end() || !w || parseMicros(existing->second.updateTime) != w)
                return storeError(400, "the stored version does not match the required base version", "FAILED_PRECONDITION");
        }
        const QString exists = r.queryValue("currentDocument.exists");
        if (!exists.isEmpty() && (exists == "true") != (existing != docs_.end()))
            return storeError(exists == "true" ? 404 : 409, exists == "true" ? "no entity to update" : "entity already exists",
                              exists == "true" ? "NOT_FOUND" : "ALREADY_EXISTS");
        const auto mask = r.queryValues("updateMask.fieldPaths");
        Json next = given;
        if (!mask.empty()) {
            next = existing == docs_.end() ? Json::object() : existing->second.fields;
            for (const QString& fp : mask) {
                const auto fs = fieldPathSegments(fp.toStdString());
                const Json* v = typedAt(given, fs);
                setTypedAt(next, fs, v ? std::optional<Json>(*v) : std::nullopt);
            }
        }
        if (auto big = sizeProblem(docName(project, path), path, next)) return storeError(400, *big);
        Write w{path, next};
        Stored after{next, {}, {}};
        DocLookup before = [this](const std::string& p) -> const Stored* {
            auto it = docs_.find(p);
            return it == docs_.end() ? nullptr : &it->second;
        };
        DocLookup afterLookup = [&](const std::string& p) -> const Stored* { return p == path ? &after : before(p); };
        if (!canWrite(*uid, w, before, afterLookup)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        applyWrites({w}, nullptr);
        return json(200, docJson(project, path, docs_[path]));
    }
    return storeError(400, "Unsupported method");
}

void CloudEmulator::applyWrites(const std::vector<Write>& writes, std::vector<std::string>* times) {
    for (const Write& w : writes) {
        const std::string t = nextUpdateTime();
        if (times) times->push_back(t);
        if (!w.fields) {
            docs_.erase(w.path);
            continue;
        }
        Stored& s = docs_[w.path];
        if (s.createTime.empty()) s.createTime = t;
        s.updateTime = t;
        s.fields = *w.fields;
    }
    save();
}

// ---------------------------------------------------------------------------
// Access rules

namespace {
bool isAbsenceData(const std::string& coll) {
    return coll == "absences" || coll == "availability" || coll == "absenceKinds" || coll == "leaveRequests";
}
}  // namespace

std::optional<Json> CloudEmulator::activeMember(const std::string& kennel, const std::string& uid) const {
    auto it = docs_.find("kennels/" + kennel + "/members/" + uid);
    if (it == docs_.end()) return std::nullopt;
    Json m = fieldsFromTyped(it->second.fields);
    if (!isTrue(m, "active") || !kRoles.count(text(m, "role"))) return std::nullopt;
    return m;
}

bool CloudEmulator::denied(const std::string& role, const std::string& collection, const char* access) const {
    for (const Denial& d : faults.deny)
        if (d.role == role && d.collection == collection && d.access == access) return true;
    return false;
}

bool CloudEmulator::canRead(const std::string& uid, const std::vector<std::string>& s, bool list,
                            const std::optional<std::string>& onlyUid) const {
    if (!faults.rules) return true;
    if (s.empty()) return false;
    if (s[0] == "userKennels" || s[0] == "kennelOwners") return !list && s.size() == 2 && s[1] == uid;
    if (s[0] != "kennels" || s.size() < 2) return false;
    const auto m = activeMember(s[1], uid);
    if (s.size() == 2) return !list && m.has_value();
    const std::string& coll = s[2];
    if (m && denied(text(*m, "role"), coll, "read")) return false;
    if (isAbsenceData(coll)) {
        // Health data: full records for managers; kinds and leave requests also
        // for the member they concern; the public copies for every member but role other.
        if (!m) return false;
        const std::string role = text(*m, "role");
        if (role == "admin" || role == "kennelmanager") return true;
        if (coll == "absences") return false;
        if (coll == "availability") return role != "other";
        return onlyUid && *onlyUid == uid;
    }
    if (coll == "members" && s.size() == 4 && !list && s[3] == uid) return true;
    if (coll == "invites" && s.size() == 4 && !list) return true;  // any signed-in user may look an invitation up
    if (coll == "invites") {
        const std::string role = m ? text(*m, "role") : "";
        return role == "admin" || role == "kennelmanager";
    }
    return m.has_value();
}

bool CloudEmulator::canWrite(const std::string& uid, const Write& w, const DocLookup& before, const DocLookup& after) const {
    if (!faults.rules) return true;
    const auto s = split(w.path);
    if (s.size() < 2) return false;
    const Stored* old = before(w.path);
    if (s[0] == "userKennels") return s.size() == 2 && s[1] == uid;
    if (s[0] == "kennelOwners") return s.size() == 2 && s[1] == uid && !old && w.fields;
    if (s[0] != "kennels") return false;
    const std::string& kennel = s[1];
    const auto m = activeMember(kennel, uid);
    const std::string role = m ? text(*m, "role") : "";
    const bool manager = role == "admin" || role == "kennelmanager";
    const std::string memberPath = "kennels/" + kennel + "/members/" + uid;
    const std::string ownerPath = "kennelOwners/" + uid;

    // Founding: neither the kennel nor the caller's owner record existed, both
    // come with this batch, and the founder is written as a pending admin.
    auto founding = [&] {
        if (before("kennels/" + kennel) || !after("kennels/" + kennel) || before(ownerPath)) return false;
        const Stored* owner = after(ownerPath);
        const Stored* mem = after(memberPath);
        if (!owner || !mem || before(memberPath)) return false;
        const Json o = fieldsFromTyped(owner->fields), f = fieldsFromTyped(mem->fields);
        const Json* pending = member(f, "pendingDpa");
        const Json* active = member(f, "active");
        return text(o, "kennelId") == kennel && text(f, "role") == "admin" && active && active->is_boolean() && !active->get<bool>() && pending &&
               pending->is_boolean() && pending->get<bool>();
    };
    // Redemption: the member and the invitation written together, the
    // invitation valid before and marked used by the caller after.
    auto redemption = [&](const std::string& code) {
        const std::string invPath = "kennels/" + kennel + "/invites/" + code;
        const Stored* invBefore = before(invPath);
        const Stored* invAfter = after(invPath);
        const Stored* mem = after(memberPath);
        if (code.empty() || !invBefore || !invAfter || !mem || before(memberPath)) return false;
        const Json inv = fieldsFromTyped(invBefore->fields), used = fieldsFromTyped(invAfter->fields), f = fieldsFromTyped(mem->fields);
        const std::string invRole = text(inv, "role");
        const Json* expires = member(inv, "expiresAt");
        if (!isTrue(inv, "active") || !kRoles.count(invRole) || invRole == "admin" || !expires || !expires->is_number() ||
            expires->get<double>() < double(nowMs()))
            return false;
        if (text(f, "role") != invRole || !isTrue(f, "active") || text(f, "inviteCode") != code) return false;
        const Json* perms = member(inv, "perms");
        const Json* mperms = member(f, "perms");
        if (!sameJson(perms ? *perms : Json::array(), mperms ? *mperms : Json::array())) return false;
        if (text(used, "usedBy") != uid || isTrue(used, "active") || !member(used, "usedAt")) return false;
        // Nothing else of the invitation may change.
        nlohmann::json a = sortedPlain(invBefore->fields), b = sortedPlain(invAfter->fields);
        for (const char* k : {"active", "usedBy", "usedAt"}) {
            a.erase(k);
            b.erase(k);
        }
        return a == b;
    };

    if (s.size() == 2) {
        if (!old) return w.fields && founding();
        return manager && w.fields;
    }
    const std::string& coll = s[2];
    if (m && denied(role, coll, "write")) return false;
    if (coll == "members" && s.size() == 4) {
        if (s[3] == uid) {
            if (!w.fields) return manager || old != nullptr;  // leaving the kennel on account deletion
            if (!old) return founding() || redemption(text(fieldsFromTyped(*w.fields), "inviteCode"));
            // On its own document a member keeps its profile and records the
            // safety notice; role, rights, active flag and name are the managers'.
            nlohmann::json a = sortedPlain(old->fields), b = sortedPlain(*w.fields);
            for (const char* k : kOwnMemberKeys) {
                a.erase(k);
                b.erase(k);
            }
            return a == b;
        }
        if (!manager) return false;
        const Json was = old ? fieldsFromTyped(old->fields) : Json::object();
        const Json will = w.fields ? fieldsFromTyped(*w.fields) : Json::object();
        // Only an admin makes an admin or touches an admin's document.
        return role == "admin" || (text(was, "role") != "admin" && (!w.fields || text(will, "role") != "admin"));
    }
    if (coll == "invites" && s.size() == 4) {
        if (manager) {
            if (!w.fields) return true;
            // Never an invitation that would make an admin.
            const std::string invRole = text(fieldsFromTyped(*w.fields), "role");
            return kRoles.count(invRole) && invRole != "admin";
        }
        if (!w.fields) return false;
        const Stored* mem = after(memberPath);
        return mem && text(fieldsFromTyped(mem->fields), "inviteCode") == s[3] && redemption(s[3]);
    }
    if (!m) return false;
    if (coll == "medLog" || coll == "haudit") return !old && w.fields;  // entries are never changed or removed
    if (coll == "directory") return s.size() == 4 && (s[3] == uid || manager);
    if (coll == "messages") {
        if (s.size() != 4) return false;
        const Json was = old ? fieldsFromTyped(old->fields) : Json::object();
        // Removed only by the sender; a message already gone stays gone.
        if (!w.fields) return !old || text(was, "from") == uid;
        const Json will = fieldsFromTyped(*w.fields);
        if (!old || text(was, "from") == uid) return text(will, "from") == uid;
        // Another member's message: the caller adds its own read mark and changes nothing else.
        const std::string to = text(was, "to");
        if (to != "all" && to != uid) return false;
        nlohmann::json a = sortedPlain(old->fields), b = sortedPlain(*w.fields);
        nlohmann::json readA = a.contains("readBy") ? a["readBy"] : nlohmann::json::object();
        nlohmann::json readB = b.contains("readBy") ? b["readBy"] : nlohmann::json::object();
        if (!readB.is_object() || (!readA.is_object() && !readA.is_null())) return false;
        if (readA.is_null()) readA = nlohmann::json::object();
        a.erase("readBy");
        b.erase("readBy");
        if (a != b) return false;
        for (auto it = readA.begin(); it != readA.end(); ++it)
            if (!readB.contains(it.key()) || readB[it.key()] != it.value()) return false;
        for (auto it = readB.begin(); it != readB.end(); ++it)
            if (!readA.contains(it.key()) && (it.key() != uid || it.value() != true)) return false;
        return true;
    }
    if (kBreedingCollections.count(coll)) return manager || hasPerm(*m, "breeding");
    if (coll == "absences" || coll == "availability" || coll == "absenceKinds") return manager;
    if (coll == "contacts") return manager;  // the address book is the managers'; everyone reads it
    if (coll == "leaveRequests") {
        if (s.size() != 4) return false;
        // Submitted by the member for itself, still undecided.
        if (!old) return w.fields && text(fieldsFromTyped(*w.fields), "uid") == uid && text(fieldsFromTyped(*w.fields), "status") == "pending";
        if (manager) return true;  // the decisions
        const Json prev = fieldsFromTyped(old->fields);
        if (!w.fields || text(prev, "uid") != uid || text(prev, "status") != "pending") return false;
        // The owner withdraws, or repeats its own request unchanged (a retried submission).
        const std::string next = text(fieldsFromTyped(*w.fields), "status");
        std::vector<const char*> free;
        if (next == "withdrawn") {
            free = {"status", "withdrawnAt"};
        } else if (next == "pending") {
            free = {"at"};
        } else {
            return false;
        }
        nlohmann::json a = sortedPlain(old->fields), b = sortedPlain(*w.fields);
        for (const char* k : free) {
            a.erase(k);
            b.erase(k);
        }
        return a == b;
    }
    if (coll == "live") {
        // Each member publishes only its own position, under its own uid, and
        // only with a role whose position others may see; removing the own
        // document stays open to every member.
        if (s.size() != 4 || s[3] != uid) return false;
        if (!w.fields) return true;
        const bool publishes = manager || role == "guide" || role == "doghandler" || role == "guidehandler";
        return publishes && text(fieldsFromTyped(*w.fields), "ownerUid") == uid;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Cloud functions

HttpResponse CloudEmulator::function(const HttpRequest& r, const QString& name) {
    const auto uid = caller(r);
    if (!uid) return functionError(401, "unauthenticated");
    if (faults.quota) return functionError(429, "resource_exhausted");
    const Json body = parseBody(r.body);
    if (!body.is_object()) return functionError(400, "invalid_argument");
    if (name == "getDpa") return getDpa(*uid, body);
    if (name == "acceptDpa") return acceptDpa(*uid, body);
    return functionError(404, "not_found");
}

namespace {

std::string dpaSha() { return QCryptographicHash::hash(QByteArray(kDpaText), QCryptographicHash::Sha256).toHex().toStdString(); }

}  // namespace

HttpResponse CloudEmulator::getDpa(const std::string& uid, const Json& body) {
    const std::string kennel = text(body, "kennelId");
    auto mem = docs_.find("kennels/" + kennel + "/members/" + uid);
    if (kennel.empty() || mem == docs_.end() || text(fieldsFromTyped(mem->second.fields), "role") != "admin") return functionError(403, "forbidden");
    if (faults.dpa == "unreleased") return functionError(503, "nicht_freigegeben");
    const std::string kind = text(body, "kind");
    if (kind == "text") {
        Json b = Json::object();
        b["text"] = kDpaText;
        b["version"] = kDpaVersion;
        b["sha256"] = dpaSha();
        b["language"] = "de";
        b["status"] = faults.dpa == "draft" ? "draft" : "final";
        return json(200, b);
    }
    const std::string version = text(body, "version");
    if (!version.empty() && version != kDpaVersion) return functionError(409, "version_mismatch");
    Json b = Json::object();
    if (kind == "contract_pdf") {
        b["base64"] = simplePdf({"Auftragsverarbeitungsvertrag (AVV)", std::string("Version ") + kDpaVersion, "Betrieb: " + kennel}).toBase64().toStdString();
        b["filename"] = std::string("AVV_Zelvori_") + kDpaVersion + ".pdf";
        return json(200, b);
    }
    if (kind == "receipt_pdf") {
        auto k = docs_.find("kennels/" + kennel);
        const Json dpa = k == docs_.end() ? Json() : fieldsFromTyped(k->second.fields).value("dpa", Json());
        if (!dpa.is_object()) return functionError(404, "not_found");
        b["base64"] = simplePdf({"Abschlussbeleg AVV", "Abschluss-ID: " + text(dpa, "acceptanceId"), "Version " + text(dpa, "version"),
                                 "Abgeschlossen: " + text(dpa, "acceptedAtUtc")})
                          .toBase64()
                          .toStdString();
        b["filename"] = "AVV_Beleg_" + kennel + ".pdf";
        return json(200, b);
    }
    return functionError(400, "invalid_kind");
}

HttpResponse CloudEmulator::acceptDpa(const std::string& uid, const Json& body) {
    const std::string kennel = text(body, "kennelId");
    const std::string memberPath = "kennels/" + kennel + "/members/" + uid;
    auto mem = docs_.find(memberPath);
    auto k = docs_.find("kennels/" + kennel);
    if (kennel.empty() || mem == docs_.end() || k == docs_.end() || text(fieldsFromTyped(mem->second.fields), "role") != "admin")
        return functionError(403, "forbidden");
    if (faults.dpa == "unreleased") return functionError(503, "nicht_freigegeben");
    if (text(body, "version") != kDpaVersion || text(body, "documentSha256") != dpaSha()) return functionError(409, "version_mismatch");
    if (!isTrue(body, "confirmAuthorized") || !isTrue(body, "confirmAccepted")) return functionError(400, "confirmation_missing");
    const std::string id = "AVV-" + QString::fromStdString(randomToken(9)).toUpper().toStdString();
    Json m = fieldsFromTyped(mem->second.fields);
    m["active"] = true;
    m["pendingDpa"] = false;
    Json kennelDoc = fieldsFromTyped(k->second.fields);
    Json dpa = Json::object();
    dpa["version"] = kDpaVersion;
    dpa["acceptedAtUtc"] = QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    dpa["acceptanceId"] = id;
    dpa["by"] = uid;
    dpa["language"] = text(body, "language");
    kennelDoc["dpa"] = dpa;
    applyWrites({Write{memberPath, fieldsToTyped(m)}, Write{"kennels/" + kennel, fieldsToTyped(kennelDoc)}}, nullptr);
    Json b = Json::object();
    b["acceptanceId"] = id;
    return json(200, b);
}

// ---------------------------------------------------------------------------
// Test control

HttpResponse CloudEmulator::control(const HttpRequest& r) {
    const std::string action = r.path.mid(int(strlen(kControl))).toStdString();
    const Json body = r.body.isEmpty() ? Json::object() : parseBody(r.body);
    if (body.is_discarded()) return storeError(400, "body is not JSON");
    const bool post = r.method == "POST";
    Json ok = Json::object();
    ok["ok"] = true;

    if (action == "reset" && post) {
        reset();
        return json(200, ok);
    }
    if (action == "accounts" && post) {
        Json b = Json::object();
        b["uid"] = createAccount(text(body, "email"), text(body, "password"), text(body, "uid"));
        return json(200, b);
    }
    if (action == "docs" && post) {
        if (!body.is_object()) return storeError(400, "expected {path: fields}");
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (!it.value().is_object() || split(it.key()).size() % 2 != 0) return storeError(400, "bad document " + it.key());
            seed(it.key(), it.value());
        }
        return json(200, ok);
    }
    if (action == "docs" && r.method == "GET") return json(200, docs(r.queryValue("prefix").toStdString()));
    if (action == "doc" && r.method == "GET") {
        const std::string path = r.queryValue("path").toStdString();
        auto d = doc(path);
        if (!d) return storeError(404, "no such document");
        Json b = Json::object();
        b["path"] = path;
        b["fields"] = *d;
        b["updateTime"] = *updateTime(path);
        return json(200, b);
    }
    if (action == "log" && r.method == "GET") return json(200, log_);
    if (action == "log" && r.method == "DELETE") {
        clearLog();
        return json(200, ok);
    }
    if (action == "mails" && r.method == "GET") return json(200, Json(mails_));
    if (action == "injected" && r.method == "GET") return json(200, Json(injected_));
    if (action == "expire-id-tokens" && post) {
        expireIdTokens(text(body, "uid"));
        return json(200, ok);
    }
    if (action == "revoke-refresh-tokens" && post) {
        revokeRefreshTokens(text(body, "uid"));
        return json(200, ok);
    }
    if (action == "age-sign-ins" && post) {
        ageSignIns(body.value("seconds", 0LL));
        return json(200, ok);
    }
    if (action == "faults" && r.method == "DELETE") {
        faults = Faults();
        return json(200, ok);
    }
    if (action == "faults" && post) {
        // Members given replace the current setting; others stay.
        Faults f = faults;
        f.refuse = body.value("refuse", f.refuse);
        f.quota = body.value("quota", f.quota);
        f.failNextWrites = body.value("failNextWrites", f.failNextWrites);
        f.dropNextWrites = body.value("dropNextWrites", f.dropNextWrites);
        if (const Json* c = member(body, "chaos")) {
            if (!c->is_object()) return storeError(400, "chaos: expected an object");
            Chaos x;
            try {
                x.seed = c->value("seed", 1u);
                x.refuse = c->value("refuse", 0.0);
                x.quota = c->value("quota", 0.0);
                x.serverError = c->value("serverError", 0.0);
                x.race = c->value("race", 0.0);
                x.dropAfterApply = c->value("dropAfterApply", 0.0);
                x.hang = c->value("hang", 0.0);
            } catch (const Json::exception&) {
                return storeError(400, "chaos: seed and probabilities are numbers");
            }
            for (double p : {x.refuse, x.quota, x.serverError, x.race, x.dropAfterApply, x.hang})
                if (!(p >= 0 && p <= 1)) return storeError(400, "chaos: probabilities lie between 0 and 1");
            f.chaos = x;
        }
        f.rules = body.value("rules", f.rules);
        f.clockOffsetMs = body.value("clockOffsetMs", f.clockOffsetMs);
        f.maxSignInAgeSec = body.value("maxSignInAgeSec", f.maxSignInAgeSec);
        f.legacyAuthErrors = body.value("legacyAuthErrors", f.legacyAuthErrors);
        f.maxFailedSignIns = body.value("maxFailedSignIns", f.maxFailedSignIns);
        f.dpa = body.value("dpa", f.dpa);
        if (const Json* u = member(body, "update")) {
            f.updateStatus = u->value("status", 200);
            const Json* ub = member(*u, "body");
            f.updateBody = !ub ? f.updateBody : ub->is_string() ? ub->get<std::string>() : ub->dump();
        }
        auto faultList = [](const Json& list) {
            std::vector<Fault> out;
            if (list.is_array())
                for (const Json& e : list) {
                    Fault x;
                    x.method = text(e, "method");
                    x.path = text(e, "path");
                    x.status = e.value("status", 0);
                    const Json* b = member(e, "body");
                    x.body = !b ? std::string() : b->is_string() ? b->get<std::string>() : b->dump();
                    x.contentType = e.value("contentType", x.contentType);
                    x.delayMs = e.value("delayMs", 0);
                    x.hang = e.value("hang", false);
                    out.push_back(x);
                }
            return out;
        };
        if (const Json* l = member(body, "fixed")) f.fixed = faultList(*l);
        if (const Json* l = member(body, "slow")) f.slow = faultList(*l);
        if (const Json* l = member(body, "deny")) {
            f.deny.clear();
            if (l->is_array())
                for (const Json& e : *l) f.deny.push_back(Denial{text(e, "role"), text(e, "collection"), text(e, "access")});
        }
        faults = f;
        return json(200, ok);
    }
    return storeError(404, "unknown control " + action);
}

// ---------------------------------------------------------------------------
// Persistence: accounts (hashed), refresh tokens and documents.

void CloudEmulator::load() {
    if (dataFile_.isEmpty()) return;
    QFile f(dataFile_);
    if (!f.open(QIODevice::ReadOnly)) return;
    const Json d = parseBody(f.readAll());
    if (!d.is_object()) return;
    if (const Json* a = member(d, "accounts"))
        for (const Json& e : *a) {
            Account acc{text(e, "uid"), text(e, "email"), text(e, "salt"), text(e, "hash"), 0};
            if (!acc.uid.empty()) accounts_[lower(acc.email)] = acc;
        }
    if (const Json* t = member(d, "refreshTokens"); t && t->is_object())
        for (auto it = t->begin(); it != t->end(); ++it) refreshTokens_[it.key()] = Token{text(it.value(), "uid"), 0, it.value().value("authMs", 0LL)};
    if (const Json* docs = member(d, "docs"); docs && docs->is_object())
        for (auto it = docs->begin(); it != docs->end(); ++it)
            docs_[it.key()] = Stored{it.value().value("fields", Json::object()), text(it.value(), "createTime"), text(it.value(), "updateTime")};
    lastMicros_ = d.value("lastMicros", 0LL);
}

void CloudEmulator::save() const {
    if (dataFile_.isEmpty()) return;
    Json d = Json::object();
    Json accounts = Json::array();
    for (const auto& [mail, a] : accounts_) {
        Json e = Json::object();
        e["uid"] = a.uid;
        e["email"] = a.email;
        e["salt"] = a.salt;
        e["hash"] = a.hash;
        accounts.push_back(e);
    }
    d["accounts"] = accounts;
    Json tokens = Json::object();
    for (const auto& [tok, t] : refreshTokens_) {
        Json e = Json::object();
        e["uid"] = t.uid;
        e["authMs"] = t.authMs;
        tokens[tok] = e;
    }
    d["refreshTokens"] = tokens;
    Json docs = Json::object();
    for (const auto& [path, s] : docs_) {
        Json e = Json::object();
        e["fields"] = s.fields;
        e["createTime"] = s.createTime;
        e["updateTime"] = s.updateTime;
        docs[path] = e;
    }
    d["docs"] = docs;
    d["lastMicros"] = lastMicros_;
    QSaveFile f(dataFile_);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::fromStdString(d.dump()));
    f.commit();
}

}  // namespace zelvori::emulator
