/*
 * Picks the open plans closest in days to a given moment. Each plan passes the filters for status,
 * date and permission, gets a score from its distance in days, and the sorted list is cut to six.
 */
#include "training/plan_match.h"

#include "calendar/calendar.h"
#include "training/plan_access.h"

#include <algorithm>
#include <cstdlib>

namespace zelvori::training {

namespace {

// The calendar day of an ISO date or date-time text as written, "" when it does not read.
std::string dayOfDate(const std::string& text) {
    if (text.size() < 10) return {};
    const QString day = QString::fromStdString(text.substr(0, 10));
    if (!QDate::fromString(day, Qt::ISODate).isValid()) return {};
    if (text.size() == 10) return day.toStdString();
    const QString whole = QString::fromStdString(text);
    if (!QDateTime::fromString(whole, Qt::ISODateWithMs).isValid()) return {};
    return day.toStdString();
}

}  // namespace

DocList planCandidates(const DocMap& trainings, const QDateTime& when, std::string_view uid, bool isManager) {
    // Both sides are compared as calendar days, so the hour of `when` plays no part.
    const std::string reference = when.toLocalTime().date().toString(Qt::ISODate).toStdString();
    struct Scored {
        int score;
        std::string time;
        const std::string* id;
        const Doc* plan;
    };
    std::vector<Scored> found;
    for (const auto& [id, plan] : trainings) {
        if (str(plan, "status") == "durchgeführt" || boolean(plan, "closed")) continue;
        const Doc* date = field(plan, "date");
        const std::string day = dayOfDate(date ? asText(*date) : std::string());
        if (day.empty()) continue;
        // Negative for a plan before the reference day, positive for one after.
        const int d = calendar::_dayDiff(reference, day);
        if (d < -3 || d > 1) continue;
        // Checked before the cut to six, so plans the member may not change take no places.
        if (!mayChangePlan(plan, uid, isManager)) continue;
        const Doc* time = field(plan, "time");
        // Same day 0, day before 2, day after 3, then 4 and 6.
        found.push_back({2 * std::abs(d) + (d > 0 ? 1 : 0), time ? asText(*time) : std::string(), &id, &plan});
    }
    std::stable_sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score < b.score : a.time < b.time;
    });
    DocList out;
    for (size_t i = 0; i < found.size() && i < 6; ++i) out.emplace_back(*found[i].id, *found[i].plan);
    return out;
}

}  // namespace zelvori::training
