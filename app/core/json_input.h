#pragma once
// Outside JSON (files, server answers, requests) is parsed with a nesting
// limit: the parser copes with any depth, but copying, printing and every
// recursive walk afterwards would run out of stack. Walks over documents stop
// at the same depth.

#include "core/doc.h"

#include <optional>
#include <string_view>

namespace zelvori {

inline constexpr int kMaxJsonDepth = 256;
// Whether brackets outside strings nest deeper than `limit` (0 levels for a scalar).
bool nestsDeeperThan(std::string_view text, int limit = kMaxJsonDepth);
// The JSON value of `text`, or none when it is not JSON or nests too deep.
std::optional<Doc> parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace zelvori
