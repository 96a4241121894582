/*
 * Turns stored plans into timeline blocks and derives what the planner page shows from them.
 * opsBlocks lists the days, gives each plan a status and a minute window per day, and makes one
 * block per day and guide. It then marks conflicts and assigns lanes day by day through pointers
 * into the result, and sorts only after that. The remaining functions read the finished blocks for
 * dog counts, guide names, axis hours, scroll position and time texts; opsLiveMarks works on live
 * positions instead. Missing or unreadable times travel as empty optionals, not as minute 0.
 */
#include "planner/ops_plan.h"

#include "core/ids.h"
#include "staff/availability.h"
#include "training/gespanne.h"
#include "training/live.h"
#include "training/live_view.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <set>

namespace zelvori::planner {

namespace {

// An ISO day alone is local midnight; anything else must be an ISO date-time.
std::optional<QDateTime> opsInstant(std::string_view text) {
    // The view need not end in a null character, so its length is passed along. After trimming,
    // ten characters mean a plain day.
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid()) return std::nullopt;
        return QDateTime(d, QTime(0, 0));
    }
    const QDateTime t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    // A date-time with another offset may fall on a different calendar day here, and opsDays takes
    // the day from this local value.
    return t.toLocalTime();
}

// Minute of the day of a typed time, none when it is not one.
std::optional<int> _min(const Doc& value) {
    // The length check makes the fixed digit positions below valid; index 2 is the separator.
    // "08:30" gives 0 + 480 + 30 + 0 = 510.
    const auto t = training::normalizeTime(value);
    if (!t || t->size() != 5) return std::nullopt;
    return ((*t)[0] - '0') * 600 + ((*t)[1] - '0') * 60 + ((*t)[3] - '0') * 10 + ((*t)[4] - '0');
}

std::optional<int> _minOf(const Doc& plan, std::string_view key) {
    const Doc* v = field(plan, key);
    return v ? _min(*v) : std::nullopt;
}

// Visible minutes of a plan on one day. A one-day plan without a start stays untimed, while a plan
// over several days is timed on each of them: from 14:00 on the first day to 11:00 on the last
// gives 840–1440, then 0–1440 in between, then 0–660.
std::pair<std::optional<int>, std::optional<int>> _window(const std::string& day, const std::string& from,
                                                         const std::string& to, std::optional<int> planStart,
                                                         std::optional<int> planEnd) {
    // A missing end is taken as two hours after the start, and an end at or before the start as
    // one hour, so the block keeps a visible width: 10:00 with end 09:00 becomes 600–660.
    if (from == to) {
        if (!planStart) return {std::nullopt, std::nullopt};
        int end = 0;
        if (!planEnd)
            end = *planStart + 120;
        else if (*planEnd <= *planStart)
            end = *planStart + 60;
        else
            end = *planEnd;
        // A start at 23:00 without an end would reach 1500; the cap keeps the block inside its
        // day.
        return {*planStart, std::min(end, 1440)};
    }
    if (day == from) return {planStart.value_or(0), 1440};
    if (day == to) return {0, planEnd.value_or(1440)};
    return {0, 1440};
}

bool shareDog(const OpsBlock& a, const OpsBlock& b) {
    for (const auto& d : a.dogIds)
        if (contains(b.dogIds, d)) return true;
    return false;
}

// Compares each pair of blocks of one day once and sets the flags on both partners. Done and
// untimed blocks take no part.
void _markConflicts(const std::vector<OpsBlock*>& day) {
    for (size_t i = 0; i < day.size(); ++i) {
        OpsBlock& a = *day[i];
        if (a.done() || !a.timed()) continue;
        for (size_t j = i + 1; j < day.size(); ++j) {
            OpsBlock& b = *day[j];
            // One plan with two guides yields two blocks with the same dogs and times, which would
            // otherwise conflict with each other.
            if (a.planId == b.planId || b.done() || !b.timed()) continue;
            // Ends are exclusive: 480–540 and 540–600 touch but do not overlap.
            if (!(*a.start < *b.end && *b.start < *a.end)) continue;
            // An empty guide means nobody is assigned, so two such plans are not a double booking.
            if (!a.guide.empty() && a.guide == b.guide) a.guideConflict = b.guideConflict = true;
            if (shareDog(a, b)) a.dogConflict = b.dogConflict = true;
        }
    }
}

// Splits the day's timed blocks into clusters of chained overlaps and gives each block the first
// lane that is free at its start. 480–600, 540–660 and 600–700 form one cluster with lanes 0, 1, 0
// and a width of two. Untimed blocks keep the default single lane.
void _layoutDay(const std::vector<OpsBlock*>& day) {
    std::vector<OpsBlock*> timed;
    for (auto* b : day)
        if (b->timed()) timed.push_back(b);
    // Both the first-free-lane search and the cluster test rely on ascending starts.
    std::stable_sort(timed.begin(), timed.end(), [](const OpsBlock* a, const OpsBlock* b) {
        if (*a->start != *b->start) return *a->start < *b->start;
        return *a->end < *b->end;
    });
    std::vector<OpsBlock*> cluster;
    auto flush = [&cluster] {
        std::vector<int> laneEnds;
        for (auto* b : cluster) {
            auto lane = std::find_if(laneEnds.begin(), laneEnds.end(), [b](int end) { return end <= *b->start; });
            if (lane != laneEnds.end()) {
                *lane = *b->end;
                b->lane = int(lane - laneEnds.begin());
            } else {
                laneEnds.push_back(*b->end);
                b->lane = int(laneEnds.size()) - 1;
            }
        }
        // The lane count is known only once the whole cluster is placed, hence the second pass.
        for (auto* b : cluster) b->lanes = int(laneEnds.size());
        cluster.clear();
    };
    int clusterEnd = -1;
    for (auto* b : timed) {
        // clusterEnd is the latest end so far, not that of the previous block, so one long block
        // holds the cluster open for the short ones beside it.
        if (!cluster.empty() && *b->start >= clusterEnd) {
            flush();
            clusterEnd = -1;
        }
        cluster.push_back(b);
        clusterEnd = std::max(clusterEnd, *b->end);
    }
    // No later block closes the last cluster.
    if (!cluster.empty()) flush();
}

QString opsTwo(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

std::vector<std::string> opsDays(std::string_view from, std::string_view to) {
    const auto a = opsInstant(from);
    const auto b = opsInstant(to);
    if (!a || !b || *b < *a) return {};
    const QDate first = a->date();
    const QDate last = b->date();
    // Calendar days, so a range across a clock change is no day longer or shorter.
    if (first.daysTo(last) >= 63) return {};
    // At most 63 entries, in ascending order; opsBlocks relies on that order for its binary
    // search.
    std::vector<std::string> out;
    for (QDate d = first; d <= last; d = d.addDays(1)) out.push_back(isoDay(d));
    return out;
}

OpsStatus opsStatus(const Doc& plan, const QDateTime& now) {
    std::string status = textOf(plan, "status");
    if (status.empty()) status = "geplant";
    if (status == "durchgeführt") return OpsStatus::done;
    // An unknown status text also counts as planned.
    if (status != "unterwegs") return OpsStatus::planned;
    const auto range = staff::planRange(plan);
    const auto end = _minOf(plan, "timeEnd");
    // Without a readable range or end time there is nothing to be late against, so the plan stays
    // running.
    if (!range || !end) return OpsStatus::running;
    const QDate last = dayFromIso(range->to);
    const QDateTime due(last, QTime(*end / 60, *end % 60));
    return due.isValid() && now > due ? OpsStatus::overdue : OpsStatus::running;
}

std::vector<OpsBlock> opsBlocks(const DocMap& plans, std::string_view from, std::string_view to, const QDateTime& now) {
    const auto days = opsDays(from, to);
    if (days.empty()) return {};
    std::vector<OpsBlock> out;
    for (const auto& [planId, plan] : plans) {
        const auto range = staff::planRange(plan);
        if (!range) continue;
        const bool isTour = str(plan, "kind") == "Tour";
        const std::string bFrom = range->from;
        // A plan that is not a tour is held to its first day, even if its range is longer. ISO
        // days sort as text in date order, so the string comparisons here work as date
        // comparisons.
        const std::string bTo = isTour ? range->to : range->from;
        // Most of a kennel's history lies outside the range: it makes no block.
        if (bTo < days.front() || bFrom > days.back()) continue;

        const auto planStart = _minOf(plan, "time");
        auto planEnd = _minOf(plan, "timeEnd");
        // The trip's end time is only a fallback, and only for a plan over several days.
        if (!planEnd && bFrom != bTo) planEnd = _minOf(plan, "tripEndTime");
        const OpsStatus status = opsStatus(plan, now);
        std::string tourLabel;
        if (isTour) {
            tourLabel = textOf(plan, "tourName");
            if (tourLabel.empty()) tourLabel = textOf(plan, "tourType");
        }
        // Names are matched to guides by position; a guide beyond the end of the name list gets
        // "".
        std::vector<std::pair<std::string, std::string>> guides;
        const Doc& names = list(plan, "assignedNames");
        for (const auto& uid : training::guidesOf(plan)) {
            const size_t i = guides.size();
            guides.emplace_back(uid, i < names.size() ? asText(names[i]) : std::string());
        }
        // The empty pair keeps a plan without guides on the timeline; the loop over guides would
        // otherwise produce no block.
        if (guides.empty()) guides.emplace_back();

        OpsBlock proto;
        proto.planId = planId;
        proto.teamName = textOf(plan, "teamName");
        proto.tourLabel = tourLabel;
        proto.isTour = isTour;
        proto.status = status;
        proto.dogIds = textList(plan, "dogIds");
        proto.from = bFrom;
        proto.to = bTo;
        proto.planStart = planStart;
        proto.planEnd = planEnd;
        // Starts at the first shown day the plan covers. A tour begun before the range still gets
        // its window from its real first day, so it enters as a continuation from minute 0.
        for (auto d = std::lower_bound(days.begin(), days.end(), bFrom); d != days.end() && *d <= bTo; ++d) {
            const auto [start, end] = _window(*d, bFrom, bTo, planStart, planEnd);
            for (const auto& [uid, name] : guides) {
                OpsBlock b = proto;
                b.day = *d;
                b.start = start;
                b.end = end;
                b.guide = uid;
                b.guideName = name;
                out.push_back(std::move(b));
            }
        }
    }

    // The pointers are taken only once out has stopped growing, since a push_back could move its
    // elements. Flags and lanes must also be written before the sort below, which moves blocks to
    // other places under these pointers.
    std::map<std::string, std::vector<OpsBlock*>> byDay;
    for (auto& b : out) byDay[b.day].push_back(&b);
    for (const auto& [day, blocks] : byDay) {
        _markConflicts(blocks);
        _layoutDay(blocks);
    }

    // Stable, so the blocks of one plan on one day keep the order of its guides.
    std::stable_sort(out.begin(), out.end(), [](const OpsBlock& a, const OpsBlock& b) {
        if (a.day != b.day) return a.day < b.day;
        if (a.timed() != b.timed()) return a.timed();
        if (a.timed() && *a.start != *b.start) return *a.start < *b.start;
        return a.planId < b.planId;
    });
    return out;
}

int opsDogsOnDay(const std::vector<OpsBlock>& blocks, std::string_view day) {
    std::set<std::string> dogs;
    for (const auto& b : blocks)
        if (b.day == day && !b.done()) dogs.insert(b.dogIds.begin(), b.dogIds.end());
    return int(dogs.size());
}

std::vector<std::pair<std::string, std::string>> opsGuides(const std::vector<OpsBlock>& blocks) {
    std::map<std::string, std::string> names;
    for (const auto& b : blocks) {
        if (b.guide.empty()) continue;
        // Creates an empty entry on first sight, so a guide without any stored name is still
        // listed.
        auto& name = names[b.guide];
        if (name.empty()) name = b.guideName;
    }
    return {names.begin(), names.end()};
}

OpsHours opsHours(const std::vector<OpsBlock>& blocks) {
    OpsHours h;
    for (const auto& b : blocks) {
        if (!b.timed()) continue;
        // The start is rounded down and the end up to full hours: an end at 19:10 is 1150, and
        // 1209 / 60 gives 20.
        h.h0 = std::min(h.h0, *b.start / 60);
        h.h1 = std::max(h.h1, (*b.end + 59) / 60);
    }
    h.h1 = std::min(h.h1, 24);
    return h;
}

std::optional<int> opsScrollTarget(const std::vector<OpsBlock>& blocks, int h0) {
    std::optional<int> first;
    for (const auto& b : blocks) {
        // Start 0 on a later day is a continuation; on the plan's first day it counts as a start.
        if (!b.timed() || (*b.start == 0 && b.day != b.from)) continue;
        if (!first || *b.start < *first) first = *b.start;
    }
    if (!first) return std::nullopt;
    // With h0 = 7, a first start at 09:00 gives (9 - 1 - 7) * 64 = 64, and one at 07:00 gives -64,
    // which is clamped to 0.
    return std::clamp((*first / 60 - 1 - h0) * kOpsPxPerHour, 0, 100000);
}

QString opsHm(std::optional<int> minutes) {
    if (!minutes) return {};
    return opsTwo(*minutes / 60) + QLatin1Char(':') + opsTwo(*minutes % 60);
}

QString opsDm(const std::string& day) {
    if (day.size() != 10) return QString::fromStdString(day);
    return QString::fromStdString(day.substr(8, 2) + "." + day.substr(5, 2) + ".");
}

QString opsTimeText(const OpsBlock& b) {
    const QString arrow = QStringLiteral(" → ");
    // Each day names only what its own column does not tell. For 01.03. 14:00 to 03.03. 11:00 the
    // first day reads "14:00 → 03.03. 11:00", a middle day has both dates, and the last reads
    // "01.03. 14:00 → 11:00". Trimming drops the gap a missing time leaves.
    if (b.multiDay()) {
        const QString startPart = (opsDm(b.from) + QLatin1Char(' ') + opsHm(b.planStart)).trimmed();
        const QString endPart = (opsDm(b.to) + QLatin1Char(' ') + opsHm(b.planEnd)).trimmed();
        if (b.day == b.from) return (opsHm(b.planStart) + arrow + endPart).trimmed();
        if (b.day == b.to) return startPart + arrow + (b.planEnd ? opsHm(b.planEnd) : opsDm(b.to));
        return startPart + arrow + endPart;
    }
    if (!b.timed()) return {};
    // Uses the stored end, not the block's assumed one: 09:00 without an end is drawn until 11:00
    // but reads just "09:00".
    if (b.planEnd && *b.planEnd > *b.start) return opsHm(b.start) + QStringLiteral("–") + opsHm(b.planEnd);
    return opsHm(b.start);
}

std::map<std::string, bool> opsLiveMarks(const std::vector<training::LivePos>& positions, long long nowMs) {
    std::map<std::string, bool> marks;
    for (const auto& p : positions) {
        if (p.planId.empty() || !training::liveFresh(p, nowMs)) continue;
        const bool silent = training::liveSilent(p, nowMs);
        auto [it, added] = marks.emplace(p.planId, silent);
        // A mark can only change from silent to active, so the order of the reports does not
        // matter.
        if (!added && it->second) it->second = silent;
    }
    return marks;
}

}  // namespace zelvori::planner
