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
#include <string_view>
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
// Collection name -> its documents, in the order the backup holds them.
using BackupData = std::vector<std::pair<std::string, DocMap>>;

// A backup: its head (format, version, createdAt, createdBy, kennelId, label,
// kind, counts) and the kennel's documents. The documents live in maps, never
// in one JSON object keyed by ids: such an object keeps its keys in a list and
// grows with the square of the kennel when built or read.
struct Backup {
    Doc head = Doc::object();  // the top-level fields but "data"; no map when the file holds none
    BackupData data;
    bool hasData = false;  // the file had a "data" map
    // The first collection of `data` (by index) that is no map, or holds a document that is none.
    struct Flaw {
        std::size_t at = 0;
        bool collection = false;  // the collection itself is no map
    };
    std::optional<Flaw> flaw;
};

// The documents of `coll`, added empty at the end when the backup has none.
DocMap& documentsOf(BackupData& data, const std::string& coll);

// "dogs" and the 31 collections of the repository, in their fixed order.
const std::vector<std::string>& knownCollections();
// Logs whose existing entries a restore never replaces.
bool isProtected(const std::string& coll);

// {"dogs","care","trainings","tasks","total"} of a backup's documents.
Doc backupCounts(const BackupData& data);

// The head of a backup of `data`; `now` is stored as UTC.
Doc backupHead(const AllData& data, const std::string& createdBy, const std::string& kennelId, const std::string& kind,
               const std::string& label, const QDateTime& now);
// The backup, its documents copied; `now` is stored as UTC.
Backup buildBackup(const AllData& data, const std::string& createdBy, const std::string& kennelId,
                   const std::string& kind, const std::string& label, const QDateTime& now);

// A backup of everything the repository holds, made by its user in the
// current kennel.
Backup makeBackup(const DogRepository& repo, const std::string& kind, const std::string& label, const QDateTime& now);
// The same over the session's repository (which it must have) at the current time.
Backup makeBackup(const Session& session, const std::string& kind = "manual", const std::string& label = {});

// The compact UTF-8 text a backup is stored and exported as: one JSON object,
// the head's fields followed by "data" (collection -> id -> document, empty
// collections left out).
std::string backupText(const Doc& head, const AllData& data);
std::string backupText(const Backup& backup);

// A backup as it is stored: its head and its text.
struct BackupFile {
    Doc head;
    std::string text;
};
// A backup of everything the repository holds, made by its user in the
// current kennel, written straight from the repository's documents.
BackupFile backupFile(const DogRepository& repo, const std::string& kind, const std::string& label, const QDateTime& now);
// A backup read from its text, documents straight into their maps; none when
// the text is no JSON or nests too deep. Anything else is read as far as it
// goes and told by validateBackup.
std::optional<Backup> readBackup(std::string_view text);

// "zelvori-backup-YYYY-MM-DD_HH-MM.json" from the time's own calendar fields.
QString backupFileName(const QDateTime& time);

// The creation time of a backup (`createdAt` text), invalid when it does not parse.
QDateTime parseInstant(const std::string& text);

// Nothing when `backup` can be restored, else the message to show.
std::optional<QString> validateBackup(const Backup& backup);
// Whether a document id from a backup can be used as one: the one id rule
// (isValidDocId).
bool isUsableDocId(const std::string& id);

using RestoreItem = DocWrite;

struct RestorePlan {
    std::vector<RestoreItem> items;  // in write order
    int protectedCount = 0;          // skipped: existing entries of a protected log
    int unchangedCount = 0;          // skipped: identical to the existing document
};

// What a restore of `backupData` (the documents of a valid backup) writes over `current`.
RestorePlan planRestore(const BackupData& backupData, const AllData& current);
// The same taking the documents to write out of `backupData` instead of copying them.
RestorePlan planRestore(BackupData&& backupData, const AllData& current);

// Compact JSON with object keys sorted, so key order plays no part when comparing.
std::string canonicalText(const Doc& value);

}  // namespace zelvori::backup
