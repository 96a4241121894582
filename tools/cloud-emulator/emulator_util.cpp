/*
 * Gives the emulator its shared helpers: random ids and password hashes, timestamps in
 * microseconds, JSON replies and error bodies, checks for names and field paths, and a small PDF
 * writer. Request text passes tooDeep before parseBody parses it. The later part converts between
 * plain JSON and the typed form, in which a value is an object whose member name tells its kind.
 * toTyped and fieldsToTyped call each other to go down nested maps, as do fromTyped and
 * fieldsFromTyped. parseFieldPath produces the segments that typedAt and setTypedAt follow through
 * such maps.
 */
#include "emulator_util.h"

#include "core/numbers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace zelvori::emulator {

namespace util {

namespace {
// hashPassword returns the digest without this count, so after a change the hashes made earlier no
// longer match their passwords.
constexpr int kPbkdf2Rounds = 4096;
}  // namespace

std::string randomToken(int bytes) {
    // The argument counts random bytes, not characters: 32 bytes give 43 characters of base64
    // without padding. The array starts uninitialized because the next line fills it completely.
    QByteArray b(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(b.begin(), b.end());
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string newUid() {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    // The alphabet has 26 + 26 + 10 = 62 characters and bounded() excludes its limit, so the index
    // runs from 0 to 61. Change the two together.
    for (int i = 0; i < 28; ++i) s += digits[QRandomGenerator::system()->bounded(62)];
    return s;
}

std::string hashPassword(const std::string& password, const std::string& salt) {
    // The salt goes in as the bytes of its text, not decoded first. The 32 derived bytes become 64
    // hex digits.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(password), QByteArray::fromStdString(salt),
                                              kPbkdf2Rounds, 32)
        .toHex()
        .toStdString();
}

bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Goes through the full length and collects the differences, so the time taken does not tell
    // where the first one is. Only a difference in length returns early.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string lower(std::string s) {
    // Works byte by byte, the same folding takeOverJson applies to account keys. The cast keeps
    // bytes above 127 from reaching tolower as negative numbers.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty segments are dropped, so "/a//b/" gives a and b. Use validPath where such slashes
        // must be refused.
        if (!seg.empty()) out.push_back(seg);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& segs, size_t n) {
    std::string s;
    // Takes at most the first n segments: a, b, c with n = 2 gives "a/b", and an n beyond the end
    // joins them all.
    for (size_t i = 0; i < n && i < segs.size(); ++i) s += (i ? "/" : "") + segs[i];
    return s;
}

std::string microsText(qint64 micros) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    // The date part stops at whole seconds and the fraction comes from the remainder: 1500000
    // gives 1970-01-01T00:00:01.500000Z. Padding to six digits keeps 5 micros from reading as half
    // a second.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "." + QString::number(micros % 1000000).rightJustified(6, '0').toStdString() +
           "Z";
}

// Update times compare as instants, so "....120000Z" and "....12Z" are the same.
std::optional<qint64> parseMicros(const std::string& text) {
    const QString t = QString::fromStdString(text);
    // The shortest form, "yyyy-MM-ddTHH:mm:ssZ", has 20 characters, which also makes reading t[19]
    // valid below.
    if (t.size() < 20 || !t.endsWith('Z')) return std::nullopt;
    const QDateTime base = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!base.isValid()) return std::nullopt;
    QDateTime utc = base;
    // fromString reads the digits as local time; this relabels the same clock reading as UTC
    // without shifting it.
    utc.setTimeSpec(Qt::UTC);
    qint64 frac = 0;
    if (t[19] == '.') {
        // Leaves out the 20 characters up to the point and the final Z: with ".12Z" the size is 23
        // and the two digits "12" remain.
        const QString digits = t.mid(20, t.size() - 21);
        if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
        // Padding on the right turns "12" into 120000000 nanoseconds, and dividing by 1000 gives
        // 120000 microseconds. Digits after the sixth are cut off, not rounded.
        const auto nanos = int64Of(digits.leftJustified(9, '0').toStdString());
        if (!nanos) return std::nullopt;
        frac = *nanos / 1000;
    } else if (t.size() != 20) {
        // Without a fraction the Z must follow the seconds directly, so a longer text has
        // something else in between.
        return std::nullopt;
    }
    return utc.toMSecsSinceEpoch() * 1000 + frac;
}

HttpResponse json(int status, const Json& body) {
    HttpResponse r;
    r.status = status;
    // dump() throws when a string in the body is not valid UTF-8, so text from outside has to be
    // checked before it gets here.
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
    // Covers the codes not listed, 500 and 503 among them.
    default: return "INTERNAL";
    }
}

// The document store's error body.
HttpResponse storeError(int code, const std::string& message, const std::string& status) {
    Json e = Json::object();
    e["code"] = code;
    e["message"] = message;
    // A code has one default name here, so a caller that means something else by 409 than ABORTED
    // passes its own status.
    e["status"] = status.empty() ? statusName(code) : status;
    Json b = Json::object();
    b["error"] = e;
    return json(code, b);
}

// The identity service's error body: the code travels as the message.
HttpResponse identityError(const std::string& code, int status) {
    Json err = Json::object();
    err["message"] = code;
    err["domain"] = "global";
    err["reason"] = "invalid";
    Json e = Json::object();
    e["code"] = status;
    e["message"] = code;
    // The code appears twice, as the message of the error and in the one entry of this list, so a
    // client may read either. The numeric status is under "code".
    e["errors"] = Json::array({err});
    Json b = Json::object();
    b["error"] = e;
    return json(status, b);
}

HttpResponse functionError(int status, const std::string& code) {
    // This body is flat, without the "error" wrapper of the two above.
    Json b = Json::object();
    b["code"] = code;
    return json(status, b);
}


bool tooDeep(const QByteArray& text) {
    // Scans the raw bytes without recursion, so it can judge text that would take a recursive walk
    // too deep. The text need not be valid JSON: a surplus closer makes the count negative, but
    // the parser stops at that same closer.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string and
            // brackets in text stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Exactly kMaxDepth levels still pass; the next opening bracket is refused. "[[1]]"
            // reaches 2.
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The body as JSON; discarded when it is not JSON or nests too deep.
Json parseBody(const QByteArray& body) {
    // The same discarded value that a failed parse gives below, so callers need one test for both
    // cases.
    if (tooDeep(body)) return Json(Json::value_t::discarded);
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// The document store's rule for a segment of a document name.
bool validSegment(const std::string& seg) {
    // The limit counts bytes, not characters: a letter such as "é" uses two of the 1500.
    if (seg.empty() || seg.size() > 1500 || seg == "." || seg == "..") return false;
    // Must come before the search for C1 controls: in valid UTF-8 the byte 0xC2 can only begin a
    // two-byte character, so the pair C2 85 is U+0085 and not parts of two neighbours.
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
        // Empty segments count here, unlike in split: "a/" leaves an empty last segment and fails,
        // and so do "/a", "a//b" and an empty path.
        if (!validSegment(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

const Json* member(const Json& obj, const char* key) {
    // Null means that the member is absent or obj is no object; a member holding JSON null still
    // gives a pointer. The pointer leads into obj and must not be used after obj changes or goes
    // away.
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string text(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v || v->is_null()) return {};
    // Other values come as their JSON text, so the number 5 reads as "5". A missing member and
    // null both read as empty.
    return v->is_string() ? v->get<std::string>() : v->dump();
}

bool isTrue(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    // Strict on purpose of type: the string "true" and the number 1 do not count.
    return v && v->is_boolean() && v->get<bool>();
}

// The member document lists `perm` among its extra permissions.
bool hasPerm(const Json& memberDoc, const char* perm) {
    const Json* perms = member(memberDoc, "perms");
    // A missing or malformed list grants nothing. Entries must match perm exactly, upper and lower
    // case included.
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
    // Reads one segment per round, then expects the end or a dot: "a.`b.c`" gives a and b.c, since
    // a dot inside back-quotes belongs to the name.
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
                    // A backslash may stand only before a back-quote or another backslash; at the
                    // end of the text or before other characters the path is refused.
                    if (i >= path.size() || (path[i] != '`' && path[i] != '\\')) return std::nullopt;
                    seg += path[i++];
                } else {
                    seg += c;
                }
            }
            // Refuses a missing closing back-quote and an empty quoted name.
            if (!closed || seg.empty()) return std::nullopt;
        } else {
            const size_t dot = path.find('.', i);
            // Takes everything up to the next dot, so a back-quote or blank in the middle lands in
            // seg and fails the name check.
            seg = path.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
            if (!plainFieldName(seg)) return std::nullopt;
            i += seg.size();
        }
        out.push_back(std::move(seg));
        // Tested only after a complete segment. In "a." the dot starts another round, which finds
        // an empty name and refuses the path.
        if (i == path.size()) return out;
        // Catches text right after a closing back-quote, as in "`a`b".
        if (path[i] != '.') return std::nullopt;
        ++i;
    }
}

// Only for paths already checked by parseFieldPath.
std::vector<std::string> fieldPathSegments(const std::string& path) { return parseFieldPath(path).value_or(std::vector<std::string>{path}); }

const Json* typedAt(const Json& fields, const std::vector<std::string>& segs) {
    // For the segments a, b the walk goes to a, then through its mapValue and fields, then to b.
    // It returns the typed value, kind included, or null as soon as a step is missing or is not a
    // map.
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
    // Reached only with an empty list of segments, since the last segment returns inside the loop.
    return nullptr;
}

void setTypedAt(Json& fields, const std::vector<std::string>& segs, const std::optional<Json>& value) {
    Json* cur = &fields;
    // Stops one short of the end: the last segment is set or erased below, so segs must not be
    // empty.
    for (size_t i = 0; i + 1 < segs.size(); ++i) {
        Json& next = (*cur)[segs[i]];
        // When setting, whatever stands in the way and is not a map is replaced by an empty one:
        // setting a.b over the string a drops the string. When erasing, the walk ends, as there is
        // nothing below to remove.
        if (!next.is_object() || !next.contains("mapValue")) {
            if (!value) return;
            next = Json::object();
            next["mapValue"] = Json::object();
        }
        // An empty map is stored without "fields", as toTyped writes it, so the member has to be
        // made before going down.
        if (!next["mapValue"].contains("fields")) next["mapValue"]["fields"] = Json::object();
        cur = &next["mapValue"]["fields"];
    }
    if (value) {
        (*cur)[segs.back()] = *value;
    } else if (cur->is_object()) {
        // Erasing a key that is not there changes nothing. The maps above stay, even when this
        // leaves them empty.
        cur->erase(segs.back());
    }
}

// An int64 written as text: an optional "-", then digits only (the shared
// reader would also take blanks and a "+", which the store refuses).
std::optional<long long> int64Of(const std::string& t) {
    const std::size_t from = !t.empty() && t.front() == '-' ? 1 : 0;
    // Refuses an empty text and a lone "-", where no digit follows the start position.
    if (t.size() == from || t.find_first_not_of("0123456789", from) != std::string::npos) return std::nullopt;
    return readInteger(t);
}

std::optional<double> doubleOf(std::string_view t) { return readNumber(t); }

bool int64Text(const Json& v) {
    // A number written as 1.0 is stored as floating point and fails here, though its value is
    // whole.
    if (v.is_number_integer()) return true;
    return v.is_string() && int64Of(v.get_ref<const std::string&>());
}

// Compares the written form, so 1 and 1.0 differ, while the library's own comparison takes them as
// equal.
bool sameJson(const Json& a, const Json& b) { return a.dump() == b.dump(); }

// Plain fields of a stored document, keys sorted so comparisons ignore order.
nlohmann::json sortedPlain(const Json& typed) { return nlohmann::json::parse(fieldsFromTyped(typed).dump()); }

}  // namespace util

using namespace util;

// ---------------------------------------------------------------------------
// Typed values

Json toTyped(const Json& v) {
    // A string becomes a stringValue even if it looks like a time, so turning a timestampValue
    // into plain JSON and back here loses its kind.
    Json out = Json::object();
    switch (v.type()) {
    case Json::value_t::null: out["nullValue"] = nullptr; break;
    case Json::value_t::boolean: out["booleanValue"] = v.get<bool>(); break;
    case Json::value_t::number_integer:
    // Integers travel as decimal text, 5 as "5", which keeps large ones exact for readers that
    // hold numbers as doubles.
    case Json::value_t::number_unsigned: out["integerValue"] = v.dump(); break;
    case Json::value_t::number_float: out["doubleValue"] = v.get<double>(); break;
    case Json::value_t::string: out["stringValue"] = v; break;
    case Json::value_t::array: {
        Json values = Json::array();
        for (const auto& e : v) values.push_back(toTyped(e));
        out["arrayValue"] = Json::object();
        // An empty array is written without "values"; fromTyped reads the missing member as empty
        // again. Empty maps work the same way with "fields".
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
    // Anything that is not a typed value reads as null instead of failing.
    if (!t.is_object() || t.empty()) return nullptr;
    // Only the first member decides the kind; a typed value is expected to have just one.
    const std::string kind = t.begin().key();
    const Json& v = t.begin().value();
    if (kind == "stringValue" || kind == "timestampValue" || kind == "referenceValue" || kind == "bytesValue") return v;
    if (kind == "integerValue") {
        // Accepts the integer as text or as a bare number, by writing the number out first. Text
        // that is no integer gives null.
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
    // Starts at x 56, y 780 in 12 point, and T* moves 16 down after each line: 780, 764 and so on.
    // There is no wrapping or page break; the 49th line sits at y 12 and later ones fall below the
    // page.
    QByteArray content = "BT /F1 12 Tf 56 780 Td 16 TL\n";
    for (const auto& line : lines) {
        QByteArray esc;
        // The text becomes one byte per character; characters outside Latin-1 are replaced by a
        // question mark.
        for (unsigned char c : QString::fromStdString(line).toLatin1()) {
            // These three would otherwise end or alter the PDF string they stand in.
            if (c == '(' || c == ')' || c == '\\') {
                esc += '\\';
                esc += static_cast<char>(c);
            } else if (c < 32 || c > 126) {
                // Other bytes go in as three octal digits: "é" is 233 and becomes \351. The
                // padding keeps a digit after it from being read as part of the code.
                esc += '\\' + QByteArray::number(c, 8).rightJustified(3, '0');
            } else {
                esc += static_cast<char>(c);
            }
        }
        content += "(" + esc + ") Tj T*\n";
    }
    content += "ET";
    // The position in this list is the object's number, counted from 1, and references such as "5
    // 0 R" depend on it. The length covers content alone, not the line break before endstream.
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
        // Noted before the object is added, so it is the byte position where the object begins, as
        // the table below needs it.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Counts one more than the objects, because entry 0 is the head of the free list. Entries must
    // be exactly 20 bytes, hence the ten-digit padding and the blank before the line break.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // A reader starts from the end of the file: startxref leads to the table, whose position was
    // taken before the table was added, and /Root names the catalog.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}


}  // namespace zelvori::emulator
