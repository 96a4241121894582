#pragma once
// The order the dog lists show: by name as the member's language orders names, equal names in id order.

#include "core/doc.h"

#include <string>
#include <utility>
#include <vector>

namespace zelvori {

// The entries of `dogs` in that order, without copies.
std::vector<const std::pair<const std::string, Doc>*> dogsByName(const DocMap& dogs);

}  // namespace zelvori
