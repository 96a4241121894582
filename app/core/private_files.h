#pragma once
// Files with personal data (the local store, the saved login, backups) are the
// user's alone: created with mode 0600, in folders created with mode 0700.

#include <QFileDevice>
#include <QString>

namespace zelvori {

inline constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates `dir` and its missing parents, each folder made here with mode 0700;
// folders that exist keep their mode. False when it cannot be made.
bool makePrivateDir(const QString& dir);
// Creates `file` empty with mode 0600 when it does not exist, else sets mode 0600.
bool makePrivateFile(const QString& file);

}  // namespace zelvori
