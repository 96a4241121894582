#include "core/doc.h"

#include <algorithm>

#include "core/json_input.h"
#include "core/numbers.h"

#include <optional>

namespace zelvori {

namespace {
const Doc& emptyList() {
    static const Doc empty = Doc::array();
    return empty;
}
const Doc& emptyObject() {
    static const Doc empty = Doc::object();
    return empty;
}
}  // namespace

const Doc* field(const Doc& doc, std::string_view key) {
    if (!doc.is_object()) return nullptr;
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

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

std::string_view textView(const Doc& doc, std::string_view key, std::string& scratch) {
    const Doc* v = field(doc, key);
    if (v && v->is_string()) return v->get_ref<const std::string&>();
    scratch = v ? asText(*v) : std::string();
    return scratch;
}

QString qtextOf(const Doc& doc, std::string_view key) { return QString::fromStdString(textOf(doc, key)); }

std::string trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

std::string trimmedAscii(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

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
    for (const char c : text) openers += static_cast<unsigned char>(c | 0x20) == '{';
    if (limit >= 0 && openers <= static_cast<std::size_t>(limit)) return false;
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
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

std::optional<Doc> parseJson(std::string_view text, int maxDepth) {
    // The parser itself copes with any depth, but copying, printing and every
    // recursive walk afterwards would run out of stack.
    if (nestsDeeperThan(text, maxDepth)) return std::nullopt;
    Doc doc = Doc::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

}  // namespace zelvori
