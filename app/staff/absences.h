#pragma once
// Absences are stored three times under one "a…" id: the full record for the
// managers (`absences`), a public copy without name, kind or reason that every
// member may read (`availability`) and the kind alone for the member it
// concerns (`absenceKinds`). These functions are the one way screens read and
// write them and run the availability rules over the kennel's collections.

#include "core/doc.h"
#include "staff/availability.h"

#include <optional>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::staff {

// The public copy of a full record: uid and the days it really covers
// ("to" empty for an open end), `void` when it covers no day.
Doc publicAbsence(const Doc& record);

// The absences with the kind filled in for uid's own ones that lack it, taken
// from uid's approved leave requests (the later request for one absence wins).
DocMap withOwnKinds(const DocMap& absences, const DocMap& leaves, std::string_view uid);

// The signed-in member is an admin or kennel manager.
bool staffManager(const DogRepository& repo);

// The absences as the signed-in member may see them: managers the full
// records, everyone else the public copies with only their own kinds, role
// other nothing.
DocMap absenceDocs(const DogRepository& repo);
std::vector<Doc> absenceList(const DogRepository& repo);
const DocMap& leaveDocs(const DogRepository& repo);
std::vector<Doc> leaveList(const DogRepository& repo);

// The conflicts of assigning uids to from..to (times as typed), over the
// kennel's absences, plans and leave requests.
std::vector<StaffConflict> conflictsFor(const DogRepository& repo, const std::vector<std::string>& uids,
                                        std::string_view from, std::string_view to, const Doc& startTime = Doc(),
                                        const Doc& endTime = Doc(),
                                        const std::optional<std::string>& excludePlanId = std::nullopt);

// The member's status on one day.
StaffStatus statusOf(const DogRepository& repo, std::string_view uid, std::string_view day);

// Writes the three documents whole (a key left out is gone afterwards) under
// `id`, or a new id; returns the id. `endedOn` is kept only when not empty.
std::string saveAbsence(DogRepository& repo, const std::string& uid, const std::string& name, const std::string& kind,
                        const std::string& from, const std::string& to, const std::string& reason,
                        const std::optional<std::string>& endedOn = std::nullopt,
                        const std::optional<std::string>& id = std::nullopt);

// Records that the member is back on `endedOn`; an absence the repository does
// not hold is left alone.
void endAbsence(DogRepository& repo, const std::string& id, const std::string& endedOn);

// Removes the full record, the public copy and the kind.
void deleteAbsence(DogRepository& repo, const std::string& id);

// Managers only: writes the kind document of every full record that lacks one.
void backfillAbsenceKinds(DogRepository& repo);

}  // namespace zelvori::staff
