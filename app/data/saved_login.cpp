/*
 * Keeps a login across restarts by splitting it in two: the profile goes into a JSON file, the
 * refresh token into a SecretStore. LoginStorage joins the halves, and the SavedLogin shortcuts
 * loadAny, save and clear run on one process-wide instance. Loading reads the file first, then the
 * token, and yields a login only if uid, token and role are all non-empty. Failures thrown while
 * storing or loading stay inside LoginStorage, so callers see a missing login rather than an
 * exception.
 */
#include "data/saved_login.h"

#include "core/json_input.h"
#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace zelvori {

namespace {

constexpr auto kFileName = "zelvori_login.json";
constexpr auto kTokenFileName = "zelvori_login.key";

// A missing key gives an empty string, so files lacking newer or optional fields still load.
std::string textAt(const Doc& json, const char* key) {
    auto it = json.find(key);
    return it == json.end() ? std::string() : asText(*it);
}

}  // namespace

// ------------------------------------------------------------ FileSecretStore

std::string FileSecretStore::read() {
    // No file means no token and returns empty; a file that exists but can't be opened throws,
    // which load() turns into no login.
    QFile file(_path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + _path.toStdString());
    return file.readAll().toStdString();
}

void FileSecretStore::write(const std::string& secret) {
    makePrivateDir(QFileInfo(_path).absolutePath());
    // Written beside the target with owner-only rights from the first byte,
    // then moved over it, so the token is never readable by others.
    const QString tmp = _path + ".tmp";
    // NewOnly below refuses an existing file, so a leftover from an interrupted write has to go
    // first.
    QFile::remove(tmp);
    QFile file(tmp);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) throw std::runtime_error("cannot write " + tmp.toStdString());
    const QByteArray bytes = QByteArray::fromStdString(secret);
    // QFile buffers writes, so a full disk may show up only at the flush; both must succeed before
    // the old token is touched.
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!ok) {
        QFile::remove(tmp);
        throw std::runtime_error("cannot write " + tmp.toStdString());
    }
    // QFile::rename does not overwrite an existing target.
    QFile::remove(_path);
    if (!QFile::rename(tmp, _path)) {
        QFile::remove(tmp);
        throw std::runtime_error("cannot replace " + _path.toStdString());
    }
    QFile::setPermissions(_path, ownerOnly);
}

void FileSecretStore::erase() { QFile::remove(_path); }

std::unique_ptr<SecretStore> systemSecretStore(const QString& fallbackPath) {
    if (auto service = secretServiceStore()) return service;
    return std::make_unique<FileSecretStore>(fallbackPath);
}

// ---------------------------------------------------------------- SavedLogin

Doc SavedLogin::toJson() const {
    // The refresh token is left out on purpose: this Doc is what lands in the JSON file. fromJson
    // still reads "refresh" for older files.
    Doc j = Doc::object();
    j["kennel"] = kennel;
    j["uid"] = uid;
    j["email"] = email;
    j["role"] = role;
    Doc p = Doc::array();
    for (const auto& s : perms) p.push_back(s);
    j["perms"] = p;
    j["name"] = name;
    j["contact"] = contact;
    return j;
}

std::optional<SavedLogin> SavedLogin::fromJson(const Doc& json) {
    if (!json.is_object()) return std::nullopt;
    SavedLogin l;
    l.kennel = textAt(json, "kennel");
    l.uid = textAt(json, "uid");
    l.email = textAt(json, "email");
    l.refresh = textAt(json, "refresh");
    l.role = textAt(json, "role");
    // Absent or non-array perms leave the list empty instead of rejecting the login.
    if (auto it = json.find("perms"); it != json.end() && it->is_array())
        for (const auto& v : *it) l.perms.push_back(asText(v));
    l.name = textAt(json, "name");
    l.contact = textAt(json, "contact");
    return l;
}

std::optional<SavedLogin> SavedLogin::loadAny() { return LoginStorage::system().load(); }
void SavedLogin::save() const { LoginStorage::system().save(*this); }
void SavedLogin::clear() { LoginStorage::system().clear(); }

// -------------------------------------------------------------- LoginStorage

LoginStorage::LoginStorage(QString dir, std::unique_ptr<SecretStore> secrets) : _dir(std::move(dir)), _secrets(std::move(secrets)) {}

LoginStorage& LoginStorage::system() {
    // A function-local static is built once, on first use, so the choice of secret store holds for
    // the whole run.
    static LoginStorage storage = [] {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return LoginStorage(dir, systemSecretStore(QDir(dir).filePath(kTokenFileName)));
    }();
    return storage;
}

QString LoginStorage::filePath() const { return QDir(_dir).filePath(kFileName); }

void LoginStorage::writeFile(const Doc& json) const {
    if (!makePrivateDir(_dir)) throw std::runtime_error("cannot create " + _dir.toStdString());
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + filePath().toStdString());
    file.setPermissions(kOwnerOnlyFile);
    // The result needs no check here: QSaveFile remembers a write error and commit() then fails,
    // leaving the previous file in place.
    file.write(QByteArray::fromStdString(json.dump()));
    if (!file.commit()) throw std::runtime_error("cannot write " + filePath().toStdString());
}

std::optional<SavedLogin> LoginStorage::load() {
    try {
        QFile file(filePath());
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
        // Unparsable content becomes an empty Doc, which fromJson rejects as a non-object.
        const Doc json = parseJson(file.readAll().toStdString()).value_or(Doc());
        file.close();
        auto login = SavedLogin::fromJson(json);
        if (!login) return std::nullopt;
        const std::string legacy = login->refresh;
        std::string token = _secrets->read();
        if (json.contains("refresh")) {
            // An older file kept the token in the clear: move it into the
            // protected store now and rewrite the file without it.
            try {
                // A token already in the store wins: with "r2" stored and "r1" in the file, "r1"
                // is dropped. The store is written before the file, so if that write throws, the
                // file keeps its copy.
                if (token.empty() && !legacy.empty()) {
                    _secrets->write(legacy);
                    token = legacy;
                }
                writeFile(login->toJson());
            } catch (const std::exception&) {
                // Left for the next save; this run still resumes.
            }
        }
        // The file's token is used only when the store had none and moving it there failed.
        login->refresh = token.empty() ? legacy : token;
        if (login->uid.empty() || login->refresh.empty() || login->role.empty()) return std::nullopt;
        return login;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void LoginStorage::save(const SavedLogin& login) {
    try {
        writeFile(login.toJson());
        _secrets->write(login.refresh);
    } catch (const std::exception&) {
        // Best effort: the next start may ask for a sign-in again.
    }
}

void LoginStorage::clear() {
    try {
        QFile::remove(filePath());
    } catch (...) {
    }
    // A separate try, so trouble removing the file can't keep the token from being erased.
    try {
        _secrets->erase();
    } catch (const std::exception&) {
    }
}

}  // namespace zelvori
