#pragma once
// Per-machine user settings and the translation lookup.

#include "core/doc.h"

#include <QString>
#include <string_view>

namespace zelvori {

// The text to show for `key`: the current language's table, then its second
// choice, then German, then `fallback`, then the key itself; "{name}" in the
// text is replaced by params["name"].
QString tr(std::string_view key, std::string_view fallback = {}, const Doc& params = Doc::object());

}  // namespace zelvori
