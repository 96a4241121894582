#pragma once
// One calendar week of the kennel's plans by line-up, and the weekly
// kilometre goal each saved line-up keeps per ISO week ("wg2025W07").
// Pure over the `teams` and `trainings` collections; tours are shown but
// never count toward a goal.

#include "core/doc.h"

#include <QDate>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::training {

// The Monday of the date's week.
QDate weekStartOf(const QDate& date);
// The ISO week (1..53) and its week-numbering year, by the Thursday rule.
int isoWeek(const QDate& date);
int isoWeekYear(const QDate& date);
// "2025-W07"; any day of the week gives the same key.
std::string weekKey(const QDate& date);
// "wg2025W07": the field of a line-up document that holds that week's goal.
std::string goalField(std::string_view weekKey);
// "YYYY-MM-DD" of the date.
std::string isoOf(const QDate& date);

// The week's goal of a line-up in km; none without document or unless above 0.
std::optional<double> goalKm(const Doc* team, std::string_view weekKey);

// The rows without line-up: "" (unassigned), "#free" and "#tours".
bool noGoalRow(std::string_view key);

struct WeekItem {
    std::string planId;
    std::string date;  // the day within the week (a tour gives one item per day)
    std::string time;
    bool done = false;
    std::string status;
    bool isTour = false;
    std::string tourName;
    std::vector<std::string> dogIds;
    std::optional<double> plannedKm;  // none for a tour
    std::optional<double> distKm;     // done trainings only

    bool operator==(const WeekItem&) const = default;
};

struct TeamWeek {
    std::string teamId;
    std::string name;  // empty for the rows without line-up
    std::optional<double> goalKm;
    std::vector<WeekItem> items;

    double doneKm() const;
    double openKm() const;
    int openCount() const;
    std::optional<double> remainingKm() const;
    std::optional<double> overKm() const;
    // Driven km of done, planned km of open trainings on that day.
    double dayKm(std::string_view day) const;

    bool operator==(const TeamWeek&) const = default;
};

// The rows of the week of `date`: line-ups by name, then "#free", "#tours" and
// the unassigned row. Without `allTeams` a line-up needs a goal or an entry.
std::vector<TeamWeek> weekOverview(const QDate& date, const DocMap& teams, const DocMap& plans, bool allTeams = false,
                                   bool includeTours = false);

// What a typed goal writes: null for "-" (removal), the km (display unit
// converted, two decimals) when above 0, nothing otherwise.
std::optional<Doc> goalInput(const QString& text);

}  // namespace zelvori::training
