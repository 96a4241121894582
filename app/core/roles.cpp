/*
 * Maps roles to their stored names and user labels, answers what a role may do, and reads a
 * members document into a Membership. roleName holds the stored spelling, and roleParse finds a
 * role by comparing against it, so reading and writing cannot drift apart. membershipFromDoc first
 * demands a known role and an active member, and only then fills in the optional fields.
 */
#include "core/roles.h"

#include "core/settings.h"

#include <charconv>

namespace zelvori {

// roleParse searches only this list, so a role left out here could not be read from a document. A
// new role also needs its case in roleName and roleLabel.
const std::vector<Role>& allRoles() {
    static const std::vector<Role> roles = {Role::admin,      Role::kennelmanager, Role::guide, Role::doghandler,
                                            Role::guidehandler, Role::vet,         Role::other};
    return roles;
}

std::string roleName(Role role) {
    switch (role) {
        case Role::admin: return "admin";
        case Role::kennelmanager: return "kennelmanager";
        case Role::guide: return "guide";
        case Role::doghandler: return "doghandler";
        case Role::guidehandler: return "guidehandler";
        case Role::vet: return "vet";
        case Role::other: return "other";
    }
    // Reached only by a value outside the enum. The switch has no default, which lets compilers
    // warn about a role without a case.
    return "other";
}

QString roleLabel(Role role) {
    switch (role) {
        case Role::admin: return tr("role.admin", "Admin");
        case Role::kennelmanager: return tr("role.kennelmanager", "Kennelmanager");
        case Role::guide: return tr("role.guide", "Guide");
        case Role::doghandler: return tr("role.doghandler", "Doghandler");
        case Role::guidehandler: return tr("role.guidehandler", "Guide & Doghandler");
        case Role::vet: return tr("role.vet", "Tierarzt");
        case Role::other: return tr("role.other", "Sonstige");
    }
    return {};
}

// The comparison is exact: "Admin" or " admin" gives none.
std::optional<Role> roleParse(std::string_view value) {
    for (Role r : allRoles())
        if (roleName(r) == value) return r;
    return std::nullopt;
}

// get_ref reads the string in place, and the view made from it is used only during this call.
std::optional<Role> roleParse(const Doc& value) {
    if (!value.is_string()) return std::nullopt;
    return roleParse(std::string_view(value.get_ref<const std::string&>()));
}

// vet and other belong to neither the managers nor the field roles, yet vet may read dogs.
bool isManager(Role role) { return role == Role::admin || role == Role::kennelmanager; }
bool isField(Role role) { return role == Role::guide || role == Role::doghandler || role == Role::guidehandler; }
bool canReadDogs(Role role) { return role != Role::other; }

bool Membership::hasPerm(std::string_view perm) const {
    for (const auto& p : perms)
        if (p == perm) return true;
    return false;
}

// Managers need no entry in perms; every other role needs "breeding" there, spelled exactly so.
bool Membership::canBreed() const { return isManager(role) || hasPerm("breeding"); }

std::optional<Membership> membershipFromDoc(const Doc& doc) {
    const Doc* roleValue = field(doc, "role");
    auto role = roleValue ? roleParse(*roleValue) : std::nullopt;
    const Doc* active = field(doc, "active");
    // Only the JSON boolean true counts as active: the string "true", the number 1 or an absent
    // field gives no membership.
    if (!role || !active || !active->is_boolean() || !active->get<bool>()) return std::nullopt;
    Membership m;
    m.role = *role;
    m.active = true;
    // Entries that are not strings are kept as their JSON text, so 5 becomes "5". Anything but an
    // array leaves perms empty.
    if (const Doc* perms = field(doc, "perms"); perms && perms->is_array())
        for (const auto& p : *perms) m.perms.push_back(p.is_string() ? p.get<std::string>() : p.dump());
    if (const Doc* v = field(doc, "name")) m.name = asText(*v);
    if (const Doc* v = field(doc, "contact")) m.contact = asText(*v);
    if (const Doc* v = field(doc, "noticeVersion")) {
        const std::string text = asText(*v);
        int n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole text has to fit an int: "3" is taken, while "3x", "3.0" or an overflowing
        // number leaves noticeVersion at 0 and the membership still stands.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) m.noticeVersion = n;
    }
    return m;
}

}  // namespace zelvori
