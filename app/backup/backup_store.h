#pragma once
// Backups kept as files on this machine: manual ones, one automatic backup a
// day and safety copies made before every restore, each kind with its own
// retention. Also remembers when a backup was last exported to a file of the
// user's choice, which the overdue warning is based on.

#include "core/doc.h"

#include <QDateTime>
#include <QFileInfoList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
class Session;
}  // namespace zelvori

namespace zelvori::backup {

struct Backup;
struct BackupFile;

inline constexpr int kKeepAuto = 7;
inline constexpr int kKeepSafety = 5;
inline constexpr int kOverdueDays = 14;

class BackupStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BackupMeta {
    std::string id;      // file name without ".json"
    std::string kind;    // "manual" when the document has none
    std::string label;
    QDateTime createdAt;  // local time
    Doc counts = Doc::object();
    qint64 size = 0;  // bytes
};

// The folder of the backups: "backups" in the application-support directory
// unless one was set (tests).
QString backupsDir();
void setBackupsDir(QString dir);

class BackupStore {
public:
    // Opening touches nothing on disk; the folder is created by the first write.
    BackupStore(QString dir, std::string kennelId);

    const QString& dir() const { return _dir; }
    const std::string& kennelId() const { return _kennelId; }

    // Writes the backup as a new file, then applies retention. Throws
    // BackupStoreError when the file could not be written.
    BackupMeta save(const BackupFile& backup) const;
    BackupMeta save(const Backup& backup) const;
    // Backups of this kennel and those without a kennel, newest first. Bad
    // files are skipped; throws only when the folder cannot be read.
    std::vector<BackupMeta> list() const;
    // The stored text; throws when the file is missing or unreadable.
    std::string read(const std::string& id) const;
    // Removes the file when it exists; throws only when it exists and stays.
    void remove(const std::string& id) const;
    // Whether an automatic backup was made on the local day of `now`.
    bool hasAutoToday(const QDateTime& now) const;
    // The instant of the last export, none when never or unreadable.
    std::optional<QDateTime> lastFile() const;
    // Records an export at `time`. Throws when it cannot be written.
    void markFileSaved(const QDateTime& time) const;

    // "b" + createdAt in ms since the epoch in base 36.
    static std::string idFor(const QDateTime& createdAt);

private:
    QString _path(const std::string& id) const;
    QFileInfoList _files() const;  // the backup files of the folder, by name
    QString _dir;
    std::string _kennelId;
};

// The store of the backups folder for the current kennel.
BackupStore openBackupStore();

// True when the kennel has dogs and more than 14 whole days (of 24 hours) lie
// between `now` and the last export, counted from the kennel's founding when
// no export was recorded since (a kennel made today is not overdue). Without
// either time it is overdue.
bool backupOverdue(const std::optional<QDateTime>& lastExport, const QDateTime& now, bool hasDogs,
                   const std::optional<QDateTime>& kennelCreated = std::nullopt);

// Asks the user for a place (default name from `time`) and writes `text`
// there. False when cancelled or anything failed; never throws.
QCoro::Task<bool> saveBackupFile(std::string text, QDateTime time);

// The daily automatic backup of a manager's kennel with dogs, at most one per
// local day. Never fails.
void autoBackup(const DogRepository* repo, const QDateTime& now);
void autoBackup(const Session& session);

}  // namespace zelvori::backup
