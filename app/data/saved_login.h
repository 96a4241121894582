#pragma once
// The saved login: who is signed in to which kennel with which role, so the
// next start resumes without a network call. The record lives in
// "zelvori_login.json"; the refresh token never does — it goes to the
// protected credential store.

#include "core/doc.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvori {

// Protected per-user storage of one secret (the refresh token).
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored secret, empty when there is none; throws on a storage failure.
    virtual std::string read() = 0;
    // Replaces the stored secret; throws on failure.
    virtual void write(const std::string& secret) = 0;
    // Removes it; a missing entry is fine.
    virtual void erase() = 0;
};

// A file readable only by its owner (mode 0600), for machines without a secret service.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(QString path) : _path(std::move(path)) {}
    std::string read() override;
    void write(const std::string& secret) override;
    void erase() override;
    const QString& path() const { return _path; }

private:
    QString _path;
};

// The desktop's secret service (libsecret); none when no service answers.
std::unique_ptr<SecretStore> secretServiceStore();
// The secret service where one runs, else the 0600 file `fallbackPath`.
std::unique_ptr<SecretStore> systemSecretStore(const QString& fallbackPath);

struct SavedLogin {
    std::string kennel;
    std::string uid;
    std::string email;
    std::string refresh;
    std::string role;
    std::vector<std::string> perms;
    std::string name;
    std::string contact;

    // The file's keys in order: kennel, uid, email, role, perms, name, contact (no token).
    Doc toJson() const;
    // Text fields leniently (missing = empty), `refresh` only from a legacy file;
    // none when `json` is not an object.
    static std::optional<SavedLogin> fromJson(const Doc& json);

    // Through the default storage of the application-support directory.
    static std::optional<SavedLogin> loadAny();
    void save() const;
    static void clear();
};

// Where saved logins live: the file in `dir` and the token in `secrets`.
class LoginStorage {
public:
    LoginStorage(QString dir, std::unique_ptr<SecretStore> secrets);
    // The application-support directory with the system's secret store.
    static LoginStorage& system();

    QString filePath() const;
    SecretStore& secrets() { return *_secrets; }

    // None when missing, unreadable, or without uid, token or role. A legacy
    // file holding the token is rewritten without it at once.
    std::optional<SavedLogin> load();
    // Best effort: failures are swallowed.
    void save(const SavedLogin& login);
    void clear();

private:
    void writeFile(const Doc& json) const;
    QString _dir;
    std::unique_ptr<SecretStore> _secrets;
};

}  // namespace zelvori
