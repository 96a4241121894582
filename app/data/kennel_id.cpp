/*
 * Keeps the current kennel id in one static string, read from the settings on first use;
 * kennelId() returns a reference, so later changes show through.
 */
#include "data/kennel_id.h"

#include "core/cloud_settings.h"

namespace zelvori {

namespace {
std::string& current() {
    static std::string id = defaultKennelId();
    return id;
}
}  // namespace

const std::string& kennelId() { return current(); }

void setKennelId(std::string id) { current() = std::move(id); }

std::string defaultKennelId() { return CloudSettings::current().defaultKennelId; }

void resetKennelId() { current() = defaultKennelId(); }

}  // namespace zelvori
