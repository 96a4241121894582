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

// A list field whose entries are records of their own (a weight, a log line,
// a checkpoint): machines append entries and remove or edit single ones, so
// two machines' changes are merged entry by entry instead of as one field.
// Lists whose positions mean something (line-up slots, a team's order, id
// lists) are not in the table and keep the field rule.
struct EntryListField {
    const char* coll;
    const char* field;
    std::vector<const char*> timeKeys;  // what orders new entries (joined as text); none: as they came
    // Kept in the server's order with this machine's new entries after it, for
    // a list whose order the server side keeps (a stock log in the order of its instants).
    bool serverOrder = false;
};
const std::vector<EntryListField>& entryListFields();
// The table's row for the field, or null when the field merges as one value.
const EntryListField* entryListField(const std::string& coll, const std::string& field);

// Entry-by-entry merge of one list against the list both sides started from.
// An entry is known by its "id", or by its whole text when it has none.
// Entries added on either side are kept, entries removed on either side go;
// an entry edited on one side takes that edit, edited differently on both
// sides takes this machine's and is a clash (field, mine, theirs). Order: the
// base's entries, then the new ones by their time where they have one (or,
// for `serverOrder`, the server's entries followed by this machine's new ones).
Doc mergeEntries(const Doc& base, const Doc& mine, const Doc& theirs, const EntryListField& rule,
                 std::vector<FieldConflict>* clashes = nullptr);

// For every entry-list field of `coll` that `mine` writes as a list: the
// field in `result` becomes the entry merge of `from`'s list (what the write
// started from; an empty list when `from` lacks the field), mine's and
// theirs', and the field's clashes are those of single entries. `mine` is the
// write as sent, `result` what mergeSet or mergePatch made of it.
void mergeEntryLists(MergeResult& result, const std::string& coll, const Doc& from, const Doc& mine,
                     const Doc& theirs);

// The entry-list fields of `coll` that `written` holds as lists, each with
// the list `before` (the document before the write) held: the start the
// sender merges the write's additions and removals from. Empty when none.
Doc entryListsBefore(const std::string& coll, const Doc& written, const Doc* before);

}  // namespace zelvori
