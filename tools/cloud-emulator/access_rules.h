#pragma once
// The kennel's access rules as one table: for every collection the app reads
// or writes, which roles list and get it (all of it, or only what a query
// bound to them returns), which create, change and remove its documents,
// which fields name the writer, and what the roles without the full right may
// still change. The emulator decides every request by this table and by the
// member document as it is at that moment. README.md gives the same table.

#include "emulator_util.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::emulator {

// Role sets as bits. `breeder` stands for the breeding right: a manager, or
// "breeding" among the member's extra permissions.
enum Who : unsigned {
    kAdmin = 1u << 0,
    kKennelmanager = 1u << 1,
    kGuide = 1u << 2,
    kDoghandler = 1u << 3,
    kGuidehandler = 1u << 4,
    kVet = 1u << 5,
    kOther = 1u << 6,
    kBreeder = 1u << 7,
    kManagers = kAdmin | kKennelmanager,
    kFieldRoles = kGuide | kDoghandler | kGuidehandler,
    kStaff = kManagers | kFieldRoles | kVet,  // every role that reads dogs
    kMembers = kStaff | kOther,
};

// The caller as its member document gives it now; `who` is 0 for a caller
// who is no active member of the kennel.
struct Caller {
    std::string uid;
    std::string role;
    unsigned who = 0;
    std::string today;  // the day (UTC) the request is decided on, for reads bound to a window
    std::string name;   // the name the app shows for the member: its member name, else its e-mail
    bool is(unsigned set) const { return (who & set) != 0; }
};
// `email`: the account's, shown where the member has no name.
Caller callerOf(const std::string& uid, const Json* activeMemberDoc, std::string today = {}, const std::string& email = {});
// The bit of a role name, 0 for an unknown one.
unsigned roleBit(std::string_view role);

// A read bound to the caller: the documents whose `field`...
enum class Bind {
    uid,          // ... equals the caller's uid
    value,        // ... equals the text `value`
    containsUid,  // ... is a list holding the caller's uid
    present,      // ... holds a value (a query: a filter that only documents with one pass)
    since,        // ... is a day no earlier than `days` days before today
};
struct ReadBound {
    unsigned who;
    const char* field;
    Bind bind;
    const char* value = "";
    int days = 0;
};

// One filter of a query, its value plain.
struct QueryFilter {
    std::string field;
    std::string op;
    Json value;
};

// A write as the rules see it: the document's plain fields before and after
// (none when it does not exist before, or is removed), the fields naming
// the writer that the last document removed at this path held (none: nothing
// was removed there), and whether the caller's restore record
// (`restores/<uid>`) stands once the write is done.
struct WriteCase {
    const Caller& caller;
    std::string coll, id;
    const Json* before;
    const Json* after;
    const Json* removedAuthors = nullptr;
    bool restoring = false;
    // The top-level fields the write names (its mask, or every field of a
    // whole write): a write that changes nothing is judged as a change of these.
    const std::vector<std::string>* named = nullptr;
    // Another document of the kennel as it stands once the write is done (none: missing).
    std::function<const Json*(const std::string& coll, const std::string& id)> docAfter;
};

// A field that names who acted: it holds the caller (its uid, the name the
// app shows for it, or either, as the app writes it) whenever a write sets or
// changes it, for every role; empty stays allowed. `path` is a field name,
// "a.b" a field of a map, "a[].b" a field of each new or changed entry of a
// list, "a.*.b" a field of each entry of a map.
enum class Acts { uid, name, uidOrName };
struct ActorField {
    const char* path;
    Acts as;
};
const std::vector<ActorField>& actorFields();
// The fields remembered of a removed document, which a manager's backup
// restore must bring back unchanged: the writer and every top-level actor.
std::vector<std::string> writerFields(std::string_view coll);
// How long the admin's restore record opens a restore after it is written.
constexpr long long kRestoreOpenMs = 30LL * 60 * 1000;

struct CollectionRule {
    const char* coll;
    unsigned readAll;                 // list and get every document
    std::vector<ReadBound> readBound; // otherwise only these
    unsigned create, change, remove;  // the full right for each operation
    std::vector<const char*> authors; // name the writer on create; never change
    // What roles without the full right may still do (also limits for those
    // with it, where a role's right depends on the document); null: nothing.
    std::function<bool(const WriteCase&)> limited;
    const char* limits = "";          // the same in words, for README.md
    // README.md only: the create, change and remove columns in words, where
    // they are decided outside this table (members, invitations).
    const char* writesText[3] = {nullptr, nullptr, nullptr};
    const char* readNote = nullptr;   // README.md only: added to the read column
};

// Every collection with its own rule, in README order. The rows of
// "members" and "invites" decide reads; their writes are decided in
// emulator_access.cpp and the rows only describe them.
const std::vector<CollectionRule>& collectionRules();
// The collections a backup holds, which an admin's restore writes back.
bool isBackupCollection(std::string_view coll);
// The table of README.md's "Access rules", made from the rules above.
std::string rulesTableMarkdown();
// The rule of a collection; collections without one are the managers' alone.
const CollectionRule& collectionRule(std::string_view coll);

// A single document (none: missing, which tells nothing and reads as allowed).
bool mayGet(const CollectionRule& rule, const Caller& caller, const Json* doc);
// A listing (no filters) or a query whose filters all hold (AND).
bool mayList(const CollectionRule& rule, const Caller& caller, const std::vector<QueryFilter>& filters);
bool mayWrite(const CollectionRule& rule, const WriteCase& w);

}  // namespace zelvori::emulator
