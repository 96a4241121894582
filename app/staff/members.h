#pragma once
// The kennel's member documents as the members screen lists and edits them,
// and the invitation codes that let a new person join. Members and
// invitations live only in the cloud; these functions decide what is shown
// and what is written, the screens do the writing.

#include "core/doc.h"
#include "core/roles.h"

#include <QString>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QRandomGenerator;

namespace zelvori {
class RestException;
struct RemoteDoc;
}  // namespace zelvori

namespace zelvori::staff {

struct StaffStatus;

// --- fixed tables

// Language code and the name it is shown by, in the order of the chips.
const std::vector<std::pair<std::string, QString>>& memberLanguages();
// Driving-licence classes, in the order of the chips.
const std::vector<std::string>& licenseClassList();
// The nine keys a member keeps on its own document, in the order written.
const std::vector<std::string>& memberProfileKeys();

// --- the list

// `active` is exactly true.
bool memberActive(const Doc& member);
bool memberHasBreeding(const Doc& member);
// Ordered by lower-cased name (a missing name counts as empty).
std::vector<RemoteDoc> sortedMembers(std::vector<RemoteDoc> members);

// Who looks at the list: the signed-in uid and the role of its membership
// (none without one).
struct MemberViewer {
    std::string uid;
    std::optional<Role> role;
    bool isAdmin() const { return role == Role::admin; }
};

// What a card offers.
struct MemberCardActions {
    bool edit = false;      // the card opens the editor (shown by the edit hint)
    bool activate = false;
    bool remove = false;
};
// An admin's card is closed to a viewer who is no admin, unless it is the viewer's own.
bool memberProtected(const Doc& member, std::string_view uid, const MemberViewer& viewer);
MemberCardActions memberCardActions(const Doc& member, std::string_view uid, const MemberViewer& viewer);

// The roles a viewer may give in the editor: admin only by an admin.
std::vector<Role> assignableRoles(const MemberViewer& viewer);
// The roles an invitation may carry: the same without admin.
std::vector<Role> inviteRoles(const MemberViewer& viewer);

// --- card texts

// "yyyy-mm-dd" as "dd.mm.yyyy"; any other text unchanged.
QString memberDay(const std::string& text);
// A list as its items in text form; a single non-empty text as a list of it.
std::vector<std::string> licenseClassesOf(const Doc& member);
QString languageName(const std::string& code);
// "Erste Hilfe", "Erste Hilfe bis <d>" (valid on its last day) or "⚠️ Erste Hilfe abgelaufen <d>".
QString firstAidText(const std::string& until, const std::string& today);
// The card's detail lines; an empty text is a line left out.
QString memberStatusLine(const Doc& member, const StaffStatus& status, bool showReason);
QString memberQualificationLine(const Doc& member, const std::string& today);
QString memberPersonLine(const Doc& member);
// The name, else the uid.
QString memberShownName(const Doc& member, const std::string& uid);

// --- the editor

enum class EditorMode { create, self, other };
EditorMode editorMode(const std::optional<std::string>& docId, std::string_view viewerUid);

// The editor's working copy.
struct MemberDraft {
    std::string uid;
    std::string name;
    Role role = Role::guide;
    bool active = true;
    bool breeding = false;
    std::string contact;
    std::string email;
    std::string photo;
    std::string birthDate;
    std::set<std::string> languages;
    std::set<std::string> licenses;
    bool trailer = false;
    bool firstAid = false;
    std::string firstAidUntil;
};
// From a listed document, or the blank of a new member (no document).
MemberDraft memberDraft(const Doc* member, const std::string& uid);

// A typed user id that may become a path segment: 1 to 128 characters, no
// "/", no control characters, not "." or "..".
bool memberUidValid(std::string_view uid);

// The nine profile keys, in the order written (texts trimmed, classes in
// table order, languages sorted, the course's end only while it is on).
Doc memberProfileFields(const MemberDraft& draft);
// `role`, `active`, `perms`, `name` and then the profile keys.
Doc memberAccessAndProfile(const MemberDraft& draft);
// The whole document to write: the listed fields with the editor's fields
// over them, so keys the editor does not know are carried along.
Doc memberDocument(const Doc& listed, const MemberDraft& draft);
// What a manager writes into a member's directory entry after giving it `role`:
// the role alone, none when the entry holds it already.
std::optional<Doc> directoryRolePatch(const Doc& entry, Role role);
// The kennel document with `adminCount` (missing: 0) raised by one.
Doc kennelWithOneMoreAdmin(const Doc& kennel);
// The listed document with `active` true.
Doc memberActivated(const Doc& listed);

// --- messages

enum class MemberAction { load, save, activate, remove };
// The text for a failed action; a write that met a changed or already
// existing document gets its own text.
QString memberErrorText(MemberAction action, const RestException& error);

// --- invitations

inline constexpr char kInviteAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kInviteCodeLength = 8;
inline constexpr long long kInviteLifetimeMs = 604'800'000;  // seven days
// Eight characters, each from one random byte masked with 31.
std::string inviteCode(QRandomGenerator& random);
// The same from the system's cryptographically secure source.
std::string newInviteCode();
// Eight characters of the code alphabet.
bool inviteCodeValid(std::string_view code);
// The invitation document, keys in the order written.
Doc inviteDocument(Role role, const QString& name, const std::string& createdBy, long long nowMs);
// "<kennelId>-<CODE>", what the person types.
QString inviteSharedForm(const std::string& kennelId, const std::string& code);

}  // namespace zelvori::staff
