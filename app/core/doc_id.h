#pragma once
// The one rule for a document id that comes from a user, a file or the
// server before it becomes a store key or a cloud path segment.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelvori {

// Valid UTF-8, not empty, not "." or "..", no "/", no control characters, at most 1,500 bytes.
inline constexpr std::size_t kMaxDocIdBytes = 1500;
bool isValidDocId(std::string_view id);
// Every segment of a "/"-separated document or collection path follows the id rule.
bool isValidDocPath(std::string_view path);
// The id for a message: control characters and invalid bytes shown as "?", cut to 80 characters.
std::string shownDocId(std::string_view id);

// A write named an id outside the rule; nothing was written.
class InvalidDocId : public std::invalid_argument {
public:
    explicit InvalidDocId(const std::string& id);
};

}  // namespace zelvori
