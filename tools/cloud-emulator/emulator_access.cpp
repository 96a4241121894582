// Access decisions: the paths outside a kennel's collections (the kennel
// document, members and invitations with kennel founding and invitation
// redemption, the caller's own records), and the table of access_rules.h for
// the rest, always with the caller's member document as it is now.
#include "access_rules.h"
#include "cloud_emulator.h"
#include "emulator_util.h"

#include <QDateTime>
#include <QTimeZone>
#include <set>

namespace zelvori::emulator {

using namespace util;

namespace {

const std::set<std::string> kRoleNames = {"admin", "kennelmanager", "guide", "doghandler", "guidehandler", "vet", "other"};
// What a member may change on its own member document: the profile and the safety notice.
const char* const kOwnMemberKeys[] = {"licenseClass", "trailer", "firstAid", "firstAidUntil", "photo", "birthDate",
                                      "languages",    "contact", "email",    "noticeVersion", "noticeAt"};

}  // namespace

std::string CloudEmulator::todayText() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs(), QTimeZone::utc()).date().toString(Qt::ISODate).toStdString();
}

std::optional<Json> CloudEmulator::activeMember(const std::string& kennel, const std::string& uid) const {
    auto it = docs_.find("kennels/" + kennel + "/members/" + uid);
    if (it == docs_.end()) return std::nullopt;
    Json m = fieldsFromTyped(it->second.fields);
    if (!isTrue(m, "active") || !kRoleNames.count(text(m, "role"))) return std::nullopt;
    return m;
}

bool CloudEmulator::denied(const std::string& role, const std::string& collection, const char* access) const {
    for (const Denial& d : faults.deny)
        if (d.role == role && d.collection == collection && d.access == access) return true;
    return false;
}

bool CloudEmulator::canRead(const std::string& uid, const std::vector<std::string>& s, const Json* doc,
                            const std::vector<QueryFilter>* filters) const {
    if (!faults.rules) return true;
    const bool list = filters != nullptr;
    if (s.empty()) return false;
    if (s[0] == "userKennels" || s[0] == "kennelOwners") return !list && s.size() == 2 && s[1] == uid;
    if (s[0] != "kennels" || s.size() < 2) return false;
    const auto m = activeMember(s[1], uid);
    if (s.size() == 2) return !list && m.has_value();
    const std::string& coll = s[2];
    // Its own member document reads even before the member is active; an
    // invitation can be looked up by anyone signed in who has its code.
    if (coll == "members" && s.size() == 4 && !list && s[3] == uid) return true;
    if (coll == "invites" && s.size() == 4 && !list) return true;
    if (!m) return false;
    const Caller who = callerOf(uid, &*m, todayText());
    if (denied(who.role, coll, "read")) return false;
    const CollectionRule& rule = collectionRule(coll);
    return list ? mayList(rule, who, *filters) : mayGet(rule, who, doc);
}

bool CloudEmulator::canWrite(const std::string& uid, const Write& w, const DocLookup& before, const DocLookup& after) const {
    if (!faults.rules) return true;
    const auto s = split(w.path);
    if (s.size() < 2) return false;
    const Stored* old = before(w.path);
    if (s[0] == "userKennels") return s.size() == 2 && s[1] == uid;
    if (s[0] == "kennelOwners") return s.size() == 2 && s[1] == uid && !old && w.fields;
    if (s[0] != "kennels") return false;
    const std::string& kennel = s[1];
    const auto m = activeMember(kennel, uid);
    std::string email;
    for (const auto& [address, account] : accounts_)
        if (account.uid == uid) email = account.email;
    const Caller who = callerOf(uid, m ? &*m : nullptr, {}, email);
    const bool manager = who.is(kManagers);
    const std::string memberPath = "kennels/" + kennel + "/members/" + uid;
    const std::string ownerPath = "kennelOwners/" + uid;

    // Founding: neither the kennel nor the caller's owner record existed, both
    // come with this batch, and the founder is written as a pending admin.
    auto founding = [&] {
        if (before("kennels/" + kennel) || !after("kennels/" + kennel) || before(ownerPath)) return false;
        const Stored* owner = after(ownerPath);
        const Stored* mem = after(memberPath);
        if (!owner || !mem || before(memberPath)) return false;
        const Json o = fieldsFromTyped(owner->fields), f = fieldsFromTyped(mem->fields);
        const Json* pending = member(f, "pendingDpa");
        const Json* active = member(f, "active");
        return text(o, "kennelId") == kennel && text(f, "role") == "admin" && active && active->is_boolean() && !active->get<bool>() && pending &&
               pending->is_boolean() && pending->get<bool>();
    };
    // Redemption: the member and the invitation written together, the
    // invitation valid before and marked used by the caller after.
    auto redemption = [&](const std::string& code) {
        const std::string invPath = "kennels/" + kennel + "/invites/" + code;
        const Stored* invBefore = before(invPath);
        const Stored* invAfter = after(invPath);
        const Stored* mem = after(memberPath);
        if (code.empty() || !invBefore || !invAfter || !mem || before(memberPath)) return false;
        const Json inv = fieldsFromTyped(invBefore->fields), used = fieldsFromTyped(invAfter->fields), f = fieldsFromTyped(mem->fields);
        const std::string invRole = text(inv, "role");
        const Json* expires = member(inv, "expiresAt");
        if (!isTrue(inv, "active") || !kRoleNames.count(invRole) || invRole == "admin" || !expires || !expires->is_number() ||
            expires->get<double>() < double(nowMs()))
            return false;
        if (text(f, "role") != invRole || !isTrue(f, "active") || text(f, "inviteCode") != code) return false;
        const Json* perms = member(inv, "perms");
        const Json* mperms = member(f, "perms");
        if (!sameJson(perms ? *perms : Json::array(), mperms ? *mperms : Json::array())) return false;
        if (text(used, "usedBy") != uid || isTrue(used, "active") || !member(used, "usedAt")) return false;
        // Nothing else of the invitation may change.
        nlohmann::json a = sortedPlain(invBefore->fields), b = sortedPlain(invAfter->fields);
        for (const char* k : {"active", "usedBy", "usedAt"}) {
            a.erase(k);
            b.erase(k);
        }
        return a == b;
    };

    if (s.size() == 2) {
        if (!old) return w.fields && founding();
        // The kennel document (its name, the admin count) is the admins'.
        return who.is(kAdmin) && w.fields;
    }
    const std::string& coll = s[2];
    if (m && denied(who.role, coll, "write")) return false;
    if (coll == "members" && s.size() == 4) {
        if (s[3] == uid) {
            // Leaving the kennel with the account; an admin hands the role on first.
            if (!w.fields) return !who.is(kAdmin);
            if (!old) return founding() || redemption(text(fieldsFromTyped(*w.fields), "inviteCode"));
            // On its own document a member keeps its profile and records the
            // safety notice; role, rights, active flag and name are the managers'.
            nlohmann::json a = sortedPlain(old->fields), b = sortedPlain(*w.fields);
            for (const char* k : kOwnMemberKeys) {
                a.erase(k);
                b.erase(k);
            }
            return a == b;
        }
        if (!manager) return false;
        const Json was = old ? fieldsFromTyped(old->fields) : Json::object();
        const Json will = w.fields ? fieldsFromTyped(*w.fields) : Json::object();
        // Only inactive members who are no admins are removed.
        if (!w.fields) return !old || (!isTrue(was, "active") && text(was, "role") != "admin");
        // Only an admin makes an admin or touches an admin's document.
        return who.is(kAdmin) || (text(was, "role") != "admin" && text(will, "role") != "admin");
    }
    if (coll == "invites" && s.size() == 4) {
        if (manager) {
            if (!w.fields) return true;
            // Never an invitation that would make an admin; made in the caller's name, which stays.
            const Json inv = fieldsFromTyped(*w.fields);
            const std::string invRole = text(inv, "role");
            if (!kRoleNames.count(invRole) || invRole == "admin") return false;
            if (old) return sameJson(fieldsFromTyped(old->fields).value("createdBy", Json()), inv.value("createdBy", Json()));
            return !member(inv, "createdBy") || text(inv, "createdBy") == uid;
        }
        if (!w.fields) return false;
        const Stored* mem = after(memberPath);
        return mem && text(fieldsFromTyped(mem->fields), "inviteCode") == s[3] && redemption(s[3]);
    }
    if (!m || s.size() != 4) return false;
    // A manager clears the directory entry of a member who left or was
    // deactivated; the entries of active members are their own.
    if (coll == "directory" && !w.fields && manager && s[3] != uid) {
        const Stored* gone = after("kennels/" + kennel + "/members/" + s[3]);
        return !gone || !isTrue(fieldsFromTyped(gone->fields), "active");
    }
    const Json beforeFields = old ? fieldsFromTyped(old->fields) : Json();
    const Json afterFields = w.fields ? fieldsFromTyped(*w.fields) : Json();
    const auto removed = removedAuthors_.find(w.path);
    // The admin's restore record opens a restore for a bounded time from its
    // writing (in this batch or since the emulator started), never longer.
    bool restoring = false;
    if (const Stored* record = after("kennels/" + kennel + "/restores/" + uid)) {
        const auto written = parseMicros(record->updateTime);
        restoring = !written || (*written >= startMicros_ && nowMs() * 1000 - *written <= kRestoreOpenMs * 1000);
    }
    std::map<std::string, Json> others;
    WriteCase c{who, coll, s[3], old ? &beforeFields : nullptr, w.fields ? &afterFields : nullptr,
                removed != removedAuthors_.end() ? &removed->second : nullptr, restoring, &w.named};
    c.docAfter = [&](const std::string& otherColl, const std::string& id) -> const Json* {
        const std::string p = "kennels/" + kennel + "/" + otherColl + "/" + id;
        const Stored* d = after(p);
        if (!d) return nullptr;
        return &others.insert_or_assign(p, fieldsFromTyped(d->fields)).first->second;
    };
    return mayWrite(collectionRule(coll), c);
}

}  // namespace zelvori::emulator
