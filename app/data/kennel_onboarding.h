#pragma once
// Founding a kennel and joining one with an invitation code. The operations
// themselves are Session::createKennel and Session::redeemInvite.

#include "core/doc.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace zelvori {

// 3 to 30 characters of a-z, 0-9 and inner hyphens.
bool isKennelId(std::string_view id);

// The kennel id proposed for a kennel name: lower case, umlauts and "å" as
// plain vowels, every other run of characters outside a-z 0-9 as one "-",
// no hyphen at either end. Not shortened.
QString _slug(const QString& kennelName);

// An invitation code as typed ("nordlicht-abcd2345"): the kennel part in
// lower case and the code in upper case, split at the last "-"; none unless
// the kennel part is a kennel id and the code 8 characters of the code alphabet.
struct InviteCode {
    std::string kennel;
    std::string code;
};
std::optional<InviteCode> parseInviteCode(const QString& typed);

// An invitation that may be redeemed at `nowMs`: a non-admin role, active,
// not expired (an expiry equal to now still counts).
bool inviteUsable(const Doc& invite, long long nowMs);

}  // namespace zelvori
