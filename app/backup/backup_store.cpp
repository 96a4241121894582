/*
 * Stores kennel backups as JSON files in one folder and decides when another is due. save() writes
 * a temporary file, renames it into place and then uses list() to thin out old automatic and
 * safety copies. list() and hasAutoToday() both take candidates from _files() and facts from
 * metaOf(), so they agree on which files belong to the kennel. autoBackup() opens its store
 * through openBackupStore(), which picks up the process-wide folder and kennel id at that moment.
 * The record of the last export lies in the same folder but is kept apart from the backups;
 * saveBackupFile() does not update it.
 */
#include "backup/backup_store.h"

#include "backup/backup.h"
#include "core/ids.h"
#include "core/json_input.h"
#include "core/platform.h"
#include "core/private_files.h"
#include "core/roles.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <unistd.h>

namespace zelvori::backup {

namespace {

// Override from setBackupsDir(); while it is empty, backupsDir() falls back to the platform's data
// location.
QString g_dir;

// Ends in .json and lies among the backups, so _files() has to exclude it by name. Its content is
// a bare timestamp, not a JSON document.
const QString kLastFile = QStringLiteral("last_file.json");

// The top-level texts and counts of a backup up to its "data", read without
// building the kennel's documents: listing the backups or telling whether
// today's automatic backup exists must not parse every kept kennel in full.
struct BackupHeadReader {
    int depth = 0;
    // current is the latest key of the top-level object, inner the latest key one level below it.
    std::string current, inner;
    std::map<std::string, std::string> texts;
    Doc counts = Doc::object();
    bool complete = false;  // reached "data" or the end of the top-level object

    bool null() { return true; }
    bool boolean(bool) { return true; }
    template <typename Number> bool count(Number n) {
        // For {"counts":{"dogs":1}} the 1 arrives at depth 2 with current "counts" and inner
        // "dogs". Numbers elsewhere are accepted but dropped.
        if (depth == 2 && current == "counts") counts[inner] = n;
        return true;
    }
    bool number_integer(Doc::number_integer_t n) { return count(n); }
    bool number_unsigned(Doc::number_unsigned_t n) { return count(n); }
    bool number_float(Doc::number_float_t n, const std::string&) { return count(n); }
    bool binary(Doc::binary_t&) { return true; }
    bool string(std::string& value) {
        if (depth == 1) texts[current] = value;
        return true;
    }
    // Objects and arrays share one depth counter. Returning false past the limit stops the parser
    // before complete is set, so metaOf() turns to the full reading.
    bool start_object(std::size_t) { return ++depth <= kMaxJsonDepth; }
    bool end_object() {
        if (--depth == 0) complete = true;
        return true;
    }
    bool start_array(std::size_t) { return ++depth <= kMaxJsonDepth; }
    bool end_array() {
        --depth;
        return true;
    }
    bool key(std::string& k) {
        if (depth == 2) inner = k;
        if (depth != 1) return true;
        current = k;
        if (k != "data") return true;
        complete = true;
        return false;  // the rest is the kennel itself
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

std::string textOf(const Doc& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A backup's facts from the head of its file; the full reading where the
// head does not tell them (another key order, a damaged head). None for a
// file that is no backup or one of another kennel.
std::optional<BackupMeta> metaOf(const QFileInfo& file, const std::string& kennel) {
    QFile f(file.filePath());
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.read(64 * 1024);
    BackupHeadReader reader;
    // The result is ignored on purpose: stopping at "data" also counts as an aborted parse.
    // reader.complete tells a finished head from one cut off by the read limit.
    Doc::sax_parse(bytes.begin(), bytes.end(), &reader);
    Doc head = Doc::object();
    auto stamp = reader.texts.find("createdAt");
    // A finished head is not enough. If "data" is the first key, the reader stops before it has
    // seen createdAt, and the whole file must be read.
    if (reader.complete && stamp != reader.texts.end() && parseInstant(stamp->second).isValid()) {
        for (auto& [key, text] : reader.texts) head[key] = std::move(text);
        head["counts"] = std::move(reader.counts);
    } else {
        // The file position is just past the first block, so appending the rest gives the complete
        // text without reading the start twice.
        bytes += f.readAll();
        auto backup = readBackup(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!backup || !backup->head.is_object()) return std::nullopt;
        head = std::move(backup->head);
    }
    const QDateTime created = parseInstant(textOf(head, "createdAt"));
    if (!created.isValid()) return std::nullopt;
    const std::string owner = textOf(head, "kennelId");
    // A backup without a kennel id passes for every kennel, and a store without a kennel id
    // accepts all backups. Only two differing, non-empty ids exclude a file.
    if (!kennel.empty() && !owner.empty() && owner != kennel) return std::nullopt;
    BackupMeta meta;
    meta.id = file.completeBaseName().toStdString();
    meta.createdAt = created.toLocalTime();
    const std::string kind = textOf(head, "kind");
    meta.kind = kind.empty() ? "manual" : kind;
    meta.label = textOf(head, "label");
    auto counts = head.find("counts");
    if (counts != head.end() && counts->is_object()) meta.counts = *counts;
    meta.size = file.size();
    return meta;
}

// Ids come from the listing; still never let one reach outside the folder.
bool safeId(const std::string& id) {
    return !id.empty() && id.find('/') == std::string::npos && id.find('\\') == std::string::npos && id != "." &&
           id != "..";
}

}  // namespace

QString backupsDir() {
    if (!g_dir.isEmpty()) return g_dir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backups");
}

void setBackupsDir(QString dir) { g_dir = std::move(dir); }

BackupStore::BackupStore(QString dir, std::string kennelId) : _dir(std::move(dir)), _kennelId(std::move(kennelId)) {}

BackupStore openBackupStore() { return BackupStore(backupsDir(), kennelId()); }

std::string BackupStore::idFor(const QDateTime& createdAt) {
    // Times before 1970 give negative milliseconds, which would wrap to huge values in the
    // unsigned cast; they are raised to 0 instead.
    const qint64 ms = createdAt.toMSecsSinceEpoch();
    return "b" + toBase36(static_cast<unsigned long long>(std::max<qint64>(ms, 0)));
}

// Does no checking of its own. read() and remove() run safeId() first, and save() passes ids it
// has generated.
QString BackupStore::_path(const std::string& id) const {
    return _dir + QLatin1Char('/') + QString::fromStdString(id) + QStringLiteral(".json");
}

BackupMeta BackupStore::save(const Backup& backup) const { return save(BackupFile{backup.head, backupText(backup)}); }

BackupMeta BackupStore::save(const BackupFile& backup) const {
    if (!makePrivateDir(_dir)) throw BackupStoreError("cannot create " + _dir.toStdString());
    const Doc& head = backup.head;
    const QDateTime created = parseInstant(head.is_object() ? textOf(head, "createdAt") : std::string());
    if (!created.isValid()) throw BackupStoreError("backup without a creation time");

    const std::string base = idFor(created);
    std::string id = base;
    // Backups with the same creation millisecond get a number appended: base, then base1, then
    // base2. An existing backup is therefore not overwritten.
    for (int n = 1; QFileInfo::exists(_path(id)); ++n) id = base + std::to_string(n);

    const QString finalPath = _path(id);
    const QString tmpPath = finalPath + QStringLiteral(".tmp");
    const std::string& text = backup.text;
    {
        QFile tmp(tmpPath);
        // NewOnly refuses an existing file, so a temporary file left by an interrupted save would
        // block this one if it were not removed first.
        QFile::remove(tmpPath);
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile))
            throw BackupStoreError("cannot write " + tmpPath.toStdString() + ": " + tmp.errorString().toStdString());
        // A short write, a failed flush or a failed fsync all count as not written. Syncing before
        // the rename keeps the final name from pointing at content that has not reached the disk.
        const bool written = tmp.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                             tmp.flush() && ::fsync(tmp.handle()) == 0;
        tmp.close();
        if (!written) {
            QFile::remove(tmpPath);
            throw BackupStoreError("cannot write " + tmpPath.toStdString());
        }
    }
    // QFile::rename() does not replace an existing target, so a file that has appeared under this
    // name since the check above makes the save fail and stays intact.
    if (!QFile::rename(tmpPath, finalPath)) {
        QFile::remove(tmpPath);
        throw BackupStoreError("cannot rename " + tmpPath.toStdString());
    }

    // The new file is in place; retention trouble must not turn it into a failure.
    try {
        const auto all = list();
        // Manual backups are in neither entry and are never thinned out. list() covers this
        // kennel's files and those without a kennel id, so copies of other kennels neither count
        // nor get removed.
        for (const auto& [kind, keep] : {std::pair<const char*, int>{"auto", kKeepAuto}, {"safety", kKeepSafety}}) {
            int seen = 0;
            for (const auto& meta : all) {
                if (meta.kind != kind) continue;
                // The list is newest first, so the ones past the limit are the oldest by
                // createdAt: with 8 automatic backups and a limit of 7, the eighth goes.
                if (++seen > keep) remove(meta.id);
            }
        }
    } catch (const std::exception&) {
    }

    BackupMeta meta;
    meta.id = id;
    meta.createdAt = created.toLocalTime();
    const std::string kind = textOf(head, "kind");
    meta.kind = kind.empty() ? "manual" : kind;
    meta.label = textOf(head, "label");
    auto counts = head.find("counts");
    if (counts != head.end() && counts->is_object()) meta.counts = *counts;
    meta.size = QFileInfo(finalPath).size();
    return meta;
}

QFileInfoList BackupStore::_files() const {
    QDir dir(_dir);
    if (!dir.exists()) return {};
    // entryInfoList() gives an empty list for an unreadable folder as well, which would look like
    // having no backups. A missing folder, by contrast, really means none yet.
    if (!QFileInfo(_dir).isReadable()) throw BackupStoreError("cannot read " + _dir.toStdString());
    QFileInfoList out;
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = file.fileName();
        // The suffix test also drops the .json.tmp files of unfinished saves.
        if (name.endsWith(QStringLiteral(".json")) && name != kLastFile && file.isFile()) out.push_back(file);
    }
    return out;
}

std::vector<BackupMeta> BackupStore::list() const {
    std::vector<BackupMeta> out;
    for (const QFileInfo& file : _files())
        if (auto meta = metaOf(file, _kennelId)) out.push_back(std::move(*meta));
    // Being stable, the sort leaves backups of the same instant in the name order from _files().
    std::stable_sort(out.begin(), out.end(), [](const BackupMeta& a, const BackupMeta& b) { return a.createdAt > b.createdAt; });
    return out;
}

std::string BackupStore::read(const std::string& id) const {
    if (!safeId(id)) throw BackupStoreError("no backup " + id);
    QFile f(_path(id));
    if (!f.open(QIODevice::ReadOnly)) throw BackupStoreError("no backup " + id);
    return f.readAll().toStdString();
}

void BackupStore::remove(const std::string& id) const {
    if (!safeId(id)) return;
    const QString path = _path(id);
    if (!QFileInfo::exists(path)) return;
    if (!QFile::remove(path)) throw BackupStoreError("cannot remove " + path.toStdString());
}

// Checks file by file and stops at the first match, without building or sorting a list. Days are
// compared in local time, so a new day starts at local midnight, not at midnight UTC.
bool BackupStore::hasAutoToday(const QDateTime& now) const {
    const QDate today = now.toLocalTime().date();
    for (const QFileInfo& file : _files()) {
        const auto meta = metaOf(file, _kennelId);
        if (meta && meta->kind == "auto" && meta->createdAt.toLocalTime().date() == today) return true;
    }
    return false;
}

std::optional<QDateTime> BackupStore::lastFile() const {
    QFile f(_dir + QLatin1Char('/') + kLastFile);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QDateTime t = parseInstant(QString::fromUtf8(f.readAll()).trimmed().toStdString());
    if (!t.isValid()) return std::nullopt;
    return t;
}

void BackupStore::markFileSaved(const QDateTime& time) const {
    if (!makePrivateDir(_dir)) throw BackupStoreError("cannot create " + _dir.toStdString());
    // QSaveFile replaces the old record only on commit(), so a failed write leaves the previous
    // export time readable.
    QSaveFile f(_dir + QLatin1Char('/') + kLastFile);
    const QByteArray text = QByteArray::fromStdString(isoInstant(time));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw BackupStoreError("cannot write " + f.fileName().toStdString());
}

bool backupOverdue(const std::optional<QDateTime>& lastExport, const QDateTime& now, bool hasDogs,
                   const std::optional<QDateTime>& kennelCreated) {
    if (!hasDogs) return false;
    std::optional<QDateTime> since;
    // Picks the later of the two times and passes over missing or invalid ones. An export older
    // than the founding thus does not count against the kennel.
    for (const auto& t : {lastExport, kennelCreated})
        if (t && t->isValid() && (!since || *t > *since)) since = t;
    if (!since) return true;
    // Integer division drops the started day: 14 days 23 hours are 1292400 s, which gives 14 and
    // is not overdue, while 15 full days are. A time in the future gives no positive day count, so
    // it is not overdue either.
    const qint64 days = since->secsTo(now) / 86400;
    return days > kOverdueDays;
}

// Both parameters are taken by value because the coroutine may outlive the caller's variables
// while the file dialog is open.
QCoro::Task<bool> saveBackupFile(std::string text, QDateTime time) {
    try {
        engine::Value filters = engine::Value::array();
        filters.push_back("JSON (*.json)");
        engine::Value args = engine::Value::object();
        args["title"] = tr("bk.download", "Backup-Datei speichern").toStdString();
        args["suggestedName"] = backupFileName(time).toStdString();
        args["filters"] = filters;
        args["directory"] = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
        const PlatformResult result = co_await callPlatform(engine::kFileSelectorChannel, "saveFile", args);
        // Anything but a non-empty path, such as the null of a dismissed dialog, ends here as
        // false.
        if (!result.ok() || !result.value.is_string() || result.value.get<std::string>().empty()) co_return false;
        QSaveFile file(QString::fromStdString(result.value.get<std::string>()));
        const QByteArray bytes = QByteArray::fromStdString(text);
        if (!file.open(QIODevice::WriteOnly)) co_return false;
        // Set before any content is written, so the backup text does not sit in a file with wider
        // permissions.
        file.setPermissions(kOwnerOnlyFile);
        co_return file.write(bytes) == bytes.size() && file.commit();
    } catch (...) {
        co_return false;
    }
}

void autoBackup(const DogRepository* repo, const QDateTime& now) {
    try {
        // An empty kennel is skipped, so it does not use up the day's backup before the first dog
        // is entered.
        if (!repo || !isManager(repo->membership().role) || repo->dogs().empty()) return;
        const BackupStore store = openBackupStore();
        // Asked before backupFile() runs, so repeated calls on the same day do not build the
        // document again.
        if (store.hasAutoToday(now)) return;
        store.save(backupFile(*repo, "auto", {}, now));
    } catch (...) {
    }
}

void autoBackup(const Session& session) {
    if (!isManager(session.role())) return;
    autoBackup(session.repo(), now());
}

}  // namespace zelvori::backup
