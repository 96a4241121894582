/*
 * Searches, sorts and copies guest documents and takes deleted guests out of the teams.
 * guestCheckRows picks its rows from the sorted result of guestList, so both show the same order.
 * Deleting is split in two: teamsWithoutGuests only works out the changed team fields, and
 * deleteGuests writes them and then removes the guests. It is the one function here that changes
 * stored data.
 */
#include "guests/guests.h"

#include "data/dog_repository.h"
#include "core/lang_forms.h"

#include <QString>
#include <algorithm>
#include <set>

namespace zelvori::guests {

namespace {

// A missing key and a document that is no object both give the empty text, so callers can read
// fields without checking first.
std::string text(const Doc& doc, const char* key) {
    if (!doc.is_object() || !doc.contains(key)) return {};
    return asText(doc[key]);
}

// Goes through QString because letters such as Ä take several bytes in UTF-8 and cannot be lowered
// byte by byte.
std::string lower(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

}  // namespace

// The entries are copies, so they keep the name and owner of this moment even if the guest is
// later renamed or deleted. They follow the order of the ids; an unknown id is skipped, and one
// given twice appears twice.
std::vector<Doc> guestSnapshot(const DocMap& guests, const std::vector<std::string>& ids) {
    std::vector<Doc> out;
    for (const auto& id : ids) {
        auto it = guests.find(id);
        if (it == guests.end()) continue;
        Doc entry = Doc::object();
        entry["id"] = id;
        entry["name"] = it->second.is_object() && it->second.contains("name") ? it->second["name"] : Doc("");
        entry["owner"] = text(it->second, "owner");
        out.push_back(std::move(entry));
    }
    return out;
}

QString guestLabel(const Doc& entry) {
    QString out = QString::fromStdString(text(entry, "name")) + QStringLiteral(" 🎫");
    const std::string owner = text(entry, "owner");
    if (!owner.empty()) out += QStringLiteral(" (") + QString::fromStdString(owner) + QStringLiteral(")");
    return out;
}

DocList guestList(const DocMap& guests, const std::string& search) {
    // Trimmed first, so a search text of spaces alone counts as empty and lists all guests.
    const std::string q = lower(QString::fromStdString(search).trimmed().toStdString());
    DocList out;
    for (const auto& [id, g] : guests) {
        // Name and owner are searched as one text with a space between them, so "max eva" finds
        // Max owned by Eva.
        if (!q.empty() && lower(text(g, "name") + " " + text(g, "owner")).find(q) == std::string::npos) continue;
        out.emplace_back(id, g);
    }
    // Sorting by a precomputed key keeps this cheap for long lists.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(out.size());
    // The index ties each key to its row, as only the keys are sorted. Guests with equal names
    // stay in map order.
    for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(nameSortKey(QString::fromStdString(text(out[i].second, "name"))), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    DocList sorted;
    sorted.reserve(out.size());
    // Each index occurs once in the keys, so each row can be moved out without being needed again.
    for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
    return sorted;
}

DocList guestCheckRows(const DocMap& guests, const std::set<std::string>& selected, const std::string& search) {
    const std::string q = lower(QString::fromStdString(search).trimmed().toStdString());
    DocList out;
    for (auto& entry : guestList(guests)) {
        // A selected guest is kept even when the search does not match it, so a tick stays visible
        // while typing. With an empty search only the selected guests are listed.
        const bool match = selected.count(entry.first) ||
                           (!q.empty() && lower(text(entry.second, "name") + " " + text(entry.second, "owner")).find(q) != std::string::npos);
        if (!match) continue;
        out.push_back(std::move(entry));
        // Checked after adding, so a search gives at most kGuestCheckLimit rows. Without a search
        // text there is no limit, and all selected guests are listed.
        if (!q.empty() && out.size() >= kGuestCheckLimit) break;
    }
    return out;
}

// Gives, for each team that names a deleted guest, just the fields to patch. Teams that do not
// change are left out and so are not written.
std::vector<std::pair<std::string, Doc>> teamsWithoutGuests(const DocMap& teams, const std::vector<std::string>& ids) {
    const std::set<std::string> gone(ids.begin(), ids.end());
    auto isGone = [&](const Doc& v) { return v.is_string() && gone.count(v.get<std::string>()) > 0; };
    static const char* const named[] = {"leaderL", "leaderR", "swingL", "swingR", "wheelL", "wheelR"};

    std::vector<std::pair<std::string, Doc>> out;
    for (const auto& [teamId, team] : teams) {
        Doc fields = Doc::object();
        const Doc& lineup = object(team, "slots");
        bool slotsHit = false;
        // Changes go into a copy, which is used only if a slot was really hit. A freed place is
        // set to the empty text and keeps its key.
        Doc newSlots = lineup;
        for (const char* key : named) {
            if (lineup.contains(key) && isGone(lineup[key])) {
                newSlots[key] = "";
                slotsHit = true;
            }
        }
        if (lineup.contains("team") && lineup["team"].is_array()) {
            Doc rows = Doc::array();
            for (const auto& row : lineup["team"]) {
                Doc r = row;
                if (r.is_object()) {
                    for (const char* side : {"l", "r"})
                        if (r.contains(side) && isGone(r[side])) {
                            r[side] = "";
                            slotsHit = true;
                        }
                    // A row with nobody left is dropped: with g1 deleted, g1 beside an empty side
                    // disappears, while g1 beside d2 stays with d2 alone. A row that was empty
                    // before goes too, but does not by itself count as a change.
                    if (text(r, "l").empty() && text(r, "r").empty()) continue;
                }
                rows.push_back(std::move(r));
            }
            newSlots["team"] = std::move(rows);
        }
        if (slotsHit) fields["slots"] = std::move(newSlots);

        const Doc& flat = list(team, "dogIds");
        // Looks for a hit first, so that a team whose list names no deleted guest gets no "dogIds"
        // in its patch.
        if (std::any_of(flat.begin(), flat.end(), [&](const Doc& v) { return gone.count(asText(v)) > 0; })) {
            Doc kept = Doc::array();
            for (const auto& v : flat)
                if (!gone.count(asText(v))) kept.push_back(asText(v));
            fields["dogIds"] = std::move(kept);
        }
        if (!fields.empty()) out.emplace_back(teamId, std::move(fields));
    }
    return out;
}

void deleteGuests(DogRepository& repo, const std::vector<std::string>& ids) {
    // The teams come first, so that stopping halfway leaves no team that names a removed guest.
    // The patches are worked out completely before the first one is written, so writing does not
    // disturb the loop.
    for (const auto& [teamId, fields] : teamsWithoutGuests(repo.collection("teams"), ids)) repo.patch("teams", teamId, fields);
    for (const auto& id : ids)
        if (repo.collection("guests").count(id)) repo.removeDoc("guests", id);
}

}  // namespace zelvori::guests
