#pragma once
// The write policy of each collection: how a write merges with another
// machine's, how a movement is replayed on the server's copy, which ids are
// created once, and which fields follow a list. The areas register their rows
// at start-up, before a repository runs; the repository and its sender read
// them and know no area. A collection without a row merges field by field.

#include "core/doc.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori {

// A field merged part by part instead of as one value.
struct PartMerge {
    enum Kind {
        entries,  // a list of records of their own (a weight, a log line): entry by entry
        keys,     // a map whose keys are independent (a dog's tick in a pool): key by key
    };
    std::string field;
    Kind kind = entries;
    // Entries: what orders new entries (texts joined, numbers by value); none: as they came.
    std::vector<std::string> timeKeys;
    // Entries: kept in the server's order with this machine's new entries after
    // it, for a list whose order the server side keeps (a log replayed by instant).
    bool serverOrder = false;
};

// A field that summarises a list of the same document: recomputed from the
// merged list whenever a write holding it is merged, never kept from the last writer.
struct DerivedField {
    std::string field;
    std::string from;
    // The value for the merged list, given the field as this machine wrote it
    // and as the server holds it (null where absent); none leaves it as merged.
    std::function<std::optional<Doc>(const Doc& list, const Doc* mine, const Doc* theirs)> value;
};

// A change that is re-applied to the server's current copy instead of merged
// (a stock movement): each attempt reads the document and writes `apply`'s fields.
struct Replay {
    std::function<bool(const Doc& patch)> is;  // this patch is such a change
    // The patch as queued, given ids so a resend after a lost answer is recognised.
    std::function<Doc(const Doc& patch, const std::function<std::string()>& newId)> prepare;
    std::function<bool(const Doc& server, const Doc& patch)> landed;  // the server holds it already
    std::function<Doc(const Doc& server, const Doc& patch)> apply;    // the fields to write
};

// What a whole-document save of a member knows besides the document.
struct SaveContext {
    std::string uid;
    QDateTime now;
    std::function<std::string(std::string_view prefix)> newId;
};

// What a refused write's notice may read of this machine's documents.
struct RefusalContext {
    std::function<const Doc*(const std::string& coll, const std::string& id)> find;
    std::function<std::string(const std::string& dogId)> dogName;
};

struct WritePolicy {
    std::string coll;
    std::vector<PartMerge> parts;
    std::vector<DerivedField> derived;
    std::optional<Replay> replay;
    // Entries only ever created, under an id their writer made: every attempt
    // carries "must not exist", and "exists" means an attempt of ours landed.
    bool createOnly = false;
    // For createOnly: the id is fixed by its subject (a give's occurrence), so
    // an existing one may be another member's and is compared by its content.
    std::function<bool(const Doc& data)> idFromSubject;
    // A refused write that the member must hear of in words of the area (a
    // give not taken over): the text, or none.
    std::function<std::optional<std::string>(const Doc& data, const RefusalContext& context)> refusedNotice;
    // What a whole-document save adds to the document before it is stored (a changed weight's log entry).
    std::function<void(Doc& doc, const SaveContext& context)> onSave;
};

// Adds a collection's row, or replaces the row it had.
void registerWritePolicy(WritePolicy policy);
// The row of `coll`, or null.
const WritePolicy* writePolicy(const std::string& coll);
// Every row, by collection.
std::vector<const WritePolicy*> writePolicies();

// The part rule of `coll`'s `field`, or null when the field merges as one value.
const PartMerge* partMerge(const std::string& coll, const std::string& field);

}  // namespace zelvori
