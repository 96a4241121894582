/*
 * Turns plan and line-up documents into the rows of one Monday-to-Sunday week, and a typed weekly
 * goal into the value to store. weekOverview picks the plans that touch the week, opens a row per
 * key it meets, adds line-ups without entries, then sorts the items, fills in names and goals and
 * orders the rows. weekKey names the week, and goalField turns that key into the field the goal is
 * read from. The TeamWeek figures are summed from the items on each call, so no totals have to be
 * kept in step.
 */
#include "training/week_plan.h"

#include "calendar/calendar.h"
#include "core/ids.h"
#include "core/numbers.h"
#include "core/units.h"
#include "training/plan_access.h"

#include <algorithm>
#include <map>

namespace zelvori::training {

namespace {

// A text field as text; `fallback` when missing or null.
std::string weekText(const Doc& doc, std::string_view key, std::string_view fallback = {}) {
    const Doc* v = field(doc, key);
    if (!v || v->is_null()) return std::string(fallback);
    return asText(*v);
}

// A missing field and a value that does not read as a number both give none, so callers need one
// check only.
std::optional<double> weekNum(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? _num(*v) : std::nullopt;
}

// Saved line-ups share rank 0 and are then ordered by name; the three special keys sort below them
// whatever they are called.
int weekRank(const std::string& key) {
    if (key == "#free") return 1;
    if (key == "#tours") return 2;
    if (key.empty()) return 3;
    return 0;
}

// The Thursday of the date's Monday-to-Sunday week decides year and week.
QDate weekThursday(const QDate& date) { return date.addDays(4 - date.dayOfWeek()); }

}  // namespace

QDate weekStartOf(const QDate& date) { return date.addDays(1 - date.dayOfWeek()); }

int isoWeekYear(const QDate& date) { return weekThursday(date).year(); }

// Counts whole weeks from 1 January to the week's Thursday. For Sunday 2021-01-03 the Thursday is
// 2020-12-31, 365 days after 2020-01-01; 365 / 7 is 52, plus 1 gives week 53.
int isoWeek(const QDate& date) {
    const QDate t = weekThursday(date);
    return static_cast<int>(QDate(t.year(), 1, 1).daysTo(t) / 7) + 1;
}

std::string weekKey(const QDate& date) {
    const int week = isoWeek(date);
    return std::to_string(isoWeekYear(date)) + "-W" + (week < 10 ? "0" : "") + std::to_string(week);
}

std::string goalField(std::string_view weekKey) {
    std::string out = "wg";
    for (char c : weekKey)
        if (c != '-') out += c;
    return out;
}

std::string isoOf(const QDate& date) { return isoDay(date); }

std::optional<double> goalKm(const Doc* team, std::string_view weekKey) {
    if (!team) return std::nullopt;
    const auto v = weekNum(*team, goalField(weekKey));
    if (v && *v > 0) return v;
    return std::nullopt;
}

bool noGoalRow(std::string_view key) { return key.empty() || key == "#tours" || key == "#free"; }

double TeamWeek::doneKm() const {
    double sum = 0;
    for (const auto& i : items)
        if (i.done && !i.isTour) sum += i.distKm.value_or(0);
    return sum;
}

double TeamWeek::openKm() const {
    double sum = 0;
    for (const auto& i : items)
        if (!i.done && !i.isTour) sum += i.plannedKm.value_or(0);
    return sum;
}

int TeamWeek::openCount() const {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const WeekItem& i) { return !i.done && !i.isTour; }));
}

// The difference is cut off at 0, so at most one of remainingKm and overKm is above 0: goal 20
// with 12.5 done leaves 7.5 here and 0 there.
std::optional<double> TeamWeek::remainingKm() const {
    if (!goalKm) return std::nullopt;
    return std::max(0.0, *goalKm - doneKm());
}

std::optional<double> TeamWeek::overKm() const {
    if (!goalKm) return std::nullopt;
    return std::max(0.0, doneKm() - *goalKm);
}

double TeamWeek::dayKm(std::string_view day) const {
    double sum = 0;
    for (const auto& i : items) {
        if (i.isTour || i.date != day) continue;
        sum += (i.done ? i.distKm : i.plannedKm).value_or(0);
    }
    return sum;
}

std::vector<TeamWeek> weekOverview(const QDate& date, const DocMap& teams, const DocMap& plans, bool allTeams,
                                   bool includeTours) {
    const QDate start = weekStartOf(date);
    // ISO day strings sort as text in date order, which is why the range checks below can compare
    // strings without parsing dates.
    const std::string first = isoDay(start);
    const std::string last = isoDay(start.addDays(6));
    const std::string key = weekKey(start);
    const std::string goalKey = goalField(key);

    std::vector<TeamWeek> rows;
    // Holds indexes, not pointers, because rows may reallocate as it grows. For the same reason a
    // reference from rowFor is good only until the next new row.
    std::map<std::string, std::size_t> rowOf;
    std::map<std::string, std::string> fallbackName;
    auto rowFor = [&](const std::string& id) -> TeamWeek& {
        auto [it, fresh] = rowOf.emplace(id, rows.size());
        if (fresh) {
            rows.emplace_back();
            rows.back().teamId = id;
        }
        return rows[it->second];
    };

    for (const auto& [planId, plan] : plans) {
        const bool tour = weekText(plan, "kind", "Training") == "Tour";
        if (tour && !includeTours) continue;
        std::vector<std::string> days;
        if (tour) {
            days = calendar::tourDays(plan);
        } else {
            // A missing date becomes the empty string, which sorts before `first`, so the plan is
            // skipped.
            std::string d = weekText(plan, "date");
            // Most plans lie in other weeks: leave them before reading more.
            if (d < first || d > last) continue;
            days.push_back(std::move(d));
        }
        // Cuts a tour that crosses the week's edge down to the days inside this week.
        days.erase(std::remove_if(days.begin(), days.end(), [&](const std::string& d) { return d < first || d > last; }),
                   days.end());
        if (days.empty()) continue;

        std::vector<std::string> dogIds;
        for (const auto& d : list(plan, "dogIds")) dogIds.push_back(asText(d));
        std::string rowKey = weekText(plan, "teamId");
        // A plan with a line-up, tours included, stays in that line-up's row; only without one do
        // the kind and the dogs decide.
        if (rowKey.empty()) rowKey = tour ? "#tours" : !dogIds.empty() ? "#free" : "";

        WeekItem item;
        item.planId = planId;
        item.time = weekText(plan, "time");
        item.status = weekText(plan, "status", "geplant");
        // Any other status, such as "unterwegs", counts as open.
        item.done = item.status == "durchgeführt";
        item.isTour = tour;
        item.tourName = weekText(plan, "tourName");
        item.dogIds = std::move(dogIds);
        if (!tour) {
            item.plannedKm = weekNum(plan, "plannedKm");
            if (item.done) item.distKm = weekNum(plan, "distKm");
        }
        TeamWeek& row = rowFor(rowKey);
        for (auto& d : days) {
            WeekItem one = item;
            one.date = std::move(d);
            row.items.push_back(std::move(one));
        }
        const std::string teamName = weekText(plan, "teamName");
        // The last non-empty name met wins; it serves line-ups whose document is gone or has no
        // name.
        if (!teamName.empty()) fallbackName[rowKey] = teamName;
    }

    // Line-ups with entries already have their row and rowFor just finds it, so the goal check
    // only holds back those with neither goal nor entry.
    for (const auto& [id, team] : teams) {
        if (!allTeams) {
            const auto g = weekNum(team, goalKey);
            if (!g || *g <= 0) continue;
        }
        rowFor(id);
    }

    for (auto& row : rows) {
        // A plan without a time sorts first in its day, and equal keys keep the order in which the
        // plans were read.
        std::stable_sort(row.items.begin(), row.items.end(), [](const WeekItem& a, const WeekItem& b) {
            return a.date + " " + a.time < b.date + " " + b.time;
        });
        if (noGoalRow(row.teamId)) continue;
        const auto team = teams.find(row.teamId);
        const Doc* doc = team != teams.end() ? &team->second : nullptr;
        row.name = doc ? weekText(*doc, "name") : std::string();
        if (row.name.empty()) {
            const auto f = fallbackName.find(row.teamId);
            row.name = f != fallbackName.end() ? f->second : row.teamId;
        }
        row.goalKm = goalKm(doc, key);
    }

    // Lowercases each name once instead of in every comparison, and sorts small name-index pairs
    // rather than whole rows.
    std::vector<std::pair<QString, std::size_t>> lower;
    lower.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) lower.emplace_back(qs(rows[i].name).toLower(), i);
    std::stable_sort(lower.begin(), lower.end(), [&](const auto& a, const auto& b) {
        const int ra = weekRank(rows[a.second].teamId), rb = weekRank(rows[b.second].teamId);
        if (ra != rb) return ra < rb;
        return a.first < b.first;
    });
    std::vector<TeamWeek> out;
    out.reserve(rows.size());
    for (const auto& [name, i] : lower) out.push_back(std::move(rows[i]));
    return out;
}

std::optional<Doc> goalInput(const QString& text) {
    // A null Doc means "remove the goal" and must stay distinct from the empty optional, which
    // means the input is rejected.
    if (text.trimmed() == QStringLiteral("-")) return Doc(nullptr);
    const auto km = units::unitParse("dist", text);
    if (!km || !(*km > 0)) return std::nullopt;
    return Doc(roundDecimals(*km, 2));
}

}  // namespace zelvori::training
