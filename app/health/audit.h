#pragma once
// The health audit log: snapshots of records, the kind of entry a new record
// writes, and how entries are presented.

#include "core/doc.h"

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::health {

// Audit snapshot of a care entry: type, date, note, resolved, severity,
// critical, restriction.
Doc careDesc(const Doc& care);

// Audit kind written when the care entry is added; none for types that are
// not audited.
std::optional<std::string> haKindForNewCare(const Doc& care);

// Snapshot of a newly added care entry: the heat snapshot (with an empty
// kind) for a heat, else careDesc.
Doc newCareDesc(const Doc& care);

// Snapshot of an observation: type "Beobachtung", the local day of "at", its text.
Doc obsDesc(const Doc& observation);

// Snapshot of a medication give; care is the give's care entry or null.
Doc giveDesc(const Doc& give, const Doc* care);

// One audit entry to be written by the repository's haLog.
struct AuditEntry {
    std::string kind;
    std::string dogId;
    std::string entityId;
    Doc old;     // null when none
    Doc newer;   // null when none
    std::string reason;
};

// The audit entry a newly added document writes, none when it writes none.
// careOf is the care entry named by the document's "careId" (careEvents,
// medLog), null when unknown; before is the traffic light {"level", "source",
// "health"} taken before an opStatus was stored.
std::optional<AuditEntry> auditForAdd(std::string_view coll, const std::string& id, const Doc& doc,
                                      const Doc* careOf, const Doc& before);

// The audit entries of `fields` patched into `old` of `coll`: an observation
// closed or reopened, a dog's vet flag set or cleared.
std::vector<AuditEntry> auditForPatch(std::string_view coll, const std::string& id, const Doc& old, const Doc& fields);

// The audit entries of a dog saved over `old`: its vet flag, its status
// (a missing status counts as "Aktiv").
std::vector<AuditEntry> auditForSave(const std::string& dogId, const Doc& old, const Doc& dog);

// The audit entry of removing `old` from `coll` (an audited care entry; a
// vet visit only with a restriction), none otherwise.
std::optional<AuditEntry> auditForRemove(std::string_view coll, const std::string& id, const Doc& old);

// Translated labels of all audit kinds.
std::map<std::string, QString> haLabels();

// "–" when level is not a number, else the coloured level word (not translated).
QString haLvlWord(const Doc& level);

// Detail text of an audit entry.
QString haDetail(const Doc& entry);

// The dog's entries, "ts" descending (missing counts as 0), ties in input order.
std::vector<std::pair<std::string, Doc>> haByDog(const DocMap& audit, std::string_view dogId);

}  // namespace zelvori::health
