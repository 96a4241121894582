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
        std::string name = asText(d.fields.contains("name") ? d.fields["name"] : Doc());
        if (name.empty()) name = asText(d.fields.contains("email") ? d.fields["email"] : Doc());
        if (name.empty()) name = d.id;
        bool found = false;
        for (auto& [id, held] : members)
            if (id == d.id) {
                held = name;
                found = true;
            }
        if (!found) members.emplace_back(d.id, name);
    }
}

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

}  // namespace zelvori
