#pragma once
// Outside JSON (files, server answers, requests) is parsed with a nesting
// limit: the parser copes with any depth, but copying, printing and every
// recursive walk afterwards would run out of stack. Walks over documents stop
// at the same depth.

#include "core/doc.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

namespace zelvori {

inline constexpr int kMaxJsonDepth = 256;
// Whether brackets outside strings nest deeper than `limit` (0 levels for a scalar).
bool nestsDeeperThan(std::string_view text, int limit = kMaxJsonDepth);
// The JSON value of `text`, or none when it is not JSON or nests too deep.
std::optional<Doc> parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// Builds a document from the parser's events (Doc::sax_parse). The library's
// own builder adds each key to the map as it comes, and a map (a vector of
// pairs with constant keys) copies every value it holds, nested maps whole,
// each time it grows; here the members of each open map and list wait in one
// shared list and are moved into place, once, when it closes. A reader of one
// kind of text turns values into what it keeps while they arrive (kindOf, place).
class DocBuilder {
public:
    explicit DocBuilder(int maxDepth = kMaxJsonDepth) : _maxDepth(maxDepth) {}
    virtual ~DocBuilder() = default;

    bool null() { return put(Doc(nullptr), kPlain); }
    bool boolean(bool v) { return put(Doc(v), kPlain); }
    bool number_integer(Doc::number_integer_t v) { return put(Doc(v), kPlain); }
    bool number_unsigned(Doc::number_unsigned_t v) { return put(Doc(v), kPlain); }
    bool number_float(Doc::number_float_t v, const Doc::string_t&) { return put(Doc(v), kPlain); }
    bool string(Doc::string_t& v) { return put(Doc(std::move(v)), kPlain); }
    bool binary(Doc::binary_t&) { return false; }  // never in JSON text
    bool start_object(std::size_t) { return open(true); }
    bool key(Doc::string_t& k) {
        _members.emplace_back(std::move(k), Doc());
        return true;
    }
    bool end_object();
    bool start_array(std::size_t) { return open(false); }
    bool end_array();
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Doc take() { return std::move(_root); }

protected:
    static constexpr int kRoot = -1;  // the parent of the outermost value
    static constexpr int kPlain = 0;  // a value of no kind of its own (every scalar)
    // The kind of a map or list that opens inside one of kind `parent`, under
    // `key` (null in a list or at the outside).
    virtual int kindOf(bool /*object*/, int /*parent*/, const std::string* /*key*/) { return kPlain; }
    // A finished value of `kind` about to go into its parent of kind `parent`:
    // may change it; false keeps it out.
    virtual bool place(Doc& /*value*/, int /*kind*/, int /*parent*/) { return true; }

private:
    struct Open {
        bool object;
        int kind;
        std::size_t from;  // where its members (or items) begin
    };
    static constexpr std::size_t kSearchedMembers = 32;

    bool open(bool object);
    bool put(Doc&& v, int kind);

    int _maxDepth;
    Doc _root;
    std::vector<Open> _open;
    std::vector<std::pair<std::string, Doc>> _members;
    std::vector<Doc> _items;
};

}  // namespace zelvori
