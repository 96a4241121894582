#pragma once
// Three-way merge of a write of this machine with the server's current document.

#include "core/doc.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvori {

struct FieldConflict {
    std::string field;
    std::optional<Doc> mine;    // none when this side removed the key
    std::optional<Doc> theirs;  // none when the server lacks the key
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

// A list field of entries keyed by "id" that machines only append to and
// remove from (a contact's log): against the base, entries added on either
// side stay and entries removed on either side go, in the server's order
// followed by this machine's new entries. Replaces `key` in the result when
// `mine` writes it as a list and drops its clash; true when it did. Without a
// base nothing counts as removed.
bool mergeEntryList(MergeResult& result, const std::optional<Doc>& base, const Doc& mine, const Doc& theirs,
                    const std::string& key);

}  // namespace zelvori
