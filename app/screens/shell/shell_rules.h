#pragma once
// What the navigation shell decides, as plain functions: which tabs and
// modules a role gets, when the work mode shows, what the sync badge says,
// when a new message chimes, and the kennel configuration form's values.

#include "core/doc.h"
#include "core/roles.h"
#include "settings/cfg.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace zelvori::shell {

// Roles that may use the field-staff work mode, and those who start in it.
bool wkAllowed(Role role);
bool wkDefaultWork(Role role);
bool canWorkMode(Role role);
bool isStaff(Role role);

// Whether the shell shows the work mode: `work` is the explicit choice made
// in this shell, `start` the device's start setting.
bool workModeOn(Role role, std::optional<bool> work, const std::string& start);

// Module keys for the role, in their fixed order.
std::vector<std::string> moduleKeys(Role role, bool canBreed);
QString moduleLabel(const std::string& key, Role role);
std::string moduleIcon(const std::string& key);

// Tab keys in order; pinned modules ("mod_" + key) only on a wide window.
std::vector<std::string> tabKeys(Role role, bool wide, const std::vector<std::string>& modules,
                                 const std::vector<std::string>& pinned);
// The position of `tab` in `keys`; when it is missing, 0 and `tab` becomes the first key.
int selectTab(const std::vector<std::string>& keys, std::string& tab);
inline constexpr int kWideWidth = 800;

// Entries of the More screen, in order ("emergency", "messages", ..., "settings").
std::vector<std::string> moreEntries(Role role, bool canBreed);

// The sync badge: first matching row wins; the tap is decided on its own.
struct SyncBadge {
    enum class Tap { none, rejected, notices };
    QString text;
    std::string icon;
    std::uint32_t argb = 0;
    QString tooltip;
    Tap tap = Tap::none;
};
SyncBadge syncBadge(std::int64_t rejected, bool offline, std::int64_t pending, const std::string& error,
                    const std::deque<std::string>& notices);

// Whether a change of the messages collection from `before` (ids seen at the
// last notification; none at the first) to `messages` brings a message for `uid`
// from somebody else.
bool newMessageForMe(const std::optional<std::set<std::string>>& before, const DocMap& messages, const std::string& uid);
std::set<std::string> idsOf(const DocMap& docs);

// Leave requests not yet approved, rejected or withdrawn.
int openLeaveCount(const DocMap& leaveRequests);
// Messages to "all" or `uid`, not from `uid`, not yet read by `uid`.
int unreadMessageCount(const DocMap& messages, const std::string& uid);

// Help chapters offered to the role, in order.
struct HelpChapterSpec {
    std::string id;
    const char* title;  // German
    std::string icon;
};
std::vector<HelpChapterSpec> helpChapterSpecs(Role role, bool canBreed);

// The kennel configuration form: texts and greyed hints per field key.
struct CfgForm {
    std::map<std::string, QString> text;
    std::map<std::string, QString> hint;
};
// `raw` is the stored settings/cfg document (null when there is none).
CfgForm cfgFormFill(const Doc* raw, const Cfg& cfg);
// The document to store, or the message why nothing is stored.
std::variant<Doc, QString> cfgFormSave(const std::map<std::string, QString>& inputs, const std::string& uid);

}  // namespace zelvori::shell
