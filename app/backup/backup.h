#pragma once
// A backup is one JSON document holding every document of the kennel under a
// small header. These rules build it, check one read from anywhere, and
// decide which documents a restore writes: a restore never deletes, never
// replaces an existing log entry and skips documents that are identical.

#include "core/doc.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori {
class DogRepository;
class Session;
}  // namespace zelvori

namespace zelvori::backup {

inline constexpr const char* kFormat = "zelvori-app-backup";
inline constexpr int kVersion = 1;

// Collection name -> its documents, in the order DogRepository::allData gives.
using AllData = std::vector<std::pair<std::string, const DocMap*>>;

// "dogs" and the 31 collections of the repository, in their fixed order.
const std::vector<std::string>& knownCollections();
// Logs whose existing entries a restore never replaces.
bool isProtected(const std::string& coll);

// {"dogs","care","trainings","tasks","total"} of a backup's `data` object.
Doc backupCounts(const Doc& data);

// The backup document; `now` is stored as UTC.
Doc buildBackup(const AllData& data, const std::string& createdBy, const std::string& kennelId,
                const std::string& kind, const std::string& label, const QDateTime& now);

// A backup of everything the repository holds, made by its user in the
// current kennel.
Doc makeBackup(const DogRepository& repo, const std::string& kind, const std::string& label, const QDateTime& now);
// The same over the session's repository (which it must have) at the current time.
Doc makeBackup(const Session& session, const std::string& kind = "manual", const std::string& label = {});

// The compact UTF-8 text a backup is stored and exported as.
std::string backupText(const Doc& backup);

// "zelvori-backup-YYYY-MM-DD_HH-MM.json" from the time's own calendar fields.
QString backupFileName(const QDateTime& time);

// The creation time of a backup (`createdAt` text), invalid when it does not parse.
QDateTime parseInstant(const std::string& text);

// Nothing when `value` is a restorable backup, else the message to show.
std::optional<QString> validateBackup(const Doc& value);
// Whether a document id from a backup can be used as one: the one id rule
// (isValidDocId).
bool isUsableDocId(const std::string& id);

struct RestoreItem {
    std::string collection;
    std::string id;
    Doc doc;
};

struct RestorePlan {
    std::vector<RestoreItem> items;  // in write order
    int protectedCount = 0;          // skipped: existing entries of a protected log
    int unchangedCount = 0;          // skipped: identical to the existing document
};

// What a restore of `backupData` (the `data` object of a valid backup) writes over `current`.
RestorePlan planRestore(const Doc& backupData, const AllData& current);

// Compact JSON with object keys sorted, so key order plays no part when comparing.
std::string canonicalText(const Doc& value);

}  // namespace zelvori::backup
