#pragma once
// The field-staff workplace: its urgent health reports, tiles and counts, the
// dog finder's search, and the observation a staff health report writes.

#include "core/doc.h"
#include "core/roles.h"
#include "data/doc_list.h"

#include <QDateTime>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::work {

// Unresolved observations marked "dringend" or with severity "problem"
// (whoever wrote them) about a dog of `dogs` that is not out; collection order.
DocList wkUrgentObs(const DocMap& observations, const DocMap& dogs);
// The names of the dogs of `urgent`, each once, at most `limit`, joined by ", ".
QString wkUrgentNames(const DocList& urgent, const DogRepository& repo, int limit = 4);

// The search form of a text: lower-cased, accents and "ß" folded; null and
// missing values give the empty text.
std::string wkNorm(const Doc& value);
std::string wkNormText(std::string_view text);

// Dogs (out ones too) whose folded name or chip contains the folded search:
// dogs in service first, then names starting with it, then by name as plain
// text. Empty when the trimmed search is empty.
DocList wkFind(const DocMap& dogs, std::string_view search);

// The observation of one dog of a staff report.
Doc wkReportDoc(const std::string& reporterName, const std::string& day, const std::string& dogId,
                const std::string& kind, const std::string& kindLabel, const std::string& text,
                const std::string& time, const std::string& uid, const std::string& urgency);

// Staff reports (observations with a text `urgency`): unresolved ones always,
// resolved ones from the last 14 days; most urgent first, then newest; at most 15.
DocList wkRecentReports(const DocMap& observations, const QDateTime& now);
inline constexpr std::size_t kRecentReports = 15;

// The eight observation kinds and three urgencies in the order offered.
const std::vector<std::string>& wkKinds();
const std::vector<std::string>& wkUrgencies();
QString wkKindLabel(const std::string& kind);
QString wkUrgencyLabel(const std::string& urgency);

// The text of the message to all of an urgent report; `names` of the dogs.
QString wkAlarmText(const std::vector<std::string>& names, const std::string& text, const QString& kindLabel);

// --- the workplace ---

// "Kennelmanager", "Guide", "Doghandler" or "Guide & Doghandler".
QString wkRoleLabel(Role role);
// The tile keys of the role, in their order.
std::vector<std::string> wkTiles(Role role);
// Grid columns for the available width, and the tiles' width-to-height ratio.
int wkColumns(int width);
double wkTileRatio(int columns);
inline constexpr int kTileGap = 12;

// The member's open tasks (isOwnOpenTask), in collection order.
DocList wkMyOpenTasks(const DocMap& tasks, bool manager, const std::string& uid);
// Handover notes whose `resolved` is not the boolean true.
int wkOpenNotes(const DocMap& notes);
// Plans to prepare on `day`; a dog handler skips middle days of multi-day tours.
int wkPrepCount(const DocMap& trainings, const std::string& day, Role role);
// Dogs not out whose manual release was set aside by a new red reason, in the repository's order.
std::vector<std::string> wkSuspended(const DogRepository& repo);

}  // namespace zelvori::work
