#pragma once
// The staff a tour or a care entry can be assigned to: uid -> display name,
// the signed-in user first, then the kennel's members as the cloud lists them.

#include "core/doc.h"
#include "core/roles.h"

#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

namespace zelvori {

class FirebaseRest;
struct RemoteDoc;

// uid -> display name in the order of the member dropdowns.
using MemberNames = std::vector<std::pair<std::string, std::string>>;

// The name stored for uid, none when the map has no such uid.
std::optional<std::string> memberName(const MemberNames& members, const std::string& uid);

// The map with only the signed-in user: membership name, else e-mail.
MemberNames tourMembersStart(const std::optional<Membership>& membership, const std::string& uid,
                             const std::string& email);
// Adds the listed member documents: name, else email, else the id. A uid
// already in the map keeps its place and takes the listed name.
void tourMembersAdd(MemberNames& members, const std::vector<RemoteDoc>& docs);

// The signed-in user, and for admins and kennel managers every member of
// kennels/<kennelId>/members. A cloud refusal ends the listing with what was
// collected; `rest` may be null (then only the user).
QCoro::Task<MemberNames> tourMembers(FirebaseRest* rest, std::string kennelId, std::optional<Membership> membership,
                                     std::string uid, std::string email);

// uid -> `name` of the kennel's member directory, which every member may read.
using DirectoryNames = std::map<std::string, std::string>;
DirectoryNames directoryNamesOf(const std::vector<RemoteDoc>& docs);
// kennels/<kennelId>/directory; a refusal (or no client) gives an empty map.
QCoro::Task<DirectoryNames> memberDirectory(FirebaseRest* rest, std::string kennelId);

// The text of `assignedNames` at uid's position in `assignedTo`, "" when none.
std::string storedAssigneeName(const Doc& record, const std::string& uid);

// A person's name: the name stored in the document at hand, else the member
// list's, else the directory's, else `fallback`. Empty names count as missing.
std::string personName(const std::string& uid, const std::string& stored, const MemberNames& members,
                       const DirectoryNames& directory, const std::string& fallback = {});

}  // namespace zelvori
