#pragma once
// The current kennel: every cloud path kennels/<kennelId>/... is built from it.
// The session sets it; it starts as, and resets to, the installation's default.

#include <string>

namespace zelvori {

const std::string& kennelId();
void setKennelId(std::string id);
// The installation's default kennel id (may be empty).
std::string defaultKennelId();
// Back to the default.
void resetKennelId();

}  // namespace zelvori
