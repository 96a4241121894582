/*
 * Checks the calendar's labels, runs, cell lines, filter, conflict sentences and initials against
 * fixed inputs. Two small builders supply plan items and day cells, and the larger tests walk a
 * table of named cases, so a new case is usually one more row. The tests share no state and can
 * run in any order. The expected texts are German and hold only while tr yields that wording.
 */
#include "staff/staff_calendar_view.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::staff;

namespace {

// Label, time and kind differ on purpose of the checks: "Nordtour" can only come from the merged
// form, "Tour" from the plain one. The empty summary makes the plain form fall back to "08:30".
CalItem planIt(const char* id, const char* from, const char* to, const char* kind = "Tour") {
    return {"plan", id, "Nordtour", "08:30", from, to, std::string(kind), ""};
}

// All cells carry the same date, which mergeRuns can bear because it compares plan ids and not
// days.
DayCell cellOf(CellKind kind, std::vector<CalItem> items, bool conflict = false) {
    return {"2024-03-07", kind, std::move(items), conflict};
}

}  // namespace

TEST(StaffCalendarView, RangeLabelsAndPeriods) {
    // Only the month label reads the anchor, so the week cases below may lie far away from it.
    const QDateTime anchor(QDate(2024, 2, 8), QTime(9, 0));
    EXPECT_EQ(calRangeLabel("week", anchor, "2024-02-05", "2024-02-11"), QStringLiteral("5. – 11.02.2024"));
    // A week across two months names the first month too, across two years the first year.
    EXPECT_EQ(calRangeLabel("week", anchor, "2024-01-29", "2024-02-04"), QStringLiteral("29.01. – 4.02.2024"));
    EXPECT_EQ(calRangeLabel("week", anchor, "2026-12-28", "2027-01-03"), QStringLiteral("28.12.2026 – 3.01.2027"));
    EXPECT_EQ(calRangeLabel("month", anchor, "2024-02-01", "2024-02-29"), QStringLiteral("02/2024"));
    EXPECT_EQ(calRangeLabel("day", anchor, "2024-02-08", "2024-02-08"), QStringLiteral("08.02.2024"));
    EXPECT_EQ(calWhen("2024-02-08", "2024-02-08"), QStringLiteral("08.02.2024"));
    EXPECT_EQ(calWhen("2024-02-08", "2024-02-10"), QStringLiteral("08.02.2024 – 10.02.2024"));
}

TEST(StaffCalendarView, MergedRuns) {
    const DayCell tour = cellOf(CellKind::multi, {planIt("p1", "2024-03-04", "2024-03-07")});
    // Its conflict flag and its second plan would each be enough to keep this cell out of a run.
    DayCell clash = cellOf(CellKind::multi, {planIt("p1", "2024-03-04", "2024-03-07"), planIt("p2", "2024-03-06", "")}, true);
    const DayCell otherTour = cellOf(CellKind::multi, {planIt("p3", "2024-03-08", "2024-03-09")});
    const DayCell free = cellOf(CellKind::available, {});
    // The sick day still holds plan p1, but its kind is not multi, so the tour breaks here and
    // starts a new run afterwards.
    const DayCell sick = cellOf(CellKind::sick, {{"absence", "a1", "sick", "", "", "", "sick", ""}, planIt("p1", "", "")}, true);
    struct Case { const char* what; std::vector<DayCell> cells; std::vector<CellRun> runs; };
    // In the absence case the index steps through 0, 1, 2 and 3. The run at 3 takes in the last
    // cell too, which gives {3, 2} and ends the loop at 5.
    const Case cases[] = {
        {"four days of one tour", {tour, tour, tour, tour}, {{0, 4}}},
        {"split by a second plan", {tour, tour, clash, tour}, {{0, 2}, {2, 1}, {3, 1}}},
        {"split by an absence", {free, tour, sick, tour, tour}, {{0, 1}, {1, 1}, {2, 1}, {3, 2}}},
        {"two tours side by side", {tour, tour, otherTour, otherTour}, {{0, 2}, {2, 2}}},
        {"nothing to merge", {free, free}, {{0, 1}, {1, 1}}},
        {"no days", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mergeRuns(c.cells), c.runs);
    }
}

TEST(StaffCalendarView, CellLines) {
    const CalItem task{"task", "t1", "Füttern", "", "2024-03-07", "2024-03-07", std::nullopt, ""};
    CalItem summed = planIt("p1", "2024-03-07", "2024-03-07");
    summed.summary = "1 Guide, 6 Hunde";
    struct Case { const char* what; DayCell cell; bool merged; const char* main; const char* second; };
    // The second plan in the tour case makes the count 2, so "  +1" follows the summary. The kind
    // "x" only has to be present: "Sonstiges" comes from the cell's own kind.
    const Case cases[] = {
        {"free", cellOf(CellKind::available, {}), false, "Verfügbar", ""},
        {"free with tasks", cellOf(CellKind::available, {task, task}), false, "Verfügbar", "📋 2"},
        {"training with time", cellOf(CellKind::plan, {planIt("p1", "", "", "Training")}), false, "Training", "08:30"},
        {"tour with summary and a second plan", cellOf(CellKind::plan, {summed, planIt("p2", "", "")}, true), false,
         "Tour", "1 Guide, 6 Hunde  +1"},
        {"other kind unchanged", cellOf(CellKind::plan, {planIt("p1", "", "", "Ausritt")}), false, "Ausritt", "08:30"},
        {"merged run", cellOf(CellKind::multi, {planIt("p1", "2024-03-04", "2024-03-07")}), true, "Nordtour",
         "04.03.2024 – 07.03.2024"},
        {"sick with kind", cellOf(CellKind::sick, {{"absence", "a1", "sick", "", "", "", "sick", ""}}), false, "Krank", ""},
        {"copy without kind", cellOf(CellKind::other, {{"absence", "a1", "", "", "", "", std::nullopt, ""}}), false,
         "Nicht verfügbar", ""},
        {"other with kind", cellOf(CellKind::other, {{"absence", "a1", "x", "", "", "", "x", ""}}), false, "Sonstiges", ""},
        {"pending", cellOf(CellKind::pending, {}), false, "Urlaubsantrag offen", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CellLines l = cellLines(c.cell, c.merged);
        EXPECT_EQ(l.main, QString::fromUtf8(c.main));
        EXPECT_EQ(l.second, QString::fromUtf8(c.second));
    }
}

TEST(StaffCalendarView, StatusConflictTextsAndInitials) {
    // One matching day is enough, whatever the member's other days are.
    EXPECT_TRUE(hasStatus({CellKind::available, CellKind::sick}, "sick"));
    EXPECT_TRUE(hasStatus({CellKind::multi}, "busy"));
    EXPECT_FALSE(hasStatus({CellKind::pending}, "available"));
    EXPECT_TRUE(hasStatus({CellKind::other}, "off"));
    // No days at all still pass "all", since that filter never looks at the set.
    EXPECT_TRUE(hasStatus({}, "all"));

    // The member id "u1" does not appear in the sentence; the shown name is passed separately.
    EXPECT_EQ(calConflictText({"u1", CalConflictKind::doubleBooked, "2024-03-07", "2024-03-07", "A / B"}, "Mia"),
              QStringLiteral("Mia: Doppelbelegung A / B (07.03.2024)."));
    EXPECT_EQ(calConflictText({"u1", CalConflictKind::absentTask, "2024-03-07", "2024-03-07", "Füttern"}, "Mia"),
              QStringLiteral("Mia: Aufgabe „Füttern“ liegt in einer Abwesenheit (07.03.2024)."));
    EXPECT_EQ(calConflictText({"u1", CalConflictKind::absentPlan, "2024-03-05", "2024-03-06", "Team A"}, "Mia"),
              QStringLiteral("Mia: „Team A“ liegt in einer Abwesenheit (05.03.2024 – 06.03.2024)."));

    EXPECT_EQ(nameInitials(QStringLiteral("mia")), QStringLiteral("MI"));
    EXPECT_EQ(nameInitials(QStringLiteral("Ö")), QStringLiteral("Ö"));
    // A combining accent and an emoji outside the basic plane stay whole.
    EXPECT_EQ(nameInitials(QStringLiteral("e\u0301mil")), QStringLiteral("E\u0301M"));
    // Each of these emoji takes two UTF-16 units, so the cut falls after four units and not after
    // two.
    EXPECT_EQ(nameInitials(QString::fromUtf8("🐺🐕 Rudel")), QString::fromUtf8("🐺🐕"));
    // The joined emoji is one grapheme made of several code points, so the x is the second
    // character and is raised to a capital.
    EXPECT_EQ(nameInitials(QString::fromUtf8("👩‍🚒x")), QString::fromUtf8("👩‍🚒X"));
    EXPECT_EQ(nameInitials(QString()), QString());
}
