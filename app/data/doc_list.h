#pragma once
#include "core/doc.h"

#include <string>
#include <utility>
#include <vector>

namespace zelvori {

// (id, document) pairs in a chosen order.
using DocList = std::vector<std::pair<std::string, Doc>>;

}  // namespace zelvori
