#pragma once
// What the live map shows of the teams out on the trail: when a team counts
// as silent, its marker label, list line, age text, details rows and the
// group of teams of the same plan.

#include "core/doc.h"
#include "training/live.h"

#include <QString>
#include <cstddef>
#include <utility>
#include <vector>

namespace zelvori::training {

// A position older than this, of a team that is not paused, has gone silent.
inline constexpr long long kLiveSilentAfterMs = 180000;

bool liveSilent(const LivePos& p, long long nowMs);
// Whole minutes since the position; 0 when it is not in the past.
long long liveSilentMinutes(const LivePos& p, long long nowMs);

// "Nord +2 (3 min)": the name, the number of guest teams, the silent minutes.
QString liveMapLabel(const LivePos& p, long long nowMs);
// "vor 119 s" below two minutes (rounded seconds), else "vor 2 Min".
QString liveAgoText(long long atMs, long long nowMs);
// Local "HH:MM" of an instant in ms.
QString liveClock(long long ms);

// The list line: "Name · Team", and the silence, distance, speed and guest teams.
QString liveTitle(const LivePos& p);
QString liveSubtitle(const LivePos& p, long long nowMs);

// (label, value) rows of the details, rows without a value left out; `plan`
// is the position's plan when the repository holds it.
std::vector<std::pair<QString, QString>> liveDetailRows(const LivePos& p, const Doc* plan, long long nowMs);

// The teams of the position's plan among the visible ones, in their order;
// without a plan id the position alone.
std::vector<LivePos> liveGroup(const LivePos& p, const std::vector<LivePos>& visible);
// The plan's teams: its tour units, plus its own team when it has a
// `teamId` or own dogs; 0 without the plan.
int livePlanTeams(const Doc* plan);
// "2 von 4 Teams draußen", or "2 Teams draußen" when the plan's count is 0.
QString liveGroupLine(std::size_t outside, int planTeams);
// "<sled> Name · Team · 12,3 km/h · 4,5 km", "⏸" in place of the sled when paused.
QString liveMemberLine(const LivePos& p);

}  // namespace zelvori::training
