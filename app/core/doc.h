#pragma once
// Documents as the kennel stores them, and lenient readers for their fields.

#include <QString>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori {

using Doc = nlohmann::ordered_json;         // keeps key order and integer vs fractional kind
using DocMap = std::map<std::string, Doc>;  // id -> document, iterates in id order
// Documents with their ids, pointing into maps that outlive the list.
using IdDocRefs = std::vector<std::pair<std::string, const Doc*>>;

// One whole document to write into a collection.
struct DocWrite {
    std::string collection;
    std::string id;
    Doc doc;
};

// Readers give a default for a missing or mistyped value, so bad data from
// another machine never crashes a screen.
const Doc* field(const Doc& doc, std::string_view key);
// The document of that id, or none.
const Doc* findDoc(const DocMap& docs, const std::string& id);
std::string str(const Doc& doc, std::string_view key, std::string_view fallback = {});
// The field as text (numbers and booleans in their JSON form), empty when missing or null.
std::string textOf(const Doc& doc, std::string_view key);
QString qtextOf(const Doc& doc, std::string_view key);
// The same text without a copy where the field holds text; any other value is
// written into `scratch`, which the view then points into.
std::string_view textView(const Doc& doc, std::string_view key, std::string& scratch);
// The list's entries as texts, empty when the value is no list.
std::vector<std::string> textList(const Doc& doc, std::string_view key);
bool contains(const std::vector<std::string>& ids, const std::string& id);
double num(const Doc& doc, std::string_view key, double fallback = 0.0);
long long integer(const Doc& doc, std::string_view key, long long fallback = 0);
bool boolean(const Doc& doc, std::string_view key, bool fallback = false);
// The value as a list, an empty list for anything else.
const Doc& list(const Doc& doc, std::string_view key);
// The value as a map, an empty map for anything else.
const Doc& object(const Doc& doc, std::string_view key);

// A value written as text: strings as they are, numbers and booleans in their
// JSON form, null and missing as empty.
std::string asText(const Doc& value);
// Our texts are UTF-8 std::strings; widgets want QString.
inline QString qs(const std::string& s) { return QString::fromStdString(s); }
// Without leading and trailing white space: any the toolkit knows, or ASCII's only.
std::string trimmed(const std::string& s);
std::string trimmedAscii(const std::string& s);

// A number from a number or a numeric text ("," read as "."); none otherwise.
std::optional<double> asNumber(const Doc& value);

}  // namespace zelvori
