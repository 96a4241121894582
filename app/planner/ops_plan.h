#pragma once
// The operations timeline: the kennel's plans of a range of days as blocks on
// an hour axis, one per plan, day and guide, with their status, the guides and
// dogs booked twice at the same time, and the lanes that let overlapping
// blocks stand side by side. Pure functions; nothing is stored.

#include "core/doc.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::training {
struct LivePos;
}

namespace zelvori::planner {

enum class OpsStatus { planned, running, overdue, done };

// One plan on one day for one guide. Minutes count from local midnight of
// `day`; 1440 is the end of the day.
struct OpsBlock {
    std::string planId;
    std::string day;
    std::optional<int> start;  // none for an untimed block
    std::optional<int> end;
    std::string teamName;
    std::string tourLabel;  // tours only: `tourName`, else `tourType`
    std::string guide;      // uid, "" for a plan without guide
    std::string guideName;  // as the plan stores it, "" when it has none
    bool isTour = false;
    OpsStatus status = OpsStatus::planned;
    std::vector<std::string> dogIds;
    std::string from;  // first day of the plan
    std::string to;    // last day as the timeline sees it
    std::optional<int> planStart;
    std::optional<int> planEnd;
    int lane = 0;
    int lanes = 1;
    bool guideConflict = false;
    bool dogConflict = false;

    bool timed() const { return start && end; }
    bool multiDay() const { return !from.empty() && from != to; }
    bool done() const { return status == OpsStatus::done; }
    bool operator==(const OpsBlock&) const = default;
};

// The days from..to, both included; empty when either does not read, the range
// is reversed, or its ends lie 63 or more calendar days apart.
std::vector<std::string> opsDays(std::string_view from, std::string_view to);

// The plan's status at the local time `now`.
OpsStatus opsStatus(const Doc& plan, const QDateTime& now);

// The blocks of every plan in from..to, conflict-marked, laid out in lanes and
// sorted by day, timed before untimed, start and plan id.
std::vector<OpsBlock> opsBlocks(const DocMap& plans, std::string_view from, std::string_view to, const QDateTime& now);

// Distinct dogs of the day's blocks that are not done.
int opsDogsOnDay(const std::vector<OpsBlock>& blocks, std::string_view day);

// --- what the planner page draws from the blocks ---

// (uid, name) of the distinct non-empty guides, by uid; the name is the first
// non-empty `guideName` met, else "".
std::vector<std::pair<std::string, std::string>> opsGuides(const std::vector<OpsBlock>& blocks);

// The hours the axis shows, h0 inclusive to h1 exclusive: 7 to 19, widened by
// the timed blocks, h1 at most 24.
struct OpsHours {
    int h0 = 7;
    int h1 = 19;
    bool operator==(const OpsHours&) const = default;
};
OpsHours opsHours(const std::vector<OpsBlock>& blocks);

inline constexpr int kOpsPxPerHour = 64;

// Where the first horizontal scroll goes: an hour before the earliest start,
// leaving out blocks that only continue a multi-day plan; none without such a start.
std::optional<int> opsScrollTarget(const std::vector<OpsBlock>& blocks, int h0);

// "HH:MM" of a minute count, "" for none.
QString opsHm(std::optional<int> minutes);
// "DD.MM." of an ISO day; any other text unchanged.
QString opsDm(const std::string& day);
// The tile's time text: "08:00–09:30", "14:00 → 03.03. 11:00" ….
QString opsTimeText(const OpsBlock& block);

// Plan id -> silent (true) or active (false) of the fresh live reports at
// nowMs: at most two hours old and at most a minute ahead. A plan is silent
// only when all of its fresh reports are.
std::map<std::string, bool> opsLiveMarks(const std::vector<training::LivePos>& positions, long long nowMs);

}  // namespace zelvori::planner
