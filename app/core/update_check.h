#pragma once
// Version texts and the update manifest: which published version is newer
// than the installed one, and which addresses the check may use.

#include "core/doc.h"

#include <QString>
#include <optional>
#include <string>

namespace zelvori {

// -1, 0 or 1: the first three numeric parts decide, then a pre-release
// ("-" before any "+") is smaller than its release; build metadata after "+"
// never counts.
int compareVersions(const std::string& a, const std::string& b);

// One entry of the update manifest.
struct UpdateInfo {
    std::string version;
    std::string url;
    std::string notes;

    // The entry for this platform ("windows" when that is an object, else the
    // top level), each field falling back to the top level; none without a version.
    static std::optional<UpdateInfo> from(const Doc& manifest);
    bool isNewerThan(const std::string& current) const { return compareVersions(version, current) > 0; }
};

// "Version 1.0.2 (Build 10)" in the current language.
QString appVersionLabel(const std::string& version, int build);
bool appIsBeta(const std::string& version);

// The manifest is fetched over https only; plain http only from the local
// machine (the cloud emulator).
bool manifestUrlAllowed(const QString& url);
// A download link from the manifest opens only when it is https.
bool downloadUrlAllowed(const QString& url);

}  // namespace zelvori
