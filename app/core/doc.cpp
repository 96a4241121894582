/*
 * Reads loosely typed JSON documents without throwing on absent or mistyped fields, and builds
 * such documents from text. The readers go through field() and fall back to a default, an empty
 * text or a shared empty container. parseJson() drives a DocBuilder with the parser's events:
 * open() records where a container's entries begin on the shared _members or _items stack, put()
 * adds finished values, and the end functions cut the entries off again and hand the container to
 * its parent.
 */
#include "core/doc.h"

#include <algorithm>

#include "core/json_input.h"
#include "core/numbers.h"

#include <optional>
#include <unordered_map>

namespace zelvori {

namespace {
// A single static instance lets list() return a reference even when there is nothing to refer to;
// emptyObject() does the same for object().
const Doc& emptyList() {
    static const Doc empty = Doc::array();
    return empty;
}
const Doc& emptyObject() {
    static const Doc empty = Doc::object();
    return empty;
}
}  // namespace

// The pointer leads into doc and is good only while doc lives unchanged. A field holding JSON null
// still gives a pointer; nullptr means absent, or that doc is no object.
const Doc* field(const Doc& doc, std::string_view key) {
    if (!doc.is_object()) return nullptr;
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

// Strict about the kind: a number under this key gives the fallback, whereas textOf() would give
// its digits.
std::string str(const Doc& doc, std::string_view key, std::string_view fallback) {
    const Doc* v = field(doc, key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::string(fallback);
}

const Doc* findDoc(const DocMap& docs, const std::string& id) {
    auto it = docs.find(id);
    return it == docs.end() ? nullptr : &it->second;
}

std::string textOf(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// Avoids copying when the field is a string: the view then points into doc and scratch is left
// untouched. Otherwise it points into scratch, so both must outlive the view, and reusing scratch
// for another call can invalidate it.
std::string_view textView(const Doc& doc, std::string_view key, std::string& scratch) {
    const Doc* v = field(doc, key);
    if (v && v->is_string()) return v->get_ref<const std::string&>();
    scratch = v ? asText(*v) : std::string();
    return scratch;
}

QString qtextOf(const Doc& doc, std::string_view key) { return QString::fromStdString(textOf(doc, key)); }

// Going through QString also strips Unicode blanks such as the no-break space, which
// trimmedAscii() leaves in place.
std::string trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

std::string trimmedAscii(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// Keeps one entry per array element: null becomes an empty text and the number 7 becomes "7".
std::vector<std::string> textList(const Doc& doc, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : list(doc, key)) out.push_back(asText(v));
    return out;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

double num(const Doc& doc, std::string_view key, double fallback) {
    const Doc* v = field(doc, key);
    if (v && v->is_number()) return v->get<double>();
    return fallback;
}

long long integer(const Doc& doc, std::string_view key, long long fallback) {
    const Doc* v = field(doc, key);
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<long long>();
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2.
    if (v->is_number_float()) return static_cast<long long>(v->get<double>());
    return fallback;
}

bool boolean(const Doc& doc, std::string_view key, bool fallback) {
    const Doc* v = field(doc, key);
    if (v && v->is_boolean()) return v->get<bool>();
    return fallback;
}

const Doc& list(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && v->is_array() ? *v : emptyList();
}

const Doc& object(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && v->is_object() ? *v : emptyObject();
}

std::string asText(const Doc& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    // Other kinds appear as their JSON text, for example true, 12.0 or a whole list.
    return value.dump();
}

std::optional<double> asNumber(const Doc& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    return readNumber(value.get_ref<const std::string&>());
}

bool nestsDeeperThan(std::string_view text, int limit) {
    // Depth never exceeds the number of openers: a plain count, which the
    // compiler vectorises, settles nearly every document without the walk.
    // ('[' and '{' differ only in the 0x20 bit.)
    std::size_t openers = 0;
    // Brackets inside strings are counted too, so the count can only be too high. That is harmless
    // for the early exit but is why a high count still needs the walk.
    for (const char c : text) openers += static_cast<unsigned char>(c | 0x20) == '{';
    // A negative limit must skip this test, because converted to an unsigned size it would become
    // huge.
    if (limit >= 0 && openers <= static_cast<std::size_t>(limit)) return false;
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The entries from closing.from onwards belong to this object alone, since inner containers have
// already removed theirs. It is taken off _open first so that put() sees the parent. For
// {"a":1,"b":2,"a":{"c":3}} the inner object lands in the third entry, and the outer one then
// folds three entries into a:{"c":3} and b:2.
bool DocBuilder::end_object() {
    const Open closing = _open.back();
    _open.pop_back();
    Doc out(Doc::value_t::object);
    auto& members = out.get_ref<Doc::object_t&>();
    const std::size_t n = _members.size() - closing.from;
    members.reserve(n);  // never grows past this: the keys' views below stay valid
    // A repeated key keeps its first place and takes the last value, as a
    // map assigned key by key does. Large maps look keys up in an index.
    std::unordered_map<std::string_view, std::size_t> at;
    if (n > kSearchedMembers) at.reserve(n);
    for (std::size_t i = closing.from; i < _members.size(); ++i) {
        auto& [k, v] = _members[i];
        // Starts as "not found": if neither search lowers it, it is also the position the new
        // member will get.
        std::size_t seen = members.size();
        if (n > kSearchedMembers) {
            if (auto it = at.find(k); it != at.end()) seen = it->second;
        } else {
            seen = static_cast<std::size_t>(
                std::find_if(members.begin(), members.end(), [&k](const auto& m) { return m.first == k; }) - members.begin());
        }
        if (seen < members.size()) {
            (members.begin() + static_cast<std::ptrdiff_t>(seen))->second = std::move(v);
        } else {
            members.emplace_back(std::move(k), std::move(v));
            // The index must view the key stored in members, because k has just been moved from.
            if (n > kSearchedMembers) at.emplace(members.back().first, seen);
        }
    }
    _members.resize(closing.from);
    return put(std::move(out), closing.kind);
}

bool DocBuilder::end_array() {
    const Open closing = _open.back();
    _open.pop_back();
    Doc out(Doc::value_t::array);
    auto& items = out.get_ref<Doc::array_t&>();
    items.reserve(_items.size() - closing.from);
    std::move(_items.begin() + static_cast<std::ptrdiff_t>(closing.from), _items.end(), std::back_inserter(items));
    // Drops the moved-from items, so the parent's own items are again at the end of the stack.
    _items.resize(closing.from);
    return put(std::move(out), closing.kind);
}

bool DocBuilder::open(bool object) {
    // The parser itself copes with any depth, but copying, printing and
    // every recursive walk afterwards would run out of stack.
    if (static_cast<int>(_open.size()) >= _maxDepth) return false;
    // Parent and key are read before the push, while _open.back() is still the enclosing
    // container. Only an object gives its child a key; at the root or in an array it is null.
    const int parent = _open.empty() ? kRoot : _open.back().kind;
    const std::string* key = !_open.empty() && _open.back().object ? &_members.back().first : nullptr;
    _open.push_back(Open{object, kindOf(object, parent, key), object ? _members.size() : _items.size()});
    return true;
}

// Stores a finished value at the root, in the latest member of the open object, or at the end of
// the open array. When place() returns false, nothing is stored here and parsing goes on.
bool DocBuilder::put(Doc&& v, int kind) {
    const int parent = _open.empty() ? kRoot : _open.back().kind;
    if (!place(v, kind, parent)) return true;
    if (_open.empty())
        _root = std::move(v);
    else if (_open.back().object)
        _members.back().second = std::move(v);
    else
        _items.push_back(std::move(v));
    return true;
}

// Gives nothing for a syntax error as well as for too much depth; callers cannot tell the two
// apart.
std::optional<Doc> parseJson(std::string_view text, int maxDepth) {
    DocBuilder builder(maxDepth);
    if (!Doc::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return builder.take();
}

}  // namespace zelvori
