#pragma once
// The member's role in the kennel and the membership record the session holds.

#include "core/doc.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori {

enum class Role { admin, kennelmanager, guide, doghandler, guidehandler, vet, other };

// All roles in their fixed order.
const std::vector<Role>& allRoles();

// The role whose stored name equals `value` exactly; none for anything else.
std::optional<Role> roleParse(std::string_view value);
std::optional<Role> roleParse(const Doc& value);
inline std::optional<Role> roleParse(const char* value) { return roleParse(std::string_view(value)); }
inline std::optional<Role> roleParse(const std::string& value) { return roleParse(std::string_view(value)); }

// The name as stored in documents ("kennelmanager").
std::string roleName(Role role);
// The label shown to the user.
QString roleLabel(Role role);

bool isManager(Role role);    // admin, kennelmanager
bool isField(Role role);      // guide, doghandler, guidehandler
bool canReadDogs(Role role);  // every role but other

struct Membership {
    Role role = Role::other;
    bool active = false;
    std::vector<std::string> perms;
    std::string name;
    std::string contact;
    int noticeVersion = 0;

    bool canBreed() const;
    bool hasPerm(std::string_view perm) const;
};

// A members document as a membership: only a known role with `active` exactly true.
std::optional<Membership> membershipFromDoc(const Doc& doc);

}  // namespace zelvori
