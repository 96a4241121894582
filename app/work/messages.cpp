/*
 * Decides what the message screens show and builds the documents they write, without writing
 * anything itself. Messages come in as plain maps, are filtered by reader or sorted by time, and
 * the sorted list is then split into inbox and sent list. Names come from the directory, whose
 * blank names are left out of the lookup so that it falls through to the next source. The `readBy`
 * map links the two sides: readMarkPatch extends it, while unreadMessages and deliveryStatus read
 * it.
 */
#include "work/messages.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "data/dog_repository.h"

#include <algorithm>

namespace zelvori::work {

namespace {

std::string msgText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// The key alone counts as the mark; its value is not looked at. Anything but an object in `readBy`
// means unread.
bool hasReadMark(const Doc& message, const std::string& uid) {
    const Doc* readBy = field(message, "readBy");
    return readBy && readBy->is_object() && readBy->contains(uid);
}

}  // namespace

DocList unreadMessages(const DocMap& messages, const std::string& uid) {
    DocList out;
    for (const auto& [id, m] : messages) {
        const std::string to = msgText(m, "to");
        // The sender is checked first, so one's own message to "all" never counts as unread.
        if (msgText(m, "from") == uid || (to != "all" && to != uid)) continue;
        if (!hasReadMark(m, uid)) out.emplace_back(id, m);
    }
    return out;
}

DocList unreadMessages(const DogRepository& repo, const std::string& uid) {
    return unreadMessages(repo.collection("messages"), uid);
}

DocList messagesNewestFirst(const DocMap& messages) {
    DocList out(messages.begin(), messages.end());
    // `at` is compared as text, which gives time order only while all values share one sortable
    // format. A message without `at` goes last, and equal times keep the collection's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return msgText(a.second, "at") > msgText(b.second, "at"); });
    return out;
}

DocList messagesOfTab(const DocList& sorted, const std::string& tab, const std::string& uid) {
    DocList out;
    // Any tab name other than "out" gives the inbox.
    const bool sent = tab == "out";
    for (const auto& entry : sorted)
        if ((msgText(entry.second, "from") == uid) == sent) out.push_back(entry);
    return out;
}

Directory directoryOf(const std::vector<RemoteDoc>& entries, const std::vector<RemoteDoc>* members) {
    Directory out;
    std::set<std::string> seen;
    for (const auto& d : entries) {
        // The first entry of a uid wins. A listed entry with a blank name also blocks the member
        // of the same uid below, so its name stays blank here.
        if (!seen.insert(d.id).second) continue;
        out.push_back({d.id, msgText(d.fields, "name")});
    }
    if (!members) return out;
    for (const auto& m : *members) {
        if (!boolean(m.fields, "active") || msgText(m.fields, "role") == "other") continue;
        if (!seen.insert(m.id).second) continue;
        std::string name = msgText(m.fields, "name");
        out.push_back({m.id, name.empty() ? m.id : name});
    }
    return out;
}

DirectoryNames directoryNames(const Directory& dir) {
    DirectoryNames out;
    for (const auto& e : dir)
        if (!e.name.empty()) out[e.uid] = e.name;
    return out;
}

std::vector<std::pair<std::string, QString>> recipientChoices(const Directory& dir, const std::string& uid) {
    std::vector<std::pair<std::string, QString>> out;
    out.emplace_back("all", QStringLiteral("👥 ") + tr("msg.team", "Kennelteam"));
    for (const auto& e : dir)
        if (e.uid != uid) out.emplace_back(e.uid, qs(e.name.empty() ? e.uid : e.name));
    return out;
}

std::string nameOfUid(const std::string& uid, const std::string& stored, const MemberNames& members,
                      const DirectoryNames& dir) {
    return personName(uid, stored, members, dir, uid);
}

QString recipientText(const Doc& message, const MemberNames& members, const DirectoryNames& dir) {
    const std::string to = msgText(message, "to");
    if (to == "all") return tr("msg.team", "Kennelteam");
    return qs(nameOfUid(to, msgText(message, "toName"), members, dir));
}

// Recipients are the addressee, or for "all" the distinct directory entries without the sender.
// With three people in the directory, the sender among them, and one mark, the text is "Gelesen
// von 1/2". While the directory is not loaded a message to "all" has no countable recipients, so
// its marks show only in `readers`.
Delivery deliveryStatus(const std::string& id, const Doc& message, const std::string& uid,
                        const std::optional<Directory>& dir, const std::set<std::string>& pending,
                        const MemberNames& members) {
    const std::string to = msgText(message, "to");
    std::vector<std::string> recipients;
    if (to == "all") {
        if (dir)
            for (const auto& e : *dir)
                if (e.uid != uid && std::find(recipients.begin(), recipients.end(), e.uid) == recipients.end())
                    recipients.push_back(e.uid);
    } else {
        recipients.push_back(to);
    }
    int readers = 0;
    for (const auto& r : recipients)
        if (hasReadMark(message, r)) ++readers;
    const int n = static_cast<int>(recipients.size());

    Delivery out;
    const DirectoryNames names = dir ? directoryNames(*dir) : DirectoryNames{};
    const Doc& readBy = object(message, "readBy");
    for (auto it = readBy.begin(); it != readBy.end(); ++it) out.readers << qs(nameOfUid(it.key(), {}, members, names));

    // Without n > 0 a message with no recipients would count as read, since 0 == 0.
    if (n > 0 && readers == n) {
        out.icon = QStringLiteral("🟢");
        out.text = tr("msg.st_read", "Gelesen");
    } else if (readers > 0) {
        out.icon = QStringLiteral("🟡");
        out.text = tr("msg.read_by", "Gelesen von {r}/{n}", Doc{{"r", readers}, {"n", n}});
    } else if (pending.count(id)) {
        // Reached only when no recipient has read it: a read mark outranks a place in the outbox.
        out.icon = QStringLiteral("🔴");
        out.text = tr("msg.st_pending", "Nicht übertragen");
    } else if (to == "all" && dir && recipients.empty()) {
        out.icon = QStringLiteral("🟡");
        out.text = tr("ui.gesendet_keine_weitere_79", "Gesendet (keine weiteren Personen im Kennel)");
    } else {
        out.icon = QStringLiteral("🟡");
        out.text = tr("msg.out", "Gesendet");
    }
    return out;
}

std::optional<Doc> newMessage(const std::string& uid, const std::string& fromName, const std::string& to,
                              const std::string& toName, const std::string& dogId, const std::string& text) {
    // Trimmed before the check, so a text of blanks alone gives no message.
    const std::string body = QString::fromStdString(text).trimmed().toStdString();
    if (body.empty()) return std::nullopt;
    Doc m = Doc::object();
    m["from"] = uid;
    m["fromName"] = fromName;
    m["to"] = to;
    if (to != "all") m["toName"] = toName.empty() ? to : toName;
    if (!dogId.empty()) m["dogId"] = dogId;
    m["text"] = body;
    m["readBy"] = Doc::object();
    return m;
}

Doc readMarkPatch(const Doc& message, const std::string& uid) {
    // Starts from the marks already in the copy, because the patch carries the whole map: {a} read
    // by b becomes {a, b}. Marking twice changes nothing.
    Doc readBy = object(message, "readBy");
    readBy[uid] = true;
    Doc patch = Doc::object();
    patch["readBy"] = readBy;
    return patch;
}

}  // namespace zelvori::work
