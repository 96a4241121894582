#include "backup/backup.h"

#include "core/doc_id.h"
#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/json_input.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"

#include <QTimeZone>
#include <algorithm>
#include <map>
#include <stdexcept>

namespace zelvori::backup {

const std::vector<std::string>& knownCollections() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all{"dogs"};
        const auto& rest = DogRepository::collectionNames();
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }();
    return names;
}

bool isProtected(const std::string& coll) {
    return coll == "care" || coll == "careEvents" || coll == "haudit" || coll == "medLog";
}

Doc backupCounts(const Doc& data) {
    auto sizeOf = [&](const char* coll) -> long long {
        if (!data.is_object()) return 0;
        auto it = data.find(coll);
        return it != data.end() && it->is_object() ? static_cast<long long>(it->size()) : 0;
    };
    long long total = 0;
    if (data.is_object())
        for (const auto& [name, docs] : data.items())
            if (docs.is_object()) total += static_cast<long long>(docs.size());
    Doc counts = Doc::object();
    counts["dogs"] = sizeOf("dogs");
    counts["care"] = sizeOf("care");
    counts["trainings"] = sizeOf("trainings");
    counts["tasks"] = sizeOf("tasks");
    counts["total"] = total;
    return counts;
}

Doc buildBackup(const AllData& data, const std::string& createdBy, const std::string& kennelId,
                const std::string& kind, const std::string& label, const QDateTime& now) {
    Doc collections = Doc::object();
    for (const auto& [name, docs] : data) {
        if (!docs || docs->empty()) continue;
        Doc entry = Doc::object();
        for (const auto& [id, doc] : *docs) entry[id] = doc;
        collections[name] = std::move(entry);
    }
    Doc backup = Doc::object();
    backup["format"] = kFormat;
    backup["version"] = kVersion;
    backup["createdAt"] = isoInstant(now);
    backup["createdBy"] = createdBy;
    backup["kennelId"] = kennelId;
    backup["label"] = label;
    backup["kind"] = kind;
    backup["counts"] = backupCounts(collections);
    backup["data"] = std::move(collections);
    return backup;
}

Doc makeBackup(const DogRepository& repo, const std::string& kind, const std::string& label, const QDateTime& now) {
    return buildBackup(repo.allData(), repo.uid(), kennelId(), kind, label, now);
}

Doc makeBackup(const Session& session, const std::string& kind, const std::string& label) {
    const DogRepository* repo = session.repo();
    if (!repo) throw std::logic_error("backup without a repository");
    return buildBackup(repo->allData(), session.rest().uid(), kennelId(), kind, label, now());
}

std::string backupText(const Doc& backup) {
    // A stray invalid byte in one text must not make the whole backup impossible.
    return backup.dump(-1, ' ', false, Doc::error_handler_t::replace);
}

QString backupFileName(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return QStringLiteral("zelvori-backup-%1-%2-%3_%4-%5.json")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QDateTime parseInstant(const std::string& text) {
    const QString s = QString::fromStdString(text).trimmed();
    if (s.isEmpty()) return {};
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
    return t;
}

bool isUsableDocId(const std::string& id) { return isValidDocId(id); }

std::optional<QString> validateBackup(const Doc& value) {
    const QString invalid = tr("ux.s045", "Keine gültige Backup-Datei.");
    if (!value.is_object()) return invalid;
    auto format = value.find("format");
    if (format == value.end() || !format->is_string() || format->get<std::string>() != kFormat) return invalid;

    auto version = value.find("version");
    if (version == value.end() || !version->is_number_integer() ||
        (version->is_number_unsigned() ? version->get<std::uint64_t>() > static_cast<std::uint64_t>(kVersion)
                                       : version->get<std::int64_t>() > kVersion))
        return tr("ux.s047", "Das Backup stammt aus einer neueren App-Version.");

    auto data = value.find("data");
    if (data == value.end() || !data->is_object() || data->empty()) return tr("ux.s048", "Das Backup enthält keine Daten.");

    const auto& known = knownCollections();
    for (const auto& [name, docs] : data->items()) {
        if (!docs.is_object()) return invalid;
        if (std::find(known.begin(), known.end(), name) == known.end())
            return QStringLiteral("Unbekannte Sammlung \"%1\".").arg(QString::fromStdString(name));
        for (const auto& [id, doc] : docs.items()) {
            if (!doc.is_object()) return invalid;
            // The id becomes a store key and a cloud path segment.
            if (!isUsableDocId(id)) return invalid;
        }
    }
    return std::nullopt;
}

namespace {

bool isAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Ascending by UTF-16 code units (byte order agrees for plain ASCII keys).
bool keyLess(const std::string& a, const std::string& b) {
    if (isAscii(a) && isAscii(b)) return a < b;
    return QString::fromStdString(a) < QString::fromStdString(b);
}

void appendCanonical(const Doc& value, std::string& out, int depth = 0) {
    // Backups are read with the nesting limit; a deeper value built in memory
    // gives up here instead of running out of stack.
    if (depth > kMaxJsonDepth) throw std::length_error("document nested too deeply");
    if (value.is_object()) {
        std::vector<const std::string*> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
        std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return keyLess(*a, *b); });
        out += '{';
        bool first = true;
        for (const std::string* key : keys) {
            if (!first) out += ',';
            first = false;
            out += Doc(*key).dump(-1, ' ', false, Doc::error_handler_t::replace);
            out += ':';
            appendCanonical(value.at(*key), out, depth + 1);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            appendCanonical(element, out, depth + 1);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', false, Doc::error_handler_t::replace);
    }
}

}  // namespace

std::string canonicalText(const Doc& value) {
    std::string out;
    appendCanonical(value, out);
    return out;
}

RestorePlan planRestore(const Doc& backupData, const AllData& current) {
    std::map<std::string, const DocMap*> byName;
    for (const auto& [name, docs] : current) byName[name] = docs;

    RestorePlan plan;
    if (!backupData.is_object()) return plan;
    for (const auto& [coll, docs] : backupData.items()) {
        if (!docs.is_object()) continue;
        auto found = byName.find(coll);
        const DocMap* local = found == byName.end() ? nullptr : found->second;
        const bool guarded = isProtected(coll);
        for (const auto& [id, doc] : docs.items()) {
            const Doc* existing = nullptr;
            if (local) {
                auto it = local->find(id);
                if (it != local->end()) existing = &it->second;
            }
            if (existing && guarded) {
                ++plan.protectedCount;
                continue;
            }
            if (existing && canonicalText(*existing) == canonicalText(doc)) {
                ++plan.unchangedCount;
                continue;
            }
            plan.items.push_back({coll, id, doc});
        }
    }
    return plan;
}

}  // namespace zelvori::backup
