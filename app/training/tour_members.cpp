/*
 * Builds the uid-to-name list for assigning people and settles which name to show for one person.
 * The list starts with the signed-in user and is extended from the cloud only for managers; the
 * directory is a separate source that yields a name or no entry at all. Both cloud reads swallow a
 * RestException and return what they have, so a caller gets a usable result when offline.
 * personName then brings the sources together in order of preference.
 */
#include "training/tour_members.h"

#include "core/firebase_rest.h"

namespace zelvori {

std::optional<std::string> memberName(const MemberNames& members, const std::string& uid) {
    for (const auto& [id, name] : members)
        if (id == uid) return name;
    return std::nullopt;
}

MemberNames tourMembersStart(const std::optional<Membership>& membership, const std::string& uid,
                             const std::string& email) {
    const std::string name = membership && !membership->name.empty() ? membership->name : email;
    return {{uid, name}};
}

void tourMembersAdd(MemberNames& members, const std::vector<RemoteDoc>& docs) {
    for (const auto& d : docs) {
        // The contains test must come first, because a const document must not be indexed with a
        // missing key.
        std::string name = asText(d.fields.contains("name") ? d.fields["name"] : Doc());
        if (name.empty()) name = asText(d.fields.contains("email") ? d.fields["email"] : Doc());
        if (name.empty()) name = d.id;
        bool found = false;
        for (auto& [id, held] : members)
            if (id == d.id) {
                // Overwriting in place keeps the order: a listed "Anna K." replaces the user's
                // "Anna" and stays at the top.
                held = name;
                found = true;
            }
        if (!found) members.emplace_back(d.id, name);
    }
}

// The strings and the membership are taken by value, so the coroutine keeps its own copies while
// it waits.
QCoro::Task<MemberNames> tourMembers(FirebaseRest* rest, std::string kennelId, std::optional<Membership> membership,
                                     std::string uid, std::string email) {
    MemberNames members = tourMembersStart(membership, uid, email);
    if (!rest || !membership || !isManager(membership->role)) co_return members;
    try {
        const auto docs = co_await rest->listDocs("kennels/" + kennelId + "/members");
        tourMembersAdd(members, docs);
    } catch (const RestException&) {
        // Offline or refused: the user alone is still a usable answer.
    }
    co_return members;
}

DirectoryNames directoryNamesOf(const std::vector<RemoteDoc>& docs) {
    DirectoryNames out;
    for (const auto& d : docs) {
        std::string name = asText(d.fields.contains("name") ? d.fields["name"] : Doc());
        // No fallback to e-mail or id here: a missing entry lets personName move on to its own
        // fallback.
        if (!name.empty()) out[d.id] = name;
    }
    return out;
}

QCoro::Task<DirectoryNames> memberDirectory(FirebaseRest* rest, std::string kennelId) {
    if (!rest || kennelId.empty()) co_return DirectoryNames{};
    try {
        const auto docs = co_await rest->listDocs("kennels/" + kennelId + "/directory");
        co_return directoryNamesOf(docs);
    } catch (const RestException&) {
        // Refused or offline: names then come from elsewhere.
    }
    co_return DirectoryNames{};
}

std::string storedAssigneeName(const Doc& record, const std::string& uid) {
    const Doc& uids = list(record, "assignedTo");
    const Doc& names = list(record, "assignedNames");
    // The two lists are matched by index, and names may be the shorter one: with three uids and
    // two names the third uid gives "". The first match decides.
    for (std::size_t i = 0; i < uids.size(); ++i)
        if (asText(uids[i]) == uid) return i < names.size() ? asText(names[i]) : std::string();
    return {};
}

std::string personName(const std::string& uid, const std::string& stored, const MemberNames& members,
                       const DirectoryNames& directory, const std::string& fallback) {
    if (!stored.empty()) return stored;
    if (auto m = memberName(members, uid); m && !m->empty()) return *m;
    if (auto it = directory.find(uid); it != directory.end() && !it->second.empty()) return it->second;
    return fallback;
}

}  // namespace zelvori
