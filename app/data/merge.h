#pragma once
// Three-way merge of a write of this machine with the server's current document.

#include "core/doc.h"
#include "core/write_policy.h"

#include <functional>

#include <optional>
#include <string>
#include <vector>

namespace zelvori {

struct FieldConflict {
    std::string field;
    std::optional<Doc> mine;    // none when this side removed the key
    std::optional<Doc> theirs;  // none when the server lacks the key
    // An entry edited on the server and removed here: the edit stays, not this machine's removal.
    bool theirsKept = false;
};

struct MergeResult {
    Doc data = Doc::object();  // merged document (mergeSet) or the patch to send (mergePatch)
    std::vector<FieldConflict> conflicts;
};

// Whole-document write: a field changed on one side only takes that side's
// value; changed on both sides, this machine's value wins and it is a clash
// unless both made the same change. Values compare by their JSON text.
MergeResult mergeSet(const std::optional<Doc>& base, const Doc& mine, const Doc& theirs);

// Partial write: the patch is always sent unchanged; a clash is any patched
// field the server changed since the base to something else.
MergeResult mergePatch(const std::optional<Doc>& base, const Doc& patch, const Doc& theirs);

// Stamps the repository writes itself on every save ("updatedAt", "updatedBy")
// and on add and put ("at"): they merge like any field, but nobody typed them,
// so a clash on them is no news to the member.
bool isBookkeepingStamp(const std::string& field);

// Read marks of a message only ever grow: a patched `readBy` map becomes the
// union of the server's map and ours, and is no clash. True when it did.
bool keepReadMarks(MergeResult& result, const Doc& theirs);

// Fields merged part by part (`PartMerge` rows of the collections' write
// policies, data/write_policy.h): lists whose entries are records of their
// own (a weight, a log line, a checkpoint), which machines append to and edit
// or remove one entry at a time, and maps whose keys are independent (a pool's
// ticks). Lists whose positions mean something (line-up slots, a team's order,
// id lists) have no row and keep the field rule.

// Entry-by-entry merge of one list against the list both sides started from.
// An entry is known by its "id"; entries without one (older data) by their
// whole text and their count, so equal entries are kept as often as they
// stand. Entries added on either side are kept, entries removed on either
// side go; an entry edited on one side takes that edit, edited differently on
// both sides takes this machine's and is a clash (field, mine, theirs); an
// entry edited on one side and removed on the other stays as edited and is a
// clash too (the removing side's value none). Order: the base's entries, then
// the new ones by their time where they have one (or, for `serverOrder`, the
// server's entries followed by this machine's new ones).
Doc mergeEntries(const Doc& base, const Doc& mine, const Doc& theirs, const PartMerge& rule,
                 std::vector<FieldConflict>* clashes = nullptr);

// Key-by-key merge of a map: each key as one field of mergeSet, so keys
// added, changed or removed on different sides all count; a key changed on
// both sides is a clash named "field.key".
Doc mergeKeys(const Doc& base, const Doc& mine, const Doc& theirs, const PartMerge& rule,
              std::vector<FieldConflict>* clashes = nullptr);

// For every part-merged field of `coll` that `mine` writes (a list or a map):
// the field in `result` becomes the part merge of `from`'s value (what the
// write started from; empty when `from` lacks the field), mine's and theirs',
// and the field's clashes are those of single entries or keys. Then each field
// derived from such a list, where `mine` writes it, is recomputed from the
// merged list. `mine` is the write as sent, `result` what mergeSet or
// mergePatch made of it.
void mergeEntryLists(MergeResult& result, const std::string& coll, const Doc& from, const Doc& mine,
                     const Doc& theirs);

// The part-merged fields of `coll` that `written` holds, each with the value
// `before` (the document before the write) held: the start the sender merges
// the write's additions and removals from. Empty when none.
Doc entryListsBefore(const std::string& coll, const Doc& written, const Doc* before);

// `written` with an id given (by `newId`) to every entry that a write adds
// without one to a list merged by entry, so that it merges by its id:
// entries `before` already held keep their form.
Doc withEntryIds(const std::string& coll, const Doc& written, const Doc* before,
                 const std::function<std::string()>& newId);

}  // namespace zelvori
