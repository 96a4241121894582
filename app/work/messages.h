#pragma once
// Kennel messages: which are unread, what the inbox and the sent list show,
// the delivery status of a sent message, the member directory the recipients
// and readers are named from, and the documents the screen writes.

#include "core/doc.h"
#include "data/doc_list.h"
#include "training/tour_members.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zelvori {
class DogRepository;
struct RemoteDoc;
}  // namespace zelvori

namespace zelvori::work {

// Messages to "all" or to uid, not from uid, whose `readBy` lacks uid (a
// missing map counts as unread), in the collection's order.
DocList unreadMessages(const DocMap& messages, const std::string& uid);
DocList unreadMessages(const DogRepository& repo, const std::string& uid);

// All messages, newest `at` first.
DocList messagesNewestFirst(const DocMap& messages);
// The inbox ("in": not from uid) or the sent list ("out": from uid) of `sorted`.
DocList messagesOfTab(const DocList& sorted, const std::string& tab, const std::string& uid);

// One entry of the member directory: uid and `name` (may be empty).
struct DirEntry {
    std::string uid;
    std::string name;
};
using Directory = std::vector<DirEntry>;

// The listed directory; with `members` (managers only) every active member
// whose role is not "other" and who has no entry yet joins it, named by its
// `name`, else its uid.
Directory directoryOf(const std::vector<RemoteDoc>& entries, const std::vector<RemoteDoc>* members = nullptr);
// uid -> non-empty name, for the one name lookup.
DirectoryNames directoryNames(const Directory& dir);

// The "An" choices: "all" ("👥 Kennelteam"), then every directory entry but the user's own.
std::vector<std::pair<std::string, QString>> recipientChoices(const Directory& dir, const std::string& uid);

// A person's name: the stored name, else the member list's, else the
// directory's, else the uid.
std::string nameOfUid(const std::string& uid, const std::string& stored, const MemberNames& members,
                      const DirectoryNames& dir);

// "Kennelteam" for "all", else `toName`, else the recipient's looked-up name.
QString recipientText(const Doc& message, const MemberNames& members, const DirectoryNames& dir);

struct Delivery {
    QString icon;        // "🔴", "🟡" or "🟢"
    QString text;        // "Gelesen", "Gelesen von 2/3", "Nicht übertragen", …
    QStringList readers;  // every uid of readBy, by name
};
// `dir` is none while the directory is not loaded; `pending` are the ids of
// messages still waiting in the outbox.
Delivery deliveryStatus(const std::string& id, const Doc& message, const std::string& uid,
                        const std::optional<Directory>& dir, const std::set<std::string>& pending,
                        const MemberNames& members = {});

// The message to add, or none when the trimmed text is empty.
std::optional<Doc> newMessage(const std::string& uid, const std::string& fromName, const std::string& to,
                              const std::string& toName, const std::string& dogId, const std::string& text);

// The read mark: {readBy: a copy of readBy (empty when missing) plus uid}.
Doc readMarkPatch(const Doc& message, const std::string& uid);

}  // namespace zelvori::work
