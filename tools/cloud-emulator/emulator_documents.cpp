// The document store: reading, writing, listing, queries and batches, with
// requests checked as strictly as the real store checks them.
#include "access_rules.h"
#include "cloud_emulator.h"
#include "emulator_util.h"

#include <set>

namespace zelvori::emulator {

using namespace util;

namespace {

// ---------------------------------------------------------------------------
// Requests checked as the real document store checks them: a request it
// refuses is refused here too, so the tests see such a client fault.

constexpr size_t kMaxDocumentBytes = 1'048'576;
// The refusal in the commit branch spells out 500 in its text, so the two change together.
constexpr size_t kMaxCommitWrites = 500;

std::string unknownName(const std::string& name, const std::string& where) {
    return "Invalid JSON payload received. Unknown name \"" + name + "\" at '" + where + "': Cannot find field.";
}

// The first member of `obj` that its message does not declare, as the store words it.
std::optional<std::string> unknownMember(const Json& obj, std::initializer_list<std::string_view> known, const std::string& where) {
    // Refusing a non-object here lets callers look up members afterwards without testing the type
    // again. A body that failed to parse is caught by this line as well.
    if (!obj.is_object()) return "Invalid JSON payload received. Expected an object at '" + where + "'.";
    // Stops at the first undeclared member, so a request with several is told about one at a time.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool found = false;
        for (std::string_view k : known) found = found || it.key() == k;
        if (!found) return unknownName(it.key(), where);
    }
    return std::nullopt;
}

// What is wrong with a typed value, or none. `inArray`: it is an element of an array.
std::optional<std::string> valueProblem(const Json& v, const std::string& where, bool inArray, int depth) {
    // Tested before anything else, which bounds the recursion. fieldsProblem() starts at depth 1,
    // and each array or map level adds one.
    if (depth > kMaxDepth) return "Invalid value at '" + where + "': nested too deep";
    if (!v.is_object()) return "Invalid value at '" + where + "': a value is an object with one kind";
    if (v.empty()) return "Invalid value at '" + where + "': the value has no kind";
    // Stays empty until a kind has been seen. A second known kind in the same object, such as
    // stringValue next to integerValue, is therefore refused as a oneof set twice, while an
    // undeclared name is reported as such.
    std::string kind;
    for (auto it = v.begin(); it != v.end(); ++it) {
        static const std::set<std::string> kinds = {"nullValue",   "booleanValue",   "integerValue", "doubleValue",
                                                    "timestampValue", "stringValue", "bytesValue",   "referenceValue",
                                                    "geoPointValue",  "arrayValue",  "mapValue"};
        if (!kinds.count(it.key())) return unknownName(it.key(), where);
        if (!kind.empty()) return "Invalid JSON payload received. Oneof field 'value_type' is already set. Cannot set '" + it.key() + "'";
        kind = it.key();
    }
    // The loop has left exactly one member, so the first one is the value's payload.
    const Json& x = v.begin().value();
    // Builds the message for a payload of the wrong type from the kind and the payload itself. It
    // captures by reference and is used only within this call.
    auto wrong = [&](const char* type) { return "Invalid value at '" + where + "." + kind + "' (" + type + "), " + x.dump(); };
    if (kind == "nullValue") {
        // Null may come as a JSON null or as the name of the enum value.
        if (!x.is_null() && x != "NULL_VALUE") return wrong("TYPE_ENUM");
    } else if (kind == "booleanValue") {
        if (!x.is_boolean()) return wrong("TYPE_BOOL");
    } else if (kind == "integerValue") {
        if (!int64Text(x)) return wrong("TYPE_INT64");
    } else if (kind == "doubleValue") {
        // JSON has no number literals for NaN and the infinities, so these three texts are
        // accepted besides numbers.
        if (!x.is_number() && x != "NaN" && x != "Infinity" && x != "-Infinity") return wrong("TYPE_DOUBLE");
    } else if (kind == "geoPointValue") {
        if (auto bad = unknownMember(x, {"latitude", "longitude"}, where + ".geoPointValue")) return bad;
    } else if (kind == "arrayValue") {
        // inArray is set only for direct elements. A map resets it for its fields, so [[1]] is
        // refused while an array inside a map inside an array passes.
        if (inArray) return "Invalid value at '" + where + "': an array value cannot directly contain another array value";
        if (auto bad = unknownMember(x, {"values"}, where + ".arrayValue")) return bad;
        // An arrayValue without "values" is an empty array and passes, as does a mapValue without
        // "fields" below.
        if (const Json* values = member(x, "values")) {
            if (!values->is_array()) return wrong("TYPE_MESSAGE");
            // The location grows with each level, so a message can point to something like
            // "document.fields[tags].arrayValue.values[2]".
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
        // Reached by timestampValue, stringValue, bytesValue and referenceValue. They must be
        // texts; what the text says is not examined here.
        return wrong("TYPE_STRING");
    }
    return std::nullopt;
}

// Shared by patches and commits. Keys are the top-level field names, and their values start the
// depth count at 1.
std::optional<std::string> fieldsProblem(const Json& fields, const std::string& where) {
    if (!fields.is_object()) return "Invalid value at '" + where + "': fields are a map";
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (auto bad = valueProblem(it.value(), where + "[" + it.key() + "]", false, 1)) return bad;
    return std::nullopt;
}

// A document as a request body carries it (`where` names it in the message).
std::optional<std::string> documentProblem(const Json& doc, const std::string& where) {
    if (auto bad = unknownMember(doc, {"name", "fields", "createTime", "updateTime"}, where)) return bad;
    // Missing fields are no problem: such a document is written as an empty one.
    if (const Json* f = member(doc, "fields")) return fieldsProblem(*f, where + ".fields");
    return std::nullopt;
}

std::optional<std::string> fieldPathProblem(const Json& path) {
    // A path that is no text is dumped, so the message can still quote what was sent. The type is
    // tested again below, because the dumped form might itself read as a valid path.
    const std::string p = path.is_string() ? path.get<std::string>() : path.dump();
    if (!path.is_string() || !parseFieldPath(p))
        return "Invalid field path \"" + p + "\": a name other than letters, digits and \"_\" (not starting with a digit) is quoted in back-quotes";
    return std::nullopt;
}

// The store's size of a typed value: texts by their bytes plus one, numbers eight bytes.
size_t typedSize(const Json& v, int depth = 0) {
    // A malformed value or one beyond the depth limit counts as one byte, which keeps the
    // recursion bounded even when the caller has not checked the value first.
    if (!v.is_object() || v.empty() || depth > kMaxDepth) return 1;
    const std::string& kind = v.begin().key();
    const Json& x = v.begin().value();
    if (kind == "stringValue" || kind == "bytesValue" || kind == "referenceValue") return (x.is_string() ? x.get<std::string>().size() : 0) + 1;
    if (kind == "integerValue" || kind == "doubleValue" || kind == "timestampValue") return 8;
    if (kind == "geoPointValue") return 16;
    // Containers add nothing of their own. A map holding "a" with the text "bc" counts 1 + 1 for
    // the key and 2 + 1 for the text, 5 in all; an empty array or map counts 0.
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
    // The name costs 16 bytes plus each segment's length and one. "kennels/k1" with one integer
    // field "n" comes to 48 + 8 + 3 for the name and 2 + 8 for the field, 69 bytes.
    size_t n = 16 + 32;
    for (const auto& seg : split(path)) n += seg.size() + 1;
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) n += it.key().size() + 1 + typedSize(it.value());
    return n;
}

std::optional<std::string> sizeProblem(const std::string& name, const std::string& path, const Json& fields) {
    const size_t n = documentSize(path, fields);
    // A document of exactly the limit is accepted. The message below repeats the limit as text and
    // must follow any change of the constant.
    if (n <= kMaxDocumentBytes) return std::nullopt;
    return "Document '" + name + "' cannot be written because its size (" + std::to_string(n) +
           " bytes) exceeds the maximum allowed size of 1,048,576 bytes.";
}

// Checks the shape of a filter tree, not whether the emulator can run it: operators and filter
// kinds it does not support are refused later, in the runQuery branch of documents().
std::optional<std::string> filterProblem(const Json& f, const std::string& where, int depth) {
    if (depth > kMaxDepth) return "Invalid query: filters nested too deep";
    if (auto bad = unknownMember(f, {"compositeFilter", "fieldFilter", "unaryFilter"}, where)) return bad;
    if (const Json* cf = member(f, "compositeFilter")) {
        if (auto bad = unknownMember(*cf, {"op", "filters"}, where + ".compositeFilter")) return bad;
        if (const Json* fs = member(*cf, "filters"); fs && fs->is_array())
            for (size_t i = 0; i < fs->size(); ++i)
                if (auto bad = filterProblem((*fs)[i], where + ".compositeFilter.filters[" + std::to_string(i) + "]", depth + 1)) return bad;
    }
    // Both kinds share one walk and differ in a single point: a unary filter may not carry a
    // "value".
    for (const char* kind : {"fieldFilter", "unaryFilter"}) {
        const Json* ff = member(f, kind);
        if (!ff) continue;
        const std::string at = where + "." + kind;
        if (auto bad = std::string(kind) == "fieldFilter" ? unknownMember(*ff, {"field", "op", "value"}, at) : unknownMember(*ff, {"field", "op"}, at))
            return bad;
        if (const Json* field = member(*ff, "field")) {
            if (auto bad = unknownMember(*field, {"fieldPath"}, at + ".field")) return bad;
            // A field without a fieldPath is judged as if an empty text had been sent, so both get
            // the same verdict from fieldPathProblem().
            if (auto bad = fieldPathProblem(field->contains("fieldPath") ? (*field)["fieldPath"] : Json(""))) return bad;
        }
        // The value's own nesting is counted on top of the filters around it, so both share the
        // one depth limit.
        if (const Json* value = member(*ff, "value"))
            if (auto bad = valueProblem(*value, at + ".value", false, depth + 1)) return bad;
    }
    return std::nullopt;
}

// A runQuery body: the members the store declares, field paths and values as in writes.
std::optional<std::string> queryProblem(const Json& body) {
    if (auto bad = unknownMember(body, {"structuredQuery", "transaction", "newTransaction", "readTime", "explainOptions"}, "")) return bad;
    const Json* q = member(body, "structuredQuery");
    // A missing query is not refused here; the runQuery branch answers it together with a missing
    // "from".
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


}  // namespace

// Stores a document directly, past the access rules and preconditions. The fields come in plain
// JSON and are kept in typed form, as client writes are.
void CloudEmulator::seed(const std::string& path, const Json& plainFields) {
    const std::string t = nextUpdateTime();
    Stored& s = docs_[path];
    // An empty createTime marks an entry that docs_[path] has just made; an existing document
    // keeps its creation time.
    if (s.createTime.empty()) s.createTime = t;
    s.updateTime = t;
    s.fields = fieldsToTyped(plainFields);
    // The document exists again, so the writers kept from an earlier removal no longer apply.
    // persist() then erases their row as well.
    removedAuthors_.erase(path);
    persist({path});
}

// Removes a document without a trace. A client's delete goes through applyWrites() instead, which
// may keep the names of its writers in removedAuthors_.
void CloudEmulator::forget(const std::string& path) {
    docs_.erase(path);
    removedAuthors_.erase(path);
    persist({path});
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

nlohmann::json CloudEmulator::docs(const std::string& prefix) const {
    nlohmann::json out = nlohmann::json::object();
    // Keys are sorted, so all matches lie together from the lower bound on and the loop can stop
    // at the first key that does not match. The prefix is plain text, not whole segments:
    // "kennels/k1" also finds "kennels/k10".
    for (auto it = docs_.lower_bound(prefix); it != docs_.end() && it->first.rfind(prefix, 0) == 0; ++it)
        out[it->first] = nlohmann::json(fieldsFromTyped(it->second.fields));
    return out;
}

// ---------------------------------------------------------------------------
// Documents

std::string CloudEmulator::docName(const std::string& project, const std::string& path) const {
    // documents() builds the same prefix to check and strip the names in a commit, so both must
    // keep the same layout.
    return "projects/" + project + "/databases/(default)/documents/" + path;
}

Json CloudEmulator::docJson(const std::string& project, const std::string& path, const Stored& s) const {
    Json d = Json::object();
    d["name"] = docName(project, path);
    // An empty document is answered without a "fields" member, so a reader has to take its absence
    // as no fields.
    if (!s.fields.empty()) d["fields"] = s.fields;
    d["createTime"] = s.createTime;
    d["updateTime"] = s.updateTime;
    return d;
}

// Collects the top-level fields a write touches, sorted and without duplicates. It reads the
// stored document, so it must run before the write is applied. A null maskPaths selects the
// whole-write branch, which for a delete yields all the stored names.
std::vector<std::string> CloudEmulator::namedFields(const std::string& path, const Json* maskPaths, const Json* givenFields) const {
    std::set<std::string> names;
    if (maskPaths && maskPaths->is_array()) {
        // Only the first segment counts: a mask with "address.city" and "address.zip" names
        // "address" once.
        for (const Json& fp : *maskPaths)
            if (const auto segs = fieldPathSegments(fp.is_string() ? fp.get<std::string>() : ""); !segs.empty()) names.insert(segs[0]);
    } else {
        // A whole write names every field it holds and every one it drops.
        if (givenFields && givenFields->is_object())
            for (auto it = givenFields->begin(); it != givenFields->end(); ++it) names.insert(it.key());
        if (auto it = docs_.find(path); it != docs_.end())
            for (auto f = it->second.fields.begin(); f != it->second.fields.end(); ++f) names.insert(f.key());
    }
    return {names.begin(), names.end()};
}

// Judges a whole batch without applying it; an empty result means the caller may go on to
// applyWrites(). All preconditions come before the rules, and the first that fails decides the
// answer.
std::optional<HttpResponse> CloudEmulator::judgeWrites(const std::string& uid, const std::vector<Write>& writes, const DocLookup& before,
                                                       const DocLookup& after) {
    const auto denied = [] { return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED"); };
    // A failed precondition tells whether and in which version the document
    // exists: it reaches a caller who may read the document (a stale write
    // then merges as it would), or one whose own identical write is stored
    // (an earlier attempt whose answer was lost). Anyone else gets the
    // rules' answer whatever the document's state.
    for (const Write& w : writes) {
        if (!w.ifUpdateTime && !w.ifExists) continue;
        const auto it = docs_.find(w.path);
        const bool exists = it != docs_.end();
        std::optional<HttpResponse> failed;
        if (w.ifUpdateTime) {
            // Another writer got there first: the document moved on unchanged.
            if (raceNext_ && exists) {
                // The version moves on just before it is compared: a request that names the
                // current version T1 now meets T2 and fails. The fields stay as they were. It is
                // persisted at once because the refusal that follows writes nothing itself.
                it->second.updateTime = nextUpdateTime();
                persist({w.path});
            }
            // Versions are compared as points in time, not as texts, so two spellings of the same
            // time match. An unreadable one must be refused explicitly, or two unreadable times
            // would compare as equal.
            const auto want = parseMicros(*w.ifUpdateTime);
            if (!exists || !want || parseMicros(it->second.updateTime) != want)
                failed = storeError(400, "the stored version does not match the required base version", "FAILED_PRECONDITION");
        }
        // A patch that must find its document never makes one: a commit holding it fails whole.
        if (!failed && w.ifExists && *w.ifExists != exists)
            failed = exists ? storeError(409, "Document already exists: " + w.path, "ALREADY_EXISTS")
                            : storeError(404, "No document to update: " + w.path, "NOT_FOUND");
        if (!failed) continue;
        const Json plain = exists ? fieldsFromTyped(it->second.fields) : Json();
        // Compares the complete result of the write, with any mask already merged in, to what is
        // stored. A repeated patch that took effect the first time is recognised this way. A
        // delete has no fields and never qualifies.
        const bool ownWrite = exists && w.fields && sameJson(*w.fields, it->second.fields);
        // A missing document reaches the rules as a null pointer, so they decide without any
        // contents.
        if (!ownWrite && !canRead(uid, split(w.path), exists ? &plain : nullptr, nullptr)) return denied();
        return failed;
    }
    // One refused write refuses the batch. Nothing has been applied at this point, so there is
    // nothing to undo.
    for (const Write& w : writes)
        if (!canWrite(uid, w, before, after)) return denied();
    return std::nullopt;
}

// Must run after applyWrites(), as it reads the stored entry and at() throws for a missing one. A
// caller who may write but not read gets just the name and the new version, not the merged fields.
Json CloudEmulator::writeAnswer(const std::string& uid, const std::string& project, const std::string& path) const {
    const Stored& s = docs_.at(path);
    const Json plain = fieldsFromTyped(s.fields);
    if (canRead(uid, split(path), &plain, nullptr)) return docJson(project, path, s);
    Json d = Json::object();
    d["name"] = docName(project, path);
    d["updateTime"] = s.updateTime;
    return d;
}

// Handles each document request in a fixed order: caller, quota, path, planned write failures,
// then the verbs, and last the plain methods. `rest` is the still encoded remainder of the path.
HttpResponse CloudEmulator::documents(const HttpRequest& r, const std::string& project, const QByteArray& rest) {
    const auto uid = caller(r);
    if (!uid) return storeError(401, "Request had invalid authentication credentials. Expected OAuth 2 access token.", "UNAUTHENTICATED");
    // Comes after the sign-in check, so a request without valid credentials still gets 401 while
    // the quota fault is on. Reads and writes are both hit.
    if (faults.quota) return storeError(429, "Quota exceeded.", "RESOURCE_EXHAUSTED");

    // "<path>:verb" — the verb is only recognised unencoded, so ids may hold an encoded ":".
    QByteArray rawPath = rest;
    QByteArray verb;
    const qsizetype lastSlash = rawPath.lastIndexOf('/');
    // The search starts at the last slash, so a bare ":" in an earlier segment stays part of the
    // path. "/kennels/k1:runQuery" gives the path "/kennels/k1" and the verb "runQuery"; ":commit"
    // has no slash and leaves an empty path.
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
        // Split first, decoded second: an encoded "/" stays inside its segment, where
        // validSegment() refuses it, and cannot shift the segment count.
        for (const QByteArray& part : rawPath.mid(1).split('/')) {
            segs.push_back(QByteArray::fromPercentEncoding(part).toStdString());
            if (!validSegment(segs.back()))
                return storeError(400, "Invalid resource name: a segment is empty, \".\", \"..\" or holds a \"/\" or a control character", "INVALID_ARGUMENT");
        }
    }
    // The decoded path, in the form that keys docs_.
    const std::string path = join(segs, segs.size());
    const bool isWrite = r.method == "PATCH" || r.method == "DELETE" || verb == "commit";
    // Counts requests, not single writes: a commit of ten writes uses up one. It strikes before
    // the body is read, so a malformed write uses one up too.
    if (isWrite && faults.failNextWrites > 0) {
        --faults.failNextWrites;
        return storeError(400, "the stored version does not match the required base version", "FAILED_PRECONDITION");
    }
    const std::string prefix = "projects/" + project + "/databases/(default)/documents/";

    // A commit is accepted only at the root, with no path in front of the verb. Anywhere else it
    // falls through to the unknown-method answer.
    if (verb == "commit" && segs.empty() && r.method == "POST") {
        const Json body = parseBody(r.body);
        if (auto bad = unknownMember(body, {"writes", "transaction"}, "")) return storeError(400, *bad);
        const Json* writes = member(body, "writes");
        if (!writes || !writes->is_array()) return storeError(400, "Invalid JSON payload: writes missing");
        if (writes->size() > kMaxCommitWrites) return storeError(400, "maximum 500 writes allowed per request", "INVALID_ARGUMENT");
        std::vector<Write> plan;
        std::map<std::string, std::string> preconditions;
        // This loop only checks the writes and builds the plan. Any return from it leaves the
        // store unchanged, so a bad last write also stops the good ones before it.
        for (size_t wi = 0; wi < writes->size(); ++wi) {
            const Json& w = (*writes)[wi];
            const std::string at = "writes[" + std::to_string(wi) + "]";
            if (auto bad = unknownMember(w, {"update", "delete", "transform", "updateMask", "updateTransforms", "currentDocument"}, at))
                return storeError(400, *bad);
            // Refused outright: ignoring a transform would report a success that stored something
            // other than what was asked.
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
            // one.fields stays unset for a delete; the overlay, judgeWrites() and applyWrites()
            // all tell a delete from an update by that.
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
                    // The name has not been checked yet. One from another database gives an empty
                    // path here and is refused further down, after the merge.
                    const std::string p = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : std::string();
                    if (auto it = docs_.find(p); it != docs_.end()) merged = it->second.fields;
                    if (const Json* paths = member(*mask, "fieldPaths"))
                        for (const Json& fp : *paths) {
                            // A masked path present in the body is set, one absent from it is
                            // removed. With {a: 1, b: 2} stored, a mask of a and b and a body of
                            // {a: 5}, the result is {a: 5}; fields outside the mask keep their
                            // stored values.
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
            // Tests that the name starts with this project's prefix, which the next line then cuts
            // off.
            if (name.rfind(prefix, 0) != 0) return storeError(400, "Invalid resource name: documents of another database");
            one.path = name.substr(prefix.size());
            if (!validPath(one.path)) return storeError(400, "Invalid resource name " + name, "INVALID_ARGUMENT");
            if (split(one.path).size() % 2 != 0 || split(one.path).empty()) return storeError(400, "Invalid document path");
            // Measures the merged result, which is what would be stored, and not just the part
            // that was sent.
            if (one.fields)
                if (auto big = sizeProblem(name, one.path, *one.fields)) return storeError(400, *big);
            if (const Json* cd = member(w, "currentDocument")) {
                // A version that is no text is kept as an empty one, so the write still carries a
                // precondition and is not applied as if none had been given.
                if (const Json* ut = member(*cd, "updateTime")) one.ifUpdateTime = ut->is_string() ? ut->get<std::string>() : std::string();
                if (const Json* ex = member(*cd, "exists"); ex && ex->is_boolean()) one.ifExists = ex->get<bool>();
            }
            // Computed now, while docs_ still holds the state before the batch. A mask without
            // fieldPaths is passed as null and treated like a whole write.
            one.named = namedFields(one.path, member(w, "updateMask") ? member(*member(w, "updateMask"), "fieldPaths") : nullptr,
                                    member(w, "update") ? member(*member(w, "update"), "fields") : nullptr);
            plan.push_back(std::move(one));
        }
        // Rules see the state before and after the whole batch.
        std::map<std::string, std::optional<Stored>> overlay;
        // Holds the outcome per path without touching docs_. A later write to the same path
        // replaces an earlier one, the same result applyWrites() reaches. An entry without a value
        // stands for a deleted document.
        for (const Write& w : plan) {
            if (w.fields) {
                overlay[w.path] = Stored{*w.fields, {}, {}};
            } else {
                overlay[w.path] = std::nullopt;
            }
        }
        // Hands out pointers into docs_, so they must not be kept beyond the judging:
        // applyWrites() changes and erases these entries.
        DocLookup before = [this](const std::string& p) -> const Stored* {
            auto it = docs_.find(p);
            return it == docs_.end() ? nullptr : &it->second;
        };
        DocLookup after = [this, &overlay](const std::string& p) -> const Stored* {
            // The overlay has the first word. A path it marks as deleted answers null even though
            // docs_ still holds the document.
            if (auto o = overlay.find(p); o != overlay.end()) return o->second ? &*o->second : nullptr;
            auto it = docs_.find(p);
            return it == docs_.end() ? nullptr : &it->second;
        };
        if (auto refused = judgeWrites(*uid, plan, before, after)) return *refused;
        std::vector<std::string> times;
        // applyWrites() adds one time per write, deletes included, so times[i] belongs to plan[i]
        // in the loop below.
        applyWrites(plan, &times);
        Json results = Json::array();
        for (size_t i = 0; i < times.size(); ++i) {
            // A delete's result carries no update time.
            Json one = Json::object();
            if (plan[i].fields) one["updateTime"] = times[i];
            results.push_back(one);
        }
        Json b = Json::object();
        b["writeResults"] = results;
        // An empty batch is allowed and produces no times, so the clock stands in; otherwise the
        // last write's time is the commit's.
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
        // The path in front of the verb is the parent: either the root with no segments or a
        // document with an even number. A collection there would make the joined path meaningless.
        if (collection.empty() || segs.size() % 2 != 0) return storeError(400, "Invalid query");
        if (!validSegment(collection)) return storeError(400, "Invalid collection id", "INVALID_ARGUMENT");
        std::vector<std::string> listSegs = segs;
        listSegs.push_back(collection);
        std::vector<Json> filters;
        // Brings a single filter and an AND of several into one flat list, so the matching loop
        // below simply requires all of them.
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
        // Other operators are refused before any document is looked at. The last branch of the
        // matching loop relies on this: only the two GREATER_THAN forms can reach it.
        static const std::set<std::string> ops = {"EQUAL", "NOT_EQUAL", "ARRAY_CONTAINS", "GREATER_THAN", "GREATER_THAN_OR_EQUAL"};
        std::vector<QueryFilter> bound;
        for (const Json& f : filters) {
            const std::string op = text(f, "op");
            if (!ops.count(op)) return storeError(400, "Unsupported operator " + op);
            const Json* fp = member(f, "field");
            const Json* want = member(f, "value");
            // The rules get the wanted values in plain form, while the matching loop works on the
            // typed ones in `filters`.
            bound.push_back({fp ? text(*fp, "fieldPath") : std::string(), op, want ? fromTyped(*want) : Json()});
        }
        // Filters are ANDed: the rules look for one that keeps every answer readable.
        if (!canRead(*uid, listSegs, nullptr, &bound)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        // The closing slash keeps neighbours out: "kennels/k1/notes/" does not match documents of
        // a collection "notes2".
        const std::string parent = join(listSegs, listSegs.size()) + "/";
        Json out = Json::array();
        // Taken once, so each row of the answer carries the same read time.
        const std::string readTime = nowText();
        for (auto it = docs_.lower_bound(parent); it != docs_.end() && it->first.rfind(parent, 0) == 0; ++it) {
            // Another slash after the parent means a document of a nested collection. For
            // "kennels/" the key "kennels/k1" stays and "kennels/k1/members/u1" is skipped.
            if (it->first.find('/', parent.size()) != std::string::npos) continue;
            bool match = true;
            for (const Json& f : filters) {
                const Json* fp = member(f, "field");
                const Json* field = typedAt(it->second.fields, fieldPathSegments(fp ? text(*fp, "fieldPath") : ""));
                const Json* want = member(f, "value");
                const std::string op = text(f, "op");
                // A document without the field does not match, not even for NOT_EQUAL.
                if (!field || !want) {
                    match = false;
                } else if (op == "EQUAL") {
                    match = sameJson(*field, *want);
                } else if (op == "ARRAY_CONTAINS") {
                    const Json* av = member(*field, "arrayValue");
                    const Json* values = av ? member(*av, "values") : nullptr;
                    // match came in as true and has to be cleared first, or an empty array would
                    // count as containing the value.
                    match = false;
                    if (values)
                        for (const Json& v : *values) match = match || sameJson(v, *want);
                } else if (op == "NOT_EQUAL") {
                    // A stored null is left out as well, so "not equal to x" does not return
                    // documents whose field is null.
                    match = !member(*field, "nullValue") && !sameJson(*field, *want);
                } else {
                    // Texts only, compared as the store orders them.
                    const Json* a = member(*field, "stringValue");
                    const Json* b = member(*want, "stringValue");
                    // std::string compares byte by byte, so "b" is greater than "a" and "a"
                    // greater than "Z". If either side is no text, the document does not match.
                    match = a && b && a->is_string() && b->is_string() &&
                            (op == "GREATER_THAN" ? a->get<std::string>() > b->get<std::string>() : a->get<std::string>() >= b->get<std::string>());
                }
                if (!match) break;
            }
            if (!match) continue;
            Json e = Json::object();
            e["document"] = docJson(project, it->first, it->second);
            e["readTime"] = readTime;
            out.push_back(e);
        }
        // An empty result is still a list with one element that holds only the read time. A client
        // has to look for "document" in each element and not count them.
        if (out.empty()) {
            Json e = Json::object();
            e["readTime"] = readTime;
            out.push_back(e);
        }
        return json(200, out);
    }
    if (!verb.isEmpty()) return storeError(404, "Unknown method " + verb.toStdString());
    if (segs.empty()) return storeError(400, "Invalid path");

    // Even counts name a document, odd ones a collection: "kennels/k1" is read as a document,
    // "kennels/k1/members" is listed.
    const bool isDoc = segs.size() % 2 == 0;
    if (r.method == "GET" && !isDoc) {
        // A list passes an empty filter set, a single read passes null; canRead() can tell the two
        // apart by that.
        const std::vector<QueryFilter> none;
        if (!canRead(*uid, segs, nullptr, &none)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        const QString pageText = r.queryValue("pageSize");
        const auto asked = pageText.isEmpty() ? std::optional<long long>(20) : int64Of(pageText.toStdString());
        if (!asked || *asked < 0) return storeError(400, "Invalid pageSize");
        // Capped at 301 before the cast, so a huge number cannot overflow an int. 5000 becomes 301
        // and then 300, 0 also becomes 300, and 50 stays 50.
        int pageSize = int(std::min<long long>(*asked, 301));
        if (pageSize == 0 || pageSize > 300) pageSize = 300;
        const std::string parent = path + "/";
        std::string startAfter;
        const QString pageToken = r.queryValue("pageToken");
        if (!pageToken.isEmpty()) {
            // Tokens look like "p/<base64 of the last path>+" so clients must encode them.
            if (!pageToken.startsWith("p/") || !pageToken.endsWith('+')) return storeError(400, "Invalid page token");
            // Removes the two leading characters and the closing "+": "p/YWI=+" has 7 characters,
            // so 4 are taken from position 2, and "YWI=" decodes to "ab".
            startAfter = QByteArray::fromBase64(pageToken.mid(2, pageToken.size() - 3).toLatin1()).toStdString();
        }
        Json list = Json::array();
        std::string last;
        bool more = false;
        // Continues at the first key after the last one sent, which works even if that document
        // has been removed between the pages.
        auto it = startAfter.empty() ? docs_.lower_bound(parent) : docs_.upper_bound(startAfter);
        for (; it != docs_.end() && it->first.rfind(parent, 0) == 0; ++it) {
            if (it->first.find('/', parent.size()) != std::string::npos) continue;
            // Tested only once another direct child has been found, so a token is given only when
            // more follows: 20 documents with a page size of 20 come without one.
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
        // A missing document tells nothing: the rules let it answer 404.
        const Json plain = it == docs_.end() ? Json() : fieldsFromTyped(it->second.fields);
        // The rules are asked before existence is revealed, so a caller they refuse gets 403
        // whether or not the document is there.
        if (!canRead(*uid, segs, it == docs_.end() ? nullptr : &plain, nullptr))
            return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        if (it == docs_.end()) return storeError(404, "Document \"" + docName(project, path) + "\" not found.", "NOT_FOUND");
        return json(200, docJson(project, path, it->second));
    }
    if (r.method == "DELETE") {
        auto existing = docs_.find(path);
        const QString want = r.queryValue("currentDocument.updateTime");
        // Plays another writer: the version changes just before the comparison below, so a delete
        // that names the current version is refused as stale.
        if (raceNext_ && !want.isEmpty() && existing != docs_.end()) existing->second.updateTime = nextUpdateTime();
        if (!want.isEmpty()) {
            const auto w = parseMicros(want.toStdString());
            // The unreadable wanted version is tested on its own, since two unreadable times would
            // compare as equal.
            if (existing == docs_.end() || !w || parseMicros(existing->second.updateTime) != w)
                return storeError(400, "the stored version does not match the required base version", "FAILED_PRECONDITION");
        }
        // No fields means a delete, as in a commit.
        Write w{path, std::nullopt};
        DocLookup before = [this](const std::string& p) -> const Stored* {
            auto it = docs_.find(p);
            return it == docs_.end() ? nullptr : &it->second;
        };
        // The state after the delete differs from the one before in this one path; any other
        // lookup goes through to docs_.
        DocLookup after = [&](const std::string& p) -> const Stored* { return p == path ? nullptr : before(p); };
        if (!canWrite(*uid, w, before, after)) return storeError(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        // Deleting a document that does not exist also succeeds if the rules allow it;
        // applyWrites() then has nothing to erase.
        applyWrites({w}, nullptr);
        return json(200, Json::object());
    }
    if (r.method == "PATCH") {
        const Json body = parseBody(r.body);
        if (!body.is_object()) return storeError(400, "Invalid JSON payload");
        if (auto bad = documentProblem(body, "document")) return storeError(400, *bad);
        // All mask paths are checked before the merge, which turns them into segments without
        // looking for errors.
        for (const QString& fp : r.queryValues("updateMask.fieldPaths"))
            if (auto bad = fieldPathProblem(Json(fp.toStdString()))) return storeError(400, *bad);
        const Json* f = member(body, "fields");
        const Json given = f && f->is_object() ? *f : Json::object();
        auto existing = docs_.find(path);
        const auto mask = r.queryValues("updateMask.fieldPaths");
        Json next = given;
        Json maskList = Json::array();
        if (!mask.empty()) {
            // With a mask the patch starts from the stored fields, or from none for a new
            // document. Without one the given fields replace the document entirely.
            next = existing == docs_.end() ? Json::object() : existing->second.fields;
            for (const QString& fp : mask) {
                const auto fs = fieldPathSegments(fp.toStdString());
                const Json* v = typedAt(given, fs);
                // A path in the mask but not in the body removes the field, by the same merge as
                // in a commit.
                setTypedAt(next, fs, v ? std::optional<Json>(*v) : std::nullopt);
                maskList.push_back(fp.toStdString());
            }
        }
        // Judged on the merged fields, so a small patch can still be refused when it pushes a
        // large document over the limit.
        if (auto big = sizeProblem(docName(project, path), path, next)) return storeError(400, *big);
        Write w{path, next};
        // namedFields() expects the mask as a JSON list, hence maskList. Without a mask it must
        // get null: an empty list would name no field at all.
        w.named = namedFields(path, mask.empty() ? nullptr : &maskList, &given);
        if (const QString want = r.queryValue("currentDocument.updateTime"); !want.isEmpty()) w.ifUpdateTime = want.toStdString();
        // Any text other than "true" counts as false, which demands that the document does not
        // exist yet.
        if (const QString exists = r.queryValue("currentDocument.exists"); !exists.isEmpty()) w.ifExists = exists == "true";
        Stored after{next, {}, {}};
        DocLookup before = [this](const std::string& p) -> const Stored* {
            auto it = docs_.find(p);
            return it == docs_.end() ? nullptr : &it->second;
        };
        // Answers the patched path with the planned content and leaves the rest to docs_. Its
        // times are empty because none is assigned until the write is applied.
        DocLookup afterLookup = [&](const std::string& p) -> const Stored* { return p == path ? &after : before(p); };
        if (auto refused = judgeWrites(*uid, {w}, before, afterLookup)) return *refused;
        // Comes before writeAnswer(), which reports the stored entry with its new version.
        applyWrites({w}, nullptr);
        return json(200, writeAnswer(*uid, project, path));
    }
    return storeError(400, "Unsupported method");
}

// Applies writes without judging them, so callers must have asked the rules and checked the
// preconditions first. Each write gets a time of its own, in order; times may be null when the
// caller has no use for them.
void CloudEmulator::applyWrites(const std::vector<Write>& writes, std::vector<std::string>* times) {
    std::vector<std::string> paths;
    for (const Write& w : writes) {
        paths.push_back(w.path);
        const std::string t = nextUpdateTime();
        if (times) times->push_back(t);
        if (!w.fields) {
            const auto gone = docs_.find(w.path);
            const auto s = split(w.path);
            // Only documents directly in a collection under a kennel leave their writers behind:
            // "kennels/k1/notes/n1" has four segments, and s[2], here "notes", selects the fields.
            // This must precede the erase, since the names are read from the stored document.
            if (gone != docs_.end() && s.size() == 4 && s[0] == "kennels") {
                const Json was = fieldsFromTyped(gone->second.fields);
                Json names = Json::object();
                for (const std::string& field : writerFields(s[2]))
                    if (const Json* v = member(was, field.c_str())) names[field] = *v;
                // Stored even when none of the fields was present, so the entry itself still marks
                // the removal.
                removedAuthors_[w.path] = names;
            }
            if (gone != docs_.end()) docs_.erase(gone);
            continue;
        }
        // A document written again is no longer a removed one; persist() erases the row to match.
        removedAuthors_.erase(w.path);
        Stored& s = docs_[w.path];
        // Only an entry just created by docs_[w.path] has an empty creation time, so updates keep
        // the original one.
        if (s.createTime.empty()) s.createTime = t;
        s.updateTime = t;
        s.fields = *w.fields;
    }
    // Called once for the whole batch, so all its rows go into one transaction. On failure it puts
    // memory back and throws, and the caller never gets to send its success answer. A path listed
    // twice is written twice with the same final state.
    persist(paths);
}

}  // namespace zelvori::emulator
