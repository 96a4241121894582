/*
 * Checks the calendar model against small hand-made documents and fixed dates. The helpers build
 * plans, absences and tasks for the member u1, and other members appear only where a test needs
 * somebody else's data. The cell tests look first at kind, conflict and order of entries, then at
 * the entries field by field. The rest covers clashes over a period, the figures per member and
 * the day arithmetic, including leap days and the changes of the clock.
 */
#include "staff/staff_calendar.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::staff;

namespace {

// A plan of u1 from..to (to empty: one day).
Doc plan(const char* from, const char* to, const char* kind, const char* team = nullptr, Doc extra = Doc::object()) {
    // An empty `to` and a null kind or team leave their keys out, while an empty team text is
    // written as an empty name. The code treats a missing and an empty name differently, so tests
    // must be able to build both.
    Doc p = {{"date", from}, {"assignedTo", Doc::array({"u1"})}};
    if (*to) p["dateEnd"] = to;
    if (kind) p["kind"] = kind;
    if (team) p["teamName"] = team;
    // Applied last, so a test can add keys such as status or closed and could also replace those
    // set above.
    for (auto& [k, v] : extra.items()) p[k] = v;
    return p;
}

Doc calAbsence(const char* id, const char* from, const char* to, const char* kind) {
    // Here an empty `to` is written into the document, where it stands for an absence with an open
    // end. A null kind gives a copy that does not say why the member is away.
    Doc a = {{"id", id}, {"uid", "u1"}, {"from", from}, {"to", to}};
    if (kind) a["kind"] = kind;
    return a;
}

Doc task(const char* due, bool done = false) {
    // The due date is stored just as given, so a test can also pass a day that is not in ISO form.
    return {{"title", "Zwinger reinigen"}, {"assignee", "u1"}, {"due", due}, {"done", done}};
}

// Reduces a cell to the types of its entries, enough to check which were picked and in what order.
std::vector<std::string> types(const DayCell& c) {
    std::vector<std::string> out;
    for (const auto& i : c.items) out.push_back(i.type);
    return out;
}

using Types = std::vector<std::string>;

}  // namespace

TEST(StaffCalendarCell, KindConflictAndItems) {
    const char* day = "2024-03-07";
    // The request runs from the 6th to the 8th, so the tested day lies inside it and not on an
    // edge.
    const Doc leave = {{"id", "l1"}, {"uid", "u1"}, {"status", "pending"}, {"kind", "vacation"},
                       {"from", "2024-03-06"}, {"to", "2024-03-08"}};
    struct Case {
        const char* what;
        std::vector<Doc> absences;
        DocMap plans;
        DocMap tasks;
        std::vector<Doc> pending;
        CellKind kind;
        bool conflict;
        Types items;
    };
    // The rows walk through the ranking of kinds and then through what must leave no trace: a done
    // task, a plan carried out or closed, somebody else's plan, and an absence whose endedOn is
    // the tested day, which is therefore free again. The leave request next to a plan shows that a
    // mere request is no conflict, and the task due "7.3.2024" that other date forms are
    // understood.
    const Case cases[] = {
        {"nothing", {}, {}, {}, {}, CellKind::available, false, {}},
        {"sick absence and a plan", {calAbsence("a1", "2024-03-05", "2024-03-09", "sick")},
         {{"p1", plan(day, "", "Training", "Team A")}}, {}, {}, CellKind::sick, true, {"absence", "plan"}},
        {"two one-day plans", {}, {{"p1", plan(day, "", "Training", "A")}, {"p2", plan(day, "", "Tour", "B")}}, {}, {},
         CellKind::plan, true, {"plan", "plan"}},
        {"three-day tour and a training", {},
         {{"p1", plan("2024-03-06", "2024-03-08", "Tour", "A")}, {"p2", plan(day, "", "Training")}}, {}, {},
         CellKind::multi, true, {"plan", "plan"}},
        {"three-day tour alone", {}, {{"p1", plan("2024-03-06", "2024-03-08", "Tour")}}, {}, {}, CellKind::multi, false,
         {"plan"}},
        {"copy without kind", {calAbsence("a1", day, "", nullptr)}, {}, {}, {}, CellKind::other, false, {"absence"}},
        {"vacation", {calAbsence("a1", day, day, "vacation")}, {}, {}, {}, CellKind::vacation, false, {"absence"}},
        {"pending leave and a plan", {}, {{"p1", plan(day, "", "Training")}}, {}, {leave}, CellKind::plan, false,
         {"plan", "leave"}},
        {"pending leave alone", {}, {}, {}, {leave}, CellKind::pending, false, {"leave"}},
        {"open task in an absence", {calAbsence("a1", day, day, "vacation")}, {}, {{"t1", task(day)}}, {},
         CellKind::vacation, true, {"absence", "task"}},
        {"done task in an absence", {calAbsence("a1", day, day, "vacation")}, {}, {{"t1", task(day, true)}}, {},
         CellKind::vacation, false, {"absence"}},
        {"open task alone stays available", {}, {}, {{"t1", task("7.3.2024")}}, {}, CellKind::available, false,
         {"task"}},
        {"finished and closed plans", {},
         {{"p1", plan(day, "", "Training", "A", {{"status", "durchgeführt"}})},
          {"p2", plan(day, "", "Tour", "B", {{"closed", true}})}},
         {}, {}, CellKind::available, false, {}},
        {"ended absence", {Doc{{"id", "a1"}, {"uid", "u1"}, {"kind", "sick"}, {"from", "2024-03-01"}, {"endedOn", day}}},
         {}, {}, {}, CellKind::available, false, {}},
        {"other member's plan", {}, {{"p1", Doc{{"date", day}, {"assignedTo", Doc::array({"u2"})}}}}, {}, {},
         CellKind::available, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DayCell cell = cellFor("u1", day, c.absences, c.plans, c.tasks, c.pending);
        EXPECT_EQ(cell.day, day);
        EXPECT_EQ(cell.kind, c.kind);
        EXPECT_EQ(cell.conflict, c.conflict);
        EXPECT_EQ(types(cell), c.items);
    }
}

TEST(StaffCalendarCell, ItemFields) {
    const char* day = "2024-03-07";
    // Both absences have an open end and cover the day. They differ in kind, so the cell's kind
    // reveals which of them was used.
    const std::vector<Doc> absences = {calAbsence("a1", day, "", nullptr), calAbsence("a2", "2024-03-01", "", "sick")};
    // The three plans take different ways to their label: p1 has a tour name, p2 has only an empty
    // team name and no kind, and p3 has a team but no tour name.
    DocMap plans = {
        {"p1", plan("2024-03-06", "2024-03-08", "Tour", "Team A", {{"tourName", "Nordtour"}, {"time", "08:00"}})},
        {"p2", plan(day, "", nullptr, "")},
        {"p3", plan(day, "", "Tour", "Team B",
                    {{"gespanne", Doc::array({Doc{{"id", "g1"}, {"guideUid", "u1"}, {"dogIds", Doc::array({"d1", "d2"})}},
                                              Doc{{"id", "g2"}, {"guideUid", "u9"}, {"dogIds", Doc::array({"d3"})}}})}})},
    };
    // The request has no kind, and its first day is written as "6.3.2024" to show that the entry
    // carries it in ISO form.
    const std::vector<Doc> pending = {
        {{"id", "l1"}, {"uid", "u1"}, {"status", "pending"}, {"from", "6.3.2024"}, {"to", "2024-03-08"}}};
    const DayCell cell = cellFor("u1", day, absences, plans, {{"t1", task(day)}}, pending);
    ASSERT_EQ(types(cell), (Types{"absence", "absence", "plan", "plan", "plan", "task", "leave"}));
    // A copy without kind: no kind, empty label; the open end reads as the far day.
    EXPECT_EQ(cell.items[0], (CalItem{"absence", "a1", "", "", day, "9999-12-31", std::nullopt, ""}));
    EXPECT_EQ(cell.items[1].kind, std::optional<std::string>("sick"));
    EXPECT_EQ(cell.kind, CellKind::other);  // the first absence decides
    // The tour name wins over "Team A". The summary stays empty although this is a tour, because
    // the plan has no units.
    EXPECT_EQ(cell.items[2], (CalItem{"plan", "p1", "Nordtour", "08:00", "2024-03-06", "2024-03-08", "Tour", ""}));
    // With nothing usable in the plan, "Training" serves as both the label and the kind.
    EXPECT_EQ(cell.items[3].label, "Training");
    EXPECT_EQ(cell.items[3].kind, std::optional<std::string>("Training"));
    EXPECT_EQ(cell.items[4].label, "Team B");
    // The unit g1 brings one guide and two dogs; g2 with its dog d3 belongs to u9 and is left out.
    EXPECT_EQ(cell.items[4].summary, "1 Guide, 2 Hunde");  // only the units this member guides
    EXPECT_EQ(cell.items[5], (CalItem{"task", "t1", "Zwinger reinigen", "", day, day, std::nullopt, ""}));
    // The last text is the empty summary and the one before it the kind, which for a request is an
    // empty text and not unset as for the absence above.
    EXPECT_EQ(cell.items[6], (CalItem{"leave", "l1", "", "", "2024-03-06", "2024-03-08", "", ""}));
}

TEST(StaffCalendarConflicts, ReportedOverTheRange) {
    // The absence covers the 5th and 6th. It meets the tour p1 and the open task t1 due on the
    // 6th; t2 on the same day is done, and t3 falls on the 7th, when the member is back.
    const std::vector<Doc> absences = {calAbsence("a1", "2024-03-05", "2024-03-06", "sick")};
    const DocMap plans = {
        {"p1", plan("2024-03-04", "2024-03-08", "Tour", "Team A")},
        {"p2", plan("2024-03-08", "", "Training", nullptr)},
        {"p3", plan("2024-03-20", "", "Training", "Spät")},  // outside the range
    };
    const DocMap tasks = {{"t1", task("2024-03-06")}, {"t2", task("2024-03-06", true)}, {"t3", task("2024-03-07")}};
    // u2 has no plans, tasks or absences here and must add nothing to the result.
    const auto got = calendarConflicts({"u1", "u2"}, "2024-03-04", "2024-03-10", absences, plans, tasks);
    // The task comes before the double booking because entries are ordered by their first day, the
    // 6th before the 8th. p1 and p2 share only the 8th, the last day of one and the only day of
    // the other.
    const std::vector<CalConflict> want = {
        {"u1", CalConflictKind::absentPlan, "2024-03-05", "2024-03-06", "Team A"},
        {"u1", CalConflictKind::absentTask, "2024-03-06", "2024-03-06", "Zwinger reinigen"},
        {"u1", CalConflictKind::doubleBooked, "2024-03-08", "2024-03-08", "Team A / Training"},
    };
    EXPECT_EQ(got, want);

    // An empty team name stays empty; a task due outside the range is not reported.
    const DocMap two = {{"p1", plan("2024-03-07", "", "Training", "")}, {"p2", plan("2024-03-07", "", nullptr, "B")}};
    EXPECT_EQ(calendarConflicts({"u1"}, "2024-03-07", "2024-03-07", {}, two, {{"t1", task("2024-03-09")}}),
              (std::vector<CalConflict>{{"u1", CalConflictKind::doubleBooked, "2024-03-07", "2024-03-07", " / B"}}));
    // A plan reaching beyond the range keeps its whole clash with the absence.
    const DocMap tour = {{"p1", plan("2024-03-01", "2024-03-10", "Tour", "Lang")}};
    EXPECT_EQ(calendarConflicts({"u1"}, "2024-03-09", "2024-03-10", {calAbsence("a1", "2024-03-02", "2024-03-03", nullptr)},
                                tour, {}),
              (std::vector<CalConflict>{{"u1", CalConflictKind::absentPlan, "2024-03-02", "2024-03-03", "Lang"}}));
}

TEST(StaffCalendarCounts, MembersWithADayOfEachSort) {
    const std::vector<std::string> days = {"2024-03-06", "2024-03-07"};
    // u1 is sick on the 6th and has a training on the 7th, so they count as both sick and planned.
    // u2 is away on both days but counts once. u3's tour is the second planned member and u4 the
    // only available one, which gives 1, 2, 1, 1.
    const std::vector<Doc> absences = {
        calAbsence("a1", "2024-03-06", "2024-03-06", "sick"),
        Doc{{"id", "a2"}, {"uid", "u2"}, {"from", "2024-03-06"}, {"to", "2024-03-07"}},  // no kind: away
    };
    DocMap plans = {{"p1", plan("2024-03-07", "", "Training")}};
    plans["p2"] = Doc{{"date", "2024-03-06"}, {"dateEnd", "2024-03-07"}, {"assignedTo", Doc::array({"u3"})}};
    // u4 has only requested leave: still available in the figures.
    EXPECT_EQ(calCounts({"u1", "u2", "u3", "u4"}, days, absences, plans, {}), (CalCounts{1, 2, 1, 1}));
    // Without members the figures stay at zero, whatever the collections hold.
    EXPECT_EQ(calCounts({}, days, absences, plans, {}), (CalCounts{}));
}

TEST(StaffCalendarCounts, ARequestedDayCountsAsAvailable) {
    // The screen counts from cells built with the leave requests.
    CalCounts counts;
    // The three calls add to the same figures, so each expected value includes the ones before.
    // Here the tour counts as planned and the requested day as available.
    countMember(counts, {CellKind::multi, CellKind::pending});
    EXPECT_EQ(counts, (CalCounts{1, 1, 0, 0}));
    // Sick days and other absences go into separate figures, so this one member raises both sick
    // and away.
    countMember(counts, {CellKind::sick, CellKind::other});
    EXPECT_EQ(counts, (CalCounts{1, 1, 1, 1}));
    // A requested day next to a free one adds only one to available, from 1 to 2, since a member
    // counts once per figure. The vacation raises away from 1 to 2.
    countMember(counts, {CellKind::available, CellKind::pending, CellKind::vacation});
    EXPECT_EQ(counts, (CalCounts{2, 1, 1, 2}));
}

TEST(StaffCalendarDays, RangesAndSteps) {
    // The hour defaults to noon; the cases at 0 and 23 show that the time of day does not move the
    // range.
    auto at = [](int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); };
    using Range = std::pair<std::string, std::string>;
    // 2024 is a leap year, so the month must end on the 29th.
    EXPECT_EQ(viewRange("month", at(2024, 2, 10)), (Range{"2024-02-01", "2024-02-29"}));
    EXPECT_EQ(viewRange("month", at(2023, 12, 31)), (Range{"2023-12-01", "2023-12-31"}));
    EXPECT_EQ(viewRange("week", at(2024, 2, 11)), (Range{"2024-02-05", "2024-02-11"}));  // a Sunday
    EXPECT_EQ(viewRange("week", at(2024, 2, 5, 0)), (Range{"2024-02-05", "2024-02-11"}));
    // An unknown view is treated as a week, and this one runs over the turn of the year.
    EXPECT_EQ(viewRange("anything", at(2024, 12, 31)), (Range{"2024-12-30", "2025-01-05"}));
    EXPECT_EQ(viewRange("day", at(2024, 3, 31, 23)), (Range{"2024-03-31", "2024-03-31"}));

    // From 31 January one month ahead is the first of February, because a month step leaves from
    // the first and not from the anchor's day.
    EXPECT_EQ(shiftAnchor("month", at(2024, 1, 31), 1), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    EXPECT_EQ(shiftAnchor("month", at(2024, 1, 15), -1), QDateTime(QDate(2023, 12, 1), QTime(0, 0)));
    EXPECT_EQ(shiftAnchor("day", at(2024, 2, 29), 1), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    // Across the change to summer time (31 March 2024 in Berlin): calendar days, midnight kept.
    const QDateTime back = shiftAnchor("week", at(2024, 4, 3, 10), -1);
    EXPECT_EQ(back, QDateTime(QDate(2024, 3, 27), QTime(0, 0)));
    EXPECT_EQ(back.time(), QTime(0, 0));
    EXPECT_EQ(shiftAnchor("week", at(2024, 3, 27, 0), 1).date(), QDate(2024, 4, 3));
    EXPECT_EQ(weekStart(QDate(2024, 4, 3)), QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    // 31 March 2024 is a Sunday and so still belongs to the week that began on Monday the 25th.
    EXPECT_EQ(weekStart(QDate(2024, 3, 31)).date(), QDate(2024, 3, 25));
}

TEST(StaffCalendarDays, DaysBetween) {
    // The night with the lost hour lies inside this range; no day may be skipped or listed twice.
    const auto dst = daysBetween("2024-03-29", "2024-04-01");
    EXPECT_EQ(dst, (std::vector<std::string>{"2024-03-29", "2024-03-30", "2024-03-31", "2024-04-01"}));
    EXPECT_EQ(daysBetween("2024-10-26", "2024-10-28").size(), 3u);  // back to winter time
    EXPECT_EQ(daysBetween("2024-03-07", "2024-03-07"), (std::vector<std::string>{"2024-03-07"}));
    EXPECT_TRUE(daysBetween("2024-03-08", "2024-03-07").empty());
    // The range covers two years and is cut after 400 days. 2024 fills 366 of them, and the
    // remaining 34 end on 3 February 2025.
    const auto capped = daysBetween("2024-01-01", "2026-01-01");
    ASSERT_EQ(capped.size(), 400u);
    EXPECT_EQ(capped.front(), "2024-01-01");
    EXPECT_EQ(capped.back(), "2025-02-03");
    // An unreadable first day gives an empty list, not one that starts at some default date.
    EXPECT_TRUE(daysBetween("", "2024-03-07").empty());
}
