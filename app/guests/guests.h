#pragma once
// Guest dogs: borrowed dogs of external owners kept as short records in
// "guests", their snapshot on plans and runs, the searchable list and the
// removal of guests from saved line-ups.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QString>
#include <set>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::guests {

inline constexpr int kMaxGuestName = 60;
inline constexpr int kMaxGuestOwner = 80;

// {id, name, owner} for each id that is a guest document, in the given order.
std::vector<Doc> guestSnapshot(const DocMap& guests, const std::vector<std::string>& ids);

// "Name 🎫" plus " (Owner)" when the owner is not empty.
QString guestLabel(const Doc& entry);

// Guests whose "name owner" (lower case) contains the trimmed, lower-cased
// search; all for an empty search. Ordered by lower-cased name.
DocList guestList(const DocMap& guests, const std::string& search = {});

inline constexpr std::size_t kGuestCheckLimit = 20;

// The rows of the guest selector: with an empty search only the selected
// guests; else the selected ones and those matching the search (as guestList),
// at most the first kGuestCheckLimit. In guestList's order.
DocList guestCheckRows(const DocMap& guests, const std::set<std::string>& selected, const std::string& search);

// For each saved line-up holding one of the ids: the fields to patch so that
// it no longer does (line-up id, fields), in collection order.
std::vector<std::pair<std::string, Doc>> teamsWithoutGuests(const DocMap& teams, const std::vector<std::string>& ids);

// Takes the guests out of saved line-ups, then removes their documents.
// Plans and runs keep their ids and snapshots.
void deleteGuests(DogRepository& repo, const std::vector<std::string>& ids);

}  // namespace zelvori::guests
