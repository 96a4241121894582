/*
 * Turns a kennel's documents into backup text and reads such text back for a restore. On the way
 * out, pointers from DogRepository::allData go through backupHead and backupText, or through
 * buildBackup when the documents must be copied. On the way in, readBackup feeds parser events to
 * BackupReader, which accepts misshapen JSON and notes the first misplaced value as a flaw.
 * validateBackup turns that flaw and the head's fields into a message, so it has to run before
 * planRestore, which checks neither. planRestore only compares and lists; nothing here writes to a
 * repository.
 */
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

// Only existing entries are shielded: planOver still writes a log entry whose id is absent
// locally.
bool isProtected(const std::string& coll) {
    return coll == "care" || coll == "careEvents" || coll == "haudit" || coll == "medLog";
}

// The reference points into the vector, so a later call that appends another collection can
// invalidate it.
DocMap& documentsOf(BackupData& data, const std::string& coll) {
    for (auto& [name, docs] : data)
        if (name == coll) return docs;
    return data.emplace_back(coll, DocMap()).second;
}

namespace {

// Only the collections that hold documents.
AllData withDocuments(const AllData& data) {
    // Copies pointers, not documents. Null entries are dropped as well as empty ones, which lets
    // callers dereference every pointer in the result.
    AllData out;
    for (const auto& entry : data)
        if (entry.second && !entry.second->empty()) out.push_back(entry);
    return out;
}

// {"dogs","care","trainings","tasks","total"} of the collections.
Doc countsOf(const AllData& data) {
    auto sizeOf = [&](const char* coll) -> long long {
        for (const auto& [name, docs] : data)
            if (name == coll && docs) return static_cast<long long>(docs->size());
        return 0;
    };
    // The total runs over all collections, not just the four listed: 2 dogs, 1 care and 5 notes
    // give a total of 8.
    long long total = 0;
    for (const auto& [name, docs] : data)
        if (docs) total += static_cast<long long>(docs->size());
    Doc counts = Doc::object();
    counts["dogs"] = sizeOf("dogs");
    counts["care"] = sizeOf("care");
    counts["trainings"] = sizeOf("trainings");
    counts["tasks"] = sizeOf("tasks");
    counts["total"] = total;
    return counts;
}

// The view points into `data`, which must outlive it and keep its collections in place meanwhile.
AllData viewOf(const BackupData& data) {
    AllData out;
    for (const auto& [name, docs] : data) out.emplace_back(name, &docs);
    return out;
}

}  // namespace

Doc backupCounts(const BackupData& data) { return countsOf(viewOf(data)); }

Doc backupHead(const AllData& data, const std::string& createdBy, const std::string& kennelId, const std::string& kind,
               const std::string& label, const QDateTime& now) {
    // Doc keeps keys in insertion order, so the order of these assignments is the order of the
    // fields in the file.
    Doc head = Doc::object();
    head["format"] = kFormat;
    head["version"] = kVersion;
    head["createdAt"] = isoInstant(now);
    head["createdBy"] = createdBy;
    head["kennelId"] = kennelId;
    head["label"] = label;
    head["kind"] = kind;
    head["counts"] = countsOf(data);
    return head;
}

Backup buildBackup(const AllData& data, const std::string& createdBy, const std::string& kennelId,
                   const std::string& kind, const std::string& label, const QDateTime& now) {
    Backup backup;
    for (const auto& [name, docs] : withDocuments(data)) backup.data.emplace_back(name, *docs);
    // Set even when no collection holds documents; validateBackup then still refuses the backup
    // because `data` is empty.
    backup.hasData = true;
    backup.head = backupHead(data, createdBy, kennelId, kind, label, now);
    return backup;
}

Backup makeBackup(const DogRepository& repo, const std::string& kind, const std::string& label, const QDateTime& now) {
    return buildBackup(repo.allData(), repo.uid(), kennelId(), kind, label, now);
}

BackupFile backupFile(const DogRepository& repo, const std::string& kind, const std::string& label, const QDateTime& now) {
    // Head and text use the same view, so the counts match the documents written, and no document
    // is copied into a Backup first.
    const AllData data = repo.allData();
    BackupFile file{backupHead(data, repo.uid(), kennelId(), kind, label, now), {}};
    file.text = backupText(file.head, data);
    return file;
}

Backup makeBackup(const Session& session, const std::string& kind, const std::string& label) {
    const DogRepository* repo = session.repo();
    if (!repo) throw std::logic_error("backup without a repository");
    return buildBackup(repo->allData(), session.rest().uid(), kennelId(), kind, label, now());
}

std::string backupText(const Doc& head, const AllData& data) {
    std::string out;
    // One writer for the whole text; a stray invalid byte in one text must not
    // make the whole backup impossible.
    nlohmann::detail::serializer<Doc> json(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                           Doc::error_handler_t::replace);
    // Not pretty-printed and not escaped to ASCII: a text such as "Ä" stays as its UTF-8 bytes.
    const auto write = [&json](const Doc& value) { json.dump(value, false, false, 0); };
    // The next step cuts off a closing brace, so a head that is no object is replaced by an empty
    // one.
    write(head.is_object() ? head : Doc::object());
    out.pop_back();  // the head's closing brace: "data" comes last
    // An empty head leaves just "{" and needs no comma; {"version":1} leaves {"version":1 and
    // needs one before "data".
    if (out.size() > 1) out += ',';
    out += "\"data\":{";
    bool firstCollection = true;
    for (const auto& [name, docs] : withDocuments(data)) {
        if (!firstCollection) out += ',';
        firstCollection = false;
        // Names and ids pass through the JSON writer so that quotes and control characters in them
        // are escaped.
        write(Doc(name));
        out += ":{";
        bool first = true;
        for (const auto& [id, doc] : *docs) {
            if (!first) out += ',';
            first = false;
            write(Doc(id));
            out += ':';
            write(doc);
        }
        out += '}';
    }
    out += "}}";
    return out;
}

std::string backupText(const Backup& backup) { return backupText(backup.head, viewOf(backup.data)); }

namespace {

// Reads a backup from parser events: the head's fields and each document are
// built as JSON values (key order and number kinds as written), the documents
// go straight into their collection's map.
class BackupReader {
public:
    // Two modes share the events. While _building is false, _depth and _next locate the parser in
    // the file's own maps: depth 1 is the top, 2 "data", 3 a collection, 4 a document. While it is
    // true, events fill one JSON value through _stack until that value closes.
    explicit BackupReader(Backup& out) : _out(out) {}

    bool null() { return value(Doc()); }
    bool boolean(bool v) { return value(Doc(v)); }
    bool number_integer(Doc::number_integer_t v) { return value(Doc(v)); }
    bool number_unsigned(Doc::number_unsigned_t v) { return value(Doc(v)); }
    bool number_float(Doc::number_float_t v, const std::string&) { return value(Doc(v)); }
    bool string(std::string& v) { return value(Doc(std::move(v))); }
    bool binary(Doc::binary_t&) { return false; }
    bool start_object(std::size_t) {
        // Returning false stops the parser, so readBackup yields nothing. Arrays count towards the
        // same depth as objects.
        if (++_depth > kMaxJsonDepth) return false;
        if (!_building) {
            // The file's own maps: the top, "data" and its collections.
            if (_depth == 1 || (_depth == 2 && _next == Next::data) || (_depth == 3 && _next == Next::collection)) {
                if (_depth == 1) _out.head = Doc::object();
                // A second "data" map replaces the first completely, so its collections, their
                // indexes and any flaw found in them are dropped.
                if (_depth == 2) {
                    _out.hasData = true;
                    _out.data.clear();
                    _collectionAt.clear();
                    _out.flaw.reset();
                }
                _next = Next::none;
                return true;
            }
            if (_depth == 4 && _next == Next::document) {
                begin(&_doc, true);
            } else {
                flaw();
                // A head field such as "counts" is built in its final slot. The pointer stays good
                // because no other head field is added before this value closes.
                begin(_next == Next::head ? &_out.head[_key] : &_scratch, false);
            }
            _stack.push_back(_target);
            return true;
        }
        _stack.push_back(place(Doc::object()));
        return true;
    }
    bool end_object() {
        --_depth;
        // Closing one of the file's own maps needs only the lower depth; the next key is then read
        // at the outer level.
        if (!_building) return true;
        _stack.pop_back();
        if (_stack.empty()) finish();
        return true;
    }
    bool start_array(std::size_t) {
        if (++_depth > kMaxJsonDepth) return false;
        if (!_building) {
            flaw();
            // None of the file's own maps may be an array, but it is still consumed so that
            // parsing can go on. With "dogs":[1,2] the flaw is noted and the elements land in
            // _scratch, while an array at the top becomes the head and validateBackup refuses it.
            begin(_depth == 1 ? &_out.head : _next == Next::head ? &_out.head[_key] : &_scratch, false);
            *_target = Doc::array();
            _stack.push_back(_target);
            return true;
        }
        _stack.push_back(place(Doc::array()));
        return true;
    }
    bool end_array() { return end_object(); }
    bool key(std::string& k) {
        if (_building) {
            _key = std::move(k);
            return true;
        }
        if (_depth == 1) {
            _next = k == "data" ? Next::data : Next::head;
            // Reset at every "data" key and set again only when a map opens, so "data":5 counts as
            // having no data.
            if (_next == Next::data) _out.hasData = false;
        } else if (_depth == 2) {
            // A repeated collection name reuses its slot and starts empty: "dogs", "care", "dogs"
            // gives indexes 0, 1, 0, and only the last "dogs" documents remain.
            auto [it, added] = _collectionAt.try_emplace(k, _out.data.size());
            if (added) _out.data.emplace_back(k, DocMap());
            else _out.data[it->second].second.clear();
            _collection = it->second;
            _next = Next::collection;
        } else if (_depth == 3) {
            // Kept apart from _key, which the document's own keys overwrite before finish() needs
            // the id.
            _id = std::move(k);
            _next = Next::document;
            return true;
        }
        _key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // What the value after the latest key belongs to.
    enum class Next { none, head, data, collection, document };

    // A scalar where the file's own maps expect a map, or a value being built.
    bool value(Doc v) {
        if (_building) {
            place(std::move(v));
            return true;
        }
        flaw();
        // The whole text is a single scalar such as 5; it becomes the head, which validateBackup
        // refuses for not being an object.
        if (_depth == 0) _out.head = std::move(v);
        else if (_next == Next::head) _out.head[_key] = std::move(v);
        _next = Next::none;
        return true;
    }
    // Where a document or a collection should be a map but is none.
    void flaw() {
        // Only the first flaw is kept. "dogs":5 in first place gives index 0 with collection true;
        // "dogs":{"d1":5} gives index 0 with collection false.
        if (_out.flaw || (_next != Next::collection && _next != Next::document)) return;
        _out.flaw = Backup::Flaw{_collection, _next == Next::collection};
    }
    void begin(Doc* target, bool document) {
        _target = target;
        *_target = Doc::object();
        _building = true;
        _isDocument = document;
    }
    Doc* place(Doc v) {
        // The innermost open container takes the value. The returned pointer stays valid while the
        // new value is open, because its parent receives nothing more until it has closed.
        Doc& top = *_stack.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        // A key repeated within an object keeps its first position and takes the last value.
        Doc& slot = top[_key];
        slot = std::move(v);
        return &slot;
    }
    void finish() {
        _building = false;
        // A repeated id keeps the last document. The moved-out _doc is made a fresh object by
        // begin() before the next one.
        if (_isDocument) _out.data[_collection].second.insert_or_assign(std::move(_id), std::move(_doc));
        _scratch = Doc();
        _next = Next::none;
    }

    Backup& _out;
    int _depth = 0;
    Next _next = Next::none;
    std::string _key, _id;
    std::size_t _collection = 0;
    // Indexes rather than pointers, since _out.data may reallocate as collections are added.
    std::map<std::string, std::size_t> _collectionAt;
    bool _building = false, _isDocument = false;
    Doc* _target = nullptr;
    // Open containers of the value being built, outermost first; once it is empty again the value
    // is complete.
    std::vector<Doc*> _stack;
    Doc _doc, _scratch;
};

}  // namespace

std::optional<Backup> readBackup(std::string_view text) {
    Backup backup;
    backup.head = Doc();
    BackupReader reader(backup);
    // The parser also fails on anything but whitespace after the JSON value, so a text with a
    // trailing remainder gives no backup.
    if (!Doc::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
    return backup;
}

QString backupFileName(const QDateTime& time) {
    // No time zone conversion takes place. 7 March 2025, 08:05 gives
    // zelvori-backup-2025-03-07_08-05.json, and two times within one minute share a name.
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

std::optional<QString> validateBackup(const Backup& backup) {
    const QString invalid = tr("ux.s045", "Keine gültige Backup-Datei.");
    const Doc& head = backup.head;
    if (!head.is_object()) return invalid;
    auto format = head.find("format");
    if (format == head.end() || !format->is_string() || format->get<std::string>() != kFormat) return invalid;

    // A missing version, or one written as 1.0 or "1", gets the same message as a newer one.
    // Unsigned values are compared as unsigned because 18446744073709551615 read as signed would
    // become -1 and pass.
    auto version = head.find("version");
    if (version == head.end() || !version->is_number_integer() ||
        (version->is_number_unsigned() ? version->get<std::uint64_t>() > static_cast<std::uint64_t>(kVersion)
                                       : version->get<std::int64_t>() > kVersion))
        return tr("ux.s047", "Das Backup stammt aus einer neueren App-Version.");

    if (!backup.hasData || backup.data.empty()) return tr("ux.s048", "Das Backup enthält keine Daten.");

    const auto& known = knownCollections();
    // Goes by index because the flaw names its collection by position. The first collection with a
    // problem decides the message.
    for (std::size_t i = 0; i < backup.data.size(); ++i) {
        const auto& [name, docs] = backup.data[i];
        const bool flawed = backup.flaw && backup.flaw->at == i;
        if (flawed && backup.flaw->collection) return invalid;
        // Tested before a flawed document, so an unknown collection is named to the user even when
        // one of its documents is no map.
        if (std::find(known.begin(), known.end(), name) == known.end())
            return tr("backup.unknown_collection", "Unbekannte Sammlung \"{name}\".", Doc{{"name", name}});
        if (flawed) return invalid;
        // The id becomes a store key and a cloud path segment.
        for (const auto& [id, doc] : docs)
            if (!isUsableDocId(id)) return invalid;
    }
    return std::nullopt;
}

namespace {

bool isAscii(const std::string& s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Ascending by UTF-16 code units (byte order agrees for plain ASCII keys).
bool keyLess(const std::string& a, const std::string& b) {
    // The two orders differ beyond ASCII: U+FF5E sorts before U+1F600 by UTF-8 bytes but after it
    // by UTF-16, where the latter starts with 0xD83D.
    if (isAscii(a) && isAscii(b)) return a < b;
    return QString::fromStdString(a) < QString::fromStdString(b);
}

void appendCanonical(const Doc& value, std::string& out, int depth = 0) {
    // Backups are read with the nesting limit; a deeper value built in memory
    // gives up here instead of running out of stack.
    if (depth > kMaxJsonDepth) throw std::length_error("document nested too deeply");
    if (value.is_object()) {
        // Pointers to the object's own keys are sorted, which avoids copying them; `value` stays
        // untouched.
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
        // Array order carries meaning and is kept, so [1,2] and [2,1] count as different.
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            appendCanonical(element, out, depth + 1);
        }
        out += ']';
    } else {
        // Number kinds stay visible: 3 and 3.0 give different texts, so planOver treats such
        // documents as changed.
        out += value.dump(-1, ' ', false, Doc::error_handler_t::replace);
    }
}

}  // namespace

// {"b":1,"a":[2,{"d":0,"c":1}]} becomes {"a":[2,{"c":1,"d":0}],"b":1}: keys are sorted at every
// level. Throws std::length_error when the value nests beyond kMaxJsonDepth.
std::string canonicalText(const Doc& value) {
    std::string out;
    appendCanonical(value, out);
    return out;
}

namespace {

// The plan over `backupData`; documents to write are moved out of it unless it is const.
template <typename Data>
RestorePlan planOver(Data& backupData, const AllData& current) {
    // The mapped pointer may be null; such a collection is treated like an absent one, so all its
    // backup documents are planned.
    std::map<std::string, const DocMap*> byName;
    for (const auto& [name, docs] : current) byName[name] = docs;

    RestorePlan plan;
    for (auto& [coll, docs] : backupData) {
        auto found = byName.find(coll);
        const DocMap* local = found == byName.end() ? nullptr : found->second;
        const bool guarded = isProtected(coll);
        for (auto& [id, doc] : docs) {
            const Doc* existing = nullptr;
            if (local) {
                auto it = local->find(id);
                if (it != local->end()) existing = &it->second;
            }
            // Comes before the comparison, so an identical entry of a protected log counts as
            // protected, not unchanged, and is never serialized.
            if (existing && guarded) {
                ++plan.protectedCount;
                continue;
            }
            if (existing && canonicalText(*existing) == canonicalText(doc)) {
                ++plan.unchangedCount;
                continue;
            }
            // With a const Data this move falls back to a copy. Otherwise the id stays behind in
            // `backupData` with a moved-out document.
            plan.items.push_back({coll, id, std::move(doc)});
        }
    }
    return plan;
}

}  // namespace

RestorePlan planRestore(const BackupData& backupData, const AllData& current) { return planOver(backupData, current); }

// Inside, the named parameter is a non-const lvalue, so planOver is instantiated with a mutable
// BackupData and really moves. Callers must not use those documents afterwards.
RestorePlan planRestore(BackupData&& backupData, const AllData& current) { return planOver(backupData, current); }

}  // namespace zelvori::backup
